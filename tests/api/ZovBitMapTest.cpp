/*
 * Decodes rendered QR Codes through ZovBitMap, from pictures and from camera sample buffers, and
 * checks the dictionaries that come back. Pictures are decoded in photo mode, while a sample
 * buffer is first cropped to a centred square of at most 864 pixels a side. The mode and format
 * mask of the latest decode stay in static members of DecodeMultiCodes, so the tests read them
 * before they start another decode. Detectors are swapped in for a scope to supply regions or to
 * record calls. The last tests cover the serial queue on which the decoding runs.
 */
#include "api/ZovBitMap.h"
#include "api/ZovImageProcess.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "api/ApiTestUtil.h"
#include "platform/Dispatch.h"
#include "platform/Screen.h"
#include "support/GreyImage.h"
#include "zxing/DecodeMultiCodes.h"

namespace api_zov_bit_map_test {

namespace {

using apitest::qrSymbol;
using apitest::toUIImage;

const std::string kLink = "http://example.com/a";

// The two markers tell a missing dictionary from one without a text in a failure message, and
// neither can equal a text used here.
std::string textOf(const ResultDictPtr& dict) {
    if (!dict) return "<nothing>";
    return dict->getString("text").value_or("<no text>");
}

class ZovBitMapTest : public ::testing::Test {
protected:
    // Result points are scaled to the screen bounds, which are static, so bounds set by another
    // test must not leak in or out.
    void SetUp() override { platform::Screen::reset(); }
    void TearDown() override { platform::Screen::reset(); }
};

TEST_F(ZovBitMapTest, PictureDecodesQrCodeInPhotoModeWithEveryFormatWithoutOptions) {
    const auto image = toUIImage(apitest::placeOnCanvas(qrSymbol(kLink), 400, 300, 100, 60));
    const ResultDictPtr dict = ZovBitMap::bitMapForImage(image, nullptr);
    ASSERT_TRUE(dict);
    EXPECT_EQ(textOf(dict), kLink);
    EXPECT_EQ(dict->getString("formatValue"), "QR_CODE");
    EXPECT_EQ(dict->getString("sceneType"), "WebSite");
    EXPECT_TRUE(zxing::DecodeMultiCodes::photoMode);
    // 8191 is 2^13 - 1, the thirteen lowest bits. A format's bit is the number that
    // ZovImageProcess::formatName takes: Code 128 is 4, hence 16, and QR Code is 10, hence 1024.
    EXPECT_EQ(zxing::DecodeMultiCodes::hints.getFormatInfo(), 8191u);
}

TEST_F(ZovBitMapTest, PictureOptionsInCameraModeAreSwitchedToPhotoMode) {
    const auto options = ZovScanOptions::createWithScanFormatType(1024, false);
    const auto image = toUIImage(apitest::placeOnCanvas(qrSymbol(kLink), 300, 300, 50, 50));
    const ResultDictPtr dict = ZovBitMap::bitMapForImage(image, options);
    EXPECT_EQ(textOf(dict), kLink);
    // The caller's own object is changed, not a copy, so options shared with a camera session come
    // back in photo mode.
    EXPECT_TRUE(options->photoMode());
    EXPECT_TRUE(zxing::DecodeMultiCodes::photoMode);
    EXPECT_EQ(zxing::DecodeMultiCodes::hints.getFormatInfo(), 1024u);
}

TEST_F(ZovBitMapTest, PictureWithMaskWithoutQrCodeGivesNothing) {
    const auto image = toUIImage(apitest::placeOnCanvas(qrSymbol(kLink), 300, 300, 50, 50));
    // Mask 16 asks for Code 128 alone, and the picture holds nothing but a QR Code.
    EXPECT_FALSE(ZovBitMap::bitMapForImage(image, ZovScanOptions::createWithScanFormatType(16, true)));
    EXPECT_FALSE(ZovBitMap::multiDecodeBitMapForImage(image, ZovScanOptions::createWithScanFormatType(16, true)));
}

TEST_F(ZovBitMapTest, MissingPictureGivesNothingButStillSetsPhotoMode) {
    const auto options = ZovScanOptions::createWithScanFormatType(0);
    // The options are switched even though there is no picture to decode, so a caller sees the
    // same side effect either way.
    EXPECT_FALSE(ZovBitMap::bitMapForImage(nullptr, options));
    EXPECT_TRUE(options->photoMode());
    EXPECT_FALSE(ZovBitMap::multiDecodeBitMapForImage(nullptr, nullptr));
}

TEST_F(ZovBitMapTest, MultiDecodePictureGivesOneDictionaryPerCodeOrNothing) {
    const auto image = toUIImage(apitest::placeOnCanvas(qrSymbol(kLink), 400, 300, 100, 60));
    const ResultArrayPtr all = ZovBitMap::multiDecodeBitMapForImage(image, nullptr);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->at(0).asDict().getString("text"), kLink);
    EXPECT_EQ(all->at(0).asDict().getString("formatValue"), "QR_CODE");

