#include "zxing/aztec/detector/Detector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/Exception.h"
#include "zxing/common/GenericGF.h"
#include "zxing/common/GridSampler.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/ReedSolomonDecoder.h"
#include "zxing/common/detector/WhiteRectangleDetector.h"

namespace zxing::aztec {

namespace {

// Rounds half up by truncation, as every position in the walks does.
int roundToInt(float v) { return static_cast<int>(v + 0.5f); }

constexpr float kQuarterPi = 0.785398163f;
constexpr float kHalfPi = 1.570796327f;

// Variations of the measured module size and turn tried on a turned symbol.
constexpr float kModuleScales[] = {1.0f, 0.98f, 1.02f, 0.96f, 1.04f, 0.94f, 1.06f, 0.92f, 1.08f};
constexpr float kTurnStep = 0.0131f;  // 0.75 degrees

// Rays cast from the centre to measure the bull's eye's turn.
constexpr int kRays = 72;

// Orientation-mark patterns of the twelve corner bits, one per rotation.
constexpr int kExpectedCornerBits[4] = {0xEE0, 0x1DC, 0x83B, 0x707};

Ref<Point> centreOf(const std::vector<Ref<ResultPoint>>& pts) {
    // Sum in the order A, D, B, C.
    float cx = (pts[0]->getX() + pts[3]->getX() + pts[1]->getX() + pts[2]->getX()) * 0.25f;
    float cy = (pts[0]->getY() + pts[3]->getY() + pts[1]->getY() + pts[2]->getY()) * 0.25f;
    return Ref<Point>(new Point(roundToInt(cx), roundToInt(cy)));
}

// Plane geometry for the readings in perspective, in doubles.
struct Vec2 {
    double x;
    double y;
};

// A line n . p = c with a unit normal n.
struct Line {
    double nx = 0.0;
    double ny = 0.0;
    double c = 0.0;
    double at(const Vec2& p) const { return nx * p.x + ny * p.y - c; }
};

// The total-least-squares line through the points (at least two).
bool fitLine(const std::vector<Vec2>& pts, Line& out) {
    if (pts.size() < 2) return false;
    double mx = 0.0;
    double my = 0.0;
    for (const Vec2& p : pts) {
        mx += p.x;
        my += p.y;
    }
    mx /= static_cast<double>(pts.size());
    my /= static_cast<double>(pts.size());
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (const Vec2& p : pts) {
        sxx += (p.x - mx) * (p.x - mx);
        sxy += (p.x - mx) * (p.y - my);
        syy += (p.y - my) * (p.y - my);
    }
    // The normal is the direction of least spread.
    const double theta = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    out.nx = -std::sin(theta);
    out.ny = std::cos(theta);
    out.c = out.nx * mx + out.ny * my;
    return sxx + syy > 0.0;
}

// Fits, then refits twice on the points within tol of the line.
bool fitLineRobust(const std::vector<Vec2>& pts, double tol, Line& out) {
    if (!fitLine(pts, out)) return false;
    for (int round = 0; round < 2; ++round) {
        std::vector<Vec2> near;
        for (const Vec2& p : pts)
            if (std::fabs(out.at(p)) <= tol) near.push_back(p);
        if (near.size() < std::max<std::size_t>(3, pts.size() / 2)) return false;
        if (!fitLine(near, out)) return false;
    }
    return true;
}

bool intersect(const Line& a, const Line& b, Vec2& p) {
    const double det = a.nx * b.ny - a.ny * b.nx;
    // Lines less than about six degrees apart meet nowhere useful.
    if (std::fabs(det) < 0.1) return false;
    p.x = (a.c * b.ny - a.ny * b.c) / det;
    p.y = (a.nx * b.c - a.c * b.nx) / det;
    return true;
}

// The projective map taking each from[i] to to[i], least squares over four
// or more pairs, both sides normalised about their means for conditioning.
bool fitProjective(const std::vector<Vec2>& from, const std::vector<Vec2>& to, double m[9]) {
    const std::size_t n = from.size();
    if (n < 4 || to.size() != n) return false;
    auto normaliser = [n](const std::vector<Vec2>& v, double& mx, double& my, double& scale) {
        mx = 0.0;
        my = 0.0;
        for (const Vec2& p : v) {
            mx += p.x;
            my += p.y;
        }
        mx /= static_cast<double>(n);
        my /= static_cast<double>(n);
        double spread = 0.0;
        for (const Vec2& p : v) spread += std::hypot(p.x - mx, p.y - my);
        spread /= static_cast<double>(n);
        scale = spread > 0.0 ? 1.0 / spread : 0.0;
        return spread > 0.0;
    };
    double fx;
    double fy;
    double fs;
    double tx;
    double ty;
    double ts;
    if (!normaliser(from, fx, fy, fs) || !normaliser(to, tx, ty, ts)) return false;
    // Normal equations of h0..h7 with h8 = 1.
    double a[8][9] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const double u = (from[i].x - fx) * fs;
        const double v = (from[i].y - fy) * fs;
        const double x = (to[i].x - tx) * ts;
        const double y = (to[i].y - ty) * ts;
        const double rows[2][9] = {{u, v, 1.0, 0.0, 0.0, 0.0, -u * x, -v * x, x},
                                   {0.0, 0.0, 0.0, u, v, 1.0, -u * y, -v * y, y}};
        for (const auto& r : rows)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 9; ++k) a[j][k] += r[j] * r[k];
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col)
            for (int k = 0; k < 9; ++k) std::swap(a[pivot][k], a[col][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == col) continue;
            const double f = a[r][col] / a[col][col];
            for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
        }
    }
    double h[9];
    for (int j = 0; j < 8; ++j) h[j] = a[j][8] / a[j][j];
    h[8] = 1.0;
    // m = T_to^-1 * h * T_from.
    const double tFrom[9] = {fs, 0.0, -fx * fs, 0.0, fs, -fy * fs, 0.0, 0.0, 1.0};
    const double tToInv[9] = {1.0 / ts, 0.0, tx, 0.0, 1.0 / ts, ty, 0.0, 0.0, 1.0};
    double hf[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            hf[3 * r + c] = 0.0;
            for (int k = 0; k < 3; ++k) hf[3 * r + c] += h[3 * r + k] * tFrom[3 * k + c];
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            m[3 * r + c] = 0.0;
            for (int k = 0; k < 3; ++k) m[3 * r + c] += tToInv[3 * r + k] * hf[3 * k + c];
        }
    return true;
}

// The corners of a square about the origin in module coordinates, in the
// order of increasing angle.
constexpr double kCornerSigns[4][2] = {{1.0, 1.0}, {-1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.0}};

constexpr double kTwoPi = 6.283185307179586;

// Ring edges a projective fit of the bull's eye uses at most: out to 5.5
// modules, inside a full-range bull's eye.
constexpr int kMaxRingEdges = 5;

double wrapAngle(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0.0 ? a + kTwoPi : a;
}

}  // namespace

Detector::Detector(Ref<BitMatrix> img) : image(img), width(img->getWidth()), height(img->getHeight()) {}

