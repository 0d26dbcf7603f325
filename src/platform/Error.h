#pragma once

#include <string>
#include <utility>

namespace platform {

// An error reported to the caller through an optional out-parameter.
struct Error {
    std::string domain;
    long code = 0;
    std::string description;

    bool operator==(const Error&) const = default;
};

// Stores the error only when the caller gave a place for it.
inline void setError(Error* out, std::string domain, long code, std::string description) {
    if (out == nullptr) return;
    out->domain = std::move(domain);
    out->code = code;
    out->description = std::move(description);
}

inline void setError(Error* out, const Error& error) {
    if (out != nullptr) *out = error;
}

// Error domains of the platform layer.
inline constexpr const char* kImageErrorDomain = "platform.image";
inline constexpr const char* kFileErrorDomain = "platform.file";
inline constexpr const char* kStringsErrorDomain = "platform.strings";
inline constexpr const char* kTextErrorDomain = "platform.text";
inline constexpr const char* kPixelBufferErrorDomain = "platform.pixelbuffer";

}  // namespace platform
