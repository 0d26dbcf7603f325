// QR Code reader: module matrices of every version straight into the
// decoder, and small grey pictures through detection and decoding. A reader
// may refuse with an exception; a range or length fault is a bug.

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
    } catch (const std::logic_error&) {
        __builtin_trap();  // a range or length fault inside the reader
    } catch (const std::exception&) {
        // The readers' refusals: the decode-core family, the image
        // library's exceptions and the bare std::exception of some decoders.
    }
    return 0;
}
