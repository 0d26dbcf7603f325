/*
 * Routes the one-argument call to the pure virtual overload that subclasses implement.
 */
#include "zxing/multi/MultipleBarcodeReader.h"

namespace zxing::multi {

std::vector<Ref<Result>> MultipleBarcodeReader::decodeMultiple(Ref<BinaryBitmap> image) {
    return decodeMultiple(image, DecodeHints::DEFAULT_HINT);
}

}  // namespace zxing::multi
