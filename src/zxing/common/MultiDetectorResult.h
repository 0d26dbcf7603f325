#pragma once
// One code region found by the region detector: an axis-aligned box, a
// rotated box, and a class label (1 QR Code, 2 Aztec, 3 Data Matrix,
// 4 PDF417, 5 one-dimensional) with its score.

#include "zxing/common/Counted.h"

namespace zxing {

class MultiDetectorResult : public Counted {
public:
    MultiDetectorResult(float rectLeftTopX, float rectLeftTopY, float rectWidth, float rectHeight,
                        float rotateRectCenterX, float rotateRectCenterY, float rotateRectWidth,
                        float rotateRectAngle, float referenceBinScore, float referenceBin)
        : rectLeftTopX(rectLeftTopX), rectLeftTopY(rectLeftTopY), rectWidth(rectWidth), rectHeight(rectHeight),
          rotateRectCenterX(rotateRectCenterX), rotateRectCenterY(rotateRectCenterY),
          rotateRectWidth(rotateRectWidth), referenceBinScore(referenceBinScore),
          rotateRectAngle(rotateRectAngle), referenceBin(referenceBin) {}

    float getRectLeftTopX() const { return rectLeftTopX; }
    float getRectLeftTopY() const { return rectLeftTopY; }
    float getRectWidth() const { return rectWidth; }
    float getRectHeight() const { return rectHeight; }
    float getRotateRectCenterX() const { return rotateRectCenterX; }
    float getRotateRectCenterY() const { return rotateRectCenterY; }
    float getRotateRectWidth() const { return rotateRectWidth; }
    float getRotateRectHeight() const { return rotateRectHeight; }
    float getReferenceBinScore() const { return referenceBinScore; }
    float getRotateRectAngle() const { return rotateRectAngle; }
    float getReferenceBin() const { return referenceBin; }

    // Moves the region from crop coordinates to full-image coordinates.
    void correctDetectOffset(float dx, float dy) {
        rectLeftTopX += dx;
        rotateRectCenterX += dx;
        rectLeftTopY += dy;
        rotateRectCenterY += dy;
    }

    // Replaces the axis-aligned box; the turned box, score and label stay.
    void setRect(float x, float y, float width, float height) {
        rectLeftTopX = x;
        rectLeftTopY = y;
        rectWidth = width;
        rectHeight = height;
    }

    // Makes the region cover the whole image; score and label stay.
    void setFullImage(int width, int height) {
        rectLeftTopX = 0.0f;
        rectLeftTopY = 0.0f;
        rectWidth = static_cast<float>(width);
        rectHeight = static_cast<float>(height);
        rotateRectCenterX = static_cast<float>(width) * 0.5f;
        rotateRectCenterY = static_cast<float>(height) * 0.5f;
        rotateRectWidth = static_cast<float>(width);
        rotateRectHeight = static_cast<float>(height);
        rotateRectAngle = 0.0f;
    }

private:
    float rectLeftTopX;
    float rectLeftTopY;
    float rectWidth;
    float rectHeight;
    float rotateRectCenterX;
    float rotateRectCenterY;
    float rotateRectWidth;
    float rotateRectHeight = 0.0f;
    float referenceBinScore;
    float rotateRectAngle;
    float referenceBin;
};

}  // namespace zxing