Ref<AztecDetectorResult> Detector::detect(bool isMirror) {
    alternatives.clear();
    Ref<Point> center = getMatrixCenter();
    std::vector<Ref<Point>> corners;
    try {
        corners = getBullEyeCornerPoints(center);
        if (isMirror) std::swap(corners[0], corners[2]);
        extractParameters(corners);
        // The bull's eye spans a few modules only: far from it, in
        // perspective or on a large symbol, the symbol's own edges place the
        // modules better.
        addAlternative(corners, true);
        const float midX = (corners[0]->x + corners[1]->x + corners[2]->x + corners[3]->x) * 0.25f;
        const float midY = (corners[0]->y + corners[1]->y + corners[2]->y + corners[3]->y) * 0.25f;
        const Ref<Point> walkedMiddle(new Point(midX, midY));
        alternatives.emplace_back([this, center, walkedMiddle, isMirror]() {
            // In perspective the walk may read the mode message and still
            // place the modules far off.
            std::vector<Ref<Point>> middles = bullEyeCandidates(center);
            middles.insert(middles.begin(), walkedMiddle);
            return readProjectiveAround(middles, isMirror);
        });
    } catch (const std::exception&) {
        // The diagonal walk meets the rings' corners only on an upright
        // symbol, and even then can miss a ring. Measure the bull's eye
        // instead and read toward its corners: around the points where
        // lines cross the rings evenly (the centre found from the symbol's
        // outline is only near the middle of a turned symbol), else around
        // that centre when the rings alternate there.
        bool read = false;
        auto readAround = [&](const BullEyeFit& fit) {
            // The module size and turn are measured to a few percent and
            // about a degree, too roughly to tell a compact bull's eye from
            // a full-range one by its outer rings: the mode message,
            // corrected over GF(16), confirms the reading of the first
            // variation that passes. Full range first: read as compact, its
            // light fifth ring gives an all-zero message, which corrects.
            for (int rings : {7, 5}) {
                for (float scale : kModuleScales) {
                    for (float turn : {0.0f, -kTurnStep, kTurnStep}) {
                        nbCenterLayers = rings;
                        compact = rings == 5;
                        BullEyeFit varied = fit;
                        varied.module *= scale;
                        varied.direction += turn;
                        corners = getTurnedBullEyeCornerPoints(varied);
                        if (isMirror) std::swap(corners[0], corners[2]);
                        try {
                            extractParameters(corners);
                        } catch (const std::exception&) {
                            continue;
                        }
                        read = true;
                        // The bull's eye spans a few modules only: the size
                        // now known, the symbol's own edges give the module
                        // size and centre far more closely.
                        // The turn they give is noisier: the reading without
                        // it, and the bull's eye's own, stay as alternatives
                        // for the reader.
                        auto cornersOf = [&](const BullEyeFit& f) {
                            std::vector<Ref<Point>> c = getTurnedBullEyeCornerPoints(f);
                            if (isMirror) std::swap(c[0], c[2]);
                            return c;
                        };
                        const std::vector<Ref<Point>> measured = corners;
                        BullEyeFit sides = varied;
                        if (fitToSymbolEdges(sides, false)) addAlternative(cornersOf(sides), false);
                        addAlternative(measured, false);
                        if (fitToSymbolEdges(varied, true)) {
                            fitToSymbolEdges(varied, true);
                            std::vector<Ref<Point>> refined = cornersOf(varied);
                            try {
                                extractParameters(refined);
                                corners = refined;
                            } catch (const std::exception&) {
                                extractParameters(corners);
                            }
                        }
                        addAlternative(corners, true);
                        break;
                    }
                    if (read) break;
                }
                if (read) break;
            }
        };
        // Fitted once each, and only as far as needed.
        std::vector<Ref<Point>> middles = bullEyeCandidates(center);
        if (pixel(roundToInt(center->x), roundToInt(center->y))) middles.push_back(center);
        std::vector<BullEyeFit> fits(middles.size());
        std::vector<bool> fitted(middles.size(), false);
        auto fitAt = [&](std::size_t i) -> const BullEyeFit& {
            if (!fitted[i]) {
                fits[i] = fitBullEye(middles[i]);
                fitted[i] = true;
            }
            return fits[i];
        };
        for (std::size_t i = 0; i < middles.size() && !read; ++i)
            if (fitAt(i).found && turnedRingsAlternate(fits[i])) readAround(fits[i]);
        if (read) {
            // In perspective the square's reading may still place the
            // modules off: the projective ones, fitted only when they fail.
            alternatives.emplace_back([this, middles, isMirror]() { return readProjectiveAround(middles, isMirror); });
        } else {
            // Rings that do not alternate as a square's would: perhaps a
            // bull's eye in perspective. The first reading whose symbol
            // edges are found, else the first that reads the mode message
            // sampled from the bull's eye alone.
            std::vector<Ref<Point>> ringOnly;
            bool ringCompact = false;
            int ringRings = 0;
            for (std::size_t i = 0; i < middles.size(); ++i) {
                if (!fitAt(i).found) continue;
                int attempt = 0;
                while (readProjective(fits[i], isMirror, corners, attempt)) {
                    try {
                        Ref<AztecDetectorResult> result = resultFromSymbolCorners(corners);
                        const std::vector<Ref<Point>> others(middles.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                             middles.end());
                        if (!others.empty())
                            alternatives.emplace_back(
                                [this, others, isMirror]() { return readProjectiveAround(others, isMirror); });
                        return result;
                    } catch (const std::exception&) {
                        if (ringOnly.empty()) {
                            ringOnly = corners;
                            ringCompact = compact;
                            ringRings = nbCenterLayers;
                        }
                    }
                }
            }
            if (!ringOnly.empty()) {
                compact = ringCompact;
                nbCenterLayers = ringRings;
                extractParameters(ringOnly);
                return resultFor(ringOnly);
            }
            throw;
        }
    }

    return resultFor(corners);
}

void Detector::addAlternative(const std::vector<Ref<Point>>& ringCorners, bool throughSymbolCorners) {
    const bool isCompact = compact;
    const int rings = nbCenterLayers;
    alternatives.emplace_back([this, ringCorners, isCompact, rings, throughSymbolCorners]() {
        compact = isCompact;
        nbCenterLayers = rings;
        extractParameters(ringCorners);
        return throughSymbolCorners ? resultFromSymbolCorners(ringCorners) : resultFor(ringCorners);
    });
}

bool Detector::readProjective(const BullEyeFit& fit, bool isMirror, std::vector<Ref<Point>>& corners, int& next) {
    // A full-range bull's eye has two more rings to fit, further out and
    // so nearer the ring the mode message is on; a compact one does not.
    // Each fitted to the middles of its rings, else to their edges: on
    // small modules either can miss.
    struct Attempt {
        int edges;
        bool middles;
        int rings;
    };
    constexpr Attempt kAttempts[] = {{kMaxRingEdges, true, 7}, {kMaxRingEdges, false, 7}, {3, true, 7},
                                     {3, true, 5},             {3, false, 7},             {3, false, 5}};
    Projective p;
    int fitted = -1;  // the attempt whose fit p holds
    bool fits = false;
    for (int attempt = next; attempt < 6; ++attempt) {
        const Attempt& a = kAttempts[attempt];
        if (fitted < 0 || kAttempts[fitted].edges != a.edges || kAttempts[fitted].middles != a.middles) {
            fitted = attempt;
            fits = fitBullEyeProjective(fit, a.edges, a.middles, p);
        }
        if (!fits) continue;
        const int rings = a.rings;
        nbCenterLayers = rings;
        compact = rings == 5;
        std::vector<Ref<Point>> c = projectiveBullEyeCornerPoints(p);
        // The ring's modules sampled through the map itself: in perspective
        // they are not evenly spaced between its corners.
        double q[4][2];
        for (int f = 0; f < 4; ++f) {
            q[f][0] = rings * kCornerSigns[f][0];
            q[f][1] = rings * kCornerSigns[f][1];
        }
        if (isMirror) {
            std::swap(c[0], c[2]);
            std::swap(q[0], q[2]);
        }
        const int length = 2 * rings;
        int sides[4] = {0, 0, 0, 0};
        for (int f = 0; f < 4; ++f) {
            const double* from = q[f];
            const double* to = q[(f + 1) % 4];
            for (int i = 0; i < length; ++i) {
                const double t = static_cast<double>(i) / length;
                double x = 0.0;
                double y = 0.0;
                p.map(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, x, y);
                if (pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))))
                    sides[f] |= 1 << (length - 1 - i);
            }
        }
        try {
            readModeMessage(sides);
        } catch (const std::exception&) {
            continue;
        }
        corners = c;
        next = attempt + 1;
        return true;
    }
    next = 6;
    return false;
}

Ref<AztecDetectorResult> Detector::readProjectiveAround(const std::vector<Ref<Point>>& middles, bool isMirror) {
    for (const Ref<Point>& middle : middles) {
        const BullEyeFit fit = fitBullEye(middle);
        if (!fit.found) continue;
        std::vector<Ref<Point>> c;
        int attempt = 0;
        while (readProjective(fit, isMirror, c, attempt)) {
            try {
                return resultFromSymbolCorners(c);
            } catch (const std::exception&) {
            }
        }
    }
    throw NotFoundException("no reading in perspective");
}

Ref<AztecDetectorResult> Detector::resultFor(const std::vector<Ref<Point>>& corners) {
    auto rp = [&](int i) {
        const Ref<Point>& p = corners[static_cast<std::size_t>((shift + i) % 4)];
        return Ref<ResultPoint>(new ResultPoint(p->x, p->y));
    };
    Ref<BitMatrix> bits = sampleGrid(image, rp(0), rp(1), rp(2), rp(3));

    std::vector<Ref<ResultPoint>> matrixCorners = getMatrixCornerPoints(corners);
    ArrayRef<Ref<ResultPoint>> points(static_cast<int>(matrixCorners.size()));
    for (int i = 0; i < points.size(); i++) points[i] = matrixCorners[static_cast<std::size_t>(i)];
    return Ref<AztecDetectorResult>(new AztecDetectorResult(bits, points, compact, nbDataBlocks, nbLayers));
}

