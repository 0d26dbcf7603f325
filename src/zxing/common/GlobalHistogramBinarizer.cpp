/*
 * Turns luminance into black and white bits with a single threshold found in a histogram. Rows
 * from the source go through the reused luminances holder, their values are counted in buckets,
 * estimateBlackPoint picks the valley, and sharpenRow or thresholdRowBelow writes the bits. Counts
 * accumulate, so initArrays has to run before each new histogram. Both holders are members that
 * every call overwrites, and totalBlackPoint belongs to the whole process, so calls on one
 * instance must not overlap.
 */
#include "zxing/common/GlobalHistogramBinarizer.h"

#include <cstdint>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zxing {

namespace {

// A shift of 3 maps luminances 0..255 to buckets 0..31: 200 lands in bucket 25, and 25 << 3 gives
// 200 back as that bucket's lowest luminance.
constexpr int kLuminanceShift = 3;
constexpr int kBuckets = 1 << (8 - kLuminanceShift);

// Black point of getBlackMatrixOneRow: estimated once for the whole process.
int totalBlackPoint = -1;

// Bit x of the row words set where lum[x] < blackPoint (0 <= blackPoint <= 256).
void thresholdRowBelow(const uint8_t* lum, int width, int blackPoint, int32_t* words) {
    int x = 0;
#if defined(__SSE2__)
    // 256 does not fit in a byte: the cast would make it 0 and set no bit, although every pixel is
    // below 256. That value is left to the scalar loop.
    if (blackPoint <= 255) {
        // lum < bp exactly when the saturating difference bp - lum is not 0.
        const __m128i bp = _mm_set1_epi8(static_cast<char>(blackPoint));
        const __m128i zero = _mm_setzero_si128();
        for (; x + 32 <= width; x += 32) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum + x));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum + x + 16));
            uint32_t lo = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(bp, a), zero)));
            uint32_t hi = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(bp, b), zero)));
            // The compare marks pixels that are not below the black point, hence the inversion.
            // Pixel x goes to bit 0 and pixel x + 31 to bit 31.
            words[x >> 5] = static_cast<int32_t>(~(lo | (hi << 16)));
        }
    }
#endif
    // x is a multiple of 32 here, so each pass fills one whole word. In a short last word the bits
    // past the width stay 0.
    for (; x < width; x += 32) {
        int n = width - x < 32 ? width - x : 32;
        uint32_t w = 0;
        for (int i = 0; i < n; ++i) w |= static_cast<uint32_t>(lum[x + i] < blackPoint) << i;
        words[x >> 5] = static_cast<int32_t>(w);
    }
}

// Pixels of a row of lum against blackPoint, sharpened: (4c - l - r) / 2.
void sharpenRow(const uint8_t* lum, int width, int blackPoint, BitArray& row) {
    if (width >= 3) {
        int left = lum[0];
        int center = lum[1];
        for (int x = 1; x < width - 1; ++x) {
            int right = lum[x + 1];
            // The filter deepens dips: a center of 100 between neighbours of 140 gives (400 - 280)
            // / 2 = 60, which is black against a black point of 80 although 100 itself is not.
            if ((center * 4 - left - right) / 2 < blackPoint) row.set(x);
            left = center;
            center = right;
        }
    } else {
        for (int x = 0; x < width; ++x)
            if (lum[x] < blackPoint) row.set(x);
    }
}

}  // namespace

GlobalHistogramBinarizer::GlobalHistogramBinarizer(const Ref<LuminanceSource>& source)
    : Binarizer(source), buckets(std::make_shared<SmartArray<int>>(kBuckets)) {}

GlobalHistogramBinarizer::~GlobalHistogramBinarizer() = default;

// The holder only grows, so it can be longer than the current row; loops over it must stop at the
// width, not at size_.
void GlobalHistogramBinarizer::initArrays(int luminanceSize) {
    if (!luminances || luminances->size_ < luminanceSize)
        luminances = std::make_shared<SmartArray<char>>(luminanceSize);
    int32_t* b = buckets->data();
    for (int i = 0; i < buckets->size_; ++i) b[i] = 0;
}

void GlobalHistogramBinarizer::histogramSampleRows() {
    Ref<LuminanceSource> source = getLuminanceSource();
    const int width = source->getWidth();
    const int height = source->getHeight();
    int32_t* b = buckets->data();
    const int left = width / 5;
    // The product is taken in 64 bits so that a large width cannot overflow. A width of 100 gives
    // columns 20 to 79; a width of 1 gives none.
    const int right = static_cast<int>(static_cast<int64_t>(width) * 4 / 5);
    for (int k = 1; k < 5; ++k) {
        int y = static_cast<int>(static_cast<int64_t>(height) * k / 5);
        luminances = source->getRow(y, luminances);
        const uint8_t* lum = reinterpret_cast<const uint8_t*>(luminances->data());
        for (int x = left; x < right; ++x) ++b[lum[x] >> kLuminanceShift];
    }
}

