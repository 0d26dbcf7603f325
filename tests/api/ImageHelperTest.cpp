/*
 * Checks the ImageHelper conversions between pictures, camera frames and raw bytes, and its
 * temporary file helpers. Most tests fill an image from a formula, run a conversion and compare
 * chosen pixels with values worked out from the coordinates; frame views are also compared by
 * address. Input that can't be served must give false, an empty handle or an empty vector. The
 * screen scale and the temporary directory are global settings, so the tests that change them
 * reset them at the end.
 */
#include "api/ImageHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "api/ApiTestUtil.h"
#include "api/ScanUtil/CommonUtil.h"
#include "api/ZovBitMap.h"
#include "platform/Paths.h"
#include "platform/Screen.h"
#include "zxing/common/RGBLuminanceSource.h"

namespace api_image_helper_test {

namespace {

using platform::UIImage;
using platform::UIImagePtr;

// A picture whose pixel (x, y) has red x % 256, green y % 256, blue 7.
UIImagePtr gradient(int width, int height, std::uint8_t alpha = 255) {
    // Blue is a fixed 7 while red and green follow the position, so swapped channels show up in a
    // comparison.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, alpha});
    return UIImage::fromRGBA(std::move(rgba), width, height);
}

TEST(ImageHelper, PixelWordsHoldRedOnTopAndAlphaAtTheBottom) {
    std::vector<std::uint8_t> rgba = {10, 20, 30, 255, 200, 100, 50, 128};
    const UIImagePtr image = UIImage::fromRGBA(rgba, 2, 1);
    // The words start with a value that differs from both expected results, so a word left
    // unwritten fails the test.
    std::vector<std::uint32_t> words(2, 0xDEADBEEF);
    ASSERT_TRUE(ImageHelper::GetImageRefBitmapData(image, words));
    EXPECT_EQ(words[0], 0x0A141EFFu);
    // Premultiplied by 128/255.
    EXPECT_EQ(words[1], (std::uint32_t{100} << 24 | std::uint32_t{50} << 16 | std::uint32_t{25} << 8 | 128u));
    // One word is needed per pixel, so a single word for two pixels is refused.
    std::vector<std::uint32_t> tooSmall(1);
    EXPECT_FALSE(ImageHelper::GetImageRefBitmapData(image, tooSmall));
    EXPECT_FALSE(ImageHelper::GetImageRefBitmapData(nullptr, words));
}

// Grey bytes straight from the picture must be the engine's grey values of
// the picture's words, for opaque and translucent pixels alike and at
// lengths that end inside a block.
TEST(ImageHelper, GreyBytesEqualTheEngineGreyOfThePixelWords) {
    // A fixed seed gives the same pixels on each run, so a failure can be repeated. The top byte
    // is used because the low bits of such a generator repeat after short periods.
    std::uint32_t state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    struct Case {
        const char* name;
        int width, height;
        // Counts pixels through the whole picture, not per row: 45 at width 45 hits the first
        // pixel of each row, 2 hits every other pixel, and 1 hits all of them.
        int translucentEvery;  // 0: all opaque
    };
    const Case cases[] = {
        {"opaque 1x1", 1, 1, 0},           {"opaque 33x7", 33, 7, 0},
        {"opaque 64x3", 64, 3, 0},         {"one translucent per row", 45, 9, 45},
        {"half translucent", 17, 13, 2},   {"all translucent", 40, 4, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < c.width * c.height; ++i) {
            const bool translucent = c.translucentEvery != 0 && i % c.translucentEvery == 0;
            // A braced list is evaluated from left to right, so the sequence is fixed. The
            // remainder by 255 gives an alpha of 0 to 254, so a translucent pixel never comes out
            // opaque.
            rgba.insert(rgba.end(), {next(), next(), next(), translucent ? static_cast<std::uint8_t>(next() % 255) : std::uint8_t{255}});
        }
        const UIImagePtr image = UIImage::fromRGBA(rgba, c.width, c.height);
        ASSERT_TRUE(image) << c.name;
        const std::size_t count = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        std::vector<std::uint32_t> words(count);
        ASSERT_TRUE(ImageHelper::GetImageRefBitmapData(image, words));
        // One byte more than the picture needs serves as a guard; it must still hold 0xAB
        // afterwards.
        std::vector<std::uint8_t> grey(count + 1, 0xAB);
        ASSERT_TRUE(ImageHelper::GetImageRefGreyData(image, grey)) << c.name;
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(grey[i], zxing::RGBLuminanceSource::luminanceOf(words[i])) << c.name << ", pixel " << i;
        EXPECT_EQ(0xAB, grey[count]) << "nothing written past the picture";
        // One byte short must be refused; for the 1x1 case this is an empty vector.
        std::vector<std::uint8_t> tooSmall(count - 1);
        EXPECT_FALSE(ImageHelper::GetImageRefGreyData(image, tooSmall));
    }
    std::vector<std::uint8_t> some(4);
    EXPECT_FALSE(ImageHelper::GetImageRefGreyData(nullptr, some));
}

TEST(ImageHelper, RectangleViewOfABiPlanarFrame) {
    zovtest::GreyImage img(1920, 1080);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) img.at(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
    // The padding makes the luma and chroma rows 1952 bytes instead of 1920, so the stride and the
    // width can't be mistaken for each other.
    const auto buffer = apitest::toBiPlanar(img, 32);
    buffer->lockBaseAddress();
    const auto view = ImageHelper::createBuffer(buffer, {528, 108, 864, 864});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width(), 864);
    EXPECT_EQ(view->height(), 864);
    view->lockBaseAddress();
    const std::size_t lumaRow = buffer->bytesPerRowOfPlane(0), chromaRow = buffer->bytesPerRowOfPlane(1);
    // Equal addresses prove that the view points into the frame's memory and copies nothing. The
    // luma offset is 108 * 1952 + 528 = 211344 bytes.
    EXPECT_EQ(view->baseAddressOfPlane(0), buffer->baseAddressOfPlane(0) + 108 * lumaRow + 528);
    // Chroma has half the rows, hence 54, but the same byte offset within a row: 528 columns are
    // 264 pairs of two bytes.
    EXPECT_EQ(view->baseAddressOfPlane(1), buffer->baseAddressOfPlane(1) + 54 * chromaRow + 528);
    EXPECT_EQ(view->bytesPerRowOfPlane(0), lumaRow);
    EXPECT_EQ(view->baseAddressOfPlane(0)[5 * lumaRow + 9], img.at(528 + 9, 108 + 5));
    view->unlockBaseAddress();
    buffer->unlockBaseAddress();
}

TEST(ImageHelper, RectangleViewRefusesWhatLiesOutsideOrAnUnlockedFrame) {
    const auto buffer = apitest::toBiPlanar(zovtest::GreyImage(640, 480, 200));
    // The frame must be locked before a view is made, since the view is built on its base
    // addresses.
    EXPECT_FALSE(ImageHelper::createBuffer(buffer, {0, 0, 64, 64}));  // not locked
    buffer->lockBaseAddress();
    // This is a centred 864 square on a 640 x 480 frame: (640 - 864) / 2 = -112 and (480 - 864) /
    // 2 = -192. It is refused, not clipped.
    EXPECT_FALSE(ImageHelper::createBuffer(buffer, {-112, -192, 864, 864}));
    // 600 + 64 = 664 passes the width of 640; in the next check 440 + 64 = 504 passes the height
    // of 480.
    EXPECT_FALSE(ImageHelper::createBuffer(buffer, {600, 0, 64, 64}));
    EXPECT_FALSE(ImageHelper::createBuffer(buffer, {0, 440, 64, 64}));
    EXPECT_FALSE(ImageHelper::createBuffer(buffer, {0, 0, 0, 64}));
    // 576 + 64 = 640 and 416 + 64 = 480, so a rectangle that ends exactly at the frame's edge is
    // accepted.
    EXPECT_TRUE(ImageHelper::createBuffer(buffer, {576, 416, 64, 64}));
    EXPECT_TRUE(ImageHelper::createBuffer(buffer, {1, 1, 639, 479}));  // odd corner, last pixel included
    buffer->unlockBaseAddress();
}

TEST(ImageHelper, RectangleViewOfAPackedFrame) {
    zovtest::GreyImage img(100, 60);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) img.at(x, y) = static_cast<std::uint8_t>(x + y);
    const auto buffer = apitest::toBGRA(img, 12);
    buffer->lockBaseAddress();
    const auto view = ImageHelper::createBuffer(buffer, {10, 20, 30, 40});
    ASSERT_TRUE(view);
    // The frame stays locked until the picture has been made from the view.
    const UIImagePtr picture = ImageHelper::yuv420ToImageRef(view, {30, 40});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(0, 0)[0], img.at(10, 20));
    // The last pixel of the view, (29, 39), is (39, 59) in the frame, which is on its last row.
    EXPECT_EQ(picture->pixel(29, 39)[1], img.at(39, 59));
    buffer->unlockBaseAddress();
}

