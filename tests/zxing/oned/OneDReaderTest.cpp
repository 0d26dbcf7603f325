// Row scan and run-length helpers of the one-dimensional reader base.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/SymbolRenderer.h"
#include "support/Degrade.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/CodaBarReader.h"
#include "zxing/oned/Code39Reader.h"
#include "zxing/oned/EAN13Reader.h"
#include "zxing/oned/MultiFormatUPCEANReader.h"
#include "zxing/oned/UPCEReader.h"
#include "zxing/oned/OneDReader.h"
#include "zxing/oned/OneDResultPoint.h"

namespace oned_one_dreader_test {

namespace {

using namespace onedtest;
using zxing::BitArray;
using zxing::DecodeHints;
using zxing::Ref;
using zxing::oned::OneDReader;

// Grey source of fixed rows, with a binarizer whose rows and matrix are
// given, and whose getBlackRow can be made to fail.
class FixedBinarizer : public zxing::Binarizer {
public:
    FixedBinarizer(const std::vector<std::string>& blackRows, const std::vector<std::string>& matrixRows,
                   bool failBlackRow)
        : zxing::Binarizer(makeSource(static_cast<int>(blackRows[0].size()), static_cast<int>(blackRows.size()))),
          blackRows(blackRows), matrixRows(matrixRows), failBlackRow(failBlackRow) {}

