/*
 * Builds synthetic photos of QR codes together with the texts they carry, for decoding tests. One
 * scene type puts a single large code through curl, rotation and tilt and lays it on a textured
 * table; the other draws sheets of small captioned codes and warps each into its own part of the
 * photo. Both finish with blur, then noise, then JPEG compression, which the sheet scene can leave
 * out. A scene takes its choices from one generator seeded from its arguments, so adding, removing
 * or moving a draw changes what later draws yield.
 */
#include "support/HardScenes.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "support/SymbolRenderer.h"

namespace zovtest {

namespace {

using Rng = std::mt19937;

// The standard fixes the output of std::mt19937 but not of the distributions, so the same seed can
// give different scenes with another standard library.
double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
int uniformInt(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Clamping comes before the narrowing cast: 256.4 gives 255, where a bare cast of 256 would wrap
// to 0.
uint8_t toByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

std::string randomText(Rng& rng, int n) {
    // Lower-case letters are outside QR's alphanumeric set, so texts containing them need byte
    // mode, at one byte per character. That is why the text lengths below are taken from byte-mode
    // capacities.
    static const std::string printable = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 :/.-_?=&";
    std::string s;
    s.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s.push_back(printable[static_cast<std::size_t>(uniformInt(rng, 0, static_cast<int>(printable.size()) - 1))]);
    return s;
}

// Byte-mode capacity at level M, versions 20 to 40.
constexpr int kBytesM[21] = {666,  711,  779,  857,  911,  997,  1059, 1125, 1190, 1264, 1370,
                             1452, 1538, 1628, 1722, 1809, 1911, 1989, 2099, 2213, 2331};

// `mgr` must stay the first member: libjpeg hands back a pointer to it, and onJpegError casts that
// pointer to the whole struct to reach `jump`.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg's default handler ends the process, and a replacement must not return to the library.
// Jumping back to the caller's setjmp lets jpegRoundTrip release its state and throw from C++
// code.
void onJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(err->jump, 1);
}

}  // namespace

// Works backwards: each canvas pixel near the warped image is mapped into `src` and sampled there,
// so no holes appear. Pixels that land outside `src` keep what the canvas already showed, which
// lets several images be laid over one background.
void warpInto(GreyImage& canvas, const GreyImage& src, const Homography& srcToDst) {
    if (src.empty() || canvas.empty()) return;
    const Homography inv = srcToDst.inverse();
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (PointF c : {PointF{0, 0}, PointF{double(src.width), 0}, PointF{double(src.width), double(src.height)},
                     PointF{0, double(src.height)}}) {
        const PointF m = srcToDst.map(c);
        minX = std::min(minX, m.x);
        minY = std::min(minY, m.y);
        maxX = std::max(maxX, m.x);
        maxY = std::max(maxY, m.y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX))),
              y0 = std::max(0, static_cast<int>(std::floor(minY)));
    // The upper bounds are exclusive and one pixel generous. The exact test is made per pixel
    // below; the box only saves work and keeps the writes inside the canvas.
    const int x1 = std::min(canvas.width, static_cast<int>(std::ceil(maxX)) + 1);
    const int y1 = std::min(canvas.height, static_cast<int>(std::ceil(maxY)) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double w = inv.m[6] * px + inv.m[7] * py + inv.m[8];
            // The projective divisor must be positive, since points at or beyond the map's horizon
            // have no valid source position. Written as !(w > 0), the test also rejects NaN.
            if (!(w > 0)) continue;
            const double sx = (inv.m[0] * px + inv.m[1] * py + inv.m[2]) / w;
            const double sy = (inv.m[3] * px + inv.m[4] * py + inv.m[5]) / w;
            if (!(sx >= 0 && sy >= 0 && sx <= src.width && sy <= src.height)) continue;
            canvas.at(x, y) = toByte(sampleBilinear(src, sx, sy));
        }
    }
}

