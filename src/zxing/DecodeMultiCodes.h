#pragma once
// Process-wide decode strategy state. The pipeline resets and sets it at the
// start of every request; binarizers, the grid sampler and the readers read
// it when they need it. It is unguarded: decodes never overlap (the engine's
// entries serialise them).
//
// The engine's entries are here too: decodeSingleCode (one code, with camera
// zoom and exposure feedback) and decodeMultiCode (every code the region
// detector finds). Each comes in a grey form (width x height bytes) and an
// ARGB form (one int per pixel, red in the top byte, alpha in the bottom
// byte). They never throw; a refused or failed request gives an empty
// result. All requests of the process run one at a time under decodeLock().

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"

namespace zxing {

class DecodeProcessor;
class LuminanceSource;
class MultiDetectorResult;
class Result;

class DecodeMultiCodes {
public:
    static bool photoMode;
    static bool isDetect;
    static int32_t qrDecodeCount;
    static bool secondPriority;
    static bool thirdPriority;
    static bool fifthPriority;
    static bool globalBinaryTarget;
    static bool qrSpecialMethod;
    static bool qrHybridMethod;
    static bool qrToneMapping;
    static bool pureBarcode;
    static bool singlePoint;
    static bool isQRDetect;
    static bool qrSpecialCase;
    static bool qrSquareFilled;
    // Last in, first out. Bounded so a long camera session cannot grow it
    // without limit: the oldest entries are dropped first.
    static std::vector<int32_t> qrDimension;
    static constexpr std::size_t kMaxQrDimensionEntries = 64;
    static DecodeHints hints;
    static int32_t photo_mode_num;
    static float modelSize;
    static bool isQRFirst;

    // Whether the request may add attempts beyond the design's ladder:
    // photos, and camera frames with secondPriority (every other frame).
    // Other camera frames keep the ladder's budget; the next frame comes 33
    // ms later, and the zoom loop closes in on what a frame located. Each
    // extra attempt only turns "no text" into a text the symbology's checks
    // confirm.
    static bool mayTryHarder() { return photoMode || secondPriority; }

    static void setIsQRFirst(bool on) { isQRFirst = on; }
    // Photo mode searches the inverted picture for a light-on-dark code when
    // nothing else was read and a cheap test of the picture allows one (on
    // unless turned off; kept across requests).
    static bool readLightOnDark;
    static void setReadLightOnDark(bool on) { readLightOnDark = on; }
    static void pushQrDimension(int32_t dimension);

    // Request reset: clears what belongs to one request and keeps what
    // carries over (single point, QR detection, image-case flags, the
    // dimension stack, QR-first and the hint callback).
    static void resetConfig();
    // Request set-up from the options, run right after the reset.
    static void setConfig(const Ref<ScanAlgDecodeOption>& option);

    // Local time of the pipeline clock as "MM-DD hh:mm:ss.mmm", written into
    // szTime (overwritten by the next call). A logging aid.
    static const char* log_Time();
    static char szTime[19];

    // --- Engine entries -------------------------------------------------
    // One code: a decoded result, a camera zoom request (format NONE, zoom
    // flag set), an exposure step, a located result (points without text) or
    // an empty handle. Images under 30 pixels on a side, missing or short
    // buffers give an empty handle.
    static Ref<Result> decodeSingleCode(const std::shared_ptr<SmartArray<int>>& argb,
                                        const Ref<ScanAlgDecodeOption>& option);
    static Ref<Result> decodeSingleCode(const std::shared_ptr<SmartArray<char>>& grey,
                                        const Ref<ScanAlgDecodeOption>& option);
    // Every decoded code, in the order decoded (each with text), each symbol
    // once: a later result that isSameSymbol as an earlier one (two regions
    // on one code, or one code read by two readers) is left out. Sets the
    // option's frameCount to 1.
    static ArrayRef<Ref<Result>> decodeMultiCode(const std::shared_ptr<SmartArray<int>>& argb,
                                                 const Ref<ScanAlgDecodeOption>& option);
    static ArrayRef<Ref<Result>> decodeMultiCode(const std::shared_ptr<SmartArray<char>>& grey,
                                                 const Ref<ScanAlgDecodeOption>& option);

    // Whether two results are one symbol read twice: the same format and
    // text, and positions that overlap (the centre of one lies within the
    // bounds of the other's points). Codes with the same text in different
    // places are distinct; so are results without points.
    static bool isSameSymbol(const Ref<Result>& a, const Ref<Result>& b);

    // The request's grey source over the caller's buffer; with rotate90 a
    // turned copy, and the option's width and height are swapped.
    static Ref<LuminanceSource> calcSource(const std::shared_ptr<SmartArray<char>>& grey,
                                           const Ref<ScanAlgDecodeOption>& option);
    // Decodes the two best regions (the list is sorted by score in place).
    static Ref<Result> decodeSingleCodeUseDetRes(ArrayRef<Ref<MultiDetectorResult>>& regions,
                                                 Ref<DecodeProcessor>& processor, DecodeHints& hints);

    // Held by every entry for the whole request: the strategy state above,
    // the rectification record and the tone-mapping memo are process-wide.
    // Recursive, so a detector or reader that calls back into an entry on
    // the same thread does not deadlock.
    static std::recursive_mutex& decodeLock();
};

}  // namespace zxing
