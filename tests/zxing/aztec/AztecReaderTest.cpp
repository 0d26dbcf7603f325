// The Aztec reader end to end: Zint symbol -> grey buffer -> binarizer ->
// AztecReader, on clean and degraded pictures.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "AztecTestUtil.h"
#include "support/Degrade.h"
#include "zxing/common/Exception.h"

using namespace zxing;
using namespace aztectest;
using zovtest::GreyImage;
using zovtest::RenderedSymbol;
using zovtest::Symbology;

namespace {

// The longest sample text (up to maxLength) Zint fits into the given size.
RenderedSymbol renderFilled(int size, int moduleSize, int maxLength, std::string* data) {
    for (int n = maxLength; n > 0; n = n * 3 / 4) {
        std::string text = sampleText(n);
        try {
            RenderedSymbol s = zovtest::render(Symbology::Aztec, text, aztecOptions(moduleSize, size));
            *data = text;
            return s;
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("nothing fits");
}

int capacityGuess(int size) {
    // Roughly the characters an Aztec symbol of this size holds at Zint's
    // default error correction.
    if (size <= 4) return 6 + size * size * 4;
    const int layers = size - 4;
    return 10 + layers * layers * 5 + layers * 12;
}

}  // namespace

class AztecEveryLayerCount : public ::testing::TestWithParam<int> {};

TEST_P(AztecEveryLayerCount, DecodesCleanRender) {
    ScopedModes modes(true);
    const int size = GetParam();
    std::string data;
    RenderedSymbol s = renderFilled(size, size > 20 ? 2 : 3, capacityGuess(size), &data);
    Ref<Result> r;
    try {
        r = decodeImage(s.image);
    } catch (const std::exception& e) {
        FAIL() << "size " << size << ": " << e.what();
    }
    EXPECT_EQ(textOf(r), data);
    EXPECT_EQ(r->getBarcodeFormat(), AZTEC);
    EXPECT_EQ(r->getResultPoints().size(), 4);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AztecEveryLayerCount, ::testing::Range(1, 37), [](const auto& info) {
    const int size = info.param;
    return size <= 4 ? "Compact" + std::to_string(size) : "Full" + std::to_string(size - 4);
});
