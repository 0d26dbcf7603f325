#pragma once
// Helpers for the PDF417 reader tests: Zint renders through the binarizer
// into the reader.

#include <string>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/GlobalHistogramBinarizer.h"
#include "zxing/common/HybridBinarizer.h"
#include "zxing/common/PlanarYUVLuminanceSource.h"
#include "zxing/common/Result.h"
#include "zxing/pdf417/PDF417Reader.h"

namespace pdf417test {

inline zxing::Ref<zxing::BinaryBitmap> bitmapOf(const zovtest::GreyImage& img, bool hybrid = true) {
    zxing::Ref<zxing::LuminanceSource> source(new zxing::PlanarYUVLuminanceSource(
        zovtest::toSmartArray(img), img.width, img.height, 0, 0, img.width, img.height, false));
    zxing::Ref<zxing::Binarizer> binarizer;
    if (hybrid)
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::HybridBinarizer(source));
    else
        binarizer = zxing::Ref<zxing::Binarizer>(new zxing::GlobalHistogramBinarizer(source));
    return zxing::Ref<zxing::BinaryBitmap>(new zxing::BinaryBitmap(binarizer));
}

inline zxing::Ref<zxing::Result> readPdf417(const zovtest::GreyImage& img, bool hybrid = true) {
    zxing::Ref<zxing::BinaryBitmap> bitmap = bitmapOf(img, hybrid);
    zxing::pdf417::PDF417Reader reader;
    return reader.decode(bitmap, zxing::DecodeHints::PDF417_HINT);
}

inline std::string textOf(const zxing::Ref<zxing::Result>& r) {
    return r.empty() || r->getText().empty() ? std::string("<no text>") : r->getText()->getText();
}

inline zovtest::RenderOptions pdfOptions(int moduleSize = 3, int columns = 0, int level = -1) {
    zovtest::RenderOptions o;
    o.moduleSize = moduleSize;
    o.pdf417Columns = columns;
    o.pdf417EcLevel = level;
    o.quietZone = 2;
    return o;
}

}  // namespace pdf417test
