/*
 * Tests two jobs: rendering a still picture into a 4:2:0 video frame, and playing a folder of
 * pictures as a capture device. The rendering tests build a grey picture in memory, render it with
 * changing settings and read single luma samples back. The folder tests write small files into a
 * temporary directory, stream them and then look at the gathered frames, the ending error and the
 * warnings. Frames and the ending arrive through callbacks that fill a shared Collected, so the
 * tests read it after the ending has been signalled and streaming has been stopped.
 */
#include "video/VideoSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Capture.h"
#include "support/TempDir.h"

namespace platform {
namespace video_sources_test {
namespace {

// The luma sample at (x, y) of a 4:2:0 buffer.
int lumaAt(const CVPixelBufferPtr& b, int x, int y) {
    b->lockBaseAddress();
    // Rows are stepped by the plane's own stride, not by the picture width, since a row may carry
    // padding bytes at its end.
    const int v = b->baseAddressOfPlane(0)[static_cast<std::size_t>(y) * b->bytesPerRowOfPlane(0) + x];
    b->unlockBaseAddress();
    return v;
}

// A 400 x 200 picture: dark left quarter, bright rest.
UIImagePtr quarters() {
    std::vector<std::uint8_t> grey(400 * 200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x) grey[y * 400 + x] = 20;
    return UIImage::fromGrey(grey.data(), 400, 200);
}

TEST(FrameRendering, ZoomCropsAroundTheCentreAndBiasScalesTheLuma) {
    const UIImagePtr picture = quarters();
    RenderSettings s;
    s.width = 200;
    s.height = 100;
    // Picture and frame are both 2:1, so the picture fills the frame at half size: column 10 shows
    // source column 20, inside the dark quarter (0 to 99), and column 150 shows source column 300.
    CVPixelBufferPtr plain = renderPictureFrame(*picture, s);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pixelFormat(), PixelFormat::BiPlanar420FullRange);
    EXPECT_NEAR(lumaAt(plain, 10, 50), 20, 2);   // the dark quarter is in view
    EXPECT_NEAR(lumaAt(plain, 150, 50), 200, 2);
    // At zoom 2 the window covers source columns 100 to 299, so frame column 2 shows source column
    // 102, just past the dark edge.
    s.zoom = 2;  // the centre half: the dark quarter is gone
    CVPixelBufferPtr zoomed = renderPictureFrame(*picture, s);
    EXPECT_NEAR(lumaAt(zoomed, 2, 50), 200, 2);
    s.zoom = 1;
    // The bias counts in powers of two: 200 becomes 100 at -1, and at 2 it would be 800, which has
    // to stop at 255 instead of wrapping.
    s.exposureBias = -1;  // half the brightness
    CVPixelBufferPtr darker = renderPictureFrame(*picture, s);
    EXPECT_NEAR(lumaAt(darker, 150, 50), 100, 2);
    s.exposureBias = 2;  // clipped at white
    EXPECT_EQ(lumaAt(renderPictureFrame(*picture, s), 150, 50), 255);
}

TEST(FrameRendering, OtherAspectsAreShownWholeOnWhite) {
    // A tall picture delivered wide: all of it in the middle, white beside.
    std::vector<std::uint8_t> grey(100 * 400, 30);
    for (int x = 0; x < 100; ++x) grey[x] = grey[399 * 100 + x] = 220;  // first and last rows
    const UIImagePtr tall = UIImage::fromGrey(grey.data(), 100, 400);
    RenderSettings s;
    s.width = 320;
    s.height = 180;
    // Fitted to the height, the picture becomes 45 columns wide, about 138 to 182 of 320, so
    // columns 5 and 314 lie beside it.
    CVPixelBufferPtr out = renderPictureFrame(*tall, s);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(lumaAt(out, 5, 90), 255);     // beside the picture
    EXPECT_EQ(lumaAt(out, 314, 90), 255);
    EXPECT_NEAR(lumaAt(out, 160, 90), 30, 3);  // its middle
    // One frame row covers about 2.2 source rows and just one of them is light, so the sample may
    // be blended with 30; hence a threshold and not a value near 220.
    EXPECT_GT(lumaAt(out, 160, 0), 100);       // its first row is in view
    // At zoom 1 the window is about 711 x 400 source pixels; at 8 it is about 89 x 50, narrower
    // than the 100 columns of the picture.
    s.zoom = 8;  // the window lies inside the picture: no white left
    CVPixelBufferPtr zoomed = renderPictureFrame(*tall, s);
    EXPECT_NEAR(lumaAt(zoomed, 5, 90), 30, 3);
    EXPECT_NEAR(lumaAt(zoomed, 314, 5), 30, 3);
}

// What the streaming callbacks leave behind. The mutex guards frames; error is published by ended,
// so it may be read once ended is true.
struct Collected {
    std::mutex m;
    std::vector<CMSampleBufferPtr> frames;
    std::atomic<bool> ended{false};
    std::optional<Error> error;
};

// Streams the folder to its end, keeping every frame and the ending error;
// false when streaming could not start.
bool playToEnd(PictureFolderCaptureDevice& device, Collected& c, Error& error) {
    const bool started = device.startStreaming(
        [&](const CMSampleBufferPtr& f) {
            std::lock_guard<std::mutex> lock(c.m);
            c.frames.push_back(f);
        },
        [&](const std::optional<Error>& e) {
            // The error is stored before the flag is raised, because the waiting loop goes on as
            // soon as it sees ended and the caller then reads error.
            c.error = e;
            c.ended = true;
        },
        &error);
    if (!started) return false;
    while (!c.ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device.stopStreaming();
    return true;
}

TEST(PictureFolderSource, PlaysThePicturesInNameOrderThenEnds) {
    zovtest::TempDir dir;
    const std::uint8_t dark[4] = {10, 10, 10, 10}, light[4] = {240, 240, 240, 240};
    // The light picture is written first although its name sorts second, so an order by creation
    // would be noticed.
    UIImage::fromGrey(light, 2, 2)->writePng(dir.file("b.png"));
    UIImage::fromGrey(dark, 2, 2)->writePng(dir.file("a.png"));
    std::ofstream(dir.file("notes.txt")) << "not a picture";
    PictureFolderOptions options;
    options.width = 32;
    options.height = 18;
    options.framesPerPicture = 2;
    auto device = PictureFolderCaptureDevice::create(dir.path(), options);
    Collected c;
    Error error;
    ASSERT_TRUE(playToEnd(*device, c, error));
    EXPECT_FALSE(c.error.has_value());
    // Two pictures of two frames each; the text file adds none. Frame 0 comes from a.png and frame
    // 3 from b.png.
    ASSERT_EQ(c.frames.size(), 4u);
    EXPECT_NEAR(lumaAt(c.frames[0]->imageBuffer(), 16, 9), 10, 2);
    EXPECT_NEAR(lumaAt(c.frames[3]->imageBuffer(), 16, 9), 240, 2);
    EXPECT_EQ(device->pictureFiles().size(), 2u);
    EXPECT_FALSE(device->hasTorch());
}

TEST(PictureFolderSource, EmptyOrMissingFoldersAndBadPicturesAreErrors) {
    zovtest::TempDir dir;
    Error error;
    auto empty = PictureFolderCaptureDevice::create(dir.path());
    EXPECT_FALSE(empty->startStreaming([](const CMSampleBufferPtr&) {}, [](const std::optional<Error>&) {}, &error));
    EXPECT_NE(error.description.find("no pictures (PNG, JPEG, WebP, GIF, BMP or TIFF)"), std::string::npos);
    auto missing = PictureFolderCaptureDevice::create(dir.file("nowhere"));
    EXPECT_FALSE(missing->startStreaming([](const CMSampleBufferPtr&) {}, [](const std::optional<Error>&) {}, &error));

    // A file with a picture's name is enough for streaming to start. That it cannot be read shows
    // while playing, so this error comes through the end callback and not from startStreaming.
    std::ofstream(dir.file("broken.png")) << "PNG? no";
    auto broken = PictureFolderCaptureDevice::create(dir.path());
    Collected c;
    ASSERT_TRUE(playToEnd(*broken, c, error));
    // Nothing could be shown at all: the folder failed.
    ASSERT_TRUE(c.error.has_value());
    EXPECT_NE(c.error->description.find("broken.png"), std::string::npos);
}

TEST(PictureFolderSource, AnUnreadablePictureIsSkippedWithAWarningAndPlayingGoesOn) {
    zovtest::TempDir dir;
    const std::uint8_t dark[4] = {10, 10, 10, 10}, light[4] = {240, 240, 240, 240};
    UIImage::fromGrey(dark, 2, 2)->writePng(dir.file("a.png"));
    std::ofstream(dir.file("b.png")) << "PNG? no";
    UIImage::fromGrey(light, 2, 2)->writePng(dir.file("c.png"));
    PictureFolderOptions options;
    options.width = 32;
    options.height = 18;
    options.framesPerPicture = 2;
    auto device = PictureFolderCaptureDevice::create(dir.path(), options);
    std::vector<std::string> warnings;
    // The handler is installed before streaming starts, and warnings is read after playToEnd has
    // returned.
    device->setWarningHandler([&](const std::string& w) { warnings.push_back(w); });
    Collected c;
    Error error;
    ASSERT_TRUE(playToEnd(*device, c, error));
    // The message dereferences error just when the expectation fails, which is when there is an
    // error to print.
    EXPECT_FALSE(c.error.has_value()) << c.error->description;
    ASSERT_EQ(c.frames.size(), 4u);  // the first and the third picture
    // Frames 1 and 2 lie on either side of the skipped picture: the last of a.png and the first of
    // c.png.
    EXPECT_NEAR(lumaAt(c.frames[1]->imageBuffer(), 16, 9), 10, 2);
    EXPECT_NEAR(lumaAt(c.frames[2]->imageBuffer(), 16, 9), 240, 2);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("b.png"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace video_sources_test
}  // namespace platform
