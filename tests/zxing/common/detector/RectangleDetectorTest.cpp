/*
 * Exercises two detectors that look for the corners of a dark area in a bit matrix. One grows a
 * frame outwards from a start square until its sides are clear, the other walks from the centre of
 * the image along rows and columns. Images are drawn as plain dark regions so that the expected
 * corners can be worked out by hand, and failures are told apart by their exception text. The
 * scanning helpers of both detectors are also called directly, which pins down which ends of a
 * range are inclusive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Exception.h"
#include "zxing/common/detector/MonochromeRectangleDetector.h"
#include "zxing/common/detector/WhiteRectangleDetector.h"

namespace common_rectangle_detector_test {

using namespace zxing;

namespace {

using XY = std::vector<std::pair<float, float>>;

// Turns the corners into plain pairs so that one comparison covers their number, order and exact
// coordinates.
XY coords(const std::vector<Ref<ResultPoint>>& pts) {
    XY out;
    for (const auto& p : pts) out.emplace_back(p->getX(), p->getY());
    return out;
}

// Returns the exception's message so that a test can tell which check refused the image. Other
// exception types pass through and fail the test, and the placeholder for no exception matches
// none of the expected texts.
template <typename F>
std::string notFoundText(F&& f) {
    try {
        f();
    } catch (const NotFoundException& e) {
        return e.what();
    }
    return "<no NotFoundException>";
}

// A region of width w starting at left has its last dark column at left + w - 1; rows work the
// same way.
Ref<BitMatrix> imageWithSquare(int width, int height, int left, int top, int w, int h) {
    Ref<BitMatrix> image(new BitMatrix(width, height));
    image->setRegion(left, top, w, h);
    return image;
}

}  // namespace

TEST(WhiteRectangleDetector, StartSquareMustFitInTheImage) {
    Ref<BitMatrix> image(new BitMatrix(40, 30));
    const std::string refused = "Invalid dimensions WhiteRectangleDetector";
    // Touching an edge is fine.
    EXPECT_NO_THROW(WhiteRectangleDetector(image, 10, 5, 5));
    // Half of size 10 is 5, so the square reaches column 34 + 5 = 39 and row 24 + 5 = 29, the last
    // ones of a 40 by 30 image. One step further, as with 35 below, falls outside.
    EXPECT_NO_THROW(WhiteRectangleDetector(image, 10, 34, 24));
    // Crossing one is not.
    EXPECT_EQ(notFoundText([&] { WhiteRectangleDetector(image, 10, 4, 15); }), refused);
    EXPECT_EQ(notFoundText([&] { WhiteRectangleDetector(image, 10, 15, 4); }), refused);
    EXPECT_EQ(notFoundText([&] { WhiteRectangleDetector(image, 10, 35, 15); }), refused);
    EXPECT_EQ(notFoundText([&] { WhiteRectangleDetector(image, 10, 15, 25); }), refused);
    // An odd size is rounded down: 11 >> 1 = 5.
    EXPECT_NO_THROW(WhiteRectangleDetector(image, 11, 5, 5));
    Ref<BitMatrix> tiny(new BitMatrix(8, 8));
    // Without explicit arguments the detector picks its own start square, which does not fit into
    // 8 by 8 pixels.
    EXPECT_EQ(notFoundText([&] { WhiteRectangleDetector{tiny}; }), refused);
}

TEST(WhiteRectangleDetector, UniformImagesHaveNoBorder) {
    const std::string text = "No black point found on border";
    Ref<BitMatrix> white(new BitMatrix(64, 48));
    // The detector is built outside the lambda, so the expected text can come only from detect()
    // and not from the constructor's size check.
    Ref<WhiteRectangleDetector> d(new WhiteRectangleDetector(white));
    EXPECT_EQ(notFoundText([&] { d->detect(); }), text);
    Ref<BitMatrix> dark = imageWithSquare(64, 48, 0, 0, 64, 48);
    Ref<WhiteRectangleDetector> d2(new WhiteRectangleDetector(dark));
    EXPECT_EQ(notFoundText([&] { d2->detect(); }), text);
    // A square that touches the right edge cannot be framed either.
    Ref<BitMatrix> edge = imageWithSquare(64, 48, 20, 10, 44, 20);
    // The dark columns run from 20 to 20 + 44 - 1 = 63, the last one, which leaves no white column
    // on the right for the frame to stop in.
    Ref<WhiteRectangleDetector> d3(new WhiteRectangleDetector(edge));
    EXPECT_EQ(notFoundText([&] { d3->detect(); }), text);
}

TEST(WhiteRectangleDetector, FramesADarkSquare) {
    struct Case {
        int left, top, size;
        int startX, startY;
        XY expected;  // t', z', x', y'
    };
    // The 50 is half the image width of 100. At or above it, all four corners move one pixel
    // inwards, (30, 20) to (31, 21). Below it they still move by one in x and y, but in directions
    // that turn the frame slightly: (10, 20) becomes (9, 21) and (10, 49) becomes (11, 50).
    const Case cases[] = {
        // Corners (30,20), (59,20), (30,49), (59,49); y.x = 59 >= 50.
        {30, 20, 30, 50, 40, {{31, 21}, {31, 48}, {58, 21}, {58, 48}}},
        // Corners (10,20), (39,20), (10,49), (39,49); y.x = 39 < 50.
        {10, 20, 30, 25, 35, {{9, 21}, {11, 50}, {38, 19}, {40, 48}}},
    };
    for (const Case& c : cases) {
        Ref<BitMatrix> image = imageWithSquare(100, 80, c.left, c.top, c.size, c.size);
        // Both start points lie inside the dark square with room for the 5 pixels on each side, so
        // the frame has to grow before it finds white.
        Ref<WhiteRectangleDetector> d(new WhiteRectangleDetector(image, 10, c.startX, c.startY));
        EXPECT_EQ(coords(d->detect()), c.expected);
        // Each call starts again from the start square.
        EXPECT_EQ(coords(d->detect()), c.expected);
    }
}

TEST(WhiteRectangleDetector, SegmentsAndBorderScans) {
    Ref<BitMatrix> image(new BitMatrix(20, 20));
    image->set(5, 0);
    image->set(3, 3);
    image->set(7, 12);
    Ref<WhiteRectangleDetector> d(new WhiteRectangleDetector(image, 4, 10, 10));
    // The end point is not visited.
    EXPECT_TRUE(d->getBlackPointOnSegment(0, 0, 5, 0).empty());
    // Moving the end to 6 brings pixel 5 into the walk, so the dark pixel missed above is now
    // found.
    Ref<ResultPoint> p = d->getBlackPointOnSegment(0, 0, 6, 0);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p->getX(), 5.0f);
    EXPECT_EQ(p->getY(), 0.0f);
    // A diagonal reaches (3, 3).
    p = d->getBlackPointOnSegment(0, 0, 6, 6);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p->getX(), 3.0f);
    EXPECT_EQ(p->getY(), 3.0f);
    // Shorter than half a pixel: nothing, even on a dark pixel.
    EXPECT_TRUE(d->getBlackPointOnSegment(3, 3, 3.3f, 3.2f).empty());

    // Here both ends count, unlike on a segment: 0 to 5 sees the dark pixel at 5. The third
    // argument is the fixed row when the flag is true and the fixed column when it is false.
    EXPECT_TRUE(d->containsBlackPoint(0, 5, 0, true));
    EXPECT_FALSE(d->containsBlackPoint(0, 4, 0, true));
    EXPECT_TRUE(d->containsBlackPoint(7, 7, 12, true));
    EXPECT_TRUE(d->containsBlackPoint(12, 19, 7, false));
    EXPECT_FALSE(d->containsBlackPoint(13, 19, 7, false));
    EXPECT_FALSE(d->containsBlackPoint(5, 4, 0, true));  // empty range
}

TEST(MonochromeRectangleDetector, BlackWhiteRangeBridgesShortWhiteRuns) {
    Ref<BitMatrix> image(new BitMatrix(41, 41));
    // Row 7: dark 10..18 and 22..30, white 19..21 around the centre 20.
    image->setRegion(10, 7, 9, 1);
    // The second dark run ends at 22 + 9 - 1 = 30, mirroring the first around the centre.
    image->setRegion(22, 7, 9, 1);
    // Column 5: the same pattern vertically.
    image->setRegion(5, 10, 1, 9);
    image->setRegion(5, 22, 1, 9);
    MonochromeRectangleDetector d(image);
    for (bool horizontal : {true, false}) {
        const int fixed = horizontal ? 7 : 5;
        // The arguments are the fixed row or column, the longest white run allowed, and the limits
        // whose midpoint, 20, is the start. Going either way, the walk first meets two white
        // pixels, 20 and 19 or 20 and 21. That is within 3 but over 1, so the second call finds
        // nothing.
        Ref<TwoInts> r = d.blackWhiteRange(fixed, 3, 0, 41, horizontal);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r->start, 10);
        EXPECT_EQ(r->end, 30);
        // A white run longer than allowed stops the walk at the centre.
        EXPECT_TRUE(d.blackWhiteRange(fixed, 1, 0, 41, horizontal).empty());
    }
    EXPECT_TRUE(d.blackWhiteRange(0, 10, 0, 41, true).empty());  // white row
}

TEST(MonochromeRectangleDetector, FindsTheExtremePointsOfADarkRectangle) {
    Ref<BitMatrix> image = imageWithSquare(200, 160, 60, 50, 80, 60);
    MonochromeRectangleDetector d(image);
    // The corners are the outermost dark pixels themselves, with no shift: 60 + 80 - 1 = 139 and
    // 50 + 60 - 1 = 109. The order is top right, top left, bottom right, bottom left.
    EXPECT_EQ(coords(d.detect()), (XY{{139, 50}, {60, 50}, {139, 109}, {60, 109}}));
}

TEST(MonochromeRectangleDetector, Failures) {
    Ref<BitMatrix> white(new BitMatrix(64, 64));
    MonochromeRectangleDetector dw(white);
    // With no dark range at the centre the walk fails on its first line, which has its own
    // message; the trailing space is part of it.
    EXPECT_EQ(notFoundText([&] { dw.detect(); }), "Couldn't find corners (lastRange = NULL) ");
    Ref<BitMatrix> dark = imageWithSquare(64, 64, 0, 0, 64, 64);
    MonochromeRectangleDetector dd(dark);
    // Here each line has a dark range, so the walk reaches the image edge without seeing the area
    // end, and the general message is used.
    EXPECT_EQ(notFoundText([&] { dd.detect(); }), "Couldn't find corners");
}

}  // namespace common_rectangle_detector_test
