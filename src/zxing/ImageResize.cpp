/*
 * Produces altered copies of a luminance image: resized, sheared column by column, or turned a
 * quarter clockwise. The bitmap operations first get their pixels through greyPixels, which throws
 * unless the buffer covers width x height, then fill a new buffer and hand it to wrapGrey to
 * become a bitmap again. The byte-level resizers work on bare buffers and answer null for input
 * they refuse instead of throwing. No state is kept between calls; a shear's parameters go out
 * through the caller's Shear, whose sourceY later takes points found on the copy back to the
 * unsheared image.
 */
#include "zxing/ImageResize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace zxing {

namespace {

struct Size {
    int width;
    int height;
};

// The result size for a factor, refusing sides below one pixel and images
// too large to address.
Size scaledSize(int width, int height, float factor) {
    // The factor divides, so values above 1 shrink and values below 1 enlarge; fractions are
    // dropped, so 100 pixels at factor 3 give 33.
    const int32_t w = common::truncateToInt(static_cast<float>(width) / factor);
    const int32_t h = common::truncateToInt(static_cast<float>(height) / factor);
    // The product is taken in 64 bits because two valid int sides can overflow an int; passing
    // this test is what lets callers multiply the sides as plain ints.
    if (w < 1 || h < 1 || static_cast<int64_t>(w) * h > INT32_MAX)
        throw IllegalArgumentException("Resized image would be empty or too large.");
    return {w, h};
}

// True when the buffer exists and has at least width x height bytes; a longer buffer passes too.
bool holds(const std::shared_ptr<SmartArray<char>>& grey, int width, int height) {
    return grey && grey->data() != nullptr && width >= 0 && height >= 0 &&
           static_cast<int64_t>(grey->size_) >= static_cast<int64_t>(width) * height;
}

}  // namespace

std::shared_ptr<SmartArray<char>> ImageResize::greyPixels(const Ref<BinaryBitmap>& bitmap) {
    if (bitmap.empty()) throw IllegalArgumentException("No image.");
    auto grey = bitmap->getSource();
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    if (width < 1 || height < 1 || !holds(grey, width, height))
        throw IllegalArgumentException("Image data is smaller than its dimensions.");
    return grey;
}

// The buffer is taken as tightly packed rows of exactly width bytes, with the window covering all
// of it. Its length is not checked here, so callers must have done that.
Ref<BinaryBitmap> ImageResize::wrapGrey(const std::shared_ptr<SmartArray<char>>& grey, int width, int height) {
    Ref<LuminanceSource> source(new PlanarYUVLuminanceSource(grey, width, height, 0, 0, width, height, false));
    Ref<Binarizer> binarizer(new HybridBinarizer(source));
    return Ref<BinaryBitmap>(new BinaryBitmap(binarizer));
}

Ref<BinaryBitmap> ImageResize::resizeBinaryBitmap(const Ref<BinaryBitmap>& bitmap, float factor) {
    // Factor 1 hands back the same bitmap, not a copy, and skips the pixel checks.
    if (factor == 1.0f) return bitmap;
    auto grey = greyPixels(bitmap);
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const Size size = scaledSize(width, height, factor);
    // ImageProcess takes rows before columns, the reverse of the width, height order used
    // elsewhere here.
    auto resized = ImageProcess::imageResize(grey, height, width, size.height, size.width);
    if (!holds(resized, size.width, size.height)) throw IllegalArgumentException("Image resize failed.");
    return wrapGrey(resized, size.width, size.height);
}

// Inverse of the shift in shearColumns, with the same rounding so that whole columns map back
// exactly. With slope 0.5 and lift 50, row 30 of column 100 goes back to 30 + 50 - 50 = 30.
float ImageResize::Shear::sourceY(float x, float y) const {
    return y + static_cast<float>(std::lround(slope * x)) - static_cast<float>(lift);
}

Ref<BinaryBitmap> ImageResize::shearColumns(const Ref<BinaryBitmap>& bitmap, float slope, Shear& shear) {
    auto grey = greyPixels(bitmap);
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    // NaN compares false with any limit, so it needs the separate finite test.
    if (!std::isfinite(slope) || std::fabs(slope) > 4.0f) throw IllegalArgumentException("Shear slope out of range.");
    // The last column has the largest shift, which fixes both the lift and the added height. For
    // width 101, slope 0.5 gives last = 50 and lift 50, so column 0 moves down 50 rows and column
    // 100 none; slope -0.5 gives lift 0, and column 100 moves down 50.
    const long last = std::lround(slope * static_cast<float>(width - 1));
    shear.slope = slope;
    shear.lift = static_cast<int>(std::max(0L, last));
    const int64_t outHeight = static_cast<int64_t>(height) + std::labs(last);
    // A copy of a long, low picture grows by the slope times its length:
    // past 8 megapixels it is refused (the binarizers' sums are not made
    // for pictures near 2^31 pixels, and no code needs such a copy).
    if (outHeight * width > kMaxShearPixels) throw IllegalArgumentException("Sheared image would be too large.");
    const int h = static_cast<int>(outHeight);
    auto out = std::make_shared<SmartArray<char>>(static_cast<int>(static_cast<int64_t>(width) * h));
    // Shifted columns leave gaps above or below them; these stay white so that they don't read as
    // bars.
    std::fill(out->data(), out->data() + out->size_, static_cast<char>(255));
    const char* in = grey->data();
    char* o = out->data();
    for (int x = 0; x < width; ++x) {
        // Source row y maps to y - shift + lift.
        const int down = shear.lift - static_cast<int>(std::lround(slope * static_cast<float>(x)));
        // The shift stays between 0 and |last| for each column, so y + down never leaves the
        // enlarged buffer.
        for (int y = 0; y < height; ++y)
            o[static_cast<std::ptrdiff_t>(y + down) * width + x] = in[static_cast<std::ptrdiff_t>(y) * width + x];
    }
    return wrapGrey(out, width, h);
}

