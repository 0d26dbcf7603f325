// The Aztec reader end to end: Zint symbol -> grey buffer -> binarizer ->
// AztecReader, on clean and degraded pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AztecTestUtil.h"
#include "support/Degrade.h"
#include "zxing/common/Exception.h"

namespace aztec_reader_test {

using namespace zxing;
using namespace aztectest;
using zovtest::GreyImage;
using zovtest::RenderedSymbol;
using zovtest::Symbology;

namespace {

// The longest sample text (up to maxLength) Zint fits into the given size.
RenderedSymbol renderFilled(int size, int moduleSize, int maxLength, std::string* data) {
    // Each try is a quarter shorter, so the text found fills the symbol well but need not reach
    // its last free character. Integer division brings the length down to 0 in the end, for
    // example 10, 7, 5, 3, 2, 1, 0, which ends the loop.
    for (int n = maxLength; n > 0; n = n * 3 / 4) {
        std::string text = sampleText(n);
        try {
            // A runtime_error from the renderer is taken as text too long for the size and leads
            // to the next shorter length. The caller's string is set after the render has
            // succeeded, so it matches the symbol returned.
            RenderedSymbol s = zovtest::render(Symbology::Aztec, text, aztecOptions(moduleSize, size));
            *data = text;
            return s;
        } catch (const std::runtime_error&) {
        }
    }
    throw std::runtime_error("nothing fits");
}

// Gives renderFilled its starting length. Size 4 gives 6 + 64 = 70, size 5 (one full layer) gives
// 10 + 5 + 12 = 27 and size 36 gives 5514. A guess that is too high costs some extra renders; one
// that is too low leaves the symbol less full.
int capacityGuess(int size) {
    // Roughly the characters an Aztec symbol of this size holds at Zint's
    // default error correction.
    if (size <= 4) return 6 + size * size * 4;
    const int layers = size - 4;
    return 10 + layers * layers * 5 + layers * 12;
}

}  // namespace

// The parameter is Zint's size number: 1 to 4 are the compact symbols with that many layers, 5 and
// up are full symbols with size - 4 layers.
class AztecEveryLayerCount : public ::testing::TestWithParam<int> {};

// Every size Zint makes, read upright, turned by quarter turns and mirrored.
TEST_P(AztecEveryLayerCount, DecodesEveryQuarterTurnAndMirrored) {
    // In photo mode a symbol that is located but not decoded throws, so a bad view ends in the
    // catch below and not in a result without text.
    ScopedModes modes(true);
    const int size = GetParam();
    std::string data;
    // Large symbols get smaller modules to keep the pictures small: size 36 is 151 modules wide,
    // which makes 302 pixels at 2 pixels a module.
    RenderedSymbol s = renderFilled(size, size > 20 ? 2 : 3, capacityGuess(size), &data);
    const struct {
        const char* name;
        GreyImage image;
    } views[] = {{"upright", s.image},
                 {"turned 90", zovtest::rotate(s.image, 90)},
                 {"turned 180", zovtest::rotate(s.image, 180)},
                 {"turned 270", zovtest::rotate(s.image, 270)},
                 {"mirrored", zovtest::mirror(s.image)},
                 {"mirrored and turned 90", zovtest::rotate(zovtest::mirror(s.image), 90)}};
    // The same views are read with majority sampling off and on; both ways must give the same
    // text.
    for (bool majority : {false, true}) {
        ScopedModes sampler(true, majority);
        const std::string how = majority ? " (majority sampling)" : "";
        for (const auto& v : views) {
            Ref<Result> r;
            try {
                r = decodeImage(v.image);
            } catch (const std::exception& e) {
                // The failure is recorded and the loop goes on, so one bad view does not hide the
                // others. The checks below must be skipped, as r holds no result here.
                ADD_FAILURE() << v.name << how << ": " << e.what();
                continue;
            }
            EXPECT_EQ(textOf(r), data) << v.name << how;
            EXPECT_EQ(r->getBarcodeFormat(), AZTEC) << v.name << how;
            EXPECT_EQ(r->getResultPoints().size(), 4) << v.name << how;
            EXPECT_GT(r->getNumBits(), 0) << v.name << how;
        }
    }
}

// The end of the range is exclusive, so the sizes run from 1 to 36, the last being the full symbol
// of 32 layers.
INSTANTIATE_TEST_SUITE_P(Sizes, AztecEveryLayerCount, ::testing::Range(1, 37), [](const auto& info) {
    const int size = info.param;
    return size <= 4 ? "Compact" + std::to_string(size) : "Full" + std::to_string(size - 4);
});

// ---------------------------------------------------------------------------
// Degraded pictures

namespace {

// One way of spoiling a picture. The name goes into the test name, so it has to be unique in the
// list and made of letters and digits.
struct Degradation {
    const char* name;
    std::vector<int> sizes;  // Zint sizes the degradation is read at
    std::function<GreyImage(const RenderedSymbol&)> apply;
};

// Widens the border before the picture is turned, tilted, blurred or otherwise changed.
// damagedCorner takes the unpadded image, because symbolLeft and symbolTop are offsets into that
// one.
GreyImage padded(const RenderedSymbol& s) { return zovtest::pad(s.image, 12); }

// A filled square of k x k modules over one corner of the symbol.
GreyImage damagedCorner(const RenderedSymbol& s, int corner, int k, uint8_t grey) {
    // Corners count clockwise from the top left: 1 and 2 are on the right, 2 and 3 at the bottom.
    // The far corners are moved back by the side of the square, so it ends flush with the symbol's
    // edge.
    const int side = k * s.moduleSize;
    const int x = s.symbolLeft + (corner == 1 || corner == 2 ? s.modulesWide * s.moduleSize - side : 0);
    const int y = s.symbolTop + (corner >= 2 ? s.modulesHigh * s.moduleSize - side : 0);
    return zovtest::damage(s.image, x, y, side, side, grey);
}

// The list of degradations, each with the sizes it is tested at. The two damaged-corner entries
// wipe (modulesWide - 15) / 2 modules each way, which leaves the middle 15 x 15 alone: for size 4,
// 27 modules wide, that is a 6 x 6 square the check words must make up for.
const std::vector<Degradation>& degradations() {
    // Static, so that the entries keep their addresses: a DegradedCase points into this list for
    // as long as the tests run.
    static const std::vector<Degradation> all{
        {"TurnedThreeDegrees",
         {1, 2, 3, 4, 5, 6},
         [](const RenderedSymbol& s) { return zovtest::rotate(padded(s), 3); }},
        {"TurnedMinusFiveDegrees",
         {1, 2, 3, 4, 5},
         [](const RenderedSymbol& s) { return zovtest::rotate(padded(s), -5); }},
        {"TurnedNinetyThreeDegrees", {1, 4, 5}, [](const RenderedSymbol& s) { return zovtest::rotate(padded(s), 93); }},
        {"TiltedSideways", {1, 2, 3, 4}, [](const RenderedSymbol& s) { return zovtest::tilt(padded(s), 15, 0); }},
        {"TiltedBothWays", {1, 2, 4}, [](const RenderedSymbol& s) { return zovtest::tilt(padded(s), 20, 10); }},
        {"Perspective",
         {1, 3, 5},
         [](const RenderedSymbol& s) {
             GreyImage img = padded(s);
             // The target corners are fractions of the width for both axes, which suits a square
             // picture. The top edge shrinks to 90% of the width while the bottom keeps its full
             // length, as if the symbol leaned away.
             const double w = img.width;
             return zovtest::warpPerspective(
                 img, {zovtest::PointF{w * 0.05, 0}, {w * 0.95, w * 0.025}, {w, w}, {0, w * 0.985}});
         }},
        {"Blurred", {1, 4, 5, 8, 12}, [](const RenderedSymbol& s) { return zovtest::gaussianBlur(padded(s), 0.8); }},
        {"Noisy", {1, 4, 5, 8, 12, 20}, [](const RenderedSymbol& s) { return zovtest::addNoise(padded(s), 25, 3); }},
        {"VeryNoisy", {1, 4, 8}, [](const RenderedSymbol& s) { return zovtest::addNoise(padded(s), 40, 5); }},
        {"LowContrast", {1, 5, 12}, [](const RenderedSymbol& s) { return zovtest::contrast(padded(s), 90, 170); }},
        {"Shrunk",
         {1, 2, 5},
         [](const RenderedSymbol& s) { return zovtest::scale(padded(s), 0.7, zovtest::ScaleFilter::Area); }},
        {"DamagedCornerDark",
         {4, 10, 16},
         [](const RenderedSymbol& s) { return damagedCorner(s, 0, (s.modulesWide - 15) / 2, 0); }},
        {"DamagedCornerLight",
         {4, 10, 16},
         [](const RenderedSymbol& s) { return damagedCorner(s, 2, (s.modulesWide - 15) / 2, 255); }},
    };
    return all;
}

struct DegradedCase {
    const Degradation* degradation;
    int size;
};

std::vector<DegradedCase> degradedCases() {
    std::vector<DegradedCase> out;
    // Taken by reference, since the address of the entry is stored in the case; a copy would be
    // gone after its turn of the loop.
    for (const Degradation& d : degradations())
        for (int size : d.sizes) out.push_back({&d, size});
    return out;
}

}  // namespace

namespace {
// Found by argument-dependent lookup, so it lives beside the case type.
void PrintTo(const DegradedCase& c, std::ostream* os) { *os << c.degradation->name << " size " << c.size; }
}  // namespace

class AztecDegraded : public ::testing::TestWithParam<DegradedCase> {};

TEST_P(AztecDegraded, Decodes) {
    ScopedModes modes(true);
    const DegradedCase c = GetParam();
    // The text is kept short for its size, which leaves much of the symbol to check words. Size 1
    // gives min(9, 5) = 5 characters and size 12 gives min(42, 213) = 42.
    const std::string data = sampleText(std::min(6 + c.size * 3, capacityGuess(c.size) / 2));
    RenderedSymbol s = zovtest::render(Symbology::Aztec, data, aztecOptions(4, c.size));
    GreyImage img = c.degradation->apply(s);
    // Reading with one of the two binarizers is enough. A decode that returns ends the test at
    // once, so a wrong text from the hybrid one is a failure and is not covered up by the second
    // try.
    for (bool hybrid : {true, false}) {
        try {
            Ref<Result> r = decodeImage(img, hybrid);
            EXPECT_EQ(textOf(r), data) << (hybrid ? "hybrid" : "global histogram");
            return;
        } catch (const std::exception&) {
        }
    }
    ADD_FAILURE() << c.degradation->name << " size " << c.size << ": not decoded with either binarizer";
}

// The names join degradation and symbol kind: Blurred at size 12 becomes Blurred_Full8.
INSTANTIATE_TEST_SUITE_P(Pictures, AztecDegraded, ::testing::ValuesIn(degradedCases()), [](const auto& info) {
    const int size = info.param.size;
    return std::string(info.param.degradation->name) + "_" +
           (size <= 4 ? "Compact" + std::to_string(size) : "Full" + std::to_string(size - 4));
});

// ---------------------------------------------------------------------------
// Found but not decoded, nothing found, point callback

namespace {

// A full symbol whose four data corners are wiped out: the bull's eye and
// mode message are intact, the data is beyond repair.
RenderedSymbol damagedBeyondCapacity(GreyImage* image) {
    std::string data;
    RenderedSymbol s = renderFilled(10, 4, capacityGuess(10), &data);
    // Size 10 has 6 layers and is 41 modules wide, so k is 13: two wiped squares and the 15
    // modules of the middle make up the full width.
    const int k = (s.modulesWide - 15) / 2;
    GreyImage img = s.image;
    for (int corner = 0; corner < 4; corner++) {
        // damagedCorner reads the image inside the symbol it is given and returns a new one.
        // Handing the last result back in through a copy makes the four wipes add up; passing s
        // itself would keep just the last.
        RenderedSymbol copy = s;
        copy.image = img;
        img = damagedCorner(copy, corner, k, corner % 2 == 0 ? 0 : 255);
    }
    *image = img;
    // The returned symbol still carries its undamaged image; it serves the caller for its offsets
    // and size.
    return s;
}

class CountingCallback : public ResultPointCallback {
public:
    void pointFound(const ResultPoint&) override { calls++; }
    int calls = 0;
};

}  // namespace

TEST(AztecReaderOutcome, FoundButNotDecodedGivesCornersOutsidePhotoMode) {
    GreyImage img;
    RenderedSymbol s = damagedBeyondCapacity(&img);
    ScopedModes camera(false);
    Ref<Result> r = decodeImage(img);
    EXPECT_TRUE(r->getText().empty());
    EXPECT_TRUE(r->getRawBytes().empty());
    EXPECT_EQ(r->getNumBits(), 0);
    EXPECT_EQ(r->getBarcodeFormat(), AZTEC);
    // An assertion that stops the test, because the loop below indexes four points.
    ASSERT_EQ(r->getResultPoints().size(), 4);
    // Corners of the symbol: top-right, bottom-right, bottom-left, top-left.
    const float l = static_cast<float>(s.symbolLeft);
    const float t = static_cast<float>(s.symbolTop);
    // The expected corners are worked out in pixels from the render's own geometry. The tolerance
    // of 3 pixels is less than one module, which is 4 pixels here.
    const float side = static_cast<float>(s.modulesWide * s.moduleSize);
    const float expected[4][2] = {{l + side, t}, {l + side, t + side}, {l, t + side}, {l, t}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(r->getResultPoints()[i]->getX(), expected[i][0], 3.0f) << i;
        EXPECT_NEAR(r->getResultPoints()[i]->getY(), expected[i][1], 3.0f) << i;
    }
}

TEST(AztecReaderOutcome, FoundButNotDecodedThrowsInPhotoMode) {
    GreyImage img;
    damagedBeyondCapacity(&img);
    ScopedModes photo(true);
    // The same picture that gives a result without text in camera mode has to throw here.
    EXPECT_THROW(decodeImage(img), NotFoundException);
}

TEST(AztecReaderOutcome, NothingFoundThrowsInBothModes) {
    // A blank picture, plain noise and a symbol of another kind: none holds an Aztec code, but the
    // last two have structure that a search may stumble over.
    const GreyImage pictures[] = {GreyImage(200, 150, 255), zovtest::addNoise(GreyImage(160, 160, 128), 60, 9),
                                  zovtest::renderSymbol(Symbology::QrCode, "QR, NOT AZTEC", aztecOptions(4))};
    for (bool photo : {true, false}) {
        ScopedModes modes(photo);
        for (const GreyImage& img : pictures) {
            try {
                Ref<Result> r = decodeImage(img);
                // A stray bull's-eye look-alike may be located, never read.
                EXPECT_FALSE(photo);
                EXPECT_TRUE(r->getText().empty());
            } catch (const Exception&) {
            }
        }
    }
    // The loop above accepts either outcome in camera mode. A blank picture has nothing to stumble
    // over, so for that one the exception is demanded.
    ScopedModes camera(false);
    EXPECT_THROW(decodeImage(GreyImage(200, 150, 255)), NotFoundException);
}

TEST(AztecReaderOutcome, PointCallbackOnlyWithAHintWord) {
    ScopedModes photo(true);
    GreyImage img = zovtest::renderSymbol(Symbology::Aztec, "CALLBACK", aztecOptions(3));
    // With a hint word of 0 the symbol is still read, but the callback set on the same hints stays
    // silent. With the Aztec bit it is called four times.
    for (uint32_t word : {1u << AZTEC, 0u}) {
        Ref<CountingCallback> callback(new CountingCallback());
        DecodeHints hints(word);
        hints.setResultPointCallback(Ref<ResultPointCallback>(callback));
        Ref<BinaryBitmap> bitmap = bitmapOf(img);
        aztec::AztecReader reader;
        EXPECT_EQ(textOf(reader.decode(bitmap, hints)), "CALLBACK");
        EXPECT_EQ(callback->calls, word == 0 ? 0 : 4);
    }
}

TEST(AztecReaderOutcome, DefaultHintsDecodeAndTheReaderServesSeveralImages) {
    ScopedModes photo(true);
    // One reader is used for the three pictures, so anything it kept from an earlier symbol would
    // show up in a later text.
    aztec::AztecReader reader;
    for (const char* text : {"FIRST", "second one", "3RD"}) {
        Ref<BinaryBitmap> bitmap = bitmapOf(zovtest::renderSymbol(Symbology::Aztec, text, aztecOptions(3)));
        EXPECT_EQ(textOf(reader.decode(bitmap)), text);
    }
}

TEST(AztecReaderOutcome, BinaryAndMixedContentComesBackAsBytes) {
    ScopedModes photo(true);
    std::string bytes = "Bytes:";
    // Steps of 37 modulo 256 spread the bytes over the whole range: 128, 165, 202, 239, 20 and so
    // on. As 37 is odd no value repeats within 70 steps, and a zero byte would first come at i =
    // 128.
    for (int i = 0; i < 70; i++) bytes.push_back(static_cast<char>((i * 37 + 128) & 0xFF));
    // Ends with a line break, digits and punctuation, so the symbol has to go back from raw bytes
    // to the character tables.
    bytes += "\r\n12345 mixed@~|";
    GreyImage img = zovtest::renderSymbol(Symbology::Aztec, bytes, aztecOptions(3));
    EXPECT_EQ(textOf(decodeImage(img)), bytes);
}

}  // namespace aztec_reader_test
