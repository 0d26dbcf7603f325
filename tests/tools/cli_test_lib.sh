# Shared start of the zovscan tool tests, sourced with the test's own
# arguments ZOVSCAN WORKDIR: sets zovscan and work, starts in an empty work
# folder and provides the checks. Each test prints its tally at the end.
set -uo pipefail
zovscan="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

passed=0
failed=0
check() {  # check NAME CONDITION...
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name" >&2
  fi
}
contains() { grep -qF -- "$2" "$1"; }
lines() { [ "$(wc -l <"$1")" -eq "$2" ]; }
