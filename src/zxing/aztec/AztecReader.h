#pragma once
// The Aztec reader: binarises, finds the bull's eye, samples and decodes one
// symbol, trying the detector's other readings of its corners when the
// first does not decode, then all again reading the symbol as mirrored.
// Outside photo mode a symbol that is found but cannot be decoded gives a
// result without text that carries its four corners, so the camera can
// zoom in.

#include "zxing/aztec/decoder/Decoder.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Reader.h"
#include "zxing/common/Result.h"

namespace zxing::aztec {

class AztecReader : public Reader {
public:
    AztecReader();
    ~AztecReader() override;

    using Reader::decode;
    // Throws NotFoundException when nothing is located, or when a located
    // symbol cannot be decoded in photo mode.
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;

    Decoder& getDecoder() { return decoder; }

private:
    Decoder decoder;
};

}  // namespace zxing::aztec
