#pragma once
// Reads every QR Code of an image: one detection pass finds all finder
// triples, and each sampled symbol is decoded on its own.
//
// The object has two counted bases (the reader and the multiple-barcode
// reader); hold it through handles of one of them only.

#include <vector>

#include "zxing/multi/MultipleBarcodeReader.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace zxing::multi {

class QRCodeMultiReader : public qrcode::QRCodeReader, public MultipleBarcodeReader {
public:
    QRCodeMultiReader();
    ~QRCodeMultiReader() override;

    using MultipleBarcodeReader::decodeMultiple;
    using qrcode::QRCodeReader::decode;
    // One result with text per decodable symbol (finder centres as points);
    // zxing::ReaderException "No code detected" when none decodes.
    std::vector<Ref<Result>> decodeMultiple(Ref<BinaryBitmap> image, DecodeHints hints) override;
};

}  // namespace zxing::multi
