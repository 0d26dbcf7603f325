// Makes the pictures and clips of the zovscan tool tests from code pictures
// that `zovscan generate` wrote:
//
//   zovscan_test_media place OUT.png WxH PICTURE X Y
//       PICTURE pasted at (X, Y) on a white W x H picture
//   zovscan_test_media clip OUT.avi WxH [--damage N,N...] PICTURE:FRAMES...
//       a Motion JPEG clip at 30 frames per second, each PICTURE centred on a
//       white W x H frame for FRAMES frames; the frames numbered (from 0) in
//       --damage are written as packets that no decoder reads
//
// Pictures are taken as grey. Exit status 0, or 1 with a message.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VideoWriter.h"
#include "platform/Image.h"
#include "support/GreyImage.h"

namespace {

std::optional<zovtest::GreyImage> readGrey(const std::string& path) {
    platform::Error error;
    const platform::UIImagePtr image = platform::UIImage::imageWithContentsOfFile(path, &error);
    if (!image) {
        std::cerr << "zovscan_test_media: cannot read '" << path << "': " << error.description << "\n";
        return std::nullopt;
    }
    zovtest::GreyImage grey(image->width(), image->height());
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            const std::uint8_t* p = image->pixel(x, y);
            grey.at(x, y) = static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
        }
    return grey;
}

bool parseSize(const std::string& s, int& w, int& h) {
    const std::size_t x = s.find('x');
    if (x == std::string::npos) return false;
    w = std::atoi(s.substr(0, x).c_str());
    h = std::atoi(s.substr(x + 1).c_str());
    return w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

int fail(const std::string& message) {
    std::cerr << "zovscan_test_media: " << message << "\n";
    return 1;
}

void paste(zovtest::GreyImage& canvas, const zovtest::GreyImage& picture, int ox, int oy) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (canvas.contains(ox + x, oy + y)) canvas.at(ox + x, oy + y) = picture.at(x, y);
}

int place(const std::vector<std::string>& args) {
    int w = 0, h = 0;
    if (args.size() != 5 || !parseSize(args[1], w, h)) return fail("usage: place OUT.png WxH PICTURE X Y");
    const std::optional<zovtest::GreyImage> picture = readGrey(args[2]);
    if (!picture) return 1;
    zovtest::GreyImage canvas(w, h, 255);
    paste(canvas, *picture, std::atoi(args[3].c_str()), std::atoi(args[4].c_str()));
    platform::Error error;
    if (!platform::UIImage::fromGrey(canvas.pixels.data(), w, h)->writePng(args[0], &error))
        return fail("cannot write '" + args[0] + "': " + error.description);
    return 0;
}

int clip(const std::vector<std::string>& args) {
    int w = 0, h = 0;
    if (args.size() < 3 || !parseSize(args[1], w, h) || w % 2 != 0 || h % 2 != 0)
        return fail("usage: clip OUT.avi WxH (even sides) [--damage N,N...] PICTURE:FRAMES...");
    std::set<int> damaged;
    std::vector<scantest::VideoScene> scenes;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--damage" && i + 1 < args.size()) {
            const std::string& list = args[++i];
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                damaged.insert(std::atoi(list.substr(start, comma - start).c_str()));
                start = comma + 1;
            }
            continue;
        }
        const std::size_t colon = args[i].rfind(':');
        if (colon == std::string::npos) return fail("give PICTURE:FRAMES, not '" + args[i] + "'");
        const std::optional<zovtest::GreyImage> picture = readGrey(args[i].substr(0, colon));
        if (!picture) return 1;
        scantest::VideoScene scene;
        scene.picture = zovtest::GreyImage(w, h, 255);
        paste(scene.picture, *picture, (w - picture->width) / 2, (h - picture->height) / 2);
        scene.frames = std::atoi(args[i].substr(colon + 1).c_str());
        if (scene.frames < 1) return fail("bad frame count in '" + args[i] + "'");
        scenes.push_back(std::move(scene));
    }
    std::string error;
    if (!scantest::writeVideo(args[0], scenes, error, damaged)) return fail("cannot write '" + args[0] + "': " + error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: place ... | clip ...");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "place") return place(args);
    if (command == "clip") return clip(args);
    return fail("unknown command '" + command + "'");
}
