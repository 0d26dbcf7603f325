/*
 * Makes altered copies of grey images by geometric warps, resampling, blur, noise, tone changes
 * and pasted or filled areas. The rotation, perspective and tilt functions build a
 * source-to-destination homography and end in warp, which walks the output pixels, maps their
 * centres back through the inverse and samples the source bilinearly. Geometry uses continuous
 * coordinates in which pixel 0 spans 0 to 1. Filters that compute in double round to bytes as
 * their last step, so error does not build up between passes. Sources are left untouched; paste
 * and fillRect write into the image passed to them. Rejected arguments raise
 * std::invalid_argument.
 */
#include "support/Degrade.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace zovtest {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamps before rounding so that the cast stays in range. Halves round up: 127.5 gives 128.
uint8_t toByte(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

// Size from a floating extent, ignoring rounding dust (e.g. 100.0000000001).
int extentToSize(double extent) {
    double c = std::ceil(extent - 1e-6);
    // The negated test also catches NaN, so the result is at least 1.
    if (!(c >= 1)) return 1;
    if (c > 1 << 20) throw std::invalid_argument("degrade: output image too large");
    return static_cast<int>(c);
}

void checkOutputSize(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("degrade: output size must be positive");
    // The product is taken in 64 bits, since 65536 by 65536 would overflow an int. The limit of
    // 2^28 pixels still admits 16384 by 16384.
    if (static_cast<long long>(width) * height > (1LL << 28)) throw std::invalid_argument("degrade: output image too large");
}

// The pixel count must match the dimensions because callers go on to loop over width and height.
void requireImage(const GreyImage& img, const char* what) {
    if (img.empty() || img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height))
        throw std::invalid_argument(std::string(what) + ": empty or inconsistent image");
}

// cos and sin of an angle in degrees, exact at multiples of 90.
void cosSinDegrees(double degrees, double& c, double& s) {
    // fmod keeps the sign, so -90 stays -90 and becomes 270 on the next line. The exact cases
    // matter to rotate: a cosine of about 6e-17 instead of 0 would leave quarter turns slightly
    // off the pixel grid.
    double r = std::fmod(degrees, 360.0);
    if (r < 0) r += 360.0;
    if (r == 0) { c = 1; s = 0; }
    else if (r == 90) { c = 0; s = 1; }
    else if (r == 180) { c = -1; s = 0; }
    else if (r == 270) { c = 0; s = -1; }
    else {
        c = std::cos(r * kPi / 180.0);
        s = std::sin(r * kPi / 180.0);
    }
}

template <typename F>
GreyImage mapPixels(const GreyImage& src, F f) {
    GreyImage out = src;
    for (auto& p : out.pixels) p = f(p);
    return out;
}

// Area-coverage weights for resampling n source samples onto m.
struct Tap {
    int index;
    double weight;
};
// Output sample i covers the source span from i * step to (i + 1) * step, and a tap's weight is
// the share of that span lying in one source sample. For n = 3 and m = 2 the step is 1.5: output 0
// takes sample 0 at 0.667 and sample 1 at 0.333. When enlarging by a whole factor, each output
// falls inside one sample and copies it.
std::vector<std::vector<Tap>> areaTaps(int n, int m) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(m));
    double step = static_cast<double>(n) / m;
    for (int i = 0; i < m; ++i) {
        double a = i * step;
        double b = (i + 1) * step;
        int first = std::max(0, static_cast<int>(std::floor(a)));
        // A span ending exactly on a sample boundary excludes the next sample, and the limit of n
        // - 1 absorbs rounding at the far end.
        int last = std::min(n - 1, static_cast<int>(std::ceil(b)) - 1);
        for (int k = first; k <= last; ++k) {
            double overlap = std::min<double>(b, k + 1) - std::max<double>(a, k);
            if (overlap > 0) taps[static_cast<std::size_t>(i)].push_back({k, overlap / step});
        }
    }
    return taps;
}

}  // namespace

