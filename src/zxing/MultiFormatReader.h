#pragma once
// The one reader the decode pipeline talks to. It keeps an ordered list of
// symbology readers chosen from the hints (taken from the ReaderRegistry,
// so a family without a registered reader is left out), asks them in turn
// and accepts the first acceptable result. On top of that it carries the
// image-variant ladders of one-dimensional (decodeOneD) and Data Matrix /
// Aztec (decodeTwoD) decoding.
//
// The pipeline creates a fresh reader for every attempt.

#include <functional>
#include <initializer_list>
#include <vector>

#include "zxing/ImageReuse.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Reader.h"
#include "zxing/common/Result.h"

namespace zxing {

class MultiFormatReader : public Reader {
public:
    int fullImageSize = 1080;  // target shorter side of full-image variants
    int cropSize = 500;        // target shorter side of region variants
    int smallCropSize = 250;   // target shorter side of the small region variants
    int tinyCropSize = 128;    // shorter side below which a photo-mode region is enlarged
    float minScaleFactor = 1.0f;
    std::vector<Ref<Reader>> readers;
    DecodeHints readerHints;

    MultiFormatReader() = default;
    ~MultiFormatReader() override;

    // setHints(DEFAULT_HINT), then decodeInternal.
    Ref<Result> decode(Ref<BinaryBitmap>& image) override;
    // setHints(hints), then decodeInternal.
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;
    // decodeInternal with the readers already set (DEFAULT_HINT when none).
    Ref<Result> decodeWithState(Ref<BinaryBitmap>& image);

    // Rebuilds the reader list: the one-dimensional reader first (last with
    // try-harder), then QR Code, Data Matrix, Aztec and PDF417, each when its
    // format is hinted and its family is registered; hints naming none of
    // them give every registered family.
    void setHints(const DecodeHints& hints);

    // Throws zxing::Exception "decodeInternal decode failed." when no reader
    // accepts the image. A PDF417 result without points is not trusted.
    Ref<Result> decodeInternal(Ref<BinaryBitmap> image);

    // One-dimensional ladder over the region (or, in photo mode without a
    // region, the whole image). A region that gives nothing is read along
    // sloping rows as well when the request may try harder (photos, every
    // other camera frame). Result points are the four corners of the bar
    // area in full-image coordinates. Throws ReaderException when nothing is
    // decoded.
    Ref<Result> decodeOneD(Ref<BinaryBitmap>& image, Ref<BinaryBitmap> region, DecodeHints hints,
                           Ref<ImageReuse>& cache);
    // Photo-mode whole-image form.
    Ref<Result> decodeOneD(Ref<BinaryBitmap>& image, DecodeHints hints, Ref<ImageReuse>& cache);

    // Data Matrix / Aztec ladder: on the region when one is given, else on
    // the whole image. Points are in full-image coordinates. Throws
    // ReaderException when no step gave a result.
    Ref<Result> decodeTwoD(Ref<BinaryBitmap>& image, Ref<BinaryBitmap>& hybridImage, Ref<BinaryBitmap> region,
                           DecodeHints hints, Ref<ImageReuse>& cache);
    Ref<Result> decodeTwoDUseDetRes(Ref<BinaryBitmap>& region, DecodeHints hints, Ref<ImageReuse>& cache);
    Ref<Result> decodeTwoDUseFullImg(Ref<BinaryBitmap>& image, Ref<BinaryBitmap>& hybridImage, DecodeHints hints,
                                     Ref<ImageReuse>& cache);

    // Row-spread tests of a one-dimensional result: spread is
    // |x0 - x1| / rowLength. checkResult: (spread < 0.55 and aspect > 1.5)
    // or spread < 0.3; checkResultZoom: spread < 0.75.
    bool checkResult(Ref<Result>& result, float rowLength, float aspect);
    bool checkResultZoom(Ref<Result>& result, float rowLength, float aspect);

    // Whether a band of three rows 6 or 12 pixels above or below the row the
    // result was read on gives the same text, with the readers as set.
    bool readAgainNearby(Ref<BinaryBitmap>& image, const Ref<Result>& result);
    // Reads the one-dimensional formats with a check character, UPC-E aside,
    // along rows of the given slopes; a text `accept` takes and that is read again
    // nearby comes back with its bar-area corners mapped through `factor`.
    // Empty when none is.
    Ref<Result> readAlongSlopes(const Ref<BinaryBitmap>& image, const DecodeHints& hints, float factor,
                                std::initializer_list<float> slopes,
                                const std::function<bool(const Ref<Result>&)>& accept);

private:
    // decodeInternal, with any exception taken as no result.
    Ref<Result> tryDecode(const Ref<BinaryBitmap>& image);
};

}  // namespace zxing
