/*
 * Checks the small value classes that carry a scan's outcome: the result with its text, bytes,
 * points, zoom and exposure requests, the detector's region, the single point and the decoder's
 * output. Each test builds its own objects through one of the constructors, changes them through
 * their setters and reads the getters back, so no state passes between tests. Much of the weight
 * lies on which lists are shared and which are copied, since the classes hand out
 * reference-counted handles. The order of statements inside a test therefore matters: a handle is
 * taken first and the change made afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zxing/common/DecoderResult.h"
#include "zxing/common/MultiDetectorResult.h"
#include "zxing/common/Result.h"

namespace common_result_test {

using namespace zxing;

namespace {
// Each point is handed to a Ref as soon as it is created, so the list owns it. An empty argument
// gives a list of length zero.
ResultPoints makePoints(std::initializer_list<std::pair<float, float>> xy) {
    ResultPoints pts(static_cast<int>(xy.size()));
    int i = 0;
    for (auto [x, y] : xy) pts[i++] = Ref<ResultPoint>(new ResultPoint(x, y));
    return pts;
}
}  // namespace

TEST(Result, DecodedFormDefaults) {
    ArrayRef<char> raw(26);
    Ref<Result> r(new Result(Ref<String>(new String(std::string("hi"))), raw, makePoints({{1, 2}}), QR_CODE));
    // The bit count is derived from the byte array: 26 bytes times 8 is 208.
    EXPECT_EQ(r->getNumBits(), 208);
    EXPECT_FLOAT_EQ(r->getZoomValue(), 1.0f);
    EXPECT_EQ(r->getExposureAdjustmentValue(), 0);
    EXPECT_FALSE(r->isNeedZoom());
    EXPECT_FALSE(r->getIsRotate());
    EXPECT_EQ(r->getBarcodeFormat(), QR_CODE);

    // Null text and null bytes are accepted here, and the bit count falls back to 0.
    Ref<Result> noBytes(new Result(Ref<String>(), ArrayRef<char>(), makePoints({}), EAN_13));
    EXPECT_EQ(noBytes->getNumBits(), 0);
}

TEST(Result, LocatedFormCopiesTheList) {
    ResultPoints pts = makePoints({{0, 0}, {1, 1}, {2, 2}});
    Ref<Result> r(new Result(pts, QR_CODE));
    EXPECT_TRUE(r->getText().empty());
    EXPECT_TRUE(r->getRawBytes().empty());
    ASSERT_EQ(r->getResultPoints().size(), 3);
    // The list is copied but the points in it are not: the arrays differ while each slot still
    // refers to the same point object. Replacing a slot in the caller's list therefore leaves the
    // result unchanged, which the last check shows with x still 0 rather than 9.
    EXPECT_NE(r->getResultPoints().array, pts.array);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r->getResultPoints()[i].get(), pts[i].get());
    pts[0] = Ref<ResultPoint>(new ResultPoint(9.0f, 9.0f));
    EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), 0.0f);
}

TEST(Result, ClearAndAddPoints) {
    Ref<Result> r(new Result(Ref<String>(), ArrayRef<char>(), makePoints({{1, 1}, {2, 2}}), QR_CODE));
    r->addResultPoints(makePoints({{3, 3}, {4, 4}, {5, 5}}));
    // New points go behind the existing ones: 2 + 3 = 5, with the old first point still at index 0
    // and the last added one at index 4.
    ASSERT_EQ(r->getResultPoints().size(), 5);
    EXPECT_FLOAT_EQ(r->getResultPoints()[0]->getX(), 1.0f);
    EXPECT_FLOAT_EQ(r->getResultPoints()[4]->getX(), 5.0f);

    // This handle refers to the same array as the result, so clearing through the result is also
    // seen by whoever took the list earlier.
    ResultPoints shared = r->getResultPoints();
    r->clearPoints();
    EXPECT_EQ(shared.size(), 0);  // emptied in place
    r->addResultPoints(makePoints({{6, 6}, {7, 7}, {8, 8}, {9, 9}}));
    ASSERT_EQ(r->getResultPoints().size(), 4);
    EXPECT_FLOAT_EQ(r->getResultPoints()[3]->getY(), 9.0f);

    // A result built from a zoom value starts with no points, so the first list added is adopted
    // as it is. From then on the caller and the result share one array, unlike the constructor
    // that takes a list of points.
    Ref<Result> none(new Result(1.5f, NONE));
    ResultPoints mine = makePoints({{1, 1}});
    none->addResultPoints(mine);
    EXPECT_EQ(none->getResultPoints().array, mine.array);
}

TEST(Result, ExposureSteps) {
    struct Case {
        float brightness;
        int step;
    } cases[] = {{49.9f, 2}, {50.0f, 1}, {90.0f, 0}, {140.0f, -1}, {190.0f, -2}, {255.0f, -2}};
    for (const auto& c : cases) {
        Ref<Result> r(new Result(1.0f, NONE));
        r->setExposureAdjustmentValue(c.brightness);
        EXPECT_EQ(r->getExposureAdjustmentValue(), c.step) << c.brightness;
        r->setExposureAdjustmentValue(255.5f);
        EXPECT_EQ(r->getExposureAdjustmentValue(), c.step);
        r->setExposureAdjustmentValue(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(r->getExposureAdjustmentValue(), c.step);
    }
}

TEST(Result, CameraRequestAndDetectAreas) {
    Ref<Result> r(new Result(2.5f, NONE));
    EXPECT_FLOAT_EQ(r->getZoomValue(), 2.5f);
    EXPECT_TRUE(r->getResultPoints().empty());
    r->setNeedZoom(true);
    EXPECT_TRUE(r->isNeedZoom());

    // The first four values are left, top, width and height. Position and size are truncated
    // separately before they are added, so right is 10 + 30 = 40, whereas truncating the sum 41.8
    // would give 41.
    Ref<MultiDetectorResult> region(new MultiDetectorResult(10.9f, 20.5f, 30.9f, 40.2f, 0, 0, 0, 0, 0.9f, 1));
    r->setDetectAreas(region);
    // A top of 1e20 does not fit an int and is clamped to the maximum, so adding the height of 5
    // for the bottom edge would overflow without a second clamp.
    Ref<MultiDetectorResult> wild(new MultiDetectorResult(std::nanf(""), 1e20f, 5, 5, 0, 0, 0, 0, 0, 1));
    r->setDetectAreas(wild);
    ASSERT_EQ(r->getDetectArea().size(), 2u);
    const Rect& a = *r->getDetectArea()[0];
    EXPECT_EQ(a.left, 10);
    EXPECT_EQ(a.top, 20);
    EXPECT_EQ(a.right, 40);
    EXPECT_EQ(a.bottom, 60);
    EXPECT_EQ(r->getDetectArea()[1]->left, 0);  // not-a-number truncates to 0
    EXPECT_EQ(r->getDetectArea()[1]->top, INT32_MAX);
    EXPECT_EQ(r->getDetectArea()[1]->bottom, INT32_MAX);  // saturates, never wraps
}

TEST(MultiDetectorResult, OffsetAndFullImage) {
    MultiDetectorResult m(1, 2, 3, 4, 5, 6, 7, 30, 0.8f, 3);
    EXPECT_FLOAT_EQ(m.getRotateRectAngle(), 30.0f);
    EXPECT_FLOAT_EQ(m.getReferenceBinScore(), 0.8f);
    EXPECT_FLOAT_EQ(m.getReferenceBin(), 3.0f);
    // The offset moves the upright rectangle and the rotated one together: x goes from 1 to 11 and
    // from 5 to 15, y from 2 to 22 and from 6 to 26.
    m.correctDetectOffset(10, 20);
    EXPECT_FLOAT_EQ(m.getRectLeftTopX(), 11.0f);
    EXPECT_FLOAT_EQ(m.getRotateRectCenterX(), 15.0f);
    EXPECT_FLOAT_EQ(m.getRectLeftTopY(), 22.0f);
    EXPECT_FLOAT_EQ(m.getRotateRectCenterY(), 26.0f);
    // Both rectangles now cover the whole picture, so the centre is half of 640 by 480 and the
    // angle of 30 is reset. The reference bin is not geometry and stays 3.
    m.setFullImage(640, 480);
    EXPECT_FLOAT_EQ(m.getRectLeftTopX(), 0.0f);
    EXPECT_FLOAT_EQ(m.getRectWidth(), 640.0f);
    EXPECT_FLOAT_EQ(m.getRectHeight(), 480.0f);
    EXPECT_FLOAT_EQ(m.getRotateRectCenterX(), 320.0f);
    EXPECT_FLOAT_EQ(m.getRotateRectCenterY(), 240.0f);
    EXPECT_FLOAT_EQ(m.getRotateRectAngle(), 0.0f);
    EXPECT_FLOAT_EQ(m.getReferenceBin(), 3.0f);
}

TEST(ResultPoint, OrderBestPatternsAndDistances) {
    std::vector<Ref<ResultPoint>> p = {Ref<ResultPoint>(new ResultPoint(0.0f, 0.0f)),
                                       Ref<ResultPoint>(new ResultPoint(10.0f, 0.0f)),
                                       Ref<ResultPoint>(new ResultPoint(0.0f, 10.0f))};
    // The longest side runs between (10, 0) and (0, 10), so the point opposite it, (0, 0), moves
    // to the middle slot. The other two take the ends in an order fixed by their orientation, here
    // (0, 10) first.
    ResultPoint::orderBestPatterns(p);
    EXPECT_FLOAT_EQ(p[0]->getX(), 0.0f);
    EXPECT_FLOAT_EQ(p[0]->getY(), 10.0f);
    EXPECT_FLOAT_EQ(p[1]->getX(), 0.0f);
    EXPECT_FLOAT_EQ(p[1]->getY(), 0.0f);
    EXPECT_FLOAT_EQ(p[2]->getX(), 10.0f);
    EXPECT_FLOAT_EQ(ResultPoint::distance(p[0], p[2]), std::sqrt(200.0f));
    // The arguments are both x values, then both y values: 3 across and 4 down give 5. Read as two
    // x, y pairs they would give 1.
    EXPECT_FLOAT_EQ(ResultPoint::distance(0, 3, 0, 4), 5.0f);
    EXPECT_TRUE(p[1]->equals(Ref<ResultPoint>(new ResultPoint(0, 0))));

    // The type of the third argument picks the constructor: an int sets the count, a bool sets the
    // possible flag. Passing the wrong type compiles but fills the other field.
    ResultPoint counted(1.0f, 2.0f, 3);
    EXPECT_EQ(counted.getCount(), 3);
    EXPECT_FALSE(counted.getisPossible());
    ResultPoint possible(1.0f, 2.0f, true);
    EXPECT_TRUE(possible.getisPossible());
}

TEST(DecoderResult, Forms) {
    ArrayRef<char> raw(4);
    ArrayRef<ArrayRef<char>> segments;
    DecoderResult plain(raw, Ref<String>(new String(std::string("t"))));
    EXPECT_EQ(plain.getNumBits(), 32);
    DecoderResult full(raw, Ref<String>(new String(std::string("t"))), segments, "M");
    EXPECT_EQ(full.getECLevel(), "M");
    // Without the two trailing arguments, sequence and parity are both -1, which keeps them
    // distinct from a real value of 0.
    EXPECT_EQ(full.getStructuredAppendSequence(), -1);
    EXPECT_EQ(full.getStructuredAppendParity(), -1);
    DecoderResult sa(raw, Ref<String>(new String(std::string("t"))), segments, "H", 0x21, 0x5A);
    EXPECT_EQ(sa.getStructuredAppendSequence(), 0x21);
    EXPECT_EQ(sa.getStructuredAppendParity(), 0x5A);
}

}  // namespace common_result_test
