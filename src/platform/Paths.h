#pragma once

// Directories and files. The home, Documents and temporary directories are
// settable roots, so tests can point them at a folder of their own. Names
// that come from a caller are checked so that they never leave their folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace platform {

// Codes of errors in kFileErrorDomain.
enum FileErrorCode : long {
    kFileErrorNotFound = 1,
    kFileErrorCannotRead = 2,
    kFileErrorTooLarge = 3,
    kFileErrorCannotWrite = 4,
    kFileErrorUnsafeName = 5,
};

// Defaults: $HOME (or the password entry), home/Documents, and a private
// folder "zovscan-<uid>" under the system's temporary directory (never the
// shared temporary directory itself, since the library may clear it).
std::string homeDirectory();
std::string documentsDirectory();
std::string temporaryDirectory();

// Setting the home also moves Documents to home/Documents and the temporary
// directory to home/tmp. An empty text restores the default.
void setHomeDirectory(const std::string& path);
void setDocumentsDirectory(const std::string& path);
void setTemporaryDirectory(const std::string& path);
void resetDirectories();

// The folder holding the running program.
std::string executableDirectory();

// A single file name: not empty, not "." or "..", no "/" and no NUL byte.
bool isSafeFileName(std::string_view name);

// folder + "/" + name (no second "/" when the folder ends in one; just the
// name for an empty folder). The name is not checked: see pathInDirectory.
std::string joinPath(const std::string& folder, std::string_view name);

// folder + "/" + name when the name is safe; empty otherwise.
std::optional<std::string> pathInDirectory(const std::string& folder, std::string_view name);

bool fileExists(const std::string& path);       // a file or folder
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);

// The whole file, or empty with the error set. Files above maxBytes are refused.
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, Error* error = nullptr,
                                                  std::size_t maxBytes = std::size_t{0x7FFFFFFF});

// Writes through a temporary file in the same folder and renames it into
// place, so readers never see a partial file.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, Error* error = nullptr);

// Removes every entry inside the folder (the folder itself stays). Returns
// false when something could not be removed; removal goes on regardless.
bool removeDirectoryContents(const std::string& folder, Error* error = nullptr);

}  // namespace platform