Ref<AztecDetectorResult> Detector::resultFromSymbolCorners(const std::vector<Ref<Point>>& ringCorners) {
    std::vector<std::array<float, 8>> found;
    if (!findSymbolCorners(ringCorners, found)) throw NotFoundException("symbol edges not found");
    // The next best readings of the edges wait for the reader after the
    // others queued so far.
    const bool isCompact = compact;
    const int rings = nbCenterLayers;
    const int turn = shift;
    const int layers = nbLayers;
    const int blocks = nbDataBlocks;
    for (std::size_t k = 1; k < found.size(); ++k) {
        const std::array<float, 8> c = found[k];
        alternatives.emplace_back([this, c, isCompact, rings, turn, layers, blocks]() {
            compact = isCompact;
            nbCenterLayers = rings;
            shift = turn;
            nbLayers = layers;
            nbDataBlocks = blocks;
            return resultThroughCorners(c);
        });
    }
    return resultThroughCorners(found.front());
}

Ref<AztecDetectorResult> Detector::resultThroughCorners(const std::array<float, 8>& c) {
    const float dim = static_cast<float>(getDimension());
    Ref<PerspectiveTransform> transform = PerspectiveTransform::quadrilateralToQuadrilateral(
        0.0f, 0.0f, dim, 0.0f, dim, dim, 0.0f, dim, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    Ref<BitMatrix> bits =
        GridSampler::getInstance().sampleGrid(image, getDimension(), getDimension(), transform, false);
    ArrayRef<Ref<ResultPoint>> points(4);
    for (int i = 0; i < 4; i++) points[i] = Ref<ResultPoint>(new ResultPoint(c[2 * i], c[2 * i + 1]));
    return Ref<AztecDetectorResult>(new AztecDetectorResult(bits, points, compact, nbDataBlocks, nbLayers));
}

Ref<AztecDetectorResult> Detector::alternative(std::size_t k) {
    // A copy: running it may queue more.
    const std::function<Ref<AztecDetectorResult>()> read = alternatives.at(k);
    return read();
}

Ref<Point> Detector::getMatrixCenter() {
    std::vector<Ref<ResultPoint>> pts;
    auto walkAround = [&](int cx, int cy) {
        pts.clear();
        const int d[4][2] = {{7, -7}, {7, 7}, {-7, 7}, {-7, -7}};
        for (const auto& s : d) {
            Ref<Point> p = getFirstDifferent(Ref<Point>(new Point(cx + s[0], cy + s[1])), false, s[0] > 0 ? 1 : -1,
                                             s[1] > 0 ? 1 : -1);
            pts.push_back(Ref<ResultPoint>(new ResultPoint(p->x, p->y)));
        }
    };

    try {
        WhiteRectangleDetector wrd(image);
        pts = wrd.detect();
    } catch (const std::exception&) {
        walkAround(width / 2, height / 2);
    }
    Ref<Point> first = centreOf(pts);
    const int cx = static_cast<int>(first->x);
    const int cy = static_cast<int>(first->y);

    try {
        WhiteRectangleDetector wrd(image, 15, cx, cy);
        pts = wrd.detect();
    } catch (const NotFoundException&) {
        walkAround(cx, cy);
    }
    return centreOf(pts);
}

std::vector<Ref<Point>> Detector::getBullEyeCornerPoints(Ref<Point> center) {
    Ref<Point> pa = center, pb = center, pc = center, pd = center;
    bool color = true;
    for (nbCenterLayers = 1; nbCenterLayers < 9; nbCenterLayers++) {
        Ref<Point> qa = getFirstDifferent(pa, color, 1, -1);
        Ref<Point> qb = getFirstDifferent(pb, color, 1, 1);
        Ref<Point> qc = getFirstDifferent(pc, color, -1, 1);
        Ref<Point> qd = getFirstDifferent(pd, color, -1, -1);

        const int n = nbCenterLayers;
        if (n > 2) {
            // Each ring adds two modules to the side: the walk stops when the
            // next one grows out of proportion or stops being square.
            float ratio = distance(qd, qa) * static_cast<float>(n) / (distance(pd, pa) * static_cast<float>(n + 2));
            if (ratio < 0.75f || ratio > 1.25f) break;
            if (!isSquare(qa, qb, qc, qd)) break;
            if (!isWhiteOrBlackRectangle(qa, qb, qc, qd) && (n == 5 || n == 7)) break;
        }
        pa = qa;
        pb = qb;
        pc = qc;
        pd = qd;
        color = !color;
    }

    if (nbCenterLayers != 5 && nbCenterLayers != 7) throw ReaderException("encountered wrong bullseye ring count");
    compact = nbCenterLayers == 5;

    std::vector<Ref<Point>> inner = {
        Ref<Point>(new Point(pa->x + 0.5f, pa->y - 0.5f)), Ref<Point>(new Point(pb->x + 0.5f, pb->y + 0.5f)),
        Ref<Point>(new Point(pc->x - 0.5f, pc->y + 0.5f)), Ref<Point>(new Point(pd->x - 0.5f, pd->y - 0.5f))};
    return expandSquare(inner, static_cast<float>(2 * nbCenterLayers - 3), static_cast<float>(2 * nbCenterLayers));
}

bool Detector::ringsAcross(const Ref<Point>& p, float ux, float uy, float& offset, float& unit, bool preferExtended) {
    // Colour runs along the line through p, as (start, length, dark).
    const int reach = std::min(std::max(width, height) / 2, 200);
    struct Run {
        int start;
        int length;
        bool dark;
    };
    std::vector<Run> runs;
    runs.reserve(64);
    for (int t = -reach; t <= reach; ++t) {
        const bool c = pixel(roundToInt(p->x + ux * static_cast<float>(t)), roundToInt(p->y + uy * static_cast<float>(t)));
        if (runs.empty() || runs.back().dark != c)
            runs.push_back({t, 1, c});
        else
            runs.back().length++;
    }
    // A line through the middle of the bull's eye crosses every ring at the
    // same width, whatever the turn: nine runs, dark at both ends and in the
    // middle. The outermost two may merge with dark modules beyond.
    bool found = false;
    float bestScore = 0.0f;
    for (std::size_t i = 1; i + 9 < runs.size(); ++i) {
        if (!runs[i].dark) continue;
        float sum = 0.0f;
        for (std::size_t k = i + 1; k < i + 8; ++k) sum += static_cast<float>(runs[k].length);
        const float u = sum / 7.0f;
        // Rings under two pixels wide are noise, or a symbol too fine to
        // read turned.
        if (u < 2.0f) continue;
        bool even = true;
        for (std::size_t k = i; k < i + 9 && even; ++k) {
            const float r = static_cast<float>(runs[k].length) / u;
            const bool end = k == i || k == i + 8;
            even = r > 0.5f && (end || r < 1.5f);
        }
        if (!even) continue;
        // A full-range bull's eye has thirteen runs, so nine even ones also
        // appear two rings off its middle: the middle window is the one that
        // extends evenly on both sides.
        int extent = 0;
        while (i >= static_cast<std::size_t>(2 * extent + 2) && i + 10 + 2 * static_cast<std::size_t>(extent) < runs.size()) {
            bool more = true;
            for (std::size_t k : {i - 2 * extent - 2, i - 2 * extent - 1, i + 9 + 2 * extent, i + 10 + 2 * extent}) {
                const float r = static_cast<float>(runs[k].length) / u;
                more = more && r > 0.5f && r < 1.5f;
            }
            if (!more) break;
            ++extent;
        }
        const Run& middle = runs[i + 4];
        const float centre = static_cast<float>(middle.start) + 0.5f * static_cast<float>(middle.length - 1);
        // Nearest to p wins; with preferExtended, a window that extends
        // counts two units nearer for each pair of runs it extends by.
        const float score = std::fabs(centre) / u - (preferExtended ? 2.0f * static_cast<float>(extent) : 0.0f);
        if (!found || score < bestScore) {
            offset = centre;
            unit = u;
            bestScore = score;
            found = true;
        }
    }
    return found;
}

std::vector<Ref<Point>> Detector::bullEyeCandidates(Ref<Point> near) {
    // Lines in four directions, stepping away from the estimate: where one
    // crosses nine even runs, the line across it through their middle
    // gives the other coordinate. Data modules mimic the rings along a line
    // now and then, so each point is kept only when lines in at least
    // three of the four directions cross even runs centred on it.
    constexpr std::size_t kMaxPoints = 24;
    const float d = 0.70710678f;
    const float directions[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {d, d}, {d, -d}};
    const int span = std::min(std::max(4, std::min(width, height) / 4), 40);
    std::vector<Ref<Point>> points;
    for (int off = 0; off <= span && points.size() < kMaxPoints; off = off <= 0 ? 1 - off : -off) {
        for (const auto& u : directions) {
            const float px = -u[1];
            const float py = u[0];
            Ref<Point> start(new Point(near->x + px * static_cast<float>(off), near->y + py * static_cast<float>(off)));
            float along = 0.0f;
            float across = 0.0f;
            float unit = 0.0f;
            if (!ringsAcross(start, u[0], u[1], along, unit, true)) continue;
            Ref<Point> middle(new Point(start->x + u[0] * along, start->y + u[1] * along));
            if (!ringsAcross(middle, px, py, across, unit, true)) continue;
            Ref<Point> c(new Point(middle->x + px * across, middle->y + py * across));
            bool known = false;
            for (const Ref<Point>& o : points) known = known || distance(o, c) < 2.0f;
            if (!known) points.push_back(c);
            if (points.size() >= kMaxPoints) break;
        }
    }
    struct Scored {
        Ref<Point> p;
        int lines;
        float away;
    };
    std::vector<Scored> kept;
    for (const Ref<Point>& c : points) {
        int lines = 0;
        // The middle module of a bull's eye is dark.
        if (!pixel(roundToInt(c->x), roundToInt(c->y))) continue;
        for (const auto& u : directions) {
            float offset = 0.0f;
            float unit = 0.0f;
            if (ringsAcross(c, u[0], u[1], offset, unit, false) && std::fabs(offset) <= std::max(1.5f, 0.5f * unit))
                ++lines;
        }
        if (lines >= 3) kept.push_back({c, lines, distance(c, near)});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) {
        return a.lines != b.lines ? a.lines > b.lines : a.away < b.away;
    });
    // The best few: each costs a fit.
    std::vector<Ref<Point>> out;
    for (const Scored& k : kept)
        if (out.size() < 4) out.push_back(k.p);
    return out;
}