    const auto blank = toUIImage(zovtest::GreyImage(300, 300, 255));
    EXPECT_FALSE(ZovBitMap::multiDecodeBitMapForImage(blank, nullptr));  // nothing, not an empty array
    EXPECT_FALSE(ZovBitMap::bitMapForImage(blank, nullptr));
}

TEST_F(ZovBitMapTest, MultiDecodeFindsEveryDetectedRegion) {
    auto detector = std::make_shared<apitest::RecordingDetector>(apitest::halvesFinder);
    apitest::ScopedDetector scoped(detector);
    // The codes start at x = 40 and x = 340, one in each 300-pixel half of the canvas.
    zovtest::GreyImage canvas = apitest::placeOnCanvas(qrSymbol("left code"), 600, 300, 40, 60);
    const zovtest::GreyImage right = qrSymbol("right code");
    // The second code is copied in by hand, since placeOnCanvas starts a new canvas with one code
    // on it.
    for (int y = 0; y < right.height; ++y)
        for (int x = 0; x < right.width; ++x) canvas.at(340 + x, 60 + y) = right.at(x, y);
    const ResultArrayPtr all = ZovBitMap::multiDecodeBitMapForImage(toUIImage(canvas), nullptr);
    ASSERT_TRUE(all);
    std::vector<std::string> texts;
    for (const platform::Value& v : *all) texts.push_back(v.asDict().getString("text").value_or(""));
    // The comparison includes the order: the left code must come before the right one.
    EXPECT_EQ(texts, (std::vector<std::string>{"left code", "right code"}));
    EXPECT_EQ(detector->offQueue.load(), 0);
}

// --- Sample buffers ---------------------------------------------------------

struct FrameCase {
    const char* name;
    // True for a 4:2:0 frame with a separate luma plane, false for packed BGRA pixels.
    bool planar;
    int width;
    int height;
    // Extra bytes at the end of each row, which a reader must step over by using the row stride.
    std::size_t padding;
};

// Readable in test listings and failure messages.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// Each case runs with the screen bounds as they are: the points compared are both mapped with the
// same bounds, so their values cancel out.
class SampleBufferDecodeTest : public ::testing::TestWithParam<FrameCase> {};

// Places the code 8 pixels right of and 6 above the middle, so a crop that is shifted or has its
// axes swapped changes the points. The position goes back through the two references, because the
// caller needs it to rebuild the crop.
platform::CMSampleBufferPtr frameWithCode(const FrameCase& c, const std::string& text, int& codeLeft, int& codeTop) {
    const zovtest::GreyImage code = qrSymbol(text);
    codeLeft = (c.width - code.width) / 2 + 8;
    codeTop = (c.height - code.height) / 2 - 6;
    const zovtest::GreyImage frame = apitest::placeOnCanvas(code, c.width, c.height, codeLeft, codeTop);
    return platform::CMSampleBuffer::create(c.planar ? apitest::toBiPlanar(frame, c.padding, 0)
                                                     : apitest::toBGRA(frame, c.padding, 0));
}

TEST_P(SampleBufferDecodeTest, DecodesTheCentreCropSingleAndMulti) {
    const FrameCase c = GetParam();
    int left = 0, top = 0;
    const auto sample = frameWithCode(c, kLink, left, top);
    const auto options = ZovScanOptions::createWithScanFormatType(1024, true);

    const ResultDictPtr dict = ZovBitMap::bitMapForSampleBuffer(sample, options);
    ASSERT_TRUE(dict) << c.name;
    EXPECT_EQ(textOf(dict), kLink);
    // 4:2:0 frames decode in the options' photo mode, packed frames in camera mode.
    EXPECT_EQ(zxing::DecodeMultiCodes::photoMode, c.planar);
    EXPECT_TRUE(options->photoMode());  // never changed
    // The pixel buffer is locked while it is read; a count of zero shows that every lock was
    // matched by an unlock.
    EXPECT_EQ(sample->imageBuffer()->lockCount(), 0);

    // The points are relative to the crop: compare with decoding the crop itself.
    const int cropLeft = std::max(0, (c.width - 864) / 2), cropTop = std::max(0, (c.height - 864) / 2);
    // A 1920 x 1080 frame is cropped from (528, 108) to 864 x 864. A 500 x 1000 frame keeps its
    // full width and starts at (0, 68), and a 640 x 480 frame is used whole.
    const int cropW = std::min(864, c.width), cropH = std::min(864, c.height);
    const zovtest::GreyImage crop = apitest::placeOnCanvas(qrSymbol(kLink), cropW, cropH, left - cropLeft, top - cropTop);
    // This decode sets the static photo mode to true, so the check of the frame's own mode has to
    // come before it.
    const ResultDictPtr direct = ZovBitMap::bitMapForImage(toUIImage(crop), nullptr);
    ASSERT_TRUE(direct);
    EXPECT_EQ(dict->at("ResultPoint"), direct->at("ResultPoint")) << c.name;

    const ResultArrayPtr all = ZovBitMap::multiDecodeBitMapForSampleBuffer(sample, options);
    if (c.planar) {
        // Photo mode without regions: the full-image attempts find the code.
        ASSERT_TRUE(all);
        ASSERT_EQ(all->size(), 1u);
        EXPECT_EQ(all->at(0).asDict().getString("text"), kLink);
    } else {
        // Camera mode without a detected region finds nothing.
        EXPECT_FALSE(all);
    }
    EXPECT_EQ(sample->imageBuffer()->lockCount(), 0);
}

// The sizes cover frames larger than the crop on both sides, on one side and on neither, each with
// a few padded rows among them. The lambda turns the case name into the test name, so names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, SampleBufferDecodeTest,
    ::testing::Values(FrameCase{"biplanar1920x1080", true, 1920, 1080, 0},
                      FrameCase{"biplanarPadded", true, 1000, 900, 40},
                      FrameCase{"biplanarSmall640x480", true, 640, 480, 0},
                      FrameCase{"biplanarNarrow", true, 500, 1000, 24},
                      FrameCase{"bgra1280x720", false, 1280, 720, 0},
                      FrameCase{"bgraPadded", false, 900, 880, 64},
                      FrameCase{"bgraSmall", false, 400, 300, 0}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(ZovBitMapSampleBuffer, CodeOutsideTheCentreSquareIsNotRead) {
    // A 1920 x 1080 frame whose code lies left of the crop starting at 528.
    const zovtest::GreyImage frame = apitest::placeOnCanvas(qrSymbol(kLink), 1920, 1080, 60, 400);
    const auto sample = platform::CMSampleBuffer::create(apitest::toBiPlanar(frame));
    EXPECT_FALSE(ZovBitMap::bitMapForSampleBuffer(sample, ZovScanOptions::createWithScanFormatType(0, true)));
    // The same code moved inside the crop is read.
    const zovtest::GreyImage inside = apitest::placeOnCanvas(qrSymbol(kLink), 1920, 1080, 600, 400);
    // The crop starts at (528, 108), so this code lies at (72, 292) inside it.
    EXPECT_EQ(textOf(ZovBitMap::bitMapForSampleBuffer(platform::CMSampleBuffer::create(apitest::toBiPlanar(inside)),
                                                      ZovScanOptions::createWithScanFormatType(0, true))),
              kLink);
}

// A sample without pixels and a null sample end the same way, with a null pointer and no
// exception.
TEST(ZovBitMapSampleBuffer, WithoutImageBufferGivesNothing) {
    const auto sample = platform::CMSampleBuffer::create(nullptr);
    EXPECT_FALSE(ZovBitMap::bitMapForSampleBuffer(sample, nullptr));
    EXPECT_FALSE(ZovBitMap::multiDecodeBitMapForSampleBuffer(sample, nullptr));
    EXPECT_FALSE(ZovBitMap::bitMapForSampleBuffer(nullptr, nullptr));
}

TEST(ZovBitMapSampleBuffer, WithoutOptionsDecodesEveryFormatInCameraMode) {
    // The crop is 864 wide and starts at x = 208, and the height of 720 is kept whole, so the code
    // at (500, 250) is inside.
    const zovtest::GreyImage frame = apitest::placeOnCanvas(qrSymbol(kLink), 1280, 720, 500, 250);
    const auto sample = platform::CMSampleBuffer::create(apitest::toBiPlanar(frame));
    EXPECT_EQ(textOf(ZovBitMap::bitMapForSampleBuffer(sample, nullptr)), kLink);
    // Without options even a planar frame is decoded in camera mode; photo mode for such frames
    // comes from the options alone.
    EXPECT_FALSE(zxing::DecodeMultiCodes::photoMode);
    EXPECT_EQ(zxing::DecodeMultiCodes::hints.getFormatInfo(), 8191u);
}

// --- Nothing read -----------------------------------------------------------

// One QR Code region around the middle of whatever image the detector is
// shown, with a confident score.
zxing::RegionList centreFinder(const zxing::SharedArray<char>&, int width, int height) {
    zxing::RegionList regions(0);
    // The region covers the middle half of each side. For an 864 x 864 image it starts at (216,
    // 216), is 432 wide and high, and has its centre at (432, 432).
    const float w = static_cast<float>(width) * 0.5f, h = static_cast<float>(height) * 0.5f;
    const float left = static_cast<float>(width) * 0.25f, top = static_cast<float>(height) * 0.25f;
    regions->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
        left, top, w, h, left + w / 2, top + h / 2, std::max(w, h), 0.0f, 0.9f, 1.0f)));
    return regions;
}

