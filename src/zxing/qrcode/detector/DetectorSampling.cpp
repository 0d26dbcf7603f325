// The sampling ladder: dimension, alignment patterns, transform, optional
// quadratic fit over every alignment pattern, and the sampled module grid.

#include <cmath>
#include <cstdint>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/GridSampler.h"
#include "zxing/imageoperation/ImageProcess.h"
#include "zxing/qrcode/Version.h"
#include "zxing/qrcode/detector/Detector.h"
#include "zxing/qrcode/detector/MatrixPixels.h"

namespace zxing::qrcode {

using common::truncateToInt;

namespace {

// Clears a strategy flag for one scope and restores it afterwards, also when
// the scope is left by an exception.
class FlagOverride {
public:
    // Both members bind to the parameter before the body runs, so saved holds the old value when
    // the assignment overwrites the caller's flag. The body's flag is the parameter, but it names
    // the same bool as the member.
    FlagOverride(bool& flag, bool value) : flag(flag), saved(flag) { flag = value; }
    ~FlagOverride() { flag = saved; }
    // A copy would write the saved value back a second time at the end of its own scope, so
    // copying is ruled out.
    FlagOverride(const FlagOverride&) = delete;
    FlagOverride& operator=(const FlagOverride&) = delete;

private:
    bool& flag;
    bool saved;
};

}  // namespace

// Takes the first hit of the smallest window that yields one. The distance test comes after the
// loop, so a hit that is too far away ends the search with an empty result and no wider window is
// tried.
Ref<AlignmentPattern> Detector::searchAlignmentLadder(float moduleSize, int estX, int estY, int startFactor,
                                                      int capFactor) {
    Ref<AlignmentPattern> found;
    // Factors 4 to 16 give windows of 4, 8 and 16, and 2 to 8 gives 2, 4 and 8. The start must be
    // positive, since doubling zero would never reach the cap.
    for (int factor = startFactor; factor <= capFactor; factor <<= 1) {
        try {
            // A throw skips both the assignment and the break, so found stays empty and the factor
            // doubles.
            found = findAlignmentInRegion(moduleSize, estX, estY, static_cast<float>(factor));
            break;
        } catch (const std::exception&) {
            // A wider window next.
        }
    }
    // An exhausted ladder must leave here, because the distance below dereferences found.
    if (found.empty()) return found;
    const float dx = found->getX() - static_cast<float>(estX);
    const float dy = found->getY() - static_cast<float>(estY);
    // The limit scales with the module size. At 3 pixels per module it is 12 pixels: a hit offset
    // by (6, 9) is about 10.8 away and kept, one offset by (9, 9) is about 12.7 away and dropped.
    if (std::sqrt(dx * dx + dy * dy) > 4.0f * moduleSize) return Ref<AlignmentPattern>();
    return found;
}

ArrayRef<Ref<ResultPoint>> Detector::cornerPoints(Ref<PerspectiveTransform>& transform, int dimension,
                                                  bool topLeftPossible, bool topRightPossible,
                                                  bool bottomLeftPossible) {
    const float d = static_cast<float>(dimension);
    SmartArray<float> corners(8);
    // The x, y pairs go round the grid from the top-left corner: top right, bottom right, bottom
    // left. They are outer edges of the grid, not module centres, hence 0 and d without a half.
    const float grid[8] = {0.0f, 0.0f, d, 0.0f, d, d, 0.0f, d};
    for (int k = 0; k < 8; ++k) corners[k] = grid[k];
    // Overwrites the grid coordinates with image coordinates in place, so it has to run before the
    // corner points are built.
    transform->transformPoints(corners);
    const bool possible[4] = {topLeftPossible, topRightPossible, bottomLeftPossible, false};
    ArrayRef<Ref<ResultPoint>> result(4);
    for (int k = 0; k < 4; ++k) {
        Ref<ResultPoint> corner(new ResultPoint(corners[2 * k], corners[2 * k + 1], possible[k]));
        result[k] = compressionPoint(corner);
    }
    return result;
}

// Runs in a fixed order: dimension, version, one alignment pattern near the bottom right,
// optionally the other patterns, transform, sampling, result. A missing alignment pattern is not
// an error here; the transform then rests on the three finders alone.
Ref<DetectorResult> Detector::processFinderPatternInfo(Ref<FinderPattern>& topLeft, Ref<FinderPattern>& topRight,
                                                       Ref<FinderPattern>& bottomLeft, float moduleSize) {
    const int dimension = computeDimension(topLeft, topRight, bottomLeft, moduleSize);
    // Pushed before the version lookup and the sampling, so the dimension stays on the stack even
    // when a later step throws.
    DecodeMultiCodes::pushQrDimension(dimension);
    Version* provisionalVersion = Version::getProvisionalVersionForDimension(dimension);

    // Needs both flags. This path skips the alignment search and the fit, and samples at a fixed
    // pitch.
    if (DecodeMultiCodes::pureBarcode && DecodeMultiCodes::photoMode)
        return samplePureSymbol(topLeft, topRight, bottomLeft, moduleSize, dimension);

    const int versionDimension = provisionalVersion->getDimensionForVersion();
    // Distance between two finder centres in modules: they sit 3.5 modules in from each edge, so
    // dimension 29 gives 22. Fractions of this span turn module offsets into image offsets.
    const float span = static_cast<float>(versionDimension - 7);
    const std::vector<int>& centers = provisionalVersion->getAlignmentPatternCenters();
    const int n = static_cast<int>(centers.size());
    // The quadratic fit needs both flags; with either one clear, the pattern list stays empty and
    // the projective transform is used.
    const bool fitAll = DecodeMultiCodes::secondPriority && DecodeMultiCodes::qrSpecialMethod;

    Ref<AlignmentPattern> alignmentPattern;
    Ref<ResultPoint> alignmentGrid;
    if (n > 0) {
        const float tlX = topLeft->getX(), tlY = topLeft->getY();
        // Completes the parallelogram of the three finders. Centres (10, 10), (100, 12) and (8,
        // 100) put the fourth corner at (98, 102).
        const float bottomRightX = topRight->getX() - tlX + bottomLeft->getX();
        const float bottomRightY = topRight->getY() - tlY + bottomLeft->getY();
        // The alignment centre lies 3 modules closer to the top left than the fourth corner on
        // both axes. For dimension 25 the span is 18 and the factor 15/18, about 0.83 of the
        // diagonal.
        const float correctionToTopLeft = 1.0f - 3.0f / span;
        const int estX = truncateToInt(tlX + correctionToTopLeft * (bottomRightX - tlX));
        const int estY = truncateToInt(tlY + correctionToTopLeft * (bottomRightY - tlY));

        // The special image case searches version 3 with narrower windows.
        const bool narrow = DecodeMultiCodes::qrSpecialCase && versionDimension == 29;
        const int startFactor = narrow ? 2 : 4;
        const int capFactor = narrow ? 8 : 16;

        alignmentPattern = searchAlignmentLadder(moduleSize, estX, estY, startFactor, capFactor);
        if (!alignmentPattern.empty()) {
            // Grid position of the pattern's centre, half a module into its middle module:
            // dimension 25 gives 18.5. It must describe the same spot as the estimate, because the
            // transform pairs the two.
            const float g = static_cast<float>(dimension) - 6.5f;
            alignmentGrid = Ref<ResultPoint>(new ResultPoint(g, g));
        } else if (n >= 3) {
            // Second chance: the pattern left of the bottom-right one. Both
            // symbol axes contribute to both image coordinates, so a turned
            // symbol is estimated as well as an upright one.
            const int column = centers[static_cast<std::size_t>(n - 2)];
            const float along = static_cast<float>(column - 3) / span;
            const float down = 1.0f - 3.0f / span;
            const int estX2 = truncateToInt(tlX + along * (topRight->getX() - tlX) + down * (bottomLeft->getX() - tlX));
            const int estY2 = truncateToInt(tlY + along * (topRight->getY() - tlY) + down * (bottomLeft->getY() - tlY));
            alignmentPattern = searchAlignmentLadder(moduleSize, estX2, estY2, startFactor, capFactor);
            if (!alignmentPattern.empty()) {
                alignmentGrid = Ref<ResultPoint>(new ResultPoint(static_cast<float>(column) + 0.5f,
                                                                 static_cast<float>(dimension) - 6.5f));
            }
        }
    }

    // Every other alignment pattern, for the quadratic model.
    std::vector<Ref<AlignmentPattern>> found;
    // Parallel to found: entry k is the grid position of found[k]. A search that throws does so
    // before either push, so a failed position adds to neither list.
    std::vector<Ref<ResultPoint>> foundGrid;
    if (fitAll && n >= 1) {
        const float tlX = topLeft->getX(), tlY = topLeft->getY();
        const float stepXx = topRight->getX() - tlX, stepXy = topRight->getY() - tlY;
        const float stepYx = bottomLeft->getX() - tlX, stepYy = bottomLeft->getY() - tlY;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // These three grid corners are covered by the finder patterns. Three centres per
                // axis leave 6 of 9 positions to search, two leave just the bottom-right one.
                if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
                const float fi = static_cast<float>(centers[static_cast<std::size_t>(i)] - 3) / span;
                const float fj = static_cast<float>(centers[static_cast<std::size_t>(j)] - 3) / span;
                // Index i moves along the top edge and j down the left edge, each step carrying
                // its own x and y part so that a rotated symbol is followed.
                const int x = truncateToInt(tlX + fi * stepXx + fj * stepYx);
                const int y = truncateToInt(tlY + fi * stepXy + fj * stepYy);
                try {
                    // One window of factor 4, without the ladder or its distance test; the
                    // bottom-right pattern is searched again here for the fit.
                    Ref<AlignmentPattern> pattern = findAlignmentInRegion(moduleSize, x, y, 4.0f);
                    found.push_back(pattern);
                    foundGrid.push_back(Ref<ResultPoint>(
                        new ResultPoint(static_cast<float>(centers[static_cast<std::size_t>(i)]) + 0.5f,
                                        static_cast<float>(centers[static_cast<std::size_t>(j)]) + 0.5f)));
                } catch (const std::exception&) {
                    // Position left empty.
                }
            }
        }
    }

    // Built even when a fit will be tried, because it is the fallback and also the object that
    // receives the fitted coefficients.
    Ref<PerspectiveTransform> transform =
        createTransform(topLeft, topRight, bottomLeft, alignmentPattern, alignmentGrid, dimension);

    bool quadraticModel = false;
    if (fitAll) {
        // The three finders always take part, so the fit has at least 3 pairs. Each pair fills two
        // floats in both arrays.
        const int pairs = static_cast<int>(found.size()) + 3;
        SmartArray<float> gridPoints(2 * pairs);
        SmartArray<float> imagePoints(2 * pairs);
        const float far = static_cast<float>(dimension) - 3.5f;
        const float gridFixed[6] = {3.5f, 3.5f, far, 3.5f, 3.5f, far};
        const ResultPoint* finders[3] = {topLeft.get(), topRight.get(), bottomLeft.get()};
        for (int k = 0; k < 3; ++k) {
            gridPoints[2 * k] = gridFixed[2 * k];
            gridPoints[2 * k + 1] = gridFixed[2 * k + 1];
            imagePoints[2 * k] = finders[k]->getX();
            imagePoints[2 * k + 1] = finders[k]->getY();
        }
        for (std::size_t k = 0; k < found.size(); ++k) {
            // Slots 0 to 2 belong to the finders, so the first alignment pattern goes to slot 3,
            // floats 6 and 7.
            const int slot = static_cast<int>(k) + 3;
            gridPoints[2 * slot] = foundGrid[k]->getX();
            gridPoints[2 * slot + 1] = foundGrid[k]->getY();
            imagePoints[2 * slot] = found[k]->getX();
            imagePoints[2 * slot + 1] = found[k]->getY();
        }
        std::shared_ptr<SmartArray<float>> coefficients = ImageProcess::quadFitting(gridPoints, pairs, imagePoints);
        // A null result, fewer than 14 values or a single NaN or infinity rejects the fit. The
        // size test must come first, since the loop reads 14 entries.
        bool usable = coefficients && coefficients->size() >= 14;
        for (int k = 0; usable && k < 14; ++k) usable = std::isfinite((*coefficients)[k]);
        if (usable) {
            const SmartArray<float>& q = *coefficients;
            transform->perspectiveTransformQuad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10],
                                                q[11], q[12], q[13]);
            quadraticModel = true;
        }
    }

    Ref<BitMatrix> bits;
    if (fitAll && !quadraticModel) {
        // No usable fit (too few pairs or a singular system): sample through
        // the projective model instead of the placeholder coefficients.
        FlagOverride projective(DecodeMultiCodes::qrSpecialMethod, false);
        // The override lives until the end of this block, so the flag is back to true, its value
        // whenever fitAll holds, once sampling returns or throws.
        bits = GridSampler::getInstance().sampleGrid(image, dimension, dimension, transform, true);
    } else {
        bits = GridSampler::getInstance().sampleGrid(image, dimension, dimension, transform, true);
    }

    // Order is bottom left, top left, top right, then the alignment pattern. The fourth slot
    // exists only when one was found, so no entry is empty.
    ArrayRef<Ref<ResultPoint>> points(alignmentPattern.empty() ? 3 : 4);
    points[0] = bottomLeft;
    points[1] = topLeft;
    points[2] = topRight;
    if (!alignmentPattern.empty()) points[3] = alignmentPattern;

    ArrayRef<Ref<ResultPoint>> corners = cornerPoints(transform, dimension, topLeft->getisPossible(),
                                                      topRight->getisPossible(), bottomLeft->getisPossible());
    return Ref<DetectorResult>(new DetectorResult(bits, points, corners, moduleSize));
}