namespace {

// Along ray phi, how far a square ring whose corners point in direction a
// lies, in units of its half side: 1 / cos of the angle to the nearest
// side's normal.
float squareReach(float phi, float a) {
    const float psi = std::fmod(phi - a + 8.0f * kHalfPi, kHalfPi) - kQuarterPi;
    return 1.0f / std::cos(psi);
}

float median(std::vector<float> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}


}  // namespace

bool Detector::Projective::map(double u, double v, double& x, double& y) const {
    const double w = m[6] * u + m[7] * v + m[8];
    if (!(std::fabs(w) > 1e-9)) return false;
    x = (m[0] * u + m[1] * v + m[2]) / w;
    y = (m[3] * u + m[4] * v + m[5]) / w;
    return true;
}

bool Detector::fitBullEyeProjective(const BullEyeFit& start, int edgeCount, bool middles, Projective& out) {
    // Positions here have pixel i spanning [i, i + 1); the fits' centres
    // are pixel indices.
    auto dark = [this](double x, double y) {
        return pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    };
    double ox = start.x + 0.5;
    double oy = start.y + 0.5;
    double dirs[4];
    for (int f = 0; f < 4; ++f) dirs[f] = start.direction + f * kHalfPi;
    const double module = start.module;
    // A ring's edge lies at most this far out along a ray, even foreshortened
    // on one side and stretched on the other.
    const double reach = (2.5 * edgeCount + 1.5) * module + 4.0;
    Projective h;
    bool fitted = false;
    for (int round = 0; round < 3; ++round) {
        if (!dark(ox, oy)) return false;
        double bounds[5] = {0.0, 0.0, 0.0, 0.0, kTwoPi};
        for (int f = 1; f < 4; ++f) {
            bounds[f] = wrapAngle(dirs[f] - dirs[0]);
            if (bounds[f] <= bounds[f - 1]) return false;
        }
        // Along each ray, the edges at 1.5, 2.5, ... modules from the
        // middle, sorted by the side the ray meets; rays near a corner meet
        // rounded pixels and are left out.
        std::vector<Vec2> edges[kMaxRingEdges][4];
        for (int r = 0; r < kRays; ++r) {
            const double phi = r * (kTwoPi / kRays);
            const double rel = wrapAngle(phi - dirs[0]);
            int side = 0;
            while (side < 3 && rel >= bounds[side + 1]) ++side;
            const double width = bounds[side + 1] - bounds[side];
            if (rel < bounds[side] + 0.18 * width || rel > bounds[side + 1] - 0.18 * width) continue;
            const double ux = std::cos(phi);
            const double uy = std::sin(phi);
            double found[kMaxRingEdges];
            int changes = 0;
            bool colour = true;
            for (double d = 0.5; d < reach && changes < edgeCount + 1; d += 0.5) {
                const bool c = dark(ox + ux * d, oy + uy * d);
                if (c == colour) continue;
                colour = c;
                if (++changes >= 2) found[changes - 2] = d - 0.25;
            }
            if (changes < edgeCount + 1) continue;
            for (int k = 0; k < edgeCount; ++k) edges[k][side].push_back({ox + ux * found[k], oy + uy * found[k]});
        }
        // The corners of each edge's square, or of the middle of each ring
        // between two edges: a binariser that grows dark moves a ring's two
        // edges apart or together by as much, leaving its middle in place.
        std::vector<Vec2> from;
        std::vector<Vec2> to;
        Vec2 previous[4];
        for (int k = 0; k < edgeCount; ++k) {
            Line lines[4];
            for (int f = 0; f < 4; ++f)
                if (edges[k][f].size() < 4 || !fitLineRobust(edges[k][f], 0.35 * module + 0.5, lines[f])) return false;
            for (int f = 0; f < 4; ++f) {
                Vec2 corner;
                if (!intersect(lines[(f + 3) % 4], lines[f], corner)) return false;
                if (!middles) {
                    const double half = k + 1.5;
                    from.push_back({half * kCornerSigns[f][0], half * kCornerSigns[f][1]});
                    to.push_back(corner);
                } else if (k > 0) {
                    const double half = k + 1.0;
                    from.push_back({half * kCornerSigns[f][0], half * kCornerSigns[f][1]});
                    to.push_back({0.5 * (corner.x + previous[f].x), 0.5 * (corner.y + previous[f].y)});
                }
                previous[f] = corner;
            }
        }
        if (!fitProjective(from, to, h.m)) return false;
        fitted = true;
        double cx;
        double cy;
        if (!h.map(0.0, 0.0, cx, cy)) return false;
        for (int f = 0; f < 4; ++f) {
            double x;
            double y;
            if (!h.map(3.5 * kCornerSigns[f][0], 3.5 * kCornerSigns[f][1], x, y)) return false;
            dirs[f] = std::atan2(y - cy, x - cx);
        }
        const double moved = std::hypot(cx - ox, cy - oy);
        ox = cx;
        oy = cy;
        if (moved < 0.25) break;
    }
    if (!fitted) return false;
    // The rings sampled at module centres through the map alternate from
    // the dark middle out to the ring beyond the last edge fitted.
    for (int ring = 0; ring <= edgeCount + 1; ++ring) {
        int darkCount = 0;
        int total = 0;
        for (int t = -ring; t <= ring; ++t) {
            const double r = ring;
            const double q[4][2] = {{r, 1.0 * t}, {-r, 1.0 * t}, {1.0 * t, r}, {1.0 * t, -r}};
            for (const auto& p : q) {
                double x;
                double y;
                if (!h.map(p[0], p[1], x, y)) return false;
                darkCount += dark(x, y) ? 1 : 0;
                ++total;
            }
        }
        const double share = static_cast<double>(darkCount) / total;
        if (ring % 2 == 0 ? share < 0.85 : share > 0.15) return false;
    }
    out = h;
    return true;
}

std::vector<Ref<Point>> Detector::projectiveBullEyeCornerPoints(const Projective& p) const {
    std::vector<Ref<Point>> out;
    const double n = nbCenterLayers;
    for (const auto& s : kCornerSigns) {
        double x = 0.0;
        double y = 0.0;
        p.map(n * s[0], n * s[1], x, y);
        // Back to pixel indices, as the walks give them.
        out.push_back(Ref<Point>(new Point(static_cast<float>(x - 0.5), static_cast<float>(y - 0.5))));
    }
    return out;
}

