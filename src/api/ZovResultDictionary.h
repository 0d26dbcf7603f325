#pragma once

// The result dictionary that every decode hands back, and its keys.
//
// The pairs always stand in this order:
//   zoomValue                number (32-bit float): the zoom the result asks
//                            for, 1.0 when it asks for none
//   time                     text: decode time in whole milliseconds
//   text                     text: the decoded text (UTF-8), empty when the
//                            result carries no text
//   exposureAdjustmentValue  number (int): exposure step for the camera
//   formatValue              text: the format name ("QR_CODE", ...)
//   rawBytes                 array of one-character texts, one per raw byte
//   ResultPoint              array of {posX, posY} dictionaries (texts
//                            written with "%f"), points in screen points
//   numBits                  number (int)
//   sceneType                text: the scene type of the text ("WebSite",
//                            "Text", ...); empty for an empty text
//   parserDic                dictionary: the fields parsed from the text
// A pair whose value is missing ends the dictionary: so parserDic is
// missing for an empty text, and sceneType and parserDic are both missing
// when the classification has nothing to say about the text.

#include <memory>
#include <string_view>

#include "platform/Dict.h"

// One result dictionary; empty pointer: nothing decoded.
using ResultDictPtr = platform::DictPtr;
// An array of result dictionaries (each element holds a platform::Dict);
// empty pointer: nothing decoded (never an empty array).
using ResultArrayPtr = platform::ArrayPtr;

struct ZovResultKey {
    static constexpr std::string_view zoomValue = "zoomValue";
    static constexpr std::string_view time = "time";
    static constexpr std::string_view text = "text";
    static constexpr std::string_view exposureAdjustmentValue = "exposureAdjustmentValue";
    static constexpr std::string_view formatValue = "formatValue";
    static constexpr std::string_view rawBytes = "rawBytes";
    static constexpr std::string_view ResultPoint = "ResultPoint";
    static constexpr std::string_view posX = "posX";
    static constexpr std::string_view posY = "posY";
    static constexpr std::string_view numBits = "numBits";
    static constexpr std::string_view sceneType = "sceneType";
    static constexpr std::string_view parserDic = "parserDic";
};