    Ref<BitArray> getBlackRow(int y, Ref<BitArray>&) override {
        if (failBlackRow) throw zxing::IllegalArgumentException("no row");
        return rowFromString(blackRows[static_cast<std::size_t>(y)]);
    }
    Ref<zxing::BitMatrix> getBlackMatrix() override {
        const int w = static_cast<int>(matrixRows[0].size());
        const int h = static_cast<int>(matrixRows.size());
        Ref<zxing::BitMatrix> m(new zxing::BitMatrix(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (matrixRows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X') m->set(x, y);
        return m;
    }
    Ref<zxing::Binarizer> createBinarizer(const Ref<zxing::LuminanceSource>&) override { return Ref<zxing::Binarizer>(this); }
    Ref<BitArray> getBlackMatrixOneRow(int y, Ref<BitArray>& row) override { return getBlackRow(y, row); }

private:
    static Ref<zxing::LuminanceSource> makeSource(int w, int h) {
        auto buffer = zxing::makeSharedArray<char>(w * h);
        for (int i = 0; i < w * h; ++i) buffer->data()[i] = static_cast<char>(i % 7 == 0 ? 0 : 200);
        return Ref<zxing::LuminanceSource>(new zxing::PlanarYUVLuminanceSource(buffer, w, h, 0, 0, w, h, false));
    }
    std::vector<std::string> blackRows;
    std::vector<std::string> matrixRows;
    bool failBlackRow;
};

// Records every row it is offered and fails, or answers with fixed points.
class RecordingReader : public OneDReader {
public:
    struct Call {
        int rowNumber;
        std::string pixels;
    };
    std::vector<Call> calls;
    // When set, every call returns a result with these two x positions.
    bool answer = false;
    float answerX0 = 0;
    float answerX1 = 0;
    // Answer only on this call (counting from 0), or on every call when -1.
    int answerOnCall = -1;

    Ref<zxing::Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints&) override {
        calls.push_back({rowNumber, rowToString(*row)});
        const int index = static_cast<int>(calls.size()) - 1;
        if (!answer || (answerOnCall >= 0 && index != answerOnCall)) throw zxing::NotFoundException();
        zxing::ResultPoints points(2);
        points[0] = Ref<zxing::ResultPoint>(new zxing::oned::OneDResultPoint(answerX0, static_cast<float>(rowNumber)));
        points[1] = Ref<zxing::ResultPoint>(new zxing::oned::OneDResultPoint(answerX1, static_cast<float>(rowNumber)));
        return Ref<zxing::Result>(new zxing::Result(Ref<zxing::String>(new zxing::String("ok")), zxing::ArrayRef<char>(),
                                                    points, zxing::CODE_128));
    }
};

std::string reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

class OneDReaderTest : public ::testing::Test {
protected:
    StrategyStateGuard guard;
};

TEST_F(OneDReaderTest, ScanRowsAlternateAroundTheMiddle) {
    const std::vector<int> expected100{50, 47, 53, 44, 56, 41, 59, 38, 62, 35, 65, 32, 68, 29, 71};
    EXPECT_EQ(OneDReader::scanRows(100, DecodeHints()), expected100);
    // Fewer than 64 rows: one pixel apart; the first row outside ends the scan.
    EXPECT_EQ(OneDReader::scanRows(10, DecodeHints()), (std::vector<int>{5, 4, 6, 3, 7, 2, 8, 1, 9, 0}));
    EXPECT_EQ(OneDReader::scanRows(40, DecodeHints()),
              (std::vector<int>{20, 19, 21, 18, 22, 17, 23, 16, 24, 15, 25, 14, 26, 13, 27}));
    EXPECT_EQ(OneDReader::scanRows(1, DecodeHints()), (std::vector<int>{0}));
}

TEST_F(OneDReaderTest, PhotoModeOffsetNeedsHints) {
    zxing::DecodeMultiCodes::photo_mode_num = 2;
    // middle 50 + (2 × 3) / 3 = 52.
    EXPECT_EQ(OneDReader::scanRows(100, DecodeHints(0x1FFF))[0], 52);
    EXPECT_EQ(OneDReader::scanRows(100, DecodeHints(0x1FFF))[1], 49);
    // A hint word of 0 never moves the rows.
    EXPECT_EQ(OneDReader::scanRows(100, DecodeHints())[0], 50);
    zxing::DecodeMultiCodes::photo_mode_num = 1;
    EXPECT_EQ(OneDReader::scanRows(100, DecodeHints(0x1FFF))[0], 51);  // 3 / 3
    EXPECT_EQ(OneDReader::scanRows(10, DecodeHints(0x1FFF))[0], 5);    // 1 / 3 rounds to 0
}

TEST_F(OneDReaderTest, RecordPatternCountsRuns) {
    Ref<BitArray> row = rowFromString("..XXX.XX....X");
    std::vector<int> counters(4, 7);
    OneDReader::recordPattern(row, 0, counters);
    EXPECT_EQ(counters, (std::vector<int>{2, 3, 1, 2}));
    OneDReader::recordPattern(row, 3, counters);
    EXPECT_EQ(counters, (std::vector<int>{2, 1, 2, 4}));
    // The last run may be cut by the row's end.
    std::vector<int> three(3, 0);
    OneDReader::recordPattern(row, 6, three);
    EXPECT_EQ(three, (std::vector<int>{2, 4, 1}));
}

TEST_F(OneDReaderTest, RecordPatternAtTheRowsEnd) {
    Ref<BitArray> row = rowFromString("..XX");
    std::vector<int> one(1, 0);
    OneDReader::recordPattern(row, 3, one);
    EXPECT_EQ(one[0], 1);
    std::vector<int> two(2, 0);
    EXPECT_THROW(OneDReader::recordPattern(row, 3, two), zxing::ReaderException);
    EXPECT_THROW(OneDReader::recordPattern(row, 4, one), zxing::NotFoundException);
    EXPECT_THROW(OneDReader::recordPattern(row, -1, one), zxing::NotFoundException);
}

TEST_F(OneDReaderTest, PatternMatchVariance) {
    const float noMatch = std::numeric_limits<float>::max();
    EXPECT_EQ(OneDReader::patternMatchVariance({2, 2, 2}, std::vector<int>{1, 1, 1}, 0.5f), 0.0f);
    EXPECT_EQ(OneDReader::patternMatchVariance({1, 1}, std::vector<int>{2, 2}, 0.5f), noMatch);
    // unit 2: deviations 1, 1, 0 within 0.8 × 2; (1 + 1 + 0) / 6.
    EXPECT_FLOAT_EQ(OneDReader::patternMatchVariance({3, 1, 2}, std::vector<int>{1, 1, 1}, 0.8f), 2.0f / 6.0f);
    // One element beyond maxIndividualVariance × unit.
    EXPECT_EQ(OneDReader::patternMatchVariance({3, 1, 2}, std::vector<int>{1, 1, 1}, 0.4f), noMatch);
    // Only the first counters.size() pattern entries count.
    const int pattern[] = {1, 2, 99};
    EXPECT_EQ(OneDReader::patternMatchVariance({2, 4}, pattern, 0.5f), 0.0f);
    EXPECT_TRUE(std::isnan(OneDReader::patternMatchVariance({}, std::vector<int>{}, 0.5f)));
}

TEST_F(OneDReaderTest, CheckRowNeedsTwentyColourChanges) {
    // Ten black pixels one apart: 20 changes.
    std::string twenty;
    for (int i = 0; i < 10; ++i) twenty += ".X";
    twenty += "....";
    EXPECT_TRUE(OneDReader::checkRow(rowFromString(twenty)->getBitArray(), static_cast<int>(twenty.size())));
    std::string nineteen = twenty;
    nineteen[19] = '.';  // last bar gone: 18 changes
    EXPECT_FALSE(OneDReader::checkRow(rowFromString(nineteen)->getBitArray(), static_cast<int>(nineteen.size())));
    // A black first pixel is one change; a black last pixel one more when the
    // row is not a multiple of 32 wide.
    std::string edges = "X";
    for (int i = 0; i < 9; ++i) edges += ".X";  // 1 + 18 = 19 changes, ends black
    EXPECT_EQ(edges.size(), 19u);
    EXPECT_TRUE(OneDReader::checkRow(rowFromString(edges)->getBitArray(), 19));
    // Pixel 0 (2 changes), eight one-pixel bars (16), a black last pixel:
    // one more change at width 32, two at width 31 (the spare bit is white).
    std::string edges32(32, '.');
    edges32[0] = 'X';
    for (int i = 0; i < 8; ++i) edges32[static_cast<std::size_t>(13 + 2 * i)] = 'X';
    edges32[31] = 'X';
    EXPECT_FALSE(OneDReader::checkRow(rowFromString(edges32)->getBitArray(), 32));
    std::string edges31 = edges32.substr(0, 31);
    edges31[30] = 'X';
    EXPECT_TRUE(OneDReader::checkRow(rowFromString(edges31)->getBitArray(), 31));
    // Bits past the row's size count as white.
    Ref<BitArray> spare = rowFromString("X.X.");
    spare->getBitArray()->data()[0] = static_cast<int32_t>(0xAAAAAAA5u);
    EXPECT_FALSE(OneDReader::checkRow(spare->getBitArray(), 4));
    EXPECT_TRUE(OneDReader::checkRow(spare->getBitArray()));
}

TEST_F(OneDReaderTest, ResultWidthMustExceedFortyPercent) {
    RecordingReader reader;
    reader.answer = true;
    auto resultWith = [](float x0, float x1) {
        zxing::ResultPoints points(2);
        points[0] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(x0, 1.0f));
        points[1] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(x1, 1.0f));
        return Ref<zxing::Result>(new zxing::Result(Ref<zxing::String>(new zxing::String("x")), zxing::ArrayRef<char>(),
                                                    points, zxing::CODE_39));
    };
    EXPECT_FALSE(OneDReader::checkResultWidth(resultWith(10.0f, 50.0f), 100));
    EXPECT_TRUE(OneDReader::checkResultWidth(resultWith(10.0f, 50.5f), 100));
    EXPECT_TRUE(OneDReader::checkResultWidth(resultWith(90.0f, 10.0f), 100));
    zxing::ResultPoints one(1);
    one[0] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(0.0f, 0.0f));
    EXPECT_FALSE(OneDReader::checkResultWidth(
        Ref<zxing::Result>(new zxing::Result(Ref<zxing::String>(new zxing::String("x")), zxing::ArrayRef<char>(), one,
                                             zxing::CODE_39)),
        100));
}

// A row of 50 pixels with enough bars for the scan: 12 black runs of widths
// 1 and 2.
const std::string kBusyRow = "..X..XX.X..XX.X..XX.X..XX.X..XX.X..XX.............";

TEST_F(OneDReaderTest, VariantsAndMirroringInOrder) {
    const int height = 4;
    std::vector<std::string> rows(height, kBusyRow);
    std::string matrixRow = reversed(kBusyRow);  // distinguishable from the black row
    std::vector<std::string> matrix(height, matrixRow);
    Ref<zxing::BinaryBitmap> image(new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new FixedBinarizer(rows, matrix, false))));
    RecordingReader reader;
    try {
        reader.decode(image);
        FAIL() << "expected no result";
    } catch (const zxing::Exception& e) {
        EXPECT_STREQ(e.what(), "do decode exception");
    }
    // Rows 2, 1, 3, 0; per row: black row (3 variants × 2 directions), then the
    // matrix row (forward and mirrored).
    ASSERT_EQ(reader.calls.size(), 4u * 8u);
    EXPECT_EQ(reader.calls[0].rowNumber, 2);
    EXPECT_EQ(reader.calls[8].rowNumber, 1);
    EXPECT_EQ(reader.calls[16].rowNumber, 3);
    EXPECT_EQ(reader.calls[24].rowNumber, 0);

    std::string w, n;
    for (std::size_t j = 0; j < kBusyRow.size(); ++j) {
        bool b = kBusyRow[j] == 'X';
        bool right = j + 1 < kBusyRow.size() && kBusyRow[j + 1] == 'X';
        w.push_back(b || right ? 'X' : '.');
        n.push_back(b && (right || j + 1 == kBusyRow.size()) ? 'X' : '.');
    }
    EXPECT_EQ(reader.calls[0].pixels, kBusyRow);
    EXPECT_EQ(reader.calls[1].pixels, reversed(kBusyRow));
    EXPECT_EQ(reader.calls[2].pixels, w);
    EXPECT_EQ(reader.calls[3].pixels, reversed(w));
    EXPECT_EQ(reader.calls[4].pixels, n);
    EXPECT_EQ(reader.calls[5].pixels, reversed(n));
    EXPECT_EQ(reader.calls[6].pixels, matrixRow);
    EXPECT_EQ(reader.calls[7].pixels, kBusyRow);
    // Spot checks of the two operations on the first bars.
    EXPECT_EQ(w.substr(0, 9), ".XX.XXXXX");
    EXPECT_EQ(n.substr(0, 9), ".....X...");
}

