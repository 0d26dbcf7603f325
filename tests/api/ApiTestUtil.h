#pragma once
// Helpers of the public API tests: temporary folders, pictures and pixel
// buffers made from rendered test symbols, and a counting region detector.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"
#include "support/Degrade.h"
#include "support/GreyImage.h"
#include "support/TempDir.h"
#include "zxing/RegionDetector.h"

namespace apitest {

using zovtest::TempDir;
// A grey image drawn into a white canvas at (left, top).
using zovtest::placeOnCanvas;

void writeFile(const std::string& path, const std::string& content);

platform::UIImagePtr toUIImage(const zovtest::GreyImage& img);

// A 4:2:0 frame whose luma is the image and whose chroma is neutral; rows of
// both planes carry `padding` extra bytes filled with `padByte`.
platform::CVPixelBufferPtr toBiPlanar(const zovtest::GreyImage& img, std::size_t padding = 0,
                                      std::uint8_t padByte = 0);

// A packed B, G, R, A frame (opaque) with `padding` extra bytes per row.
platform::CVPixelBufferPtr toBGRA(const zovtest::GreyImage& img, std::size_t padding = 0, std::uint8_t padByte = 0);

// R, G, B, A bytes of the image (opaque).
std::vector<std::uint8_t> toRGBABytes(const zovtest::GreyImage& img);

// A QR Code with the text, 4 pixels per module.
zovtest::GreyImage qrSymbol(const std::string& text, int moduleSize = 4);

// Records every detection the pipeline asks for: the sizes it saw, how many
// ran at once, and whether each ran on the decode queue. Answers with no
// region unless given a finder.
class RecordingDetector : public zxing::RegionDetector {
public:
    using Finder = std::function<zxing::RegionList(const zxing::SharedArray<char>&, int, int)>;

    explicit RecordingDetector(Finder finder = nullptr) : finder_(std::move(finder)) {}

    zxing::RegionList detect(const zxing::SharedArray<char>& grey, int width, int height, int multi,
                             bool third) override;

    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> offQueue{0};
    std::atomic<int> lastWidth{0};
    std::atomic<int> lastHeight{0};
    int holdMicroseconds = 0;

private:
    Finder finder_;
};

// Installs a detector for the test's scope.
class ScopedDetector {
public:
    explicit ScopedDetector(std::shared_ptr<zxing::RegionDetector> detector) {
        zxing::RegionDetector::setActive(std::move(detector));
    }
    ~ScopedDetector() { zxing::RegionDetector::setActive(nullptr); }
    ScopedDetector(const ScopedDetector&) = delete;
    ScopedDetector& operator=(const ScopedDetector&) = delete;
};

// One QR Code region per dark blob found in the left and the right half of
// the detection image.
zxing::RegionList halvesFinder(const zxing::SharedArray<char>& grey, int width, int height);

}  // namespace apitest
