#include "zxing/SheetSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <unordered_map>

#include "zxing/DecodeHelpers.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/MultiFormatReader.h"
#include "zxing/imageoperation/EnlargedCopy.h"
#include "zxing/qrcode/detector/FinderPatternFinder.h"

namespace zxing {

using detail::globalBitmap;
using detail::hasText;
using detail::hybridBitmapOf;
using detail::pointBounds;

namespace {

// The finder search's row scan alone: candidates, no choice of three.
class CandidateScan : public qrcode::FinderPatternFinder {
public:
    explicit CandidateScan(Ref<BitMatrix>& matrix) : FinderPatternFinder(matrix, Ref<ResultPointCallback>()) {}
    void scan() { scanRows(); }
};

// Sets a strategy flag for one scope and restores it afterwards.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag(flag), saved(flag) { flag = value; }
    ~FlagScope() { flag = saved; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag;
    bool saved;
};

struct Candidate {
    float x, y, module;
};

struct Triple {
    int corner, a, b;
    float score;  // 0 for an isosceles right angle; lower is better
};

Ref<Result> readCrop(const Ref<LuminanceSource>& source, int x0, int y0, int width, int height, float module) {
    Ref<BinaryBitmap> crop = globalBitmap(source->crop(x0, y0, width, height));
    Ref<BinaryBitmap> image = hybridBitmapOf(crop->getLuminanceSource());
    // Modules under three pixels read far better enlarged.
    EnlargedCopy copy;
    if (module < 3.0f) copy = EnlargedCopy::of(crop, 2 * std::min(width, height), 2.0f, 2.0f);
    Ref<MultiFormatReader> reader(new MultiFormatReader());
    Ref<BinaryBitmap> read = copy.empty() ? image : copy.getBitmap();
    Ref<Result> r = reader->decode(read, DecodeHints::QR_HINT);
    if (!hasText(r)) return Ref<Result>();
    if (!copy.empty()) copy.mapBack(r);
    ResultPoints& points = r->getResultPoints();
    ResultPoints moved(points.size());
    for (int i = 0; i < points.size(); ++i) {
        if (points[i].empty()) continue;
        moved[i] =
            Ref<ResultPoint>(new ResultPoint(points[i]->getX() + static_cast<float>(x0),
                                             points[i]->getY() + static_cast<float>(y0), points[i]->getisPossible()));
    }
    r->clearPoints();
    r->addResultPoints(moved);
    return r;
}

// Whether the line between two finder centres of one code could be that:
// no light run longer than nine modules between the finders' outer edges.
// Finders of neighbouring codes lie a quiet zone on each side apart, eight
// modules of light at least; inside a code, masking keeps runs short.
bool withinOneCode(const BitMatrix& matrix, const Candidate& p, const Candidate& q, float module) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float length = std::hypot(dx, dy);
    if (!(length > 0.0f)) return false;
    const float ux = dx / length, uy = dy / length;
    const int w = matrix.getWidth(), h = matrix.getHeight();
    const float limit = 9.0f * module;
    float run = 0.0f;
    for (float t = 3.5f * module; t <= length - 3.5f * module; t += 1.0f) {
        const int x = static_cast<int>(p.x + ux * t), y = static_cast<int>(p.y + uy * t);
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        run = matrix.get(x, y) ? 0.0f : run + 1.0f;
        if (run > limit) return false;
    }
    return true;
}

}  // namespace