TEST_F(OneDReaderTest, AdaptiveRowOnlyWithGlobalBinaryTarget) {
    const int height = 3;
    std::vector<std::string> rows(height, kBusyRow);
    Ref<zxing::BinaryBitmap> image(new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new FixedBinarizer(rows, rows, false))));
    RecordingReader plain;
    EXPECT_THROW(plain.decode(image), zxing::Exception);
    EXPECT_EQ(plain.calls.size(), 3u * 8u);

    zxing::DecodeMultiCodes::globalBinaryTarget = true;
    RecordingReader adaptive;
    EXPECT_THROW(adaptive.decode(image), zxing::Exception);
    // The adaptive row of a grey row with only a few dark pixels has too few
    // colour changes and is skipped, or adds six more attempts per row.
    EXPECT_TRUE(adaptive.calls.size() == 3u * 8u || adaptive.calls.size() == 3u * 14u) << adaptive.calls.size();
}

TEST_F(OneDReaderTest, FailingBlackRowStillTriesTheMatrixRow) {
    std::vector<std::string> rows(2, kBusyRow);
    Ref<zxing::BinaryBitmap> image(new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new FixedBinarizer(rows, rows, true))));
    RecordingReader reader;
    EXPECT_THROW(reader.decode(image), zxing::Exception);
    // Rows 1 and 0, matrix row only, forward and mirrored.
    ASSERT_EQ(reader.calls.size(), 4u);
    EXPECT_EQ(reader.calls[0].rowNumber, 1);
    EXPECT_EQ(reader.calls[0].pixels, kBusyRow);
    EXPECT_EQ(reader.calls[1].pixels, reversed(kBusyRow));
    EXPECT_EQ(reader.calls[2].rowNumber, 0);
}

