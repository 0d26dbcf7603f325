// Multi-code readers: the generic recursive reader, the quadrant reader and
// the QR Code multi reader with its finder and detector.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/multi/ByQuadrantReader.h"
#include "zxing/multi/GenericMultipleBarcodeReader.h"
#include "zxing/multi/MultiDetector.h"
#include "zxing/multi/MultiFinderPatternFinder.h"
#include "zxing/multi/QRCodeMultiReader.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace multi_reader_test {

using namespace zxing;
using namespace zxing::multi;
using zovtest::GreyImage;
using zovtest::Symbology;

namespace {

// The plane and the crop rectangle have the same size, so the whole image is read, and the last
// argument leaves it unmirrored. Points found in the bitmap are therefore in the canvas's own
// pixel coordinates.
Ref<BinaryBitmap> bitmapOf(const GreyImage& img) {
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(zovtest::toSmartArray(img), img.width, img.height, 0, 0,
                                                             img.width, img.height, false));
    return Ref<BinaryBitmap>(new BinaryBitmap(Ref<Binarizer>(new HybridBinarizer(source))));
}

GreyImage symbol(const std::string& text, int moduleSize = 4) {
    zovtest::RenderOptions o;
    o.moduleSize = moduleSize;
    o.qrEcLevel = 'M';
    return zovtest::renderSymbol(Symbology::QrCode, text, o);
}

// Bounds are inclusive on all four sides, so a point exactly on an edge counts as inside.
struct Box {
    int x0, y0, x1, y1;
    bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

bool allPointsIn(const Ref<Result>& r, const Box& b) {
    ResultPoints pts = r->getResultPoints();
    // A result without points fails here. Otherwise the loop would run zero times and the check
    // would pass with nothing tested.
    if (pts.empty() || pts.size() == 0) return false;
    for (int i = 0; i < pts.size(); ++i)
        if (!b.contains(pts[i]->getX(), pts[i]->getY())) return false;
    return true;
}

std::string textOf(const Ref<Result>& r) { return r->getText().empty() ? "" : r->getText()->getText(); }

class MultiReaderTest : public ::testing::Test {
protected:
    // These are static members shared by every test in the process, so they are put back before
    // each test of this fixture. The check below that qrDecodeCount is 0 depends on a known start.
    void SetUp() override {
        DecodeMultiCodes::resetConfig();
        DecodeMultiCodes::qrDimension.clear();
        DecodeMultiCodes::qrSpecialCase = false;
    }
};

// A reader that reports one result with two points at fixed places of the
// image it is given, and "not found" (the base exception, as the QR Code
// reader does) for images narrower than minWidth.
class FakeReader : public Reader {
public:
    int calls = 0;
    int minWidth = 0;
    float x0, y0, x1, y1;
    std::string text = "fake";
    FakeReader(float x0, float y0, float x1, float y1) : x0(x0), y0(y0), x1(x1), y1(y1) {}
    using Reader::decode;
    // The pixels and hints are ignored. The same two points come back for a crop as for the full
    // image, so any difference in the final coordinates comes from the offset the calling reader
    // adds.
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints&) override {
        // Counted before the width check, so a refused image is a call too.
        ++calls;
        if (image->getWidth() < minWidth) throw Exception("decode failed exception");
        ResultPoints pts(2);
        pts[0] = Ref<ResultPoint>(new ResultPoint(x0, y0));
        pts[1] = Ref<ResultPoint>(new ResultPoint(x1, y1));
        return Ref<Result>(new Result(Ref<String>(new String(text)), ArrayRef<char>(), pts, QR_CODE));
    }
};

}  // namespace

