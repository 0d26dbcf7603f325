#pragma once
// A reader that returns every symbol it finds in an image.

#include <vector>

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Result.h"

namespace zxing::multi {

class MultipleBarcodeReader : public Counted {
public:
    ~MultipleBarcodeReader() override = default;
    // With DecodeHints::DEFAULT_HINT.
    virtual std::vector<Ref<Result>> decodeMultiple(Ref<BinaryBitmap> image);
    virtual std::vector<Ref<Result>> decodeMultiple(Ref<BinaryBitmap> image, DecodeHints hints) = 0;
};

}  // namespace zxing::multi
