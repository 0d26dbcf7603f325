#pragma once

// What the application asks a decode for: the barcode formats (the public
// format mask, bit 1 << zxing::BarcodeFormat per format) and whether the
// input is a still picture (photo mode) or a camera frame.
//
//   bit     1 AZTEC        128 EAN_13
//           2 CODABAR      256 ITF
//           4 CODE_39      512 PDF_417
//           8 CODE_93     1024 QR_CODE
//          16 CODE_128    2048 UPC_A
//          32 DATA_MATRIX 4096 UPC_E
//          64 EAN_8
//
// 8191 selects every format, and so does 0 (the decode bridge reads 0 as
// 8191; the options keep reading 0).

#include <atomic>
#include <cstdint>
#include <memory>

class ZovScanOptions;
using ZovScanOptionsPtr = std::shared_ptr<ZovScanOptions>;

class ZovScanOptions {
public:
    static constexpr std::uint32_t kAllFormats = 8191;

    // Mask 0 and camera mode.
    static ZovScanOptionsPtr create();
    static ZovScanOptionsPtr createWithScanFormatType(std::uint32_t scanFormatType);
    static ZovScanOptionsPtr createWithScanFormatType(std::uint32_t scanFormatType, bool photo);

    std::uint32_t scanFormatType() const { return scanFormatType_.load(std::memory_order_relaxed); }
    // Values above 8191 are clamped to 8191 (all formats), not masked.
    void setScanFormatType(std::uint32_t scanFormatType);

    bool photoMode() const { return photoMode_.load(std::memory_order_relaxed); }
    void setPhotoMode(bool photoMode) { photoMode_.store(photoMode, std::memory_order_relaxed); }

    ZovScanOptions() = default;

private:
    // Atomic so that an application thread may change the options while a
    // decode reads them; the decode sees either value.
    std::atomic<std::uint32_t> scanFormatType_{0};
    std::atomic<bool> photoMode_{false};
};
