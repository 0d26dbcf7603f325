#pragma once
// Tries a reader on the four quadrants of the image and then on its centre;
// the first result is returned in the coordinates of its crop.

#include "zxing/common/Reader.h"

namespace zxing::multi {

class ByQuadrantReader : public Reader {
public:
    // The delegate is not owned and must outlive this reader.
    explicit ByQuadrantReader(Reader& delegate);
    ~ByQuadrantReader() override;

    using Reader::decode;
    // The centre crop's failure reaches the caller.
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;

private:
    Reader& delegate;
};

}  // namespace zxing::multi