// The point must not lie on the line where w is zero, which maps to infinity.
PointF Homography::map(PointF p) const {
    double w = m[6] * p.x + m[7] * p.y + m[8];
    return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

// Builds the transposed cofactor matrix and divides it by the determinant. The division also keeps
// the sign of w meaningful: the inverse's w at a mapped point is 1 / w of the forward map, which
// warp relies on to detect points behind the camera.
Homography Homography::inverse() const {
    const auto& a = m;
    double c00 = a[4] * a[8] - a[5] * a[7];
    double c01 = a[5] * a[6] - a[3] * a[8];
    double c02 = a[3] * a[7] - a[4] * a[6];
    double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    double norm = 0;
    for (double v : a) norm = std::max(norm, std::fabs(v));
    // The determinant grows with the cube of the entries, so the tolerance does too; multiplying
    // the matrix by 10 does not change the verdict. NaN fails the test as well.
    if (!(std::fabs(det) > 1e-12 * norm * norm * norm)) throw std::invalid_argument("Homography: singular matrix");
    Homography r;
    r.m = {c00 / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
           c01 / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
           c02 / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det};
    return r;
}

// Multiplies next by this matrix, so a.then(b) applies a first and b second.
Homography Homography::then(const Homography& next) const {
    Homography r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += next.m[static_cast<std::size_t>(i * 3 + k)] * m[static_cast<std::size_t>(k * 3 + j)];
            r.m[static_cast<std::size_t>(i * 3 + j)] = s;
        }
    return r;
}

Homography Homography::translation(double dx, double dy) {
    Homography h;
    h.m = {1, 0, dx, 0, 1, dy, 0, 0, 1};
    return h;
}

// Solves for the homography that takes from[i] to to[i], so both arrays must list the corners in
// the same order. The last entry is fixed at 1, which leaves eight unknowns for eight equations.
Homography Homography::fromQuads(const std::array<PointF, 4>& from, const std::array<PointF, 4>& to) {
    // Unknowns a..h of [a b c; d e f; g h 1], two equations per point pair.
    double A[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        double x = from[static_cast<std::size_t>(i)].x, y = from[static_cast<std::size_t>(i)].y;
        double u = to[static_cast<std::size_t>(i)].x, v = to[static_cast<std::size_t>(i)].y;
        // Comes from u = (ax + by + c) / (gx + hy + 1) multiplied out, with the terms in g and h
        // moved to the left side. The next row does the same for v.
        double r0[9] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
        double r1[9] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
        std::copy(r0, r0 + 9, A[2 * i]);
        std::copy(r1, r1 + 9, A[2 * i + 1]);
    }
    double scaleRef = 0;
    // The largest coefficient makes the pivot tolerance relative to the size of the coordinates.
    for (auto& row : A)
        for (int j = 0; j < 8; ++j) scaleRef = std::max(scaleRef, std::fabs(row[j]));
    if (!(scaleRef > 0) || !std::isfinite(scaleRef)) throw std::invalid_argument("Homography: degenerate quad");
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        // The largest remaining entry is taken as pivot to limit rounding error. Two identical
        // point pairs repeat their equations, so a column ends up without a usable pivot and the
        // quad is rejected.
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(A[r][col]) > std::fabs(A[pivot][col])) pivot = r;
        if (std::fabs(A[pivot][col]) < 1e-12 * scaleRef) throw std::invalid_argument("Homography: degenerate quad");
        if (pivot != col)
            for (int j = 0; j < 9; ++j) std::swap(A[col][j], A[pivot][j]);
        // Clears the column above the pivot as well as below, which leaves a diagonal system that
        // needs one division per unknown and no back substitution.
        for (int r = 0; r < 8; ++r) {
            if (r == col) continue;
            double f = A[r][col] / A[col][col];
            if (f == 0) continue;
            for (int j = col; j < 9; ++j) A[r][j] -= f * A[col][j];
        }
    }
    Homography h;
    for (int i = 0; i < 8; ++i) h.m[static_cast<std::size_t>(i)] = A[i][8] / A[i][i];
    h.m[8] = 1;
    return h;
}