TEST_F(MultiReaderTest, QRCodeMultiReaderFindsTwoSymbols) {
    GreyImage canvas(700, 360, 255);
    zovtest::paste(canvas, symbol("FIRST SYMBOL"), 20, 40);
    zovtest::paste(canvas, symbol("SECOND SYMBOL"), 380, 60);
    QRCodeMultiReader reader;
    std::vector<Ref<Result>> results = reader.decodeMultiple(bitmapOf(canvas), DecodeHints::QR_HINT);
    ASSERT_EQ(results.size(), 2u);
    std::set<std::string> texts;
    for (const Ref<Result>& r : results) {
        texts.insert(textOf(r));
        EXPECT_EQ(r->getBarcodeFormat(), QR_CODE);
        ASSERT_GE(r->getResultPoints().size(), 3);  // finder centres (and alignment)
        // The order of the results is not assumed, so the box is picked by text. An unexpected
        // text would get the second box, but the set comparison after the loop still catches it.
        Box b = textOf(r) == "FIRST SYMBOL" ? Box{20, 40, 320, 340} : Box{380, 60, 680, 360};
        EXPECT_TRUE(allPointsIn(r, b)) << textOf(r);
    }
    EXPECT_EQ(texts, (std::set<std::string>{"FIRST SYMBOL", "SECOND SYMBOL"}));
    // This reader never touches the decode count.
    EXPECT_EQ(DecodeMultiCodes::qrDecodeCount, 0);
}

TEST_F(MultiReaderTest, QRCodeMultiReaderKeepsDecodableSymbolsWhenOneFails) {
    GreyImage canvas(700, 360, 255);
    GreyImage broken = symbol("BROKEN ONE");
    // Paint over the data of the first symbol; its finders stay.
    zovtest::fillRect(broken, 16 + 9 * 4, 16 + 9 * 4, 10 * 4, 10 * 4, 0);
    zovtest::paste(canvas, broken, 20, 40);
    zovtest::paste(canvas, symbol("GOOD ONE"), 380, 60);
    QRCodeMultiReader reader;
    std::vector<Ref<Result>> results = reader.decodeMultiple(bitmapOf(canvas), DecodeHints::QR_HINT);
    // One symbol that cannot be decoded is left out of the list and does not abort the whole call.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(textOf(results[0]), "GOOD ONE");
}

TEST_F(MultiReaderTest, QRCodeMultiReaderWithoutSymbols) {
    QRCodeMultiReader reader;
    try {
        reader.decodeMultiple(bitmapOf(GreyImage(300, 300, 255)), DecodeHints::QR_HINT);
        // FAIL returns from the test without throwing, so the handler below cannot swallow it. An
        // exception of an unrelated type would escape the handler and fail the test as well.
        FAIL();
    } catch (const ReaderException& e) {
        EXPECT_STREQ(e.what(), "No code detected");
    }
}

TEST_F(MultiReaderTest, GenericReaderRecursesIntoTheRestOfTheImage) {
    GreyImage canvas(760, 330, 255);
    zovtest::paste(canvas, symbol("LEFT"), 10, 10);
    zovtest::paste(canvas, symbol("RIGHT"), 430, 20);
    // This reader returns one symbol per call, so the second text can only come from a further
    // call on a cropped part.
    qrcode::QRCodeReader qr;
    GenericMultipleBarcodeReader reader(qr);
    std::vector<Ref<Result>> results = reader.decodeMultiple(bitmapOf(canvas), DecodeHints::QR_HINT);
    ASSERT_EQ(results.size(), 2u);
    for (const Ref<Result>& r : results) {
        Box b = textOf(r) == "LEFT" ? Box{5, 5, 320, 320} : Box{425, 15, 750, 330};
        EXPECT_TRUE(allPointsIn(r, b)) << textOf(r);  // shifted back into the full image
    }
}

