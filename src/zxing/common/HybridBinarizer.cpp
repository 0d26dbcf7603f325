/*
 * Thresholds an image locally, so that uneven lighting matters less than with one global black
 * point. getBlackMatrix computes a black point for each block, turns these into an integral image,
 * averages five by five blocks around each block and compares every pixel with its block's
 * average. Images too small for that window go to the global histogram method instead. The result
 * is cached per instance, but the block geometry is shared by the process and read when the matrix
 * is built, so it must not change during that work.
 */
#include "zxing/common/HybridBinarizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zxing/DecodeMultiCodes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zxing {

namespace {

// Block geometry shared by every hybrid binarizer, rewritten by each
// construction.
int blockSizePower = 3;
int blockSize = 1 << 3;
int blockSizeMask = (1 << 3) - 1;
int MINIMUM_DIMENSION = (1 << 3) * 5;
int meanShift = 6;

// A block whose luminances spread over more than this is not flat.
constexpr int kMinDynamicRange = 24;

// Every value follows from blockSizePower, so they have to be rewritten together: small blocks
// give size 4, mask 3 and minimum 20, the others size 8, mask 7 and minimum 40.
void setGeometry(bool smallBlocks) {
    blockSizePower = smallBlocks ? 2 : 3;
    blockSize = 1 << blockSizePower;
    blockSizeMask = blockSize - 1;
    MINIMUM_DIMENSION = blockSize * 5;
    meanShift = 2 * blockSizePower;
}

// Sum, minimum and maximum of one block.
template <int Size>
inline void blockStats(const uint8_t* p, int stride, int& sum, int& min, int& max) {
    int s = 0;
    // Starting at the opposite extremes lets the first pixel replace both values.
    int lo = 255;
    int hi = 0;
    for (int yy = 0; yy < Size; ++yy, p += stride) {
        for (int xx = 0; xx < Size; ++xx) {
            int v = p[xx];
            s += v;
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    }
    sum = s;
    min = lo;
    max = hi;
}

#if defined(__SSE2__)
// Statistics of the 16 / Size side-by-side blocks starting at p.
template <int Power>
inline void blockStats16(const uint8_t* p, int stride, int* sums, int* mins, int* maxs) {
    constexpr int Size = 1 << Power;
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_set1_epi8(static_cast<char>(0xFF));
    __m128i hi = zero;
    __m128i sumA = zero;
    __m128i sumB = zero;
    for (int yy = 0; yy < Size; ++yy, p += stride) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        lo = _mm_min_epu8(lo, v);
        hi = _mm_max_epu8(hi, v);
        if constexpr (Power == 3) {
            // The sum of absolute differences from zero adds up eight bytes per 64-bit lane, and
            // each lane is one block eight pixels wide.
            sumA = _mm_add_epi64(sumA, _mm_sad_epu8(v, zero));
        } else {
            // Bytes 0-3 / 8-11 and 4-7 / 12-15 summed separately.
            const __m128i low4 = _mm_set_epi32(0, -1, 0, -1);
            sumA = _mm_add_epi64(sumA, _mm_sad_epu8(_mm_and_si128(v, low4), zero));
            // The shift moves the upper four bytes of each lane down and fills with zeros, so only
            // the second block of the lane is summed.
            sumB = _mm_add_epi64(sumB, _mm_sad_epu8(_mm_srli_epi64(v, 32), zero));
        }
    }
    // Fold each block's bytes into its lowest byte (only low bytes are read,
    // and they only ever take in bytes of their own block).
    if constexpr (Power == 3) {
        // Blocks of eight need this extra fold: afterwards the low four bytes hold the minima of
        // bytes 0-3 against 4-7, and the next two folds bring them down to byte 0. The shifts
        // bring zeros into the upper bytes, so their minima are of no use.
        lo = _mm_min_epu8(lo, _mm_srli_epi64(lo, 32));
        hi = _mm_max_epu8(hi, _mm_srli_epi64(hi, 32));
    }
    lo = _mm_min_epu8(lo, _mm_srli_epi32(lo, 16));
    hi = _mm_max_epu8(hi, _mm_srli_epi32(hi, 16));
    lo = _mm_min_epu8(lo, _mm_srli_epi32(lo, 8));
    hi = _mm_max_epu8(hi, _mm_srli_epi32(hi, 8));
    alignas(16) uint8_t loBytes[16];
    alignas(16) uint8_t hiBytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(loBytes), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(hiBytes), hi);
    if constexpr (Power == 3) {
        sums[0] = _mm_cvtsi128_si32(sumA);
        // Word 4 is the bottom of the upper lane. A block's sum is at most 64 * 255 = 16320, so 16
        // bits hold it.
        sums[1] = _mm_extract_epi16(sumA, 4);
        mins[0] = loBytes[0];
        mins[1] = loBytes[8];
        maxs[0] = hiBytes[0];
        maxs[1] = hiBytes[8];
    } else {
        sums[0] = _mm_cvtsi128_si32(sumA);
        sums[1] = _mm_cvtsi128_si32(sumB);
        // The blocks alternate between the registers: bytes 0-3 and 8-11 come from sumA, 4-7 and
        // 12-15 from sumB.
        sums[2] = _mm_extract_epi16(sumA, 4);
        sums[3] = _mm_extract_epi16(sumB, 4);
        for (int i = 0; i < 4; ++i) {
            mins[i] = loBytes[4 * i];
            maxs[i] = hiBytes[4 * i];
        }
    }
}
#endif

