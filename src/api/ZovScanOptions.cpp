/*
 * Builds shared scan options; the factories that take a mask go through the setter, so the clamp
 * holds for them too.
 */
#include "api/ZovScanOptions.h"

#include <algorithm>

ZovScanOptionsPtr ZovScanOptions::create() { return std::make_shared<ZovScanOptions>(); }

ZovScanOptionsPtr ZovScanOptions::createWithScanFormatType(std::uint32_t scanFormatType) {
    return createWithScanFormatType(scanFormatType, false);
}

ZovScanOptionsPtr ZovScanOptions::createWithScanFormatType(std::uint32_t scanFormatType, bool photo) {
    ZovScanOptionsPtr options = create();
    options->setScanFormatType(scanFormatType);
    options->setPhotoMode(photo);
    return options;
}

void ZovScanOptions::setScanFormatType(std::uint32_t scanFormatType) {
    // A mask of 8192 is stored as 8191, where masking off the high bits would leave 0.
    scanFormatType_.store(std::min(scanFormatType, kAllFormats), std::memory_order_relaxed);
}