// A camera frame in which a code is detected but not read gives the
// scanning screens, through the bridge, a dictionary without a text that
// carries the camera's exposure hint. An application asking ZovBitMap gets
// nothing: nothing was decoded.
TEST(ZovBitMapNothingRead, CameraHintsStayWithTheBridge) {
    auto detector = std::make_shared<apitest::RecordingDetector>(centreFinder);
    apitest::ScopedDetector scoped(detector);
    // The frame is exactly as large as the crop, so the bridge and ZovBitMap decode the same area.
    const zovtest::GreyImage frame = apitest::placeOnCanvas(qrSymbol(kLink), 864, 864, 340, 340);
    // Bit 0 is Aztec. The code in the frame is a QR Code, so it can be detected but not read.
    constexpr std::int32_t kAztecOnly = 1;

    // The bridge does not move to the decode queue itself, so the test enters it here. ZovBitMap
    // does so on its own and must be called from outside.
    const ResultDictPtr hint = platform::decodeQueue()->sync(
        [&] { return ZovImageProcess::dataFromCPlusMatImage(toUIImage(frame), false, 0, kAztecOnly); });
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->getString("text"), "");
    EXPECT_EQ(hint->getString("formatValue"), "NONE");
    EXPECT_TRUE(hint->getInt("exposureAdjustmentValue").has_value());

    // Photo mode is off so that the planar frame below also takes the camera path, since planar
    // frames follow the options.
    const auto options = ZovScanOptions::createWithScanFormatType(kAztecOnly, false);
    EXPECT_FALSE(ZovBitMap::bitMapForSampleBuffer(platform::CMSampleBuffer::create(apitest::toBGRA(frame)), options));
    EXPECT_FALSE(ZovBitMap::bitMapForSampleBuffer(platform::CMSampleBuffer::create(apitest::toBiPlanar(frame)), options));
    EXPECT_FALSE(ZovBitMap::multiDecodeBitMapForSampleBuffer(platform::CMSampleBuffer::create(apitest::toBGRA(frame)),
                                                             options));
}

