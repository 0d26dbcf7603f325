#include "zxing/datamatrix/detector/Detector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/GridSampler.h"
#include "zxing/common/detector/WhiteRectangleDetector.h"
#include "zxing/datamatrix/Version.h"

namespace zxing::datamatrix {

using common::truncateToInt;

namespace {

// Share of failing border checks above which corners and size are not
// refined any further.
constexpr double kHopelessBorder = 0.45;

// Samples on the way from one module centre to the next when counting
// colour changes: enough to tell none, one and several apart.
constexpr int kMaxSegmentSamples = 6;

// Modules on the longer side of the largest symbol.
constexpr int kLargestSide = 144;

// P + (Q - P) / divisor.
Ref<ResultPoint> shift(const Ref<ResultPoint>& p, const Ref<ResultPoint>& toward, int divisor) {
    const float d = static_cast<float>(divisor);
    const float x = (toward->getX() - p->getX()) / d;
    const float y = (toward->getY() - p->getY()) / d;
    return Ref<ResultPoint>(new ResultPoint(p->getX() + x, p->getY() + y));
}

// One pixel further from (cx, cy) in each coordinate.
Ref<ResultPoint> moveAway(const Ref<ResultPoint>& p, float cx, float cy) {
    float x = p->getX();
    float y = p->getY();
    x = x < cx ? x - 1 : x + 1;
    y = y < cy ? y - 1 : y + 1;
    return Ref<ResultPoint>(new ResultPoint(x, y));
}

}  // namespace

ResultPointsAndTransitions::ResultPointsAndTransitions() : transitions(0) {
    Ref<ResultPoint> origin(new ResultPoint(0.0f, 0.0f));
    from = origin;
    to = origin;
}

ResultPointsAndTransitions::ResultPointsAndTransitions(Ref<ResultPoint> from, Ref<ResultPoint> to, int transitions)
    : to(to), from(from), transitions(transitions) {}

Detector::Detector(Ref<BitMatrix> image) : image(image) {}

bool Detector::isDark(int x, int y) const {
    // A read at x = width must not see the first pixel of the next row.
    if (x < 0 || y < 0 || x >= image->getWidth() || y >= image->getHeight()) return false;
    return image->get(x, y);
}

bool Detector::isValid(const Ref<ResultPoint>& p) const {
    return p->getX() >= 0 && p->getX() < static_cast<float>(image->getWidth()) && p->getY() > 0 &&
           p->getY() < static_cast<float>(image->getHeight());
}

Ref<DetectorResult> Detector::detect() {
    std::vector<Ref<ResultPoint>> cornerPoints;
    try {
        WhiteRectangleDetector rectangleDetector(image);
        cornerPoints = rectangleDetector.detect();
    } catch (const NotFoundException&) {
        // The search grows a small box from the middle until light lines
        // surround the symbol. With modules many times that box, its first
        // rows or columns can run through light modules out of the picture.
        // A box of a quarter of the picture, as a detected region's symbol
        // fills most of its crop, starts on dark modules.
        // A second search: photos and every other camera frame only.
        const int side = std::min(image->getWidth(), image->getHeight()) / 4;
        if (side <= WhiteRectangleDetector::INIT_SIZE || !DecodeMultiCodes::mayTryHarder()) throw;
        WhiteRectangleDetector rectangleDetector(image, side, image->getWidth() / 2, image->getHeight() / 2);
        cornerPoints = rectangleDetector.detect();
    }

    std::vector<Ref<ResultPoint>> points = detectSolid1(cornerPoints);
    points = detectSolid2(points);
    std::vector<Ref<ResultPoint>> candidates = topRightCandidates(points);
    if (candidates.empty()) throw NotFoundException();

    // The transition sums that rank the two corner candidates are easily
    // fooled by lines that run along module boundaries, so both are tried
    // and the one whose finder and timing border samples cleaner wins (the
    // first ranked on a tie).
    Ref<DetectorResult> best;
    double bestErrors = 0;
    for (const Ref<ResultPoint>& candidate : candidates) {
        points[3] = candidate;
        double errors = 0;
        Ref<DetectorResult> r = sampleFrom(points, errors);
        if (best.empty() || errors < bestErrors) {
            best = r;
            bestErrors = errors;
        }
        if (errors == 0) break;
    }
    return best;
}

Ref<DetectorResult> Detector::sampleFrom(std::vector<Ref<ResultPoint>>& points, double& errors) {
    ArrayRef<Ref<ResultPoint>> centred = shiftToModuleCenter(points);

    int dimensionTop = transitions(centred[0], centred[3]) + 1;
    int dimensionRight = transitions(centred[2], centred[3]) + 1;
    if ((dimensionTop & 0x01) == 1) dimensionTop += 1;
    if ((dimensionRight & 0x01) == 1) dimensionRight += 1;

    // Not clearly rectangular: take it as square.
    if (4 * dimensionTop < 7 * dimensionRight && 4 * dimensionRight < 7 * dimensionTop)
        dimensionTop = dimensionRight = std::max(dimensionTop, dimensionRight);

    // The corners as moved onto module centres, with the counted size.
    GridFit fit;
    fit.corners = {centred[0], centred[3], centred[1], centred[2]};
    fit.dimensionX = dimensionTop;
    fit.dimensionY = dimensionRight;
    fit.outerEdges = false;
    improve(fit);

    // That move steps a quarter module in by a size counted from
    // transitions, which is off by a module or more on small symbols. The
    // same corners taken as the outer edges of the symbol, with the size
    // found above, often sample cleaner.
    if (fit.errors <= kHopelessBorder) {
        const float cx = (points[0]->getX() + points[1]->getX() + points[2]->getX() + points[3]->getX()) * 0.25f;
        const float cy = (points[0]->getY() + points[1]->getY() + points[2]->getY() + points[3]->getY()) * 0.25f;
        // The search's points lie one pixel inside the symbol, on pixel
        // indices; the edge is half a pixel and that pixel further out.
        auto outer = [&](const Ref<ResultPoint>& p) {
            const float x = p->getX() + 0.5f;
            const float y = p->getY() + 0.5f;
            return Ref<ResultPoint>(new ResultPoint(x < cx ? x - 1.5f : x + 1.5f, y < cy ? y - 1.5f : y + 1.5f));
        };
        GridFit edges;
        edges.corners = {outer(points[0]), outer(points[3]), outer(points[1]), outer(points[2])};
        edges.dimensionX = fit.dimensionX;
        edges.dimensionY = fit.dimensionY;
        edges.outerEdges = true;
        improve(edges);
        if (edges.errors <= fit.errors) fit = edges;
    }
    errors = fit.errors;
    // A count beyond the largest size that no size of the table beat: no
    // symbol, and not a grid to sample.
    if (fit.dimensionX > kLargestSide || fit.dimensionY > kLargestSide) throw NotFoundException();

    Ref<PerspectiveTransform> transform = fitTransform(fit, fit.corners[1], fit.dimensionX, fit.dimensionY);
    Ref<BitMatrix> bits = sampleGrid(image, fit.dimensionX, fit.dimensionY, transform);

    // Result points: the centres of the corner modules, top-left,
    // bottom-left, bottom-right, top-right.
    SmartArray<float> centres(8);
    const float right = static_cast<float>(fit.dimensionX) - 0.5f;
    const float bottom = static_cast<float>(fit.dimensionY) - 0.5f;
    const float grid[8] = {0.5f, 0.5f, 0.5f, bottom, right, bottom, right, 0.5f};
    for (int i = 0; i < 8; ++i) centres[i] = grid[i];
    transform->transformPoints(centres);
    ArrayRef<Ref<ResultPoint>> resultPoints(4);
    for (int i = 0; i < 4; ++i) resultPoints[i] = Ref<ResultPoint>(new ResultPoint(centres[2 * i], centres[2 * i + 1]));
    return Ref<DetectorResult>(new DetectorResult(bits, resultPoints));
}

Ref<PerspectiveTransform> Detector::fitTransform(const GridFit& fit, const Ref<ResultPoint>& topRight, int dimensionX,
                                                 int dimensionY) {
    const Ref<ResultPoint>& topLeft = fit.corners[0];
    const Ref<ResultPoint>& bottomLeft = fit.corners[2];
    const Ref<ResultPoint>& bottomRight = fit.corners[3];
    if (!fit.outerEdges) return createTransform(topLeft, topRight, bottomLeft, bottomRight, dimensionX, dimensionY);
    const float dx = static_cast<float>(dimensionX);
    const float dy = static_cast<float>(dimensionY);
    return PerspectiveTransform::quadrilateralToQuadrilateral(
        0.0f, 0.0f, dx, 0.0f, dx, dy, 0.0f, dy, topLeft->getX(), topLeft->getY(), topRight->getX(), topRight->getY(),
        bottomRight->getX(), bottomRight->getY(), bottomLeft->getX(), bottomLeft->getY());
}

void Detector::improve(GridFit& fit) {
    // Counts beyond the largest size are never right (and would sample a
    // huge grid): search the table straight away.
    fit.errors = fit.dimensionX > kLargestSide || fit.dimensionY > kLargestSide
                     ? 1.0
                     : borderErrors(fitTransform(fit, fit.corners[1], fit.dimensionX, fit.dimensionY), fit.dimensionX,
                                    fit.dimensionY, 1.0);
    // Transition counts miss or add modules on small, blurred or tilted
    // symbols: every size of the table is tried on the same corners and the
    // cleanest border wins.
    auto searchSizes = [&]() {
        for (const Ref<Version>& v : Version::VERSIONS) {
            const int columns = v->getSymbolSizeColumns();
            const int rows = v->getSymbolSizeRows();
            if (columns == fit.dimensionX && rows == fit.dimensionY) continue;
            const double e = borderErrors(fitTransform(fit, fit.corners[1], columns, rows), columns, rows, fit.errors);
            if (e < fit.errors) {
                fit.errors = e;
                fit.dimensionX = columns;
                fit.dimensionY = rows;
            }
        }
    };
    if (fit.errors > 0) searchSizes();
    // The open corner is only an estimate: move it by half modules along
    // both timing edges while that makes the border cleaner, then look at
    // the sizes again from there. A border that is mostly wrong at every
    // size is no Data Matrix; it is not worth the search.
    if (fit.errors > 0 && fit.errors <= kHopelessBorder) {
        const Ref<ResultPoint> start = fit.corners[1];
        const float ux = (start->getX() - fit.corners[0]->getX()) / static_cast<float>(fit.dimensionX);
        const float uy = (start->getY() - fit.corners[0]->getY()) / static_cast<float>(fit.dimensionX);
        const float vx = (fit.corners[3]->getX() - start->getX()) / static_cast<float>(fit.dimensionY);
        const float vy = (fit.corners[3]->getY() - start->getY()) / static_cast<float>(fit.dimensionY);
        // Walk downhill over the half-module grid of offsets, at most four
        // half modules from the estimate each way.
        int bestI = 0;
        int bestJ = 0;
        for (bool moved = true; moved && fit.errors > 0;) {
            moved = false;
            const int centreI = bestI;
            const int centreJ = bestJ;
            for (int di = -1; di <= 1; ++di) {
                for (int dj = -1; dj <= 1; ++dj) {
                    const int i = centreI + di;
                    const int j = centreJ + dj;
                    if ((di == 0 && dj == 0) || i < -4 || i > 4 || j < -4 || j > 4) continue;
                    const float fi = 0.5f * static_cast<float>(i);
                    const float fj = 0.5f * static_cast<float>(j);
                    Ref<ResultPoint> candidate(
                        new ResultPoint(start->getX() + fi * ux + fj * vx, start->getY() + fi * uy + fj * vy));
                    const double e = borderErrors(fitTransform(fit, candidate, fit.dimensionX, fit.dimensionY),
                                                  fit.dimensionX, fit.dimensionY, fit.errors);
                    if (e < fit.errors) {
                        fit.errors = e;
                        fit.corners[1] = candidate;
                        bestI = i;
                        bestJ = j;
                        moved = true;
                    }
                }
            }
        }
        if (fit.errors > 0) searchSizes();
    }
}

double Detector::borderErrors(const Ref<PerspectiveTransform>& transform, int dimensionX, int dimensionY, double limit) {
    if (dimensionX < 2 || dimensionY < 2) return 1.0;
    // Module centres along the four sides of the border, each side from one
    // corner module to the next: left column and bottom row solid; top row
    // and right column alternating, dark at the top-left and at the
    // bottom-right.
    struct Side {
        int x0, y0, dx, dy, n;
        bool solid;
    };
    const Side sides[4] = {
        {0, 0, 0, 1, dimensionY, true},                              // left, downwards
        {0, dimensionY - 1, 1, 0, dimensionX, true},                 // bottom, rightwards
        {0, 0, 1, 0, dimensionX, false},                             // top, rightwards
        {dimensionX - 1, dimensionY - 1, 0, -1, dimensionY, false},  // right, upwards
    };
    // Two checks per step from one module to the next; once more of them
    // fail than the limit allows, the answer is "worse", whatever the rest.
    const int checks = 4 * (dimensionX - 1 + dimensionY - 1);
    const float width = static_cast<float>(image->getWidth());
    const float height = static_cast<float>(image->getHeight());
    const BitMatrix& pixels = *image;
    // Outside the picture (and not-a-number) reads white.
    auto darkAt = [&](float x, float y) {
        return x >= 0.0f && y >= 0.0f && x < width && y < height &&
               pixels.get(static_cast<int>(x), static_cast<int>(y));
    };
    const double allowed = limit * checks;
    int errors = 0;
    SmartArray<float> centres[4];
    // The cheap check first: the colour at every module centre.
    for (int k = 0; k < 4; ++k) {
        const Side& side = sides[k];
        centres[k] = SmartArray<float>(2 * side.n);
        for (int i = 0; i < side.n; ++i) {
            centres[k][2 * i] = static_cast<float>(side.x0 + i * side.dx) + 0.5f;
            centres[k][2 * i + 1] = static_cast<float>(side.y0 + i * side.dy) + 0.5f;
        }
        transform->transformPoints(centres[k]);
        const float* c = centres[k].data();
        for (int i = 0; i + 1 < side.n; ++i) {
            const bool dark = darkAt(c[2 * i], c[2 * i + 1]);
            const bool expected = side.solid || (side.dx != 0 ? (side.x0 + i * side.dx) % 2 == 0
                                                             : (dimensionY - 1 - (side.y0 + i * side.dy)) % 2 == 0);
            if (dark != expected && ++errors > allowed) return 1.0;
        }
    }
    // Then the colour changes on the way from each module centre to the
    // next: none on a solid side, exactly one on a timing side. A grid with
    // too few modules steps over several real ones, one with too many stays
    // inside one.
    const float maxStep = 0.5f * static_cast<float>(std::max(image->getWidth(), image->getHeight()));
    for (int k = 0; k < 4; ++k) {
        const Side& side = sides[k];
        const float* c = centres[k].data();
        for (int i = 0; i + 1 < side.n; ++i) {
            const float x0 = c[2 * i];
            const float y0 = c[2 * i + 1];
            const float x1 = c[2 * i + 2];
            const float y1 = c[2 * i + 3];
            // A step between neighbouring modules longer than half the
            // picture is no symbol at all; not walking it bounds the work.
            const float length = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
            int changes = -1;
            if (std::isfinite(x0) && std::isfinite(y0) && length <= maxStep) {
                const int steps = std::min(kMaxSegmentSamples, static_cast<int>(std::ceil(length)));
                bool previous = darkAt(x0, y0);
                changes = 0;
                for (int j = 1; j <= steps && changes < 2; ++j) {
                    const float t = static_cast<float>(j) / static_cast<float>(steps);
                    const bool d = darkAt(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
                    if (d != previous) ++changes;
                    previous = d;
                }
            }
            if (changes != (side.solid ? 0 : 1) && ++errors > allowed) return 1.0;
        }
    }
    return static_cast<double>(errors) / checks;
}

std::vector<Ref<ResultPoint>> Detector::detectSolid1(std::vector<Ref<ResultPoint>>& cornerPoints) {
    // Going around the region the search's points come as 0, 1, 3, 2.
    Ref<ResultPoint> pointA = cornerPoints[0];
    Ref<ResultPoint> pointB = cornerPoints[1];
    Ref<ResultPoint> pointC = cornerPoints[3];
    Ref<ResultPoint> pointD = cornerPoints[2];

    const int trAB = transitions(pointA, pointB);
    const int trBC = transitions(pointB, pointC);
    const int trCD = transitions(pointC, pointD);
    const int trDA = transitions(pointD, pointA);

    int min = trAB;
    std::vector<Ref<ResultPoint>> points{pointD, pointA, pointB, pointC};
    if (min > trBC) {
        min = trBC;
        points = {pointA, pointB, pointC, pointD};
    }
    if (min > trCD) {
        min = trCD;
        points = {pointB, pointC, pointD, pointA};
    }
    if (min > trDA) points = {pointC, pointD, pointA, pointB};
    return points;
}

std::vector<Ref<ResultPoint>>& Detector::detectSolid2(std::vector<Ref<ResultPoint>>& points) {
    Ref<ResultPoint> pointA = points[0];
    Ref<ResultPoint> pointB = points[1];
    Ref<ResultPoint> pointC = points[2];
    Ref<ResultPoint> pointD = points[3];

    // The edge next to the solid one that is solid as well.
    const int tr = transitions(pointA, pointD);
    Ref<ResultPoint> pointBs = shift(pointB, pointC, (tr + 1) * 4 + 1);
    Ref<ResultPoint> pointCs = shift(pointC, pointB, (tr + 1) * 4 + 1);
    const int trBA = transitions(pointBs, pointA);
    const int trCD = transitions(pointCs, pointD);

    if (trBA < trCD) {
        points[0] = pointA;
        points[1] = pointB;
        points[2] = pointC;
        points[3] = pointD;
    } else {
        points[0] = pointB;
        points[1] = pointC;
        points[2] = pointD;
        points[3] = pointA;
    }
    return points;
}

Ref<ResultPoint> Detector::correctTopRight(std::vector<Ref<ResultPoint>>& points) {
    std::vector<Ref<ResultPoint>> candidates = topRightCandidates(points);
    return candidates.empty() ? Ref<ResultPoint>() : candidates[0];
}

std::vector<Ref<ResultPoint>> Detector::topRightCandidates(std::vector<Ref<ResultPoint>>& points) {
    Ref<ResultPoint> pointA = points[0];
    Ref<ResultPoint> pointB = points[1];
    Ref<ResultPoint> pointC = points[2];
    Ref<ResultPoint> pointD = points[3];

    int trTop = transitions(pointA, pointD);
    int trRight = transitions(pointB, pointD);
    Ref<ResultPoint> pointAs = shift(pointA, pointB, (trRight + 1) * 4 + 1);
    Ref<ResultPoint> pointCs = shift(pointC, pointB, (trTop + 1) * 4 + 1);

    trTop = transitions(pointAs, pointD);
    trRight = transitions(pointCs, pointD);

    // The search's fourth point lies on one of the two timing edges, short
    // of the corner: step one module along the top edge, or along the right.
    Ref<ResultPoint> candidate1(new ResultPoint(
        pointD->getX() + (pointC->getX() - pointB->getX()) / static_cast<float>(trTop + 1),
        pointD->getY() + (pointC->getY() - pointB->getY()) / static_cast<float>(trTop + 1)));
    Ref<ResultPoint> candidate2(new ResultPoint(
        pointD->getX() + (pointA->getX() - pointB->getX()) / static_cast<float>(trRight + 1),
        pointD->getY() + (pointA->getY() - pointB->getY()) / static_cast<float>(trRight + 1)));

    if (!isValid(candidate1)) {
        if (isValid(candidate2)) return {candidate2};
        return {};
    }
    if (!isValid(candidate2)) return {candidate1};

    // Lines to the right corner run along the timing pattern: more changes.
    const int sumc1 = transitions(pointAs, candidate1) + transitions(pointCs, candidate1);
    const int sumc2 = transitions(pointAs, candidate2) + transitions(pointCs, candidate2);
    if (sumc1 > sumc2) return {candidate1, candidate2};
    return {candidate2, candidate1};
}

ArrayRef<Ref<ResultPoint>> Detector::shiftToModuleCenter(std::vector<Ref<ResultPoint>>& points) {
    Ref<ResultPoint> pointA = points[0];
    Ref<ResultPoint> pointB = points[1];
    Ref<ResultPoint> pointC = points[2];
    Ref<ResultPoint> pointD = points[3];

    // Pseudo dimensions, refined after stepping off the solid edges.
    int dimH = transitions(pointA, pointD) + 1;
    int dimV = transitions(pointC, pointD) + 1;
    Ref<ResultPoint> pointAs = shift(pointA, pointB, dimV * 4 + 1);
    Ref<ResultPoint> pointCs = shift(pointC, pointB, dimH * 4 + 1);
    dimH = transitions(pointAs, pointD) + 1;
    dimV = transitions(pointCs, pointD) + 1;
    if ((dimH & 0x01) == 1) dimH += 1;
    if ((dimV & 0x01) == 1) dimV += 1;

    const float centerX = (pointA->getX() + pointB->getX() + pointC->getX() + pointD->getX()) * 0.25f;
    const float centerY = (pointA->getY() + pointB->getY() + pointC->getY() + pointD->getY()) * 0.25f;
    pointA = moveAway(pointA, centerX, centerY);
    pointB = moveAway(pointB, centerX, centerY);
    pointC = moveAway(pointC, centerX, centerY);
    pointD = moveAway(pointD, centerX, centerY);

    const int v = dimV * 4 + 1;
    const int h = dimH * 4 + 1;
    pointAs = shift(shift(pointA, pointB, v), pointD, h);
    Ref<ResultPoint> pointBs = shift(shift(pointB, pointA, v), pointC, h);
    pointCs = shift(shift(pointC, pointD, v), pointB, h);
    Ref<ResultPoint> pointDs = shift(shift(pointD, pointC, v), pointA, h);

    ArrayRef<Ref<ResultPoint>> result(4);
    result[0] = pointAs;
    result[1] = pointBs;
    result[2] = pointCs;
    result[3] = pointDs;
    return result;
}

Ref<ResultPointsAndTransitions> Detector::transitionsBetween(Ref<ResultPoint> from, Ref<ResultPoint> to) {
    int fromX = truncateToInt(from->getX());
    int fromY = truncateToInt(from->getY());
    int toX = truncateToInt(to->getX());
    int toY = truncateToInt(to->getY());
    const bool steep = std::abs(static_cast<int64_t>(toY) - fromY) > std::abs(static_cast<int64_t>(toX) - fromX);
    if (steep) {
        std::swap(fromX, fromY);
        std::swap(toX, toY);
    }

    int count = 0;
    if (fromX != toX) {
        const int64_t dx = std::abs(static_cast<int64_t>(toX) - fromX);
        const int64_t dy = std::abs(static_cast<int64_t>(toY) - fromY);
        int64_t error = -dx / 2;
        const int ystep = fromY < toY ? 1 : -1;
        const int xstep = fromX < toX ? 1 : -1;
        bool inBlack = isDark(steep ? fromY : fromX, steep ? fromX : fromY);
        // The start pixel is the first of the first run, so that every run
        // is measured the same way: from its first pixel up to the first
        // pixel of the next one.
        int run = -1;  // pixels since the last counted change
        int mean = 0;  // running mean run length
        for (int x = fromX, y = fromY; x != toX; x += xstep) {
            const bool isBlack = isDark(steep ? y : x, steep ? x : y);
            ++run;
            // A change counts once the run since the last one reaches two
            // thirds of the mean run: shorter blips are noise.
            if (isBlack != inBlack && run * 3 >= mean * 2) {
                ++count;
                mean = mean - (mean - run) / count;
                inBlack = isBlack;
                run = 0;
            }
            error += dy;
            if (error > 0) {
                if (y == toY) break;
                y += ystep;
                error -= dx;
            }
        }
    }
    return Ref<ResultPointsAndTransitions>(new ResultPointsAndTransitions(from, to, count));
}

Ref<PerspectiveTransform> Detector::createTransform(Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight,
                                                    Ref<ResultPoint> bottomLeft, Ref<ResultPoint> bottomRight,
                                                    int dimensionX, int dimensionY) {
    const float dx = static_cast<float>(dimensionX) - 0.5f;
    const float dy = static_cast<float>(dimensionY) - 0.5f;
    return PerspectiveTransform::quadrilateralToQuadrilateral(
        0.5f, 0.5f, dx, 0.5f, dx, dy, 0.5f, dy, topLeft->getX(), topLeft->getY(), topRight->getX(), topRight->getY(),
        bottomRight->getX(), bottomRight->getY(), bottomLeft->getX(), bottomLeft->getY());
}

Ref<BitMatrix> Detector::sampleGrid(Ref<BitMatrix> image, int dimensionX, int dimensionY,
                                    Ref<PerspectiveTransform> transform) {
    return GridSampler::getInstance().sampleGrid(image, dimensionX, dimensionY, transform, false);
}

}  // namespace zxing::datamatrix
