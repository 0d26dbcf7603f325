// The levelled copy of a slanted symbol: the slant fitted to the guard
// bar edges, rows level and columns upright in the copy, and points mapped
// back to where they were.

#include <gtest/gtest.h>

#include <cmath>

#include "Pdf417TestUtil.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/pdf417/detector/RowShear.h"

namespace pdf417_row_shear_test {

using namespace zxing;
using namespace pdf417test;
using pdf417::detector::RowShear;

namespace {

constexpr int kSize = 200;
constexpr float kCentre = 100.0f;

// A 60 x 120 block turned by `degrees` about the centre: an 8-pixel black
// bar down its left side (the guard bar), then every other 10-pixel band
// black (level symbol rows). Corners in the order of the vertex set's start
// pattern: 0 top-left, 1 bottom-left.
struct Turned {
    Ref<BitMatrix> m;
    float c, s;
    // Block coordinates (u right, v down, from the block's centre) to the
    // matrix.
    float x(float u, float v) const { return kCentre + u * c + v * s; }
    float y(float u, float v) const { return kCentre - u * s + v * c; }
};

Turned turned(double degrees) {
    Turned t{Ref<BitMatrix>(new BitMatrix(kSize, kSize)), static_cast<float>(std::cos(degrees * M_PI / 180)),
             static_cast<float>(std::sin(degrees * M_PI / 180))};
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px) {
            const float dx = static_cast<float>(px) + 0.5f - kCentre;
            const float dy = static_cast<float>(py) + 0.5f - kCentre;
            const float u = dx * t.c - dy * t.s;
            const float v = dx * t.s + dy * t.c;
            const bool bar = u < -22 || static_cast<int>(std::floor((v + 60) / 10)) % 2 == 0;
            if (std::fabs(u) < 30 && std::fabs(v) < 60 && bar)
                t.m->set(px, py);
        }
    return t;
}

PDF417Vertices vertices(const Turned& t, float inset) {
    PDF417Vertices v(8);
    v[0] = pt(t.x(-30, -60 + inset), t.y(-30, -60 + inset));
    v[1] = pt(t.x(-30, 60 - inset), t.y(-30, 60 - inset));
    return v;
}

// Rows holding black that are not black all the way from their first black
// pixel to their last.
int mixedRows(const BitMatrix& m) {
    int mixed = 0;
    for (int y = 0; y < m.getHeight(); ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < m.getWidth(); ++x)
            if (m.get(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        bool gap = false;
        for (int x = first; first >= 0 && x <= last; ++x) gap = gap || !m.get(x, y);
        if (gap) ++mixed;
    }
    return mixed;
}

}  // namespace

TEST(RowShearTest, SlantIsFittedToTheTracedEdgeNotTheEndPoints) {
    for (double degrees : {-14.0, -6.0, 0.0, 9.0, 15.0}) {
        const Turned t = turned(degrees);
        const float truth = static_cast<float>(std::tan(degrees * M_PI / 180));
        PDF417Vertices v = vertices(t, 5);
        // End points off the edge by a few pixels, as the detector gives
        // them where the slanted top and bottom cut into the wide bar.
        v[0] = pt(v[0]->getX() + 3, v[0]->getY());
        v[1] = pt(v[1]->getX() - 2, v[1]->getY());
        EXPECT_GT(std::fabs(RowShear::edgeSlope(v) - truth), 0.03f) << degrees;
        EXPECT_NEAR(RowShear::edgeSlope(*t.m, v), truth, 0.02f) << degrees;
    }
}

TEST(RowShearTest, CopyHasLevelRowsUprightColumnsAndMapsPointsBack) {
    for (double degrees : {-12.0, 12.0}) {
        const Turned t = turned(degrees);
        const PDF417Vertices v = vertices(t, 0);
        const RowShear shear(t.m, v, static_cast<float>(std::tan(degrees * M_PI / 180)));
        const BitMatrix& copy = *shear.matrix();
        // A copy row through the block is one colour from its left edge to
        // its right one, but for a row on a band border; the left edge is
        // the same column in every row.
        int rows = 0, mixed = 0, leftEdge = -1;
        for (int y = 0; y < copy.getHeight(); ++y) {
            int first = -1, last = -1;
            for (int x = 0; x < copy.getWidth(); ++x)
                if (copy.get(x, y)) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) continue;
            bool gap = false;
            for (int x = first; x <= last; ++x) gap = gap || !copy.get(x, y);
            if (gap) {
                ++mixed;
                continue;
            }
            if (leftEdge < 0) leftEdge = first;
            EXPECT_NEAR(first, leftEdge, 1) << degrees << " row " << y;
            if (last - first < 20) continue;  // the bar alone
            EXPECT_NEAR(last - first, 58, 2) << degrees << " row " << y;
            ++rows;
        }
        EXPECT_GT(rows, 40) << degrees;  // six bands of 10 rows, less borders
        // In the copy only the band borders and the block's ends mix; in the
        // source most rows through the block cross from band to band.
        EXPECT_EQ(mixed, mixedRows(copy)) << degrees;
        EXPECT_LE(mixed, 16) << degrees;
        EXPECT_GT(mixedRows(*t.m), 40) << degrees;
        // Black copy pixels map back onto black source pixels.
        int black = 0, blackBack = 0;
        for (int y = 0; y < copy.getHeight(); ++y)
            for (int x = 0; x < copy.getWidth(); ++x) {
                if (!copy.get(x, y)) continue;
                Ref<ResultPoint> s = shear.toSource(pt(static_cast<float>(x), static_cast<float>(y)));
                ++black;
                if (t.m->get(static_cast<int>(std::lround(s->getX())), static_cast<int>(std::lround(s->getY())))) ++blackBack;
            }
        EXPECT_GT(black, 3000) << degrees;
        EXPECT_GT(blackBack, black * 97 / 100) << degrees;
        EXPECT_TRUE(shear.toSource(Ref<ResultPoint>()).empty());
    }
}

}  // namespace pdf417_row_shear_test
