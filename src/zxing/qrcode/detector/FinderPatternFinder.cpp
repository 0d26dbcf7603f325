// Row scan and candidate handlers of the finder pattern search.

#include "zxing/qrcode/detector/FinderPatternFinder.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/qrcode/detector/FinderPatternRatios.h"
#include "zxing/qrcode/detector/MatrixPixels.h"

namespace zxing::qrcode {

using common::truncateToInt;

FinderPatternFinder::FinderPatternFinder(Ref<BitMatrix>& image, Ref<ResultPointCallback> callback)
    : image(image), resultPointCallback(callback) {}

FinderPatternFinder::~FinderPatternFinder() = default;

// Runs the two phases in a fixed order: scanRows fills possibleCenters and secondaryCenters, then
// selectAndOrder consumes and rearranges them. Neither list is emptied first, so candidates from
// an earlier call on the same object carry over.
Ref<FinderPatternInfo> FinderPatternFinder::find(const DecodeHints& /*hints*/) {
    scanRows();
    return selectAndOrder();
}

// Reports a candidate when it first enters a list. Later sightings that merge into an existing
// entry are not reported. The callback is optional, hence the empty check.
void FinderPatternFinder::notifyFound(const Ref<FinderPattern>& pattern) {
    if (!resultPointCallback.empty()) resultPointCallback->pointFound(*pattern);
}

namespace {

// Finds where the colour of a row changes. Uses whole words when the row's
// words lie inside the storage and cover the width (always so for matrices
// built by the engine); otherwise falls back to the generic pixel read.
class RowRuns {
public:
    // Keeps a reference to px, so the pixel view must outlive this object. The word offset is
    // computed in 64 bits so that a large row times rowSize cannot overflow before the bounds
    // test.
    RowRuns(const detail::MatrixPixels& px, int row) : px(px), row(row) {
        const int64_t first = static_cast<int64_t>(row) * px.rowSize;
        fast = px.rowSize * 32 >= px.width && first >= 0 && first + px.rowSize <= px.wordCount;
        words = fast ? px.words + first : nullptr;
    }

    bool dark(int x) const {
        // The lowest bit of a word is its leftmost pixel: x = 37 reads bit 5 of word 1.
        if (fast) return ((words[x >> 5] >> (x & 31)) & 1u) != 0;
        return px.dark(x, row);
    }