// Bends the page about a vertical axis, as a camera `distance` page widths away would see it.
// `distance` must exceed `depth`, or d - z(x) reaches zero in the middle; makeDenseQrScene stays
// far from that with 2.5 against at most 0.06.
GreyImage curl(const GreyImage& src, double depth, double distance, uint8_t background) {
    if (src.empty()) throw std::invalid_argument("curl: empty image");
    const double w = src.width, h = src.height;
    const double d = distance * w;
    const double cx = w / 2, cy = h / 2;
    // Column x of the page lies depth * w * (1 - t^2) nearer the camera
    // (t = -1 .. 1 across the page); it is seen at u(x), its rows scaled by
    // d / (d - z). u grows with x, so a table inverts it.
    auto z = [&](double x) {
        const double t = 2 * x / w - 1;
        return depth * w * (1 - t * t);
    };
    // Four table steps per source column, plus one entry so that both page edges are included: a
    // 100-pixel page gets 401 entries.
    const int steps = src.width * 4;
    std::vector<double> us(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double x = w * i / steps;
        us[static_cast<std::size_t>(i)] = cx + (x - cx) * d / (d - z(x));
    }
    const double left = us.front(), right = us.back();
    // z is zero at both edges, so the width stays the same while the middle column grows most.
    // With depth 0.06 and distance 2.5 the factor is 2.5 / 2.44 = 1.025, and a 1000-pixel page
    // needs 1025 rows. A negative depth shrinks the middle, and max keeps the full height for the
    // edges.
    const double grow = std::max(1.0, d / (d - z(cx)));
    const int outW = static_cast<int>(std::ceil(right - left));
    const int outH = static_cast<int>(std::ceil(h * grow));
    const double top = cy - outH / 2.0;
    GreyImage out(outW, outH, background);
    // k is kept between columns: u only grows with ox, so the search never has to step back and
    // one pass over the table serves the whole image.
    std::size_t k = 0;
    for (int ox = 0; ox < outW; ++ox) {
        const double u = left + ox + 0.5;
        while (k + 1 < us.size() && us[k + 1] < u) ++k;
        if (k + 1 >= us.size()) break;
        // Fraction of the way between two table entries, turned into a source column on the next
        // line. The small floor prevents a division by zero if two entries coincide.
        const double f = (u - us[k]) / std::max(1e-9, us[k + 1] - us[k]);
        const double x = w * (static_cast<double>(k) + f) / steps;
        const double scaleY = d / (d - z(x));
        for (int oy = 0; oy < outH; ++oy) {
            const double v = top + oy + 0.5;
            const double y = cy + (v - cy) / scaleY;
            // Columns near the edges are magnified less than the middle one, so they do not fill
            // the canvas height; the rest stays background.
            if (y < 0 || y > h) continue;
            out.at(ox, oy) = toByte(sampleBilinear(src, x, y));
        }
    }
    return out;
}

// Encodes to memory and decodes again, so the result has the same size but carries real
// compression artefacts. Quality is clamped to 1..100.
GreyImage jpegRoundTrip(const GreyImage& src, int quality) {
    if (src.empty()) throw std::invalid_argument("jpegRoundTrip: empty image");
    // Starting from null and zero makes jpeg_mem_dest allocate the output itself. The buffer then
    // belongs to this function, which passes it to std::free once decoding has ended.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    {
        jpeg_compress_struct c{};
        JpegError err{};
        c.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = onJpegError;
        // setjmp returns 0 when first called and 1 after an error jump. It has to precede
        // jpeg_create_compress, which can already report an error. The zeroed struct then lets the
        // destroy call find no memory manager to release.
        if (setjmp(err.jump)) {
            jpeg_destroy_compress(&c);
            std::free(buffer);
            throw std::runtime_error("jpegRoundTrip: compression failed");
        }
        jpeg_create_compress(&c);
        jpeg_mem_dest(&c, &buffer, &size);
        c.image_width = static_cast<JDIMENSION>(src.width);
        c.image_height = static_cast<JDIMENSION>(src.height);
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
        // The defaults depend on the input colour space, so that is set before; they also
        // overwrite the quality settings, so quality comes after.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, std::clamp(quality, 1, 100), TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&src.pixels[static_cast<std::size_t>(c.next_scanline) * src.width]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        // Finishing writes out the remaining bytes and sets the final `buffer` and `size`, which
        // the decoder needs.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
    }
    GreyImage out(src.width, src.height);
    jpeg_decompress_struct dinfo{};
    JpegError err{};
    dinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    // A fresh jump target is needed, because the one in the compression block went out of scope
    // with its error struct.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&dinfo);
        std::free(buffer);
        throw std::runtime_error("jpegRoundTrip: decompression failed");
    }
    jpeg_create_decompress(&dinfo);
    jpeg_mem_src(&dinfo, buffer, size);
    jpeg_read_header(&dinfo, TRUE);
    // Reading the header picks a default output colour space, so the override must sit between it
    // and the start. Grey output means one byte per pixel, which is what a row of `out` can hold.
    dinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&dinfo);
    while (dinfo.output_scanline < dinfo.output_height) {
        JSAMPROW row = &out.pixels[static_cast<std::size_t>(dinfo.output_scanline) * out.width];
        jpeg_read_scanlines(&dinfo, &row, 1);
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_destroy_decompress(&dinfo);
    std::free(buffer);
    return out;
}

