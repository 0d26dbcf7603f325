#include "zxing/qrcode/detector/AlignmentGrid.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "zxing/common/Array.h"
#include "zxing/qrcode/Version.h"

namespace zxing::qrcode {

namespace {

struct Anchor {
    float gx = 0, gy = 0;  // grid position (module centres at k + 0.5)
    float x = 0, y = 0;    // image position
    bool known = false;    // a finder, or an alignment pattern seen in the image
    bool placed = false;   // known, or estimated from its neighbours
};

// Grid to image, x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// Least-squares affine map through the anchors; false when they are
// (nearly) collinear.
bool fitAffine(const std::vector<const Anchor*>& anchors, Affine& out) {
    // Normal equations of [gx gy 1] for x and for y.
    double s[3][3] = {};
    double bx[3] = {}, by[3] = {};
    for (const Anchor* p : anchors) {
        const double v[3] = {p->gx, p->gy, 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) s[r][c] += v[r] * v[c];
            bx[r] += v[r] * p->x;
            by[r] += v[r] * p->y;
        }
    }
    const double det = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                       s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
                       s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    if (!(std::fabs(det) > 1e-6)) return false;
    auto solve = [&](const double* rhs, double* x) {
        for (int k = 0; k < 3; ++k) {
            double m[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) m[r][c] = c == k ? rhs[r] : s[r][c];
            x[k] =
                (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) /
                det;
        }
    };
    double px[3], py[3];
    solve(bx, px);
    solve(by, py);
    out = {px[0], px[1], px[2], py[0], py[1], py[2]};
    return std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c) && std::isfinite(out.d) &&
           std::isfinite(out.e) && std::isfinite(out.f);
}

// How many of the 25 modules of an alignment pattern centred at (x, y),
// with module steps (ux, uy) along the grid's x and (vx, vy) along its y,
// show the pattern: dark outer ring, light inner ring, dark centre.
int patternScore(const BitMatrix& image, double x, double y, double ux, double uy, double vx, double vy) {
    const int w = image.getWidth(), h = image.getHeight();
    int score = 0;
    for (int v = -2; v <= 2; ++v) {
        for (int u = -2; u <= 2; ++u) {
            const int px = static_cast<int>(std::floor(x + u * ux + v * vx));
            const int py = static_cast<int>(std::floor(y + u * uy + v * vy));
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            const bool dark = std::max(std::abs(u), std::abs(v)) != 1;
            if (image.get(px, py) == dark) ++score;
        }
    }
    return score;
}

// Dark or light for every module from its grey: against the middle of the
// two grey levels of the modules around it (two-means over a window of
// 25 x 25 modules), moved towards the mean of its eight neighbours, which a
// blurred lone module differs from even where it misses the middle.
void classify(const std::vector<float>& level, int d, BitMatrix& grid) {
    constexpr int kStep = 12;
    const int cells = (d + kStep - 1) / kStep;
    std::vector<float> middle(static_cast<std::size_t>(cells * cells));
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            const int x0 = std::max(0, cx * kStep - 6), x1 = std::min(d, cx * kStep + kStep + 6);
            const int y0 = std::max(0, cy * kStep - 6), y1 = std::min(d, cy * kStep + kStep + 6);
            float lo = 255, hi = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    lo = std::min(lo, level[static_cast<std::size_t>(y) * d + x]);
                    hi = std::max(hi, level[static_cast<std::size_t>(y) * d + x]);
                }
            float t = (lo + hi) / 2;
            for (int round = 0; round < 6; ++round) {
                double sumDark = 0, sumLight = 0;
                int dark = 0, light = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const float v = level[static_cast<std::size_t>(y) * d + x];
                        if (v < t) {
                            sumDark += v;
                            ++dark;
                        } else {
                            sumLight += v;
                            ++light;
                        }
                    }
                if (dark == 0 || light == 0) break;
                t = static_cast<float>((sumDark / dark + sumLight / light) / 2);
            }
            middle[static_cast<std::size_t>(cy * cells + cx)] = t;
        }
    }
    for (int y = 0; y < d; ++y) {
        for (int x = 0; x < d; ++x) {
            const float v = level[static_cast<std::size_t>(y) * d + x];
            float t = middle[static_cast<std::size_t>((y / kStep) * cells + x / kStep)];
            float sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || x + dx < 0 || y + dy < 0 || x + dx >= d || y + dy >= d) continue;
                    sum += level[static_cast<std::size_t>(y + dy) * d + x + dx];
                    ++n;
                }
            if (n > 0) t = (t + sum / n) / 2;
            if (v < t) grid.set(x, y);
        }
    }
}

}  // namespace

