/*
 * Checks that an options object keeps a format mask, capped at 8191 by creator and setter alike,
 * and a photo-mode flag that stays off unless it is asked for.
 */
#include "api/ZovScanOptions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace api_zov_scan_options_test {

namespace {

TEST(ZovScanOptions, DefaultsAreMaskZeroAndCameraMode) {
    const auto options = ZovScanOptions::create();
    EXPECT_EQ(options->scanFormatType(), 0u);
    EXPECT_FALSE(options->photoMode());
}

TEST(ZovScanOptions, MaskIsClampedTo8191NotMasked) {
    struct Case {
        std::uint32_t given;
        std::uint32_t stored;
    };
    // 8192 and 0x2001 tell a clamp from a bit mask: ANDed with 8191 they would become 0 and 1,
    // while a clamp stores 8191 for both.
    const Case cases[] = {{0, 0},          {1, 1},           {1024, 1024}, {8191, 8191},
                          {8192, 8191},    {0x2001, 8191},   {0x2000, 8191}, {0xFFFFFFFFu, 8191}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZovScanOptions::createWithScanFormatType(c.given)->scanFormatType(), c.stored) << c.given;
        const auto options = ZovScanOptions::create();
        options->setScanFormatType(c.given);
        EXPECT_EQ(options->scanFormatType(), c.stored) << c.given;
    }
}

TEST(ZovScanOptions, CreatorsStoreThePhotoMode) {
    const auto qrOnly = ZovScanOptions::createWithScanFormatType(1024);
    EXPECT_EQ(qrOnly->scanFormatType(), 1024u);
    EXPECT_FALSE(qrOnly->photoMode());
    // 9000 is over the limit, so the mask is clamped while the flag is stored unchanged.
    const auto photo = ZovScanOptions::createWithScanFormatType(9000, true);
    EXPECT_EQ(photo->scanFormatType(), 8191u);
    EXPECT_TRUE(photo->photoMode());
    photo->setPhotoMode(false);
    EXPECT_FALSE(photo->photoMode());
}

}  // namespace

}  // namespace api_zov_scan_options_test
