#pragma once
// Result codes of every runtime operation that can fail. Codes from lower
// layers pass upwards unchanged.

namespace tessaloom::predict {

constexpr int kOk = 0;
constexpr int kFailed = -1;
constexpr int kInvalidArgument = -2;
constexpr int kInputMismatch = -102;
constexpr int kSessionBusy = -103;

}  // namespace tessaloom::predict