// Blends the four pixels whose centres surround the point. At x = 1.25, u is 0.75, so pixel 0
// counts for a quarter and pixel 1 for three quarters. Points beyond the outer centres take the
// value of the nearest edge.
double sampleBilinear(const GreyImage& img, double x, double y) {
    if (img.empty()) throw std::invalid_argument("sampleBilinear: empty image");
    // Pixel centres sit at +0.5.
    double u = x - 0.5, v = y - 0.5;
    // Must come before the casts below, because converting NaN to int is undefined.
    if (!std::isfinite(u) || !std::isfinite(v)) return img.at(0, 0);
    u = std::clamp(u, 0.0, static_cast<double>(img.width - 1));
    v = std::clamp(v, 0.0, static_cast<double>(img.height - 1));
    // Truncation equals floor here since u and v are already clamped to zero or more.
    int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
    int x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
    double fx = u - x0, fy = v - y0;
    double top = img.at(x0, y0) * (1 - fx) + img.at(x1, y0) * fx;
    double bottom = img.at(x0, y1) * (1 - fx) + img.at(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Going from output to source gives every output pixel at most one lookup, so enlarging leaves no
// holes. Pixels that map outside the source keep the background.
GreyImage warp(const GreyImage& src, const Homography& srcToDst, int width, int height, uint8_t background) {
    requireImage(src, "warp");
    checkOutputSize(width, height);
    Homography inv = srcToDst.inverse();
    GreyImage out(width, height, background);
    const double eps = 1e-9;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double px = x + 0.5, py = y + 0.5;
            // The map is written out rather than called through map() because the sign of w is
            // needed before dividing.
            double w = inv.m[6] * px + inv.m[7] * py + inv.m[8];
            if (!(w > 0)) continue;  // behind the camera / on the horizon
            double sx = (inv.m[0] * px + inv.m[1] * py + inv.m[2]) / w;
            double sy = (inv.m[3] * px + inv.m[4] * py + inv.m[5]) / w;
            // The small tolerance keeps border pixels that rounding pushes just outside, and the
            // negated form also skips NaN.
            if (!(sx >= -eps && sy >= -eps && sx <= src.width + eps && sy <= src.height + eps)) continue;
            out.at(x, y) = toByte(sampleBilinear(src, sx, sy));
        }
    }
    return out;
}

// Bilinear reads at most four source pixels per output, so strong shrinking skips some: from 8 to
// 2 columns, output 0 samples at 2.0 and blends pixels 1 and 2, missing 0 and 3. The area filter
// averages the full span instead.
GreyImage scaleTo(const GreyImage& src, int width, int height, ScaleFilter filter) {
    requireImage(src, "scale");
    checkOutputSize(width, height);
    GreyImage out(width, height);
    if (filter == ScaleFilter::Bilinear) {
        double fx = static_cast<double>(src.width) / width, fy = static_cast<double>(src.height) / height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.at(x, y) = toByte(sampleBilinear(src, (x + 0.5) * fx, (y + 0.5) * fy));
        return out;
    }
    auto tx = areaTaps(src.width, width);
    auto ty = areaTaps(src.height, height);
    // The first pass narrows the rows and the second combines them vertically. Keeping doubles in
    // between means that values are rounded once.
    std::vector<double> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(src.height));
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (const Tap& t : tx[static_cast<std::size_t>(x)]) s += t.weight * src.at(t.index, y);
            rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = s;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (const Tap& t : ty[static_cast<std::size_t>(y)])
                s += t.weight * rows[static_cast<std::size_t>(t.index) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            out.at(x, y) = toByte(s);
        }
    return out;
}

GreyImage scale(const GreyImage& src, double factor, ScaleFilter filter) {
    requireImage(src, "scale");
    if (!(factor > 0) || !std::isfinite(factor)) throw std::invalid_argument("scale: factor must be positive");
    // The cap is applied before rounding so that a huge factor cannot overflow the int, and the
    // floor of 1 keeps tiny factors from giving an empty image. A width of 10 at 0.25 gives 2.5,
    // rounded to 3.
    int w = std::max(1, static_cast<int>(std::lround(std::min(src.width * factor, 1048576.0))));
    int h = std::max(1, static_cast<int>(std::lround(std::min(src.height * factor, 1048576.0))));
    return scaleTo(src, w, h, filter);
}

