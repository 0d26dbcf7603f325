#include "zxing/DetectorRotate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace zxing {

using common::truncateToInt;

std::shared_ptr<RegionDetector> DetectorRotate::multiDetect;
ArrayRef<float> DetectorRotate::rotateTranslation(0);
Ref<BinaryBitmap> DetectorRotate::imageCrop;
Ref<BinaryBitmap> DetectorRotate::imageRot;
float DetectorRotate::barcodeWidth = 0.0f;
float DetectorRotate::barcodeHeight = 0.0f;
int DetectorRotate::crop_w = 0;
int DetectorRotate::crop_h = 0;
int DetectorRotate::left = 0;
int DetectorRotate::top = 0;
int DetectorRotate::leftTwo = 0;
int DetectorRotate::topTwo = 0;
float DetectorRotate::rowSize = 0.0f;
bool DetectorRotate::isScale = false;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamps a 64-bit sum of pixel positions back into int range.
int clampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void DetectorRotate::clearRotationRecord() {
    rotateTranslation = ArrayRef<float>();
    barcodeWidth = 0.0f;
    barcodeHeight = 0.0f;
    crop_w = 0;
    crop_h = 0;
    left = 0;
    top = 0;
    leftTwo = 0;
    topTwo = 0;
}

void DetectorRotate::clearDetectTopLeft() {
    rotateTranslation = ArrayRef<float>();
    leftTwo = 0;
    topTwo = 0;
}

RegionList DetectorRotate::multiCodeDetect(bool /*flag*/, const Ref<BinaryBitmap>& image, int multi, bool third) {
    std::shared_ptr<RegionDetector> detector = RegionDetector::active();
    multiDetect = detector;
    RegionList found;
    if (detector && !image.empty()) {
        const int w = image->getWidth();
        const int h = image->getHeight();
        SharedArray<char> grey = image->getLuminanceSource()->getMatrix();
        // The detector reads width x height bytes without checking.
        if (grey && static_cast<int64_t>(grey->size()) >= static_cast<int64_t>(w) * h)
            found = detector->detect(grey, w, h, multi, third);
    }
    // A detector may answer without an array or with empty entries; the
    // pipeline only ever sees an array of real regions.
    RegionList regions(0);
    if (!found.empty()) {
        for (int i = 0; i < found.size(); ++i)
            if (!found[i].empty()) regions->values.push_back(found[i]);
    }
    if (regions.size() == 0) clearRotationRecord();
    return regions;
}

void DetectorRotate::process(bool /*flag*/, const Ref<BinaryBitmap>& image, const Ref<MultiDetectorResult>& region) {
    const int W = image->getWidth();
    const int H = image->getHeight();
    const float rw = region->getRectWidth();
    const float rh = region->getRectHeight();
    const float a = region->getRotateRectAngle();

    rowSize = std::max(rw, rh);

    // Axis crop, clipped to the image on all four sides.
    const int x0 = truncateToInt(region->getRectLeftTopX());
    const int y0 = truncateToInt(region->getRectLeftTopY());
    left = std::max(x0, 0);
    top = std::max(y0, 0);
    crop_w = clampToInt(std::min<int64_t>(static_cast<int64_t>(x0) + truncateToInt(rw), W) - left);
    crop_h = clampToInt(std::min<int64_t>(static_cast<int64_t>(y0) + truncateToInt(rh), H) - top);
    if (crop_w < 1 || crop_h < 1) throw Exception("crop_w <= 0 || crop_h <= 0");

    Ref<BinaryBitmap> crop = image->crop(left, top, crop_w, crop_h);
    imageCrop = crop;

    const float t = static_cast<float>(static_cast<double>(a) / 180.0 * kPi);
    const float s = std::sin(t);
    const float c = std::cos(t);
    const float cw = static_cast<float>(crop_w);
    const float ch = static_cast<float>(crop_h);
    const int newH = truncateToInt(std::fabs(s) * cw + std::fabs(c) * ch);
    const int newW = truncateToInt(std::fabs(c) * cw + std::fabs(s) * ch);

    ArrayRef<float> record(5);
    record[0] = static_cast<float>(newW) * 0.5f;
    record[1] = static_cast<float>(newH) * 0.5f;
    record[2] = static_cast<float>(newW - crop_w) * 0.5f;
    record[3] = static_cast<float>(newH - crop_h) * 0.5f;
    record[4] = t;
    rotateTranslation = record;

    if (std::fabs(a) <= 1e-6f) {
        leftTwo = 0;
        topTwo = 0;
        imageRot = imageCrop;
        return;
    }

    SharedArray<char> grey = imageCrop->getLuminanceSource()->getMatrix();
    SharedArray<char> rotated = ImageProcess::imageRotate(grey, crop_h, crop_w, newH, newW, a);
    if (!rotated) throw Exception("region rotation failed");
    Ref<LuminanceSource> canvasSource(new PlanarYUVLuminanceSource(rotated, newW, newH, 0, 0, newW, newH, false));
    Ref<BinaryBitmap> canvas(new BinaryBitmap(Ref<Binarizer>(new GlobalHistogramBinarizer(canvasSource))));

    // Trim window: landscape, except tall canvases of Data Matrix and PDF417.
    float ww = std::max(rw, rh);
    float wh = std::min(rw, rh);
    const int label = truncateToInt(region->getReferenceBin());
    if ((label == 3 || label == 4) && newH > newW) std::swap(ww, wh);

    leftTwo = truncateToInt(std::max(newW * 0.5 - ww * 0.5, 0.0));
    topTwo = truncateToInt(std::max(newH * 0.5 - wh * 0.5, 0.0));
    const int winW = std::min(truncateToInt(ww), newW - leftTwo);
    const int winH = std::min(truncateToInt(wh), newH - topTwo);
    imageRot = canvas->crop(leftTwo, topTwo, winW, winH);
}

