#include "zxing/ToneMapping.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "zxing/common/Array.h"
#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"

namespace zxing::common {

std::map<int32_t, int32_t> ToneMapping::keyMap;

namespace {

// The matrix of the source when it holds every pixel, else none.
std::shared_ptr<SmartArray<char>> fullMatrix(const Ref<LuminanceSource>& source) {
    if (source.empty()) return nullptr;
    const int64_t pixels = static_cast<int64_t>(source->getWidth()) * source->getHeight();
    if (pixels <= 0) return nullptr;
    auto matrix = source->getMatrix();
    if (!matrix || matrix->data() == nullptr || static_cast<int64_t>(matrix->size_) < pixels) return nullptr;
    return matrix;
}

// Empties the memo when the mapping ends, also on an exception.
struct MemoReset {
    MemoReset() { ToneMapping::keyMap.clear(); }
    ~MemoReset() { ToneMapping::keyMap.clear(); }
};

}  // namespace

int32_t ToneMapping::getLuminance(const Ref<LuminanceSource>& source) {
    const auto matrix = fullMatrix(source);
    if (!matrix) return 1;
    const int width = source->getWidth();
    const int height = source->getHeight();
    const auto* grey = reinterpret_cast<const unsigned char*>(matrix->data());
    const int64_t yEnd = 3 * static_cast<int64_t>(height) / 4;
    const int64_t xEnd = 3 * static_cast<int64_t>(width) / 4;
    int64_t sum = 0;
    for (int64_t y = height / 4; y < yEnd; ++y) {
        const unsigned char* row = grey + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int64_t x = width / 4; x < xEnd; ++x) sum += row[x];
    }
    return static_cast<int32_t>(4 * (sum / (static_cast<int64_t>(width) * height)));
}

int32_t ToneMapping::ACESToneMapping(int32_t v, float luminance) {
    const auto known = keyMap.find(v);
    if (known != keyMap.end()) return known->second;
    const float x = static_cast<float>(v) / luminance;
    const float y = x * (2.51f * x + 0.03f) * luminance / (x * (2.43f * x + 0.59f) + 0.14f);
    // With luminance 0 the quotients are not numbers, which map to 0.
    const int32_t mapped = truncateToInt(y);
    keyMap.emplace(v, mapped);
    return mapped;
}

Ref<LuminanceSource> ToneMapping::toneMapping(const Ref<LuminanceSource>& source) {
    const auto matrix = fullMatrix(source);
    if (!matrix) throw IllegalArgumentException("Tone mapping needs the image's pixels.");
    const int width = source->getWidth();
    const int height = source->getHeight();
    const int32_t luminance = getLuminance(source);

    MemoReset memo;
    // Each distinct grey value goes through the memo once; pixels then take
    // the byte from this table.
    std::array<int16_t, 256> table;
    table.fill(-1);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto out = std::make_shared<SmartArray<char>>(static_cast<int>(count));
    const auto* in = reinterpret_cast<const unsigned char*>(matrix->data());
    auto* dst = reinterpret_cast<unsigned char*>(out->data());
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char v = in[i];
        if (table[v] < 0) {
            // Values past white are kept white; wrapping them to eight bits
            // would turn the brightest pixels of a small image dark.
            const int32_t mapped = ACESToneMapping(v, static_cast<float>(luminance));
            table[v] = static_cast<int16_t>(std::clamp<int32_t>(mapped, 0, 255));
        }
        dst[i] = static_cast<unsigned char>(table[v]);
    }
    return Ref<LuminanceSource>(new PlanarYUVLuminanceSource(out, width, height, 0, 0, width, height, false));
}

}  // namespace zxing::common
