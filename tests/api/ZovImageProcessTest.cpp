/*
 * Checks ZovImageProcess, the bridge that hands pictures, pixel buffers and raw bytes to the
 * decoder and turns a result into an ordered dictionary. The first tests run whole decodes for
 * each kind of input. The later ones build results by hand to pin down single entries: text, raw
 * bytes, format names, scene type and screen points. Modes, priorities and the format mask are
 * read from static members of DecodeMultiCodes right after a decode, and the screen bounds, clock
 * and documents folder are static settings too.
 */
#include "api/ZovImageProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/ApiTestUtil.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Screen.h"
#include "platform/Text.h"
#include "support/SymbolRenderer.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/BufferPool.h"
#include "zxing/common/Result.h"

namespace api_zov_image_process_test {

namespace {

using platform::Array;
using platform::Dict;
using platform::Value;
using zxing::Ref;
using zxing::Result;

// The key lists are compared as vectors, so the order matters as well as the content.
const std::vector<std::string> kAllKeys = {"zoomValue", "time",    "text",       "exposureAdjustmentValue",
                                           "formatValue", "rawBytes", "ResultPoint", "numBits",
                                           "sceneType",  "parserDic"};

// Takes the list by value, so kAllKeys stays whole and calls can be nested to leave out several
// keys.
std::vector<std::string> without(std::vector<std::string> keys, const std::string& key) {
    std::erase(keys, key);
    return keys;
}

// Builds a result as a reader would return it, with the points in picture pixels. Empty raw data
// leaves the byte array null rather than empty, so the readers also meet a result without bytes.
Ref<Result> makeResult(const std::string& text, std::vector<std::pair<float, float>> points,
                       zxing::BarcodeFormat format = zxing::QR_CODE, const std::string& raw = "") {
    zxing::ResultPoints list(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        list[static_cast<int>(i)] = Ref<zxing::ResultPoint>(new zxing::ResultPoint(points[i].first, points[i].second));
    zxing::ArrayRef<char> bytes;
    // Pointer and size are passed together so that zero bytes in the data survive.
    if (!raw.empty()) bytes = zxing::ArrayRef<char>(raw.data(), static_cast<int>(raw.size()));
    return Ref<Result>(new Result(Ref<zxing::String>(new zxing::String(text)), bytes, list, format));
}

// Keeps the process clock still, so "time" is exactly "0".
class FrozenClock {
public:
    FrozenClock() { platform::setProcessClock(std::make_shared<platform::VirtualClock>()); }
    ~FrozenClock() { platform::setProcessClock(nullptr); }
};

class ZovImageProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Screen::reset();
        // The bounds must be set after the reset, which would discard them. The expected point
        // values below are worked out for this size.
        platform::Screen::setMainBounds({390, 844});
    }
    void TearDown() override { platform::Screen::reset(); }
};

// --- The dictionary of a real decode ----------------------------------------

TEST_F(ZovImageProcessTest, PictureDecodeGivesEveryPairInOrder) {
    FrozenClock frozen;
    const std::string link = "http://example.com/x";
    const zovtest::GreyImage code = apitest::qrSymbol(link);
    const auto image = apitest::toUIImage(apitest::placeOnCanvas(code, 300, 200, 40, 30));
    const ResultDictPtr dict = ZovImageProcess::dataFromCPlusMatImage(image, true, 0, 1024);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->keys(), kAllKeys);