TEST_F(MultiReaderTest, GenericReaderCropsAndOffsets) {
    GreyImage blank(400, 400, 255);
    // A result in the middle: four crops, each searched, the same text kept
    // once, and the crops' crops too, down to depth 4.
    FakeReader middle(150, 150, 250, 250);
    GenericMultipleBarcodeReader reader(middle);
    std::vector<Ref<Result>> results = reader.decodeMultiple(bitmapOf(blank), DecodeHints::QR_HINT);
    ASSERT_EQ(results.size(), 1u);
    // The full image and its four crops make five calls, so a sixth proves that the crops were
    // cropped in turn. The count is read from the object passed in, which shows that the reader
    // works on that object and not on a copy.
    EXPECT_GT(middle.calls, 5);
    // The full image is decoded first with no offset, and its result is the one kept. Later
    // results with the same text are dropped, whatever their shifted points.
    EXPECT_FLOAT_EQ(results[0]->getResultPoints()[0]->getX(), 150.0f);

    // Near every edge: no crop at all.
    FakeReader edges(20, 20, 380, 380);
    GenericMultipleBarcodeReader edgeReader(edges);
    edgeReader.decodeMultiple(bitmapOf(blank), DecodeHints::QR_HINT);
    // The one call is for the full image. The margins of 20 pixels on each side are too narrow to
    // search.
    EXPECT_EQ(edges.calls, 1);

    // A result at the left: only the part right of it is searched, and what
    // is found there is shifted by the crop's left edge.
    struct Shifting : FakeReader {
        Shifting() : FakeReader(10, 10, 60, 60) {}
        Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override {
            // The text depends on the width alone, so a crop that keeps the full width of 400
            // would read "whole" again and be dropped as a repeat.
            text = image->getWidth() == 400 ? "whole" : "crop";
            // This ends the search to the right: the first crop is 400 - 60 = 340 wide and passes,
            // the next is 340 - 60 = 280 and fails.
            if (image->getWidth() < 300) throw Exception("decode failed exception");
            return FakeReader::decode(image, hints);
        }
    } shifting;
    GenericMultipleBarcodeReader shiftReader(shifting);
    std::vector<Ref<Result>> shifted = shiftReader.decodeMultiple(bitmapOf(blank), DecodeHints::QR_HINT);
    ASSERT_EQ(shifted.size(), 2u);
    EXPECT_EQ(textOf(shifted[0]), "whole");
    EXPECT_EQ(textOf(shifted[1]), "crop");
    // Right of x = 60: 340 wide, offset 60.
    EXPECT_FLOAT_EQ(shifted[1]->getResultPoints()[0]->getX(), 70.0f);
    // The crop to the right starts at the top of the image, so y gets no offset.
    EXPECT_FLOAT_EQ(shifted[1]->getResultPoints()[0]->getY(), 10.0f);
}

TEST_F(MultiReaderTest, GenericReaderWithNothingFound) {
    FakeReader never(0, 0, 1, 1);
    // Wider than the image used here, so every decode throws. The base exception must not reach
    // the caller, who gets a ReaderException instead.
    never.minWidth = 100000;
    GenericMultipleBarcodeReader reader(never);
    try {
        reader.decodeMultiple(bitmapOf(GreyImage(200, 200, 255)));
        FAIL();
    } catch (const ReaderException& e) {
        EXPECT_STREQ(e.what(), "No code detected");
    }
    // Crops are placed around the points of a result, so without a result there is nothing to crop
    // and no second call.
    EXPECT_EQ(never.calls, 1);
}

TEST_F(MultiReaderTest, ByQuadrantReaderFindsASymbolInTheLastQuadrant) {
    GreyImage canvas(640, 640, 255);
    zovtest::paste(canvas, symbol("QUADRANT", 3), 350, 360);
    qrcode::QRCodeReader qr;
    ByQuadrantReader reader(qr);
    // Held in a variable because decode takes a non-const reference, which cannot bind to a
    // temporary.
    Ref<BinaryBitmap> bitmap = bitmapOf(canvas);
    Ref<Result> r = reader.decode(bitmap, DecodeHints::QR_HINT);
    EXPECT_EQ(textOf(r), "QUADRANT");
    // Points stay in the quadrant's coordinates (offset 320, 320).
    EXPECT_TRUE(allPointsIn(r, Box{20, 30, 320, 320}));
    // Nothing anywhere: the centre crop's failure reaches the caller.
    Ref<BinaryBitmap> blank = bitmapOf(GreyImage(400, 400, 255));
    EXPECT_THROW(reader.decode(blank, DecodeHints::QR_HINT), Exception);
}