GreyImage pad(const GreyImage& src, int left, int top, int right, int bottom, uint8_t grey) {
    if (left < 0 || top < 0 || right < 0 || bottom < 0) throw std::invalid_argument("pad: negative border");
    // Sums are formed in 64 bits so that large borders are caught by the limit instead of
    // overflowing.
    long long w = static_cast<long long>(src.width) + left + right;
    long long h = static_cast<long long>(src.height) + top + bottom;
    if (w > (1 << 20) || h > (1 << 20)) throw std::invalid_argument("pad: output image too large");
    GreyImage out(static_cast<int>(w), static_cast<int>(h), grey);
    paste(out, src, left, top);
    return out;
}

GreyImage pad(const GreyImage& src, int border, uint8_t grey) { return pad(src, border, border, border, border, grey); }

GreyImage rotate(const GreyImage& src, double degrees, uint8_t background, Homography* srcToDst) {
    requireImage(src, "rotate");
    if (!std::isfinite(degrees)) throw std::invalid_argument("rotate: angle must be finite");
    double c, s;
    cosSinDegrees(degrees, c, s);
    // The output is the bounding box of the turned image: 100 by 50 becomes 50 by 100 at 90
    // degrees and 107 by 107 at 45 degrees, where 106.07 is rounded up.
    int w = extentToSize(src.width * std::fabs(c) + src.height * std::fabs(s));
    int h = extentToSize(src.width * std::fabs(s) + src.height * std::fabs(c));
    // Counter-clockwise on screen with y pointing down: (dx, dy) ->
    // (dx cos + dy sin, -dx sin + dy cos), about the two centres.
    Homography rot;
    rot.m = {c, s, 0, -s, c, 0, 0, 0, 1};
    // Moves the source centre to the origin, turns, then moves the origin to the output centre. At
    // 90 degrees a point to the right of the centre, (1, 0), goes to (0, -1), which is up on
    // screen.
    Homography hmg = Homography::translation(-src.width / 2.0, -src.height / 2.0)
                         .then(rot)
                         .then(Homography::translation(w / 2.0, h / 2.0));
    if (srcToDst) *srcToDst = hmg;
    return warp(src, hmg, w, h, background);
}