Ref<ResultPoint> DetectorRotate::conversion(float x, float y) {
    if (!rotateTranslation.empty() && rotateTranslation.size() == 5) {
        const float cx = rotateTranslation[0];
        const float cy = rotateTranslation[1];
        const float gx = rotateTranslation[2];
        const float gy = rotateTranslation[3];
        const float t = rotateTranslation[4];
        const float s = std::sin(t);
        const float c = std::cos(t);
        const int X = truncateToInt(cx + c * (x - cx) - s * (y - cy));
        const int Y = truncateToInt(cy + s * (x - cx) + c * (y - cy));
        return Ref<ResultPoint>(new ResultPoint(static_cast<float>(X) - gx + static_cast<float>(left),
                                                static_cast<float>(Y) - gy + static_cast<float>(top)));
    }
    return Ref<ResultPoint>(new ResultPoint(x, y));
}

void DetectorRotate::reverseRotate(ResultPoints& points, float scale) {
    if (points.empty() || points.size() == 0) return;
    for (int i = 0; i < points.size(); ++i) {
        Ref<ResultPoint> p = points[i];
        if (p.empty()) continue;
        const float x = p->getX() * scale + static_cast<float>(leftTwo);
        const float y = p->getY() * scale + static_cast<float>(topTwo);
        Ref<ResultPoint> mapped = conversion(x, y);
        // Keep the detector's "possible" mark: the zoom feedback counts it.
        points[i] = Ref<ResultPoint>(new ResultPoint(mapped->getX(), mapped->getY(), p->getisPossible()));
    }
}

