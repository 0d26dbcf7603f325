// Camera photos of product codes, when an evaluation set is at hand: the
// folder named by ZOVSCAN_EVAL_DIR holds the PNG files and truth.tsv (file,
// TAB, format, TAB, text per line). Skipped when the variable is unset.

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/Degrade.h"
#include "zxing/common/BarcodeFormat.h"
#include "zxing/oned/MultiFormatOneDReader.h"

namespace oned_one_dreal_photo_test {

namespace {

using namespace onedtest;

// Grey pixels of a PNG file; an empty image when it cannot be read.
zovtest::GreyImage readPngGrey(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_GRAY;
    zovtest::GreyImage out(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return out;
}

struct Truth {
    std::string file;
    std::string format;
    std::string text;
};

std::vector<Truth> readTruth(const std::string& path) {
    std::vector<Truth> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        Truth t;
        if (std::getline(fields, t.file, '\t') && std::getline(fields, t.format, '\t') && std::getline(fields, t.text))
            out.push_back(t);
    }
    return out;
}

TEST(OneDRealPhotoTest, ProductCodePhotos) {
    const char* dir = std::getenv("ZOVSCAN_EVAL_DIR");
    if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "ZOVSCAN_EVAL_DIR is not set";
    const std::vector<Truth> truth = readTruth(std::string(dir) + "/truth.tsv");
    if (truth.empty()) GTEST_SKIP() << "no truth.tsv in ZOVSCAN_EVAL_DIR";

    StrategyStateGuard guard;
    const zxing::DecodeHints hints(0x1FFF);
    int decoded = 0;
    int decodedEnlarged = 0;
    int wrong = 0;
    for (const Truth& t : truth) {
        const zovtest::GreyImage img = readPngGrey(std::string(dir) + "/" + t.file);
        ASSERT_FALSE(img.empty()) << t.file;
        // As taken, and enlarged to a shorter side of 1080 as photo decoding does.
        const zovtest::GreyImage enlarged = zovtest::scale(img, 1080.0 / std::min(img.width, img.height));
        int index = 0;
        for (const zovtest::GreyImage* variant : {&img, &enlarged}) {
            zxing::oned::MultiFormatOneDReader reader(hints);
            auto d = decodeWith(reader, *variant, hints);
            const bool right = d && d->text == t.text && zxing::barcodeFormatName(d->format) == t.format;
            if (right) (index == 0 ? decoded : decodedEnlarged) += 1;
            if (d && !right) {
                ++wrong;
                ADD_FAILURE() << t.file << ": read " << zxing::barcodeFormatName(d->format) << " \"" << d->text
                              << "\", expected " << t.format << " \"" << t.text << "\"";
            }
            std::cout << t.file << (index == 0 ? " as taken: " : " enlarged: ") << (right ? "decoded" : "-") << "\n";
            ++index;
        }
    }
    std::cout << "decoded " << decoded << " of " << truth.size() << " as taken, " << decodedEnlarged << " of "
              << truth.size() << " enlarged\n";
    RecordProperty("decoded", decoded);
    RecordProperty("decodedEnlarged", decodedEnlarged);
    EXPECT_EQ(wrong, 0);
}

}  // namespace

}  // namespace oned_one_dreal_photo_test