// A photo whose QR Code is found but cannot be read (its data modules
// wiped, the finder patterns kept) gives a located result without a text:
// not a decoded code either.
TEST(ZovBitMapNothingRead, LocatedButUnreadPhotoGivesNothing) {
    auto detector = std::make_shared<apitest::RecordingDetector>(centreFinder);
    apitest::ScopedDetector scoped(detector);
    zovtest::GreyImage code = qrSymbol(kLink, 6);
    // The finders take 7 of the 25 modules at three corners (after the
    // 4-module quiet zone); the middle band of data goes white.
    const int quiet = 4 * 6, finder = 8 * 6;
    // With 6 pixels a module the symbol is (25 + 8) * 6 = 198 pixels wide. Rows 72 to 125 are
    // wiped, the 9 modules between the upper and lower finders. The finder height counts 8
    // modules, the pattern's 7 and its white separator.
    for (int y = quiet + finder; y < code.height - quiet - finder; ++y)
        for (int x = quiet; x < code.width - quiet; ++x) code.at(x, y) = 255;
    const auto image = toUIImage(apitest::placeOnCanvas(code, 400, 400, (400 - code.width) / 2, (400 - code.height) / 2));

    const ResultDictPtr located = platform::decodeQueue()->sync(
        [&] { return ZovImageProcess::dataFromCPlusMatImage(image, true, 0, 0); });
    ASSERT_TRUE(located);
    // The dictionary exists but its text is empty, which is what ZovBitMap must turn into nothing
    // below.
    EXPECT_EQ(located->getString("text"), "");

    EXPECT_FALSE(ZovBitMap::bitMapForImage(image, nullptr));
    EXPECT_FALSE(ZovBitMap::multiDecodeBitMapForImage(image, nullptr));
}