template <int Power>
void blackPoints(const uint8_t* lum, int subWidth, int subHeight, int width, int height, int32_t* bp) {
    constexpr int Size = 1 << Power;
    // A block has Size * Size pixels, so shifting its sum right by twice the power gives the mean:
    // by 6 for 64 pixels.
    constexpr int Shift = 2 * Power;
    // Statistics of one block row first, then the decisions, which depend on
    // the blocks already decided.
    std::vector<int> stats(static_cast<std::size_t>(subWidth) * 3);
    int* sums = stats.data();
    int* mins = sums + subWidth;
    int* maxs = mins + subWidth;
    for (int y = 0; y < subHeight; ++y) {
        // The last block row is pulled back to end at the image edge and may overlap the one
        // before. With height 45 and size 8, row 5 starts at 37 instead of 40. This needs at least
        // Size rows, which the minimum dimension check in getBlackMatrix provides.
        const int yoffset = std::min(y << Power, height - Size);
        const uint8_t* rowStart = lum + static_cast<std::size_t>(yoffset) * static_cast<std::size_t>(width);
        int x = 0;
#if defined(__SSE2__)
        // Blocks that start at x * Size (all but a clamped last one), 16
        // pixels at a time.
        constexpr int PerLoad = 16 / Size;
        // Leaves out a clamped last block, whose start is not x * Size. At width 45 with size 8
        // there are 6 blocks and 5 regular ones: two loads cover blocks 0 to 3, and the scalar
        // loop takes 4 and 5, the latter starting at 37.
        const int regular = std::min(subWidth, width >> Power);
        for (; x + PerLoad <= regular; x += PerLoad)
            blockStats16<Power>(rowStart + (x << Power), width, sums + x, mins + x, maxs + x);
#endif
        for (; x < subWidth; ++x)
            blockStats<Size>(rowStart + std::min(x << Power, width - Size), width, sums[x], mins[x], maxs[x]);

        int32_t* bpRow = bp + static_cast<std::size_t>(y) * subWidth;
        const int32_t* bpAbove = y > 0 ? bpRow - subWidth : bpRow;  // read only when y > 0
        // Must run left to right and top to bottom, because a flat block reads the final values to
        // its left and above.
        for (x = 0; x < subWidth; ++x) {
            const int min = mins[x];
            int average;
            if (maxs[x] - min > kMinDynamicRange) {
                average = sums[x] >> Shift;
            } else {
                // Flat block: assume it lies on the light side of an edge
                // unless its neighbours say the surroundings are darker.
                average = min / 2;
                if (y > 0 && x > 0) {
                    // The left neighbour counts twice. With 100 above, 90 to the left and 80
                    // diagonally, the result is (100 + 180 + 80) / 4 = 90, so a flat block with
                    // minimum 40 takes 90 instead of 20 and counts as dark.
                    int neighbour = (bpAbove[x] + 2 * bpRow[x - 1] + bpAbove[x - 1]) / 4;
                    if (min < neighbour) average = neighbour;
                }
            }
            bpRow[x] = average;
        }
    }
}

// One threshold byte per pixel of a block row (thresholds are means of
// luminances, so they fit).
template <int Power>
void expandThresholds(const int32_t* thresholds, int width, uint8_t* expanded) {
    // Pixels of a partial last block use the clamped block's threshold: at width 45 with size 8,
    // pixels 40 to 44 read entry 5.
    for (int x = 0; x < width; ++x) expanded[x] = static_cast<uint8_t>(thresholds[x >> Power]);
}

