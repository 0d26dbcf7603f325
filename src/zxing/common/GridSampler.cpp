/*
 * Builds a module grid by mapping each module's position into the image and reading the pixel
 * found there. The general sampleGrid picks the single-sample or the majority sampler from
 * process-wide flags, and both fill a point buffer, transform it in place and read it through
 * SampleReader. They differ in how they treat positions outside the image. The overload that takes
 * only a dimension and a transform bypasses the flags and tolerates failing rows, while the two
 * samplers turn a failure into one Exception.
 */
#include "zxing/common/GridSampler.h"

#include <cstdint>
#include <exception>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"

namespace zxing {

using common::truncateToInt;

GridSampler GridSampler::gridSampler;

GridSampler::GridSampler() {}

GridSampler& GridSampler::getInstance() { return gridSampler; }

namespace {

// kOutside is kept apart from kWhite so that each sampler decides for itself: testing != kWhite
// makes outside positions dark, testing == kDark makes them count as white.
enum Sample { kOutside, kWhite, kDark };

// Reads one mapped position through the bit layout. Positions one pixel
// beyond each edge count as inside and go through the same word arithmetic;
// a word index outside the storage reads white.
class SampleReader {
public:
    // Holds a raw pointer into the image's words, so the image must outlive the reader.
    explicit SampleReader(const BitMatrix& image)
        : words(image.getBits()->data()),
          wordCount(image.getBits()->size_),
          rowSize(image.getRowSize()),
          width(image.getWidth()),
          height(image.getHeight()) {}

