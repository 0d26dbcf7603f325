#pragma once
// Writes short test videos with the FFmpeg libraries: Motion JPEG in an AVI
// file, one picture per scene held for a number of frames (each scene is
// encoded once and its packet repeated, which keeps 4K clips cheap).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/GreyImage.h"

namespace scantest {

struct VideoScene {
    zovtest::GreyImage picture;  // even width and height
    int frames = 1;
};

// Writes the scenes at 30 frames per second; false with `error` set when
// the file cannot be made. The frames numbered in `damaged` (from 0) are
// written as packets of the same length holding one repeated byte, which no
// decoder reads.
bool writeVideo(const std::string& path, const std::vector<VideoScene>& scenes, std::string& error,
                const std::set<int>& damaged = {});

// A picture of the given size, filled with `background`, with `symbol`
// pasted at its centre.
zovtest::GreyImage centredOn(int width, int height, const zovtest::GreyImage& symbol, std::uint8_t background = 255);

}  // namespace scantest
