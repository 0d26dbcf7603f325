// The detection grid, its row indicators and metadata, and the assembly of
// voted codewords: length descriptor, erasures, tied cells and correction.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Pdf417TestEncoder.h"
#include "Pdf417TestUtil.h"
#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417ScanningDecoder.h"
#include "zxing/pdf417/decoder/BoundingBox.h"
#include "zxing/pdf417/decoder/Codeword.h"
#include "zxing/pdf417/decoder/DetectionResult.h"
#include "zxing/pdf417/decoder/DetectionResultColumn.h"

namespace pdf417_codeword_assembly_test {

using namespace zxing;

namespace {

ArrayRef<int> arr(const std::vector<int>& v) { return ArrayRef<int>(new Array<int>(v)); }
using pdf417test::pt;
Ref<BitMatrix> matrix(int w = 100, int h = 60) { return Ref<BitMatrix>(new BitMatrix(w, h)); }

using pdf417test::messageOf;

// A valid symbol codeword list: length descriptor, text codewords, pads,
// error correction of `level`.
std::vector<int> symbolWord(const std::vector<int>& data, int total, int level) {
    const int ec = 2 << level;
    std::vector<int> w{total - ec};
    w.insert(w.end(), data.begin(), data.end());
    while (static_cast<int>(w.size()) < total - ec) w.push_back(900);
    const std::vector<int> e = pdf417test::ecCodewords(w, level);
    w.insert(w.end(), e.begin(), e.end());
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bounding box

TEST(BoundingBoxTest, CompletesAMissingSideAndTruncatesExtremes) {
    Ref<BoundingBox> left(new BoundingBox(matrix(), pt(3.9f, 2), pt(4.5f, 40), Ref<ResultPoint>(), Ref<ResultPoint>()));
    EXPECT_EQ(left->getMinX(), 3);
    EXPECT_EQ(left->getMaxX(), 99);
    EXPECT_EQ(left->getTopRight()->getY(), 2.0f);
    EXPECT_EQ(left->getBottomRight()->getY(), 40.0f);
    Ref<BoundingBox> right(new BoundingBox(matrix(), Ref<ResultPoint>(), pt(1, 1), pt(80, 5), pt(81, 50)));
    EXPECT_EQ(right->getMinX(), 0);
    EXPECT_EQ(right->getMinY(), 5);
    EXPECT_EQ(right->getMaxY(), 50);
    EXPECT_EQ(messageOf([] {
                  BoundingBox(matrix(), pt(1, 1), Ref<ResultPoint>(), Ref<ResultPoint>(), pt(2, 2));
              }),
              "BoundingBox exception");
}

TEST(BoundingBoxTest, MergeAndMissingRows) {
    Ref<BoundingBox> a(new BoundingBox(matrix(), pt(3, 3), pt(3, 40), Ref<ResultPoint>(), Ref<ResultPoint>()));
    EXPECT_TRUE(BoundingBox::merge(Ref<BoundingBox>(), Ref<BoundingBox>()).empty());
    EXPECT_EQ(BoundingBox::merge(a, Ref<BoundingBox>()), a);
    Ref<BoundingBox> widened = a->addMissingRows(5, 100, true);
    EXPECT_EQ(widened->getTopLeft()->getY(), 0.0f);
    EXPECT_EQ(widened->getBottomLeft()->getY(), 59.0f);
    Ref<BoundingBox> same = a->addMissingRows(0, 0, false);
    EXPECT_NE(same, a);
    EXPECT_EQ(same->getMinY(), a->getMinY());
    EXPECT_EQ(same->getMaxX(), a->getMaxX());
}

// ---------------------------------------------------------------------------
// Votes, codewords and row indicators

TEST(DetectionGridTest, BarcodeValueReturnsTiedTopValuesAscending) {
    BarcodeValue v;
    EXPECT_EQ(v.getValue().size(), 0);
    for (int x : {5, 3, 7, 5, 3}) v.setValue(x);
    EXPECT_EQ(v.getValue()->values, (std::vector<int>{3, 5}));
}

TEST(DetectionGridTest, RowIndicatorRowNumbersAndMetadataFields) {
    Codeword c0(0, 17, 0, 35);
    c0.setRowNumberAsRowIndicatorColumn();
    EXPECT_EQ(c0.getRowNumber(), 3);
    Codeword c3(0, 17, 3, 35);
    c3.setRowNumberAsRowIndicatorColumn();
    EXPECT_EQ(c3.getRowNumber(), 4);
    EXPECT_TRUE(c3.hasValidRowNumber());
    EXPECT_FALSE(c3.isValidRowNumber(3));
    EXPECT_FALSE(c3.isValidRowNumber(-1));
}

namespace {

// A left or right indicator column holding the indicator values of a symbol
// of `rows` x `cols` at `level`, one image row per barcode row.
Ref<DetectionResultRowIndicatorColumn> indicatorColumn(bool isLeft, int rows, int cols, int level) {
    Ref<BoundingBox> box(new BoundingBox(matrix(100, rows + 2), pt(0, 0), pt(0, static_cast<float>(rows)),
                                         Ref<ResultPoint>(), Ref<ResultPoint>()));
    Ref<DetectionResultRowIndicatorColumn> column(new DetectionResultRowIndicatorColumn(box, isLeft));
    for (int r = 0; r < rows; ++r) {
        const auto ri = pdf417test::rowIndicators(r, rows, cols, level);
        column->setCodeword(r, Ref<Codeword>(new Codeword(0, 17, (r % 3) * 3, isLeft ? ri.first : ri.second)));
    }
    return column;
}

}  // namespace

struct MetadataCase {
    bool isLeft;
    int rows, cols, level;
};

void PrintTo(const MetadataCase& c, std::ostream* os) {
    *os << (c.isLeft ? "left " : "right ") << c.rows << "x" << c.cols << " level " << c.level;
}

class IndicatorMetadataTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(IndicatorMetadataTest, VotesTheSymbolShape) {
    const MetadataCase c = GetParam();
    Ref<BarcodeMetadata> m = indicatorColumn(c.isLeft, c.rows, c.cols, c.level)->getBarcodeMetadata();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m->getRowCount(), c.rows);
    EXPECT_EQ(m->getColumnCount(), c.cols);
    EXPECT_EQ(m->getErrorCorrectionLevel(), c.level);
}

INSTANTIATE_TEST_SUITE_P(Shapes, IndicatorMetadataTest,
                         ::testing::Values(MetadataCase{true, 3, 1, 0}, MetadataCase{false, 3, 30, 8},
                                           MetadataCase{true, 90, 30, 5}, MetadataCase{false, 90, 1, 2},
                                           MetadataCase{true, 17, 7, 3}, MetadataCase{false, 44, 12, 6}),
                         [](const ::testing::TestParamInfo<MetadataCase>& i) {
                             return std::string(i.param.isLeft ? "Left" : "Right") + std::to_string(i.param.rows) +
                                    "x" + std::to_string(i.param.cols) + "L" + std::to_string(i.param.level);
                         });

TEST(DetectionGridTest, RowCountsOutsideThreeToNinetyGiveNoMetadata) {
    // Upper part 1 (value 0) + lower part 1: two rows.
    Ref<BoundingBox> box(new BoundingBox(matrix(), pt(0, 0), pt(0, 10), Ref<ResultPoint>(), Ref<ResultPoint>()));
    Ref<DetectionResultRowIndicatorColumn> column(new DetectionResultRowIndicatorColumn(box, true));
    column->setCodeword(0, Ref<Codeword>(new Codeword(0, 17, 0, 0)));       // upper part 1
    column->setCodeword(1, Ref<Codeword>(new Codeword(0, 17, 3, 1)));       // level 0, lower 1
    column->setCodeword(2, Ref<Codeword>(new Codeword(0, 17, 6, 4)));       // 5 columns
    EXPECT_TRUE(column->getBarcodeMetadata().empty());
    column->setCodeword(1, Ref<Codeword>(new Codeword(0, 17, 3, 2)));       // lower 2: three rows
    EXPECT_FALSE(column->getBarcodeMetadata().empty());
}

TEST(DetectionGridTest, CodewordNearbyPrefersAboveAndStopsAtFour) {
    Ref<BoundingBox> box(new BoundingBox(matrix(), pt(0, 0), pt(0, 30), Ref<ResultPoint>(), Ref<ResultPoint>()));
    DetectionResultColumn column(box);
    Ref<Codeword> above(new Codeword(1, 18, 0, 1)), below(new Codeword(2, 19, 0, 2));
    column.setCodeword(8, above);
    column.setCodeword(12, below);
    EXPECT_EQ(column.getCodewordNearby(10), above);
    EXPECT_EQ(column.getCodewordNearby(14), below);
    EXPECT_TRUE(column.getCodewordNearby(17).empty());
    EXPECT_TRUE(column.getCodewordNearby(3).empty());
}

TEST(DetectionGridTest, DataCodewordContradictingBothIndicatorsIsRemoved) {
    Ref<BoundingBox> box(new BoundingBox(matrix(), pt(0, 0), pt(0, 5), pt(90, 0), pt(90, 5)));
    Ref<BarcodeMetadata> meta(new BarcodeMetadata(1, 4, 2, 0));
    Ref<DetectionResult> result(new DetectionResult(meta, box));
    Ref<DetectionResultRowIndicatorColumn> left(new DetectionResultRowIndicatorColumn(box, true));
    Ref<DetectionResultRowIndicatorColumn> right(new DetectionResultRowIndicatorColumn(box, false));
    Ref<Codeword> l(new Codeword(0, 17, 3, 1)), r(new Codeword(60, 77, 3, 1));
    l->setRowNumber(1);
    r->setRowNumber(1);
    left->setCodeword(2, l);
    right->setCodeword(2, r);
    Ref<DetectionResultColumn> data(new DetectionResultColumn(box));
    data->setCodeword(2, Ref<Codeword>(new Codeword(20, 37, 6, 100)));  // cluster 6 cannot be row 1
    data->setCodeword(3, Ref<Codeword>(new Codeword(20, 37, 3, 101)));
    result->setDetectionResultColumn(0, left);
    result->setDetectionResultColumn(1, data);
    result->setDetectionResultColumn(2, right);
    result->adjustRowNumbersFromBothRI();
    EXPECT_TRUE(data->getCodeword(2).empty());
    EXPECT_FALSE(data->getCodeword(3).empty());
}

// ---------------------------------------------------------------------------
// Codeword assembly and correction

TEST(CodewordAssemblyTest, NumberOfEcCodewordsAndErasureLimit) {
    EXPECT_EQ(PDF417ScanningDecoder::getNumberOfECCodeWords(0), 2);
    EXPECT_EQ(PDF417ScanningDecoder::getNumberOfECCodeWords(8), 512);
    std::vector<int> word = symbolWord({1, 2, 3}, 24, 3);  // 16 error-correction codewords
    std::vector<int> eleven(11), twelve(12);
    EXPECT_EQ(PDF417ScanningDecoder::correctErrors(arr(word), arr(eleven), 16), 0);
    EXPECT_EQ(messageOf([&] { PDF417ScanningDecoder::correctErrors(arr(word), arr(twelve), 16); }),
              "Too many errors or EC Codewords is corrupted");
    EXPECT_EQ(messageOf([&] { PDF417ScanningDecoder::correctErrors(arr(word), arr({}), 1024); }),
              "Too many errors or EC Codewords is corrupted");
}

TEST(CodewordAssemblyTest, VerifyCodewordCountRepairsZeroAndRefusesBadLengths) {
    ArrayRef<int> zero = arr({0, 1, 2, 3, 4, 5});
    PDF417ScanningDecoder::verifyCodewordCount(zero, 2);
    EXPECT_EQ(zero[0], 4);
    EXPECT_EQ(messageOf([] { PDF417ScanningDecoder::verifyCodewordCount(arr({1, 2, 3}), 2); }),
              "codewords size < 4 exception");
    EXPECT_EQ(messageOf([] { PDF417ScanningDecoder::verifyCodewordCount(arr({9, 2, 3, 4}), 2); }),
              "Codewords number > codewords size exception");
    EXPECT_EQ(messageOf([] { PDF417ScanningDecoder::verifyCodewordCount(arr({0, 2, 3, 4}), 4); }),
              "ECCodewords num < codewords size exception");
}

// Nine cells, seven of them erased: the readings left are next to the
// all-zero word, which correction reaches by changing the length descriptor
// to 0. That is another word, never a symbol with nothing in it.
TEST(CodewordAssemblyTest, CorrectionToAnotherLengthDescriptorIsRefused) {
    const ArrayRef<int> erasures = arr({1, 2, 3, 4, 5, 6, 7});
    for (int length : {1, 5}) {
        std::vector<int> word(9, 0);
        word[0] = length;
        word[8] = 17;
        EXPECT_EQ(messageOf([&] { PDF417ScanningDecoder::decodeCodewords(arr(word), 2, erasures, DecodeHints()); }),
                  "corrected length descriptor does not fit the symbol")
            << length;
    }
    // A length descriptor corrected back to the symbol's own size stands.
    const std::vector<int> right = symbolWord({1, 2, 3}, 12, 2);
    const std::string text = PDF417ScanningDecoder::decodeCodewords(arr(right), 2, arr({}), DecodeHints())->getText()->getText();
    std::vector<int> word = right;
    word[0] = 7;
    EXPECT_EQ(PDF417ScanningDecoder::decodeCodewords(arr(word), 2, arr({}), DecodeHints())->getText()->getText(), text);
}

// Erased cells go into the correction as zeros. One the correction leaves at
// zero is taken as a true zero; counted as an error, the word's errors must
// stay within the check codewords' reach. With two check codewords (as read
// from a damaged row indicator) one erased cell left at zero and one
// corrected error are beyond it: any word of these readings would decode.
TEST(CodewordAssemblyTest, ErasedCellsLeftAtZeroCountAsErrors) {
    struct Case {
        int level;
        std::vector<int> erased;
        bool reads;
    };
    const std::vector<Case> cases = {
        {0, {1, 3}, false},  // one corrected, one erased cell left at zero
        {0, {3}, true},      // the one erased cell corrected
        {2, {1, 3}, true},   // eight check codewords reach both
    };
    for (const Case& c : cases) {
        // Cell 1 holds a true zero ("AA"); cell 3 is read as zero.
        const std::vector<int> right = symbolWord({0, 1 * 30 + 2, 3 * 30 + 4}, 8 + (2 << c.level), c.level);
        const std::string text =
            PDF417ScanningDecoder::decodeCodewords(arr(right), c.level, arr({}), DecodeHints())->getText()->getText();
        std::vector<int> word = right;
        word[3] = 0;
        const std::string got = messageOf([&] {
            PDF417ScanningDecoder::decodeCodewords(arr(word), c.level, arr(c.erased), DecodeHints());
        });
        if (c.reads) {
            EXPECT_EQ(got, "<no exception>") << "level " << c.level;
            EXPECT_EQ(PDF417ScanningDecoder::decodeCodewords(arr(word), c.level, arr(c.erased), DecodeHints())
                          ->getText()
                          ->getText(),
                      text);
        } else {
            EXPECT_EQ(got, "erased cells exceed what the check codewords correct") << "level " << c.level;
        }
    }
}

TEST(CodewordAssemblyTest, UntiedFailureEndsWithSizeZeroMessage) {
    std::vector<ArrayRef<int>> none;
    std::vector<int> word = symbolWord({1, 2, 3}, 9, 1);
    word[1] = (word[1] + 1) % 929;
    word[2] = (word[2] + 1) % 929;
    word[3] = (word[3] + 1) % 929;  // three errors, two correctable
    EXPECT_EQ(messageOf([&] {
                  PDF417ScanningDecoder::createDecoderResultFromAmbiguousValues(1, arr(word), arr({}), arr({}), none,
                                                                                DecodeHints());
              }),
              "ambiguousIndexCount size=0 exception");
}

TEST(CodewordAssemblyTest, TiedCellsAreTriedSmallestFirstFirstCellFastest) {
    const std::vector<int> word = symbolWord({1 * 30 + 2, 3 * 30 + 4}, 12, 0);  // "BCDE", two EC codewords
    // Cells 1 and 2 are tied between a wrong smaller value and the right
    // one. Both wrong is two errors, beyond level 0; the next combination
    // has one wrong cell, which correction repairs.
    std::vector<int> start = word;
    std::vector<ArrayRef<int>> values = {arr({word[1] - 1, word[1]}), arr({word[2] - 1, word[2]})};
    Ref<DecoderResult> r = PDF417ScanningDecoder::createDecoderResultFromAmbiguousValues(
        0, arr(start), arr({}), arr({1, 2}), values, DecodeHints());
    EXPECT_EQ(r->getText()->getText(), "BCDE");
    EXPECT_EQ(r->getErrorsCorrected(), 1);
}

TEST(CodewordAssemblyTest, ExhaustedOrHundredCombinationsFail) {
    std::vector<int> word = symbolWord({1, 2, 3, 4, 5, 6, 7, 8}, 12, 0);
    // Five erasures are more than level 0 accepts, so every attempt fails;
    // seven tied cells of two values make 128 combinations, two make 4.
    const ArrayRef<int> erasures = arr({1, 2, 3, 4, 5});
    for (int cells : {7, 2}) {
        std::vector<int> indexes;
        std::vector<ArrayRef<int>> values;
        for (int i = 1; i <= cells; ++i) {
            indexes.push_back(i);
            values.push_back(arr({1, 2}));
        }
        EXPECT_EQ(messageOf([&] {
                      PDF417ScanningDecoder::createDecoderResultFromAmbiguousValues(0, arr(word), erasures,
                                                                                    arr(indexes), values, DecodeHints());
                  }),
                  "ambiguousIndexCount exception")
            << cells;
    }
}

// A failed attempt may have changed codewords (a wrong correction, the
// length repair). The next attempt must start from the codewords as read.
TEST(CodewordAssemblyTest, FailedAttemptCorrectionsDoNotLeakIntoTheNextAttempt) {
    std::mt19937 rng(99);
    int checked = 0;
    for (int trial = 0; trial < 4000 && checked < 3; ++trial) {
        // Numeric data: a miscorrected group rarely starts with 1, so a wrong
        // correction usually fails to parse.
        std::vector<int> data{902};
        for (int i = 0; i < 6; ++i) data.push_back(static_cast<int>(rng() % 900));
        data[1] = 1 + static_cast<int>(rng() % 5);
        const std::vector<int> word = symbolWord(data, 12, 0);
        // Attempt 1 carries two errors (one fixed, one tied): level 0
        // corrects one, so it fails or miscorrects.
        std::vector<int> read = word;
        const std::size_t fixedPos = 3 + static_cast<std::size_t>(rng() % 4), tiedPos = 9;
        read[fixedPos] = (read[fixedPos] + 1 + static_cast<int>(rng() % 800)) % 929;
        const int wrong = static_cast<int>(rng() % 929);
        if (wrong >= word[tiedPos]) continue;  // tried first: must be the smaller value
        std::vector<int> attempt1 = read;
        attempt1[tiedPos] = wrong;
        ArrayRef<int> probe = arr(attempt1);
        bool failed = false;
        try {
            PDF417ScanningDecoder::decodeCodewords(probe, 0, arr({}), DecodeHints());
        } catch (const std::exception&) {
            failed = true;
        }
        if (!failed || probe->values == attempt1) continue;  // need a failure that changed codewords
        // The right decode of the read codewords with the right tied value.
        std::vector<int> attempt2 = read;
        attempt2[tiedPos] = word[tiedPos];
        std::string expected;
        try {
            expected = PDF417ScanningDecoder::decodeCodewords(arr(attempt2), 0, arr({}), DecodeHints())->getText()->getText();
        } catch (const std::exception&) {
            continue;
        }
        std::vector<ArrayRef<int>> values = {arr({wrong, word[tiedPos]})};
        Ref<DecoderResult> r = PDF417ScanningDecoder::createDecoderResultFromAmbiguousValues(
            0, arr(read), arr({}), arr({static_cast<int>(tiedPos)}), values, DecodeHints());
        EXPECT_EQ(r->getText()->getText(), expected);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(CodewordAssemblyTest, LengthDescriptorCellWithoutReadingGetsTheComputedCount) {
    // 3 columns x 3 rows, level 1: 9 - 4 = 5.
    Ref<BoundingBox> box(new BoundingBox(matrix(), pt(0, 0), pt(0, 10), pt(90, 0), pt(90, 10)));
    Ref<DetectionResult> result(new DetectionResult(Ref<BarcodeMetadata>(new BarcodeMetadata(3, 1, 2, 1)), box));
    PDF417ScanningDecoder::BarcodeMatrix m = PDF417ScanningDecoder::createBarcodeMatrix(result);
    PDF417ScanningDecoder::adjustCodewordCount(result, m);
    EXPECT_EQ(m[0][1]->getValue()->values, (std::vector<int>{5}));
    // A single different reading is tied with the computed count.
    Ref<DetectionResult> result2(new DetectionResult(Ref<BarcodeMetadata>(new BarcodeMetadata(3, 1, 2, 1)), box));
    PDF417ScanningDecoder::BarcodeMatrix m2 = PDF417ScanningDecoder::createBarcodeMatrix(result2);
    m2[0][1]->setValue(7);
    PDF417ScanningDecoder::adjustCodewordCount(result2, m2);
    EXPECT_EQ(m2[0][1]->getValue()->values, (std::vector<int>{5, 7}));
}

TEST(CodewordAssemblyTest, BucketOfEveryRunPatternIsItsCluster) {
    EXPECT_EQ(PDF417ScanningDecoder::getBitCountForCodeword(66142)->values.size(), 8u);
    EXPECT_TRUE(PDF417ScanningDecoder::checkCodewordSkew(15, 17, 30));
    EXPECT_FALSE(PDF417ScanningDecoder::checkCodewordSkew(14, 17, 30));
    EXPECT_TRUE(PDF417ScanningDecoder::checkCodewordSkew(32, 17, 30));
    EXPECT_FALSE(PDF417ScanningDecoder::checkCodewordSkew(33, 17, 30));
    EXPECT_EQ(PDF417ScanningDecoder::getMax(arr({})), -1);
    EXPECT_EQ(PDF417ScanningDecoder::getMax(arr({3, 9, 2})), 9);
}

// Arbitrary codeword lists, erasure lists and levels through correction,
// the length check and the bit-stream decoder: results or exceptions of the
// family, never a crash or a read outside the lists.
TEST(CodewordAssemblyTest, ArbitraryCodewordListsNeverCrash) {
    std::mt19937 rng(31337);
    for (int trial = 0; trial < 400; ++trial) {
        const int size = static_cast<int>(rng() % 60);
        std::vector<int> cw(static_cast<std::size_t>(size));
        for (int& v : cw) {
            const uint32_t r = rng();
            v = (r % 5 == 0) ? 900 + static_cast<int>(r % 29) : static_cast<int>(r % 929);
            if (r % 97 == 0) v = -static_cast<int>(r % 7) - 1;  // not a field element
        }
        if (size > 0 && rng() % 2) cw[0] = static_cast<int>(rng() % static_cast<uint32_t>(size + 3));
        std::vector<int> erasures;
        for (int i = static_cast<int>(rng() % 8); i > 0; --i) erasures.push_back(static_cast<int>(rng() % 1000));
        const int level = static_cast<int>(rng() % 10);
        try {
            PDF417ScanningDecoder::decodeCodewords(arr(cw), level, arr(erasures), DecodeHints());
        } catch (const std::exception&) {
        }
    }
    SUCCEED();
}

}  // namespace pdf417_codeword_assembly_test
