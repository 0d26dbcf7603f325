#include "zxing/datamatrix/DataMatrixReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/DetectorResult.h"
#include "zxing/datamatrix/detector/Detector.h"
#include "zxing/imageoperation/EnlargedCopy.h"

namespace zxing::datamatrix {

namespace {

[[noreturn]] void notDecoded() { throw std::runtime_error("Data Matrix symbol not decoded"); }

// A copy of the matrix in which every dark area that touches the border is
// made light, or nothing when under a tenth of the border is dark. A crop
// turned by the region's angle has dark corners outside the picture; the
// symbol's search grows out from the middle until it meets light lines all
// round, and those corners stop it whenever the crop is tight.
Ref<BitMatrix> withoutDarkBorderAreas(const Ref<BitMatrix>& matrix) {
    const int w = matrix->getWidth();
    const int h = matrix->getHeight();
    if (w < 3 || h < 3) return Ref<BitMatrix>();
    int dark = 0;
    for (int x = 0; x < w; ++x) dark += (matrix->get(x, 0) ? 1 : 0) + (matrix->get(x, h - 1) ? 1 : 0);
    for (int y = 1; y + 1 < h; ++y) dark += (matrix->get(0, y) ? 1 : 0) + (matrix->get(w - 1, y) ? 1 : 0);
    if (10 * dark < 2 * (w + h)) return Ref<BitMatrix>();

    Ref<BitMatrix> out = matrix->clone();
    std::vector<std::pair<int, int>> stack;
    auto seed = [&](int x, int y) {
        if (out->get(x, y)) {
            out->flip(x, y);
            stack.emplace_back(x, y);
        }
    };
    for (int x = 0; x < w; ++x) {
        seed(x, 0);
        seed(x, h - 1);
    }
    for (int y = 1; y + 1 < h; ++y) {
        seed(0, y);
        seed(w - 1, y);
    }
    // Four-connected only: a symbol parted from the corners by its quiet
    // zone must not be reached through a diagonal.
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x > 0) seed(x - 1, y);
        if (x + 1 < w) seed(x + 1, y);
        if (y > 0) seed(x, y - 1);
        if (y + 1 < h) seed(x, y + 1);
    }
    return out;
}

// Pictures up to this many pixels get the search for the symbol's own dark
// area: the crops of detected regions, mostly. It labels every dark pixel,
// a cost whole camera frames should not pay on every miss.
constexpr int64_t kMaxIsolatedArea = 250000;

