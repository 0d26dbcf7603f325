// Draws a photo-like sample picture: a code printed on a card lying on a
// textured desk, seen slightly from the side (rotation and perspective),
// with uneven light, a soft shadow and sensor grain.
//
//   zovscan_make_example [--format QR_CODE|EAN_13] [--text TEXT]
//                        [--size WxH] [--seed N] -o OUT.png
//
// The output depends only on the arguments (fixed pseudo-random sequence).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "api/ZovMultiFormatWriter.h"
#include "platform/Image.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// 3x3 projective transform, row-major.
using Mat3 = std::array<double, 9>;

// The transform that takes the unit square (0,0) (1,0) (1,1) (0,1) to the
// quadrilateral q0..q3.
Mat3 squareToQuad(const std::array<double, 8>& q) {
    const double x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3], x2 = q[4], y2 = q[5], x3 = q[6], y3 = q[7];
    const double dx3 = x0 - x1 + x2 - x3, dy3 = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (dx3 * dy2 - dx2 * dy3) / den;
    const double h = (dx1 * dy3 - dx3 * dy1) / den;
    return {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1.0};
}

Mat3 inverse(const Mat3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    return {A / det,
            -(b * i - c * h) / det,
            (b * f - c * e) / det,
            B / det,
            (a * i - c * g) / det,
            -(a * f - c * d) / det,
            C / det,
            -(a * h - b * g) / det,
            (a * e - b * d) / det};
}

// A small, fixed pseudo-random sequence (64-bit LCG).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    double uniform() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    // Roughly normal: sum of four uniforms.
    double gauss() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.732; }

private:
    std::uint64_t state_;
};

// Bilinear grey sample of the code picture; white outside.
double sampleCode(const platform::UIImage& code, double x, double y) {
    const double fx = x - 0.5, fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    auto at = [&](int px, int py) -> double {
        if (px < 0 || py < 0 || px >= code.width() || py >= code.height()) return 255.0;
        return code.pixel(px, py)[0];
    };
    return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) + (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
}