TEST_F(OneDReaderTest, QuietRowsAreNeverOffered) {
    const std::string quiet = "....XXXX....XXXX....XXXX....";
    std::vector<std::string> rows(5, quiet);
    Ref<zxing::BinaryBitmap> image(new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new FixedBinarizer(rows, rows, false))));
    RecordingReader reader;
    reader.answer = true;
    reader.answerX1 = 27;
    EXPECT_THROW(reader.decode(image), zxing::Exception);
    EXPECT_TRUE(reader.calls.empty());
}

TEST_F(OneDReaderTest, NarrowResultsAreRejectedAndMirroredPointsMapped) {
    std::vector<std::string> rows(1, kBusyRow);
    const int width = static_cast<int>(kBusyRow.size());
    Ref<zxing::BinaryBitmap> image(new zxing::BinaryBitmap(Ref<zxing::Binarizer>(new FixedBinarizer(rows, rows, false))));
    {
        // 40 % exactly: rejected everywhere.
        RecordingReader reader;
        reader.answer = true;
        reader.answerX0 = 0;
        reader.answerX1 = 0.4f * width;
        EXPECT_THROW(reader.decode(image), zxing::Exception);
        EXPECT_EQ(reader.calls.size(), 8u);
    }
    {
        // Only the mirrored attempt answers: its points come back mirrored.
        RecordingReader reader;
        reader.answer = true;
        reader.answerOnCall = 1;
        reader.answerX0 = 3;
        reader.answerX1 = 40;
        Ref<zxing::Result> r = reader.decode(image);
        ASSERT_FALSE(r.empty());
        EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), static_cast<float>(width - 3 - 1));
        EXPECT_FLOAT_EQ(r->getResultPoints()[1]->getX(), static_cast<float>(width - 40 - 1));
        EXPECT_EQ(reader.calls.size(), 2u);
    }
    {
        // After a failed mirrored attempt the widened row is made from the
        // forward row.
        RecordingReader reader;
        reader.answer = true;
        reader.answerOnCall = 2;
        reader.answerX1 = 40;
        Ref<zxing::Result> r = reader.decode(image);
        ASSERT_FALSE(r.empty());
        ASSERT_EQ(reader.calls.size(), 3u);
        EXPECT_EQ(reader.calls[2].pixels.substr(0, 5), ".XX.X");
    }
}