// Bits of one image row: set where lum[x] <= expanded[x].
void thresholdRow(const uint8_t* lum, const uint8_t* expanded, int width, int32_t* words) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 32 <= width; x += 32) {
        // lum <= t exactly when min(lum, t) == lum.
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum + x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lum + x + 16));
        __m128i ta = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expanded + x));
        __m128i tb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expanded + x + 16));
        // SSE2 has no unsigned byte comparison, and a signed one would order luminances from 128
        // up below the rest, so the unsigned minimum is used.
        uint32_t lo = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, ta), a)));
        uint32_t hi = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, tb), b)));
        words[x >> 5] = static_cast<int32_t>(lo | (hi << 16));
    }
#endif
    for (; x < width; x += 32) {
        int n = width - x < 32 ? width - x : 32;
        uint32_t w = 0;
        for (int i = 0; i < n; ++i) w |= static_cast<uint32_t>(lum[x + i] <= expanded[x + i]) << i;
        words[x >> 5] = static_cast<int32_t>(w);
    }
}

}  // namespace

HybridBinarizer::HybridBinarizer(const Ref<LuminanceSource>& source) : GlobalHistogramBinarizer(source) {
    // The flag is sampled here, not when the matrix is built, so the latest construction decides
    // the geometry for every instance.
    setGeometry(DecodeMultiCodes::qrHybridMethod);
}

HybridBinarizer::~HybridBinarizer() = default;

Ref<Binarizer> HybridBinarizer::createBinarizer(Ref<LuminanceSource> source) {
    return Ref<Binarizer>(new HybridBinarizer(source));
}

Ref<BitMatrix> HybridBinarizer::getBlackMatrix() {
    // The matrix is built once, and later calls return the same object without looking at the
    // source again.
    if (!matrix.empty()) return matrix;
    Ref<LuminanceSource> source = getLuminanceSource();
    const int width = source->getWidth();
    const int height = source->getHeight();
    // Below five blocks a side, the averaging window would not fit. The fallback can throw
    // NotFoundException, in which case nothing is cached and the next call starts over.
    if (width < MINIMUM_DIMENSION || height < MINIMUM_DIMENSION) {
        matrix = GlobalHistogramBinarizer::getBlackMatrix();
        return matrix;
    }
    std::shared_ptr<SmartArray<char>> luminances = source->getMatrix();
    // Rounds up so that leftover pixels get a block of their own: 45 pixels in blocks of 8 give 5
    // + 1 = 6.
    int subWidth = (width >> blockSizePower) + ((width & blockSizeMask) != 0 ? 1 : 0);
    int subHeight = (height >> blockSizePower) + ((height & blockSizeMask) != 0 ? 1 : 0);
    std::shared_ptr<SmartArray<int>> blackPoints = calculateBlackPoints(luminances, subWidth, subHeight, width, height);
    matrix = calculateThresholdForBlock(luminances, subWidth, subHeight, width, height, blackPoints);
    return matrix;
}

std::shared_ptr<SmartArray<int>> HybridBinarizer::calculateBlackPoints(
    const std::shared_ptr<SmartArray<char>>& luminances, int subWidth, int subHeight, int width, int height) {
    const uint8_t* lum = reinterpret_cast<const uint8_t*>(luminances->data());
    const int count = subWidth * subHeight;
    auto bp = std::make_shared<SmartArray<int>>(count);
    // The block size is a template argument, so the runtime power has to select one of the two
    // instances.
    if (blockSizePower == 2)
        blackPoints<2>(lum, subWidth, subHeight, width, height, bp->data());
    else
        blackPoints<3>(lum, subWidth, subHeight, width, height, bp->data());

    // Integral image: I[y][x] = I[y - 1][x] + sum of bp[y][0..x].
    auto integral = std::make_shared<SmartArray<int>>(count);
    const int32_t* src = bp->data();
    int32_t* dst = integral->data();
    for (int y = 0; y < subHeight; ++y) {
        const int32_t* bpRow = src + static_cast<std::size_t>(y) * subWidth;
        int32_t* row = dst + static_cast<std::size_t>(y) * subWidth;
        int running = 0;
        if (y == 0) {
            for (int x = 0; x < subWidth; ++x) row[x] = running += bpRow[x];
            continue;
        }
        const int32_t* above = row - subWidth;
        for (int x = 0; x < subWidth; ++x) {
            running += bpRow[x];
            row[x] = above[x] + running;
        }
    }
    return integral;
}

