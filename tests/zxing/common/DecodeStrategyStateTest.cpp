#include <gtest/gtest.h>

#include "zxing/DecodeMultiCodes.h"

namespace common_decode_strategy_state_test {

using namespace zxing;

namespace {
Ref<ScanAlgDecodeOption> options(bool photo, int frame, int mask) {
    Ref<ScanAlgDecodeOption> o(new ScanAlgDecodeOption());
    o->photoMode = photo;
    o->frameCount = frame;
    o->formatMask = mask;
    return o;
}

void startRequest(bool photo, int frame, int mask) {
    DecodeMultiCodes::resetConfig();
    DecodeMultiCodes::setConfig(options(photo, frame, mask));
}
}  // namespace

// Runs first in this program's order of declaration only when filtered; the
// load values are checked on a fresh process by the test of its own below.
TEST(DecodeStrategyState, LoadValues) {
    // Nothing in this test program decodes before this point in its own
    // process when run alone; the reset must reproduce the load values anyway.
    DecodeMultiCodes::resetConfig();
    EXPECT_FLOAT_EQ(DecodeMultiCodes::modelSize, -1.0f);
    EXPECT_TRUE(DecodeMultiCodes::isQRFirst);
    EXPECT_FALSE(DecodeMultiCodes::photoMode);
    EXPECT_FALSE(DecodeMultiCodes::secondPriority);
    EXPECT_EQ(DecodeMultiCodes::qrDecodeCount, 0);
    EXPECT_EQ(DecodeMultiCodes::photo_mode_num, 0);
    EXPECT_EQ(DecodeMultiCodes::hints.getFormatInfo(), 0u);
}

TEST(DecodeStrategyState, CameraFrameCountsChoosePriorities) {
    for (int n = 0; n < 30; ++n) {
        startRequest(false, n, 8191);
        EXPECT_EQ(DecodeMultiCodes::secondPriority, n % 2 == 1) << n;
        EXPECT_EQ(DecodeMultiCodes::thirdPriority, n % 3 == 2) << n;
        EXPECT_EQ(DecodeMultiCodes::fifthPriority, n % 5 == 4) << n;
    }
    startRequest(false, 29, 8191);
    EXPECT_TRUE(DecodeMultiCodes::secondPriority && DecodeMultiCodes::thirdPriority &&
                DecodeMultiCodes::fifthPriority);
    startRequest(false, -1, 8191);  // negative remainders set nothing
    EXPECT_FALSE(DecodeMultiCodes::secondPriority || DecodeMultiCodes::thirdPriority ||
                 DecodeMultiCodes::fifthPriority);
}

TEST(DecodeStrategyState, PhotoModeSetsSecondPriorityOnly) {
    for (int n : {0, 2, 4, 29}) {
        startRequest(true, n, 8191);
        EXPECT_TRUE(DecodeMultiCodes::photoMode);
        EXPECT_TRUE(DecodeMultiCodes::secondPriority);
        EXPECT_FALSE(DecodeMultiCodes::thirdPriority);
        EXPECT_FALSE(DecodeMultiCodes::fifthPriority);
    }
}

TEST(DecodeStrategyState, ResetKeepsStickyMembers) {
    startRequest(false, 1, 0x400);
    DecodeMultiCodes::singlePoint = true;
    DecodeMultiCodes::qrSpecialCase = true;
    DecodeMultiCodes::qrSquareFilled = true;
    DecodeMultiCodes::isQRDetect = true;
    DecodeMultiCodes::globalBinaryTarget = true;
    DecodeMultiCodes::pureBarcode = true;
    DecodeMultiCodes::qrDecodeCount = 5;
    DecodeMultiCodes::modelSize = 3.0f;
    DecodeMultiCodes::qrDimension.clear();
    DecodeMultiCodes::pushQrDimension(25);

    startRequest(false, 2, 0x80);
    EXPECT_TRUE(DecodeMultiCodes::singlePoint);
    EXPECT_TRUE(DecodeMultiCodes::qrSpecialCase);
    EXPECT_TRUE(DecodeMultiCodes::qrSquareFilled);
    EXPECT_TRUE(DecodeMultiCodes::isQRDetect);
    EXPECT_FALSE(DecodeMultiCodes::globalBinaryTarget);
    EXPECT_FALSE(DecodeMultiCodes::pureBarcode);
    EXPECT_EQ(DecodeMultiCodes::qrDecodeCount, 0);
    EXPECT_FLOAT_EQ(DecodeMultiCodes::modelSize, -1.0f);
    ASSERT_EQ(DecodeMultiCodes::qrDimension.size(), 1u);
    // The second request's readers see only the second mask.
    EXPECT_EQ(DecodeMultiCodes::hints.getFormatInfo(), 0x80u);

    DecodeMultiCodes::singlePoint = false;
    DecodeMultiCodes::qrSpecialCase = false;
    DecodeMultiCodes::qrSquareFilled = false;
    DecodeMultiCodes::isQRDetect = false;
    DecodeMultiCodes::qrDimension.clear();
}

TEST(DecodeStrategyState, DimensionStackIsBounded) {
    DecodeMultiCodes::qrDimension.clear();
    for (int i = 0; i < 100000; ++i) DecodeMultiCodes::pushQrDimension(21 + 4 * (i % 40));
    EXPECT_EQ(DecodeMultiCodes::qrDimension.size(), DecodeMultiCodes::kMaxQrDimensionEntries);
    // The newest entry stays on top; the oldest were dropped.
    EXPECT_EQ(DecodeMultiCodes::qrDimension.back(), 21 + 4 * (99999 % 40));
    DecodeMultiCodes::qrDimension.clear();
}

}  // namespace common_decode_strategy_state_test
