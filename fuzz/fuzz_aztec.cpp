// Aztec reader: sampled grids with any mode message (compact or full, any
// layer and block count) into the decoder, and small grey pictures through
// detection and decoding. A refusal is an
// exception; a range or length fault is a bug.

#include <stdexcept>

#include "FuzzSupport.h"
#include "zxing/aztec/AztecReader.h"
#include "zxing/aztec/decoder/Decoder.h"
#include "zxing/common/Exception.h"
#include "zxing/common/ResultPoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    zovfuzz::strategyState(in);
    try {
        if (in.ConsumeBool()) {
            const bool compact = in.ConsumeBool();
            // Whatever a mode message can say; the grid has the size the
            // detector would sample for that layer count.
            const int layers = in.ConsumeIntegralInRange<int>(1, compact ? 4 : 32);
            const int blocks = in.ConsumeIntegralInRange<int>(1, compact ? 64 : 2048);
            int dimension = compact ? 11 + 4 * layers : 14 + 4 * layers;
            if (!compact) dimension += 1 + 2 * ((dimension / 2 - 1) / 15);
            zxing::ArrayRef<zxing::Ref<zxing::ResultPoint>> corners(4);
            for (int i = 0; i < 4; ++i)
                corners[i] = zxing::Ref<zxing::ResultPoint>(new zxing::ResultPoint(
                    static_cast<float>((i & 1) * dimension), static_cast<float>((i >> 1) * dimension)));
            zxing::Ref<zxing::BitMatrix> bits = zovfuzz::bitMatrix(in, dimension, dimension);
            zxing::Ref<zxing::aztec::AztecDetectorResult> located(
                new zxing::aztec::AztecDetectorResult(bits, corners, compact, blocks, layers));
            zxing::aztec::Decoder decoder;
            decoder.decode(located);
        } else {
            const zxing::DecodeHints hints = zovfuzz::hints(in, zxing::DecodeHints::TWOD_HINT);
            zxing::Ref<zxing::BinaryBitmap> picture = zovfuzz::smallPicture(in);
            zxing::aztec::AztecReader reader;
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
