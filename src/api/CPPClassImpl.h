#pragma once

// The decode engine's side asks the platform for resource paths and
// directories through this small class: construct, init(), ask, destroy.

#include <optional>
#include <string>

class CPPClassImpl {
public:
    CPPClassImpl() = default;
    void init() {}

    // The path of a resource given as "<name>.<type>": from the library's
    // resource bundle, or from the main bundle when there is no resource
    // bundle. Nothing unless the name splits at "." into exactly two parts,
    // or when the resource is not there.
    std::optional<std::string> searchResourcesByName(const char* name) const;
    std::string documentdirPath() const;
    std::string tempdirPath() const;
    // False for a null path.
    bool fileExistAtPath(const char* path) const;
};
