#pragma once
// The Aztec reader: binarises, finds the bull's eye, samples and decodes one
// symbol, trying the detector's other readings of its corners when the
// first does not decode, then all again reading the symbol as mirrored.
// A small picture that gives no text is read again from an enlarged copy.
// Outside photo mode a symbol that is found but cannot be decoded gives a
// result without text that carries its four corners, so the camera can
// zoom in.

#include "zxing/aztec/decoder/Decoder.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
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
    // One attempt on one bit matrix, with the detector's other readings of
    // the corners; decode() tries again on an enlarged copy of a small
    // picture and reports the points to the hints' callback. The other
    // readings and the copy: in photos and camera frames with secondPriority
    // only (DecodeMultiCodes::mayTryHarder).
    Ref<Result> decodeBlackMatrix(const Ref<BitMatrix>& blackMatrix);

    Decoder decoder;
    // Whether the detector found a bull's eye during this decode.
    bool symbolLocated = false;
};

}  // namespace zxing::aztec
