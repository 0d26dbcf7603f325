// PDF417 reader: codeword lists (values 0..928, any error-correction level)
// through correction and bit-stream decoding, module matrices through the
// bit-matrix codeword parser, and small grey pictures through detection and
// decoding, with and without the pure-barcode path. A refusal is an
// exception; a range or length fault is a bug.

#include <string>

#include <stdexcept>

#include "FuzzSupport.h"
#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417Reader.h"
#include "zxing/pdf417/PDF417ScanningDecoder.h"
#include "zxing/pdf417/decoder/BitMatrixParser.h"
#include "zxing/pdf417/decoder/DecodedBitStreamParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    zovfuzz::strategyState(in);
    try {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            // A whole symbol's codewords: the length descriptor first.
            const int count = in.ConsumeIntegralInRange<int>(1, 928);
            const int ecLevel = in.ConsumeIntegralInRange<int>(0, 8);
            zxing::ArrayRef<int> codewords(count);
            for (int i = 0; i < count; ++i) codewords[i] = in.ConsumeIntegralInRange<int>(0, 928);
            if (in.ConsumeBool()) codewords[0] = count;
            const int erasureCount = in.ConsumeIntegralInRange<int>(0, 8);
            zxing::ArrayRef<int> erasures(erasureCount);
            for (int i = 0; i < erasureCount; ++i) erasures[i] = in.ConsumeIntegralInRange<int>(0, count - 1);
            zxing::PDF417ScanningDecoder::decodeCodewords(codewords, ecLevel, erasures, zxing::DecodeHints::PDF417_HINT);
            break;
        }
        case 1: {
            // The bit-stream decoder alone, on any codewords.
            const int count = in.ConsumeIntegralInRange<int>(1, 928);
            zxing::ArrayRef<int> codewords(count);
            for (int i = 0; i < count; ++i) codewords[i] = in.ConsumeIntegralInRange<int>(0, 928);
            codewords[0] = count;
            zxing::pdf417::DecodedBitStreamParser::decode(codewords, std::to_string(in.ConsumeIntegralInRange(0, 8)));
            break;
        }
        case 2: {
            const int width = in.ConsumeIntegralInRange<int>(1, 600);
            const int height = in.ConsumeIntegralInRange<int>(1, 100);
            zxing::Ref<zxing::pdf417::decoder::BitMatrixParser> parser(
                new zxing::pdf417::decoder::BitMatrixParser(zovfuzz::bitMatrix(in, width, height)));
            parser->readCodewords();
            break;
        }
        default: {
            const zxing::DecodeHints hints = zovfuzz::hints(in, zxing::DecodeHints::PDF417_HINT);
            const bool several = in.ConsumeBool();
            zxing::Ref<zxing::BinaryBitmap> picture = zovfuzz::smallPicture(in, 240);
            zxing::pdf417::PDF417Reader reader;
            if (several)
                reader.decodeM(picture, hints);
            else
                reader.decode(picture, hints);
            break;
        }
        }
    } catch (const std::logic_error&) {
        __builtin_trap();  // a range or length fault inside the reader
    } catch (const std::exception&) {
        // The readers' refusals: the decode-core family, the image
        // library's exceptions and the bare std::exception of some decoders.
    }
    return 0;
}
