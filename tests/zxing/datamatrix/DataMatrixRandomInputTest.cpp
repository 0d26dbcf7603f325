// Corrupt input at every stage ends in the decode core's exception family
// (or, from the reader, a plain failure), never in a crash or a read
// outside a buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "support/Degrade.h"
#include "zxing/common/Exception.h"
#include "zxing/datamatrix/DataMatrixTestUtil.h"
#include "zxing/datamatrix/decoder/DecodedBitStreamParser.h"
#include "zxing/datamatrix/decoder/Decoder.h"

namespace datamatrix_data_matrix_random_input_test {

namespace {

using zxing::Ref;

// Only the decode core's exceptions are caught. Anything else leaves the loop and fails the test,
// and the fixed seed brings the same streams back on the next run.
TEST(DataMatrixRandomInput, CodewordStreamsFailOnlyWithDecodeExceptions) {
    std::mt19937 rng(1234);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 1 to 320; the empty array has its own test with the parser.
        const int length = 1 + static_cast<int>(rng() % 320);
        zxing::ArrayRef<char> bytes(length);
        // Bias towards latches and Base 256 so every scheme is walked.
        for (int i = 0; i < length; ++i) {
            const uint32_t pick = rng() % 16;
            // One codeword in sixteen is forced into 230 to 241, which holds the latches 230, 231,
            // 238, 239 and 240; the rest are spread over all byte values.
            bytes[i] = static_cast<char>(pick == 0 ? 230 + rng() % 12 : rng() % 256);
        }
        try {
            zxing::datamatrix::DecodedBitStreamParser parser;
            parser.decode(bytes);
            ++decoded;
        } catch (const zxing::Exception&) {
        }
    }
    // Guards against an empty success: if every stream were refused, the loop would pass without
    // ever reaching the end of a decode.
    EXPECT_GT(decoded, 0);
}

TEST(DataMatrixRandomInput, GridsOfEverySizeFailOnlyWithDecodeExceptions) {
    std::mt19937 rng(99);
    for (const Ref<zxing::datamatrix::Version>& v : zxing::datamatrix::Version::VERSIONS) {
        for (int round = 0; round < 4; ++round) {
            // BitMatrix takes the width first, so columns come before rows. Swapping them would
            // give the rectangular sizes dimensions that match no version.
            Ref<zxing::BitMatrix> grid(new zxing::BitMatrix(v->getSymbolSizeColumns(), v->getSymbolSizeRows()));
            for (int y = 0; y < grid->getHeight(); ++y)
                for (int x = 0; x < grid->getWidth(); ++x)
                    if (rng() % 2) grid->set(x, y);
            zxing::datamatrix::Decoder decoder;
            try {
                decoder.decode(grid);
            } catch (const zxing::Exception&) {
            }
        }
    }
    // None of these is a Data Matrix size. Some have one side that does occur, such as 144, 8 or
    // 18, so checking a single side is not enough to refuse them.
    for (auto [w, h] : {std::pair{146, 146}, {144, 146}, {9, 9}, {1, 1}, {200, 8}, {18, 200}}) {
        zxing::datamatrix::Decoder decoder;
        EXPECT_THROW(decoder.decode(Ref<zxing::BitMatrix>(new zxing::BitMatrix(w, h))), zxing::Exception) << w << "x" << h;
    }
}

TEST(DataMatrixRandomInput, PicturesNeverCrashTheReader) {
    std::mt19937 rng(7);
    for (bool photo : {false, true}) {
        dmtest::ScopedStrategy strategy(photo);
        for (int round = 0; round < 40; ++round) {
            const int w = 10 + static_cast<int>(rng() % 150);
            const int h = 10 + static_cast<int>(rng() % 150);
            zovtest::GreyImage img(w, h, 255);
            // Four kinds of picture in turn: pure noise, a regular pattern of 3 x 5 pixel blocks,
            // a ragged dark block in the middle, and a displaced real symbol.
            const int kind = round % 4;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (kind == 0) img.at(x, y) = static_cast<uint8_t>(rng() % 256);
                    if (kind == 1 && (x / 3 + y / 5) % 2 == 0) img.at(x, y) = 0;
                    // The random draw comes last, so it is made only inside the middle area, where
                    // about two pixels in three turn dark.
                    if (kind == 2 && x > w / 4 && x < 3 * w / 4 && y > h / 4 && y < 3 * h / 4 && rng() % 3)
                        img.at(x, y) = 0;
                }
            if (kind == 3) {
                // Pieces of a real symbol, cut and pasted out of place.
                const zovtest::RenderedSymbol s = dmtest::renderSize(1 + static_cast<int>(rng() % 30), "piece", 2);
                // For a width of 100 the offset runs from -50 to 49, so the symbol can hang over
                // any edge or cover the whole picture.
                zovtest::paste(img, s.image, static_cast<int>(rng() % w) - w / 2, static_cast<int>(rng() % h) - h / 2);
            }
            try {
                zxing::datamatrix::DataMatrixReader reader;
                Ref<zxing::BinaryBitmap> bitmap = dmtest::bitmapOf(img);
                Ref<zxing::Result> r = reader.decode(bitmap);
                // A failure has to leave as an exception; a null result is not an accepted way to
                // say that nothing was found.
                EXPECT_FALSE(r.empty());
            } catch (const std::exception&) {
            }
        }
    }
}

TEST(DataMatrixRandomInput, SymbolCutAtThePictureEdgeIsHandled) {
    dmtest::ScopedStrategy camera(false);
    // Without a quiet zone the symbol reaches the picture's edge, so any shift cuts into it. At 3
    // pixels per module, 20 pixels take away more than six modules and 1 pixel only part of one.
    const zovtest::RenderedSymbol s = dmtest::renderSize(10, "cut at the edge", 3, 0);
    for (auto [dx, dy] : {std::pair{-20, 0}, {0, -20}, {20, 0}, {0, 20}, {-1, -1}}) {
        zovtest::GreyImage img = zovtest::placeOnCanvas(s.image, s.image.width, s.image.height, dx, dy, 255);
        try {
            zxing::datamatrix::DataMatrixReader reader;
            Ref<zxing::BinaryBitmap> bitmap = dmtest::bitmapOf(img);
            // The outcome is left open: a small cut may still be read, and a large one may throw.
            reader.decode(bitmap);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

}  // namespace datamatrix_data_matrix_random_input_test
