/*
 * Answers questions about resource files and directories by handing them to the platform layer.
 * The class holds no state of its own, so its calls may come in any order.
 */
#include "api/CPPClassImpl.h"

#include <string_view>

#include "api/ScanUtil/ScanUtil.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"

std::optional<std::string> CPPClassImpl::searchResourcesByName(const char* name) const {
    if (name == nullptr) return std::nullopt;
    const std::string_view text(name);
    const std::size_t dot = text.find('.');
    // "detect.qx" splits into "detect" and "qx"; "detect" and "a.b.c" give nothing, while ".qx"
    // passes with an empty first part.
    if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
    platform::BundlePtr bundle = ScanUtil::quorvelBundleWithName(platform::kResourceBundleName);
    if (!bundle) bundle = platform::Bundle::mainBundle();
    if (!bundle) return std::nullopt;
    return bundle->pathForResource(text.substr(0, dot), text.substr(dot + 1));
}

std::string CPPClassImpl::documentdirPath() const { return platform::documentsDirectory(); }

std::string CPPClassImpl::tempdirPath() const { return platform::temporaryDirectory(); }

bool CPPClassImpl::fileExistAtPath(const char* path) const { return path != nullptr && platform::fileExists(path); }
