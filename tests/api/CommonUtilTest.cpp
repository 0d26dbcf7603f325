/*
 * Checks the CommonUtil helpers for text emptiness, centre cropping, conversion between frames and
 * pictures, and torch control. The pictures are computed from pixel coordinates, so the expected
 * value at a position follows from simple arithmetic. The torch test passes a fake device that
 * records calls, which lets it check the lock, set and unlock sequence without hardware. Lock
 * counts are compared after conversions to show that the helpers release what they take.
 */
#include "api/ScanUtil/CommonUtil.h"

#include <gtest/gtest.h>

#include "api/ApiTestUtil.h"

namespace api_common_util_test {

namespace {

using platform::UIImage;
using platform::UIImagePtr;
using platform::Value;

TEST(CommonUtil, EmptinessTest) {
    EXPECT_TRUE(CommonUtil::isEmptyString(nullptr));
    EXPECT_TRUE(CommonUtil::isEmptyString(Value()));
    // A value that holds no text counts as empty, even a number such as 5.
    EXPECT_TRUE(CommonUtil::isEmptyString(Value(5)));
    EXPECT_TRUE(CommonUtil::isEmptyString(Value(platform::Dict{})));
    // Each spelling goes in as a C string, a std::string and a Value, since callers may hold any
    // of the three.
    for (const char* text : {"", "null", "<null>", "(null)"}) {
        EXPECT_TRUE(CommonUtil::isEmptyString(text)) << text;
        EXPECT_TRUE(CommonUtil::isEmptyString(std::string(text))) << text;
        EXPECT_TRUE(CommonUtil::isEmptyString(Value(text))) << text;
    }
    // The match is exact: another letter case, a trailing space or a lone space makes the text
    // count as real content.
    for (const char* text : {" ", "0", "NULL", "null ", "x"}) {
        EXPECT_FALSE(CommonUtil::isEmptyString(text)) << text;
        EXPECT_FALSE(CommonUtil::isEmptyString(Value(text))) << text;
    }
}

// A picture whose pixel (x, y) has red x % 256 and green y % 256.
UIImagePtr gradient(int width, int height) {
    // Red and green store the coordinates, so the first pixel of a crop tells where the crop
    // began.
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
    return UIImage::fromRGBA(std::move(rgba), width, height);
}

TEST(CommonUtil, CutAreaTakesTheCentre864Clipped) {
    struct Case {
        int w, h;
        int outW, outH, left, top;
    };
    // The crop starts at half the difference from 864: for 1920 x 1080 that is (528, 108). In the
    // last row the columns run from 68.5 to 932.5, widened to 68 and 933, hence 865. A picture
    // smaller than 864 both ways comes back whole.
    const Case cases[] = {
        {1000, 800, 864, 800, 68, 0},    // the rectangle from (68, -32), clipped
        {1920, 1080, 864, 864, 528, 108},
        {864, 864, 864, 864, 0, 0},
        {500, 300, 500, 300, 0, 0},
        {1001, 900, 865, 864, 68, 18},   // (68.5, 18): made whole pixels outward
    };
    for (const Case& c : cases) {
        const UIImagePtr cut = CommonUtil::cutAreaImage(gradient(c.w, c.h));
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->width(), c.outW) << c.w;
        EXPECT_EQ(cut->height(), c.outH) << c.w;
        // The gradient wraps at 256, so the expected offset is reduced the same way: a left edge
        // of 528 reads as 16.
        EXPECT_EQ(cut->pixel(0, 0)[0], static_cast<std::uint8_t>(c.left)) << c.w;
        EXPECT_EQ(cut->pixel(0, 0)[1], static_cast<std::uint8_t>(c.top)) << c.w;
    }
    EXPECT_FALSE(CommonUtil::cutAreaImage(nullptr));
}

TEST(CommonUtil, PictureOfAPackedFrame) {
    zovtest::GreyImage img(30, 20);
    // The largest value is 29 * 8 + 19 = 251, so nothing wraps within a byte.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) img.at(x, y) = static_cast<std::uint8_t>(x * 8 + y);
    // 16 bytes of padding make each row 136 bytes instead of 120, so the pixel read from row 19 is
    // right only if the row stride is respected.
    const auto buffer = apitest::toBGRA(img, 16, 0);
    const UIImagePtr picture = CommonUtil::imageFromSampleBuffer(platform::CMSampleBuffer::create(buffer));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 30);
    EXPECT_EQ(picture->pixel(29, 19)[0], img.at(29, 19));
    EXPECT_EQ(picture->pixel(3, 2)[2], img.at(3, 2));
    // toBGRA has already released its own lock, so zero here means that the conversion released
    // its lock too.
    EXPECT_EQ(buffer->lockCount(), 0);
    EXPECT_FALSE(CommonUtil::imageFromSampleBuffer(platform::CMSampleBuffer::create(nullptr)));
}