// The corners in dst run top-left, top-right, bottom-right, bottom-left, matching the source
// corners below.
GreyImage warpPerspective(const GreyImage& src, const std::array<PointF, 4>& dst, int width, int height,
                          uint8_t background, Homography* srcToDst) {
    requireImage(src, "warpPerspective");
    std::array<PointF, 4> from{PointF{0, 0}, PointF{double(src.width), 0}, PointF{double(src.width), double(src.height)},
                               PointF{0, double(src.height)}};
    Homography hmg = Homography::fromQuads(from, dst);
    // A width or height of zero or less is derived from the farthest corner. The extent is
    // measured from 0, so parts of the quad at negative coordinates are cut off.
    if (width <= 0 || height <= 0) {
        double maxX = 0, maxY = 0;
        for (const PointF& p : dst) {
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        if (width <= 0) width = extentToSize(maxX);
        if (height <= 0) height = extentToSize(maxY);
    }
    if (srcToDst) *srcToDst = hmg;
    return warp(src, hmg, width, height, background);
}

GreyImage tilt(const GreyImage& src, double yawDegrees, double pitchDegrees, double distance, uint8_t background,
               Homography* srcToDst) {
    requireImage(src, "tilt");
    if (!(distance > 0) || !std::isfinite(distance)) throw std::invalid_argument("tilt: distance must be positive");
    double ca, sa, cb, sb;
    cosSinDegrees(yawDegrees, ca, sa);
    cosSinDegrees(pitchDegrees, cb, sb);
    // The same d serves as camera distance and focal length, so points at the plane's centre depth
    // keep their size. With distance 2, a 100 by 100 image and a yaw of 30 degrees, d is 200: the
    // right edge recedes to depth 225 and lands at 38.5, while the left comes forward to 175 and
    // lands at -49.5.
    double d = distance * std::max(src.width, src.height);
    std::array<PointF, 4> from{PointF{0, 0}, PointF{double(src.width), 0}, PointF{double(src.width), double(src.height)},
                               PointF{0, double(src.height)}};
    std::array<PointF, 4> to;
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (std::size_t i = 0; i < 4; ++i) {
        double X = from[i].x - src.width / 2.0, Y = from[i].y - src.height / 2.0;
        // Yaw about the vertical axis, then pitch about the horizontal axis.
        double x1 = X * ca, z1 = X * sa, y1 = Y;
        double y2 = y1 * cb - z1 * sb, z2 = y1 * sb + z1 * cb;
        double depth = d + z2;
        // A corner at or behind the camera has no valid projection, so it is refused before the
        // division.
        if (!(depth > 1e-6 * d)) throw std::invalid_argument("tilt: plane reaches behind the camera");
        to[i] = {d * x1 / depth, d * y2 / depth};
        minX = std::min(minX, to[i].x);
        minY = std::min(minY, to[i].y);
        maxX = std::max(maxX, to[i].x);
        maxY = std::max(maxY, to[i].y);
    }
    // The projected quad is centred near the origin; moving its minimum to (0, 0) brings it fully
    // into the output. The homography handed back includes this shift.
    for (auto& p : to) p = {p.x - minX, p.y - minY};
    return warpPerspective(src, to, extentToSize(maxX - minX), extentToSize(maxY - minY), background, srcToDst);
}

GreyImage gaussianBlur(const GreyImage& src, double sigma) {
    // Zero, negative and NaN sigmas return an unchanged copy, even for an empty image.
    if (!(sigma > 0)) return src;
    requireImage(src, "gaussianBlur");
    if (sigma > 1000) throw std::invalid_argument("gaussianBlur: sigma too large");
    // The kernel reaches three sigmas each way: a sigma of 1.5 gives a radius of 5 and 11 weights.
    int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Weights must sum to 1 or flat areas would change brightness.
    for (double& v : k) v /= sum;

    const int w = src.width, h = src.height;
    std::vector<double> tmp(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            // Indices beyond the border repeat the edge pixel, so the edges do not darken. The
            // horizontal pass followed by a vertical one equals the two-dimensional blur at far
            // lower cost.
            for (int i = -radius; i <= radius; ++i) s += k[static_cast<std::size_t>(i + radius)] * src.at(std::clamp(x + i, 0, w - 1), y);
            tmp[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = s;
        }
    GreyImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i)
                s += k[static_cast<std::size_t>(i + radius)] *
                     tmp[static_cast<std::size_t>(std::clamp(y + i, 0, h - 1)) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            out.at(x, y) = toByte(s);
        }
    return out;
}

GreyImage addNoise(const GreyImage& src, double sigma, uint32_t seed) {
    if (!(sigma >= 0) || !std::isfinite(sigma)) throw std::invalid_argument("addNoise: sigma must be >= 0");
    // The integer sequence of mt19937 is fixed by the C++ standard, so a seed draws the same
    // numbers with any library, which std::normal_distribution would not promise.
    std::mt19937 gen(seed);
    // The half-step offset keeps the value above 0, where the logarithm below would be infinite.
    auto uniform = [&gen] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };  // in (0, 1)
    GreyImage out = src;
    for (std::size_t i = 0; i < out.pixels.size(); i += 2) {
        // Box-Muller transform: two uniform draws give two independent normal values, r cos t and
        // r sin t, for two neighbouring pixels. With an odd pixel count the last sine value is
        // dropped. Drawing in separate statements fixes the order of the two calls.
        double r = std::sqrt(-2.0 * std::log(uniform()));
        double t = 2.0 * kPi * uniform();
        out.pixels[i] = toByte(out.pixels[i] + sigma * r * std::cos(t));
        if (i + 1 < out.pixels.size()) out.pixels[i + 1] = toByte(out.pixels[i + 1] + sigma * r * std::sin(t));
    }
    return out;
}

