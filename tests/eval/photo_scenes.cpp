// zovscan_photo_scenes: writes photo-like JPEG scenes for timing and checking
// the photo-mode decode path: a small code (or none) on a busy, noisy,
// unevenly lit picture of a phone camera's size, in colour, some stored
// turned with an EXIF orientation as phones do. A truth.tsv (file, TAB,
// format, TAB, text) lists every code; pictures without a code have no line.
//
// Usage: zovscan_photo_scenes DIR [--count N] [--seed S] [--width W --height H]
//        [--none-share P]  (share of pictures without a code, default 0.3)
//        [--dark 1]  (light-on-dark codes in a dark picture: a screen in dark
//                     mode, a label printed white on black)

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"

namespace {

using zovtest::GreyImage;
using zovtest::Symbology;
using Rng = std::mt19937;

double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
int uniformInt(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// A table top with print on it: smooth light falloff, a woven texture,
// rectangles of stripes and dots (packaging print) and sensor noise.
GreyImage scene(int w, int h, Rng& rng) {
    GreyImage img(w, h);
    const double base = uniform(rng, 110, 180);
    const double gx = uniform(rng, -70, 70), gy = uniform(rng, -50, 50);
    const double f1 = uniform(rng, 0.02, 0.08), f2 = uniform(rng, 0.02, 0.08);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = base + gx * x / w + gy * y / h + 10 * std::sin(x * f1) * std::sin(y * f2);
            img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    const int patches = uniformInt(rng, 6, 14);
    for (int p = 0; p < patches; ++p) {
        const int pw = uniformInt(rng, w / 20, w / 4), ph = uniformInt(rng, h / 20, h / 4);
        const int px = uniformInt(rng, 0, w - pw), py = uniformInt(rng, 0, h - ph);
        const int kind = uniformInt(rng, 0, 2);
        const int period = uniformInt(rng, 3, 12);
        const int dark = uniformInt(rng, 20, 90), light = uniformInt(rng, 150, 240);
        for (int y = py; y < py + ph; ++y)
            for (int x = px; x < px + pw; ++x) {
                bool on = false;
                if (kind == 0) on = (x / period) % 2 == 0;                                // stripes
                if (kind == 1) on = (x / period + y / period) % 3 == 0;                   // checks
                if (kind == 2) on = ((x % (2 * period)) < period / 2) && (y % period) < period / 2;  // dots, text-like
                img.at(x, y) = static_cast<uint8_t>(on ? dark : light);
            }
    }
    return img;
}

struct Code {
    Symbology symbology;
    const char* format;
};

const Code kCodes[] = {
    {Symbology::QrCode, "QR_CODE"},    {Symbology::QrCode, "QR_CODE"},   {Symbology::Ean13, "EAN_13"},
    {Symbology::Code128, "CODE_128"},  {Symbology::DataMatrix, "DATA_MATRIX"}, {Symbology::Pdf417, "PDF_417"},
    {Symbology::Aztec, "AZTEC"},
};

std::string randomText(Rng& rng, Symbology s) {
    if (s == Symbology::Ean13) {
        std::string d;
        for (int i = 0; i < 12; ++i) d += static_cast<char>('0' + uniformInt(rng, 0, 9));
        int sum = 0;
        for (int i = 0; i < 12; ++i) sum += (d[i] - '0') * (i % 2 ? 3 : 1);
        d += static_cast<char>('0' + (10 - sum % 10) % 10);
        return d;
    }
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int n = s == Symbology::Code128 ? uniformInt(rng, 6, 14) : uniformInt(rng, 10, 40);
    std::string t = s == Symbology::QrCode ? "http://ex.com/" : "";
    for (int i = 0; i < n; ++i) t += kChars[uniformInt(rng, 0, static_cast<int>(sizeof kChars) - 2)];
    return t;
}

// Colour from grey: a tint that drifts across the picture, the luminance
// kept close to the grey value.
void writeJpeg(const GreyImage& img, const std::string& path, int orientation, Rng& rng) {
    // Stored as the camera wrote it: turned back from upright.
    GreyImage stored = img;
    if (orientation == 6 || orientation == 8) {
        stored = GreyImage(img.height, img.width);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // 6: shown turned clockwise, so stored turned anticlockwise.
                if (orientation == 6) stored.at(y, img.width - 1 - x) = img.at(x, y);
                else stored.at(img.height - 1 - y, x) = img.at(x, y);
            }
    }
    const double tr = uniform(rng, -25, 25), tb = uniform(rng, -25, 25);
    std::vector<uint8_t> row(static_cast<std::size_t>(stored.width) * 3);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::exit(1);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(stored.width);
    cinfo.image_height = static_cast<JDIMENSION>(stored.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation != 1) {
        // A minimal EXIF block: one directory with the Orientation tag.
        const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                0, static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < stored.width; ++x) {
            const double g = stored.at(x, y);
            const double k = (x / static_cast<double>(stored.width) - 0.5);
            const double r = g + tr * k * 2, b = g + tb * (0.5 - k);
            const double gg = (g - 0.299 * r - 0.114 * b) / 0.587;
            row[3 * x] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(gg, 0.0, 255.0));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: %s DIR [--count N] [--seed S] [--width W --height H] [--none-share P] [--dark 1]\n";
    if (argc < 2 || argv[1][0] == '-') {
        const bool help = argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
        std::fprintf(help ? stdout : stderr, usage, argv[0]);
        return help ? 0 : 2;
    }
    const std::string dir = argv[1];
    int count = 12, width = 4000, height = 3000;
    unsigned seed = 1;
    double noneShare = 0.3;
    bool dark = false;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--count") count = std::atoi(argv[i + 1]);
        else if (a == "--seed") seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
        else if (a == "--width") width = std::atoi(argv[i + 1]);
        else if (a == "--height") height = std::atoi(argv[i + 1]);
        else if (a == "--none-share") noneShare = std::atof(argv[i + 1]);
        else if (a == "--dark") dark = std::atoi(argv[i + 1]) != 0;
        else {
            std::fprintf(stderr, usage, argv[0]);
            return 2;
        }
    }
    std::filesystem::create_directories(dir);
    std::ofstream truth(dir + "/truth.tsv");
    Rng rng(seed);
    for (int n = 0; n < count; ++n) {
        GreyImage img = scene(width, height, rng);
        if (dark) {
            // A screen in dark mode: nearly flat, dark, a little light falloff.
            const int base = uniformInt(rng, 20, 45);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) img.at(x, y) = static_cast<uint8_t>(base + 15 * x / width);
        }
        const bool none = uniform(rng, 0, 1) < noneShare;
        std::string line;
        if (!none) {
            const Code& code = kCodes[uniformInt(rng, 0, static_cast<int>(std::size(kCodes)) - 1)];
            const std::string text = randomText(rng, code.symbology);
            zovtest::RenderOptions opt;
            // Small in the picture: a few pixels per module at most.
            const int shortSide = std::min(width, height);
            opt.moduleSize = std::max(2, shortSide / uniformInt(rng, 250, 600));
            if (zovtest::isLinear(code.symbology)) opt.moduleSize = std::max(2, shortSide / uniformInt(rng, 400, 900));
            // On a screen the code is what the photo is of: larger.
            if (dark) opt.moduleSize *= 3;
            GreyImage symbol = zovtest::renderSymbol(code.symbology, text, opt);
            symbol = zovtest::contrast(symbol, static_cast<uint8_t>(uniformInt(rng, 15, 60)),
                                       static_cast<uint8_t>(uniformInt(rng, 190, 245)));
            if (dark) symbol = zovtest::invert(symbol);
            symbol = zovtest::rotate(symbol, uniform(rng, -25, 25), dark ? 0 : 255);
            symbol = zovtest::gaussianBlur(symbol, uniform(rng, 0.4, 1.0));
            const int x = uniformInt(rng, 0, std::max(0, width - symbol.width));
            const int y = uniformInt(rng, 0, std::max(0, height - symbol.height));
            // The rotation's white corners stay: a label on the table.
            zovtest::paste(img, symbol, x, y);
            line = std::string(code.format) + "\t" + text;
        }
        img = zovtest::addNoise(img, uniform(rng, 2, 6), static_cast<uint32_t>(rng()));
        const int orientation = n % 4 == 3 ? 6 : 1;
        char name[64];
        std::snprintf(name, sizeof name, "scene%03d.jpg", n);
        writeJpeg(img, dir + "/" + name, orientation, rng);
        if (!line.empty()) truth << name << "\t" << line << "\n";
        std::printf("%s %s\n", name, line.empty() ? "(none)" : line.c_str());
    }
    return 0;
}
