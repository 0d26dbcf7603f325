/*
 * Backs the test image type with bounds-checked and clamped pixel access, buffer conversions, PGM
 * reading and writing, and comparison figures. The code relies on `pixels` holding exactly width *
 * height bytes; the constructor sets that up, but the fields are public, so the exports to engine
 * buffers check it again before copying. Size products are widened before multiplying, because two
 * valid int sides can have a product that no int holds. Bad arguments, bad pixel positions and
 * file trouble are reported by exceptions of different standard types.
 */
#include "support/GreyImage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace zovtest {

GreyImage::GreyImage(int w, int h, uint8_t fill) : width(w), height(h) {
    if (w < 0 || h < 0) throw std::invalid_argument("GreyImage: negative size");
    // Both factors are widened first: 50000 x 50000 is 2500000000, more than a 32-bit int can
    // hold.
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
}

uint8_t GreyImage::get(int x, int y) const {
    if (!contains(x, y))
        throw std::out_of_range("GreyImage: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") outside " + std::to_string(width) + "x" + std::to_string(height));
    return at(x, y);
}

uint8_t GreyImage::clampedAt(int x, int y) const {
    // This must come before the clamp: with width 0 the upper bound would be -1, below the lower
    // bound 0, which std::clamp does not allow.
    if (empty()) throw std::out_of_range("GreyImage: empty image");
    return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
}

namespace {

void requireNonEmpty(const GreyImage& img, const char* what) {
    if (img.empty() || img.pixels.size() != static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height))
        throw std::invalid_argument(std::string(what) + ": empty or inconsistent image");
    // The callers pass width * height to the engine as an int. 46340 x 46340 still fits, while
    // 46341 x 46341 does not and is rejected here.
    if (static_cast<long long>(img.width) * img.height > std::numeric_limits<int>::max())
        throw std::invalid_argument(std::string(what) + ": image too large");
}

}  // namespace

std::shared_ptr<zxing::SmartArray<char>> toSmartArray(const GreyImage& img) {
    requireNonEmpty(img, "toSmartArray");
    auto out = zxing::makeSharedArray<char>(img.width * img.height);
    // The bytes are copied with their bits unchanged. Where char is signed, grey 200 reads back
    // from the buffer as -56, so users of the buffer must convert to an unsigned byte first.
    std::copy(img.pixels.begin(), img.pixels.end(), reinterpret_cast<uint8_t*>(out->data()));
    return out;
}

std::shared_ptr<zxing::SmartArray<int>> toArgbSmartArray(const GreyImage& img) {
    requireNonEmpty(img, "toArgbSmartArray");
    auto out = zxing::makeSharedArray<int>(img.width * img.height);
    int* dst = out->data();
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        uint32_t g = img.pixels[i];
        // Grey 0x80 becomes 0x808080FF. The shifts are done unsigned, since greys of 128 and up
        // reach the sign bit; the resulting int is then negative.
        dst[i] = static_cast<int>((g << 24) | (g << 16) | (g << 8) | 0xFFu);
    }
    return out;
}

GreyImage fromSmartArray(const zxing::SmartArray<char>& buffer, int width, int height) {
    // Signs are tested before the product, because two negative sides would multiply to a
    // plausible positive count.
    if (width < 0 || height < 0) throw std::invalid_argument("fromSmartArray: negative size");
    long long n = static_cast<long long>(width) * height;
    // A null buffer is accepted only when there is nothing to copy, so a zero-sized request
    // returns an empty image.
    if (n > buffer.size() || (n > 0 && buffer.data() == nullptr))
        throw std::invalid_argument("fromSmartArray: buffer smaller than width x height");
    GreyImage img(width, height);
    const auto* src = reinterpret_cast<const uint8_t*>(buffer.data());
    if (n > 0) std::copy(src, src + n, img.pixels.begin());
    return img;
}

void writePgm(const GreyImage& img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("writePgm: cannot open " + path);
    out << "P5\n" << img.width << ' ' << img.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(img.pixels.data()), static_cast<std::streamsize>(img.pixels.size()));
    if (!out) throw std::runtime_error("writePgm: cannot write " + path);
}

namespace {

// Reads one decimal header field, skipping white space and '#' comments.
int readPgmField(std::istream& in, const std::string& path) {
    int c = in.get();
    while (true) {
        // A comment is skipped up to its newline, which the next round drops as white space, so
        // comments and blanks may alternate freely. End of file leaves through the last branch and
        // fails the digit test.
        if (c == '#') {
            while (c != EOF && c != '\n') c = in.get();
        } else if (c != EOF && std::isspace(c)) {
            c = in.get();
        } else {
            break;
        }
    }
    if (c == EOF || !std::isdigit(c)) throw std::runtime_error("readPgm: bad header in " + path);
    long long v = 0;
    while (c != EOF && std::isdigit(c)) {
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v small however long the digit run is, so neither v nor
        // the final cast to int can overflow.
        if (v > 1000000) throw std::runtime_error("readPgm: header value too large in " + path);
        c = in.get();
    }
    // Exactly one white-space character ends the field (matters after maxval).
    if (c != EOF && !std::isspace(c)) throw std::runtime_error("readPgm: bad header in " + path);
    // The terminator has already been consumed here. After maxval the stream therefore stands on
    // the first pixel byte, even if that byte has the value of a blank or '#'.
    return static_cast<int>(v);
}

}  // namespace

GreyImage readPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("readPgm: cannot open " + path);
    char magic[2] = {0, 0};
    in.read(magic, 2);
    if (!in || magic[0] != 'P' || magic[1] != '5') throw std::runtime_error("readPgm: not a binary PGM: " + path);
    int w = readPgmField(in, path);
    int h = readPgmField(in, path);
    int maxval = readPgmField(in, path);
    // Larger maxvals store two bytes per sample in PGM, which the single-byte read below could not
    // take.
    if (maxval < 1 || maxval > 255) throw std::runtime_error("readPgm: unsupported maxval in " + path);
    // Each side can be up to 1000000, so the product needs 64 bits. The limit is applied before
    // the allocation that a false header would otherwise inflate.
    if (static_cast<long long>(w) * h > 100000000LL) throw std::runtime_error("readPgm: image too large: " + path);
    GreyImage img(w, h);
    in.read(reinterpret_cast<char*>(img.pixels.data()), static_cast<std::streamsize>(img.pixels.size()));
    if (static_cast<std::size_t>(in.gcount()) != img.pixels.size())
        throw std::runtime_error("readPgm: truncated pixel data in " + path);
    // Rounded rescaling: with maxval 100, sample 50 gives (12750 + 50) / 100 = 128. Samples above
    // maxval are cut to it first, so the result stays within 255.
    if (maxval != 255)
        for (auto& p : img.pixels) p = static_cast<uint8_t>((std::min<int>(p, maxval) * 255 + maxval / 2) / maxval);
    return img;
}

double meanValue(const GreyImage& img) {
    if (img.pixels.empty()) return 0.0;
    double sum = 0;
    for (uint8_t p : img.pixels) sum += p;
    return sum / static_cast<double>(img.pixels.size());
}

int maxAbsDiff(const GreyImage& a, const GreyImage& b) {
    // 256 is above the largest possible difference of 255, so a size mismatch fails even the
    // loosest tolerance.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256;
    int m = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return m;
}

double meanAbsDiff(const GreyImage& a, const GreyImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 256.0;
    // Two empty images of equal size count as identical; without this the mean would be 0 / 0.
    if (a.pixels.empty()) return 0.0;
    double s = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) s += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return s / static_cast<double>(a.pixels.size());
}

}  // namespace zovtest
