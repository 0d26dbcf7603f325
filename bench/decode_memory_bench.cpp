// Memory of decoding: loads a picture, decodes it through the public entry
// point again and again, and prints the resident set size along the way and
// the peak. A steady resident size over many rounds shows that nothing of a
// decode stays behind.
//
//   decode_memory_bench PICTURE [ROUNDS]   (default 10000 rounds)
//
// For the peak of one decode of a large picture run it with ROUNDS 1 under
// /usr/bin/time -v.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "api/ZovBitMap.h"
#include "api/ZovScanOptions.h"
#include "platform/Image.h"

namespace {

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PICTURE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const long rounds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10000;
    platform::Error error;
    const platform::UIImagePtr image = platform::UIImage::imageWithContentsOfFile(argv[1], &error);
    if (!image) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error.description.c_str());
        return 1;
    }
    std::printf("picture %dx%d, loaded: rss %ld kB, peak %ld kB\n", image->width(), image->height(),
                residentKilobytes(), peakKilobytes());
    const ZovScanOptionsPtr options = ZovScanOptions::createWithScanFormatType(0, true);
    long found = 0;
    for (long round = 1; round <= rounds; ++round) {
        if (ZovBitMap::bitMapForImage(image, options)) ++found;
        if (round == 1 || round == 10 || round % 1000 == 0 || round == rounds)
            std::printf("round %ld: rss %ld kB, peak %ld kB, decoded %ld\n", round, residentKilobytes(),
                        peakKilobytes(), found);
    }
    return 0;
}