// Copies of the matrix each holding one eight-connected dark area and the
// dark areas within its bounding box: the smallest area of some size around
// the middle of the picture, and the largest area (when another). Nothing
// when the matrix is too large or holds no dark. A symbol on a label with a
// narrow margin over a textured surface, turned a little, has no straight
// light line all round it; its finder, timing pattern and modules form one
// area (modules touch at least diagonally), apart from the surface by the
// label's margin.
std::vector<Ref<BitMatrix>> isolatedDarkAreas(const Ref<BitMatrix>& matrix) {
    const int w = matrix->getWidth();
    const int h = matrix->getHeight();
    if (w < 3 || h < 3 || static_cast<int64_t>(w) * h > kMaxIsolatedArea) return {};
    std::vector<int> label(static_cast<std::size_t>(w) * h, -1);
    struct Area {
        int count = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    std::vector<Area> areas;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (!matrix->get(x0, y0) || label[static_cast<std::size_t>(y0) * w + x0] >= 0) continue;
            const int id = static_cast<int>(areas.size());
            Area a{0, x0, y0, x0, y0};
            label[static_cast<std::size_t>(y0) * w + x0] = id;
            stack.emplace_back(x0, y0);
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++a.count;
                a.left = std::min(a.left, x);
                a.right = std::max(a.right, x);
                a.top = std::min(a.top, y);
                a.bottom = std::max(a.bottom, y);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int& l = label[static_cast<std::size_t>(ny) * w + nx];
                        if (l >= 0 || !matrix->get(nx, ny)) continue;
                        l = id;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            areas.push_back(a);
        }
    }
    if (areas.empty()) return {};
    // Around the middle: its box holds the centre, and it is not a lone
    // module (a hundredth of the picture at least).
    const int cx = w / 2;
    const int cy = h / 2;
    const int64_t least = static_cast<int64_t>(w) * h / 100;
    std::vector<std::size_t> picks;
    std::size_t central = areas.size();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const Area& a = areas[i];
        if (a.count < least || a.left > cx || a.right < cx || a.top > cy || a.bottom < cy) continue;
        auto span = [](const Area& b) { return static_cast<int64_t>(b.right - b.left + 1) * (b.bottom - b.top + 1); };
        if (central == areas.size() || span(a) < span(areas[central])) central = i;
    }
    if (central < areas.size()) picks.push_back(central);
    std::size_t largest = 0;
    for (std::size_t i = 1; i < areas.size(); ++i)
        if (areas[i].count > areas[largest].count) largest = i;
    if (picks.empty() || picks[0] != largest) picks.push_back(largest);

    std::vector<Ref<BitMatrix>> out;
    for (std::size_t pick : picks) {
        const Area& big = areas[pick];
        Ref<BitMatrix> m(new BitMatrix(w, h));
        for (int y = big.top; y <= big.bottom; ++y) {
            for (int x = big.left; x <= big.right; ++x) {
                const int l = label[static_cast<std::size_t>(y) * w + x];
                if (l < 0) continue;
                const Area& a = areas[static_cast<std::size_t>(l)];
                if (a.left >= big.left && a.right <= big.right && a.top >= big.top && a.bottom <= big.bottom) m->set(x, y);
            }
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace

DataMatrixReader::DataMatrixReader() = default;

DataMatrixReader::~DataMatrixReader() = default;

Ref<Result> DataMatrixReader::decode(Ref<BinaryBitmap>& image, const DecodeHints&) {
    Ref<Result> located;
    std::exception_ptr failure;
    symbolLocated = false;
    try {
        located = decodeBlackMatrix(image->getBlackMatrix());
        if (!located.empty() && !located->getText().empty()) return located;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // A small picture in which a symbol was located is read again from an
    // enlarged copy; where nothing was, the copy rarely holds more. Beyond
    // the reader's one reading: photos and every other camera frame only.
    EnlargedCopy copy = symbolLocated && DecodeMultiCodes::mayTryHarder() ? EnlargedCopy::of(image) : EnlargedCopy();
    if (!copy.empty()) {
        try {
            Ref<Result> result = decodeBlackMatrix(copy.getBitmap()->getBlackMatrix());
            if (!result.empty() && !result->getText().empty()) {
                copy.mapBack(result);
                return result;
            }
        } catch (const std::exception&) {
        }
    }
    if (!located.empty()) return located;
    if (failure) std::rethrow_exception(failure);
    notDecoded();
}

Ref<Result> DataMatrixReader::decodeBlackMatrix(const Ref<BitMatrix>& matrix) {
    try {
        return decodeMatrix(matrix);
    } catch (const std::exception&) {
        // The readings below go beyond the reader's one reading, and cost
        // most on a region that holds no symbol: photos and every other
        // camera frame only.
        if (!DecodeMultiCodes::mayTryHarder()) throw;
        Ref<BitMatrix> cleared = withoutDarkBorderAreas(matrix);
        if (!cleared.empty()) {
            try {
                return decodeMatrix(cleared);
            } catch (const std::exception&) {
            }
        }
        const std::vector<Ref<BitMatrix>> isolated = isolatedDarkAreas(cleared.empty() ? matrix : cleared);
        for (std::size_t i = 0; i + 1 < isolated.size(); ++i) {
            try {
                return decodeMatrix(isolated[i]);
            } catch (const std::exception&) {
            }
        }
        if (isolated.empty()) throw;
        return decodeMatrix(isolated.back());
    }
}

Ref<Result> DataMatrixReader::decodeMatrix(const Ref<BitMatrix>& matrix) {
    Ref<Detector> detector(new Detector(matrix));
    Ref<DetectorResult> detectorResult = detector->detect();
    symbolLocated = true;

    try {
        Ref<BitMatrix> bits = detectorResult->getBits();
        Ref<DecoderResult> decoderResult = decoder.decode(bits);
        return Ref<Result>(new Result(decoderResult->getText(), decoderResult->getRawBytes(),
                                      detectorResult->getPoints(), DATA_MATRIX));
    } catch (const std::exception&) {
        // Located but not decoded: only camera mode asks for the corners.
    }

    return locatedResult(detectorResult->getPoints(), !decoder.getDecodeVersion().empty());
}

Ref<Result> DataMatrixReader::locatedResult(const ArrayRef<Ref<ResultPoint>>& points, bool versionRead) {
    if (points.empty() || DecodeMultiCodes::photoMode) notDecoded();
    const Ref<ResultPoint>& topLeft = points[0];
    const Ref<ResultPoint>& bottomLeft = points[1];
    const Ref<ResultPoint>& topRight = points[3];
    const double dx01 = static_cast<double>(topLeft->getX() - bottomLeft->getX());
    const double dy01 = static_cast<double>(topLeft->getY() - bottomLeft->getY());
    const double dx03 = static_cast<double>(topLeft->getX() - topRight->getX());
    const double dy03 = static_cast<double>(topLeft->getY() - topRight->getY());
    const double left = std::sqrt(dx01 * dx01 + dy01 * dy01);
    const double top = std::sqrt(dx03 * dx03 + dy03 * dy03);
    if (!versionRead) notDecoded();
    const double ratio = std::fabs(left - top) / left;
    // A nearly square symbol only; NaN and infinity do not pass.
    if (ratio < 0.1) return Ref<Result>(new Result(Ref<String>(), ArrayRef<char>(), points, DATA_MATRIX));
    notDecoded();
}

}  // namespace zxing::datamatrix