GreyImage contrast(const GreyImage& src, uint8_t lo, uint8_t hi) {
    // Maps 0 to lo and 255 to hi in a straight line: with 50 and 200, a value of 128 becomes 125.
    // If lo is greater than hi, the tones are reversed.
    return mapPixels(src, [lo, hi](uint8_t v) { return toByte(lo + v * (hi - lo) / 255.0); });
}

GreyImage brightness(const GreyImage& src, int delta) {
    // Values saturate at the ends, so 200 and 220 both become 255 with a delta of 100 and cannot
    // be told apart afterwards.
    return mapPixels(src, [delta](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + delta, 0, 255)); });
}

GreyImage gamma(const GreyImage& src, double g) {
    if (!(g > 0) || !std::isfinite(g)) throw std::invalid_argument("gamma: exponent must be positive");
    uint8_t table[256];
    // A table needs 256 power calls whatever the image size. Black and white stay fixed while
    // exponents above 1 darken the middle: with g = 2, 128 becomes 64.
    for (int v = 0; v < 256; ++v) table[v] = toByte(255.0 * std::pow(v / 255.0, g));
    return mapPixels(src, [&table](uint8_t v) { return table[v]; });
}

GreyImage invert(const GreyImage& src) {
    return mapPixels(src, [](uint8_t v) { return static_cast<uint8_t>(255 - v); });
}

GreyImage mirror(const GreyImage& src) {
    GreyImage out = src;
    for (int y = 0; y < out.height; ++y) {
        // Relies on rows being stored one after another with no padding.
        auto row = out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width;
        std::reverse(row, row + out.width);
    }
    return out;
}

void paste(GreyImage& canvas, const GreyImage& src, int x, int y) {
    // Clip in 64 bits so huge offsets cannot overflow.
    long long x0 = std::max<long long>(0, x), y0 = std::max<long long>(0, y);
    // Source 10 wide at x = -3 on a canvas 20 wide fills columns 0 to 6 from source columns 3 to
    // 9. A source entirely off the canvas gives an empty range, and nothing is written.
    long long x1 = std::min<long long>(canvas.width, static_cast<long long>(x) + src.width);
    long long y1 = std::min<long long>(canvas.height, static_cast<long long>(y) + src.height);
    for (long long cy = y0; cy < y1; ++cy)
        for (long long cx = x0; cx < x1; ++cx)
            canvas.at(static_cast<int>(cx), static_cast<int>(cy)) = src.at(static_cast<int>(cx - x), static_cast<int>(cy - y));
}

// The position may be negative or past the edge; paste drops what falls outside.
GreyImage placeOnCanvas(const GreyImage& src, int canvasWidth, int canvasHeight, int x, int y, uint8_t grey) {
    checkOutputSize(canvasWidth, canvasHeight);
    GreyImage canvas(canvasWidth, canvasHeight, grey);
    paste(canvas, src, x, y);
    return canvas;
}

void fillRect(GreyImage& img, int x, int y, int width, int height, uint8_t grey) {
    if (width <= 0 || height <= 0) return;
    // The rectangle is clipped to the image in 64 bits, as in paste, so it may start outside or
    // reach past the edge.
    long long x0 = std::max<long long>(0, x), y0 = std::max<long long>(0, y);
    long long x1 = std::min<long long>(img.width, static_cast<long long>(x) + width);
    long long y1 = std::min<long long>(img.height, static_cast<long long>(y) + height);
    for (long long cy = y0; cy < y1; ++cy)
        for (long long cx = x0; cx < x1; ++cx) img.at(static_cast<int>(cx), static_cast<int>(cy)) = grey;
}

GreyImage damage(const GreyImage& src, int x, int y, int width, int height, uint8_t grey) {
    GreyImage out = src;
    fillRect(out, x, y, width, height, grey);
    return out;
}

}  // namespace zovtest