// A grey surface with a linear light gradient, fine grain and darker patches, so that a code does
// not lie on an even background.
GreyImage tableBackground(int width, int height, uint32_t seed) {
    Rng rng(seed);
    GreyImage img(width, height);
    const int base = uniformInt(rng, 70, 150);
    const double gx = uniform(rng, -50, 50), gy = uniform(rng, -35, 35);
    const int period = uniformInt(rng, 7, 19);
    uint32_t s = static_cast<uint32_t>(rng());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A linear congruential step that relies on unsigned wrap-around. Only the top three
            // bits are used below, as the low bits of such a generator repeat quickly; they give a
            // grain of -4 to 3.
            s = s * 1664525u + 1013904223u;
            int v = base + static_cast<int>(gx * x / width + gy * y / height) + static_cast<int>(s >> 29) - 4;
            // Darkens cells of period x (period + 5) pixels whose column and row numbers add up to
            // a multiple of 9, forming diagonal chains. With period 10, cells (9, 0), (8, 1) and
            // (7, 2) are dark.
            if ((x / period + y / (period + 5)) % 9 == 0) v -= 15;
            img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
    return img;
}

DenseQrScene makeDenseQrScene(uint32_t seed, int index, bool gentle, int version, double module) {
    // The multipliers are odd, so with one seed each index gives a different generator seed;
    // overflow simply wraps.
    Rng rng(seed * 2654435761u + static_cast<uint32_t>(index) * 40503u + 17u);
    DenseQrScene out;
    static const int sizes[3][2] = {{1280, 960}, {1440, 1080}, {1600, 1066}};
    const int pick = uniformInt(rng, 0, 2);
    const int W = sizes[pick][0], H = sizes[pick][1];

    // The version is drawn even when the argument replaces it, so fixing a version does not by
    // itself shift the draws that follow.
    out.version = uniformInt(rng, 20, 40);
    if (version > 0) out.version = version;
    const int dimension = 17 + 4 * out.version;
    // The code spans 35 to 75 % of the shorter side (about a third of the
    // photo), with modules of 2.5 to 5 pixels.
    const double side = gentle ? 0.6 : uniform(rng, 0.35, 0.75);
    // At H = 960 and side 0.6, version 40 has 177 modules and gets 576 / 177 = 3.25 pixels each;
    // version 20 has 97 and would get 5.94, cut to 5. A module size passed in is not clamped.
    out.module = module > 0 ? module : std::clamp(side * H / dimension, 2.5, 5.0);

    // The table starts at version 20, so a version passed in must be 20 to 40. Using 70 % of the
    // capacity leaves headroom: version 20 starts with 466 of 666 bytes.
    int n = kBytesM[out.version - 20] * 7 / 10;
    RenderedSymbol r;
    for (int attempt = 0;; ++attempt) {
        out.text = randomText(rng, n);
        RenderOptions o;
        o.moduleSize = 4;
        o.qrVersion = out.version;
        o.qrEcLevel = 'M';
        o.dark = static_cast<uint8_t>(uniformInt(rng, 10, 50));
        o.light = static_cast<uint8_t>(uniformInt(rng, 205, 245));
        try {
            r = render(Symbology::QrCode, out.text, o);
            break;
        } catch (const std::exception&) {
            // A failed render is retried with new text a tenth shorter, 466 then 419 and so on;
            // the tenth failure is passed on. out.text is replaced each time, so it matches the
            // code that was drawn.
            if (attempt > 8) throw;
            n = n * 9 / 10;
        }
    }
    // Symbols are rendered at a whole 4 pixels per module; the area filter then brings them to the
    // fractional size, for instance by 3.25 / 4.
    GreyImage sym = scale(r.image, out.module / 4.0, ScaleFilter::Area);

    const double curlDepth = gentle ? 0.02 : uniform(rng, 0.0, 0.06);
    sym = curl(sym, curlDepth, 2.5, sym.at(0, 0));
    const double turn = gentle ? 4.0 : uniform(rng, -15, 15);
    sym = rotate(sym, turn, 255);
    const double yaw = gentle ? 10 : uniform(rng, -25, 25);
    const double pitch = gentle ? 5 : uniform(rng, -15, 15);
    sym = tilt(sym, yaw, pitch, 3.0, 255);
    // Rotation and tilt enlarge the canvas, so the size is checked only now. Without the shrink,
    // the position draws below could get a negative upper bound. The 2 % margin absorbs rounding,
    // and out.module follows the scale, though it does not reflect the foreshortening from the
    // tilt.
    if (sym.width > W || sym.height > H) {
        const double f = 0.98 * std::min(static_cast<double>(W) / sym.width, static_cast<double>(H) / sym.height);
        sym = scale(sym, f, ScaleFilter::Area);
        out.module *= f;
    }
    GreyImage photo = tableBackground(W, H, static_cast<uint32_t>(rng()));
    // White pixels of the turned canvas are the paper around the code.
    out.labelX = uniformInt(rng, 0, W - sym.width);
    out.labelY = uniformInt(rng, 0, H - sym.height);
    out.labelWidth = sym.width;
    out.labelHeight = sym.height;
    paste(photo, sym, out.labelX, out.labelY);

    // The blur limit grows with the module: 1.75 for 5 pixels, 0.875 for 2.5. The floor of 0.6
    // keeps the range valid for very small modules.
    const double sigma = gentle ? 0.7 : uniform(rng, 0.5, std::max(0.6, 0.35 * out.module));
    const double noise = gentle ? 2 : uniform(rng, 1, 5);
    const int quality = gentle ? 85 : uniformInt(rng, 65, 92);
    // Noise is added after the blur, which would otherwise smooth it away; compression comes last
    // and acts on both.
    photo = addNoise(gaussianBlur(photo, sigma), noise, static_cast<uint32_t>(rng()));
    out.photo = jpegRoundTrip(photo, quality);

    char buf[160];
    std::snprintf(buf, sizeof buf, "%dx%d v%d module %.2f curl %.3f turn %.1f yaw %.1f pitch %.1f blur %.2f jpeg %d", W,
                  H, out.version, out.module, curlDepth, turn, yaw, pitch, sigma, quality);
    out.describe = buf;
    return out;
}