bool Detector::findSymbolCorners(const std::vector<Ref<Point>>& ringCorners, std::vector<std::array<float, 8>>& out) {
    out.clear();
    auto dark = [this](double x, double y) {
        return pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    };
    const int dimension = getDimension();
    const double dim = dimension;
    const double low = 0.5 * dim - nbCenterLayers;
    const double high = 0.5 * dim + nbCenterLayers;
    // Grid coordinates: module (i, j) spans [i, i + 1) x [j, j + 1).
    const std::vector<Vec2> ringGrid = {{low, low}, {high, low}, {high, high}, {low, high}};
    std::vector<Vec2> ringImage;
    for (int i = 0; i < 4; ++i) {
        const Ref<Point>& p = ringCorners[static_cast<std::size_t>((shift + i) % 4)];
        ringImage.push_back({p->x + 0.5, p->y + 0.5});
    }
    const double ringModule = 0.5 * (std::hypot(ringImage[0].x - ringImage[2].x, ringImage[0].y - ringImage[2].y) +
                                     std::hypot(ringImage[1].x - ringImage[3].x, ringImage[1].y - ringImage[3].y)) /
                              (1.41421356 * 2.0 * nbCenterLayers);
    if (!(ringModule > 0.5)) return false;
    Projective g;
    if (!fitProjective(ringGrid, ringImage, g.m)) return false;
    const std::vector<Vec2> outerGrid = {{0.0, 0.0}, {dim, 0.0}, {dim, dim}, {0.0, dim}};

    struct Candidate {
        Line line;
        double share;  // score over points
    };
    struct Reading {
        std::vector<Vec2> corners;
        double cost;
    };
    // Twice: the second time along normals the first reading straightened.
    std::vector<Reading> readings;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Candidate> candidates[4];  // top, right, bottom, left
        for (int s = 0; s < 4; ++s) {
            // Along the normal through each half module of the side, from
            // outside where the side should be inward: past a light run of
            // a module and a quarter or more (the quiet zone; whatever lies
            // beyond it is skipped), the first dark pixel. Where the outer
            // layer is dark that is the side; elsewhere a point inside it.
            // The reach is wider the further the ring's reading is carried.
            const double reach = pass == 0 ? 3.0 + 0.15 * std::max(0.0, 0.5 * dim - nbCenterLayers - 4.0) : 3.0;
            std::vector<Vec2> pts;
            std::vector<double> modules;
            int rays = 0;
            Vec2 outward{0.0, 0.0};
            for (double t = 1.0; t <= dim - 1.0; t += 0.5) {
                Vec2 e;
                Vec2 n;
                switch (s) {
                    case 0: e = {t, 0.0}; n = {0.0, -1.0}; break;
                    case 1: e = {dim, t}; n = {1.0, 0.0}; break;
                    case 2: e = {t, dim}; n = {0.0, 1.0}; break;
                    default: e = {0.0, t}; n = {-1.0, 0.0}; break;
                }
                Vec2 a;
                Vec2 b;
                if (!g.map(e.x - reach * n.x, e.y - reach * n.y, a.x, a.y) ||
                    !g.map(e.x + reach * n.x, e.y + reach * n.y, b.x, b.y))
                    return false;
                const double length = std::hypot(b.x - a.x, b.y - a.y);
                const double modulePx = length / (2.0 * reach);
                if (!(modulePx > 0.5)) continue;
                outward.x += (b.x - a.x) / length;
                outward.y += (b.y - a.y) / length;
                const int steps = static_cast<int>(std::ceil(2.0 * length));
                const double needed = 1.25 * modulePx * 2.0;
                // Dark for four modules on end is no symbol's edge but
                // something beyond it, such as the black corners of a
                // turned crop.
                const double solid = 4.0 * modulePx * 2.0;
                auto darkAt = [&](int i) {
                    const double f = static_cast<double>(i) / steps;
                    return dark(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
                };
                // Beyond the picture nothing is known: no quiet zone there.
                auto inside = [&](int i) {
                    const double f = static_cast<double>(i) / steps;
                    const double x = a.x + (b.x - a.x) * f;
                    const double y = a.y + (b.y - a.y) * f;
                    return x >= 0.0 && y >= 0.0 && x < width && y < height;
                };
                int light = 0;
                int edge = -1;
                for (int i = steps; i >= 0; --i) {
                    if (!inside(i)) {
                        light = 0;
                        continue;
                    }
                    if (!darkAt(i)) {
                        ++light;
                        continue;
                    }
                    int run = 1;
                    while (i - run >= 0 && run < solid && darkAt(i - run)) ++run;
                    if (light >= needed && run < solid) {
                        edge = i;
                        break;
                    }
                    light = 0;
                    i -= run - 1;
                }
                // From inside outward, where the first such light run
                // begins: the same point, unless something dark lies
                // within reach beyond the quiet zone, where the look from
                // outside stops. The lines fitted choose.
                int inner = -1;
                light = 0;
                for (int i = 0; i <= steps && inner < 0; ++i) {
                    if (inside(i) && !darkAt(i)) {
                        if (++light >= needed && i + 1 - light > 0) inner = i + 1 - light;
                    } else {
                        light = 0;
                    }
                }
                if (edge < 0 && inner < 0) continue;
                ++rays;
                modules.push_back(modulePx);
                if (edge >= 0) {
                    const double f = (edge + 0.5) / steps;
                    pts.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
                }
                if (inner >= 0 && inner - 1 != edge) {
                    const double f = (inner - 0.5) / steps;
                    pts.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
                }
            }
            const std::size_t count = pts.size();
            if (rays < 8) return false;
            std::nth_element(modules.begin(), modules.begin() + static_cast<std::ptrdiff_t>(rays / 2), modules.end());
            const double modulePx = modules[static_cast<std::size_t>(rays / 2)];
            const double tol = 0.3 * modulePx + 0.4;
            // Lines through two of the points that many others lie on, with
            // few beyond: the outer layer is dark along a good part of every
            // side, but where it is light the next layer can line up too,
            // so the best few distinct lines are kept.
            const std::size_t stride = std::max<std::size_t>(1, count / 24);
            std::vector<std::pair<int, Line>> scored;
            for (std::size_t i = 0; i < count; i += stride) {
                for (std::size_t j = i + count / 4; j < count; j += stride) {
                    const double dx = pts[j].x - pts[i].x;
                    const double dy = pts[j].y - pts[i].y;
                    const double len = std::hypot(dx, dy);
                    if (!(len > 0.0)) continue;
                    Line l{-dy / len, dx / len, 0.0};
                    if (l.nx * outward.x + l.ny * outward.y < 0.0) {
                        l.nx = -l.nx;
                        l.ny = -l.ny;
                    }
                    l.c = l.nx * pts[i].x + l.ny * pts[i].y;
                    int score = 0;
                    for (const Vec2& p : pts) {
                        const double r = l.at(p);
                        // Beyond by about a module: the line is the next
                        // layer's. Further out lies what is beyond the
                        // quiet zone.
                        if (std::fabs(r) <= tol)
                            ++score;
                        else if (r > tol && r < 1.2 * modulePx)
                            score -= 2;
                    }
                    if (score >= std::max(6, rays * 3 / 10)) scored.emplace_back(score, l);
                }
            }
            using Scored = std::pair<int, Line>;
            std::stable_sort(scored.begin(), scored.end(),
                             [](const Scored& x, const Scored& y) { return x.first > y.first; });
            // Where a line crosses the side's two ends, to tell lines apart.
            Vec2 ends[2];
            for (int k = 0; k < 2; ++k) {
                const double along = k * dim;
                const Vec2 e = s == 0   ? Vec2{along, 0.0}
                               : s == 1 ? Vec2{dim, along}
                               : s == 2 ? Vec2{along, dim}
                                        : Vec2{0.0, along};
                if (!g.map(e.x, e.y, ends[k].x, ends[k].y)) return false;
            }
            for (const auto& sc : scored) {
                Line l = sc.second;
                for (int round = 0; round < 2; ++round) {
                    std::vector<Vec2> near;
                    for (const Vec2& p : pts)
                        if (std::fabs(l.at(p)) <= tol) near.push_back(p);
                    if (near.size() < 6 || !fitLine(near, l)) break;
                    if (l.nx * outward.x + l.ny * outward.y < 0.0) {
                        l.nx = -l.nx;
                        l.ny = -l.ny;
                        l.c = -l.c;
                    }
                }
                bool distinct = true;
                for (const Candidate& c : candidates[s])
                    distinct = distinct && (std::fabs(c.line.at(ends[0]) - l.at(ends[0])) > 0.5 * modulePx ||
                                            std::fabs(c.line.at(ends[1]) - l.at(ends[1])) > 0.5 * modulePx);
                if (!distinct) continue;
                candidates[s].push_back({l, static_cast<double>(sc.first) / static_cast<double>(rays)});
                if (candidates[s].size() >= 3) break;
            }
            if (candidates[s].empty()) return false;
        }
        // Every choice of one line per side, scored by how well its lines
        // hold the points and how closely the grid it gives puts the
        // mode-message ring where it was read.
        readings.clear();
        std::size_t pick[4];
        for (pick[0] = 0; pick[0] < candidates[0].size(); ++pick[0])
            for (pick[1] = 0; pick[1] < candidates[1].size(); ++pick[1])
                for (pick[2] = 0; pick[2] < candidates[2].size(); ++pick[2])
                    for (pick[3] = 0; pick[3] < candidates[3].size(); ++pick[3]) {
                        std::vector<Vec2> corners(4);
                        bool ok = true;
                        double share = 0.0;
                        for (int i = 0; i < 4 && ok; ++i) {
                            share += candidates[i][pick[i]].share;
                            ok = intersect(candidates[(i + 3) % 4][pick[(i + 3) % 4]].line, candidates[i][pick[i]].line,
                                           corners[static_cast<std::size_t>(i)]);
                        }
                        Projective h;
                        if (!ok || !fitProjective(outerGrid, corners, h.m)) continue;
                        double ringError = 0.0;
                        for (std::size_t i = 0; i < 4 && ok; ++i) {
                            double x;
                            double y;
                            ok = h.map(ringGrid[i].x, ringGrid[i].y, x, y);
                            const double miss = std::hypot(x - ringImage[i].x, y - ringImage[i].y);
                            ringError = std::max(ringError, miss / ringModule);
                        }
                        // Only a correction: the ring stays within a module
                        // and a half of where it was read.
                        if (!ok || ringError > 1.5) continue;
                        readings.push_back({corners, ringError - share});
                    }
        if (readings.empty()) return false;
        std::stable_sort(readings.begin(), readings.end(),
                         [](const Reading& x, const Reading& y) { return x.cost < y.cost; });
        if (!fitProjective(outerGrid, readings.front().corners, g.m)) return false;
    }
    // The best few, for the error correction to choose among.
    for (std::size_t k = 0; k < readings.size() && k < 3; ++k) {
        std::array<float, 8> c;
        for (std::size_t i = 0; i < 4; ++i) {
            c[2 * i] = static_cast<float>(readings[k].corners[i].x);
            c[2 * i + 1] = static_cast<float>(readings[k].corners[i].y);
        }
        out.push_back(c);
    }
    return true;
}

