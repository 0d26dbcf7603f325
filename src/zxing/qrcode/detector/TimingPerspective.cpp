#include "zxing/qrcode/detector/TimingPerspective.h"

#include <cmath>
#include <vector>

namespace zxing::qrcode {

namespace {

// The range searched for each parameter (the far finder's projective weight
// against the top-left one's) and the steps across it, evenly on a log
// scale: from a symbol turned well away to one turned well towards the
// camera.
constexpr double kMinWeight = 0.4;
constexpr double kMaxWeight = 2.5;
constexpr int kSteps = 61;
// Share of timing modules that must come out right.
constexpr double kMinAgreement = 0.9;

struct Model {
    double tlX, tlY, trX, trY, blX, blY;
    double span;  // modules between finder centres: dimension - 7
    double a = 1, b = 1;

    // Image point of module coordinates (x, y).
    bool map(double x, double y, double& outX, double& outY) const {
        const double s = (x - 3.5) / span;
        const double t = (y - 3.5) / span;
        const double w = 1 + s * (a - 1) + t * (b - 1);
        if (!(w > 1e-6)) return false;
        outX = (tlX + s * (a * trX - tlX) + t * (b * blX - tlX)) / w;
        outY = (tlY + s * (a * trY - tlY) + t * (b * blY - tlY)) / w;
        return true;
    }
};

bool darkAt(const BitMatrix& image, const Model& m, double x, double y) {
    double px, py;
    if (!m.map(x, y, px, py)) return false;
    if (!(px >= 0 && py >= 0 && px < image.getWidth() && py < image.getHeight())) return false;
    return image.get(static_cast<int>(px), static_cast<int>(py));
}

// Timing modules in their place: along row 6 when `row`, else down column
// 6; modules 8 to dimension - 9, dark at even indexes.
int timingScore(const BitMatrix& image, const Model& m, int dimension, bool row) {
    int score = 0;
    for (int i = 8; i <= dimension - 9; ++i) {
        const double along = i + 0.5;
        const bool dark = row ? darkAt(image, m, along, 6.5) : darkAt(image, m, 6.5, along);
        score += dark == (i % 2 == 0) ? 1 : 0;
    }
    return score;
}

// The weight at a step of the search, also between steps.
double weightAt(double step) { return kMinWeight * std::pow(kMaxWeight / kMinWeight, step / (kSteps - 1)); }

// Sets a (row) or b (column) to the middle of the steps with the best score
// and returns that score.
int fitOne(const BitMatrix& image, Model& m, int dimension, bool row) {
    std::vector<int> scores(kSteps);
    int best = -1;
    for (int k = 0; k < kSteps; ++k) {
        (row ? m.a : m.b) = weightAt(k);
        scores[static_cast<std::size_t>(k)] = timingScore(image, m, dimension, row);
        if (scores[static_cast<std::size_t>(k)] > best) best = scores[static_cast<std::size_t>(k)];
    }
    // The longest run of best steps; its middle.
    int runStart = -1, bestStart = 0, bestLength = 0;
    for (int k = 0; k <= kSteps; ++k) {
        const bool top = k < kSteps && scores[static_cast<std::size_t>(k)] == best;
        if (top && runStart < 0) runStart = k;
        if (!top && runStart >= 0) {
            if (k - runStart > bestLength) {
                bestLength = k - runStart;
                bestStart = runStart;
            }
            runStart = -1;
        }
    }
    (row ? m.a : m.b) = weightAt(bestStart + (bestLength - 1) / 2.0);
    return best;
}

}  // namespace

Ref<PerspectiveTransform> TimingPerspective::fit(const BitMatrix& image, const ResultPoint& topLeft,
                                                 const ResultPoint& topRight, const ResultPoint& bottomLeft,
                                                 int dimension) {
    if (dimension < 21) return Ref<PerspectiveTransform>();
    Model m{topLeft.getX(), topLeft.getY(), topRight.getX(), topRight.getY(), bottomLeft.getX(), bottomLeft.getY(),
            static_cast<double>(dimension - 7)};
    // Row 6 depends mostly on a and column 6 mostly on b: each in turn,
    // then the first again with the second in place.
    fitOne(image, m, dimension, true);
    const int columnScore = fitOne(image, m, dimension, false);
    const int rowScore = fitOne(image, m, dimension, true);
    const int needed = static_cast<int>(std::ceil(kMinAgreement * (dimension - 16)));
    if (rowScore < needed || columnScore < needed) return Ref<PerspectiveTransform>();

    const float far = static_cast<float>(dimension) - 3.5f;
    double brX, brY;
    if (!m.map(far, far, brX, brY)) return Ref<PerspectiveTransform>();
    return PerspectiveTransform::quadrilateralToQuadrilateral(
        3.5f, 3.5f, far, 3.5f, far, far, 3.5f, far, topLeft.getX(), topLeft.getY(), topRight.getX(), topRight.getY(),
        static_cast<float>(brX), static_cast<float>(brY), bottomLeft.getX(), bottomLeft.getY());
}

}  // namespace zxing::qrcode