SheetScene makeSheetScene(uint32_t seed, int index, const SheetOptions& opt) {
    Rng rng(seed * 2246822519u + static_cast<uint32_t>(index) * 3266489917u + 5u);
    SheetScene out;
    const int W = opt.width, H = opt.height;
    GreyImage photo = tableBackground(W, H, static_cast<uint32_t>(rng()));
    const int sheets = opt.sheets > 0 ? opt.sheets : uniformInt(rng, 1, 3);
    const int codesPerSheet = opt.rows * opt.columns;
    // The photo is split into as many columns as sheets; each sheet fills
    // most of its column.
    const double slotW = static_cast<double>(W) / sheets;
    for (int s = 0; s < sheets; ++s) {
        // The largest module that lets the sheet fit its slot; smaller
        // versions when even the smallest module would not.
        int version = uniformInt(rng, 1, 4);
        // Sizes a sheet in modules: the code with 4 quiet modules on each side, 0.6 of that for
        // the caption, gaps between cells and two margins of 10. Version 1 in two columns needs 2
        // * (29 * 1.6 + 4) + 20 = 120.8 units, so an 800-pixel slot allows 736 / 120.8 = 6.09
        // pixels per module across. The factors must follow the cell and margin sizes below.
        auto largestModule = [&](int v) {
            const double units = 17 + 4 * v + 8;
            const double wideUnits = opt.columns * (units * 1.6 + 4) + 20;
            const double highUnits = opt.rows * (units + 3) + 20;
            return std::min(0.92 * slotW / wideUnits, 0.92 * H / highUnits);
        };
        while (version > 1 && largestModule(version) < opt.minModule) --version;
        // If even version 1 cannot fit at the minimum size, both bounds equal minModule, and the
        // sheet is shrunk when it is laid down.
        const double module =
            uniform(rng, opt.minModule, std::max(opt.minModule, std::min(opt.maxModule, largestModule(version))));
        const int dimension = 17 + 4 * version;
        const int codePx = static_cast<int>(std::lround(module * (dimension + 8)));  // with the quiet zone
        const int captionPx = codePx * 3 / 5;  // about 0.6 of the code, as the fit above reckons
        const int cellW = codePx + captionPx + static_cast<int>(module * 4);
        const int cellH = codePx + static_cast<int>(module * 3);
        const int margin = static_cast<int>(module * 10);
        GreyImage sheet(cellW * opt.columns + 2 * margin, cellH * opt.rows + 2 * margin,
                        static_cast<uint8_t>(uniformInt(rng, 215, 245)));
        const uint8_t paper = sheet.at(0, 0);
        const uint8_t ink = static_cast<uint8_t>(uniformInt(rng, 15, 50));
        for (int i = 0; i < codesPerSheet; ++i) {
            const int row = i / opt.columns, col = i % opt.columns;
            const int x = margin + col * cellW, y = margin + row * cellH;
            RenderOptions o;
            o.moduleSize = 4;
            o.qrVersion = version;
            o.qrEcLevel = 'M';
            o.dark = ink;
            o.light = paper;
            static const int bytesM[5] = {0, 14, 26, 42, 62};
            // The prefix makes texts unique within a scene. Twelve bytes are set aside for it; its
            // four fixed characters leave room for eight digits. Version 1 has 14 bytes, so 2
            // random characters follow.
            const std::string text = "S" + std::to_string(index) + "-" + std::to_string(s) + "-" + std::to_string(i) +
                                     " " + randomText(rng, bytesM[version] - 12);
            RenderedSymbol r = render(Symbology::QrCode, text, o);
            out.texts.push_back(text);
            GreyImage sym = scaleTo(r.image, codePx, codePx, ScaleFilter::Area);
            paste(sheet, sym, x, y);
            // The caption: a few lines of dark dashes like small print.
            const int lineH = std::max(3, static_cast<int>(module * 2));
            // Lines and the gaps between them are equally high, and they stop at two thirds of the
            // code's height: with lineH 8 and codePx 120, five lines fit.
            for (int line = 0; line * lineH * 2 + lineH < codePx * 2 / 3; ++line) {
                int cx = x + codePx + static_cast<int>(module * 2);
                const int cy = y + static_cast<int>(module * 4) + line * lineH * 2;
                while (cx < x + cellW - static_cast<int>(module * 3)) {
                    const int word = uniformInt(rng, lineH, lineH * 4);
                    // The last dash is cut at the cell's edge so that it cannot run into the next
                    // code's quiet zone.
                    fillRect(sheet, cx, cy, std::min(word, x + cellW - cx), lineH, ink);
                    cx += word + lineH;
                }
            }
        }
        // Lay the sheet in its slot, a little turned, seen slightly aslant.
        const double fit = std::min(0.92 * slotW / sheet.width, 0.92 * H / sheet.height);
        const double k = std::min(1.0, fit);  // the sheet never grows past its modules
        const double turn = uniform(rng, -8, 8) * M_PI / 180;
        const double cxp = slotW * (s + 0.5) + uniform(rng, -0.02, 0.02) * slotW;
        const double cyp = H / 2.0 + uniform(rng, -0.03, 0.03) * H;
        // The shrink factor is folded into the rotation terms, so the corners are scaled and
        // turned in one step.
        const double c = std::cos(turn) * k, sn = std::sin(turn) * k;
        const double hw = sheet.width / 2.0, hh = sheet.height / 2.0;
        // Mild perspective: the far edge a few per cent narrower.
        const double squeeze = uniform(rng, 0.0, 0.05);
        std::array<PointF, 4> from{PointF{0, 0}, PointF{double(sheet.width), 0},
                                   PointF{double(sheet.width), double(sheet.height)}, PointF{0, double(sheet.height)}};
        std::array<PointF, 4> to;
        for (std::size_t q = 0; q < 4; ++q) {
            double X = from[q].x - hw, Y = from[q].y - hh;
            // Corners 0 and 1 are the top edge, so only that edge narrows: a half width of 200
            // with squeeze 0.05 becomes 190. This happens before the turn, so the narrowing
            // follows the sheet's own axes.
            if (q < 2) X *= 1 - squeeze;
            to[q] = {cxp + c * X - sn * Y, cyp + sn * X + c * Y};
        }
        warpInto(photo, sheet, Homography::fromQuads(from, to));
    }
    photo = addNoise(gaussianBlur(photo, uniform(rng, 0.5, 0.9)), uniform(rng, 1, 4), static_cast<uint32_t>(rng()));
    // The quality is the last draw, so switching JPEG off does not alter the choices made before
    // it.
    out.photo = opt.jpeg ? jpegRoundTrip(photo, uniformInt(rng, 75, 92)) : std::move(photo);
    return out;
}

}  // namespace zovtest