TEST_F(OneDReaderTest, MirroredSymbolDecodesWithMirroredPoints) {
    zovtest::GreyImage img = zovtest::renderSymbol(zovtest::Symbology::Ean13, "590123412345", {.moduleSize = 2});
    zxing::oned::EAN13Reader reader;
    auto forward = decodeWith(reader, img, DecodeHints());
    auto mirrored = decodeWith(reader, zovtest::mirror(img), DecodeHints());
    ASSERT_TRUE(forward && mirrored);
    EXPECT_EQ(mirrored->text, "5901234123457");
    EXPECT_FLOAT_EQ(mirrored->x0, static_cast<float>(img.width) - forward->x0 - 1.0f);
    EXPECT_FLOAT_EQ(mirrored->x1, static_cast<float>(img.width) - forward->x1 - 1.0f);
    EXPECT_EQ(mirrored->y0, forward->y0);
}

TEST_F(OneDReaderTest, BitCount) {
    EXPECT_EQ(OneDReader::bitCount(0), 0);
    EXPECT_EQ(OneDReader::bitCount(0x94), 3);
    EXPECT_EQ(OneDReader::bitCount(-1), 32);
}

// An EAN-13 whose first digit is 1-9 shows, up to its middle guard and the
// one-module bar after it, the bars of a UPC-E of number system 1: same
// parities, same width, and the guard plus that bar make the UPC-E end
// guard. A row leaving a tilted EAN-13 through the bars' top just there sees
// white after it, and one such left half in ten passes the UPC-E check
// digit. Rows a little above or below leave elsewhere, so a UPC-E needs a
// second row at any module size.
TEST_F(OneDReaderTest, RowLeavingATiltedEan13PastItsMiddleGuardIsNoUpcE) {
    // A left half that is a UPC-E of number system 1 whose check digit is
    // the EAN-13's first digit, and a right half starting with a digit
    // whose first bar is one module wide.
    std::string ean;
    for (int n = 0; n < 1000000 && ean.empty(); n += 7919) {
        char six[12];  // room for any int: the compiler cannot bound n here
        std::snprintf(six, sizeof six, "%06d", n);
        const std::string upca =
            zxing::oned::UPCEReader::convertUPCEtoUPCA(Ref<zxing::String>(new zxing::String(std::string("1") + six)))
                ->getText();
        const int check = zxing::oned::UPCEANReader::getStandardUPCEANChecksum(upca);
        if (check > 0) ean = std::to_string(check) + six + "31415";
    }
    ASSERT_FALSE(ean.empty());
    zovtest::RenderOptions o;
    o.moduleSize = 3;
    o.barHeight = 20;
    const zovtest::RenderedSymbol symbol = zovtest::render(zovtest::Symbology::Ean13, ean, o);
    const int width = symbol.image.width;
    const int barsRow = symbol.symbolTop + 10;
    zxing::oned::MultiFormatUPCEANReader reader{DecodeHints()};
    // Crops as tall as a region's, scanned a row or two apart.
    constexpr int kBand = 64;
    int upright = 0;
    for (double slope : {0.06, 0.087, 0.12}) {
        // The bars' top slopes down to the right; under it every row is
        // the symbol's.
        const int rise = static_cast<int>(std::ceil(slope * width));
        zovtest::GreyImage slanted(width, rise + 2 * kBand, 255);
        for (int y = kBand; y < slanted.height; ++y)
            for (int x = 0; x < width; ++x)
                if (y - kBand >= slope * (x - symbol.symbolLeft)) slanted.at(x, y) = symbol.image.at(x, barsRow);
        // Crops of the picture whose middle rows cross the top edge
        // everywhere along the symbol.
        for (int top = 0; top + kBand <= slanted.height; ++top) {
            zovtest::GreyImage band(width, kBand, 255);
            for (int y = 0; y < kBand; ++y)
                for (int x = 0; x < width; ++x) band.at(x, y) = slanted.at(x, top + y);
            const std::optional<Decoded> d = decodeWith(reader, band, DecodeHints());
            if (!d) continue;
            EXPECT_EQ(d->format, zxing::EAN_13) << "slope " << slope << ", band at " << top << ": " << d->text;
            if (d->format == zxing::EAN_13) {
                EXPECT_EQ(d->text.substr(0, 12), ean);
                ++upright;
            }
        }
    }
    // The bands whose rows cross every bar still read the symbol.
    EXPECT_GT(upright, 0);
}

}  // namespace

