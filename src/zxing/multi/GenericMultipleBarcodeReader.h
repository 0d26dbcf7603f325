#pragma once
// Finds several symbols with any single-symbol reader: after each find it
// searches the parts of the image left of, above, right of and below the
// symbol, up to five levels deep.

#include <vector>

#include "zxing/common/Reader.h"
#include "zxing/multi/MultipleBarcodeReader.h"

namespace zxing::multi {

class GenericMultipleBarcodeReader : public MultipleBarcodeReader {
public:
    // The delegate is not owned and must outlive this reader.
    explicit GenericMultipleBarcodeReader(Reader& delegate);
    ~GenericMultipleBarcodeReader() override;

    using MultipleBarcodeReader::decodeMultiple;
    // Every distinct result; zxing::ReaderException "No code detected" when
    // there is none.
    std::vector<Ref<Result>> decodeMultiple(Ref<BinaryBitmap> image, DecodeHints hints) override;

private:
    static Ref<Result> translateResultPoints(Ref<Result> result, int xOffset, int yOffset);
    void doDecodeMultiple(Ref<BinaryBitmap> image, DecodeHints hints, std::vector<Ref<Result>>& results, int xOffset,
                          int yOffset, int currentDepth);

    Reader& delegate;
    static const int MIN_DIMENSION_TO_RECUR = 100;
    static const int MAX_DEPTH = 4;
};

}  // namespace zxing::multi
