#pragma once
// Tone-mapped copy of a grey image for QR Codes under uneven or extreme
// light: each grey value goes through the ACES filmic curve scaled to the
// brightness of the image's centre.

#include <cstdint>
#include <map>

#include "zxing/common/Counted.h"
#include "zxing/common/LuminanceSource.h"

namespace zxing::common {

class ToneMapping {
public:
    // Memo of mapped values, filled while one image is mapped and emptied
    // when it is done (the mapping depends on that image's luminance).
    // Process-wide and unguarded: one mapping at a time.
    static std::map<int32_t, int32_t> keyMap;

    // A new planar source of the same size holding the mapped grey values.
    // Throws IllegalArgumentException when the source has no pixel matrix.
    static Ref<LuminanceSource> toneMapping(const Ref<LuminanceSource>& source);

    // About the mean grey value of the centre: four times the centre block's
    // sum over the pixel count of the whole image (1 without pixels).
    static int32_t getLuminance(const Ref<LuminanceSource>& source);

    // The curve at v for the given luminance, memoised in keyMap.
    static int32_t ACESToneMapping(int32_t v, float luminance);
};

}  // namespace zxing::common