// Bilinear resize done here instead of through ImageProcess: each output pixel blends the four
// source pixels around its position, which is the output index times the factor.
Ref<BinaryBitmap> ImageResize::resizeBinaryBitmapNew(const Ref<BinaryBitmap>& bitmap, float factor) {
    if (factor == 1.0f) return bitmap;
    auto grey = greyPixels(bitmap);
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const Size size = scaledSize(width, height, factor);

    // Column samples are the same for every row.
    struct Sample {
        int i0, i1;
        double t;
    };
    // For each output index, gives the two source indices to blend and the weight t of the second.
    // With factor 0.5 and limit 4, index 3 falls at 1.5 and blends 1 and 2 equally; index 7 falls
    // at 3.5, where i1 is clamped to 3 and the edge pixel is repeated.
    auto samples = [factor](int count, int limit) {
        std::vector<Sample> out(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const float s = static_cast<float>(i) * factor;
            const double floorS = std::floor(static_cast<double>(s));
            const int i0 = std::clamp(common::truncateToInt(floorS), 0, limit - 1);
            const int i1 = std::clamp(i0 + 1, 0, limit - 1);
            out[static_cast<std::size_t>(i)] = {i0, i1, static_cast<double>(s) - floorS};
        }
        return out;
    };
    const std::vector<Sample> columns = samples(size.width, width);
    const std::vector<Sample> rows = samples(size.height, height);

    auto result = std::make_shared<SmartArray<char>>(size.width * size.height);
    // Plain char may be signed, in which case a grey of 200 would enter the blend as -56.
    const auto* src = reinterpret_cast<const unsigned char*>(grey->data());
    auto* dst = reinterpret_cast<unsigned char*>(result->data());
    const std::size_t stride = static_cast<std::size_t>(width);
    for (int y = 0; y < size.height; ++y) {
        const Sample& r = rows[static_cast<std::size_t>(y)];
        const unsigned char* row0 = src + static_cast<std::size_t>(r.i0) * stride;
        const unsigned char* row1 = src + static_cast<std::size_t>(r.i1) * stride;
        const double ty = r.t;
        unsigned char* out = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width);
        for (int x = 0; x < size.width; ++x) {
            const Sample& c = columns[static_cast<std::size_t>(x)];
            const double tx = c.t;
            const double value = (1 - ty) * (1 - tx) * row0[c.i0] + (1 - ty) * tx * row0[c.i1] +
                                 ty * (1 - tx) * row1[c.i0] + ty * tx * row1[c.i1];
            // The blend is cut, not rounded: 25.75 is stored as 25.
            out[x] = static_cast<unsigned char>(static_cast<int>(value));
        }
    }
    return wrapGrey(result, size.width, size.height);
}

// Nothing is checked: grey must hold width x height bytes and that product must fit an int. In a 3
// x 2 image, source (2, 1) lands in row 2, column 0 of the 2-wide result, at index 4.
std::shared_ptr<SmartArray<char>> ImageResize::turnGreyClockwise(const char* grey, int width, int height) {
    auto result = std::make_shared<SmartArray<char>>(width * height);
    char* dst = result->data();
    // The result is height wide; source (x, y) lands at column height-1-y of row x.
    for (int y = 0; y < height; ++y) {
        const char* row = grey + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::size_t column = static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x)
            dst[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) + column] = row[x];
    }
    return result;
}

Ref<BinaryBitmap> ImageResize::rotate90(const Ref<BinaryBitmap>& bitmap) {
    auto grey = greyPixels(bitmap);
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    // The sides swap: the old height is the new width.
    return wrapGrey(turnGreyClockwise(grey->data(), width, height), height, width);
}

std::shared_ptr<SmartArray<char>> ImageResize::resizeBytesImage(bool, const std::shared_ptr<SmartArray<char>>& grey,
                                                                int width, int height, int scale) {
    if (scale == 1) return grey;
    // Also keeps a zero scale away from the divisions below, which drop remainders: 101 at scale 2
    // becomes 50.
    if (scale < 1) return nullptr;
    return resizeBytesImage(false, grey, width, height, width / scale, height / scale);
}

std::shared_ptr<SmartArray<char>> ImageResize::resizeBytesImage(bool, const std::shared_ptr<SmartArray<char>>& grey,
                                                                int width, int height, int newWidth,
                                                                int newHeight) {
    // An unchanged size returns the caller's own buffer, so writing to the result would alter the
    // input.
    if (newWidth == width && newHeight == height) return grey;
    // The image library reads rows x columns bytes without checking.
    if (width < 1 || height < 1 || !holds(grey, width, height)) return nullptr;
    return ImageProcess::imageResize(grey, height, width, newHeight, newWidth);
}

// The upper bound comes before the lower one in the arguments: clip(300, 255, 0) is 255 and
// clip(-5, 255, 0) is 0.
int32_t ImageResize::clip(int32_t value, int32_t upper, int32_t lower) {
    if (value >= upper) return upper;
    return value > lower ? value : lower;
}

}  // namespace zxing