int GlobalHistogramBinarizer::estimateBlackPoint(const std::shared_ptr<SmartArray<int>>& buckets, bool setTarget) {
    const int n = buckets->size_;
    const int32_t* count = buckets->data();
    // 64-bit scores: same choices as 32-bit ones wherever those do not
    // overflow, and no overflow on very wide rows.
    int maxBucketCount = 0;
    int firstPeak = 0;
    for (int x = 0; x < n; ++x) {
        if (count[x] > maxBucketCount) {
            firstPeak = x;
            maxBucketCount = count[x];
        }
    }
    int secondPeak = 0;
    int64_t secondPeakScore = 0;
    for (int x = 0; x < n; ++x) {
        // Squaring the distance keeps the shoulder of the first peak from winning: with the peak
        // at bucket 5, a count of 90 in bucket 6 scores 90, while a count of 10 in bucket 20
        // scores 2250.
        int64_t distance = x - firstPeak;
        int64_t score = count[x] * distance * distance;
        if (score > secondPeakScore) {
            secondPeak = x;
            secondPeakScore = score;
        }
    }
    if (firstPeak > secondPeak) {
        int t = firstPeak;
        firstPeak = secondPeak;
        secondPeak = t;
    }
    // With 32 buckets the limit is 2. An empty histogram leaves both peaks at 0 and ends here as
    // well.
    if (secondPeak - firstPeak <= (n >> 4)) throw NotFoundException();

    int bestValley = secondPeak - 1;
    int64_t bestValleyScore = -1;
    for (int x = secondPeak - 1; x > firstPeak; --x) {
        int64_t fromFirst = x - firstPeak;
        // Low counts score high, and the squared term pulls the choice towards the lighter peak.
        // With peaks 4 and 20, a maximum of 100 and empty buckets between, bucket 15 scores 121 *
        // 5 * 100 = 60500 against 51200 for the middle bucket 12, so the result is 120.
        int64_t score = fromFirst * fromFirst * (secondPeak - x) * (maxBucketCount - count[x]);
        if (score > bestValleyScore) {
            bestValley = x;
            bestValleyScore = score;
        }
    }
    // Reached only when a valley was found; after a NotFoundException the flag keeps its earlier
    // value.
    if (setTarget)
        DecodeMultiCodes::globalBinaryTarget =
            bestValley < 10 && bestValleyScore < 100000 && secondPeak - firstPeak < 10;
    return bestValley << kLuminanceShift;
}

Ref<BitArray> GlobalHistogramBinarizer::getBlackRow(int y, Ref<BitArray>& row) {
    Ref<LuminanceSource> source = getLuminanceSource();
    const int width = source->getWidth();
    // A reused row must be cleared because sharpenRow only sets bits and never resets one.
    if (!row.empty() && row->getSize() >= width)
        row->clear();
    else
        row = Ref<BitArray>(new BitArray(width));

    initArrays(width);
    luminances = source->getRow(y, luminances);
    const uint8_t* lum = reinterpret_cast<const uint8_t*>(luminances->data());
    int32_t* b = buckets->data();
    for (int x = 0; x < width; ++x) ++b[lum[x] >> kLuminanceShift];
    // Passing false keeps a single row's histogram from changing the process-wide
    // globalBinaryTarget.
    int blackPoint = estimateBlackPoint(buckets, false);

    sharpenRow(lum, width, blackPoint, *row);
    return row;
}

Ref<BitMatrix> GlobalHistogramBinarizer::getBlackMatrix() {
    Ref<LuminanceSource> source = getLuminanceSource();
    const int width = source->getWidth();
    const int height = source->getHeight();
    Ref<BitMatrix> matrix(new BitMatrix(width, height));

    initArrays(width);
    histogramSampleRows();
    int blackPoint = estimateBlackPoint(buckets, true);

    std::shared_ptr<SmartArray<char>> image = source->getMatrix();
    const uint8_t* lum = reinterpret_cast<const uint8_t*>(image->data());
    int32_t* words = matrix->getBits()->data();
    const int rowSize = matrix->getRowSize();
    for (int y = 0; y < height; ++y)
        thresholdRowBelow(lum + static_cast<std::size_t>(y) * width, width, blackPoint,
                          words + static_cast<std::size_t>(y) * rowSize);
    return matrix;
}

Ref<Binarizer> GlobalHistogramBinarizer::createBinarizer(const Ref<LuminanceSource>& source) {
    return Ref<Binarizer>(new GlobalHistogramBinarizer(source));
}

Ref<BitArray> GlobalHistogramBinarizer::getBlackMatrixOneRow(int y, Ref<BitArray>& row) {
    Ref<LuminanceSource> source = getLuminanceSource();
    const int width = source->getWidth();
    // Bits are set straight into the caller's row, so it must be wide enough.
    if (row.empty() || row->getSize() < width)
        throw IllegalArgumentException("Row is missing or narrower than the image.");
    // A real black point is never negative, so -1 can mean "not estimated yet". If the estimate
    // throws, the value stays -1 and the next call tries again.
    if (totalBlackPoint == -1) {
        initArrays(width);
        histogramSampleRows();
        totalBlackPoint = estimateBlackPoint(buckets, true);
    }
    luminances = source->getRow(y, luminances);
    sharpenRow(reinterpret_cast<const uint8_t*>(luminances->data()), width, totalBlackPoint, *row);
    return row;
}

}  // namespace zxing
