/*
 * Wraps a binarizer and passes row, size and source queries straight through to it, keeping only
 * the whole black matrix between calls. Cropping and turning build a new bitmap: the source is
 * transformed first, then the binarizer makes a sibling for it. The adaptive row bypasses the
 * binarizer's own thresholds and works from the source's grey pixels, using prefix sums so that
 * each window costs two lookups.
 */
#include "zxing/common/BinaryBitmap.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zxing {

namespace {

constexpr int kHalfWindow = 22;
constexpr int kWindow = 2 * kHalfWindow + 1;  // 45 pixels

}  // namespace

BinaryBitmap::BinaryBitmap(const Ref<Binarizer>& binarizer) : binarizer(binarizer) {}

BinaryBitmap::~BinaryBitmap() = default;

Ref<BitArray> BinaryBitmap::getBlackRow(int y, Ref<BitArray>& row) { return binarizer->getBlackRow(y, row); }

Ref<BitMatrix> BinaryBitmap::getBlackMatrix() {
    if (matrix.empty() || matrix->getWidth() == 0) matrix = binarizer->getBlackMatrix();
    return matrix;
}

// The installed handle is what getBlackMatrix() returns from then on, without asking the
// binarizer.
void BinaryBitmap::setBlackMatrix(const Ref<BitMatrix>& m) { matrix = m; }

int BinaryBitmap::getWidth() const { return binarizer->getWidth(); }

int BinaryBitmap::getHeight() const { return binarizer->getHeight(); }

Ref<LuminanceSource> BinaryBitmap::getLuminanceSource() const { return binarizer->getLuminanceSource(); }

std::shared_ptr<SmartArray<char>> BinaryBitmap::getSource() const {
    return binarizer->getLuminanceSource()->getMatrix();
}

bool BinaryBitmap::isCropSupported() const { return binarizer->getLuminanceSource()->isCropSupported(); }

// The result starts from the binarizer alone, so a matrix cached or installed here is not carried
// over.
Ref<BinaryBitmap> BinaryBitmap::crop(int left, int top, int width, int height) {
    Ref<LuminanceSource> cropped = binarizer->getLuminanceSource()->crop(left, top, width, height);
    return Ref<BinaryBitmap>(new BinaryBitmap(binarizer->createBinarizer(cropped)));
}

bool BinaryBitmap::isRotateSupported() const { return binarizer->getLuminanceSource()->isRotateSupported(); }

Ref<BinaryBitmap> BinaryBitmap::rotateCounterClockwise() {
    Ref<LuminanceSource> turned = binarizer->getLuminanceSource()->rotateCounterClockwise();
    return Ref<BinaryBitmap>(new BinaryBitmap(binarizer->createBinarizer(turned)));
}

Ref<BitArray> BinaryBitmap::getAdaptiveBlackRow(int y, int mode) {
    Ref<LuminanceSource> source = binarizer->getLuminanceSource();
    const int width = source->getWidth();
    Ref<BitArray> result(new BitArray(width));
    std::shared_ptr<SmartArray<char>> buffer = std::make_shared<SmartArray<char>>(width);
    buffer = source->getRow(y, buffer);
    const uint8_t* lum = reinterpret_cast<const uint8_t*>(buffer->data());

    // Prefix sums. Unsigned so that a very wide row wraps instead of
    // overflowing; window differences stay exact either way.
    std::vector<uint32_t> sums(static_cast<std::size_t>(width));
    std::vector<uint32_t> squares(mode != 0 ? static_cast<std::size_t>(width) : 0);
    uint32_t s = 0;
    uint32_t q = 0;
    for (int i = 0; i < width; ++i) {
        uint32_t v = lum[i];
        s += v;
        sums[static_cast<std::size_t>(i)] = s;
        if (mode != 0) {
            q += v * v;
            squares[static_cast<std::size_t>(i)] = q;
        }
    }

    // The window sum at x needs sums[x - 23] and sums[x + 22]. At x = 23 the lower index is 0, and
    // at x = width - 23 the upper one is width - 1, so these bounds keep both inside the row. A
    // row under 46 pixels has no such x and stays all clear.
    const int first = kHalfWindow + 1;        // 23
    const int last = width - kHalfWindow - 1;  // width - 23
    for (int x = first; x <= last; ++x) {
        const std::size_t hi = static_cast<std::size_t>(x + kHalfWindow);
        const std::size_t lo = static_cast<std::size_t>(x - kHalfWindow - 1);
        const int sum = static_cast<int>(sums[hi] - sums[lo]);
        bool black;
        if (mode == 0) {
            // A window sum of 4500 gives a mean of 100, so values up to 94 turn black; a flat
            // window stays white.
            int mean = sum / kWindow;
            black = lum[x] + 5 < mean;
        } else {
            // At most 45 × 255² = 2926125, well within int.
            const int sumSquares = static_cast<int>(squares[hi] - squares[lo]);
            double mean = sum / 45.0;
            double variance = (sumSquares - static_cast<double>(sum) * sum / 45.0) / 44.0;
            double deviation = std::sqrt(variance);
            double threshold = mean * (1.0 + 0.5 * deviation / 127.0);
            // With no deviation the threshold equals the mean, and equality counts as black, so a
            // flat window turns black in this mode.
            black = threshold >= lum[x];
        }
        if (black) result->set(x);
    }
    // Below 46 pixels nothing was decided and these positions may lie outside the row. The left
    // edge is pixels 0 to 22, the right edge the last 22.
    if (width >= 2 * first) {
        if (result->get(first)) result->setRange(0, first);
        if (result->get(last)) result->setRange(width - kHalfWindow, width);
    }
    return result;
}

Ref<BitArray> BinaryBitmap::getBlackMatrixOneRow(int y, Ref<BitArray>& row) {
    return binarizer->getBlackMatrixOneRow(y, row);
}

}  // namespace zxing