// The centres are written straight into the list that getPossibleCenters returns by reference, so
// the selection runs without scanning an image. The matrix is only there for the constructor.
TEST(MultiFinderPatternFinder, SelectBestPatternsGeometry) {
    using qrcode::FinderPattern;
    Ref<BitMatrix> image(new BitMatrix(400));
    auto make = [](float x, float y, float m) { return Ref<FinderPattern>(new FinderPattern(x, y, m, true)); };

    MultiFinderPatternFinder two(image, Ref<ResultPointCallback>());
    two.getPossibleCenters() = {make(0, 0, 4), make(100, 0, 4)};
    EXPECT_THROW(two.selectBestPatterns(), ReaderException);

    // Exactly three: taken as they are, without geometric tests.
    MultiFinderPatternFinder three(image, Ref<ResultPointCallback>());
    // Neither the positions nor the module sizes of 4, 1 and 9 would fit a real symbol, which
    // shows that the tests are skipped. The input order is kept too: index 1 is still the centre
    // at x = 300.
    three.getPossibleCenters() = {make(0, 0, 4), make(300, 7, 1), make(5, 5, 9)};
    auto t3 = three.selectBestPatterns();
    ASSERT_EQ(t3.size(), 1u);
    EXPECT_EQ(t3[0][1]->getX(), 300.0f);

    // A right isosceles triple plus a stray point.
    MultiFinderPatternFinder four(image, Ref<ResultPointCallback>());
    // The legs are both 100 long and the long side is 141, as a right angle requires. Each triple
    // with the stray point has unequal shorter sides: 100 and 206, 100 and 301, or 141 and 206.
    four.getPossibleCenters() = {make(100, 100, 4), make(200, 100, 4), make(100, 200, 4), make(390, 20, 4)};
    auto t4 = four.selectBestPatterns();
    ASSERT_EQ(t4.size(), 1u);
    std::set<std::pair<float, float>> pts;
    for (auto& p : t4[0]) pts.insert({p->getX(), p->getY()});
    EXPECT_EQ(pts, (std::set<std::pair<float, float>>{{100, 100}, {200, 100}, {100, 200}}));
    // Ordered bottom-left, top-left, top-right.
    EXPECT_EQ(t4[0][1]->getX(), 100.0f);
    EXPECT_EQ(t4[0][1]->getY(), 100.0f);

    // Each case breaks one rule. The legs of 110 and 100 differ by 10/100 of the shorter. The
    // second triangle has three sides of 100, where a right angle needs a long side of 141. Legs
    // of 30 at module size 4 span only 7.5 modules, and legs of 390 at size 1 span 390, more than
    // the 177 of the largest QR Code.
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> p;
        float m;
    } rejected[] = {
        {"sides differ by 10%", {{100, 100}, {210, 100}, {100, 200}}, 4},
        {"no right angle", {{100, 100}, {200, 100}, {150, 186.6f}}, 4},
        {"too small", {{100, 100}, {130, 100}, {100, 130}}, 4},
        {"too large", {{0, 0}, {390, 0}, {0, 390}}, 1},
    };
    for (const Case& c : rejected) {
        // A new finder for each case, since centres pile up in its list.
        MultiFinderPatternFinder f(image, Ref<ResultPointCallback>());
        for (auto [x, y] : c.p) f.getPossibleCenters().push_back(make(x, y, c.m));
        // Its module size is three times that of the others, so it does not form an accepted
        // triple with two of them.
        f.getPossibleCenters().push_back(make(5, 390, c.m * 3));  // a fourth so the tests run
        EXPECT_THROW(f.selectBestPatterns(), ReaderException) << c.name;
    }
    EXPECT_TRUE(MultiFinderPatternFinder::compareModuleSize(make(0, 0, 2), make(0, 0, 3)));
    // Equal sizes must compare false, because a sort needs a strict ordering.
    EXPECT_FALSE(MultiFinderPatternFinder::compareModuleSize(make(0, 0, 3), make(0, 0, 3)));
}

TEST_F(MultiReaderTest, MultiDetectorSamplesEachSymbol) {
    GreyImage canvas(700, 360, 255);
    zovtest::paste(canvas, symbol("ONE"), 20, 40);
    zovtest::paste(canvas, symbol("TWO"), 380, 60);
    Ref<BinaryBitmap> bitmap = bitmapOf(canvas);
    MultiDetector detector(bitmap->getBlackMatrix());
    std::vector<Ref<DetectorResult>> results = detector.detectMulti(DecodeHints::QR_HINT);
    ASSERT_EQ(results.size(), 2u);
    // 21 modules is the smallest QR Code, which is enough for three letters. The detector returns
    // sampled grids, one bit per module, so the width does not depend on the 4 pixels per module.
    for (auto& r : results) EXPECT_EQ(r->getBits()->getWidth(), 21);
    MultiDetector empty(bitmapOf(GreyImage(300, 300, 255))->getBlackMatrix());
    // With no finder patterns the detector throws and does not return an empty list.
    EXPECT_THROW(empty.detectMulti(DecodeHints::QR_HINT), ReaderException);
}

}  // namespace multi_reader_test