TEST(ImageHelper, BiPlanarToPictureAndToARGBBytes) {
    zovtest::GreyImage img(40, 30);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) img.at(x, y) = static_cast<std::uint8_t>(x * 6);
    // The 8 padding bytes must not reach the output: the ARGB result below is indexed with rows of
    // exactly 40 pixels.
    const auto buffer = apitest::toBiPlanar(img, 8);
    const UIImagePtr picture = ImageHelper::yuv420ToImageRef(buffer, {40, 30});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(7, 3)[0], 42);  // neutral chroma: R = G = B = Y
    EXPECT_EQ(picture->pixel(7, 3)[2], 42);

    const std::vector<std::uint8_t> argb = ImageHelper::yuv420ToBitmapARGB(buffer, {40, 30});
    ASSERT_EQ(argb.size(), 40u * 30u * 4u);
    // Pixel (7, 3) starts at byte (3 * 40 + 7) * 4 = 508, and its colour is 7 * 6 = 42.
    EXPECT_EQ(argb[(3 * 40 + 7) * 4 + 0], 255);  // alpha first
    EXPECT_EQ(argb[(3 * 40 + 7) * 4 + 1], 42);
    EXPECT_EQ(argb[(3 * 40 + 0) * 4 + 1], 1);   // luma 0 clamped to 1
    EXPECT_TRUE(ImageHelper::yuv420ToBitmapARGB(buffer, {41, 30}).empty());  // larger than the frame
    // A packed frame is refused here, although yuv420ToImageRef accepts a view of one.
    EXPECT_TRUE(ImageHelper::yuv420ToBitmapARGB(apitest::toBGRA(img), {40, 30}).empty());
}