    const Value& zoom = dict->at("zoomValue");
    // The zoom is stored as a 32-bit float and must stay marked as one, not widen to a double.
    EXPECT_TRUE(zoom.isSinglePrecision());
    EXPECT_EQ(zoom.asDouble(), 1.0);
    // The time is a text, not a number.
    EXPECT_EQ(dict->at("time"), Value("0"));
    EXPECT_EQ(dict->at("text"), Value(link));
    EXPECT_TRUE(dict->at("exposureAdjustmentValue").isInt());
    EXPECT_EQ(dict->at("formatValue"), Value("QR_CODE"));
    EXPECT_EQ(dict->at("sceneType"), Value("WebSite"));
    // The nested dictionaries and arrays are reached by pointers into the outer dictionary, which
    // has to stay alive while they are used.
    const Dict* parsed = dict->getDict("parserDic");
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->getString("sceneType"), "WebSite");

    // Raw bytes: the QR Code's data codewords, one one-character text each.
    const Array* raw = dict->getArray("rawBytes");
    ASSERT_NE(raw, nullptr);
    ASSERT_FALSE(raw->empty());
    for (const Value& b : *raw) {
        ASSERT_TRUE(b.isString());
        EXPECT_TRUE(platform::isValidUtf8(b.asString()));
        // A byte from 0x80 up takes two bytes in UTF-8 but is still one UTF-16 unit, so the length
        // is counted in units.
        EXPECT_EQ(platform::utf16Length(b.asString()), 1u);
    }
    EXPECT_EQ(dict->at("numBits").asInt(), static_cast<std::int64_t>(raw->size()) * 8);

    // Points: stretched over the 390 x 844 screen from the 300 x 200 picture.
    const Array* points = dict->getArray("ResultPoint");
    ASSERT_NE(points, nullptr);
    // A QR Code has three finder patterns, so at least three points are expected.
    ASSERT_GE(points->size(), 3u);
    for (const Value& p : *points) {
        const Dict& d = p.asDict();
        EXPECT_EQ(d.keys(), (std::vector<std::string>{"posX", "posY"}));
        const double x = std::stod(*d.getString("posX")), y = std::stod(*d.getString("posY"));
        // The corners lie on the code: 40 .. 40 + width pixels, scaled by 390 / 300.
        EXPECT_GE(x, 40 * 1.3 - 1);
        EXPECT_LE(x, (40 + code.width) * 1.3 + 1);
        // Each axis has its own scale: 390 / 300 = 1.3 across and 844 / 200 = 4.22 down. The
        // code's corner at (40, 30) maps to (52, 126.6), and one screen point of slack is allowed.
        EXPECT_GE(y, 30 * 4.22 - 1);
        EXPECT_LE(y, (30 + code.height) * 4.22 + 1);
        // In "52.000000" the dot is at index 2 and the size is 9, so dot + 7 equals the size
        // exactly when six digits follow.
        EXPECT_EQ(d.getString("posX")->find('.') + 7, d.getString("posX")->size());  // "%f": six decimals
    }
}

TEST_F(ZovImageProcessTest, MaskZeroDecodesEveryFormatLike8191) {
    const auto image = apitest::toUIImage(apitest::placeOnCanvas(apitest::qrSymbol("mask"), 200, 200, 30, 30));
    const ResultDictPtr a = ZovImageProcess::dataFromCPlusMatImage(image, true, 0, 0);
    // The mask is read before the second decode, which would overwrite it with its own.
    EXPECT_EQ(zxing::DecodeMultiCodes::hints.getFormatInfo(), 8191u);
    const ResultDictPtr b = ZovImageProcess::dataFromCPlusMatImage(image, true, 0, 8191);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // The time depends on how long each decode took and would make equal results differ.
    a->remove("time");
    b->remove("time");
    EXPECT_EQ(a->toJson(), b->toJson());
}

TEST_F(ZovImageProcessTest, FrameCountReachesTheOptionsOnlyInCameraMode) {
    // A blank picture is enough, because the priorities follow from the options and not from what
    // is found. The second call must also bring the third priority back to false, so a value left
    // over from the first would show.
    const auto image = apitest::toUIImage(zovtest::GreyImage(100, 100, 255));
    // Camera frame 5: second and third priority.
    ZovImageProcess::dataFromCPlusMatImage(image, false, 5, 0);
    EXPECT_TRUE(zxing::DecodeMultiCodes::secondPriority);
    EXPECT_TRUE(zxing::DecodeMultiCodes::thirdPriority);
    // The same count in photo mode has no effect: only second priority.
    ZovImageProcess::dataFromCPlusMatImage(image, true, 5, 0);
    EXPECT_TRUE(zxing::DecodeMultiCodes::secondPriority);
    EXPECT_FALSE(zxing::DecodeMultiCodes::thirdPriority);
}