namespace {

// Whether the bit at (x, y) is black; outside the matrix reads as white.
bool blackAt(const BitMatrix& m, int x, int y) {
    return x >= 0 && y >= 0 && x < m.getWidth() && y < m.getHeight() && m.get(x, y);
}

// The top and bottom rows of the bar area from a transition profile: T(r)
// for every row r of the matrix, the decoded row being yi (first point's y,
// truncated, in `firstY`). Rows whose count strays from the decoded row's
// are dropped, the others normalised; the edges are the first weak rows
// above and below the decoded one, with a band of 10 rows around it when
// the profile says nothing.
template <typename Transitions>
void barRows(int Hm, float y, float firstY, const Transitions& transitions, bool emptyColumns, int& topRow,
             int& bottomRow) {
    const int yi = truncateToInt(y);
    const int ref = transitions(yi);
    std::vector<int> counts(static_cast<std::size_t>(std::max(Hm, 0)));
    int maxT = 0;
    for (int r = 0; r < Hm; ++r) {
        int n = transitions(r);
        if (n > 1.5 * ref || n < 0.5 * ref) n = 0;
        counts[static_cast<std::size_t>(r)] = n;
        maxT = std::max(maxT, n);
    }
    bool fallback = false;
    if (Hm < 1 || emptyColumns || maxT < 1) {
        fallback = true;
    } else {
        std::vector<float> norm(counts.size());
        float sum = 0.0f;
        for (std::size_t r = 0; r < counts.size(); ++r) {
            norm[r] = static_cast<float>(counts[r]) / static_cast<float>(maxT);
            sum += norm[r];
        }
        float theta = sum / static_cast<float>(Hm);
        if (theta > 1.0f) theta = 0.99f;
        // The decoded row lies on the bars: a row that crosses fewer bars
        // than most (a symbol filling the picture, the row through a flaw)
        // must not end the area at itself.
        if (yi >= 0 && yi < Hm) theta = std::min(theta, 0.9f * norm[static_cast<std::size_t>(yi)]);
        topRow = 0;
        for (int r = std::min(yi, Hm - 1); r >= 0; --r) {
            if (norm[static_cast<std::size_t>(r)] < theta) {
                topRow = r;
                break;
            }
        }
        // Without a weak row below the decoded one, the image's last row
        // is the edge.
        bottomRow = Hm - 1;
        for (int r = std::max(yi, 0); r < Hm; ++r) {
            if (norm[static_cast<std::size_t>(r)] < theta) {
                bottomRow = r;
                break;
            }
        }
        if (topRow == 0 && bottomRow == 0) fallback = true;
    }
    if (fallback) {
        const int y0 = truncateToInt(firstY);
        topRow = y0 < 11 ? 0 : y0 - 10;
        bottomRow = (static_cast<int64_t>(y0) + 10 >= Hm) ? Hm - 1 : y0 + 10;
    }
}

// The slant of the bars around row yi between columns jStart and jEnd, as
// the shift in x per row down (0 when upright or when it cannot be told):
// the shift that best lines up the rows `reach` above and below the decoded
// one, over the middle of the row (its ends may lie off a slanted symbol).
// A region turned by a slightly wrong angle leaves the bars slanted in its
// crop, and the bar area is then a turned rectangle there.
float barSlant(const BitMatrix& m, int yi, int jStart, int jEnd, int reach) {
    constexpr float kMaxSlant = 0.6f;  // about 31 degrees
    const int margin = (jEnd - jStart) / 5;
    const int from = jStart + margin, to = jEnd - margin;
    if (reach < 4 || to - from < 8) return 0.0f;
    const int maxShift = static_cast<int>(std::ceil(2.0f * static_cast<float>(reach) * kMaxSlant));
    const int columns = to - from + 1;
    auto matchesAt = [&](int shift) {
        // Half the shift on either row keeps both on the middle of the bars.
        const int up = shift >= 0 ? shift / 2 : -((1 - shift) / 2);
        const int down = shift - up;
        int matches = 0;
        for (int j = from; j <= to; ++j)
            if (blackAt(m, j - up, yi - reach) == blackAt(m, j + down, yi + reach)) ++matches;
        return matches;
    };
    std::vector<int> matches(static_cast<std::size_t>(2 * maxShift + 1));
    int best = maxShift;  // index of the best shift; ties go to the smaller shift
    for (int i = 0; i <= 2 * maxShift; ++i) {
        matches[static_cast<std::size_t>(i)] = matchesAt(i - maxShift);
        const int mi = matches[static_cast<std::size_t>(i)], mb = matches[static_cast<std::size_t>(best)];
        if (mi > mb || (mi == mb && std::abs(i - maxShift) < std::abs(best - maxShift))) best = i;
    }
    // Rows that do not line up at all are not both on the bars. (Slanted
    // bars binarised pixel by pixel leave some columns disagreeing even at
    // the best shift.)
    if (matches[static_cast<std::size_t>(best)] < 0.8 * columns) return 0.0f;
    // The peak between whole shifts, from its neighbours: a wide symbol
    // needs the slant closer than one pixel over the two rows.
    float shift = static_cast<float>(best - maxShift);
    if (best > 0 && best < 2 * maxShift) {
        const float a = static_cast<float>(matches[static_cast<std::size_t>(best - 1)]);
        const float b = static_cast<float>(matches[static_cast<std::size_t>(best)]);
        const float c = static_cast<float>(matches[static_cast<std::size_t>(best + 1)]);
        const float curve = a - 2 * b + c;
        if (curve < 0.0f) shift += std::clamp((a - c) / (2 * curve), -0.5f, 0.5f);
    }
    return shift / static_cast<float>(2 * reach);
}

}  // namespace