// Records what the helper does to the device. Lock attempts are counted even when refused, so a
// refusal shows as one lock without an unlock.
class FakeTorch : public CaptureTorchDevice {
public:
    bool torch = true;
    bool grantLock = true;
    int locks = 0;
    int unlocks = 0;
    std::vector<TorchMode> modes;

    bool hasTorch() const override { return torch; }
    bool lockForConfiguration() override {
        ++locks;
        return grantLock;
    }
    void unlockForConfiguration() override { ++unlocks; }
    void setTorchMode(TorchMode mode) override { modes.push_back(mode); }
};

TEST(CommonUtil, TorchFollowsTheSceneBrightness) {
    using Mode = CaptureTorchDevice::TorchMode;
    struct Case {
        double brightness;
        std::vector<Mode> expected;
    };
    // Negative brightness turns the torch on and positive turns it off; zero, with either sign,
    // sets no mode.
    const Case cases[] = {{-1.5, {Mode::On}}, {2.0, {Mode::Off}}, {0.0, {}}, {-0.0, {}}};
    for (const Case& c : cases) {
        FakeTorch device;
        auto sample = platform::CMSampleBuffer::create(nullptr);
        sample->setExifBrightness(c.brightness);
        CommonUtil::getCaptureTorchModeForSampleBuffer(sample, &device);
        EXPECT_EQ(device.modes, c.expected) << c.brightness;
        EXPECT_EQ(device.locks, device.unlocks);
    }
    // A device without a torch must not even be locked.
    FakeTorch noTorch;
    noTorch.torch = false;
    auto dark = platform::CMSampleBuffer::create(nullptr);
    dark->setExifBrightness(-3);
    CommonUtil::getCaptureTorchModeForSampleBuffer(dark, &noTorch);
    EXPECT_EQ(noTorch.locks, 0);
    EXPECT_TRUE(noTorch.modes.empty());

    // After a refused lock the helper may neither set a mode nor unlock, since it holds nothing.
    FakeTorch refused;
    refused.grantLock = false;
    CommonUtil::getCaptureTorchModeForSampleBuffer(dark, &refused);
    EXPECT_EQ(refused.locks, 1);
    EXPECT_EQ(refused.unlocks, 0);
    EXPECT_TRUE(refused.modes.empty());

    // No brightness in the sample differs from a brightness of zero: here even taking the lock is
    // ruled out.
    FakeTorch noBrightness;
    CommonUtil::getCaptureTorchModeForSampleBuffer(platform::CMSampleBuffer::create(nullptr), &noBrightness);
    EXPECT_EQ(noBrightness.locks, 0);
}

TEST(CommonUtil, PixelBufferRoundTripAndRedraws) {
    const UIImagePtr image = gradient(12, 9);
    const auto buffer = CommonUtil::pixelBufferFromCGImage(image);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->pixelFormat(), platform::PixelFormat::ARGB32);
    const UIImagePtr back = CommonUtil::imageFromPixelBuffer(buffer);
    ASSERT_TRUE(back);
    // The buffer orders its channels differently from the picture, so equal bytes mean that they
    // were reordered correctly both ways. The gradient is opaque, so premultiplying by alpha loses
    // nothing.
    EXPECT_EQ(back->rgba(), image->rgba());
    EXPECT_EQ(buffer->lockCount(), 0);

    // The gradient is coloured, so equal bytes show that this call redraws the picture and keeps
    // its colour.
    const UIImagePtr redrawn = CommonUtil::getGrayImage(image);
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->rgba(), image->rgba());

    const UIImagePtr turned = CommonUtil::image(image, 0);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 9);
    EXPECT_EQ(turned->height(), 12);
    // Clockwise: the bottom-left corner comes to the top-left.
    EXPECT_EQ(turned->pixel(0, 0)[1], 8);
    EXPECT_EQ(turned->pixel(0, 0)[0], 0);
}

TEST(CommonUtil, CroppedAndScaledPixelBuffer) {
    const auto buffer = apitest::toBiPlanar(zovtest::GreyImage(100, 80, 90));
    const auto out = CommonUtil::createCroppedPixelBufferCoreImage(buffer, {10, 10, 50, 40}, {25, 20});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 25);
    EXPECT_EQ(out->height(), 20);
    EXPECT_EQ(out->pixelFormat(), platform::PixelFormat::BiPlanar420FullRange);
    // Columns 60 to 110 run past the width of 100. The crop is refused rather than clipped, as are
    // an output size with a zero side and a null buffer.
    EXPECT_FALSE(CommonUtil::createCroppedPixelBufferCoreImage(buffer, {60, 10, 50, 40}, {25, 20}));
    EXPECT_FALSE(CommonUtil::createCroppedPixelBufferCoreImage(buffer, {10, 10, 50, 40}, {0, 20}));
    EXPECT_FALSE(CommonUtil::createCroppedPixelBufferCoreImage(nullptr, {10, 10, 50, 40}, {25, 20}));
}

}  // namespace

}  // namespace api_common_util_test
