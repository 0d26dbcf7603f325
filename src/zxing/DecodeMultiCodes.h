#pragma once
// Process-wide decode strategy state. The pipeline resets and sets it at the
// start of every request; binarizers, the grid sampler and the readers read
// it when they need it. It is unguarded: decodes never overlap (the engine's
// entries serialise them).

#include <cstdint>
#include <vector>

#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"

namespace zxing {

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

    static void setIsQRFirst(bool on) { isQRFirst = on; }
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
};

}  // namespace zxing
