/*
 * Bridges pixel data to the zxing engine and turns its results into dictionaries. An input,
 * whatever its kind, first becomes a tightly packed array of one grey byte per pixel, then goes
 * with a ScanAlgDecodeOption to DecodeMultiCodes. Most results then pass through readValues, which
 * gathers text, hints, points and parsed fields, and buildDict, which lays them down in a fixed
 * order. The raw grey entry builds a smaller dictionary itself. Bad input, an empty result and a
 * standard exception all come back as null, so callers cannot tell them apart.
 */
#include "api/ZovImageProcess.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "api/FileHelper.h"
#include "api/ImageHelper.h"
#include "api/ScanUtil/CommonUtil.h"
#include "parser/ZovResultParser.h"
#include "platform/Clock.h"
#include "platform/Screen.h"
#include "platform/Text.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/BufferPool.h"
#include "zxing/common/FloatToInt.h"
#include "zxing/common/RGBLuminanceSource.h"

using platform::Array;
using platform::Dict;
using platform::Value;
using zxing::Ref;
using zxing::Result;
using zxing::ScanAlgDecodeOption;

namespace {

// 8191 is 2^13 - 1, a mask with the thirteen lowest bits set.
constexpr std::int32_t kAllFormats = 8191;

// The stored debug frame.
constexpr int kDebugFrameWidth = 918;
constexpr int kDebugFrameHeight = 1536;
constexpr int kDebugFrameCount = 17;

// A codeFormat of 0 stands for every format, so 0 becomes 8191 while any other mask passes
// unchanged. The frame count reaches the options in camera mode only; in photo mode the argument
// has no effect.
Ref<ScanAlgDecodeOption> makeOption(int width, int height, std::int32_t codeFormat, bool photoMode,
                                    std::int32_t frameCount) {
    Ref<ScanAlgDecodeOption> option(
        new ScanAlgDecodeOption(width, height, codeFormat == 0 ? kAllFormats : codeFormat, false, photoMode));
    if (!photoMode) option->setFrameCount(frameCount);
    return option;
}

// Start times and elapsed times must both come from here, since a difference between two clocks
// would mean nothing.
std::int64_t nowMilliseconds() { return platform::processClock()->nowMilliseconds(); }

// "%f" writes six decimals, so 12.5 becomes "12.500000". snprintf cuts text that does not fit
// rather than writing past the array.
std::string formatDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Whole milliseconds without a unit: a start of 1000 read at 1042 gives "42".
std::string elapsedText(std::int64_t start) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(nowMilliseconds() - start));
    return text;
}

// Lays the pairs down in order; the first missing value closes the
// dictionary, so the pairs after it are left out.
class DictBuilder {
public:
    void add(std::string_view key, std::optional<Value> value) {
        if (closed_) return;
        if (!value) {
            closed_ = true;
            return;
        }
        dict_->set(std::string(key), std::move(*value));
    }
    // Call this once, after the last add: it moves the dictionary out, and a further add would
    // write through a null pointer. Until then the pointer is set, even if no pair was added.
    platform::DictPtr take() { return std::move(dict_); }

private:
    platform::DictPtr dict_ = std::make_shared<Dict>();
    bool closed_ = false;
};

// Points of an image stretched over the whole screen.
Array stretchedPoints(const Result& result, float imgWidth, float imgHeight);

// What the dictionary tells about one result.
struct ResultValues {
    std::string text;
    float zoom = 1.0f;
    std::int32_t exposure = 0;
    std::string format;
    Array rawBytes;
    std::int32_t numBits = 0;
    Array points;
    // Unset and empty differ. An empty string is stored under its key, while an unset value closes
    // the dictionary at that key.
    std::optional<std::string> sceneType;
    // Null when the text is empty or the parser gave nothing for it.
    platform::DictPtr parserDic;
};

// The scene type and parsed fields of a text. An empty text has the empty
// scene type and no fields; a text the classification says nothing about
// has neither.
void classify(ResultValues& values) {
    if (CommonUtil::isEmptyString(values.text)) {
        values.sceneType = std::string();
        return;
    }
    values.parserDic = ZovImageProcess::matchesStringForParserResult(values.text);
    // The parser's dictionary may lack a scene type. The value then stays unset, and buildDict
    // leaves out the parsed fields too, although they exist.
    if (values.parserDic) values.sceneType = values.parserDic->getString(ZovResultKey::sceneType);
}