Detector::BullEyeFit Detector::fitBullEye(Ref<Point> center) {
    BullEyeFit fit;
    fit.x = center->x;
    fit.y = center->y;
    // Twice: the second time around the centre the first one corrected.
    for (int round = 0; round < 2; ++round) {
        // Along each ray, where the colour changes for the second, third and
        // fourth time: edges of rings at 1.5, 2.5 and 3.5 modules from the
        // middle, well inside the bull's eye and clear of the orientation
        // marks.
        struct Ray {
            float phi;
            float edges[3];
        };
        std::vector<Ray> rays;
        const bool centreColour = pixel(roundToInt(fit.x), roundToInt(fit.y));
        // Half-pixel steps out to 200 pixels: a bull's eye with modules of
        // up to 30 pixels or so.
        const int reach = std::min(2 * std::max(width, height), 400);
        for (int r = 0; r < kRays; ++r) {
            Ray ray{static_cast<float>(r) * (4.0f * kHalfPi / kRays), {0.0f, 0.0f, 0.0f}};
            const float ux = std::cos(ray.phi);
            const float uy = std::sin(ray.phi);
            int changes = 0;
            bool colour = centreColour;
            for (int t = 1; t < reach && changes < 4; ++t) {
                const float d = 0.5f * static_cast<float>(t);
                const bool c = pixel(roundToInt(fit.x + ux * d), roundToInt(fit.y + uy * d));
                if (c == colour) continue;
                colour = c;
                if (++changes >= 2) ray.edges[changes - 2] = d - 0.25f;
            }
            rays.push_back(changes == 4 ? ray : Ray{ray.phi, {-1.0f, -1.0f, -1.0f}});
        }
        std::vector<const Ray*> whole;
        for (const Ray& r : rays)
            if (r.edges[0] > 0.0f) whole.push_back(&r);
        if (whole.size() < static_cast<std::size_t>(kRays * 2 / 3)) return BullEyeFit{};

        // The direction whose square rings fit the edges best, the half side
        // of each ring taken as the median fit and each edge's miss capped
        // so that a stray module cannot outweigh the rest.
        std::vector<float> ratios(whole.size());
        std::vector<float> reaches(whole.size());
        auto errorAt = [&](float a, float sides[3]) {
            for (std::size_t r = 0; r < whole.size(); ++r) reaches[r] = squareReach(whole[r]->phi, a);
            float error = 0.0f;
            for (int k = 0; k < 3; ++k) {
                for (std::size_t r = 0; r < whole.size(); ++r) ratios[r] = whole[r]->edges[k] / reaches[r];
                sides[k] = median(ratios);
                if (!(sides[k] > 0.0f)) return -1.0f;
                for (std::size_t r = 0; r < whole.size(); ++r)
                    error += std::min(std::fabs(whole[r]->edges[k] - sides[k] * reaches[r]) / sides[k], 0.3f);
            }
            return error;
        };
        // Every two degrees, then every half degree around the best.
        float bestError = 0.0f;
        float bestSides[3] = {0.0f, 0.0f, 0.0f};
        fit.found = false;
        auto consider = [&](float a) {
            float sides[3];
            const float error = errorAt(a, sides);
            if (error < 0.0f) return;
            if (!fit.found || error < bestError) {
                fit.found = true;
                bestError = error;
                fit.direction = a;
                std::copy(sides, sides + 3, bestSides);
            }
        };
        const float coarse = kHalfPi / 45.0f;
        for (int step = 0; step < 45; ++step) consider(static_cast<float>(step) * coarse);
        if (!fit.found) return BullEyeFit{};
        const float around = fit.direction;
        for (int step = -3; step <= 3; ++step)
            if (step != 0) consider(std::fmod(around + static_cast<float>(step) * coarse * 0.25f + kHalfPi, kHalfPi));
        // Edges 2 and 4 are both light to dark outward, so a binariser's
        // bias cancels in their difference.
        fit.module = (bestSides[2] - bestSides[0]) * 0.5f;
        if (!(fit.module > 0.5f)) return BullEyeFit{};
        if (round == 1) break;

        // The centre: rays at opposite sides meet the same ring at distances
        // that differ by twice the offset along that side's normal.
        float along[2] = {0.0f, 0.0f};
        int counts[2] = {0, 0};
        for (int r = 0; r < kRays / 2; ++r) {
            const Ray& fore = rays[static_cast<std::size_t>(r)];
            const Ray& back = rays[static_cast<std::size_t>(r + kRays / 2)];
            if (fore.edges[0] <= 0.0f || back.edges[0] <= 0.0f) continue;
            // Which side's normal the forward ray is nearest, and its sign.
            const float rel = std::fmod(fore.phi - fit.direction + kQuarterPi + 8.0f * kHalfPi, 4.0f * kHalfPi);
            const int face = static_cast<int>(rel / kHalfPi);  // normals at direction + 45 + 90 face
            const float cosPsi = 1.0f / squareReach(fore.phi, fit.direction);
            for (int k = 0; k < 3; ++k) {
                const float d = (back.edges[k] - fore.edges[k]) * cosPsi * 0.5f;
                along[face & 1] += (face & 2) ? -d : d;
                counts[face & 1]++;
            }
        }
        float moved = 0.0f;
        for (int f = 0; f < 2; ++f) {
            if (counts[f] == 0) continue;
            const float n = fit.direction + kQuarterPi + static_cast<float>(f) * kHalfPi;
            const float off = along[f] / static_cast<float>(counts[f]);
            fit.x -= off * std::cos(n);
            fit.y -= off * std::sin(n);
            moved = std::max(moved, std::fabs(off));
        }
        // Under a tenth of a pixel the second round would find the same.
        if (moved < 0.1f) break;
    }
    return fit;
}