// --- The decode queue -------------------------------------------------------

TEST(ZovBitMapQueue, ConcurrentCallersNeverDecodeAtOnce) {
    auto detector = std::make_shared<apitest::RecordingDetector>();
    // Holding each detection for a while makes overlapping decodes show up in maxRunning. It is
    // set before the threads start, so none of them can see it change.
    detector->holdMicroseconds = 2000;
    apitest::ScopedDetector scoped(detector);
    // No QR Code requested, so every decode asks the detector.
    const auto image = toUIImage(zovtest::GreyImage(120, 120, 255));
    const zovtest::GreyImage frame(900, 900, 255);
    const auto sample = platform::CMSampleBuffer::create(apitest::toBiPlanar(frame));

    std::vector<std::thread> threads;
    std::atomic<int> answers{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Each thread makes its own options because decoding a picture writes the photo mode
            // into them. The picture and the sample are shared.
            const auto options = ZovScanOptions::createWithScanFormatType(16, true);
            for (int i = 0; i < 3; ++i) {
                const bool got = (t % 2 == 0) ? static_cast<bool>(ZovBitMap::bitMapForImage(image, options))
                                              : static_cast<bool>(ZovBitMap::multiDecodeBitMapForSampleBuffer(sample, options));
                if (got) ++answers;
            }
        });
    }
    // The threads hold references to locals of this test, so they must end before the counters are
    // read and the detector is removed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(answers.load(), 0);
    // Six threads with three decodes each make 18, and each decode asks the detector at least
    // once.
    EXPECT_GE(detector->calls.load(), 18);
    EXPECT_EQ(detector->maxRunning.load(), 1);
    EXPECT_EQ(detector->offQueue.load(), 0);  // every detection ran inside decode-queue work
}

TEST(ZovBitMapQueue, TheDecodeQueueIsTheOneSerialQueue) {
    // Being the same queue object matters: work sent through either name is kept from overlapping.
    EXPECT_EQ(zov_processer(), platform::decodeQueue());
    EXPECT_EQ(zov_processer()->label(), "ZovImageProcesser");
    EXPECT_EQ(zov_processer()->kind(), platform::DispatchQueue::Kind::Serial);
}

TEST(ZovBitMapQueue, CallingFromTheDecodeQueueFailsLoudly) {
    const auto image = toUIImage(zovtest::GreyImage(64, 64, 255));
    // Waiting on a serial queue from its own work would never end. The inner call throws instead,
    // and the outer sync passes the exception on to its caller.
    EXPECT_THROW(platform::decodeQueue()->sync([&] { return ZovBitMap::bitMapForImage(image, nullptr); }),
                 std::logic_error);
}

}  // namespace

}  // namespace api_zov_bit_map_test