// At small modules a perspective can turn two digits of a UPC/EAN symbol
// into two others whose check digit still fits (2 and 8 have the same edge
// distances), on some rows only: 413820418182 was read as 413880412182.
// Rows a little above or below that read another text of the format show
// that one of the two is such a misread, and neither is taken. Here the
// two texts alternate row by row; each reads whole on its own.
// Two symbols' rows, one picture of each alone and one with their rows
// alternating, 56 rows high: the confirming rows then lie an odd number of
// rows away.
struct InterleavedRows {
    zovtest::GreyImage alone;
    zovtest::GreyImage mixed;
};

InterleavedRows interleave(const zovtest::RenderedSymbol& a, const zovtest::RenderedSymbol& b) {
    const int height = 56;
    const int width = std::max(a.image.width, b.image.width);
    InterleavedRows out{zovtest::GreyImage(width, height, 255), zovtest::GreyImage(width, height, 255)};
    for (int y = 0; y < height; ++y) {
        const zovtest::RenderedSymbol& from = y % 2 == 0 ? a : b;
        for (int x = 0; x < a.image.width; ++x) out.alone.at(x, y) = a.image.at(x, a.symbolTop + 10);
        for (int x = 0; x < from.image.width; ++x) out.mixed.at(x, y) = from.image.at(x, from.symbolTop + 10);
    }
    return out;
}

