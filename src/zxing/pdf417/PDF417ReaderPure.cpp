// Pure-barcode extraction of the PDF417 reader (line-sampling path).

#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417Reader.h"

namespace zxing {
namespace pdf417 {

namespace {

// Coordinates outside the matrix read as white, so callers may sample past an edge.
inline bool pixel(const BitMatrix& m, int x, int y) {
    if (x < 0 || y < 0 || x >= m.getWidth() || y >= m.getHeight()) return false;
    return m.get(x, y);
}

}  // namespace

// Takes the scale and the left and right limits from the topmost black row alone, then samples one
// pixel per module. The limits lie inside the start and stop patterns, so the result holds only
// the columns between them.
Ref<BitMatrix> PDF417Reader::extractPureBits(Ref<BitMatrix> image) {
    const SmartArray<int> leftTopBlack = image->getTopLeftOnBit();
    const SmartArray<int> rightBottomBlack = image->getBottomRightOnBit();
    // A matrix without any black pixel holds no symbol.
    if (leftTopBlack.size() < 2 || rightBottomBlack.size() < 2)
        throw NotFoundException("PDF417Reader::extractPureBits: no matrix found!");
    // Never zero, since moduleSize throws instead; the divisions below depend on that.
    const int module = moduleSize(leftTopBlack, image);
    int top = leftTopBlack[1];
    const int bottom = rightBottomBlack[1];
    int left = findPatternStart(leftTopBlack[0], top, image);
    const int right = findPatternEnd(leftTopBlack[0], top, image);
    const int matrixWidth = (right - left + 1) / module;
    const int matrixHeight = (bottom - top + 1) / module;
    if (matrixWidth <= 0 || matrixHeight <= 0) throw NotFoundException("PDF417Reader::extractPureBits: no matrix found!");
    // Shifts sampling from a module's first pixel towards its middle: for a module of 3 pixels the
    // offset is 1, for 4 it is 2.
    const int nudge = module >> 1;
    top += nudge;
    left += nudge;
    Ref<BitMatrix> bits(new BitMatrix(matrixWidth, matrixHeight));
    for (int y = 0; y < matrixHeight; ++y) {
        const int iOffset = top + y * module;
        for (int x = 0; x < matrixWidth; ++x)
            if (pixel(*image, left + x * module, iOffset)) bits->set(x, y);
    }
    return bits;
}

int PDF417Reader::moduleSize(const SmartArray<int>& leftTopBlack, Ref<BitMatrix> image) {
    if (leftTopBlack.size() < 2) throw NotFoundException("PDF417Reader::moduleSize: not found!");
    const int width = image->getWidth();
    int x = leftTopBlack[0];
    const int y = leftTopBlack[1];
    while (x < width && pixel(*image, x, y)) ++x;
    // A bar that runs to the right edge has no measurable end.
    if (x == width) throw NotFoundException("PDF417Reader::moduleSize: not found!");
    // The remainder is dropped: a bar of 27 pixels gives 3, one of 7 gives 0 and is refused.
    const int size = (x - leftTopBlack[0]) >> 3;  // the first bar is 8 modules wide
    if (size == 0) throw NotFoundException("PDF417Reader::moduleSize: is zero!");
    return size;
}

// Expects x on the first black pixel of the row. Eight colour changes pass the eight elements of
// the start pattern, so the result is the first pixel of the element after it.
int PDF417Reader::findPatternStart(int x, int y, Ref<BitMatrix> image) {
    const int width = image->getWidth();
    int start = x;
    int transitions = 0;
    bool black = true;
    while (start < width - 1 && transitions < 8) {
        ++start;
        const bool newBlack = pixel(*image, start, y);
        if (black != newBlack) ++transitions;
        black = newBlack;
    }
    if (start >= width - 1) throw NotFoundException("PDF417Reader::findPatternStart: no pattern start found!");
    return start;
}

// Works leftwards from the last black pixel of the row. The stop pattern has nine elements and
// ends in a bar, so nine changes land on the last pixel before it. Reaching x first means the row
// is too short to hold the pattern.
int PDF417Reader::findPatternEnd(int x, int y, Ref<BitMatrix> image) {
    int end = image->getWidth() - 1;
    while (end > x && !pixel(*image, end, y)) --end;
    int transitions = 0;
    bool black = true;
    while (end > x && transitions < 9) {
        --end;
        const bool newBlack = pixel(*image, end, y);
        if (black != newBlack) ++transitions;
        black = newBlack;
    }
    if (end <= x) throw NotFoundException("PDF417Reader::findPatternEnd: no pattern end found!");
    return end;
}

}  // namespace pdf417
}  // namespace zxing