    // First column at or after from whose colour differs from `isDark`, or
    // the width when the run reaches the end of the row.
    int runEnd(int from, bool isDark) const {
        const int w = px.width;
        if (!fast) {
            int x = from;
            while (x < w && px.dark(x, row) == isDark) ++x;
            return x;
        }
        // XOR with this mask turns pixels of the other colour into set bits, so both colours share
        // one search for the first 1 bit.
        const uint32_t flip = isDark ? 0xFFFFFFFFu : 0u;
        int64_t wi = from >> 5;
        const int64_t lastWord = (static_cast<int64_t>(w) - 1) >> 5;
        // Clears the bits left of the start column. With from = 5 the mask is 0xFFFFFFE0, so
        // columns 0 to 4 cannot end the run. The caller must pass from below the width, since this
        // word is read before any bound is tested.
        uint32_t diff = (words[wi] ^ flip) & (0xFFFFFFFFu << (from & 31));
        while (diff == 0) {
            if (++wi > lastWord) return w;
            diff = words[wi] ^ flip;
        }
        const int64_t pos = wi * 32 + std::countr_zero(diff);
        // Bits beyond the width in the last word may differ too. With w = 40 and a first
        // difference at column 45, the run ends at 40.
        return pos < w ? static_cast<int>(pos) : w;
    }

private:
    const detail::MatrixPixels& px;
    int row;
    bool fast = false;
    const uint32_t* words = nullptr;
};

void clearCounts(int* c) { c[0] = c[1] = c[2] = c[3] = c[4] = 0; }

}  // namespace

void FinderPatternFinder::scanRows() {
    const detail::MatrixPixels px(*image);
    const int h = px.height;
    const int w = px.width;

    // The row step grows with image height: h = 1000 gives 3000 / 388 = 7, while h = 300 gives 2,
    // which is raised to MIN_SKIP. Scanning starts at row skip - 1, so an image with fewer rows
    // than skip yields no candidates.
    int skip = static_cast<int>((3u * static_cast<unsigned>(h)) / (4u * static_cast<unsigned>(MAX_MODULES)));
    if (skip < MIN_SKIP) skip = MIN_SKIP;
    if (DecodeMultiCodes::qrHybridMethod) skip = 2;
    if (skip - 1 >= h) return;

    int c[5];
    // The step is read again after each row. Once a strict candidate sets skip to 2, the rest of
    // the image is scanned at every second row.
    for (int i = skip - 1; i < h; i += skip) {
        clearCounts(c);
        // Index of the run being counted: even entries of c hold dark runs, odd entries light
        // ones.
        int state = 0;
        const RowRuns runs(px, i);
        bool rowDone = false;

        // Candidate step at the light pixel that ends a fifth run: the counts
        // are cleared after an accepted 1:1:3:1:1 candidate, otherwise
        // shifted by two runs.
        auto candidate = [&](int j) {
            // accepted and clear differ for a 1:5:1 hit: it suppresses the loose test below but
            // keeps the counts, so its later runs can still start another pattern. Only the
            // five-run handlers use up the counts.
            bool accepted = false;
            bool clear = false;
            if (c[0] != 0 && c[1] != 0 && c[2] != 0 && detail::crossRatio(c, false)) {
                // The full check goes first because it alone feeds the primary list. The five-run
                // handler is a fallback that needs only a vertical match and feeds the secondary
                // list, so it does not tighten skip.
                if (handlePossibleCenter(c, static_cast<unsigned long>(i), static_cast<unsigned long>(j), false)) {
                    skip = 2;
                    accepted = clear = true;
                } else if (handlePossibleCenterFive(c, static_cast<unsigned long>(i), static_cast<unsigned long>(j))) {
                    accepted = clear = true;
                }
            } else if (c[0] != 0 && c[1] != 0 && c[2] != 0 && detail::oneFiveOne(c)) {
                // The handler expects the column just past the third run, so the fourth and fifth
                // runs are taken off j.
                if (handlePossibleCenterThree(c, i, j - c[4] - c[3])) accepted = true;
            }
            // Loose mode widens the outer runs from 0.5 to 0.75 modules of error but narrows the
            // core from 1.5 to 0.75, so it is not simply a superset of the strict test.
            if (!accepted && DecodeMultiCodes::isDetect && detail::crossRatio(c, true)) {
                if (handlePossibleCenter(c, static_cast<unsigned long>(i), static_cast<unsigned long>(j), true))
                    accepted = clear = true;
            }
            if (clear) {
                clearCounts(c);
                state = 0;
                return;
            }
            shiftCounts2(c);
            state = 3;
        };

        int j = 0;
        while (j < w) {
            const bool isDark = runs.dark(j);
            const int end = runs.runEnd(j, isDark);
            int length = end - j;
            if (isDark) {
                // An odd state means a light run has just ended, so this dark run opens the next
                // count. At state 0 it goes straight into c[0].
                if (state & 1) ++state;
                c[state] += length;
                // No light pixel follows to trigger the candidate step, so the five runs are
                // tested here. If they are not confirmed, the counts stay and the row-end block
                // tests them again with w as the end.
                if (end == w && state == 4) {
                    // The row ends inside the fifth run.
                    bool confirmed = false;
                    if (detail::crossRatio(c, false)) {
                        confirmed = handlePossibleCenter(c, static_cast<unsigned long>(i),
                                                         static_cast<unsigned long>(w - 1), false);
                        if (confirmed) {
                            skip = 2;
                        } else {
                            confirmed = handlePossibleCenterFive(c, static_cast<unsigned long>(i),
                                                                 static_cast<unsigned long>(w - 1));
                        }
                    }
                    if (confirmed) {
                        clearCounts(c);
                        state = 0;
                        rowDone = true;
                    }
                }
            } else if (state == 4) {
                candidate(j);
                // The candidate step has already dealt with the light pixel at j: a shift counts
                // it as the 1 in c[3], and a clear drops it. Only the rest of the run is added,
                // otherwise that pixel would count twice.
                --length;
                if (length > 0) {
                    // After a clear, the remaining light pixels belong in c[1]. c[0] stays 0,
                    // which makes the ratio tests reject this group until a shift moves a real
                    // dark run to the front.
                    if (state == 0) state = 1;
                    c[state] += length;
                }
            } else {
                // A row that begins light puts that run in c[1] and leaves c[0] at 0, so the first
                // full group is rejected and shifted, after which the first dark run sits in c[0].
                if (state == 0 || state == 2) ++state;
                c[state] += length;
            }
            j = end;
        }
        if (rowDone) continue;

        // Row end.
        if (c[0] != 0 && c[1] != 0 && c[2] != 0) {
            if (detail::oneFiveOne(c)) {
                // Finds the column just past the third run. With w = 100, c[3] = 4 and c[4] = 6,
                // state 4 gives 90; in state 2 the third run itself reaches the row end.
                int e = w;
                if (state == 3) e = w - c[3];
                else if (state == 4) e = w - c[3] - c[4];
                handlePossibleCenterThree(c, i, e);
            }
            if (detail::crossRatio(c, false)) {
                if (handlePossibleCenter(c, static_cast<unsigned long>(i), static_cast<unsigned long>(w), false))
                    skip = 2;
            }
        }
    }
}

// Drops the oldest dark and light runs so the next group overlaps this one by three runs. The 1 is
// the light pixel that ended the fifth run: {2,2,6,2,2} becomes {6,2,2,1,0}, and counting goes on
// at index 3.
void FinderPatternFinder::shiftCounts2(int* runCounts) {
    runCounts[0] = runCounts[2];
    runCounts[1] = runCounts[3];
    runCounts[2] = runCounts[4];
    runCounts[3] = 1;
    runCounts[4] = 0;
}

// Confirms five runs by vertical, horizontal and diagonal checks in that order, each starting from
// the coordinate the one before refined. A NaN from either of the first two rejects the candidate.
// The module size comes from the scanned row alone: a total of 14 pixels gives 2.
bool FinderPatternFinder::handlePossibleCenter(int* runCounts, unsigned long i, unsigned long j, bool loose) {
    const int* c = runCounts;
    const int total = c[0] + c[1] + c[2] + c[3] + c[4];
    const float columnEstimate = centerFromEnd(runCounts, static_cast<int>(static_cast<uint32_t>(j)));
    const unsigned long centerJ = static_cast<unsigned long>(static_cast<uint32_t>(truncateToInt(columnEstimate)));
    const float centerI = crossCheckVertical(i, centerJ, c[2], total, loose);
    if (std::isnan(centerI)) return false;
    const float centerJ2 = crossCheckHorizontal(
        centerJ, static_cast<unsigned long>(static_cast<uint32_t>(truncateToInt(centerI))), c[2], total, loose);
    if (std::isnan(centerJ2)) return false;
    if (!crossCheckDiagonal(truncateToInt(centerI), truncateToInt(centerJ2))) return false;

    const float estimatedModuleSize = static_cast<float>(total) / 7.0f;
    // Loose matches go only to the secondary list, so possibleCenters receives nothing from the
    // scan but strict matches.
    if (loose) {
        searchSameCenterModuleSize(false, centerI, centerJ2, estimatedModuleSize);
        return true;
    }
    // The first entry close enough in place and size absorbs the sighting. Its slot takes the
    // combined pattern, so one finder crossed by several rows stays one candidate.
    for (auto& center : possibleCenters) {
        if (center->aboutEquals(estimatedModuleSize, centerI, centerJ2)) {
            center = center->combineEstimate(centerI, centerJ2, estimatedModuleSize, true);
            return true;
        }
    }
    // The constructor takes x before y, whereas aboutEquals and combineEstimate take the row
    // first. Swapping them would mirror the centre.
    Ref<FinderPattern> point(new FinderPattern(centerJ2, centerI, estimatedModuleSize, true));
    possibleCenters.push_back(point);
    notifyFound(point);
    return true;
}

bool FinderPatternFinder::handlePossibleCenterFive(int* runCounts, unsigned long i, unsigned long j) {
    const int* c = runCounts;
    const int total = c[0] + c[1] + c[2] + c[3] + c[4];
    const float centerJ = centerFromEnd(runCounts, static_cast<int>(static_cast<uint32_t>(j)));
    float centerI = crossCheckVertical(i, static_cast<unsigned long>(static_cast<uint32_t>(truncateToInt(centerJ))),
                                       c[2], total, false);
    if (std::isnan(centerI)) {
        // Look for the light ring's side columns instead of the core.
        const int left = truncateToInt(centerJ - static_cast<float>(c[2] / 2) - static_cast<float>(c[1] / 2));
        // Integer halves give the middle of each ring side. For {2,2,6,2,2} centred on column 50,
        // left is 50 - 3 - 1 = 46 and right is 54. A vertical line there crosses one dark, five
        // light and one dark module, so the expected long run is c[1] + c[2] + c[3] = 10.
        const int right = truncateToInt(centerJ + static_cast<float>(c[2] / 2) + static_cast<float>(c[3] / 2));
        centerI = crossfindVerticalOne(static_cast<int>(static_cast<uint32_t>(i)), left, right, c[1] + c[2] + c[3],
                                       total);
    }
    if (std::isnan(centerI)) return false;
    searchSameCenterModuleSize(false, centerI, centerJ, static_cast<float>(total) / 7.0f);
    return true;
}

// Handles a row that crosses the light ring above or below the core. The column centre comes from
// the three runs and the row centre from a vertical check: {2,10,2} ending at j = 60 gives column
// 53 and module size 2.
bool FinderPatternFinder::handlePossibleCenterThree(int* runCounts, int i, int j) {
    const int* c = runCounts;
    const int total = c[0] + c[1] + c[2];
    const float centerJ = static_cast<float>(j - total / 2);
    const unsigned long row = static_cast<unsigned long>(static_cast<uint32_t>(i));
    float centerI = crossCheckVerticalOne(
        row, static_cast<unsigned long>(static_cast<uint32_t>(truncateToInt(centerJ))), c[1], total);
    if (std::isnan(centerI)) {
        // The middle run spans five modules, so two fifths of it is the distance from the centre
        // to a ring side. A run of 10 gives 4, so columns 49 and 57 are tried around 53.
        const int twoModules = (2 * c[1]) / 5;
        centerI = crossfindVerticalOne(i, truncateToInt(centerJ - static_cast<float>(twoModules)),
                                       truncateToInt(centerJ + static_cast<float>(twoModules)), c[1], total);
    }
    if (std::isnan(centerI) && DecodeMultiCodes::isDetect)
        centerI = crossCheckVerticalOneReverse(i, truncateToInt(centerJ), c[1], total);
    if (std::isnan(centerI)) return false;
    searchSameCenterModuleSize(false, centerI, centerJ, static_cast<float>(total) / 7.0f);
    return true;
}

// Merges into the first similar secondary centre or appends a new one. Passing found as true
// prevents the append when nothing matches. The result is true either way, so it does not tell the
// two outcomes apart.
bool FinderPatternFinder::searchSameCenterModuleSize(bool found, float i, float j, float moduleSize) {
    for (auto& center : secondaryCenters) {
        if (center->aboutEquals(moduleSize, i, j)) {
            center = center->combineEstimate(i, j, moduleSize, false);
            found = true;
            break;
        }
    }
    if (!found) {
        Ref<FinderPattern> point(new FinderPattern(j, i, moduleSize, false));
        secondaryCenters.push_back(point);
        notifyFound(point);
    }
    return true;
}

// Takes the first two centres seen at least CENTER_QUORUM times and returns half of how much their
// horizontal distance exceeds the vertical one. Centres (20,20) and (100,24) give (80 - 4) / 2 =
// 38; a mostly vertical pair gives a negative number. With fewer than two such centres it returns
// 0 and leaves rowSkipped alone.
int FinderPatternFinder::findRowSkip() {
    if (possibleCenters.size() <= 1) return 0;
    Ref<FinderPattern> firstConfirmed;
    for (auto& center : possibleCenters) {
        if (center->getCount() >= CENTER_QUORUM) {
            if (firstConfirmed.empty()) {
                firstConfirmed = center;
            } else {
                rowSkipped = true;
                const float dx = std::fabs(firstConfirmed->getX() - center->getX());
                const float dy = std::fabs(firstConfirmed->getY() - center->getY());
                return truncateToInt(dx - dy) / 2;
            }
        }
    }
    return 0;
}

// Fails until three centres have reached CENTER_QUORUM. After that the summed size deviation of
// all candidates, confirmed or not, must stay within 5 percent of the confirmed sizes' total.
bool FinderPatternFinder::haveMultiplyConfirmedCenters() {
    int confirmedCount = 0;
    float totalModuleSize = 0.0f;
    for (auto& center : possibleCenters) {
        if (center->getCount() >= CENTER_QUORUM) {
            ++confirmedCount;
            totalModuleSize += center->getEstimatedModuleSize();
        }
    }
    if (confirmedCount < 3) return false;
    const float average = totalModuleSize / static_cast<float>(possibleCenters.size());
    float totalDeviation = 0.0f;
    for (auto& center : possibleCenters) totalDeviation += std::fabs(center->getEstimatedModuleSize() - average);
    return totalDeviation <= 0.05f * totalModuleSize;
}

}  // namespace zxing::qrcode