TEST_F(OneDReaderTest, SmallUpcEanTextContradictedNearbyIsNotTaken) {
    zovtest::RenderOptions o;
    o.moduleSize = 2;
    o.barHeight = 30;
    const zovtest::RenderedSymbol a = zovtest::render(zovtest::Symbology::UpcA, "41382041818", o);
    const zovtest::RenderedSymbol b = zovtest::render(zovtest::Symbology::UpcA, "41388041218", o);
    ASSERT_EQ(a.image.width, b.image.width);
    const InterleavedRows rows = interleave(a, b);
    zxing::oned::EAN13Reader reader;
    const std::optional<Decoded> whole = decodeWith(reader, rows.alone, DecodeHints());
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->text, "0413820418182");
    EXPECT_FALSE(decodeWith(reader, rows.mixed, DecodeHints()).has_value());
}

// Codabar and Code 39 carry no check character: under an uneven light one
// row took a Codabar '2' for a '+' ("A0-:44+2324B" read as "A0-:44+23+4B"),
// and a row leaving a tilted Code 39 through the bars' ends read
// "BVQVG-WGJZ" as "BVQVG". Their texts need a second row as well, and one
// that a nearby row contradicts is not taken, at any module size.
TEST_F(OneDReaderTest, TextsWithoutCheckCharacterContradictedNearbyAreNotTaken) {
    struct Case {
        zovtest::Symbology symbology;
        std::string text;
        std::string other;
    };
    for (const Case& c : {Case{zovtest::Symbology::Codabar, "A0-:44+2324B", "A0-:44+23+4B"},
                          Case{zovtest::Symbology::Code39, "BVQVG-WGJZ", "BVQVG-WGJ7"}}) {
        SCOPED_TRACE(c.text);
        zovtest::RenderOptions o;
        o.moduleSize = 4;
        o.barHeight = 30;
        const InterleavedRows rows = interleave(zovtest::render(c.symbology, c.text, o), zovtest::render(c.symbology, c.other, o));
        zxing::oned::CodaBarReader codabar;
        zxing::oned::Code39Reader code39;
        zxing::oned::OneDReader& reader = c.symbology == zovtest::Symbology::Codabar
                                              ? static_cast<zxing::oned::OneDReader&>(codabar)
                                              : static_cast<zxing::oned::OneDReader&>(code39);
        const std::optional<Decoded> whole = decodeWith(reader, rows.alone, DecodeHints());
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(whole->text, c.text);
        EXPECT_FALSE(decodeWith(reader, rows.mixed, DecodeHints()).has_value());
    }
}

}  // namespace oned_one_dreader_test
