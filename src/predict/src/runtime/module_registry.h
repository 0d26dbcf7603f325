#pragma once
// Named modules of the process; only the "allocator" module is looked up.

#include <memory>
#include <string>
#include <unordered_map>

namespace tessaloom::predict {

class Allocator;

inline constexpr const char* MODULE_REG_NAME_ALLOCATOR = "allocator";

class ModuleBase {
public:
    virtual ~ModuleBase() = default;
    virtual std::shared_ptr<Allocator> CreateAllocator() = 0;
};

class ModuleRegistry {
public:
    ModuleRegistry();
    ~ModuleRegistry();

    // The registry does not own the module.
    void Register(const std::string& name, ModuleBase* module);
    ModuleBase* Get(const std::string& name) const;

private:
    std::unordered_map<std::string, ModuleBase*> modules_;
};

ModuleRegistry* GetRegistryInstance();

}  // namespace tessaloom::predict
