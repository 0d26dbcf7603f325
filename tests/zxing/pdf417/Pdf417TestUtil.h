/*
 * Gives the PDF417 tests one short path from a grey image to a decoded text or an exception
 * message. Images made with pdfOptions go to readPdf417, whose result textOf turns into a string,
 * while messageOf wraps calls that are expected to throw.
 */
#pragma once
// Helpers for the PDF417 reader tests: Zint renders through the binarizer
// into the reader.

#include <exception>
#include <functional>
#include <string>

#include "support/Degrade.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/Result.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/pdf417/PDF417Reader.h"
#include "zxing/pipeline/ReaderTestSupport.h"

namespace pdf417test {

using readertest::bitmapOf;

inline zxing::Ref<zxing::Result> readPdf417(const zovtest::GreyImage& img, bool hybrid = true) {
    // True selects the hybrid binarizer and false the global histogram one.
    zxing::Ref<zxing::BinaryBitmap> bitmap = bitmapOf(img, hybrid);
    zxing::pdf417::PDF417Reader reader;
    return reader.decode(bitmap, zxing::DecodeHints::PDF417_HINT);
}

// What f throws, as its message; "<no exception>" when it returns.
inline std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        // The message is copied into a string before the exception is destroyed. Anything not
        // derived from std::exception passes through to the caller.
        return e.what();
    }
    return "<no exception>";
}

inline zxing::Ref<zxing::ResultPoint> pt(float x, float y) {
    return zxing::Ref<zxing::ResultPoint>(new zxing::ResultPoint(x, y));
}

inline std::string textOf(const zxing::Ref<zxing::Result>& r) {
    // The placeholder keeps a failed read distinct from a symbol whose text is empty.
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
