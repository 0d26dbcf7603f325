/*
 * Frames a symbol by four corner points and derives whole-pixel limits from them. The main
 * constructor first completes a missing side, then computes the limits; merge and addMissingRows
 * choose corners and go back through it, so the limits follow the new corners.
 */
#include "zxing/pdf417/decoder/BoundingBox.h"

#include <algorithm>

#include "zxing/common/Exception.h"

namespace zxing {

BoundingBox::BoundingBox(Ref<BitMatrix> image, Ref<ResultPoint> topLeft, Ref<ResultPoint> bottomLeft,
                         Ref<ResultPoint> topRight, Ref<ResultPoint> bottomRight) {
    // One absent corner discards the whole side: the corner that was given is replaced as well.
    const bool leftUnspecified = topLeft.empty() || bottomLeft.empty();
    const bool rightUnspecified = topRight.empty() || bottomRight.empty();
    if (leftUnspecified && rightUnspecified) throw Exception("BoundingBox exception");
    if (leftUnspecified) {
        // The substitute side is a vertical edge at the image border, at the heights of the known
        // side. On the right, an image 100 wide gives x = 99.
        topLeft = Ref<ResultPoint>(new ResultPoint(0.0f, topRight->getY()));
        bottomLeft = Ref<ResultPoint>(new ResultPoint(0.0f, bottomRight->getY()));
    } else if (rightUnspecified) {
        const float right = static_cast<float>(image->getWidth()) + -1.0f;
        topRight = Ref<ResultPoint>(new ResultPoint(right, topLeft->getY()));
        bottomRight = Ref<ResultPoint>(new ResultPoint(right, bottomLeft->getY()));
    }
    this->image = image;
    this->topLeft = topLeft;
    this->bottomLeft = bottomLeft;
    this->topRight = topRight;
    this->bottomRight = bottomRight;
    // Reads the members, so it must follow the assignments above.
    calculateMinMaxValues();
}

BoundingBox::BoundingBox(Ref<BoundingBox> boundingBox)
    : image(boundingBox->image), topLeft(boundingBox->topLeft), bottomLeft(boundingBox->bottomLeft),
      topRight(boundingBox->topRight), bottomRight(boundingBox->bottomRight), minX(boundingBox->minX),
      maxX(boundingBox->maxX), minY(boundingBox->minY), maxY(boundingBox->maxY) {}

void BoundingBox::calculateMinMaxValues() {
    // Takes the outermost of each pair so that a slanted symbol fits, then drops the fraction:
    // left corners at 10.7 and 12.2 give minX 10.
    minX = static_cast<int>(std::min(topLeft->getX(), bottomLeft->getX()));
    maxX = static_cast<int>(std::max(topRight->getX(), bottomRight->getX()));
    minY = static_cast<int>(std::min(topLeft->getY(), topRight->getY()));
    maxY = static_cast<int>(std::max(bottomLeft->getY(), bottomRight->getY()));
}

Ref<BoundingBox> BoundingBox::merge(Ref<BoundingBox> leftBox, Ref<BoundingBox> rightBox) {
    // With one box absent the other is returned itself, not a copy; with both absent the result is
    // empty.
    if (leftBox.empty()) return rightBox;
    if (rightBox.empty()) return leftBox;
    return Ref<BoundingBox>(new BoundingBox(leftBox->image, leftBox->topLeft, leftBox->bottomLeft, rightBox->topRight,
                                            rightBox->bottomRight));
}

// Moves the corners of one side only, the left or the right. A count of zero or less leaves that
// end as it was. The new box spans both sides, so its limits change only where the moved corner
// passes the opposite one.
Ref<BoundingBox> BoundingBox::addMissingRows(int missingStartRows, int missingEndRows, bool isLeft) {
    Ref<ResultPoint> newTopLeft = topLeft;
    Ref<ResultPoint> newBottomLeft = bottomLeft;
    Ref<ResultPoint> newTopRight = topRight;
    Ref<ResultPoint> newBottomRight = bottomRight;

    if (missingStartRows > 0) {
        Ref<ResultPoint> top = isLeft ? topLeft : topRight;
        int newMinY = static_cast<int>(top->getY()) - missingStartRows;
        // Stops at the image edge: a corner at y = 5 with 8 missing rows goes to 0, not -3.
        if (newMinY < 0) newMinY = 0;
        Ref<ResultPoint> newTop(new ResultPoint(top->getX(), static_cast<float>(newMinY)));
        if (isLeft)
            newTopLeft = newTop;
        else
            newTopRight = newTop;
    }
    if (missingEndRows > 0) {
        Ref<ResultPoint> bottom = isLeft ? bottomLeft : bottomRight;
        int newMaxY = static_cast<int>(bottom->getY()) + missingEndRows;
        // The last valid row is height - 1, so a height of 50 caps this at 49.
        if (newMaxY >= image->getHeight()) newMaxY = image->getHeight() - 1;
        Ref<ResultPoint> newBottom(new ResultPoint(bottom->getX(), static_cast<float>(newMaxY)));
        if (isLeft)
            newBottomLeft = newBottom;
        else
            newBottomRight = newBottom;
    }
    return Ref<BoundingBox>(new BoundingBox(image, newTopLeft, newBottomLeft, newTopRight, newBottomRight));
}

}  // namespace zxing