TEST_F(ZovImageProcessTest, NothingForMissingTinyOrBlankPictures) {
    // Each of these cases gives a null pointer, for single and multi decoding alike, never an
    // empty dictionary or array.
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusMatImage(nullptr, true, 0, 0));
    EXPECT_FALSE(ZovImageProcess::multiDecodeMode(nullptr, true, 0, 0));
    const auto tiny = apitest::toUIImage(zovtest::GreyImage(29, 400, 0));
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusMatImage(tiny, true, 0, 0));
    EXPECT_FALSE(ZovImageProcess::multiDecodeMode(tiny, true, 0, 0));
    const auto blank = apitest::toUIImage(zovtest::GreyImage(200, 200, 255));
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusMatImage(blank, true, 0, 0));
    EXPECT_FALSE(ZovImageProcess::multiDecodeMode(blank, true, 0, 0));
}

// --- The other inputs -------------------------------------------------------

TEST_F(ZovImageProcessTest, FourBytePixelsDecodeWithoutTime) {
    const zovtest::GreyImage img = apitest::placeOnCanvas(apitest::qrSymbol("rgba bytes"), 220, 180, 30, 20);
    const std::vector<std::uint8_t> bytes = apitest::toRGBABytes(img);
    // The fractions of the size are cut off: 220 x 180 pixels need 158400 bytes, just what is
    // given. Rounding the width up to 221 would ask for 159120 and the input would be refused as
    // too short.
    const ResultDictPtr dict = ZovImageProcess::dataFromCPlusBitmapARGB(bytes, {220.9, 180.2}, true, 0, 0);
    ASSERT_TRUE(dict);
    // This input reports no decoding time, so the key is left out instead of being empty.
    EXPECT_EQ(dict->keys(), without(kAllKeys, "time"));
    EXPECT_EQ(dict->getString("text"), "rgba bytes");
    EXPECT_EQ(dict->getString("sceneType"), "Text");

    // One byte short of the size gives nothing: nothing is read past the end.
    std::vector<std::uint8_t> shortBytes(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusBitmapARGB(shortBytes, {220, 180}, true, 0, 0));
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusBitmapARGB({}, {220, 180}, true, 0, 0));
}

TEST_F(ZovImageProcessTest, FourBytePixelsAreReadRedFirstAlphaLast) {
    // Dark modules only in the alpha byte of a white picture: transparent
    // black after premultiplication reads as white, so nothing is found.
    const zovtest::GreyImage img = apitest::placeOnCanvas(apitest::qrSymbol("order"), 200, 200, 30, 30);
    std::vector<std::uint8_t> bytes;
    // The order is red, green, blue, alpha, although the method's name ends in ARGB.
    for (std::uint8_t g : img.pixels) bytes.insert(bytes.end(), {g, g, g, 255});
    EXPECT_TRUE(ZovImageProcess::dataFromCPlusBitmapARGB(bytes, {200, 200}, true, 0, 0));
    std::vector<std::uint8_t> swapped;
    // The colour bytes are all 255 and the code is in the last byte only. Were that byte read as a
    // colour, the pattern could show up in the grey values.
    for (std::uint8_t g : img.pixels) swapped.insert(swapped.end(), {255, 255, 255, g});
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusBitmapARGB(swapped, {200, 200}, true, 0, 0));
}