// The multi flag affects only the points: they are mapped with the image's proportions kept when
// it is set, and stretched to the screen on each axis when it is not.
ResultValues readValues(const Result& result, bool multi, float imgWidth, float imgHeight) {
    ResultValues values;
    values.text = ZovImageProcess::getMutTextString(result);
    values.zoom = ZovImageProcess::getMutZoomValue(result);
    values.exposure = ZovImageProcess::getMutExposureAdjustmentValue(result);
    values.format = ZovImageProcess::getMutBarcodeFormatValue(result);
    values.rawBytes = ZovImageProcess::getMutRawBytesList(result);
    values.numBits = result.getNumBits();
    values.points = multi ? ZovImageProcess::getMutResultPointsList(result, imgWidth, imgHeight)
                          : stretchedPoints(result, imgWidth, imgHeight);
    // Must come after the text has been read, because it classifies values.text.
    classify(values);
    return values;
}

platform::DictPtr buildDict(ResultValues values, std::optional<std::string> time) {
    DictBuilder builder;
    builder.add(ZovResultKey::zoomValue, Value(values.zoom));
    // A missing time is skipped here and not passed to the builder as an empty value, which would
    // close the dictionary and lose the text and all that follows.
    if (time) builder.add(ZovResultKey::time, Value(std::move(*time)));
    builder.add(ZovResultKey::text, Value(std::move(values.text)));
    builder.add(ZovResultKey::exposureAdjustmentValue, Value(values.exposure));
    builder.add(ZovResultKey::formatValue, Value(std::move(values.format)));
    builder.add(ZovResultKey::rawBytes, Value(std::move(values.rawBytes)));
    builder.add(ZovResultKey::ResultPoint, Value(std::move(values.points)));
    builder.add(ZovResultKey::numBits, Value(values.numBits));
    // The two values that can be missing come last, so a gap here costs no earlier key. A missing
    // scene type also drops the parsed fields.
    builder.add(ZovResultKey::sceneType,
                values.sceneType ? std::optional<Value>(Value(std::move(*values.sceneType))) : std::nullopt);
    builder.add(ZovResultKey::parserDic,
                values.parserDic ? std::optional<Value>(Value(*values.parserDic)) : std::nullopt);
    return builder.take();
}

// Grey bytes of a picture, as the engine would make them from its pixel
// words; empty for no picture or one that cannot be drawn. Every byte is
// written, so a recycled buffer serves: a fresh one of this size would fault
// in page by page on every request.
//
// A JPEG photo carries the luma its decoder gave; that serves as it is, and
// its colour pixels are then never decoded.
zxing::SharedArray<char> pixelGrey(const platform::CGImagePtr& image) {
    // Callers check the image for null first, as it is dereferenced here. The product is formed in
    // std::size_t, so it does not overflow int before the picture's size is used.
    const std::size_t count = static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height());
    zxing::SharedArray<char> grey = zxing::common::makeRecycledSharedArray<char>(static_cast<int>(count));
    // The luma is used only if it has exactly one byte per pixel. An absent or differently sized
    // one falls through to drawing the picture, so the copy can neither overrun the array nor
    // leave part of a recycled buffer unwritten.
    if (const std::vector<std::uint8_t>& luma = image->luma(); luma.size() == count) {
        std::memcpy(grey->data(), luma.data(), count);
        return grey;
    }
    std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(grey->data()), count);
    if (!ImageHelper::GetImageRefGreyData(image, out)) return nullptr;
    return grey;
}

// Width and height of a size, truncated; false unless a picture of that size
// is allowed (the engine refuses anything under 30 pixels anyway).
bool sizeInPixels(platform::Size size, int& width, int& height) {
    // Fractions are dropped before the check, so 100.9 counts as 100 and the later byte counts use
    // the same whole numbers.
    width = zxing::common::truncateToInt(size.width);
    height = zxing::common::truncateToInt(size.height);
    return platform::UIImage::validDimensions(width, height);
}

}  // namespace

