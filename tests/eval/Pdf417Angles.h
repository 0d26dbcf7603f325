#pragma once
// The PDF417 angle set of zovscan_eval: PDF417 symbols of a few sizes and
// error-correction levels, turned by any angle in the picture plane, seen
// in mild perspective, blurred, noised and JPEG-compressed, with modules of
// 2 to 4 pixels, in camera-sized scenes. Made at run time from a seed.

#include <cstdint>
#include <string>

namespace zoveval {

struct Pdf417AngleOptions {
    int perStep = 2;              // samples per angle step and module size
    uint32_t seed = 20261216u;
    bool camera = true;           // also camera mode, frame counts 0 to 5
    bool listFailures = false;    // one line per sample not read in photo mode or on a plain camera frame
    std::string dumpDir;          // those samples as PGM files
    // The region detector's PDF417 angles are put off by up to this many
    // degrees either way (uniformly, seeded): how the pipeline copes with a
    // rougher orientation model.
    double turnError = 0.0;
};

void runPdf417Angles(const Pdf417AngleOptions& options);

}  // namespace zoveval