int usage() {
    std::cerr << "Usage: zovscan_make_example [--format QR_CODE|EAN_13] [--text TEXT] [--size WxH] [--seed N] -o OUT.png\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string format = "QR_CODE", text, output;
    int width = 512, height = 384;
    std::uint64_t seed = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--format") format = v;
        else if (a == "--text") text = v;
        else if (a == "-o") output = v;
        else if (a == "--seed") {
            char* end = nullptr;
            seed = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0') return usage();
        }
        else if (a == "--size") {
            if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2 || width < 200 || height < 200 || width > 4000 ||
                height > 4000)
                return usage();
        } else return usage();
    }
    if (output.empty()) return usage();

    // The code as printed on the card, in card pixels.
    const bool qr = format == "QR_CODE";
    if (!qr && format != "EAN_13") return usage();
    if (text.empty()) text = qr ? "https://example.com/zovscan?sample=photo" : "5901234123457";
    const double scale = std::min(width, height) / 480.0;
    const int codeW = static_cast<int>((qr ? 300 : 380) * scale), codeH = static_cast<int>((qr ? 300 : 190) * scale);
    platform::Error error;
    const platform::UIImagePtr code = ZovMultiFormatWriter::createCodeWithString(
        text, platform::Size{static_cast<double>(codeW), static_cast<double>(codeH)}, qr ? 1024 : 128, &error);
    if (!code) {
        std::cerr << "zovscan_make_example: cannot make the code: " << error.description << "\n";
        return 1;
    }
    // The card: the code with a white border.
    const double border = 30 * scale;
    const double cardW = codeW + 2 * border, cardH = codeH + 2 * border;

    // Where the card lies in the picture: turned by about 8 degrees and
    // foreshortened (its far edge shorter), a little off centre.
    const double cx = width * 0.52, cy = height * 0.48, angle = 8.0 * kPi / 180.0;
    const double hw = cardW / 2, hh = cardH / 2;
    const std::array<std::array<double, 2>, 4> local{{{-hw * 0.93, -hh}, {hw * 0.93, -hh}, {hw * 1.04, hh}, {-hw * 1.04, hh}}};
    std::array<double, 8> quad{};
    for (int k = 0; k < 4; ++k) {
        const double x = local[static_cast<std::size_t>(k)][0], y = local[static_cast<std::size_t>(k)][1] * 0.96;
        quad[static_cast<std::size_t>(2 * k)] = cx + x * std::cos(angle) - y * std::sin(angle);
        quad[static_cast<std::size_t>(2 * k + 1)] = cy + x * std::sin(angle) + y * std::cos(angle);
    }
    const Mat3 toCard = inverse(squareToQuad(quad));

    Random rnd(seed);
    // Low-frequency wood-like grain of the desk.
    const double phase1 = rnd.uniform() * 6.28, phase2 = rnd.uniform() * 6.28;
    // Grain of the paper in 2 x 2 pixel cells, as a phone's noise reduction
    // leaves it (grain on the card only keeps the PNG small).
    std::vector<double> grainCells(static_cast<std::size_t>((width + 1) / 2) * static_cast<std::size_t>((height + 1) / 2));
    for (double& c : grainCells) c = rnd.gauss() * 1.5;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            // Desk: warm brown with grain and a light gradient.
            const double grain = 0.5 + 0.5 * std::sin(40.0 * v + 3.0 * std::sin(6.0 * u + phase1) + phase2);
            double r = 150 + 30 * grain - 40 * v, g = 110 + 22 * grain - 35 * v, b = 80 + 15 * grain - 30 * v;

            // Card: 2 x 2 samples per pixel for soft edges.
            double cover = 0, shadow = 0, ink = 0;
            for (int s = 0; s < 4; ++s) {
                const double px = x + 0.25 + 0.5 * (s & 1), py = y + 0.25 + 0.5 * (s >> 1);
                const double w = toCard[6] * px + toCard[7] * py + toCard[8];
                const double cu = (toCard[0] * px + toCard[1] * py + toCard[2]) / w;
                const double cv = (toCard[3] * px + toCard[4] * py + toCard[5]) / w;
                if (cu >= 0 && cu < 1 && cv >= 0 && cv < 1) {
                    cover += 0.25;
                    const double tx = cu * cardW - border, ty = cv * cardH - border;
                    ink += 0.25 * sampleCode(*code, tx, ty);
                } else {
                    // Shadow: the card shifted down and right, blurred by distance.
                    const double du = std::max({0.0, -cu + 0.02, cu - 1.03}) * cardW;
                    const double dv = std::max({0.0, -cv + 0.03, cv - 1.04}) * cardH;
                    shadow += 0.25 * std::exp(-(du * du + dv * dv) / (2 * 12.0 * 12.0 * scale * scale));
                }
            }
            const double paper = 236 + 10 * (1 - v);  // slightly off-white, lit from the top
            const double cardGrey = ink / 255.0 * paper + (1 - ink / 255.0) * 28;  // ink is not quite black
            const double shade = 1.0 - 0.45 * shadow;
            r = cover ? (cover * cardGrey + (1 - cover) * r * shade) : r * shade;
            g = cover ? (cover * cardGrey * 0.99 + (1 - cover) * g * shade) : g * shade;
            b = cover ? (cover * cardGrey * 0.95 + (1 - cover) * b * shade) : b * shade;

            // Uneven light (vignette) and grain.
            const double dx = u - 0.4, dy = v - 0.35;
            const double light = 1.0 - 0.35 * (dx * dx + dy * dy);
            const double n = (cover > 0 ? 1.0 : 0.0) * grainCells[static_cast<std::size_t>(y / 2) * static_cast<std::size_t>((width + 1) / 2) + static_cast<std::size_t>(x / 2)];
            const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            rgba[o] = static_cast<std::uint8_t>(std::clamp(std::lround(r * light + n), 0L, 255L));
            rgba[o + 1] = static_cast<std::uint8_t>(std::clamp(std::lround(g * light + n), 0L, 255L));
            rgba[o + 2] = static_cast<std::uint8_t>(std::clamp(std::lround(b * light + n), 0L, 255L));
            rgba[o + 3] = 255;
        }
    }
    const platform::UIImagePtr picture = platform::UIImage::fromRGBA(std::move(rgba), width, height, &error);
    if (!picture || !picture->writePng(output, &error)) {
        std::cerr << "zovscan_make_example: cannot write '" << output << "': " << error.description << "\n";
        return 1;
    }
    return 0;
}
