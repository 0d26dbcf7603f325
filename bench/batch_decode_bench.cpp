// A batch of 20 photo-like pictures of 1920 x 1080 decoded one after another
// through the public picture entry, as `zovscan decode` does with many files:
// QR Codes of several versions, EAN-13, Code 128 and Data Matrix symbols on
// white cards, turned, tilted, blurred and noised on a textured desk under
// warm light, and some pictures without any code.
//
// Besides the time per photo, each benchmark reports the system time and the
// page faults per photo (from getrusage), which show whether a request
// faults in fresh buffers.
//
//   BM_LoadAndDecodeBatch PNG bytes loaded, then decoded (the tool's road)
//   BM_LoadBatch          the loading alone
//   BM_DecodeBatch        pictures already in memory (the decode requests)

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/ZovBitMap.h"
#include "api/ZovScanOptions.h"
#include "platform/Image.h"
#include "support/Degrade.h"
#include "support/GreyImage.h"
#include "support/SymbolRenderer.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPhotos = 20;

struct Scene {
    zovtest::Symbology symbology;
    std::string text;
    int moduleSize;  // 0: no code in the picture
    double degrees, yaw, pitch;
};

// A textured desk under a lighting gradient, with grain.
zovtest::GreyImage desk(uint32_t seed) {
    zovtest::GreyImage img(kWidth, kHeight);
    uint32_t state = seed;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int v = 95 + (60 * x) / kWidth + (40 * y) / kHeight;
            v += static_cast<int>(12.0 * std::sin(x * 0.021 + y * 0.013) + 8.0 * std::sin(y * 0.047));
            if (((x + 3 * y) / 90) % 7 == 0) v -= 20;
            state = state * 1664525u + 1013904223u;
            v += static_cast<int>(state >> 28) - 8;
            img.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    return img;
}

zovtest::GreyImage photoGrey(const Scene& scene, uint32_t seed) {
    zovtest::GreyImage canvas = desk(seed);
    if (scene.moduleSize > 0) {
        zovtest::RenderOptions opt;
        opt.moduleSize = scene.moduleSize;
        opt.quietZone = zovtest::defaultQuietZone(scene.symbology);
        opt.light = 232;  // a card, not paper white
        opt.dark = 30;
        zovtest::GreyImage card = zovtest::renderSymbol(scene.symbology, scene.text, opt);
        card = zovtest::pad(card, 4 * scene.moduleSize, 232);
        card = zovtest::rotate(card, scene.degrees, 1);
        card = zovtest::tilt(card, scene.yaw, scene.pitch, 3.0, 1);
        // Value 1 marks the background the card does not cover.
        const int left = (kWidth - card.width) / 2 + static_cast<int>(seed % 200) - 100;
        const int top = (kHeight - card.height) / 2 + static_cast<int>(seed % 120) - 60;
        for (int y = 0; y < card.height; ++y)
            for (int x = 0; x < card.width; ++x) {
                const int cx = left + x, cy = top + y;
                if (!canvas.contains(cx, cy) || card.at(x, y) <= 1) continue;
                canvas.at(cx, cy) = card.at(x, y);
            }
    }
    canvas = zovtest::gaussianBlur(canvas, 0.8);
    return zovtest::addNoise(canvas, 3.0, seed);
}

// An opaque colour picture of the grey scene under warm light.
platform::UIImagePtr colourPicture(const zovtest::GreyImage& grey) {
    std::vector<uint8_t> rgba(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height) * 4);
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
        const int g = grey.pixels[i];
        rgba[4 * i] = static_cast<uint8_t>(std::min(255, g + 6));
        rgba[4 * i + 1] = static_cast<uint8_t>(g);
        rgba[4 * i + 2] = static_cast<uint8_t>(g * 88 / 100);
        rgba[4 * i + 3] = 255;
    }
    return platform::UIImage::fromRGBA(std::move(rgba), grey.width, grey.height);
}