bool Detector::fitToSymbolEdges(BullEyeFit& fit, bool correctTurn) {
    // Along each side's normal, at every pixel across the middle four
    // fifths of the side, the last dark pixel within a module and a half
    // of where the side should be: the side lies where the upper quarter
    // of them begins. Per module's length of side the furthest of them is
    // mostly the side itself (the outer layer has dark modules along most
    // of it); their slope along the side is how far the fitted turn is off.
    const float half = 0.5f * static_cast<float>(getDimension()) * fit.module;
    float edges[4];
    float slopes[4];
    for (int f = 0; f < 4; ++f) {
        const float a = fit.direction - kQuarterPi + static_cast<float>(f) * kHalfPi;
        const float nx = std::cos(a);
        const float ny = std::sin(a);
        std::vector<std::pair<float, float>> outer;  // (position along the side, edge)
        std::vector<float> last;
        float blockStart = -0.8f * half;
        float blockBest = -1.0f;
        float blockAt = 0.0f;
        for (float t = -0.8f * half; t <= 0.8f * half; t += 1.0f) {
            float found = -1.0f;
            for (float d = half - 1.5f * fit.module; d <= half + 1.5f * fit.module; d += 0.5f) {
                const float x = fit.x + nx * d - ny * t;
                const float y = fit.y + ny * d + nx * t;
                if (pixel(roundToInt(x), roundToInt(y))) found = d;
            }
            if (found > 0.0f) last.push_back(found);
            if (found > blockBest) {
                blockBest = found;
                blockAt = t;
            }
            if (t - blockStart >= fit.module) {
                if (blockBest > 0.0f) outer.emplace_back(blockAt, blockBest);
                blockStart = t;
                blockBest = -1.0f;
            }
        }
        // A side has dark modules along most of its length.
        if (last.size() < 8 || outer.size() < 4) return false;
        std::sort(last.begin(), last.end());
        edges[f] = last[last.size() * 3 / 4] + 0.5f;
        // Median of the slopes between pairs that both lie on the side.
        std::vector<float> pairSlopes;
        for (std::size_t m = 0; m < outer.size(); ++m) {
            if (std::fabs(outer[m].second + 0.5f - edges[f]) > 0.75f * fit.module) continue;
            for (std::size_t k = m + 1; k < outer.size(); ++k) {
                if (std::fabs(outer[k].second + 0.5f - edges[f]) > 0.75f * fit.module) continue;
                const float dt = outer[k].first - outer[m].first;
                if (dt > 2.0f * fit.module) pairSlopes.push_back((outer[k].second - outer[m].second) / dt);
            }
        }
        if (pairSlopes.empty()) return false;
        std::nth_element(pairSlopes.begin(), pairSlopes.begin() + static_cast<std::ptrdiff_t>(pairSlopes.size() / 2),
                         pairSlopes.end());
        slopes[f] = pairSlopes[pairSlopes.size() / 2];
    }
    const float module = (edges[0] + edges[1] + edges[2] + edges[3]) / (4.0f * 0.5f * static_cast<float>(getDimension()));
    // Only a correction, not a new reading.
    if (!(std::fabs(module / fit.module - 1.0f) < 0.15f)) return false;
    for (int f = 0; f < 2; ++f) {
        const float a = fit.direction - kQuarterPi + static_cast<float>(f) * kHalfPi;
        const float shift = 0.5f * (edges[f] - edges[f + 2]);
        fit.x += shift * std::cos(a);
        fit.y += shift * std::sin(a);
    }
    fit.module = module;
    // A square turned by a further delta shows each side at distance
    // D - t * delta along the side.
    std::sort(slopes, slopes + 4);
    const float turn = -0.5f * (slopes[1] + slopes[2]);
    if (correctTurn && std::fabs(turn) < 0.1f) fit.direction += turn;
    return true;
}

bool Detector::turnedRingsAlternate(const BullEyeFit& fit) {
    // Rings sampled at module centres all round, dark and light by turns
    // from the middle out to the fourth, at the measured module size or one
    // a little off it.
    const float n1x = std::cos(fit.direction - kQuarterPi);
    const float n1y = std::sin(fit.direction - kQuarterPi);
    const float n2x = -n1y;
    const float n2y = n1x;
    auto darkShare = [&](int h, float module) {
        int dark = 0;
        int total = 0;
        for (int t = -h; t <= h; ++t) {
            const float a[4][2] = {{static_cast<float>(h), static_cast<float>(t)},
                                   {static_cast<float>(-h), static_cast<float>(t)},
                                   {static_cast<float>(t), static_cast<float>(h)},
                                   {static_cast<float>(t), static_cast<float>(-h)}};
            for (const auto& q : a) {
                const float x = fit.x + module * (q[0] * n1x + q[1] * n2x);
                const float y = fit.y + module * (q[0] * n1y + q[1] * n2y);
                dark += pixel(roundToInt(x), roundToInt(y)) ? 1 : 0;
                ++total;
            }
        }
        return static_cast<float>(dark) / static_cast<float>(total);
    };
    for (float scale : {1.0f, 0.95f, 1.05f, 0.9f, 1.1f}) {
        bool alternate = true;
        for (int h = 1; h <= 4 && alternate; ++h) {
            const float share = darkShare(h, fit.module * scale);
            alternate = (h % 2 == 0) ? share >= 0.85f : share <= 0.15f;
        }
        if (alternate) return true;
    }
    return false;
}

std::vector<Ref<Point>> Detector::getTurnedBullEyeCornerPoints(const BullEyeFit& fit) {
    // The four corner directions nearest to the diagonals the upright walk
    // takes: up-right, down-right, down-left, up-left.
    float ux[4];
    float uy[4];
    const float diagonals[4] = {-kQuarterPi, kQuarterPi, 3.0f * kQuarterPi, 5.0f * kQuarterPi};
    for (int k = 0; k < 4; ++k) {
        float a = fit.direction;
        while (a < diagonals[k] - kQuarterPi) a += kHalfPi;
        while (a >= diagonals[k] + kQuarterPi) a -= kHalfPi;
        ux[k] = std::cos(a);
        uy[k] = std::sin(a);
    }
    // The corners of the ring the orientation marks are read on, from the
    // fitted centre, turn and module size: a walk's last pixels would lose
    // a pixel or so at every rounded corner.
    const float reach = static_cast<float>(nbCenterLayers) * fit.module * 1.41421356f;
    std::vector<Ref<Point>> out(4);
    for (int k = 0; k < 4; ++k)
        out[static_cast<std::size_t>(k)] = new Point(fit.x + reach * ux[k], fit.y + reach * uy[k]);
    return out;
}

bool Detector::isSquare(Ref<Point> a, Ref<Point> b, Ref<Point> c, Ref<Point> d) {
    Ref<Point> centre(
        new Point(std::ceil((a->x + b->x + c->x + d->x) * 0.25f), std::ceil((a->y + b->y + c->y + d->y) * 0.25f)));
    const float da = distance(centre, a);
    const float db = distance(centre, b);
    const float dc = distance(centre, c);
    const float dd = distance(centre, d);
    auto near = [](float r) { return r > 0.75f && r < 1.25f; };
    return near(da / db) && near(da / dc) && near(da / dd);
}

bool Detector::isWhiteOrBlackRectangle(Ref<Point> p1, Ref<Point> p2, Ref<Point> p3, Ref<Point> p4) {
    const int corr = 3;
    Ref<Point> q1(new Point(p1->x - corr, p1->y + corr));
    Ref<Point> q2(new Point(p2->x - corr, p2->y - corr));
    Ref<Point> q3(new Point(p3->x + corr, p3->y - corr));
    Ref<Point> q4(new Point(p4->x + corr, p4->y + corr));

    const int c = getColor(q4, q1);
    if (c == 0) return false;
    if (getColor(q1, q2) != c) return false;
    if (getColor(q2, q3) != c) return false;
    return getColor(q3, q4) == c;
}

int Detector::getColor(Ref<Point> p1, Ref<Point> p2) {
    const float d = distance(p1, p2);
    const bool colorModel = pixel(static_cast<int>(p1->x), static_cast<int>(p1->y));
    int error = 0;
    if (d > 0.0f) {
        const float dx = (p2->x - p1->x) / d;
        const float dy = (p2->y - p1->y) / d;
        float px = p1->x;
        float py = p1->y;
        for (int i = 1;; i++) {
            px += dx;
            py += dy;
            if (pixel(roundToInt(px), roundToInt(py)) != colorModel) error++;
            if (!(static_cast<float>(i) < d)) break;
        }
    }
    const float errRatio = static_cast<float>(error) / d;
    if (errRatio > 0.1f && errRatio < 0.9f) return 0;
    const bool mostlyDifferent = static_cast<double>(errRatio) > 0.1;
    return (colorModel != mostlyDifferent) ? 1 : -1;
}

