// What loading a 12-megapixel JPEG photo costs before any search: the luma
// the loader decodes (all that photo decoding reads), and the colour pixels
// as well, decoded on first use. The photo
// is made in memory: a colour gradient with texture and sensor noise,
// quality 90, upright (orientation 1) or stored turned (EXIF 6).
//
// Usage: photo_load_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/Image.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::vector<std::uint8_t> makePhoto(int orientation) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation != 1) {
        const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0,
                                     0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::uint32_t state = 11;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 28) - 8;
            const int texture = ((x / 9 + y / 13) % 5 == 0) ? -30 : 0;
            const int g = 60 + 120 * x / kWidth + 40 * y / kHeight + texture + noise;
            row[3 * static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(std::clamp(g + 20, 0, 255));
            row[3 * static_cast<std::size_t>(x) + 1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
            row[3 * static_cast<std::size_t>(x) + 2] = static_cast<std::uint8_t>(std::clamp(g - 25, 0, 255));
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

const std::vector<std::uint8_t>& photo(int orientation) {
    static const std::vector<std::uint8_t> upright = makePhoto(1);
    static const std::vector<std::uint8_t> turned = makePhoto(6);
    return orientation == 1 ? upright : turned;
}

// The loader's work for photo decoding: the luma, upright.
void BM_LoadLuma(benchmark::State& state) {
    const std::vector<std::uint8_t>& data = photo(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        platform::UIImagePtr image = platform::UIImage::imageWithData(data);
        benchmark::DoNotOptimize(image->luma().data());
    }
}
BENCHMARK(BM_LoadLuma)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// The same picture with its colour pixels asked for (what every photo cost
// before the luma was decoded alone).
void BM_LoadColour(benchmark::State& state) {
    const std::vector<std::uint8_t>& data = photo(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        platform::UIImagePtr image = platform::UIImage::imageWithData(data);
        benchmark::DoNotOptimize(image->rgba().data());
    }
}
BENCHMARK(BM_LoadColour)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