TEST(ImageHelper, GreyBytesToPicture) {
    // Three pixels per row with a stride of 4; the 99s are padding. Pixel (2, 1) is byte 1 * 4 +
    // 2, which holds 6.
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 99, 4, 5, 6, 99};
    const UIImagePtr picture = ImageHelper::yuv420ToGrayImageRef(bytes, {3, 2}, 4);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixel(2, 1)[0], 6);
    // Three rows at a stride of 4 need 12 bytes, and only 8 are given.
    EXPECT_FALSE(ImageHelper::yuv420ToGrayImageRef(bytes, {4, 3}, 4));  // bytes do not cover the size
}

TEST(ImageHelper, LumaOfAPicture) {
    const zovtest::GreyImage img = apitest::placeOnCanvas(zovtest::GreyImage(5, 5, 0), 11, 9, 3, 2);
    const std::vector<std::uint8_t> luma = ImageHelper::UIImageToYUV420_Y(apitest::toUIImage(img));
    ASSERT_EQ(luma.size(), img.pixels.size());
    // Luma has a floor of 1, so the black square comes back as 1 while brighter pixels keep their
    // value.
    for (std::size_t i = 0; i < luma.size(); ++i) EXPECT_EQ(luma[i], std::max<int>(img.pixels[i], 1)) << i;
    EXPECT_TRUE(ImageHelper::UIImageToYUV420_Y(nullptr).empty());
}

TEST(ImageHelper, RgbaBytesToPictureAtTheScreenScale) {
    // The scale is set to 2 so that the picture's scale is seen to come from the screen; reset()
    // undoes this for later tests.
    platform::Screen::setMainScale(2);
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 50, 50, 50, 128};
    const UIImagePtr picture = ImageHelper::convertBitmapRGBA8ToUIImage(rgba, 2, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->scale(), 2.0);
    EXPECT_EQ(picture->pixel(0, 0)[0], 255);
    EXPECT_EQ(picture->pixel(1, 0)[3], 128);
    // 2 x 2 pixels need 16 bytes and only 8 are given; a zero width is refused as well.
    EXPECT_FALSE(ImageHelper::convertBitmapRGBA8ToUIImage(rgba, 2, 2));
    EXPECT_FALSE(ImageHelper::convertBitmapRGBA8ToUIImage(rgba, 0, 1));
    platform::Screen::reset();
}