std::vector<Ref<Point>> Detector::expandSquare(std::vector<Ref<Point>> cornerPoints, float oldSide, float newSide) {
    const float ratio = newSide / (oldSide + oldSide);
    std::vector<Ref<Point>> out(4);
    for (int pair = 0; pair < 2; pair++) {
        const Ref<Point>& a = cornerPoints[static_cast<std::size_t>(pair)];
        const Ref<Point>& b = cornerPoints[static_cast<std::size_t>(pair + 2)];
        const float cx = (a->x + b->x) * 0.5f;
        const float cy = (a->y + b->y) * 0.5f;
        const float dx = (a->x - b->x) * ratio;
        const float dy = (a->y - b->y) * ratio;
        out[static_cast<std::size_t>(pair)] = Ref<Point>(new Point(cx + dx, cy + dy));
        out[static_cast<std::size_t>(pair + 2)] = Ref<Point>(new Point(cx - dx, cy - dy));
    }
    return out;
}

void Detector::extractParameters(std::vector<Ref<Point>> corners) {
    for (const Ref<Point>& p : corners)
        if (!isValid(static_cast<int>(p->x), static_cast<int>(p->y))) throw ReaderException();

    const int length = 2 * nbCenterLayers;
    int sides[4];
    for (int i = 0; i < 4; i++)
        sides[i] =
            sampleLine(corners[static_cast<std::size_t>(i)], corners[static_cast<std::size_t>((i + 1) % 4)], length);

    readModeMessage(sides);
}

void Detector::readModeMessage(const int sides[4]) {
    shift = getRotation(sides, 2 * nbCenterLayers);

    int64_t parameterData = 0;
    for (int i = 0; i < 4; i++) {
        const int side = sides[(shift + i) % 4];
        if (compact) {
            parameterData = (parameterData << 7) + ((side >> 1) & 0x7F);
        } else {
            // Skip the reference-grid bit in the middle of the side.
            parameterData = (parameterData << 10) + ((side >> 2) & 0x3E0) + ((side >> 1) & 0x1F);
        }
    }

    // The check words repair up to two words of a compact message and three
    // of a full-range one, but a message read with one word more wrong is
    // then now and then "repaired" into another valid one: a data length
    // one codeword off, which the data's own check words cannot notice, as
    // they cover the whole block, and which adds or drops characters at the
    // end of the text. A message that needed the full repair is refused;
    // the reader goes on to its other readings of the rings.
    int repaired = 0;
    const int corrected = correctParameterData(parameterData, compact, &repaired);
    if (repaired >= (compact ? 2 : 3)) throw ReaderException("mode message repaired to its limit");
    if (compact) {
        nbLayers = (corrected >> 6) + 1;
        nbDataBlocks = (corrected & 0x3F) + 1;
    } else {
        nbLayers = (corrected >> 11) + 1;
        nbDataBlocks = (corrected & 0x7FF) + 1;
    }
}

int Detector::getRotation(const int* sides, int length) {
    int cornerBits = 0;
    for (int i = 0; i < 4; i++) {
        const int side = sides[i];
        const int t = ((side >> (length - 2)) << 1) + (side & 1);
        cornerBits = (cornerBits << 3) + t;
    }
    cornerBits = ((cornerBits & 1) << 11) + (cornerBits >> 1);
    for (int s = 0; s < 4; s++)
        if (bitCount(static_cast<uint32_t>(cornerBits ^ kExpectedCornerBits[s])) <= 2) return s;
    throw Exception("shift exception");
}

int Detector::correctParameterData(int64_t parameterData, bool compact, int* repaired) {
    const int numCodewords = compact ? 7 : 10;
    const int numDataCodewords = compact ? 2 : 4;
    const int numECCodewords = numCodewords - numDataCodewords;

    ArrayRef<int> words(numCodewords);
    for (int i = numCodewords - 1; i >= 0; i--) {
        words[i] = static_cast<int>(parameterData & 0xF);
        parameterData >>= 4;
    }
    try {
        ReedSolomonDecoder rs(GenericGF::AZTEC_PARAM);
        const std::vector<int> read(words.values());
        rs.decode(words, numECCodewords);
        if (repaired != nullptr) {
            *repaired = 0;
            for (int i = 0; i < numCodewords; i++) *repaired += read[static_cast<std::size_t>(i)] != words[i];
        }
    } catch (const ReedSolomonException&) {
        throw ReaderException("failed to decode parameter data");
    }
    int result = 0;
    for (int i = 0; i < numDataCodewords; i++) result = (result << 4) + words[i];
    return result;
}

int Detector::sampleLine(Ref<Point> p1, Ref<Point> p2, int size) {
    if (size < 1) return 0;
    int result = 0;
    const float d = distance(p1, p2);
    const float moduleSize = d / static_cast<float>(size);
    const float stepX = (moduleSize * (p2->x - p1->x)) / d;
    const float stepY = (moduleSize * (p2->y - p1->y)) / d;
    for (int i = 0; i < size; i++) {
        const int x = roundToInt(p1->x + stepX * static_cast<float>(i));
        const int y = roundToInt(p1->y + stepY * static_cast<float>(i));
        if (pixel(x, y)) result |= 1 << (size - 1 - i);
    }
    return result;
}

int Detector::getDimension() const {
    if (compact) return 4 * nbLayers + 11;
    // Full range: the layers around the 14-module core, plus one reference
    // line through the centre and a pair of lines every 16 modules out.
    const int base = 4 * nbLayers + 14;
    return base + 1 + 2 * ((base / 2 - 1) / 15);
}

Ref<BitMatrix> Detector::sampleGrid(Ref<BitMatrix> matrix, Ref<ResultPoint> topLeft, Ref<ResultPoint> topRight,
                                    Ref<ResultPoint> bottomRight, Ref<ResultPoint> bottomLeft) {
    const int dimension = getDimension();
    const float low = static_cast<float>(dimension) * 0.5f - static_cast<float>(nbCenterLayers);
    const float high = static_cast<float>(dimension) * 0.5f + static_cast<float>(nbCenterLayers);
    return GridSampler::getInstance().sampleGrid(matrix, dimension, low, low, high, low, high, high, low, high,
                                                 topLeft->getX(), topLeft->getY(), topRight->getX(), topRight->getY(),
                                                 bottomRight->getX(), bottomRight->getY(), bottomLeft->getX(),
                                                 bottomLeft->getY());
}

std::vector<Ref<ResultPoint>> Detector::getMatrixCornerPoints(std::vector<Ref<Point>> bullEyeCornerPoints) {
    std::vector<Ref<Point>> c =
        expandSquare(bullEyeCornerPoints, static_cast<float>(2 * nbCenterLayers), static_cast<float>(getDimension()));
    std::vector<Ref<ResultPoint>> out;
    for (const Ref<Point>& p : c) out.push_back(Ref<ResultPoint>(new ResultPoint(p->x, p->y)));
    return out;
}

Ref<Point> Detector::getFirstDifferent(Ref<Point> init, bool color, int dx, int dy) {
    int x = static_cast<int>(init->x + static_cast<float>(dx));
    int y = static_cast<int>(init->y + static_cast<float>(dy));
    while (isValid(x, y) && pixel(x, y) == color) {
        x += dx;
        y += dy;
    }
    x -= dx;
    y -= dy;
    while (isValid(x, y) && pixel(x, y) == color) x += dx;
    x -= dx;
    while (isValid(x, y) && pixel(x, y) == color) y += dy;
    y -= dy;
    return Ref<Point>(new Point(x, y));
}

bool Detector::isValid(int x, int y) const { return x >= 0 && x < width && y > 0 && y < height; }

bool Detector::isValid(const Ref<Point>& p) const {
    if (p.empty()) return false;
    return isValid(static_cast<int>(p->x), static_cast<int>(p->y));
}

float Detector::distance(const Ref<Point>& a, const Ref<Point>& b) {
    const float dx = a->x - b->x;
    const float dy = a->y - b->y;
    return std::sqrt(dx * dx + dy * dy);
}

void Detector::getParameters(Ref<BitArray> parameterData) {
    nbLayers = 0;
    nbDataBlocks = 0;
    const int nbBitsForNbLayers = compact ? 2 : 5;
    const int nbBitsForNbDatablocks = compact ? 6 : 11;
    if (parameterData.empty() || parameterData->getSize() < nbBitsForNbLayers + nbBitsForNbDatablocks)
        throw FormatException("mode message too short");
    for (int i = 0; i < nbBitsForNbLayers; i++) {
        nbLayers <<= 1;
        if (parameterData->get(i)) nbLayers++;
    }
    for (int i = nbBitsForNbLayers; i < nbBitsForNbLayers + nbBitsForNbDatablocks; i++) {
        nbDataBlocks <<= 1;
        if (parameterData->get(i)) nbDataBlocks++;
    }
    nbLayers++;
    nbDataBlocks++;
}

int Detector::bitCount(uint32_t value) {
    int count = 0;
    for (; value != 0; value &= value - 1) count++;
    return count;
}

}  // namespace zxing::aztec
