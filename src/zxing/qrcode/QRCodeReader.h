#pragma once
// The QR Code reader: binarises, detects, samples and decodes one symbol.
// A symbol that is found but cannot be decoded still gives a result without
// text (its four corners) when enough finder signatures show in the grid.

#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/DetectorResult.h"
#include "zxing/common/LuminanceSource.h"
#include "zxing/common/PerspectiveTransform.h"
#include "zxing/common/Reader.h"
#include "zxing/common/Result.h"
#include "zxing/qrcode/decoder/Decoder.h"

namespace zxing::qrcode {

class QRCodeReader : public Reader {
public:
    QRCodeReader();
    ~QRCodeReader() override;

    using Reader::decode;
    // Throws zxing::Exception "QRCodeReader decode exception" when no symbol
    // is located and "decode failed exception" when a located symbol can
    // neither be decoded nor reported as located.
    Ref<Result> decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) override;

    // Whether the 7-module finder signature is centred at module (x, y).
    static bool isFinderPattern(Ref<BitMatrix>& grid, int x, int y);
    // Module size measured along the diagonal from point (x, y).
    static float moduleSize(int* point, Ref<BitMatrix>& image);

    // Sets the strategy state's special-case flag for 805 x 805 sources.
    static void judgeImageCase(Ref<LuminanceSource>& source);
    // Pops the dimension stack and sets the square-filled flag when the
    // result covers most of a square source.
    static void judgeImageCase(Ref<LuminanceSource>& source, Ref<Result>& result);

    Decoder& getDecoder() { return decoder; }

private:
    // A second reading of a symbol the detector sampled but the decoder
    // could not read: sampled in the perspective its timing patterns show
    // (TimingPerspective), for the detector's module count and the sizes
    // next to it. Empty when the timing patterns do not show or no grid
    // decodes.
    // Both second readings report the grid they decoded through: its
    // transform and module count.
    Ref<DecoderResult> decodeByTimingPatterns(Ref<BitMatrix> matrix, Ref<DetectorResult>& found,
                                              const DecodeHints& hints, Ref<PerspectiveTransform>& used,
                                              int& usedDimension);
    // A third reading of a symbol the detector sampled but the decoder
    // could not read: the fourth corner placed in perspective from the
    // finders' apparent sizes, then moved by whole modules around that, and
    // neighbouring module counts. Empty when none decodes.
    Ref<DecoderResult> decodeSeenAtAnAngle(Ref<BitMatrix> matrix, Ref<DetectorResult>& found, const DecodeHints& hints,
                                           Ref<PerspectiveTransform>& used, int& usedDimension);
    // The grid sampled through transform, decoded when it shows two finder
    // signatures at least; empty otherwise. A grid that decodes is reported
    // in used and usedDimension.
    Ref<DecoderResult> decodeThrough(Ref<BitMatrix>& matrix, Ref<PerspectiveTransform>& transform, int dimension,
                                     const DecodeHints& hints, Ref<PerspectiveTransform>& used, int& usedDimension);
    // A fourth reading of a large symbol (version 7 or more) the detector
    // sampled but the decoder could not read: sampled piece by piece between
    // its alignment patterns (AlignmentGrid), which follows a bent or
    // strongly foreshortened symbol. The detector's module count and the
    // sizes next to it; empty when none decodes.
    Ref<DecoderResult> decodeByAlignmentGrid(Ref<BitMatrix> matrix, Ref<DetectorResult>& found,
                                             const DecodeHints& hints, Ref<PerspectiveTransform>& used,
                                             int& usedDimension, Ref<LuminanceSource> grey);
    // How many of a grid's three finder corners look like finder patterns.
    static int finderSignatures(Ref<BitMatrix>& grid);

    Decoder decoder;
};

}  // namespace zxing::qrcode