TEST_F(ZovImageProcessTest, PixelBufferLumaIsReadRowByRowPastThePadding) {
    const zovtest::GreyImage img = apitest::placeOnCanvas(apitest::qrSymbol("padded rows"), 210, 190, 25, 20);
    // With 6 bytes of padding the rows lie 216 bytes apart for 210 pixels. Copying them as if
    // packed would shift each row by 6 pixels against the one before.
    for (std::size_t padding : {std::size_t{0}, std::size_t{6}, std::size_t{64}}) {
        const auto buffer = apitest::toBiPlanar(img, padding, 0);  // black padding would shear a packed copy
        const ResultDictPtr dict = ZovImageProcess::dataFromCPlusImageBuffer(buffer, true, 0, 0);
        ASSERT_TRUE(dict) << padding;
        EXPECT_EQ(dict->getString("text"), "padded rows");
        EXPECT_FALSE(dict->contains("time"));
        EXPECT_EQ(buffer->lockCount(), 0);
    }
    // This entry takes planar buffers only. Packed BGRA frames do decode through ZovBitMap, but
    // not by this method.
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusImageBuffer(apitest::toBGRA(img), true, 0, 0));
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusImageBuffer(nullptr, true, 0, 0));
}

TEST_F(ZovImageProcessTest, RawGreyBytesGiveThreePairsAndAlwaysPhotoMode) {
    const zovtest::GreyImage img = apitest::placeOnCanvas(apitest::qrSymbol("raw grey"), 200, 160, 20, 10);
    // The false and the 7 leave no trace in the checks below: photo mode is on and the mask is the
    // one for every format.
    const ResultDictPtr dict = ZovImageProcess::dataFromCPlusImageByteRawData(img.pixels, {200, 160}, false, 7);
    ASSERT_TRUE(dict);
    // The dictionary is a short one, without format, points, raw bytes or time.
    EXPECT_EQ(dict->keys(), (std::vector<std::string>{"zoomValue", "text", "exposureAdjustmentValue"}));
    EXPECT_EQ(dict->getString("text"), "raw grey");
    EXPECT_TRUE(zxing::DecodeMultiCodes::photoMode);
    EXPECT_EQ(zxing::DecodeMultiCodes::hints.getFormatInfo(), 8191u);

    // One byte per pixel makes 200 * 160 = 32000 bytes, and 31999 must be refused rather than read
    // past the end.
    std::vector<std::uint8_t> shortBytes(img.pixels.begin(), img.pixels.end() - 1);
    EXPECT_FALSE(ZovImageProcess::dataFromCPlusImageByteRawData(shortBytes, {200, 160}, true, 0));
}

TEST_F(ZovImageProcessTest, StoredDebugFrameIsReadFromDocuments) {
    apitest::TempDir home;
    platform::setDocumentsDirectory(home.path());
    // The method hands nothing back here, so the detector's call count is what shows whether a
    // decode took place.
    auto detector = std::make_shared<apitest::RecordingDetector>();
    apitest::ScopedDetector scoped(detector);

    // Without the file there is no decode.
    ZovImageProcess::PhotoMode2CameraMode(true, 3, 16);
    EXPECT_EQ(detector->calls.load(), 0);

    // One grey byte per pixel, 918 * 1536 = 1410048 bytes, to match the size in the file name. The
    // frame is blank and no QR Code is requested, so the decode has to turn to the detector.
    const zovtest::GreyImage frame(918, 1536, 255);
    apitest::writeFile(home.file("color.data.918x1536-17"),
                       std::string(frame.pixels.begin(), frame.pixels.end()));
    ZovImageProcess::PhotoMode2CameraMode(true, 3, 16);
    EXPECT_GE(detector->calls.load(), 1);
    // Camera mode with frame count 17: second and third priority, Code 128 only.
    EXPECT_FALSE(zxing::DecodeMultiCodes::photoMode);
    EXPECT_TRUE(zxing::DecodeMultiCodes::secondPriority);
    EXPECT_TRUE(zxing::DecodeMultiCodes::thirdPriority);
    EXPECT_FALSE(zxing::DecodeMultiCodes::fifthPriority);
    EXPECT_EQ(zxing::DecodeMultiCodes::hints.getFormatInfo(), 16u);
    // The fixture only resets the screen, so the documents folder has to be put back here.
    platform::resetDirectories();
}

// --- Result readers and dictionaries of hand-made results -------------------