void DetectorRotate::locateOneDBarPoints(const Ref<BitMatrix>& matrix, const Ref<Result>& result, float scale,
                                         const ImageResize::Shear* shear, bool throughRegion) {
    if (result.empty() || matrix.empty()) return;
    ResultPoints& points = result->getResultPoints();
    if (points.empty() || points.size() < 2 || points[0].empty() || points[1].empty()) return;

    const int Wm = matrix->getWidth();
    const int Hm = matrix->getHeight();
    const float x0 = points[0]->getX();
    const float x1 = points[1]->getX();
    const float firstY = points[0]->getY();
    const float xmin = std::min(x0, x1);
    float xmax = std::max(x0, x1);
    float y = firstY;
    xmax = std::min(xmax, static_cast<float>(Wm - 1));
    y = std::min(y, static_cast<float>(Hm - 1));

    // The corners of the bar area in the matrix: top-left, top-right,
    // bottom-right, bottom-left as the matrix shows them.
    float cx[4], cy[4];
    try {
        const int jStart = truncateToInt(xmin);
        const int jEnd = truncateToInt(xmax) - 2;
        const bool emptyColumns = jStart >= truncateToInt(xmax) - 1;
        const int yi = truncateToInt(y);
        auto rowTransitions = [&](int r) {
            int n = 0;
            for (int j = jStart; j <= jEnd; ++j)
                if (blackAt(*matrix, j, r) != blackAt(*matrix, j + 1, r)) ++n;
            return n;
        };
        int topRow = 0, bottomRow = 0;
        barRows(Hm, y, firstY, rowTransitions, emptyColumns, topRow, bottomRow);
        const float top = static_cast<float>(topRow), bottom = static_cast<float>(bottomRow);
        cx[0] = xmin, cy[0] = top;
        cx[1] = xmax, cy[1] = top;
        cx[2] = xmax, cy[2] = bottom;
        cx[3] = xmin, cy[3] = bottom;

        // Bars slanted in the matrix (the region's angle was a little off):
        // the area is measured again along lines across the bars, and its
        // corners are those of the turned rectangle. A sheared copy has its
        // bars upright already.
        const int reach = std::min(yi - topRow, bottomRow - yi) / 2;
        const float slant =
            shear == nullptr && !emptyColumns && yi >= 0 && yi < Hm ? barSlant(*matrix, yi, jStart, jEnd, reach) : 0.0f;
        if (std::fabs(slant) >= 0.02f) {
            // Along the bars d = (slant, 1) per row; across them u = (1, -slant)
            // / n. The decoded row's ends lie on the outer bars, so the area
            // is (xmax - xmin) / n wide across the bars, centred on the row.
            const float n = std::sqrt(1.0f + slant * slant);
            const float ux = 1.0f / n, uy = -slant / n;
            const float midX = (xmin + xmax) / 2, half = (xmax - xmin) / (2 * n);
            const int samples = static_cast<int>(2 * half);
            auto lineTransitions = [&](int r) {
                const float k = static_cast<float>(r - yi);
                const float lx = midX + k * slant - half * ux, ly = y + k - half * uy;
                int count = 0;
                bool previous = blackAt(*matrix, truncateToInt(std::floor(lx)), truncateToInt(std::floor(ly)));
                for (int i = 1; i <= samples; ++i) {
                    const float t = static_cast<float>(i);
                    const bool here = blackAt(*matrix, truncateToInt(std::floor(lx + t * ux)),
                                              truncateToInt(std::floor(ly + t * uy)));
                    if (here != previous) ++count;
                    previous = here;
                }
                return count;
            };
            barRows(Hm, y, firstY, lineTransitions, samples < 2, topRow, bottomRow);
            const float kt = static_cast<float>(topRow - yi), kb = static_cast<float>(bottomRow - yi);
            const float tx = midX + kt * slant, ty = y + kt, bx = midX + kb * slant, by = y + kb;
            cx[0] = tx - half * ux, cy[0] = ty - half * uy;
            cx[1] = tx + half * ux, cy[1] = ty + half * uy;
            cx[2] = bx + half * ux, cy[2] = by + half * uy;
            cx[3] = bx - half * ux, cy[3] = by - half * uy;
        }
    } catch (const std::exception&) {
        const float row = static_cast<float>(truncateToInt(firstY));
        cx[0] = xmin, cy[0] = row;
        cx[1] = xmax, cy[1] = row;
        cx[2] = xmax, cy[2] = row;
        cx[3] = xmin, cy[3] = row;
    }

    // The corners go in the symbol's own order, as the two-dimensional
    // readers give theirs: top-left, top-right, bottom-right, bottom-left of
    // the symbol as it reads. A row read right to left (its first point
    // right of its second) comes from a symbol upside down in the matrix,
    // whose top-left is the matrix's bottom-right.
    const bool upsideDown = x0 > x1;
    ResultPoints corners(4);
    for (int i = 0; i < 4; ++i) {
        const int c = upsideDown ? (i + 2) % 4 : i;
        corners[i] = Ref<ResultPoint>(new ResultPoint(cx[c], cy[c]));
    }
    if (shear != nullptr) {
        // Read on a sheared copy: the corners go back onto the unsheared image.
        for (int i = 0; i < 4; ++i)
            corners[i] = Ref<ResultPoint>(
                new ResultPoint(corners[i]->getX(), shear->sourceY(corners[i]->getX(), corners[i]->getY())));
    }
    if (throughRegion) {
        reverseRotate(corners, scale);
    } else {
        for (int i = 0; i < 4; ++i)
            corners[i] = Ref<ResultPoint>(new ResultPoint(corners[i]->getX() * scale, corners[i]->getY() * scale));
    }
    result->clearPoints();
    result->setResultPoints(corners);
}

}  // namespace zxing
