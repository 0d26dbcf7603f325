#pragma once

// The bridge between the platform's pictures and buffers and the decode
// engine. Each call builds the engine's buffer and options, runs one decode
// and turns the result into the result dictionary (see ZovResultDictionary.h).
//
// These calls run on the calling thread. The public entry points (ZovBitMap)
// and the scanning screens call them on the serial decode queue
// (platform::decodeQueue(), "ZovImageProcesser"), so decodes never overlap;
// an application that calls them directly takes on the same duty (the
// engine also serialises its requests by itself).
//
// Masks are the public format mask (0 means every format); frame counts are
// the camera's frame counter, used only in camera mode.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "api/ZovResultDictionary.h"
#include "platform/Dict.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Image.h"
#include "platform/InstalledBundle.h"  // registers an installed bundle
#include "platform/PixelBuffer.h"
#include "zxing/common/Counted.h"
#include "zxing/common/Result.h"

// The serial decode queue "ZovImageProcesser" on which every decode runs.
inline const platform::DispatchQueuePtr& zov_processer() { return platform::decodeQueue(); }

class ZovImageProcess {
public:
    ZovImageProcess() = delete;

    // One code in the picture; nothing when nothing was found. A symbol
    // found but not read gives a dictionary with an empty text: in camera
    // mode it carries the zoom or exposure hint for the scanning screens, in
    // photo mode the symbol's points. ZovBitMap passes only texts on.
    static ResultDictPtr dataFromCPlusMatImage(const platform::CGImagePtr& image, bool photoMode, std::int32_t frameCount,
                                               std::int32_t codeFormat);
    // Every code in the picture; nothing (never an empty array) when nothing
    // is decoded.
    static ResultArrayPtr multiDecodeMode(const platform::CGImagePtr& image, bool photoMode, std::int32_t frameCount,
                                          std::int32_t codeFormat);
    // One code from four bytes per pixel in the order red, green, blue,
    // alpha (colours premultiplied), rows packed; size in pixels (truncated).
    // The dictionary has no "time". Nothing when the bytes do not cover the
    // size.
    static ResultDictPtr dataFromCPlusBitmapARGB(std::span<const std::uint8_t> bytes, platform::Size size,
                                                 bool photoMode, std::int32_t frameCount, std::int32_t codeFormat);
    // One code from the first plane of the pixel buffer taken as grey bytes
    // (the luma of a 4:2:0 buffer), read row by row. No "time".
    static ResultDictPtr dataFromCPlusImageBuffer(const platform::CVPixelBufferPtr& buffer, bool photoMode,
                                                  std::int32_t frameCount, std::int32_t codeFormat);
    // One code of any format from grey bytes (packed rows), always in photo
    // mode whatever photoMode says. The dictionary holds zoomValue, text and
    // exposureAdjustmentValue only.
    static ResultDictPtr dataFromCPlusImageByteRawData(std::span<const std::uint8_t> bytes, platform::Size size,
                                                       bool photoMode, std::int32_t frameCount);
    // Debugging aid: decodes the grey frame stored in the Documents directory
    // as "color.data.918x1536-17" in camera mode with frame count 17. Gives
    // nothing back; photoMode and frameCount are not consulted.
    static void PhotoMode2CameraMode(bool photoMode, std::int32_t frameCount, std::int32_t codeFormat);

    // Result readers: the values of the dictionary's pairs, from a handle
    // (empty handle: the empty value) or from the result itself.
    static std::string getTextString(const zxing::Ref<zxing::Result>& result);
    static std::string getMutTextString(const zxing::Result& result);
    static float getZoomValue(const zxing::Ref<zxing::Result>& result);
    static float getMutZoomValue(const zxing::Result& result);
    static std::int32_t getExposureAdjustmentValue(const zxing::Ref<zxing::Result>& result);
    static std::int32_t getMutExposureAdjustmentValue(const zxing::Result& result);
    static std::string getBarcodeFormatValue(const zxing::Ref<zxing::Result>& result);
    static std::string getMutBarcodeFormatValue(const zxing::Result& result);
    static platform::Array getRawBytesList(const zxing::Ref<zxing::Result>& result);
    static platform::Array getMutRawBytesList(const zxing::Result& result);
    // Points in screen points for an image of that size shown stretched over
    // the whole screen: (x * screenWidth / imgWidth, y * screenHeight /
    // imgHeight).
    static platform::Array getResultPointsList(const zxing::Ref<zxing::Result>& result, float imgWidth,
                                               float imgHeight);
    // Points for an image shown across the full screen width and centred
    // vertically: (x * screenWidth / imgWidth, y * screenWidth / imgWidth +
    // (screenHeight - imgHeight * screenWidth / imgWidth) / 2).
    static platform::Array getMutResultPointsList(const zxing::Result& result, float imgWidth, float imgHeight);

    // The result dictionary of one result, as the decode calls build it: the
    // points mapped for single-code decoding, or for multi-code decoding
    // when `multiCode`; the "time" pair only when a time text is given.
    static ResultDictPtr dictionaryForResult(const zxing::Result& result, float imgWidth, float imgHeight,
                                             bool multiCode, std::optional<std::string> time);

    // The format name of a zxing::BarcodeFormat number ("QR_CODE"); empty
    // for a number outside 0 ... 13.
    static std::string formatName(int format);

    // The parsed fields of a text (the scene classification).
    static platform::DictPtr matchesStringForParserResult(const std::string& text);

    // Whole milliseconds since 1 January 1970, as text.
    static std::string getNowTimeTimestamp();
    static void createCompareFileDir() {}
};