ResultDictPtr ZovImageProcess::dataFromCPlusMatImage(const platform::CGImagePtr& image, bool photoMode,
                                                     std::int32_t frameCount, std::int32_t codeFormat) {
    if (!image) return nullptr;
    try {
        // Taken before the grey bytes are made, so the reported time covers drawing, decoding and
        // the reading of the values.
        const std::int64_t start = nowMilliseconds();
        const zxing::SharedArray<char> grey = pixelGrey(image);
        if (!grey) return nullptr;
        Ref<ScanAlgDecodeOption> option = makeOption(image->width(), image->height(), codeFormat, photoMode, frameCount);
        const Ref<Result> result = zxing::DecodeMultiCodes::decodeSingleCode(grey, option);
        // Only a missing result gives null. A result with an empty text still becomes a
        // dictionary, which is how zoom and exposure hints get out.
        if (result.empty()) return nullptr;
        ResultValues values = readValues(*result, false, static_cast<float>(image->width()),
                                         static_cast<float>(image->height()));
        return buildDict(std::move(values), elapsedText(start));
    } catch (const std::exception&) {
        return nullptr;
    }
}

ResultArrayPtr ZovImageProcess::multiDecodeMode(const platform::CGImagePtr& image, bool photoMode,
                                                std::int32_t frameCount, std::int32_t codeFormat) {
    if (!image) return nullptr;
    try {
        const zxing::SharedArray<char> grey = pixelGrey(image);
        if (!grey) return nullptr;
        // Here the time leaves out the drawing of the picture.
        const std::int64_t start = nowMilliseconds();
        Ref<ScanAlgDecodeOption> option = makeOption(image->width(), image->height(), codeFormat, photoMode, frameCount);
        const zxing::ArrayRef<Ref<Result>> results = zxing::DecodeMultiCodes::decodeMultiCode(grey, option);
        if (results.size() == 0) return nullptr;  // no list, or an empty one
        auto out = std::make_shared<Array>();
        for (int i = 0; i < results.size(); ++i) {
            const Ref<Result>& result = results[i];
            // One missing entry discards the whole answer, including the results already
            // converted.
            if (result.empty()) return nullptr;
            ResultValues values = readValues(*result, true, static_cast<float>(image->width()),
                                             static_cast<float>(image->height()));
            // The time is taken anew for each entry from the shared start, so later entries
            // include the conversion of earlier ones. The dereference needs no check because
            // buildDict always returns a dictionary.
            out->push_back(Value(std::move(*buildDict(std::move(values), elapsedText(start)))));
        }
        return out;
    } catch (const std::exception&) {
        return nullptr;
    }
}

