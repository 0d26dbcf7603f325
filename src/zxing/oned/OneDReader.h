#pragma once
// Base of the one-dimensional readers: scans a fixed set of rows around the
// middle of the image, binarises each up to three ways, tries each binarised
// row as read and widened / narrowed by one pixel, left to right and
// mirrored. Subclasses decode one row (decodeRow) and share the run-length
// helpers below.

#include <vector>

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitArray.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Exception.h"
#include "zxing/common/Reader.h"
#include "zxing/common/Result.h"

namespace zxing::oned {

class OneDReader : public Reader {
public:
    // Pixel positions in a row: start is the first pixel of a pattern, end
    // the first pixel after it.
    struct Range {
        int start = 0;
        int end = 0;
    };

    OneDReader() = default;
    ~OneDReader() override;

    // Decodes with hint word 0.
    Ref<Result> decode(Ref<BinaryBitmap>& image) override;
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;

    // Decodes one row or throws. The result's first two points are the
    // symbol's two ends on the row.
    virtual Ref<Result> decodeRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints) = 0;

    // Widths of counters.size() successive runs from start; the first run
    // has the colour of pixel start. The last run may be cut by the row's end.
    static void recordPattern(Ref<BitArray>& row, int start, std::vector<int>& counters);

    // How far the run widths are from the module pattern (only its first
    // counters.size() entries are read): 0 is a perfect fit; the largest
    // finite float means "no match".
    static float patternMatchVariance(const std::vector<int>& counters, const std::vector<int>& pattern,
                                      float maxIndividualVariance);
    static float patternMatchVariance(const std::vector<int>& counters, const int pattern[],
                                      float maxIndividualVariance);

    // Whether the row (its word buffer) changes colour at least 20 times.
    // Pixels at or past size (when size >= 0) count as white.
    static bool checkRow(const std::shared_ptr<SmartArray<int>>& words, int size = -1);
    // Whether the first two points span more than 40 % of width.
    static bool checkResultWidth(const Ref<Result>& result, int width);
    static int bitCount(int value);

    // The rows the scan visits for an image of this height, in order.
    static std::vector<int> scanRows(int height, const DecodeHints& hints);

protected:
    Ref<Result> doDecode(Ref<BinaryBitmap>& image, const DecodeHints& hints);

    // Slides a window of counters.size() (at least 2) runs along the row from
    // rowOffset, the first run being white when whiteFirst, and asks
    // match(patternStart, end) at each full window (end: the first pixel
    // after it). A window that does not match drops its first two runs.
    // Counters must start at zero. Throws ReaderException when no window
    // matches before the row's end.
    template <typename Match>
    static void findRunWindow(Ref<BitArray>& row, int rowOffset, bool whiteFirst, std::vector<int>& counters,
                              Match&& match) {
        const int width = row->getSize();
        const int patternLength = static_cast<int>(counters.size());
        int counterPosition = 0;
        int patternStart = rowOffset;
        bool isWhite = whiteFirst;
        for (int i = rowOffset; i < width; ++i) {
            if (row->get(i) != isWhite) {
                ++counters[static_cast<std::size_t>(counterPosition)];
                continue;
            }
            if (counterPosition == patternLength - 1) {
                if (match(patternStart, i)) return;
                patternStart += counters[0] + counters[1];
                for (int y = 2; y < patternLength; ++y) {
                    counters[static_cast<std::size_t>(y - 2)] = counters[static_cast<std::size_t>(y)];
                }
                counters[static_cast<std::size_t>(patternLength - 2)] = 0;
                counters[static_cast<std::size_t>(patternLength - 1)] = 0;
                --counterPosition;
            } else {
                ++counterPosition;
            }
            counters[static_cast<std::size_t>(counterPosition)] = 1;
            isWhite = !isWhite;
        }
        throw ReaderException();
    }

private:
    // Every binarisation and variant of one image row; empty when none reads.
    Ref<Result> readRow(Ref<BinaryBitmap>& image, int rowNumber, const DecodeHints& hints);
    // Whether a row's read must be seen again on another row: ITF, Codabar
    // and Code 39 always, UPC/EAN at small module widths.
    static bool needsSecondRow(const Result& result);
    // Whether a result that needs a second row is read again on a row a
    // little above or below, and no such row reads another text of its
    // format (other results pass). contested tells whether one did.
    bool confirmedNearby(Ref<BinaryBitmap>& image, int rowNumber, const Ref<Result>& result,
                         const DecodeHints& hints, bool& contested);
    // Tries a row forward, then mirrored. Returns an empty handle when
    // neither gives a result that spans enough of the image.
    Ref<Result> tryRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints, int imageWidth);
};

}  // namespace zxing::oned