// Points the temporary directory at a folder of the test's own, so that clearing it can't touch
// other files. As a member, dir_ exists before SetUp and is still there when TearDown resets the
// path.
class TemporaryDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setTemporaryDirectory(dir_.file("tmp")); }
    void TearDown() override { platform::resetDirectories(); }
    apitest::TempDir dir_;
};

TEST_F(TemporaryDirectoryTest, SaveImageWritesAPngAndReportsFailure) {
    const UIImagePtr image = gradient(20, 10);
    ASSERT_TRUE(ImageHelper::saveImage(image, "frame.png"));
    // Reading from tmp shows that the name was resolved inside the temporary directory. PNG is
    // lossless, so the bytes must be equal.
    const UIImagePtr back = UIImage::imageWithContentsOfFile(dir_.file("tmp/frame.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba(), image->rgba());

    // Only a plain file name is accepted: a parent step, a subfolder, an empty name and the dot
    // names are refused.
    for (const char* bad : {"../escape.png", "a/b.png", "", "..", "."}) {
        EXPECT_FALSE(ImageHelper::saveImage(image, bad)) << bad;
    }
    // This is where "../escape.png" would land from tmp; the return value alone wouldn't show that
    // nothing was written.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("escape.png")));
    EXPECT_FALSE(ImageHelper::saveImage(nullptr, "none.png"));

    // A folder standing where the file should go: the write fails and says so.
    std::filesystem::create_directories(dir_.file("tmp/taken.png"));
    EXPECT_FALSE(ImageHelper::saveImage(image, "taken.png"));
}

TEST_F(TemporaryDirectoryTest, ClearTemporaryDirectoryRemovesEverythingInside) {
    std::filesystem::create_directories(dir_.file("tmp/sub/deeper"));
    apitest::writeFile(dir_.file("tmp/sub/deeper/a"), "a");
    apitest::writeFile(dir_.file("tmp/b"), "b");
    // A neighbour of tmp, which must survive. The temporary directory itself must remain too, but
    // empty.
    apitest::writeFile(dir_.file("outside"), "c");
    ImageHelper::clearTemporaryDirectory();
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("tmp")));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.file("tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("outside")));
}

TEST(ImageFiles, UnreadableOrCorruptFilesGiveNothingFromTheApi) {
    apitest::TempDir dir;
    const UIImagePtr good = gradient(64, 48);
    ASSERT_TRUE(good->writePng(dir.file("good.png")));
    std::string png;
    {
        // The damaged files are derived from the bytes of a valid one, so the damage alone makes
        // them unreadable.
        std::ifstream in(dir.file("good.png"), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Cut in its first rows: nothing worth keeping (a file cut later gives
    // the rows read, see the platform's picture tests).
    apitest::writeFile(dir.file("truncated.png"), png.substr(0, 50));
    std::string flipped = png;
    // The PNG signature and header chunk take the first 33 bytes and stay intact, so the damage
    // lies in the later chunks. Inverting a byte always changes it.
    for (std::size_t i = 40; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(~flipped[i]);
    apitest::writeFile(dir.file("corrupt.png"), flipped);
    apitest::writeFile(dir.file("text.jpg"), "not a picture at all");
    apitest::writeFile(dir.file("empty.png"), "");
    // The explicit length 4 takes exactly the marker bytes. They begin like a JPEG file, but
    // filler follows, so recognising the start isn't enough to give a picture.
    apitest::writeFile(dir.file("badjpeg.jpg"), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, '\x11'));

    // missing.png is never written, so it covers a file that can't be opened.
    for (const char* name : {"missing.png", "truncated.png", "corrupt.png", "text.jpg", "empty.png", "badjpeg.jpg"}) {
        const UIImagePtr image = UIImage::imageWithContentsOfFile(dir.file(name));
        EXPECT_FALSE(image) << name;
        // The failed load gives a null picture, which goes straight on to both decoders with null
        // options; they must return nothing rather than crash.
        EXPECT_FALSE(ZovBitMap::bitMapForImage(image, nullptr)) << name;
        EXPECT_FALSE(ZovBitMap::multiDecodeBitMapForImage(image, nullptr)) << name;
    }
}

}  // namespace

}  // namespace api_image_helper_test
