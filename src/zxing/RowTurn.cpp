#include "zxing/RowTurn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zxing {

namespace {

constexpr int kBins = 180;             // one per degree of direction, modulo 180
constexpr int kMinEdge = 24;           // |gx| + |gy| below this is noise or shading
constexpr int kMaxSamples = 60000;     // pixels looked at, at most: a sampling step keeps to it
constexpr double kMinPeakShare = 0.2;  // of all edge weight within kPeakHalfWidth of the peak
constexpr int kPeakHalfWidth = 6;
constexpr int kMinEdges = 200;
constexpr double kPi = 3.14159265358979323846;
constexpr float kMaxRegionAngle = 3600.0f;

}  // namespace

std::optional<float> RowTurn::measure(const uint8_t* grey, int w, int h, int stride, float regionAngle,
                                      double minDominance, float maxCorrection) {
    // An angle of many turns is no angle a detector means.
    if (grey == nullptr || w < 16 || h < 16 || stride < w || !(std::fabs(regionAngle) <= kMaxRegionAngle))
        return std::nullopt;
    int step = 1;
    while (static_cast<int64_t>(w / step) * (h / step) > kMaxSamples) ++step;

    // Sobel gradients, y pointing down; about four times the central
    // difference, so the edge threshold is scaled alike.
    auto gradientAt = [&](int x, int y, int& gx, int& gy) {
        const uint8_t* row = grey + static_cast<std::ptrdiff_t>(y) * stride;
        const uint8_t* up = row - stride;
        const uint8_t* down = row + stride;
        gx = 2 * (row[x + 1] - row[x - 1]) + (up[x + 1] - up[x - 1]) + (down[x + 1] - down[x - 1]);
        gy = 2 * (down[x] - up[x]) + (down[x - 1] - up[x - 1]) + (down[x + 1] - up[x + 1]);
        return std::abs(gx) + std::abs(gy) >= 4 * kMinEdge;
    };
    // Direction in degrees modulo 180 (a polynomial arctangent, good to a
    // thousandth of a degree: the library's costs more than the rest).
    auto directionOf = [](int gx, int gy) {
        const float ax = static_cast<float>(std::abs(gx)), ay = static_cast<float>(std::abs(gy));
        const float a = std::min(ax, ay) / std::max(ax, ay);
        const float q = a * a;
        float r = ((-0.0464964749f * q + 0.15931422f) * q - 0.327622764f) * q * a + a;
        if (ay > ax) r = 1.57079637f - r;
        if (gx < 0) r = 3.14159274f - r;
        if (gy < 0) r = -r;
        const float d = r * 57.2957795f;
        return d < 0.0f ? d + 180.0f : d;
    };

    struct Edge {
        int gx, gy;
        float direction;
    };
    std::vector<Edge> found;
    found.reserve(static_cast<std::size_t>((w / step + 1) * (h / step + 1) / 2));
    std::array<double, kBins> hist{};
    double total = 0.0;
    for (int y = 1; y + 1 < h; y += step) {
        for (int x = 1; x + 1 < w; x += step) {
            int gx = 0, gy = 0;
            if (!gradientAt(x, y, gx, gy)) continue;
            const float d = directionOf(gx, gy);
            int bin = static_cast<int>(d);
            if (bin >= kBins) bin -= kBins;
            const double strength = std::abs(gx) + std::abs(gy);
            hist[static_cast<std::size_t>(bin)] += strength;
            total += strength;
            found.push_back({gx, gy, d});
        }
    }
    const int edges = static_cast<int>(found.size());
    if (edges < kMinEdges || !(total > 0.0)) return std::nullopt;

    auto at = [&](int i) { return hist[static_cast<std::size_t>(((i % kBins) + kBins) % kBins)]; };
    // The window of 2 * kPeakHalfWidth + 1 degrees holding the most weight.
    int best = 0;
    double bestMass = -1.0;
    for (int c = 0; c < kBins; ++c) {
        double mass = 0.0;
        for (int k = -kPeakHalfWidth; k <= kPeakHalfWidth; ++k) mass += at(c + k);
        if (mass > bestMass) {
            bestMass = mass;
            best = c;
        }
    }
    if (bestMass < kMinPeakShare * total) return std::nullopt;
    if (minDominance > 0.0) {
        double across = 0.0;
        for (int k = -kPeakHalfWidth; k <= kPeakHalfWidth; ++k) across += at(best + kBins / 2 + k);
        if (bestMass < minDominance * across) return std::nullopt;
    }
    // The direction within that window, from the gradients themselves
    // (their mean orientation, squared lengths weighing): whole-degree bins
    // and the pixel grid's preference for some directions would leave a
    // degree or two of error.
    const double centre = best + 0.5;
    double sxx = 0.0, sxy = 0.0;
    for (const Edge& e : found) {
        double off = e.direction - centre;
        if (off > 90.0) off -= 180.0;
        if (off < -90.0) off += 180.0;
        if (std::fabs(off) > kPeakHalfWidth + 1) continue;
        sxx += static_cast<double>(e.gx) * e.gx - static_cast<double>(e.gy) * e.gy;
        sxy += 2.0 * e.gx * e.gy;
    }
    double direction = 0.5 * std::atan2(sxy, sxx) * 180.0 / kPi;
    while (direction - centre > 90.0) direction -= 180.0;
    while (direction - centre < -90.0) direction += 180.0;

    // Rows whose gradient points at `direction` are levelled by turning the
    // picture by `direction` (the detector's sign); keep the detector's
    // half turn.
    const double angle = direction + 180.0 * std::round((regionAngle - direction) / 180.0);
    if (std::fabs(angle - regionAngle) > maxCorrection) return std::nullopt;
    return static_cast<float>(angle);
}

}  // namespace zxing