    Sample read(float fx, float fy) const {
        const int32_t x = truncateToInt(fx);
        const int32_t y = truncateToInt(fy);
        if (x < -1 || x > width || y < -1 || y > height) return kOutside;
        // The product is formed in 64 bits so it cannot overflow. For x = -1 the division gives 0
        // and the mask below gives 31, so bit 31 of the row's first word is read.
        const int64_t index = static_cast<int64_t>(y) * rowSize + x / 32;
        if (index < 0 || index >= wordCount) return kWhite;
        const uint32_t word = static_cast<uint32_t>(words[index]);
        return ((word >> (static_cast<uint32_t>(x) & 31u)) & 1u) ? kDark : kWhite;
    }

private:
    const int32_t* words;
    int64_t wordCount;
    int rowSize;
    int width;
    int height;
};

inline void mapPoints(PerspectiveTransform& transform, SmartArray<float>& points, bool quadratic) {
    if (quadratic) {
        transform.transformPointsQuad(points);
    } else {
        transform.transformPoints(points);
    }
}

// Points for one row of module centres; 2 * dimension floats.
SmartArray<float> makeRowPoints(int dimension) {
    const int64_t n = static_cast<int64_t>(dimension) * 2;
    // The doubled count must fit in an int. The error becomes an Exception in sampleGridOri, but
    // passes to the caller from the dimension-only sampleGrid, which calls this outside its try
    // block.
    if (n > INT32_MAX) throw std::bad_alloc();
    return SmartArray<float>(static_cast<int>(n));
}

}  // namespace

Ref<BitMatrix> GridSampler::sampleGrid(Ref<BitMatrix> image, int dimensionX, int dimensionY,
                                       Ref<PerspectiveTransform> transform, bool flag) {
    // The test is for equality, so a clear flag with a clear qrHybridMethod also selects single
    // samples. With a clear flag, the majority sampler runs only when qrHybridMethod is set and
    // singlePoint is not.
    if (flag == DecodeMultiCodes::qrHybridMethod || DecodeMultiCodes::singlePoint) {
        return sampleGridOri(image, dimensionX, dimensionY, transform);
    }
    return sampleGridNew(image, dimensionX, dimensionY, transform);
}

Ref<BitMatrix> GridSampler::sampleGrid(Ref<BitMatrix> image, int dimension, float p1ToX, float p1ToY, float p2ToX,
                                       float p2ToY, float p3ToX, float p3ToY, float p4ToX, float p4ToY, float p1FromX,
                                       float p1FromY, float p2FromX, float p2FromY, float p3FromX, float p3FromY,
                                       float p4FromX, float p4FromY) {
    // The transform leads from grid to image, so every module looks up its own pixel and no module
    // is left without a value.
    Ref<PerspectiveTransform> transform(PerspectiveTransform::quadrilateralToQuadrilateral(
        p1ToX, p1ToY, p2ToX, p2ToY, p3ToX, p3ToY, p4ToX, p4ToY, p1FromX, p1FromY, p2FromX, p2FromY, p3FromX, p3FromY,
        p4FromX, p4FromY));
    return sampleGrid(image, dimension, dimension, transform, false);
}

Ref<BitMatrix> GridSampler::sampleGrid(Ref<BitMatrix> image, int dimension, Ref<PerspectiveTransform> transform) {
    Ref<BitMatrix> bits(new BitMatrix(dimension));
    SmartArray<float> points = makeRowPoints(dimension);
    const SampleReader reader(*image);
    float* p = points.data();
    for (int y = 0; y < dimension; y++) {
        try {
            const int max = points.size_;
            const float yValue = static_cast<float>(y) + 0.5f;
            for (int x = 0; x < max; x += 2) {
                // The transform overwrites these centres with image positions, so they must be
                // filled in again for every row. Float index 6 belongs to module 3 and gets 3.5.
                p[x] = static_cast<float>(x >> 1) + 0.5f;
                p[x + 1] = yValue;
            }
            transform->transformPoints(points);
            for (int x = 0; x < max; x += 2) {
                if (reader.read(p[x], p[x + 1]) != kWhite) bits->set(x >> 1, y);
            }
        } catch (const std::exception&) {
            // A failed row is left as sampled so far; the next row goes on.
        }
    }
    return bits;
}

Ref<BitMatrix> GridSampler::sampleGridOri(Ref<BitMatrix> image, int dimensionX, int dimensionY,
                                          Ref<PerspectiveTransform> transform) {
    if (dimensionX < 1 || dimensionY < 1) throw Exception("sampleGridOri exception");
    try {
        Ref<BitMatrix> bits(new BitMatrix(dimensionX, dimensionY));
        SmartArray<float> points = makeRowPoints(dimensionX);
        // Read once before the loops, so one grid is mapped by one model throughout.
        const bool quadratic = DecodeMultiCodes::secondPriority && DecodeMultiCodes::qrSpecialMethod;
        const SampleReader reader(*image);
        const int max = points.size_;
        float* p = points.data();
        for (int y = 0; y < dimensionY; y++) {
            const float yValue = static_cast<float>(y) + 0.5f;
            for (int x = 0; x < max; x += 2) {
                p[x] = static_cast<float>(x >> 1) + 0.5f;
                p[x + 1] = yValue;
            }
            mapPoints(*transform, points, quadratic);
            // Outside the image reads dark.
            for (int x = 0; x < max; x += 2) {
                if (reader.read(p[x], p[x + 1]) != kWhite) bits->set(x >> 1, y);
            }
        }
        return bits;
    } catch (const std::exception&) {
        throw Exception("sampleGridOri exception");
    }
}

Ref<BitMatrix> GridSampler::sampleGridNew(Ref<BitMatrix> image, int dimensionX, int dimensionY,
                                          Ref<PerspectiveTransform> transform) {
    if (dimensionX < 1 || dimensionY < 1) throw Exception("sampleGridNew exception");
    try {
        Ref<BitMatrix> bits(new BitMatrix(dimensionX, dimensionY));
        SmartArray<float> points(10);
        const bool quadratic = DecodeMultiCodes::secondPriority && DecodeMultiCodes::qrSpecialMethod;
        const SampleReader reader(*image);
        float* p = points.data();
        for (int row = 0; row < dimensionY; row++) {
            for (int col = 0; col < dimensionX; col++) {
                // Five points form a small cross: for column 3, row 5 they are about (3.3, 5.5),
                // (3.7, 5.5), (3.5, 5.3), (3.5, 5.7) and (3.5, 5.5). Keep the grouping of the
                // additions, since another order can round differently and move a sample across a
                // pixel edge.
                p[0] = (static_cast<float>(col) + -0.2f) + 0.5f;
                p[1] = static_cast<float>(row) + 0.5f;
                p[2] = (static_cast<float>(col) + 0.2f) + 0.5f;
                p[3] = static_cast<float>(row) + 0.5f;
                p[4] = static_cast<float>(col) + 0.5f;
                p[5] = (static_cast<float>(row) + -0.2f) + 0.5f;
                p[6] = static_cast<float>(col) + 0.5f;
                p[7] = (static_cast<float>(row) + 0.2f) + 0.5f;
                p[8] = static_cast<float>(col) + 0.5f;
                p[9] = static_cast<float>(row) + 0.5f;
                mapPoints(*transform, points, quadratic);
                // Outside the image votes white.
                int dark = 0;
                for (int k = 0; k < 10; k += 2) {
                    if (reader.read(p[k], p[k + 1]) == kDark) dark++;
                }
                // Three of five is a strict majority, so up to two stray samples are outvoted.
                if (dark >= 3) bits->set(col, row);
            }
        }
        return bits;
    } catch (const std::exception&) {
        throw Exception("sampleGridNew exception");
    }
}

// Works inwards from both ends of the list and stops at the first point that needs no change,
// which suits points lying along a line, where only the ends stick out. Points between the two
// stops are neither checked nor moved.
void GridSampler::checkAndNudgePoints(Ref<BitMatrix> image, SmartArray<float>& points) {
    const int width = image->getWidth();
    const int height = image->getHeight();
    const int max = points.size_ - 1;  // whole pairs only

    // Returns whether the point needed a change.
    auto nudge = [&](int offset) {
        float* p = points.data();
        const int x = truncateToInt(p[offset]);
        const int y = truncateToInt(p[offset + 1]);
        // Points changed before the throw stay changed, because the array is edited in place.
        if (x < -1 || x > width || y < -1 || y > height) throw ReaderException();
        bool nudged = false;
        if (x == -1) {
            p[offset] = 0.0f;
            nudged = true;
        } else if (x == width) {
            p[offset] = static_cast<float>(width - 1);
            nudged = true;
        }
        if (y == -1) {
            p[offset + 1] = 0.0f;
            nudged = true;
        } else if (y == height) {
            p[offset + 1] = static_cast<float>(height - 1);
            nudged = true;
        }
        return nudged;
    };

    bool nudged = true;
    for (int offset = 0; offset < max && nudged; offset += 2) nudged = nudge(offset);
    nudged = true;
    // Starts at the last whole pair: a size of 7 gives max 6 and offset 4, leaving the odd float
    // alone. An empty array gives -2, so the loop does not run.
    for (int offset = (max - 1) & ~1; offset >= 0 && nudged; offset -= 2) nudged = nudge(offset);
}

}  // namespace zxing
