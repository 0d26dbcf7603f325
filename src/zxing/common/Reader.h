#pragma once
// The interface every symbology reader implements. A reader returns a
// result or throws; it never returns an empty handle for "nothing found".

#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"

namespace zxing {

class BinaryBitmap;
class Result;

class Reader : public Counted {
public:
    // Decodes with DEFAULT_HINT.
    virtual Ref<Result> decode(Ref<BinaryBitmap>& image);
    virtual Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) = 0;
};

}  // namespace zxing