Ref<BitMatrix> AlignmentGrid::sample(const Ref<BitMatrix>& image, const ResultPoint& topLeft,
                                     const ResultPoint& topRight, const ResultPoint& bottomLeft, float moduleSize,
                                     int dimension, Ref<PerspectiveTransform>* outer, const LuminanceSource* grey) {
    if (image.empty() || dimension < 45 || dimension > 177 || (dimension & 3) != 1 || !(moduleSize > 0.5f))
        return Ref<BitMatrix>();
    std::vector<int> centers;
    try {
        centers = Version::getProvisionalVersionForDimension(dimension)->getAlignmentPatternCenters();
    } catch (const std::exception&) {
        return Ref<BitMatrix>();
    }
    const int n = static_cast<int>(centers.size());
    if (n < 3) return Ref<BitMatrix>();

    // The anchor grid: alignment centres, the finders in three corners.
    std::vector<Anchor> anchors(static_cast<std::size_t>(n * n));
    auto at = [&](int i, int j) -> Anchor& { return anchors[static_cast<std::size_t>(j * n + i)]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            Anchor& a = at(i, j);
            a.gx = static_cast<float>(centers[static_cast<std::size_t>(i)]) + 0.5f;
            a.gy = static_cast<float>(centers[static_cast<std::size_t>(j)]) + 0.5f;
        }
    const float far = static_cast<float>(dimension) - 3.5f;
    auto setFinder = [&](Anchor& a, float gx, float gy, const ResultPoint& p) {
        a = {gx, gy, p.getX(), p.getY(), true, true};
    };
    setFinder(at(0, 0), 3.5f, 3.5f, topLeft);
    setFinder(at(n - 1, 0), far, 3.5f, topRight);
    setFinder(at(0, n - 1), 3.5f, far, bottomLeft);

    // From the top-left corner outwards, each pattern where its nearest
    // placed neighbours put it, searched within two and a half modules.
    std::vector<std::pair<int, int>> order;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (!at(i, j).placed) order.emplace_back(i, j);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& p, const auto& q) { return p.first + p.second < q.first + q.second; });
    const BitMatrix& bits = *image;
    // Places one anchor from the `count` placed anchors nearest to it (seen
    // ones first) and searches its pattern within 2.5 modules of there.
    // False when the neighbours give no usable map.
    auto place = [&](Anchor& target, std::size_t count, bool seenOnly) {
        std::vector<const Anchor*> near;
        for (const Anchor& a : anchors)
            if (&a != &target && a.placed && (a.known || !seenOnly)) near.push_back(&a);
        auto cost = [&](const Anchor* a) {
            const double dx = a->gx - target.gx, dy = a->gy - target.gy;
            const double d = dx * dx + dy * dy;
            return a->known ? d : 1.5 * d + 1.0;
        };
        std::sort(near.begin(), near.end(), [&](const Anchor* a, const Anchor* b) { return cost(a) < cost(b); });
        if (near.size() > count) near.resize(count);
        Affine m;
        if (near.size() < 3 || !fitAffine(near, m)) return false;
        const double ex = m.a * target.gx + m.b * target.gy + m.c;
        const double ey = m.d * target.gx + m.e * target.gy + m.f;
        const double local = std::sqrt(std::fabs(m.a * m.e - m.b * m.d));
        if (!(local > 0.5) || !(local < 4.0 * moduleSize)) return false;
        const int reach = static_cast<int>(std::ceil(2.5 * local));
        int best = -1;
        double sumX = 0, sumY = 0;
        int ties = 0;
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const double x = ex + dx, y = ey + dy;
                const int score = patternScore(bits, x, y, m.a, m.d, m.b, m.e);
                if (score > best) {
                    best = score;
                    sumX = sumY = 0;
                    ties = 0;
                }
                if (score == best) {
                    sumX += x;
                    sumY += y;
                    ++ties;
                }
            }
        }
        target.placed = true;
        // 23 of the 25 modules: a pattern, not data that looks a little like
        // one. The tied positions must lie together (one pattern seen).
        const double cx = ties > 0 ? sumX / ties : ex, cy = ties > 0 ? sumY / ties : ey;
        if (best >= 23 && patternScore(bits, cx, cy, m.a, m.d, m.b, m.e) >= 23) {
            target.x = static_cast<float>(cx);
            target.y = static_cast<float>(cy);
            target.known = true;
        } else {
            target.x = static_cast<float>(ex);
            target.y = static_cast<float>(ey);
        }
        return true;
    };
    for (const auto& [i, j] : order)
        if (!place(at(i, j), 5, false)) return Ref<BitMatrix>();
    // The patterns not seen, again from the seen ones all around them: an
    // estimate between neighbours is far closer than one beyond them.
    for (const auto& [i, j] : order)
        if (!at(i, j).known) place(at(i, j), 6, true);
    int found = 0;
    for (const auto& [i, j] : order) found += at(i, j).known ? 1 : 0;
    if (found * 2 < static_cast<int>(order.size())) return Ref<BitMatrix>();

    // Every module through the map of its cell; modules beyond the outer
    // anchors use the nearest cell.
    std::vector<int> cellOfModule(static_cast<std::size_t>(dimension));
    for (int k = 0; k < dimension; ++k) {
        int c = 0;
        while (c < n - 2 && static_cast<float>(k) >= static_cast<float>(centers[static_cast<std::size_t>(c + 1)])) ++c;
        cellOfModule[static_cast<std::size_t>(k)] = c;
    }
    Ref<BitMatrix> grid(new BitMatrix(dimension));
    const int w = bits.getWidth(), h = bits.getHeight();
    // With the grey picture, each module's grey at its centre; classified
    // after all modules are placed.
    std::shared_ptr<SmartArray<char>> pixels;
    if (grey != nullptr && grey->getWidth() == w && grey->getHeight() == h) pixels = grey->getMatrix();
    std::vector<float> level(pixels ? static_cast<std::size_t>(dimension) * dimension : 0);
    auto greyAt = [&](float x, float y) {
        const auto* p = reinterpret_cast<const unsigned char*>(pixels->data());
        const float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(w - 1));
        const float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h - 1));
        const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
        const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const float ax = fx - x0, ay = fy - y0;
        auto v = [&](int xx, int yy) { return static_cast<float>(p[static_cast<std::size_t>(yy) * w + xx]); };
        return (v(x0, y0) * (1 - ax) + v(x1, y0) * ax) * (1 - ay) + (v(x0, y1) * (1 - ax) + v(x1, y1) * ax) * ay;
    };
    SmartArray<float> points(2 * dimension);
    for (int cj = 0; cj < n - 1; ++cj) {
        for (int ci = 0; ci < n - 1; ++ci) {
            const Anchor& a = at(ci, cj);
            const Anchor& b = at(ci + 1, cj);
            const Anchor& c = at(ci + 1, cj + 1);
            const Anchor& d = at(ci, cj + 1);
            Ref<PerspectiveTransform> t = PerspectiveTransform::quadrilateralToQuadrilateral(
                a.gx, a.gy, b.gx, b.gy, c.gx, c.gy, d.gx, d.gy, a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
            for (int y = 0; y < dimension; ++y) {
                if (cellOfModule[static_cast<std::size_t>(y)] != cj) continue;
                int count = 0;
                for (int x = 0; x < dimension; ++x) {
                    if (cellOfModule[static_cast<std::size_t>(x)] != ci) continue;
                    points[2 * count] = static_cast<float>(x) + 0.5f;
                    points[2 * count + 1] = static_cast<float>(y) + 0.5f;
                    ++count;
                }
                if (count == 0) continue;
                SmartArray<float> row(2 * count);
                for (int k = 0; k < 2 * count; ++k) row[k] = points[k];
                t->transformPoints(row);
                int k = 0;
                for (int x = 0; x < dimension; ++x) {
                    if (cellOfModule[static_cast<std::size_t>(x)] != ci) continue;
                    const float px = row[2 * k], py = row[2 * k + 1];
                    ++k;
                    if (!(px >= 0.0f && py >= 0.0f && px < static_cast<float>(w) && py < static_cast<float>(h)))
                        return Ref<BitMatrix>();
                    if (!level.empty())
                        level[static_cast<std::size_t>(y) * dimension + x] = greyAt(px, py);
                    else if (bits.get(static_cast<int>(px), static_cast<int>(py)))
                        grid->set(x, y);
                }
            }
        }
    }
    if (!level.empty()) classify(level, dimension, *grid);
    if (outer != nullptr) {
        const Anchor& br = at(n - 1, n - 1);
        *outer = PerspectiveTransform::quadrilateralToQuadrilateral(
            3.5f, 3.5f, far, 3.5f, br.gx, br.gy, 3.5f, far, topLeft.getX(), topLeft.getY(), topRight.getX(),
            topRight.getY(), br.x, br.y, bottomLeft.getX(), bottomLeft.getY());
    }
    return grid;
}

}  // namespace zxing::qrcode
