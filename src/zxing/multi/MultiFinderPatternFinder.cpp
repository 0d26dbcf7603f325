/*
 * Scans rows of the matrix for five-run windows that look like a finder pattern, then combines the
 * collected centres into triples shaped like the corners of a QR Code. findMulti drives both
 * steps: its scan hands windows to the inherited handlePossibleCenter, and selectBestPatterns
 * afterwards reads the inherited possibleCenters, so it has to run after the scan. Each surviving
 * triple becomes one FinderPatternInfo.
 */
#include "zxing/multi/MultiFinderPatternFinder.h"

#include <algorithm>
#include <cmath>

#include "zxing/common/Exception.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/qrcode/detector/MatrixPixels.h"

namespace zxing::multi {

using qrcode::FinderPattern;
using qrcode::FinderPatternInfo;

MultiFinderPatternFinder::MultiFinderPatternFinder(Ref<BitMatrix> image, Ref<ResultPointCallback> resultPointCallback)
    : FinderPatternFinder(image, resultPointCallback) {}

MultiFinderPatternFinder::~MultiFinderPatternFinder() = default;

bool MultiFinderPatternFinder::compareModuleSize(const Ref<FinderPattern>& a, const Ref<FinderPattern>& b) {
    return a->getEstimatedModuleSize() < b->getEstimatedModuleSize();
}

std::vector<std::vector<Ref<FinderPattern>>> MultiFinderPatternFinder::selectBestPatterns() {
    // Sorting works on this copy, so the order of possibleCenters is left alone.
    std::vector<Ref<FinderPattern>> candidates = possibleCenters;
    std::size_t size = candidates.size();
    if (size < 3) throw ReaderException("No code detected");

    std::vector<std::vector<Ref<FinderPattern>>> results;
    // Exactly three candidates are taken as they are, without size or angle tests and not yet
    // ordered; findMulti orders them.
    if (size == 3) {
        results.push_back(candidates);
        return results;
    }

    // Ascending order makes p1 the candidate with the smallest module size of its triple.
    std::stable_sort(candidates.begin(), candidates.end(), compareModuleSize);

    // Every combination reaches the geometric tests; candidates of quite
    // different sizes fail them anyway.
    for (std::size_t i1 = 0; i1 < size - 2; i1++) {
        Ref<FinderPattern> p1 = candidates[i1];
        for (std::size_t i2 = i1 + 1; i2 < size - 1; i2++) {
            Ref<FinderPattern> p2 = candidates[i2];
            for (std::size_t i3 = i2 + 1; i3 < size; i3++) {
                Ref<FinderPattern> p3 = candidates[i3];
                std::vector<Ref<FinderPattern>> test{p1, p2, p3};
                test = orderBestPatterns(test);  // bottom-left, top-left, top-right
                // dA and dC are the sides meeting at the top-left centre, dB is the diagonal.
                // Sides of 100 with modules of 4 pixels give 200 / 8 = 25 modules.
                float dA = distance(test[0], test[1]);
                float dC = distance(test[1], test[2]);
                float dB = distance(test[0], test[2]);

                // Size of the symbol in modules; refuse NaN as well.
                float estimatedModuleCount = (dA + dC) / (p1->getEstimatedModuleSize() * 2.0f);
                if (!(estimatedModuleCount <= MAX_MODULE_COUNT_PER_EDGE &&
                      estimatedModuleCount >= MIN_MODULE_COUNT_PER_EDGE))
                    continue;

                // The two sides about equally long.
                float vABBC = std::fabs((dA - dC) / std::min(dA, dC));
                // Sides of 100 and 109 differ by 0.09 of the shorter and pass; 100 and 112 give
                // 0.12 and fail.
                if (!(vABBC < 0.1f)) continue;

                // The diagonal as long as a right angle makes it.
                float dCpy = std::sqrt(dA * dA + dC * dC);
                // Two sides of 100 predict a diagonal of 141.4. A measured 150 is off by about
                // 0.06 and passes, 160 by about 0.13 and fails.
                float vPyC = std::fabs((dB - dCpy) / std::min(dB, dCpy));
                if (!(vPyC < 0.1f)) continue;

                // Triples may share candidates, so a centre can appear in several of them.
                results.push_back(test);
            }
        }
    }
    if (results.empty()) throw ReaderException("No code detected");
    return results;
}

std::vector<Ref<FinderPatternInfo>> MultiFinderPatternFinder::findMulti(const DecodeHints& hints) {
    bool tryHarder = hints.getTryHarder();
    int maxI = image->getHeight();
    int maxJ = image->getWidth();
    // The row step grows with the image height but does not drop below MIN_SKIP; tryHarder uses
    // that densest step for any height.
    int iSkip = common::truncateToInt(static_cast<float>(maxI) / (4.0f * static_cast<float>(MAX_MODULES)) * 3.0f);
    if (iSkip < MIN_SKIP || tryHarder) iSkip = MIN_SKIP;

    const qrcode::detail::MatrixPixels px(*image);
    auto dark = [&px](int x, int y) { return px.dark(x, y); };

    // Pixel widths of five successive runs: even indices count dark pixels, odd ones light pixels.
    int stateCount[5];
    for (int i = iSkip - 1; i < maxI; i += iSkip) {
        for (int& c : stateCount) c = 0;
        int currentState = 0;
        for (int j = 0; j < maxJ; j++) {
            if (dark(j, i)) {
                if ((currentState & 1) == 1) currentState++;
                stateCount[currentState]++;
            } else if ((currentState & 1) == 0) {
                // A light pixel in state 4 ends the fifth run, so the window is complete and can
                // be tested.
                if (currentState == 4) {
                    if (foundPatternCross(stateCount) &&
                        handlePossibleCenter(stateCount, static_cast<unsigned long>(i), static_cast<unsigned long>(j),
                                             false)) {
                        currentState = 0;
                        for (int& c : stateCount) c = 0;
                    } else {
                        // Slides the window by two runs and counts the current light pixel as the
                        // new fourth run: 5, 2, 2, 6, 2 becomes 2, 6, 2, 1, 0.
                        stateCount[0] = stateCount[2];
                        stateCount[1] = stateCount[3];
                        stateCount[2] = stateCount[4];
                        stateCount[3] = 1;
                        stateCount[4] = 0;
                        currentState = 3;
                    }
                } else {
                    stateCount[++currentState]++;
                }
            } else {
                stateCount[currentState]++;
            }
        }
        // A pattern touching the right border has no light pixel after it to trigger the test, so
        // the row's end stands in as its end column.
        if (foundPatternCross(stateCount)) {
            handlePossibleCenter(stateCount, static_cast<unsigned long>(i), static_cast<unsigned long>(maxJ), false);
        }
    }

    std::vector<std::vector<Ref<FinderPattern>>> patternInfo = selectBestPatterns();
    std::vector<Ref<FinderPatternInfo>> result;
    result.reserve(patternInfo.size());
    for (std::vector<Ref<FinderPattern>>& pattern : patternInfo) {
        // Needed for the three-candidate shortcut, whose triple arrives unordered; the others are
        // ordered already.
        pattern = orderBestPatterns(pattern);
        result.push_back(Ref<FinderPatternInfo>(new FinderPatternInfo(pattern)));
    }
    return result;
}

}  // namespace zxing::multi
