#pragma once
// Seeded photo-like scenes that stress the QR Code reader: dense codes
// (versions 20 to 40) photographed with curl, perspective, blur and JPEG
// compression, and photographed sheets printed with many small codes.
// Same seed and index, same scene.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/Degrade.h"
#include "support/GreyImage.h"

namespace zovtest {

// Draws `src` into `canvas` through `srcToDst`, touching only the pixels
// inside the mapped source (no background is painted).
void warpInto(GreyImage& canvas, const GreyImage& src, const Homography& srcToDst);

// The page bends about a vertical axis towards the camera: `depth` is the
// bulge at the middle as a share of the width, seen from `distance` times
// the width. The edges stay where they are; the middle grows a little and
// the rows bow.
GreyImage curl(const GreyImage& src, double depth, double distance = 2.5, uint8_t background = 255);

// Compresses and decompresses with libjpeg at `quality` (1..100).
GreyImage jpegRoundTrip(const GreyImage& src, int quality);

// A textured, unevenly lit table top.
GreyImage tableBackground(int width, int height, uint32_t seed);

struct DenseQrScene {
    GreyImage photo;
    std::string text;
    int version = 0;
    double module = 0.0;  // pixels per module before the degradations
    // The printed label the code lies on, in photo pixels.
    int labelX = 0, labelY = 0, labelWidth = 0, labelHeight = 0;
    std::string describe;  // the draws, for failure listings
};

// One phone photo (1.2 to 1.7 megapixels) of a QR Code of version 20 to 40
// filling about a third of it, modules of 2.5 to 5 pixels, with curl,
// perspective, blur, noise and JPEG. `gentle` keeps every degradation at
// its mildest (for tests); `version` and `module` (when not 0) replace the
// drawn ones.
DenseQrScene makeDenseQrScene(uint32_t seed, int index, bool gentle = false, int version = 0, double module = 0);

struct SheetScene {
    GreyImage photo;
    std::vector<std::string> texts;  // every code's text, distinct
};

struct SheetOptions {
    int width = 4000;  // the photo (12 megapixels by default)
    int height = 3000;
    int sheets = 0;  // 1 to 3; 0 draws it
    int rows = 5;    // codes per sheet: rows x columns
    int columns = 4;
    double minModule = 4.0;  // module size in photo pixels
    double maxModule = 6.0;
    bool jpeg = true;
};

// A photo of printed sheets lying on a table, each a grid of small QR
// Codes (versions 1 to 4) with a printed caption beside each.
SheetScene makeSheetScene(uint32_t seed, int index, const SheetOptions& options = {});

}  // namespace zovtest