const std::vector<Scene>& scenes() {
    using zovtest::Symbology;
    static const std::vector<Scene> all = {
        {Symbology::QrCode, "https://zovscan.example/batch/1", 7, 8, 5, 3},
        {Symbology::Ean13, "5901234123457", 4, -6, 0, 8},
        {Symbology::QrCode, "WIFI:S:zovscan-lab;T:WPA;P:correct horse battery staple;;", 6, 31, -6, 4},
        {Symbology::QrCode, "", 0, 0, 0, 0},
        {Symbology::Code128, "ZOV-BATCH-0005", 3, 3, 4, -5},
        {Symbology::QrCode, std::string(120, 'Q') + " version ten-ish payload", 5, 52, 6, 6},
        {Symbology::DataMatrix, "DM batch photo 7", 7, 12, -5, 5},
        {Symbology::QrCode, "tel:+15550100", 9, -17, 3, -6},
        {Symbology::Ean13, "4006381333931", 5, 2, -8, 0},
        {Symbology::QrCode, "", 0, 0, 0, 0},
        {Symbology::QrCode, std::string(260, '7'), 4, 23, -4, 5},
        {Symbology::Code128, "PARCEL 000123456789", 3, -9, 6, 4},
        {Symbology::QrCode, "MECARD:N:Batch,Photo;TEL:5550100;EMAIL:batch@zovscan.example;;", 6, 68, 5, -4},
        {Symbology::Ean13, "9780201379624", 4, 14, 0, -7},
        {Symbology::QrCode, "", 0, 0, 0, 0},
        {Symbology::QrCode, "https://zovscan.example/batch/16?with=a&longer=query&string=here", 5, -38, -6, -3},
        {Symbology::DataMatrix, "0123456789ABCDEF", 8, -4, 4, 4},
        {Symbology::QrCode, "small", 10, 4, 0, 0},
        {Symbology::Code128, "BATCH19", 4, 0, 10, 0},
        {Symbology::QrCode, std::string(400, 'z'), 4, 12, 4, -4},
    };
    return all;
}

platform::UIImagePtr picture(int i) {
    return colourPicture(photoGrey(scenes()[static_cast<std::size_t>(i)], 11 + 7919 * static_cast<uint32_t>(i + 1)));
}

// The encoded files only: the process holds no decoded picture between
// requests, as the command-line tool does not.
const std::vector<std::vector<uint8_t>>& pngFiles() {
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kPhotos; ++i) out.push_back(picture(i)->pngData());
        return out;
    }();
    return all;
}

const std::vector<platform::UIImagePtr>& pictures() {
    static const std::vector<platform::UIImagePtr> all = [] {
        std::vector<platform::UIImagePtr> out;
        for (int i = 0; i < kPhotos; ++i) out.push_back(picture(i));
        return out;
    }();
    return all;
}

struct Usage {
    double systemSeconds;
    long minorFaults;
};

Usage usageNow() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) * 1e-6, u.ru_minflt};
}

// Runs `one` on every photo per iteration and reports per-photo figures.
template <typename One>
void runBatch(benchmark::State& state, One one) {
    int decoded = 0;
    const Usage before = usageNow();
    for (auto _ : state) {
        for (int i = 0; i < kPhotos; ++i) decoded += one(i) ? 1 : 0;
    }
    const Usage after = usageNow();
    const double photos = static_cast<double>(state.iterations()) * kPhotos;
    state.SetItemsProcessed(static_cast<int64_t>(photos));
    state.counters["sys_ms_per_photo"] = 1000.0 * (after.systemSeconds - before.systemSeconds) / photos;
    state.counters["faults_per_photo"] = static_cast<double>(after.minorFaults - before.minorFaults) / photos;
    state.counters["decoded_per_batch"] = static_cast<double>(decoded) / static_cast<double>(state.iterations());
}

bool decodes(const platform::UIImagePtr& picture) {
    static const ZovScanOptionsPtr options = ZovScanOptions::createWithScanFormatType(0, true);
    ResultDictPtr result = ZovBitMap::bitMapForImage(picture, options);
    benchmark::DoNotOptimize(result);
    return result && !result->getString("text").value_or("").empty();
}

void BM_DecodeBatch(benchmark::State& state) {
    pictures();
    runBatch(state, [](int i) { return decodes(pictures()[static_cast<std::size_t>(i)]); });
}

void BM_LoadAndDecodeBatch(benchmark::State& state) {
    pngFiles();
    runBatch(state, [](int i) {
        const auto& bytes = pngFiles()[static_cast<std::size_t>(i)];
        return decodes(platform::UIImage::imageWithData(bytes));
    });
}

void BM_LoadBatch(benchmark::State& state) {
    pngFiles();
    runBatch(state, [](int i) {
        platform::UIImagePtr picture = platform::UIImage::imageWithData(pngFiles()[static_cast<std::size_t>(i)]);
        benchmark::DoNotOptimize(picture);
        return false;
    });
}

// Loading first: the later benchmark keeps every decoded picture in memory.
BENCHMARK(BM_LoadAndDecodeBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DecodeBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