TEST_F(ZovImageProcessTest, ZoomRequestGivesNinePairs) {
    // A result made from a zoom value has no text, points or bytes. It asks the camera to zoom in
    // and is not a decoded code.
    Ref<Result> zoom(new Result(2.5f, zxing::NONE));
    zoom->setNeedZoom(true);
    const ResultDictPtr dict = ZovImageProcess::dictionaryForResult(*zoom, 864, 864, false, std::string("12"));
    ASSERT_TRUE(dict);
    // An empty text is not parsed, so there is no parserDic, yet sceneType is present as an empty
    // text.
    EXPECT_EQ(dict->keys(), without(kAllKeys, "parserDic"));
    EXPECT_EQ(dict->at("zoomValue").asDouble(), 2.5);
    EXPECT_EQ(dict->getString("time"), "12");
    EXPECT_EQ(dict->getString("text"), "");
    EXPECT_EQ(dict->getString("formatValue"), "NONE");
    // Missing bytes and points become empty arrays, so a reader of the dictionary finds the keys
    // in either case.
    EXPECT_TRUE(dict->getArray("rawBytes")->empty());
    EXPECT_TRUE(dict->getArray("ResultPoint")->empty());
    EXPECT_EQ(dict->getInt("numBits"), 0);
    EXPECT_EQ(dict->getString("sceneType"), "");
}

TEST_F(ZovImageProcessTest, ZoomValueIsOneUnlessTheResultAsksForZoom) {
    Ref<Result> noZoom(new Result(3.0f, zxing::NONE));
    // The stored 3.0 is ignored until the flag is set. A factor of 1 means no change, which is
    // also the answer for a null result.
    EXPECT_EQ(ZovImageProcess::getZoomValue(noZoom), 1.0f);
    noZoom->setNeedZoom(true);
    EXPECT_EQ(ZovImageProcess::getZoomValue(noZoom), 3.0f);
    EXPECT_EQ(ZovImageProcess::getZoomValue(Ref<Result>()), 1.0f);
}

TEST_F(ZovImageProcessTest, TextTheClassificationSaysNothingAboutHasNoSceneType) {
    // A "url:" link is recognised, and its parser gives no fields.
    const Ref<Result> result = makeResult("url:anything", {{1, 2}});
    const ResultDictPtr dict = ZovImageProcess::dictionaryForResult(*result, 100, 100, false, std::nullopt);
    // Three entries are left out: the time because none was passed, the other two because the
    // parser gave nothing. A missing sceneType thus differs from the empty one given for
    // empty-looking texts.
    EXPECT_EQ(dict->keys(), without(without(without(kAllKeys, "time"), "sceneType"), "parserDic"));
    // A missing value must lead to a missing key, not to a placeholder text in the JSON.
    EXPECT_EQ(dict->toJson().find("(null)"), std::string::npos);
}

TEST_F(ZovImageProcessTest, EmptyLookingTextsHaveTheEmptySceneType) {
    for (const char* text : {"null", "<null>", "(null)"}) {
        const Ref<Result> result = makeResult(text, {});
        const ResultDictPtr dict = ZovImageProcess::dictionaryForResult(*result, 100, 100, false, std::nullopt);
        // Only the classification treats these words as empty; the text itself is passed on
        // unchanged.
        EXPECT_EQ(dict->getString("text"), text);
        EXPECT_EQ(dict->getString("sceneType"), "") << text;
        EXPECT_FALSE(dict->contains("parserDic"));
    }
}