// The bits come from the fixed pitch alone; the finders serve only the reported points and the
// corner transform.
Ref<DetectorResult> Detector::samplePureSymbol(Ref<FinderPattern>& topLeft, Ref<FinderPattern>& topRight,
                                               Ref<FinderPattern>& bottomLeft, float moduleSize, int dimension) {
    // The image is the symbol itself: one sample per module at a fixed pitch
    // from the top-left corner.
    Ref<BitMatrix> bits(new BitMatrix(dimension));
    const detail::MatrixPixels px(*image);
    // The division is between integers, so the pitch is a whole number of pixels: height 100 and
    // dimension 29 give 3, not 3.45. The width plays no part.
    const float pitch = static_cast<float>(image->getHeight() / dimension);
    const double half = static_cast<double>(pitch) * 0.5;
    for (int j = 0; j < dimension; ++j) {
        // Half a pitch moves the sample from the module's edge to its middle: pitch 4 reads rows
        // 2, 6, 10, and pitch 3 reads rows 1, 4, 7 after truncation.
        const int64_t y = truncateToInt(half + static_cast<double>(pitch * static_cast<float>(j)));
        for (int k = 0; k < dimension; ++k) {
            const int64_t x = truncateToInt(half + static_cast<double>(pitch * static_cast<float>(k)));
            // Right of the image counts as dark; at the width itself the
            // row's storage is read.
            if (x > px.width || px.dark(x, y)) bits->set(k, j);
        }
    }

    Ref<PerspectiveTransform> transform =
        createTransform(topLeft, topRight, bottomLeft, Ref<ResultPoint>(), Ref<ResultPoint>(), dimension);
    // With all flags false, none of the four corners is marked as a possible point.
    ArrayRef<Ref<ResultPoint>> corners = cornerPoints(transform, dimension, false, false, false);
    ArrayRef<Ref<ResultPoint>> points(3);
    points[0] = bottomLeft;
    points[1] = topLeft;
    points[2] = topRight;
    return Ref<DetectorResult>(new DetectorResult(bits, points, corners, moduleSize));
}

}  // namespace zxing::qrcode
