#pragma once
// The PDF417 reader: detection (with the 180-degree retry), then the
// scanning decoder on the codeword area of each symbol found; a small
// picture in which a symbol was found but not read is read again from an
// enlarged copy.

#include "zxing/common/Array.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Reader.h"
#include "zxing/common/Result.h"
#include "zxing/pdf417/detector/PDF417DetectorResult.h"

namespace zxing {
namespace pdf417 {

class PDF417Reader : public Reader {
public:
    // With empty hints (word 0, no callback); the hints are not consulted.
    Ref<Result> decode(Ref<BinaryBitmap>& image) override;
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;
    // One result per detected symbol.
    ArrayRef<Ref<Result>> decodeM(Ref<BinaryBitmap>& image, const DecodeHints& hints);
    void reset() {}

    static int getMaxWidth(Ref<ResultPoint> p1, Ref<ResultPoint> p2);
    static int getMinWidth(Ref<ResultPoint> p1, Ref<ResultPoint> p2);
    static int getMaxCodewordWidth(const PDF417Vertices& p);
    static int getMinCodewordWidth(const PDF417Vertices& p);

    // Pure-barcode extraction (line-sampling path): the module matrix of an
    // unrotated, unskewed symbol, from its black extent. Throw
    // NotFoundException.
    static Ref<BitMatrix> extractPureBits(Ref<BitMatrix> image);
    static int moduleSize(const SmartArray<int>& leftTopBlack, Ref<BitMatrix> image);
    static int findPatternStart(int x, int y, Ref<BitMatrix> image);
    static int findPatternEnd(int x, int y, Ref<BitMatrix> image);

private:
    // Whether the detector found a symbol during this decode.
    bool symbolLocated = false;
};

}  // namespace pdf417
}  // namespace zxing