TEST_F(ZovImageProcessTest, TextThatIsNotUtf8IsKeptAsLatin1) {
    const Ref<Result> result = makeResult(std::string("caf\xE9 \xFF"), {{0, 0}}, zxing::QR_CODE, "ab");
    // 0xE9 followed by a space is not valid UTF-8, so the text is read as Latin-1: 0xE9 becomes C3
    // A9 and 0xFF becomes C3 BF.
    EXPECT_EQ(ZovImageProcess::getTextString(result), "caf\xC3\xA9 \xC3\xBF");
    const ResultDictPtr dict = ZovImageProcess::dictionaryForResult(*result, 10, 10, false, std::nullopt);
    EXPECT_EQ(dict->keys(), without(kAllKeys, "time"));
    EXPECT_EQ(dict->getString("text"), "caf\xC3\xA9 \xC3\xBF");
    EXPECT_EQ(dict->getString("sceneType"), "Text");
    // The classifier has to receive the converted text, not the original bytes.
    EXPECT_EQ(dict->getDict("parserDic")->getString("result"), "caf\xC3\xA9 \xC3\xBF");
    // Valid UTF-8 passes unchanged.
    EXPECT_EQ(ZovImageProcess::getTextString(makeResult("\xE4\xB8\xAD\xE6\x96\x87", {})), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(ZovImageProcessTest, TextWithZeroByteIsNotCut) {
    // The length of 5 keeps the zero byte, where a plain literal would end after "ab".
    const std::string text("ab\0cd", 5);
    const Ref<Result> result = makeResult(text, {});
    EXPECT_EQ(ZovImageProcess::getTextString(result), text);
    const ResultDictPtr dict = ZovImageProcess::dictionaryForResult(*result, 10, 10, false, std::nullopt);
    EXPECT_EQ(dict->getString("text"), text);
    EXPECT_EQ(dict->getDict("parserDic")->getString("result"), text);
}

TEST_F(ZovImageProcessTest, QrCodeWithZeroAndLatin1BytesDecodesWhole) {
    // End to end: the QR reader turns its bytes into UTF-8, and the zero byte
    // survives into the dictionary.
    const std::string data("A\0B\xE9", 4);
    const auto image = apitest::toUIImage(apitest::placeOnCanvas(apitest::qrSymbol(data), 200, 200, 30, 30));
    const ResultDictPtr dict = ZovImageProcess::dataFromCPlusMatImage(image, true, 0, 1024);
    ASSERT_TRUE(dict);
    // Four bytes go in and five come out: the zero stays as it is, and 0xE9 grows to C3 A9.
    EXPECT_EQ(dict->getString("text"), std::string("A\0B\xC3\xA9", 5));
}

TEST_F(ZovImageProcessTest, RawBytesAreOneCharacterEach) {
    const Ref<Result> result = makeResult("x", {}, zxing::QR_CODE, std::string("A\0\x7F\x80\xFF", 5));
    const Array list = ZovImageProcess::getRawBytesList(result);
    // Bytes up to 0x7F stay single, while 0x80 and 0xFF become the two-byte forms of U+0080 and
    // U+00FF. The zero is built with a count because the literal "\0" would make an empty string.
    const std::vector<std::string> expected = {"A", std::string(1, '\0'), "\x7F", "\xC2\x80", "\xC3\xBF"};
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].asString(), expected[i]) << i;
    // A result without a byte array and a null result both give an empty list.
    EXPECT_TRUE(ZovImageProcess::getRawBytesList(makeResult("x", {})).empty());
    EXPECT_TRUE(ZovImageProcess::getRawBytesList(Ref<Result>()).empty());
}

TEST_F(ZovImageProcessTest, FormatNames) {
    const char* names[] = {"AZTEC", "CODABAR", "CODE_39", "CODE_93", "CODE_128", "DATA_MATRIX", "EAN_8",
                           "EAN_13", "ITF",  "PDF_417", "QR_CODE", "UPC_A", "UPC_E",  "NONE"};
    // The index is the format number, and the masks use the same number as a bit position: QR_CODE
    // is 10 and 1 << 10 is 1024. The value 13 stands for no format and has no bit in 8191.
    for (int f = 0; f <= 13; ++f) EXPECT_EQ(ZovImageProcess::formatName(f), names[f]);
    // Numbers on either side of the table give an empty name and must not be used as an index.
    EXPECT_EQ(ZovImageProcess::formatName(14), "");
    EXPECT_EQ(ZovImageProcess::formatName(-1), "");
    EXPECT_EQ(ZovImageProcess::getBarcodeFormatValue(makeResult("x", {}, zxing::EAN_13)), "EAN_13");
}

