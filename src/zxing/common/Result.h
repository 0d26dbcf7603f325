#pragma once
// One read: decoded text and bytes with their points, the located form
// (points without text), or a camera request (zoom or exposure) without a
// symbol.

#include <cstdint>
#include <ostream>
#include <vector>

#include "zxing/common/Array.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/Counted.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/common/String.h"

namespace zxing {

class Rect : public Counted {
public:
    Rect(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
    int left;
    int top;
    int right;
    int bottom;
};

using ResultPoints = ArrayRef<Ref<ResultPoint>>;

class Result : public Counted {
public:
    // Decoded form.
    Result(Ref<String> text, ArrayRef<char> rawBytes, ResultPoints resultPoints, BarcodeFormat format);
    // Located form: a new list holding the same points.
    Result(const ResultPoints& resultPoints, BarcodeFormat format);
    // Camera-request form.
    Result(float zoomValue, BarcodeFormat format);
    Result(Ref<String> text, ArrayRef<char> rawBytes, ResultPoints resultPoints, BarcodeFormat format,
           int64_t extraValue);
    Result(Ref<String> text, ArrayRef<char> rawBytes, int numBits, ResultPoints resultPoints,
           BarcodeFormat format, int64_t extraValue);

    Ref<String>& getText() { return text; }
    const Ref<String>& getText() const { return text; }
    ArrayRef<char>& getRawBytes() { return rawBytes; }
    const ArrayRef<char>& getRawBytes() const { return rawBytes; }
    ResultPoints& getResultPoints() { return resultPoints; }
    const ResultPoints& getResultPoints() const { return resultPoints; }
    BarcodeFormat getBarcodeFormat() const { return format; }
    int getNumBits() const { return numBits; }
    bool isNeedZoom() const { return needZoom; }
    float getZoomValue() const { return zoomValue; }
    int getExposureAdjustmentValue() const { return exposureAdjustmentValue; }
    bool getIsRotate() const { return isRotate; }
    std::vector<Ref<Rect>>& getDetectArea() { return detectAreas; }

    void setResultPoints(const ResultPoints& points) { resultPoints = points; }
    // Empties the current point list in place (other holders see it empty).
    void clearPoints();
    void addResultPoints(const ResultPoints& points);
    void setNeedZoom(bool on) { needZoom = on; }
    // Exposure step from the mean brightness (0..255).
    void setExposureAdjustmentValue(float meanBrightness);
    void setDetectAreas(Ref<MultiDetectorResult>& region);

private:
    Ref<String> text;
    ArrayRef<char> rawBytes;
    int numBits = 0;
    ResultPoints resultPoints;
    BarcodeFormat format;
    int64_t extraValue = 0;
    bool needZoom = false;
    bool isRotate = false;
    float zoomValue = 1.0f;
    int exposureAdjustmentValue = 0;
    std::vector<Ref<Rect>> detectAreas;
};

std::ostream& operator<<(std::ostream& out, Result& result);

}  // namespace zxing