ResultDictPtr ZovImageProcess::dataFromCPlusBitmapARGB(std::span<const std::uint8_t> bytes, platform::Size size,
                                                       bool photoMode, std::int32_t frameCount,
                                                       std::int32_t codeFormat) {
    int width = 0, height = 0;
    if (bytes.empty() || !sizeInPixels(size, width, height)) return nullptr;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Dividing the length avoids a multiplication that could overflow. A 100 x 50 picture has 5000
    // pixels: 19999 bytes give 4999 and are refused, 20000 are enough, and bytes beyond that are
    // ignored.
    if (bytes.size() / 4 < count) return nullptr;
    try {
        // Straight to the grey bytes the engine would make of the pixel
        // words, without a buffer of words in between: a large picture
        // then costs one byte per pixel beside the caller's four.
        zxing::SharedArray<char> grey = zxing::common::makeRecycledSharedArray<char>(static_cast<int>(count));
        auto* out = reinterpret_cast<unsigned char*>(grey->data());
        const std::uint8_t* p = bytes.data();
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            // The first byte of each pixel goes to the top of the word, so FF 10 20 30 becomes
            // 0xFF102030 whatever the machine's byte order. Rows must follow each other without
            // padding, since the pointer just advances by four.
            out[i] = zxing::RGBLuminanceSource::luminanceOf((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                                            (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
        }
        Ref<ScanAlgDecodeOption> option = makeOption(width, height, codeFormat, photoMode, frameCount);
        const Ref<Result> result = zxing::DecodeMultiCodes::decodeSingleCode(grey, option);
        if (result.empty()) return nullptr;
        return buildDict(readValues(*result, false, static_cast<float>(width), static_cast<float>(height)),
                         std::nullopt);
    } catch (const std::exception&) {
        return nullptr;
    }
}

ResultDictPtr ZovImageProcess::dataFromCPlusImageBuffer(const platform::CVPixelBufferPtr& buffer, bool photoMode,
                                                        std::int32_t frameCount, std::int32_t codeFormat) {
    // Only a 4:2:0 buffer has a first plane of grey bytes.
    if (!buffer || !buffer->isPlanar()) return nullptr;
    const int width = buffer->width(), height = buffer->height();
    if (width <= 0 || height <= 0) return nullptr;
    try {
        // Allocated before the buffer is locked, so an exception from the allocation cannot leave
        // it locked.
        zxing::SharedArray<char> grey =
            zxing::makeSharedArray<char>(static_cast<int>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
        // The luma plane, copied row by row so that padding after each row
        // is skipped.
        bool copied = false;
        buffer->lockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
        const std::uint8_t* base = buffer->baseAddressOfPlane(0);
        const std::size_t rowBytes = buffer->bytesPerRowOfPlane(0);
        // A row shorter than the width would make the copy run into the next row, and past the
        // plane on the last one. With a width of 1080 and rows of 1088 bytes, row 2 is read from
        // offset 2176 and written to offset 2160.
        if (base != nullptr && rowBytes >= static_cast<std::size_t>(width)) {
            for (int y = 0; y < height; ++y) {
                std::copy_n(base + static_cast<std::size_t>(y) * rowBytes, static_cast<std::size_t>(width),
                            grey->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
            }
            // Success is recorded in a flag instead of returning from the branch, so the unlock
            // below runs in either case.
            copied = true;
        }
        buffer->unlockBaseAddress(platform::kCVPixelBufferLock_ReadOnly);
        if (!copied) return nullptr;
        Ref<ScanAlgDecodeOption> option = makeOption(width, height, codeFormat, photoMode, frameCount);
        const Ref<Result> result = zxing::DecodeMultiCodes::decodeSingleCode(grey, option);
        if (result.empty()) return nullptr;
        return buildDict(readValues(*result, false, static_cast<float>(width), static_cast<float>(height)),
                         std::nullopt);
    } catch (const std::exception&) {
        return nullptr;
    }
}

ResultDictPtr ZovImageProcess::dataFromCPlusImageByteRawData(std::span<const std::uint8_t> bytes,
                                                             platform::Size size, bool /*photoMode*/,
                                                             std::int32_t frameCount) {
    int width = 0, height = 0;
    if (bytes.empty() || !sizeInPixels(size, width, height)) return nullptr;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // One grey byte per pixel is expected here, not four, in rows without padding. Surplus bytes
    // are ignored.
    if (bytes.size() < count) return nullptr;
    try {
        zxing::SharedArray<char> grey = zxing::makeSharedArray<char>(static_cast<int>(count));
        std::copy_n(bytes.data(), count, reinterpret_cast<std::uint8_t*>(grey->data()));
        // Always photo mode, and the frame count goes to the options anyway.
        Ref<ScanAlgDecodeOption> option(new ScanAlgDecodeOption(width, height, kAllFormats, false, true));
        option->setFrameCount(frameCount);
        const Ref<Result> result = zxing::DecodeMultiCodes::decodeSingleCode(grey, option);
        if (result.empty()) return nullptr;
        // Just zoom, text and exposure are reported: no format, points, raw bytes, scene type or
        // parsed fields. The text is set even when it is empty.
        auto dict = std::make_shared<Dict>();
        dict->set(std::string(ZovResultKey::zoomValue), Value(getMutZoomValue(*result)));
        dict->set(std::string(ZovResultKey::text), Value(getMutTextString(*result)));
        dict->set(std::string(ZovResultKey::exposureAdjustmentValue), Value(getMutExposureAdjustmentValue(*result)));
        return dict;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Runs a camera mode decode over a stored frame and discards the result, so nothing reaches the
// caller. A missing frame or a standard exception ends it silently, and of the arguments only the
// format mask counts.
void ZovImageProcess::PhotoMode2CameraMode(bool /*photoMode*/, std::int32_t /*frameCount*/, std::int32_t codeFormat) {
    try {
        Ref<ScanAlgDecodeOption> option =
            makeOption(kDebugFrameWidth, kDebugFrameHeight, codeFormat, false, kDebugFrameCount);
        // Works out to "color.data.918x1536-17". The name is built from the same constants as the
        // options, so the size in it and the size given to the engine stay in step.
        const std::string name = "color.data." + std::to_string(kDebugFrameWidth) + "x" +
                                 std::to_string(kDebugFrameHeight) + "-" + std::to_string(kDebugFrameCount);
        const zxing::SharedArray<char> frame = FileHelper::readDataFromDocument<char>(name);
        if (!frame) return;
        zxing::DecodeMultiCodes::decodeSingleCode(frame, option);
    } catch (const std::exception&) {
    }
}

// Lets a caller that already holds a result get the same dictionary as the decode methods give.
// Without a time, that key is simply absent.
ResultDictPtr ZovImageProcess::dictionaryForResult(const Result& result, float imgWidth, float imgHeight,
                                                   bool multiCode, std::optional<std::string> time) {
    return buildDict(readValues(result, multiCode, imgWidth, imgHeight), std::move(time));
}

// The getters taking a Ref accept an empty one and answer with a neutral value; the "Mut" ones
// take an existing result and do the actual reading.
std::string ZovImageProcess::getTextString(const Ref<Result>& result) {
    return result.empty() ? std::string() : getMutTextString(*result);
}

std::string ZovImageProcess::getMutTextString(const Result& result) {
    const Ref<zxing::String>& text = result.getText();
    if (text.empty()) return std::string();
    // The readers hand over UTF-8; anything else (a reader that kept the
    // symbol's own bytes) is read as ISO-8859-1 rather than dropped. The
    // whole text is kept, zero bytes included.
    return platform::ensureUtf8(text->getText());
}

float ZovImageProcess::getZoomValue(const Ref<Result>& result) {
    return result.empty() ? 1.0f : getMutZoomValue(*result);
}

// The stored zoom counts only when the result asks for zooming; otherwise the answer is 1,
// whatever value it holds.
float ZovImageProcess::getMutZoomValue(const Result& result) {
    return result.isNeedZoom() ? result.getZoomValue() : 1.0f;
}

std::int32_t ZovImageProcess::getExposureAdjustmentValue(const Ref<Result>& result) {
    return result.empty() ? 0 : getMutExposureAdjustmentValue(*result);
}

std::int32_t ZovImageProcess::getMutExposureAdjustmentValue(const Result& result) {
    return result.getExposureAdjustmentValue();
}

std::string ZovImageProcess::getBarcodeFormatValue(const Ref<Result>& result) {
    return result.empty() ? std::string() : getMutBarcodeFormatValue(*result);
}

std::string ZovImageProcess::getMutBarcodeFormatValue(const Result& result) {
    return formatName(result.getBarcodeFormat());
}

// The format number is the index into the table, so the order of the names must match the engine's
// numbering: 0 gives "AZTEC", 10 "QR_CODE" and 13 "NONE". Numbers outside the table, such as -1 or
// 14, give an empty string.
std::string ZovImageProcess::formatName(int format) {
    static constexpr const char* kNames[] = {"AZTEC",  "CODABAR", "CODE_39", "CODE_93", "CODE_128",
                                             "DATA_MATRIX", "EAN_8", "EAN_13", "ITF", "PDF_417",
                                             "QR_CODE", "UPC_A", "UPC_E", "NONE"};
    if (format < 0 || format >= static_cast<int>(std::size(kNames))) return std::string();
    return kNames[format];
}

Array ZovImageProcess::getRawBytesList(const Ref<Result>& result) {
    return result.empty() ? Array() : getMutRawBytesList(*result);
}

// The list has one entry per byte, in order, so its length is the byte count. Byte 0x41 becomes
// "A", and 0xE9 becomes a single character that takes two bytes in UTF-8.
Array ZovImageProcess::getMutRawBytesList(const Result& result) {
    Array list;
    const zxing::ArrayRef<char>& bytes = result.getRawBytes();
    if (bytes.empty()) return list;
    list.reserve(static_cast<std::size_t>(bytes.size()));
    for (int i = 0; i < bytes.size(); ++i) {
        // One character per byte; bytes above 127 as their ISO-8859-1
        // character, so every entry is valid UTF-8.
        const char byte = bytes[i];
        list.emplace_back(platform::latin1ToUtf8(std::string_view(&byte, 1)));
    }
    return list;
}

// Unlike the other pairs, this does not call its "Mut" namesake: it stretches the points over the
// screen, while getMutResultPointsList keeps the image's proportions.
Array ZovImageProcess::getResultPointsList(const Ref<Result>& result, float imgWidth, float imgHeight) {
    return result.empty() ? Array() : stretchedPoints(*result, imgWidth, imgHeight);
}

namespace {

Array stretchedPoints(const Result& result, float imgWidth, float imgHeight) {
    Array list;
    const zxing::ResultPoints& points = result.getResultPoints();
    if (points.empty()) return list;
    const platform::Size screen = platform::Screen::mainBounds();
    // Each axis has its own scale, so the image's size must not be zero. On a 390 x 844 screen,
    // the point (200, 500) of a 780 x 1000 image is scaled by 0.5 and 0.844 and lands at (100,
    // 422).
    const double scaleX = screen.width / static_cast<double>(imgWidth);
    const double scaleY = screen.height / static_cast<double>(imgHeight);
    for (int i = 0; i < points.size(); ++i) {
        const Ref<zxing::ResultPoint>& point = points[i];
        // Missing points are skipped, so the list can be shorter than the engine's and an index
        // need not match between them.
        if (point.empty()) continue;
        Dict entry;
        entry.set(std::string(ZovResultKey::posX), Value(formatDouble(scaleX * static_cast<double>(point->getX()))));
        entry.set(std::string(ZovResultKey::posY), Value(formatDouble(scaleY * static_cast<double>(point->getY()))));
        list.emplace_back(std::move(entry));
    }
    return list;
}

}  // namespace

Array ZovImageProcess::getMutResultPointsList(const Result& result, float imgWidth, float imgHeight) {
    Array list;
    const zxing::ResultPoints& points = result.getResultPoints();
    if (points.empty()) return list;
    const platform::Size screen = platform::Screen::mainBounds();
    // Image pixels per screen point when the image spans the screen's width.
    const float k = static_cast<float>(static_cast<double>(imgWidth) / screen.width);
    // Half the height left over on the screen, in screen points. An 800 x 1200 image on a 400 x
    // 800 screen has k = 2 and top = (1600 - 1200) / 4 = 100, so the image point (200, 600) lands
    // at (100, 400). With an image 2000 high, top is -100: the image overhangs the screen equally
    // above and below.
    const double top = (screen.height * static_cast<double>(k) - static_cast<double>(imgHeight)) /
                       (2.0 * static_cast<double>(k));
    for (int i = 0; i < points.size(); ++i) {
        const Ref<zxing::ResultPoint>& point = points[i];
        if (point.empty()) continue;
        const float x = point->getX() / k;
        const float y = static_cast<float>(top + static_cast<double>(point->getY() / k));
        Dict entry;
        entry.set(std::string(ZovResultKey::posX), Value(formatDouble(x)));
        entry.set(std::string(ZovResultKey::posY), Value(formatDouble(y)));
        list.emplace_back(std::move(entry));
    }
    return list;
}

// classify goes through this method too and takes a null answer to mean that the text has neither
// scene type nor fields.
platform::DictPtr ZovImageProcess::matchesStringForParserResult(const std::string& text) {
    return ZovResultParser::matchesStringForParserResult(text);
}

std::string ZovImageProcess::getNowTimeTimestamp() {
    char text[32];
    // The 32 characters hold any 64-bit number with its sign and the closing zero.
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(nowMilliseconds()));
    return text;
}
