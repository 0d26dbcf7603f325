#pragma once
// Helpers for the one-dimensional reader tests: rows drawn from run widths
// or from text, grey images turned into the bitmaps the readers take, and a
// decode that reports "nothing" instead of throwing.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "support/GreyImage.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitArray.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/Result.h"
#include "zxing/oned/OneDReader.h"

namespace onedtest {

// "X" (or "1") black, anything else white.
inline zxing::Ref<zxing::BitArray> rowFromString(const std::string& pixels) {
    zxing::Ref<zxing::BitArray> row(new zxing::BitArray(static_cast<int>(pixels.size())));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] == 'X' || pixels[i] == '1') row->set(static_cast<int>(i));
    return row;
}

inline std::string rowToString(const zxing::BitArray& row) {
    std::string s;
    for (int i = 0; i < row.getSize(); ++i) s.push_back(row.get(i) ? 'X' : '.');
    return s;
}

// Builds a row piece by piece: white and black runs in pixels.
class RowBuilder {
public:
    RowBuilder& white(int n) { return add(n, false); }
    RowBuilder& black(int n) { return add(n, true); }
    // Alternating runs starting with black, each width × scale pixels.
    RowBuilder& bars(const std::vector<int>& widths, int scale = 1, bool firstBlack = true) {
        bool b = firstBlack;
        for (int w : widths) {
            add(w * scale, b);
            b = !b;
        }
        return *this;
    }
    int size() const { return static_cast<int>(pixels.size()); }
    std::string str() const { return pixels; }
    zxing::Ref<zxing::BitArray> build() const { return rowFromString(pixels); }

private:
    RowBuilder& add(int n, bool b) {
        pixels.append(static_cast<std::size_t>(n > 0 ? n : 0), b ? 'X' : '.');
        return *this;
    }
    std::string pixels;
};

// A grey image of `height` identical rows copied from a module string
// ('1' dark), each module `moduleSize` pixels, with white margins.
inline zovtest::GreyImage imageFromModules(const std::string& modules, int moduleSize, int left, int right,
                                           int height = 40) {
    const int width = left + static_cast<int>(modules.size()) * moduleSize + right;
    zovtest::GreyImage img(width, height, 255);
    for (std::size_t m = 0; m < modules.size(); ++m) {
        if (modules[m] != '1') continue;
        for (int y = 0; y < height; ++y)
            for (int k = 0; k < moduleSize; ++k) img.at(left + static_cast<int>(m) * moduleSize + k, y) = 0;
    }
    return img;
}

inline zxing::Ref<zxing::BinaryBitmap> bitmapOf(const zovtest::GreyImage& img) {
    auto buffer = zovtest::toSmartArray(img);
    zxing::Ref<zxing::LuminanceSource> source(
        new zxing::PlanarYUVLuminanceSource(buffer, img.width, img.height, 0, 0, img.width, img.height, false));
    zxing::Ref<zxing::Binarizer> binarizer(new zxing::GlobalHistogramBinarizer(source));
    return zxing::Ref<zxing::BinaryBitmap>(new zxing::BinaryBitmap(binarizer));
}

struct Decoded {
    std::string text;
    zxing::BarcodeFormat format = zxing::NONE;
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int rawSize = 0;
};

// What a test compares of a result: text, format, raw size and the row's
// two end points.
inline Decoded decodedOf(const zxing::Result& r) {
    Decoded d;
    if (!r.getText().empty()) d.text = r.getText()->getText();
    d.format = r.getBarcodeFormat();
    d.rawSize = r.getRawBytes().size();
    const auto& pts = r.getResultPoints();
    if (pts.size() >= 2) {
        d.x0 = pts[0]->getX();
        d.y0 = pts[0]->getY();
        d.x1 = pts[1]->getX();
        d.y1 = pts[1]->getY();
    }
    return d;
}

// Runs the reader over the image; nothing when it throws.
inline std::optional<Decoded> decodeWith(zxing::oned::OneDReader& reader, const zovtest::GreyImage& img,
                                         const zxing::DecodeHints& hints) {
    try {
        zxing::Ref<zxing::BinaryBitmap> bitmap = bitmapOf(img);
        zxing::Ref<zxing::Result> r = reader.decode(bitmap, hints);
        if (r.empty()) return std::nullopt;
        return decodedOf(*r);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Runs decodeRow on a row; nothing when it throws.
inline std::optional<Decoded> decodeRowWith(zxing::oned::OneDReader& reader, zxing::Ref<zxing::BitArray> row,
                                            int rowNumber = 0) {
    try {
        zxing::Ref<zxing::Result> r = reader.decodeRow(rowNumber, row, zxing::DecodeHints());
        if (r.empty()) return std::nullopt;
        return decodedOf(*r);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Resets the process-wide strategy state around each test.
struct StrategyStateGuard {
    StrategyStateGuard() { reset(); }
    ~StrategyStateGuard() { reset(); }
    static void reset() {
        zxing::DecodeMultiCodes::resetConfig();
        zxing::DecodeMultiCodes::globalBinaryTarget = false;
        zxing::DecodeMultiCodes::photo_mode_num = 0;
    }
};

}  // namespace onedtest
