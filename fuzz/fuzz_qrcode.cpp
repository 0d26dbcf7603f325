// QR Code reader: module matrices of every version straight into the
// decoder, and small grey pictures through detection and decoding. A reader
// may refuse with a decode-core exception; nothing else may leave it.

#include <stdexcept>

#include "FuzzSupport.h"
#include "zxing/common/Exception.h"
#include "zxing/qrcode/QRCodeReader.h"
#include "zxing/qrcode/decoder/Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    zovfuzz::strategyState(in);
    try {
        if (in.ConsumeBool()) {
            const int version = in.ConsumeIntegralInRange<int>(1, 40);
            const int dimension = 17 + 4 * version;
            zxing::qrcode::Decoder decoder;
            decoder.decode(zovfuzz::bitMatrix(in, dimension, dimension), zxing::DecodeHints::QR_HINT);
        } else {
            const zxing::DecodeHints hints = zovfuzz::hints(in, zxing::DecodeHints::QR_HINT);
            zxing::Ref<zxing::BinaryBitmap> picture = zovfuzz::smallPicture(in);
            zxing::qrcode::QRCodeReader reader;
            reader.decode(picture, hints);
        }
    } catch (const zxing::Exception&) {
    }
    return 0;
}
