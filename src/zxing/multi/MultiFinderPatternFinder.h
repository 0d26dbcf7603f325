#pragma once
// Finds every plausible finder-pattern triple of an image in one scan, for
// reading several QR Codes at once.

#include <vector>

#include "zxing/qrcode/detector/FinderPatternFinder.h"

namespace zxing::multi {

class MultiFinderPatternFinder : public qrcode::FinderPatternFinder {
public:
    MultiFinderPatternFinder(Ref<BitMatrix> image, Ref<ResultPointCallback> resultPointCallback);
    ~MultiFinderPatternFinder() override;

    // One ordered triple per plausible symbol; zxing::ReaderException
    // "No code detected" when there is none.
    std::vector<Ref<qrcode::FinderPatternInfo>> findMulti(const DecodeHints& hints);
    // Triples of candidates of about the same size forming a right isosceles
    // triangle.
    std::vector<std::vector<Ref<qrcode::FinderPattern>>> selectBestPatterns();

    static bool compareModuleSize(const Ref<qrcode::FinderPattern>& a, const Ref<qrcode::FinderPattern>& b);

private:
    static constexpr float MAX_MODULE_COUNT_PER_EDGE = 180.0f;
    static constexpr float MIN_MODULE_COUNT_PER_EDGE = 9.0f;
};

}  // namespace zxing::multi
