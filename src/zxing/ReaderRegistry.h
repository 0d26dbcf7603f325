#pragma once
// Which symbology readers the multi-format reader can hand an image to.
//
// MultiFormatReader::setHints builds its reader list from the hints, family
// by family, in a fixed order (one-dimensional first or last depending on
// try-harder, then QR Code, Data Matrix, Aztec, PDF417). It asks this
// registry for each family it wants; a family without a factory is simply
// left out of the list. So adding a reader family is one registration, not
// an edit of the pipeline's ladders.
//
// Every family's reader is built in (registerBuiltIns() in
// ReaderRegistry.cpp). A caller may replace or remove one at start-up, or
// for a scope in tests:
//
//   zxing::ReaderRegistry::registerFactory(zxing::ReaderFamily::DataMatrix,
//       [](const zxing::DecodeHints& hints) { return zxing::Ref<zxing::Reader>(new ...); });
//
// Registering again replaces the factory. Registration is thread-safe, but a
// decode that is already running keeps the reader list it built.

#include <functional>

#include "zxing/common/Counted.h"
#include "zxing/common/DecodeHints.h"
#include "zxing/common/Reader.h"

namespace zxing {

enum class ReaderFamily {
    OneD = 0,    // UPC-E, UPC-A, EAN-13, EAN-8, Codabar, Code 39, Code 93, Code 128, ITF
    QrCode,      // QR_CODE
    DataMatrix,  // DATA_MATRIX
    Aztec,       // AZTEC
    Pdf417,      // PDF_417
};

// Makes a fresh reader for one multi-format reader; it receives the hints of
// that reader's setHints.
using ReaderFactory = std::function<Ref<Reader>(const DecodeHints& hints)>;

class ReaderRegistry {
public:
    static constexpr int kFamilies = 5;

    // Installs (or replaces) the factory of a family.
    static void registerFactory(ReaderFamily family, ReaderFactory factory);
    // Removes the family's factory, so its readers are no longer asked.
    static void unregisterFactory(ReaderFamily family);
    // The family's factory, or an empty function when none is registered.
    static ReaderFactory factory(ReaderFamily family);
    static bool isRegistered(ReaderFamily family);
    // Back to the built-in families only.
    static void restoreBuiltIns();
};

// Registers a factory for the lifetime of the object and puts back what was
// registered before (handy in tests and plug-ins).
class ScopedReaderRegistration {
public:
    ScopedReaderRegistration(ReaderFamily family, ReaderFactory factory);
    ~ScopedReaderRegistration();
    ScopedReaderRegistration(const ScopedReaderRegistration&) = delete;
    ScopedReaderRegistration& operator=(const ScopedReaderRegistration&) = delete;

private:
    ReaderFamily family;
    ReaderFactory previous;
};

}  // namespace zxing
