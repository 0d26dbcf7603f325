// BMP loader (our own reader): any bytes into the
// decoder. A picture or an error, never a crash; an accepted picture has the
// size it claims.

#include <cstdint>

#include "platform/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Error error;
    const platform::UIImagePtr image = platform::codecs::decodeBmp(data, size, &error);
    if (image) {
        if (!platform::UIImage::validDimensions(image->width(), image->height())) __builtin_trap();
        if (image->rgba().size() != static_cast<std::size_t>(image->width()) * image->height() * 4) __builtin_trap();
    } else if (error.domain.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