Ref<BitMatrix> HybridBinarizer::calculateThresholdForBlock(const std::shared_ptr<SmartArray<char>>& luminances,
                                                           int subWidth, int subHeight, int width, int height,
                                                           const std::shared_ptr<SmartArray<int>>& blackPoints) {
    const int32_t* integral = blackPoints->data();
    // Positions before the first row or column count as 0, so windows touching the top or left
    // edge need no special case.
    auto at = [&](int y, int x) -> int {
        return (y < 0 || x < 0) ? 0 : integral[static_cast<std::size_t>(y) * subWidth + x];
    };
    auto thresholds = std::make_shared<SmartArray<int>>(subWidth * subHeight);
    int32_t* t = thresholds->data();
    for (int y = 0; y < subHeight; ++y) {
        // Keeps the window inside the grid by moving its centre: with 6 block rows, rows 0 and 1
        // use centre 2, and row 5 uses centre 3, covering rows 1 to 5. It needs at least 5 block
        // rows.
        const int top = y < 2 ? 2 : std::min(y, subHeight - 3);
        for (int x = 0; x < subWidth; ++x) {
            const int left = x < 2 ? 2 : std::min(x, subWidth - 3);
            // Four corner lookups give the sum of 25 black points. For centre (3, 3) they are
            // I[5][5] - I[0][5] - I[5][0] + I[0][0], which leaves rows and columns 1 to 5.
            int sum = at(top + 2, left + 2) - at(top - 3, left + 2) - at(top + 2, left - 3) + at(top - 3, left - 3);
            t[static_cast<std::size_t>(y) * subWidth + x] = sum / 25;
        }
    }
    std::shared_ptr<SmartArray<int>> words = hybridThresholdBlock(luminances, thresholds, subWidth, 0, width, height);
    // The row size must match the one hybridThresholdBlock uses to lay out its words, or rows
    // would be read from the wrong offsets.
    return Ref<BitMatrix>(new BitMatrix(width, height, (width + 31) >> 5, words));
}

std::shared_ptr<SmartArray<int>> HybridBinarizer::hybridThresholdBlock(
    const std::shared_ptr<SmartArray<char>>& luminances, const std::shared_ptr<SmartArray<int>>& thresholds,
    int subWidth, int, int width, int height) {
    const int rowSize = (width + 31) >> 5;
    auto words = std::make_shared<SmartArray<int>>(rowSize * height);
    const uint8_t* lum = reinterpret_cast<const uint8_t*>(luminances->data());
    const int32_t* t = thresholds->data();
    int32_t* out = words->data();
    auto expanded = std::make_unique<uint8_t[]>(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        // All rows of a block row share their thresholds, so they are expanded once at its first
        // row and reused. Row 0 always passes the test, so the buffer is filled before its first
        // use.
        if ((y & blockSizeMask) == 0) {
            const int32_t* tRow = t + static_cast<std::size_t>(y >> blockSizePower) * subWidth;
            if (blockSizePower == 2)
                expandThresholds<2>(tRow, width, expanded.get());
            else
                expandThresholds<3>(tRow, width, expanded.get());
        }
        thresholdRow(lum + static_cast<std::size_t>(y) * width, expanded.get(), width,
                     out + static_cast<std::size_t>(y) * rowSize);
    }
    return words;
}

// Compares one block with a single threshold, clipping it to the matrix: at width 45 an xoffset of
// 40 covers columns 40 to 44 for size 8. It only sets bits, so dark pixels already in the matrix
// remain.
void HybridBinarizer::thresholdBlock(const std::shared_ptr<SmartArray<char>>& luminances, int xoffset, int yoffset,
                                     int threshold, int stride, const Ref<BitMatrix>& matrix) {
    const int right = std::min(xoffset + blockSize, matrix->getWidth());
    const int bottom = std::min(yoffset + blockSize, matrix->getHeight());
    for (int y = std::max(yoffset, 0); y < bottom; ++y) {
        for (int x = std::max(xoffset, 0); x < right; ++x) {
            // Checked access: nothing guarantees stride and offsets here.
            int v = static_cast<uint8_t>((*luminances)[y * stride + x]);
            if (v <= threshold) matrix->set(x, y);
        }
    }
}

}  // namespace zxing
