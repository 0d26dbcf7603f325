/*
 * Keeps one process-wide table of reader factories, indexed by the numeric value of ReaderFamily
 * and filled with the built-in readers on first use. Registering, looking up and restoring take
 * the same mutex. A lookup hands out a copy of the factory, so the caller runs it after the lock
 * is released. ScopedReaderRegistration goes through the same calls to swap a factory and put the
 * old one back.
 */
#include "zxing/ReaderRegistry.h"

#include <array>
#include <mutex>
#include <utility>

#include "zxing/aztec/AztecReader.h"
#include "zxing/datamatrix/DataMatrixReader.h"
#include "zxing/oned/MultiFormatOneDReader.h"
#include "zxing/pdf417/PDF417Reader.h"
#include "zxing/qrcode/QRCodeReader.h"

namespace zxing {

namespace {

struct Registry {
    std::mutex lock;
    std::array<ReaderFactory, ReaderRegistry::kFamilies> factories;
};

// The families whose readers are linked into the pipeline library.
void registerBuiltIns(std::array<ReaderFactory, ReaderRegistry::kFamilies>& factories) {
    for (auto& f : factories) f = nullptr;
    factories[static_cast<int>(ReaderFamily::OneD)] = [](const DecodeHints& hints) {
        return Ref<Reader>(new oned::MultiFormatOneDReader(hints));
    };
    factories[static_cast<int>(ReaderFamily::QrCode)] = [](const DecodeHints&) {
        return Ref<Reader>(new qrcode::QRCodeReader());
    };
    factories[static_cast<int>(ReaderFamily::Aztec)] = [](const DecodeHints&) {
        return Ref<Reader>(new aztec::AztecReader());
    };
    factories[static_cast<int>(ReaderFamily::DataMatrix)] = [](const DecodeHints&) {
        return Ref<Reader>(new datamatrix::DataMatrixReader());
    };
    factories[static_cast<int>(ReaderFamily::Pdf417)] = [](const DecodeHints&) {
        return Ref<Reader>(new pdf417::PDF417Reader());
    };
}

// Built on the first call, which C++ makes thread-safe for a local static, and never deleted, so
// destructors running at program exit can still use it.
Registry& registry() {
    static Registry* instance = [] {
        auto* r = new Registry();
        registerBuiltIns(r->factories);
        return r;
    }();
    return *instance;
}

// Gives -1 for a value outside the table, such as a cast 5; registerFactory then does nothing and
// factory returns an empty function.
int indexOf(ReaderFamily family) {
    const int i = static_cast<int>(family);
    return (i >= 0 && i < ReaderRegistry::kFamilies) ? i : -1;
}

}  // namespace

void ReaderRegistry::registerFactory(ReaderFamily family, ReaderFactory factory) {
    const int i = indexOf(family);
    if (i < 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.factories[static_cast<std::size_t>(i)] = std::move(factory);
}

void ReaderRegistry::unregisterFactory(ReaderFamily family) { registerFactory(family, nullptr); }

ReaderFactory ReaderRegistry::factory(ReaderFamily family) {
    const int i = indexOf(family);
    if (i < 0) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.factories[static_cast<std::size_t>(i)];
}

bool ReaderRegistry::isRegistered(ReaderFamily family) { return static_cast<bool>(factory(family)); }

void ReaderRegistry::restoreBuiltIns() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    registerBuiltIns(r.factories);
}

// The initializer list fetches the old factory before the body replaces it. Nested scopes on one
// family must end in reverse order, or the last to end puts back a factory whose own scope is
// over.
ScopedReaderRegistration::ScopedReaderRegistration(ReaderFamily family, ReaderFactory factory)
    : family(family), previous(ReaderRegistry::factory(family)) {
    ReaderRegistry::registerFactory(family, std::move(factory));
}

ScopedReaderRegistration::~ScopedReaderRegistration() { ReaderRegistry::registerFactory(family, std::move(previous)); }

}  // namespace zxing
