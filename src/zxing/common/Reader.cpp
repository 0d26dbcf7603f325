/*
 * Forwards decoding without hints to the overload that concrete readers implement.
 */
#include "zxing/common/Reader.h"

#include "zxing/common/Result.h"

namespace zxing {

Ref<Result> Reader::decode(Ref<BinaryBitmap>& image) { return decode(image, DecodeHints::DEFAULT_HINT); }

}  // namespace zxing