struct PointCase {
    // The point and the size of its picture, both in pixels.
    float x, y, imgW, imgH;
    // Expected texts with six decimals, first for the single mapping and then for the multi-code
    // one.
    const char* singleX;
    const char* singleY;
    const char* multiX;
    const char* multiY;
};

TEST_F(ZovImageProcessTest, PointsScaledToTheScreen) {
    // Screen 390 x 844 points.
    const PointCase cases[] = {
        // The multi-code mapping divides by a 32-bit float scale, hence the
        // last digits.
        {432, 432, 864, 864, "195.000000", "422.000000", "194.999985", "422.000000"},
        {0, 0, 864, 864, "0.000000", "0.000000", "0.000000", "227.000015"},
        // Multi-code points use the picture's real size: a 1000 x 500 picture
        // spans the screen width (0.39 points per pixel) and is centred.
        {0, 0, 1000, 500, "0.000000", "0.000000", "0.000000", "324.500000"},
        {1000, 500, 1000, 500, "390.000000", "844.000000", "390.000000", "519.500000"},
    };
    for (const PointCase& c : cases) {
        const Ref<Result> result = makeResult("p", {{c.x, c.y}});
        // Each axis is stretched on its own: 432 of 864 gives 432 * 390 / 864 = 195 across and 432
        // * 844 / 864 = 422 down.
        const Array single = ZovImageProcess::getResultPointsList(result, c.imgW, c.imgH);
        // One scale serves both axes and the picture is centred vertically. A 1000 x 500 picture
        // becomes 390 x 195, so its top lies at (844 - 195) / 2 = 324.5 and its bottom at 519.5.
        const Array multi = ZovImageProcess::getMutResultPointsList(*result, c.imgW, c.imgH);
        ASSERT_EQ(single.size(), 1u);
        ASSERT_EQ(multi.size(), 1u);
        EXPECT_EQ(single[0].asDict().getString("posX"), c.singleX);
        EXPECT_EQ(single[0].asDict().getString("posY"), c.singleY);
        EXPECT_EQ(multi[0].asDict().getString("posX"), c.multiX);
        EXPECT_EQ(multi[0].asDict().getString("posY"), c.multiY);
    }
}

TEST_F(ZovImageProcessTest, MultiDecodeUsesTheMultiMappingWithTheRealSize) {
    auto detector = std::make_shared<apitest::RecordingDetector>(apitest::halvesFinder);
    apitest::ScopedDetector scoped(detector);
    // Replaces the bounds set by the fixture. It has to happen before the decode, because the
    // points are scaled while the dictionary is built.
    platform::Screen::setMainBounds({400, 800});
    const zovtest::GreyImage code = apitest::qrSymbol("mapped");
    const auto image = apitest::toUIImage(apitest::placeOnCanvas(code, 800, 400, 100, 100));
    const ResultArrayPtr all = ZovImageProcess::multiDecodeMode(image, true, 0, 0);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    const Dict& dict = all->at(0).asDict();
    EXPECT_EQ(dict.keys(), kAllKeys);
    // 0.5 points per pixel, image 200 points high centred on 800: top at 300.
    for (const Value& p : *dict.getArray("ResultPoint")) {
        const double x = std::stod(*p.asDict().getString("posX")), y = std::stod(*p.asDict().getString("posY"));
        EXPECT_GE(x, 50 - 1);
        EXPECT_LE(x, (100 + code.width) * 0.5 + 1);
        // Pixel row 100 lands at 300 + 50 = 350. The single mapping would scale by 800 / 400 = 2
        // without an offset and put it at 200, so the bound tells the two apart.
        EXPECT_GE(y, 300 + 50 - 1);
        EXPECT_LE(y, 300 + (100 + code.height) * 0.5 + 1);
    }
}

