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

void DetectorRotate::locateOneDBarPoints(const Ref<BitMatrix>& matrix, const Ref<Result>& result, float scale,
                                         const ImageResize::Shear* shear) {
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

    int topRow = 0;
    int bottomRow = 0;
    bool fallback = false;
    try {
        const int jStart = truncateToInt(xmin);
        const int jEnd = truncateToInt(xmax) - 2;
        auto bit = [&](int x, int r) { return x >= 0 && x < Wm && r >= 0 && r < Hm && matrix->get(x, r); };
        auto transitions = [&](int r) {
            int n = 0;
            for (int j = jStart; j <= jEnd; ++j)
                if (bit(j, r) != bit(j + 1, r)) ++n;
            return n;
        };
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
        if (Hm < 1 || jStart >= truncateToInt(xmax) - 1 || maxT < 1) {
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
    } catch (const std::exception&) {
        topRow = truncateToInt(firstY);
        bottomRow = topRow;
    }

    ResultPoints corners(4);
    corners[0] = Ref<ResultPoint>(new ResultPoint(xmin, static_cast<float>(topRow)));
    corners[1] = Ref<ResultPoint>(new ResultPoint(xmax, static_cast<float>(topRow)));
    corners[2] = Ref<ResultPoint>(new ResultPoint(xmax, static_cast<float>(bottomRow)));
    corners[3] = Ref<ResultPoint>(new ResultPoint(xmin, static_cast<float>(bottomRow)));
    if (shear != nullptr) {
        // Read on a sheared copy: the corners go back onto the unsheared image.
        for (int i = 0; i < 4; ++i)
            corners[i] = Ref<ResultPoint>(
                new ResultPoint(corners[i]->getX(), shear->sourceY(corners[i]->getX(), corners[i]->getY())));
    }
    reverseRotate(corners, scale);
    result->clearPoints();
    result->setResultPoints(corners);
}

}  // namespace zxing
