#pragma once
// The Data Matrix (ECC 200) reader: detects, samples and decodes one symbol;
// a small picture that gives no text is read again from an enlarged copy.
// Outside photo mode a symbol that is found but cannot be decoded still
// gives a result without text (its four corners) when it looks square, so
// the camera can zoom towards it.

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Reader.h"
#include "zxing/common/Result.h"
#include "zxing/datamatrix/decoder/Decoder.h"

namespace zxing::datamatrix {

class DataMatrixReader : public Reader {
public:
    DataMatrixReader();
    ~DataMatrixReader() override;

    using Reader::decode;
    // Hints are not read. Detection failures leave as NotFoundException; a
    // located symbol that cannot be decoded gives the located result or a
    // std::runtime_error (not a decode-core exception).
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;

    Decoder& getDecoder() { return decoder; }

    // What a located symbol that did not decode gives: outside photo mode,
    // once this reader's decoder has read a version, a result without text
    // carrying the corners (top-left, bottom-left, bottom-right, top-right)
    // when the left and top sides differ by less than a tenth of the left
    // side; otherwise a std::runtime_error.
    static Ref<Result> locatedResult(const ArrayRef<Ref<ResultPoint>>& points, bool versionRead);

private:
    // The picture's black matrix with the fallbacks below; decode() then
    // tries an enlarged copy of a small picture.
    Ref<Result> decodeBlackMatrix(const Ref<BitMatrix>& matrix);
    // One attempt on one bit matrix; decodeBlackMatrix() tries again on a copy
    // without the dark areas that touch the border, then on copies holding
    // only one dark area (the symbol's own, on a textured surface), and
    // decode() on an enlarged copy: in photos and camera frames with
    // secondPriority only (DecodeMultiCodes::mayTryHarder).
    Ref<Result> decodeMatrix(const Ref<BitMatrix>& matrix);

    Decoder decoder;
    // Whether the detector found a symbol's corners during this decode.
    bool symbolLocated = false;
};

}  // namespace zxing::datamatrix