TEST(ZovImageProcessMisc, TimestampAndClassificationForwarding) {
    // A virtual clock set to a known moment makes the timestamp exact: the milliseconds come back
    // as plain digits.
    platform::setProcessClock(std::make_shared<platform::VirtualClock>(
        platform::Clock::TimePoint(std::chrono::milliseconds(1'700'000'123'456))));
    EXPECT_EQ(ZovImageProcess::getNowTimeTimestamp(), "1700000123456");
    // This test has no fixture, so it takes its clock away itself before later tests ask for the
    // time.
    platform::setProcessClock(nullptr);

    const platform::DictPtr parsed = ZovImageProcess::matchesStringForParserResult("tel:12345");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->getString("sceneType"), "Tel");
    // Text that is not recognised gives a null pointer, not an empty dictionary.
    EXPECT_FALSE(ZovImageProcess::matchesStringForParserResult("20240101T101010Z"));
}

}  // namespace

// Builds the same pixels twice, as bytes for the bridge and as words for the engine, and expects
// both decodes to give the same dictionary. The memory kept by the pool shows which buffers the
// bridge took on the way.
TEST_F(ZovImageProcessTest, FourBytePixelsGoStraightToGreyLikeTheEngineReadsWords) {
    // Coloured, premultiplied, partly transparent pixels: the bridge's grey
    // must be the engine's grey of the same words, so both read the same.
    const zovtest::GreyImage img = apitest::placeOnCanvas(apitest::qrSymbol("straight to grey"), 900, 640, 300, 200);
    std::vector<std::uint8_t> bytes;
    zxing::SharedArray<int> words = zxing::makeSharedArray<int>(img.width * img.height);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        const unsigned g = img.pixels[i];
        // Alpha runs from 180 to 255 and starts again every 76 pixels, so neighbouring pixels of
        // the same colour differ once they are premultiplied.
        const unsigned a = 180 + static_cast<unsigned>(i % 76);
        // The three channels differ on purpose: a black pixel becomes (0, 0, 51) and a white one
        // (255, 229, 255) before premultiplication. Mixing up the channels would therefore change
        // the grey.
        const std::uint8_t r = platform::premultiplyChannel(g, a), gr = platform::premultiplyChannel(g * 9 / 10, a),
                           b = platform::premultiplyChannel(255 - (255 - g) * 8 / 10, a);
        bytes.insert(bytes.end(), {r, gr, b, static_cast<std::uint8_t>(a)});
        // Red is in the highest byte and alpha in the lowest, the same sequence as in the byte
        // array.
        words->data()[i] = static_cast<int>((std::uint32_t{r} << 24) | (std::uint32_t{gr} << 16) |
                                            (std::uint32_t{b} << 8) | a);
    }
    // Empties the pool first, so the bytes it keeps afterwards belong to this one request. They
    // are checked before the engine decodes below, which may take buffers too.
    zxing::common::BufferPool::release();
    const ResultDictPtr dict = ZovImageProcess::dataFromCPlusBitmapARGB(bytes, {900, 640}, true, 0, 1024);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->getString("text"), "straight to grey");
    // Only the grey bytes (rounded up to whole pool blocks) were taken for
    // the request: no word buffer of four bytes per pixel beside the
    // caller's own.
    EXPECT_LT(zxing::common::BufferPool::keptBytes(), static_cast<std::size_t>(2 * 900 * 640));

    zxing::Ref<zxing::ScanAlgDecodeOption> option(new zxing::ScanAlgDecodeOption(900, 640, 1024, false, true));
    const zxing::Ref<zxing::Result> engine = zxing::DecodeMultiCodes::decodeSingleCode(words, option);
    // The result is dereferenced next, so the test has to stop here if the engine found nothing.
    ASSERT_FALSE(engine.empty());
    // No time is passed because the four-byte input reports none. Comparing the JSON covers
    // points, raw bytes and the exposure value as well as the text.
    EXPECT_EQ(ZovImageProcess::dictionaryForResult(*engine, 900, 640, false, std::nullopt)->toJson(), dict->toJson());
}

}  // namespace api_zov_image_process_test
