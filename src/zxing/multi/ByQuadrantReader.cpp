#include "zxing/multi/ByQuadrantReader.h"

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Exception.h"
#include "zxing/common/Result.h"

namespace zxing::multi {

ByQuadrantReader::ByQuadrantReader(Reader& delegate) : delegate(delegate) {}

ByQuadrantReader::~ByQuadrantReader() = default;

Ref<Result> ByQuadrantReader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    int width = image->getWidth();
    int height = image->getHeight();
    int halfWidth = width / 2;
    int halfHeight = height / 2;
    const int quadrants[4][2] = {{0, 0}, {halfWidth, 0}, {0, halfHeight}, {halfWidth, halfHeight}};
    for (const auto& q : quadrants) {
        try {
            Ref<BinaryBitmap> part = image->crop(q[0], q[1], halfWidth, halfHeight);
            return delegate.decode(part, hints);
        } catch (const Exception&) {
            // Not in this quadrant (any exception of the family: the QR Code
            // reader reports "not found" with the base class).
        }
    }
    Ref<BinaryBitmap> center = image->crop(width / 4, height / 4, halfWidth, halfHeight);
    return delegate.decode(center, hints);
}

}  // namespace zxing::multi
