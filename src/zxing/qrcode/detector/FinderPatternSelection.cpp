// Second phase of the finder pattern search: choose three candidates (or
// build a third from two), order them and check their span.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/detector/FinderPatternFinder.h"

namespace zxing::qrcode {

namespace {

using Patterns = std::vector<Ref<FinderPattern>>;

// Sorts the sizes furthest from the reference value to the front. The strict comparison keeps it a
// valid ordering for std::sort when distances are equal.
struct FurthestFromAverageComparator {
    float average;
    bool operator()(const Ref<FinderPattern>& a, const Ref<FinderPattern>& b) const {
        return std::fabs(a->getEstimatedModuleSize() - average) > std::fabs(b->getEstimatedModuleSize() - average);
    }
};

// Puts the most often seen centres first and breaks ties by closeness to the average size, so
// cutting the list after three keeps the best supported ones.
struct CenterComparator {
    float average;
    bool operator()(const Ref<FinderPattern>& a, const Ref<FinderPattern>& b) const {
        if (a->getCount() == b->getCount()) {
            return std::fabs(a->getEstimatedModuleSize() - average) < std::fabs(b->getEstimatedModuleSize() - average);
        }
        return a->getCount() > b->getCount();
    }
};

bool sizeAscending(const Ref<FinderPattern>& a, const Ref<FinderPattern>& b) {
    return a->getEstimatedModuleSize() < b->getEstimatedModuleSize();
}

double squaredDist(const Ref<FinderPattern>& a, const Ref<FinderPattern>& b) {
    const double dx = static_cast<double>(a->getX() - b->getX());
    const double dy = static_cast<double>(a->getY() - b->getY());
    return dx * dx + dy * dy;
}

// Scores how far three points are from an isosceles right triangle, given
// their three squared side lengths in any order. Qualifies the triple when
// its score beats bestScore and the angle between the two shorter sides has
// a cosine below cosineLimit.
bool triangleQualifies(double d1, double d2, double d3, double cosineLimit, double bestScore, double& score) {
    double s[3] = {d1, d2, d3};
    std::sort(s, s + 3);
    const double a = s[0], b = s[1], c = s[2];
    // In an isosceles right triangle the longest squared side is twice each of the others, so 100,
    // 100, 200 scores 0 and 100, 121, 200 scores 42. Scores are in squared pixels: of two equally
    // distorted triangles the smaller one wins.
    score = std::fabs(c - 2.0 * b) + std::fabs(c - 2.0 * a);
    const double sqrtA = std::sqrt(a);
    // Law of cosines for the angle opposite the longest side; the absolute value treats angles
    // above and below 90 degrees alike. Two coincident points make this 0 / 0, and the NaN fails
    // the comparison below, so such a triple is rejected.
    const double cosine = std::fabs(((b + a) - c) / (std::sqrt(b) * (sqrtA + sqrtA)));
    return score < bestScore && cosine < cosineLimit;
}

[[noreturn]] void throwDistortion() { throw Exception("distortion numeric limits exception"); }
[[noreturn]] void throwCentersNotFound() { throw Exception("centers not found exception"); }

}  // namespace

float FinderPatternFinder::distance(const Ref<ResultPoint>& p1, const Ref<ResultPoint>& p2) {
    const float dx = p1->getX() - p2->getX();
    const float dy = p1->getY() - p2->getY();
    return std::sqrt(dx * dx + dy * dy);
}

double FinderPatternFinder::squaredDistance(Ref<FinderPattern>& a, Ref<FinderPattern>& b) { return squaredDist(a, b); }

bool FinderPatternFinder::compareEstimatedModule(Ref<FinderPattern>& a, Ref<FinderPattern>& b) {
    return sizeAscending(a, b);
}

// The lenient limit admits corner angles of roughly 66 to 114 degrees, the strict one roughly 76
// to 104. Both let the largest module size be 1.4 times the smallest.
std::vector<Ref<FinderPattern>> FinderPatternFinder::selectBestPossibleCenters(bool lenient) {
    return selectTriangle(lenient ? static_cast<double>(0.4f) : 0.25, 1.4f);
}

std::vector<Ref<FinderPattern>> FinderPatternFinder::selectSkewedCenters() {
    // Seen at a steep angle, the far finder patterns look up to half the
    // size of the near one, and the corner between them opens or closes to
    // about 55 degrees.
    return selectTriangle(0.6, 2.0f);
}

// Tries every triple of primary candidates and keeps the lowest score. It reorders possibleCenters
// as a side effect but never changes its length. The result is in order of size, not of corners,
// so it still has to go through orderBestPatterns. It throws when there are fewer than three
// candidates or no triple fits.
std::vector<Ref<FinderPattern>> FinderPatternFinder::selectTriangle(double cosineLimit, float sizeRatio) {
    Patterns& p = possibleCenters;
    std::sort(p.begin(), p.end(), sizeAscending);
    const std::size_t n = p.size();
    if (n < 3) throwDistortion();

    double best = std::numeric_limits<double>::max();
    std::size_t bestA = 0, bestB = 0, bestC = 0;
    bool found = false;
    for (std::size_t a = 0; a + 2 < n; ++a) {
        // Because the list is ascending, p[a] is the smallest and p[c] the largest of a triple, so
        // this one limit bounds all three. A smallest size of 4 with ratio 1.4 allows up to 5.6.
        const float sizeLimit = p[a]->getEstimatedModuleSize() * sizeRatio;
        for (std::size_t b = a + 1; b + 1 < n; ++b) {
            const double dAB = squaredDist(p[a], p[b]);
            for (std::size_t c = b + 1; c < n; ++c) {
                if (p[c]->getEstimatedModuleSize() > sizeLimit) continue;
                double score;
                if (triangleQualifies(dAB, squaredDist(p[b], p[c]), squaredDist(p[a], p[c]), cosineLimit, best,
                                      score)) {
                    best = score;
                    bestA = a;
                    bestB = b;
                    bestC = c;
                    found = true;
                }
            }
        }
    }
    if (!found) throwDistortion();
    return {p[bestA], p[bestB], p[bestC]};
}

// Completes a primary centre with two secondary ones of similar size, using a tighter angle limit
// than the primary search. It leaves possibleCenters untouched, which keeps selectAndOrder from
// entering its two-centre branch afterwards.
std::vector<Ref<FinderPattern>> FinderPatternFinder::selectBestPatternsRigid() {
    Patterns& s = secondaryCenters;
    std::sort(s.begin(), s.end(), sizeAscending);
    if (possibleCenters.empty()) throwDistortion();

    double best = std::numeric_limits<double>::max();
    Ref<FinderPattern> bestQ, bestA, bestB;
    for (auto& q : possibleCenters) {
        const float e = q->getEstimatedModuleSize();
        if (s.size() < 2) continue;
        // A partner must be at least 13 modules away, for example 52 pixels at module size 4. This
        // sits just under the 14 modules between finder centres in the smallest QR Code, and rules
        // out repeated sightings of the same finder.
        const float minDistance = 13.0f * e;
        for (std::size_t k = 0; k + 1 < s.size(); ++k) {
            const float ratioA = s[k]->getEstimatedModuleSize() / e;
            // Written as a negated range so that a NaN ratio is rejected as well.
            if (!(ratioA >= 0.75f && ratioA <= 1.25f)) continue;
            const double dQA = squaredDist(q, s[k]);
            if (!(std::sqrt(dQA) >= static_cast<double>(minDistance))) continue;
            for (std::size_t m = k + 1; m < s.size(); ++m) {
                const float ratioB = s[m]->getEstimatedModuleSize() / e;
                if (!(ratioB >= 0.75f && ratioB <= 1.25f)) continue;
                double score;
                if (triangleQualifies(dQA, squaredDist(s[k], s[m]), squaredDist(q, s[m]), 0.2, best, score)) {
                    best = score;
                    bestQ = q;
                    bestA = s[k];
                    bestB = s[m];
                }
            }
        }
    }
    if (bestQ.empty()) throwDistortion();
    return {bestQ, bestA, bestB};
}

// Looks for a secondary centre that forms a right-angled corner with the two primary ones.
// possibleCenters must hold at least two entries. Each failure throws before anything is added, so
// estimateOtherPattern can still start from the same two.
std::vector<Ref<FinderPattern>> FinderPatternFinder::selectMatchCenters() {
    Patterns& p = possibleCenters;
    // Held as separate references because the sort below may swap the list entries while both
    // points are still needed.
    Ref<FinderPattern> first = p[0];
    Ref<FinderPattern> second = p[1];
    const double dPQ = squaredDist(first, second);
    const float minSize = std::min(first->getEstimatedModuleSize(), second->getEstimatedModuleSize());
    std::sort(p.begin(), p.end(), FurthestFromAverageComparator{minSize});
    if (secondaryCenters.empty()) throwCentersNotFound();

    // The window is set by the smaller of the two: a size of 4 accepts secondary sizes from 3 to
    // 5.
    const float low = 0.75f * minSize;
    const float high = 1.25f * minSize;
    double best = std::numeric_limits<double>::max();
    Ref<FinderPattern> bestC;
    for (auto& c : secondaryCenters) {
        const float size = c->getEstimatedModuleSize();
        if (!(size >= low && size <= high)) continue;
        double score;
        if (triangleQualifies(dPQ, squaredDist(second, c), squaredDist(first, c), 0.2, best, score)) {
            best = score;
            bestC = c;
        }
    }
    if (bestC.empty()) throwCentersNotFound();
    p.push_back(bestC);
    return {p[0], p[1], p[2]};
}

// Builds the missing third centre from two known ones by turning the line between them through 90
// degrees, and appends it with their mean size. The invented centre is not reported to the
// callback.
std::vector<Ref<FinderPattern>> FinderPatternFinder::estimateOtherPattern() {
    Patterns& p = possibleCenters;
    const Ref<FinderPattern>& left = p[0]->getX() < p[1]->getX() ? p[0] : p[1];
    const Ref<FinderPattern>& right = p[0]->getX() < p[1]->getX() ? p[1] : p[0];
    // Coordinates are copied out because left and right refer into the list, and the push_back
    // below may move its storage.
    const float xL = left->getX(), yL = left->getY();
    const float xR = right->getX(), yR = right->getY();
    const float sumSizes = p[0]->getEstimatedModuleSize() + p[1]->getEstimatedModuleSize();
    const float size = sumSizes * 0.5f;
    // The limit equals about 9.3 average modules: two sizes of 3 give 42 / 1.5 = 28 pixels. An
    // offset above it counts as a real separation along that axis.
    const float limit = static_cast<float>(static_cast<double>(sumSizes * 7.0f) / 1.5);
    const float dx = std::fabs(xL - xR);
    const float dy = std::fabs(yL - yR);

    bool made = true;
    float x = 0.0f, y = 0.0f;
    if (dx > limit && dy <= limit) {
        // Side by side: the third centre lies below the left one.
        x = (xL + yL) - yR;
        // Left (10,20) and right (110,30) give (0,120), which is as far from the left centre as
        // the right one is and at a right angle to it.
        y = (xR + yL) - xL;
    } else if (dx <= limit && dy > limit) {
        // One above the other.
        if (xL < xR) {
            // The third centre is set off from the right-hand point. With (200,20) and (204,120)
            // it becomes (104,124), to the left of the lower one; if the right-hand point is the
            // upper one, it falls to the right of that.
            x = (xR + yL) - yR;
            y = (xR + yR) - xL;
        } else {
            // Reached only when both columns are equal, since left never has the larger x. The
            // third centre then shares the row of left.
            x = (xL + yR) - yL;
            y = (xL + yL) - xR;
        }
    } else if (dx > limit && dy > limit) {
        // Diagonal: the two are opposite corners.
        x = ((xL + xR) + yR - yL) * 0.5f;
        y = (xL + (yL + yR) - xR) * 0.5f;
    } else {
        // The two centres are too close together to be different corners. Nothing is appended, so
        // the size check below throws.
        made = false;
    }
    if (made) p.push_back(Ref<FinderPattern>(new FinderPattern(x, y, size, false)));
    if (p.size() != 3) throwCentersNotFound();
    return {p[0], p[1], p[2]};
}

// Picks three by size and sighting count alone, without looking at the triangle they form. It
// erases the losers from possibleCenters, except when exactly three are present, which are
// returned as they are.
std::vector<Ref<FinderPattern>> FinderPatternFinder::selectBestPatterns() {
    Patterns& p = possibleCenters;
    const std::size_t startSize = p.size();
    if (startSize < 3) throw ReaderException("Could not find three finder patterns");
    if (startSize == 3) return {p[0], p[1], p[2]};

    float totalModuleSize = 0.0f;
    float square = 0.0f;
    for (auto& c : p) {
        const float size = c->getEstimatedModuleSize();
        totalModuleSize += size;
        square += size * size;
    }
    float average = totalModuleSize / static_cast<float>(startSize);
    const float stdDev = std::sqrt(square / static_cast<float>(startSize) - average * average);
    std::sort(p.begin(), p.end(), FurthestFromAverageComparator{average});
    const float limit = std::max(0.2f * average, stdDev);

    // Outliers come first in the sorted list, so the worst go first and removal stops at three.
    // The index stays put after an erase because the next entry moves into its place. With average
    // 5 and a limit of 1, a size of 6.2 is removed and 5.8 stays.
    for (std::size_t i = 0; i < p.size() && p.size() > 3;) {
        if (std::fabs(p[i]->getEstimatedModuleSize() - average) > limit) {
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (p.size() > 3) {
        // The average is taken again over the survivors so that removed outliers no longer pull
        // the ranking.
        totalModuleSize = 0.0f;
        for (auto& c : p) totalModuleSize += c->getEstimatedModuleSize();
        average = totalModuleSize / static_cast<float>(p.size());
        std::sort(p.begin(), p.end(), CenterComparator{average});
        p.erase(p.begin() + 3, p.end());
    }
    return {p[0], p[1], p[2]};
}

std::vector<Ref<FinderPattern>> FinderPatternFinder::orderBestPatterns(std::vector<Ref<FinderPattern>> patterns) {
    const float d01 = distance(patterns[0], patterns[1]);
    const float d12 = distance(patterns[1], patterns[2]);
    const float d02 = distance(patterns[0], patterns[2]);
    // Side opposite each corner.
    const float opposite[3] = {d12, d02, d01};

    // Indices of the corners: b is the top-left (opposite the longest side).
    int a, b, c, alternative, remaining;
    if (d12 >= d01 && d12 >= d02) {
        b = 0;
        a = 1;
        c = 2;
        // In this branch the alternative is the corner opposite the second-longest side: with d12
        // = 10, d01 = 9 and d02 = 7 it is corner 2.
        alternative = d01 > d02 ? 2 : 1;
    } else if (d02 >= d12 && d02 >= d01) {
        b = 1;
        a = 0;
        c = 2;
        alternative = d12 <= d01 ? 2 : 0;
    } else {
        b = 2;
        a = 0;
        c = 1;
        alternative = 1;
    }
    // The three indices add up to 3, so subtracting two of them leaves the third.
    remaining = 3 - b - alternative;

    // On even attempts an ambiguous triangle takes the other candidate corner
    // as top-left, so two attempts cover both readings.
    if ((DecodeMultiCodes::qrDecodeCount & 1) == 0) {
        // A clean right-angled corner gives a ratio near 1.41 and is left alone. Opposite sides of
        // 100 and 95 give 1.05, too close to tell which corner is the top-left.
        const float ratio = opposite[b] / opposite[alternative];
        if (static_cast<double>(ratio) < 1.1) {
            a = b;
            b = alternative;
            c = remaining;
        }
    }

    Ref<FinderPattern> pa = patterns[static_cast<std::size_t>(a)];
    Ref<FinderPattern> pb = patterns[static_cast<std::size_t>(b)];
    Ref<FinderPattern> pc = patterns[static_cast<std::size_t>(c)];
    // With y growing downwards, top-left (0,0), top-right (100,0) and bottom-left (0,100) give
    // +10000. A negative value means the outer two are exchanged, so the swap settles which is
    // bottom-left. Skipping it would deliver a mirrored symbol.
    const float cross =
        (pc->getX() - pb->getX()) * (pa->getY() - pb->getY()) - (pc->getY() - pb->getY()) * (pa->getX() - pb->getX());
    if (cross < 0.0f) std::swap(pa, pc);
    return {pa, pb, pc};
}

// Works down a ladder of cases by the size of the primary list. The order matters because earlier
// steps change that size on purpose: two mismatched centres shrink to one, and one of each kind
// become a pair, so that a later step picks them up.
Ref<FinderPatternInfo> FinderPatternFinder::selectAndOrder() {
    Patterns& p = possibleCenters;
    Patterns& s = secondaryCenters;
    Patterns chosen;

    if (p.size() >= 3) {
        try {
            chosen = selectBestPossibleCenters(true);
        } catch (const Exception&) {
            // An exception from this second attempt is not caught here and ends the search.
            chosen = selectSkewedCenters();
        }
    }
    if (p.size() == 2) {
        const float s0 = p[0]->getEstimatedModuleSize();
        const float s1 = p[1]->getEstimatedModuleSize();
        const float larger = std::max(s0, s1);
        const float smaller = std::min(s0, s1);
        // Two finders of one symbol should be similar in size. Sizes 6 and 3.5 have a ratio of
        // 1.71, so only the larger stays and the secondary centres must supply the rest.
        if (larger / smaller > 1.5f) {
            Ref<FinderPattern> keep = s0 >= s1 ? p[0] : p[1];
            p.clear();
            p.push_back(keep);
        }
    }
    if (p.size() == 1 && s.size() >= 2) chosen = selectBestPatternsRigid();
    // The pair moves on to the next block. With the secondary list now empty, selectMatchCenters
    // throws there and the third centre is estimated.
    if (p.size() == 1 && s.size() == 1) {
        p.push_back(s[0]);
        s.clear();
    }
    if (p.size() == 2) {
        try {
            chosen = selectMatchCenters();
        } catch (const std::exception&) {
            chosen = estimateOtherPattern();
        }
    }
    // With no primary centres the secondary ones stand in for them. Small sets get the stricter
    // angle limit; from 20 on, the size statistics avoid testing every triple. Fewer than three
    // make the triangle search throw.
    if (p.empty()) {
        p.insert(p.end(), s.begin(), s.end());
        chosen = p.size() >= 20 ? selectBestPatterns() : selectBestPossibleCenters(false);
    }
    // Reached with nothing chosen when a single primary centre has no secondary ones to go with
    // it.
    if (chosen.empty()) throw Exception("patternInfo size = 0 exception");

    chosen = orderBestPatterns(chosen);

    // Refuse a triple whose corner sides are tiny against the image.
    auto side = [](const Ref<FinderPattern>& u, const Ref<FinderPattern>& v) {
        const double dx = static_cast<double>(u->getX() - v->getX());
        const double dy = static_cast<double>(u->getY() - v->getY());
        return std::sqrt(dx * dx + dy * dy);
    };
    // The area is a 32-bit product; wrap it like one without overflowing.
    const int32_t area = static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<int64_t>(image->getWidth()) * static_cast<int64_t>(image->getHeight())));
    // Compares the image area with the product of the two sides that meet at the top-left. In a
    // 1000 by 1000 image, sides of 30 give 1111 and are refused, while sides of 40 give 625 and
    // pass.
    const double ratio = static_cast<double>(area) / (side(chosen[0], chosen[1]) * side(chosen[1], chosen[2]));
    if (ratio > 900.0) throw Exception("s / sCode > 900 exception");
    return Ref<FinderPatternInfo>(new FinderPatternInfo(chosen));
}

}  // namespace zxing::qrcode
