// Data Matrix reader: grids of every symbol size into the decoder, and small
// grey pictures through detection and decoding. The reader may refuse
// with an exception; a range or length fault is a bug.

#include <iterator>
#include <stdexcept>

#include "FuzzSupport.h"
#include "zxing/common/Exception.h"
#include "zxing/datamatrix/DataMatrixReader.h"
#include "zxing/datamatrix/decoder/Decoder.h"

namespace {

// Rows and columns of every symbol size (square, then rectangular), plus a
// few that are none.
constexpr int kSizes[][2] = {{10, 10},  {12, 12},  {14, 14},  {16, 16},   {18, 18},   {20, 20},   {22, 22},
                             {24, 24},  {26, 26},  {32, 32},  {36, 36},   {40, 40},   {44, 44},   {48, 48},
                             {52, 52},  {64, 64},  {72, 72},  {80, 80},   {88, 88},   {96, 96},   {104, 104},
                             {120, 120}, {132, 132}, {144, 144}, {8, 18}, {8, 32},   {12, 26},   {12, 36},
                             {16, 36},  {16, 48},  {9, 9},    {11, 30},  {146, 146}, {2, 2}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    zovfuzz::strategyState(in);
    try {
        if (in.ConsumeBool()) {
            const auto& s = kSizes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSizes) - 1)];
            zxing::datamatrix::Decoder decoder;
            decoder.decode(zovfuzz::bitMatrix(in, s[1], s[0]));
        } else {
            const zxing::DecodeHints hints = zovfuzz::hints(in, zxing::DecodeHints::TWOD_HINT);
            zxing::Ref<zxing::BinaryBitmap> picture = zovfuzz::smallPicture(in);
            zxing::datamatrix::DataMatrixReader reader;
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