std::vector<Ref<Result>> SheetSearch::decode(const Ref<LuminanceSource>& source,
                                             const std::vector<Ref<Result>>& known) {
    std::vector<Ref<Result>> found;
    if (source.empty()) return found;
    const int W = source->getWidth(), H = source->getHeight();
    if (std::max(W, H) <= kMinLongerSide) return found;

    std::vector<Candidate> candidates;
    Ref<BitMatrix> matrix;
    try {
        Ref<BinaryBitmap> bitmap = hybridBitmapOf(source);
        matrix = bitmap->getBlackMatrix();
        // Every second row (small finders), and only the strict tests: the
        // loose ones of detected regions would add candidates all over text.
        FlagScope rows(DecodeMultiCodes::qrHybridMethod, true);
        FlagScope strict(DecodeMultiCodes::isDetect, false);
        CandidateScan scan(matrix);
        scan.scan();
        for (const Ref<qrcode::FinderPattern>& p : scan.getPossibleCenters())
            candidates.push_back({p->getX(), p->getY(), p->getEstimatedModuleSize()});
    } catch (const std::exception&) {
        return found;
    }
    const int n = static_cast<int>(candidates.size());
    if (n < 3) return found;

    // Triples shaped like a code's three finders: two sides about equal at
    // a right angle, 12 to about kMaxSideModules modules long (a little
    // more for perspective), finders of about one module size, and no quiet
    // zone between them.
    std::vector<int> byX(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) byX[static_cast<std::size_t>(i)] = i;
    std::sort(byX.begin(), byX.end(), [&](int a, int b) { return candidates[a].x < candidates[b].x; });
    std::vector<Triple> triples;
    std::vector<int> near;
    // Whether two candidates may be finders of one code, remembered: a
    // candidate pairs with many others in a sheet.
    std::unordered_map<uint64_t, bool> links;
    auto linked = [&](int p, int q) {
        const uint64_t key = (static_cast<uint64_t>(std::min(p, q)) << 32) | static_cast<uint32_t>(std::max(p, q));
        auto it = links.find(key);
        if (it != links.end()) return it->second;
        const Candidate& u = candidates[static_cast<std::size_t>(p)];
        const bool ok = withinOneCode(*matrix, u, candidates[static_cast<std::size_t>(q)], u.module);
        links.emplace(key, ok);
        return ok;
    };
    for (int k = 0; k < n; ++k) {
        const Candidate& c = candidates[static_cast<std::size_t>(byX[static_cast<std::size_t>(k)])];
        const float reach = kMaxSideModules * c.module * 1.2f;
        near.clear();
        for (int m = 0; m < n; ++m) {
            const int other = byX[static_cast<std::size_t>(m)];
            const Candidate& o = candidates[static_cast<std::size_t>(other)];
            if (o.x < c.x - reach) continue;
            if (o.x > c.x + reach) break;
            if (m == k) continue;
            const float ratio = o.module / c.module;
            if (ratio < 0.67f || ratio > 1.5f) continue;
            const float d = std::hypot(o.x - c.x, o.y - c.y);
            if (d < 12.0f * c.module || d > reach) continue;
            near.push_back(other);
        }
        for (std::size_t i = 0; i < near.size(); ++i) {
            for (std::size_t j = i + 1; j < near.size(); ++j) {
                const Candidate& a = candidates[static_cast<std::size_t>(near[i])];
                const Candidate& b = candidates[static_cast<std::size_t>(near[j])];
                const float ax = a.x - c.x, ay = a.y - c.y, bx = b.x - c.x, by = b.y - c.y;
                const float da = std::hypot(ax, ay), db = std::hypot(bx, by);
                const float unequal = std::fabs(da - db) / std::max(da, db);
                const float cosine = std::fabs(ax * bx + ay * by) / (da * db);
                if (unequal > 0.2f || cosine > 0.3f) continue;
                if (!linked(byX[static_cast<std::size_t>(k)], near[i]) ||
                    !linked(byX[static_cast<std::size_t>(k)], near[j]))
                    continue;
                triples.push_back({byX[static_cast<std::size_t>(k)], near[i], near[j], unequal + cosine});
            }
        }
    }
    std::sort(triples.begin(), triples.end(), [](const Triple& a, const Triple& b) { return a.score < b.score; });

    std::vector<char> used(static_cast<std::size_t>(n), 0);
    std::vector<std::array<float, 4>> areas;
    for (const Ref<Result>& r : known) {
        float l = 0, t = 0, rt = 0, b = 0;
        if (pointBounds(r, l, t, rt, b)) areas.push_back({l, t, rt, b});
    }
    int failed = 0;
    for (const Triple& t : triples) {
        if (failed >= kMaxFailedReads) break;
        if (used[static_cast<std::size_t>(t.corner)] || used[static_cast<std::size_t>(t.a)] ||
            used[static_cast<std::size_t>(t.b)])
            continue;
        const Candidate& c = candidates[static_cast<std::size_t>(t.corner)];
        const Candidate& a = candidates[static_cast<std::size_t>(t.a)];
        const Candidate& b = candidates[static_cast<std::size_t>(t.b)];
        const float dx = a.x + b.x - c.x, dy = a.y + b.y - c.y;  // the fourth corner's finder place
        const float cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
        bool seen = false;
        for (const auto& area : areas)
            seen = seen || (cx >= area[0] && cx <= area[2] && cy >= area[1] && cy <= area[3]);
        if (seen) {
            used[static_cast<std::size_t>(t.corner)] = used[static_cast<std::size_t>(t.a)] =
                used[static_cast<std::size_t>(t.b)] = 1;
            continue;
        }
        const float module = (a.module + b.module + c.module) / 3;
        // Finder centres lie 3.5 modules inside the symbol; a quiet zone and
        // some slack for perspective beyond.
        const float margin = 9.0f * module;
        const int x0 = std::max(0, static_cast<int>(std::min({a.x, b.x, c.x, dx}) - margin));
        const int y0 = std::max(0, static_cast<int>(std::min({a.y, b.y, c.y, dy}) - margin));
        const int x1 = std::min(W, static_cast<int>(std::max({a.x, b.x, c.x, dx}) + margin) + 1);
        const int y1 = std::min(H, static_cast<int>(std::max({a.y, b.y, c.y, dy}) + margin) + 1);
        if (x1 - x0 < 21 || y1 - y0 < 21) continue;
        Ref<Result> r;
        try {
            r = readCrop(source, x0, y0, x1 - x0, y1 - y0, module);
        } catch (const std::exception&) {
            r.reset(nullptr);
        }
        if (!hasText(r)) {
            ++failed;
            continue;
        }
        // The code read may be another than the triple's (a triple across
        // neighbouring codes whose crop holds a whole one): only the
        // candidates on the code read are spent.
        float l = 0, tp = 0, rt = 0, bt = 0;
        if (pointBounds(r, l, tp, rt, bt)) {
            areas.push_back({l, tp, rt, bt});
            for (int k = 0; k < n; ++k) {
                const Candidate& p = candidates[static_cast<std::size_t>(k)];
                if (p.x >= l - module && p.x <= rt + module && p.y >= tp - module && p.y <= bt + module)
                    used[static_cast<std::size_t>(k)] = 1;
            }
        }
        found.push_back(r);
    }
    return found;
}

}  // namespace zxing
