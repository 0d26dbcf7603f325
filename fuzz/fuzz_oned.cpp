// One-dimensional readers: bit rows straight into each row decoder, and
// small grey pictures through the row scanning of the combined reader with
// any selection of linear formats. A refusal is an exception.

#include <memory>

#include <stdexcept>

#include "FuzzSupport.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/common/BitArray.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/CodaBarReader.h"
#include "zxing/oned/Code128Reader.h"
#include "zxing/oned/Code39Reader.h"
#include "zxing/oned/Code93Reader.h"
#include "zxing/oned/EAN13Reader.h"
#include "zxing/oned/EAN8Reader.h"
#include "zxing/oned/ITFReader.h"
#include "zxing/oned/MultiFormatOneDReader.h"
#include "zxing/oned/UPCAReader.h"
#include "zxing/oned/UPCEReader.h"

namespace {

constexpr zxing::BarcodeFormat kLinear[] = {
    zxing::BarcodeFormat::CODABAR, zxing::BarcodeFormat::CODE_39, zxing::BarcodeFormat::CODE_93,
    zxing::BarcodeFormat::CODE_128, zxing::BarcodeFormat::EAN_8,  zxing::BarcodeFormat::EAN_13,
    zxing::BarcodeFormat::ITF,      zxing::BarcodeFormat::UPC_A,  zxing::BarcodeFormat::UPC_E};

zxing::Ref<zxing::oned::OneDReader> rowReader(int which) {
    using namespace zxing::oned;
    switch (which) {
    case 0: return zxing::Ref<OneDReader>(new CodaBarReader());
    case 1: return zxing::Ref<OneDReader>(new Code39Reader());
    case 2: return zxing::Ref<OneDReader>(new Code93Reader());
    case 3: return zxing::Ref<OneDReader>(new Code128Reader());
    case 4: return zxing::Ref<OneDReader>(new EAN8Reader());
    case 5: return zxing::Ref<OneDReader>(new EAN13Reader());
    case 6: return zxing::Ref<OneDReader>(new ITFReader());
    case 7: return zxing::Ref<OneDReader>(new UPCAReader());
    default: return zxing::Ref<OneDReader>(new UPCEReader());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    zovfuzz::strategyState(in);
    try {
        zxing::DecodeHints hints;
        const auto formats = in.ConsumeIntegral<std::uint16_t>();
        for (int i = 0; i < 9; ++i)
            if (formats & (1 << i)) hints.addFormat(kLinear[i]);
        hints.setTryHarder(in.ConsumeBool());
        if (in.ConsumeBool()) {
            zxing::Ref<zxing::oned::OneDReader> reader = rowReader(in.ConsumeIntegralInRange<int>(0, 8));
            const int length = in.ConsumeIntegralInRange<int>(1, 2000);
            const int rowNumber = in.ConsumeIntegralInRange<int>(0, 1000);
            zxing::Ref<zxing::BitArray> row(new zxing::BitArray(length));
            // Run lengths: alternate light and dark runs of 1..16 pixels.
            int x = 0;
            bool dark = in.ConsumeBool();
            while (x < length && in.remaining_bytes() > 0) {
                const int run = 1 + in.ConsumeIntegralInRange<int>(0, 15);
                for (int i = 0; i < run && x < length; ++i, ++x)
                    if (dark) row->set(x);
                dark = !dark;
            }
            reader->decodeRow(rowNumber, row, hints);
        } else {
            zxing::Ref<zxing::BinaryBitmap> picture = zovfuzz::smallPicture(in, 400);
            zxing::oned::MultiFormatOneDReader reader(hints);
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
