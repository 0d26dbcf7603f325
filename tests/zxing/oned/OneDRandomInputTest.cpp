// Random rows and images through every reader: each call either throws a
// standard exception or returns two end points on the row, and no reader
// changes the row it was given. Run under AddressSanitizer this also shows
// that no reader reads outside a row.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "OneDTestUtil.h"
#include "support/SymbolRenderer.h"
#include "zxing/oned/CodaBarReader.h"
#include "zxing/oned/Code128Reader.h"
#include "zxing/oned/Code39Reader.h"
#include "zxing/oned/Code93Reader.h"
#include "zxing/oned/EAN13Reader.h"
#include "zxing/oned/EAN8Reader.h"
#include "zxing/oned/ITFReader.h"
#include "zxing/oned/MultiFormatOneDReader.h"
#include "zxing/oned/MultiFormatUPCEANReader.h"
#include "zxing/oned/UPCAReader.h"
#include "zxing/oned/UPCEReader.h"

namespace oned_one_drandom_input_test {

namespace {

using namespace onedtest;
using zxing::BitArray;
using zxing::DecodeHints;
using zxing::Ref;
using namespace zxing::oned;

// Feeds generated rows and small grey images to the one-dimensional readers and checks what must
// hold for whatever they return. RowSource makes the rows as strings of 'X' and '.', from noise,
// runs or rendered symbols. The row test hands each row to every reader in the list built here,
// and the image test paints a pattern or noise and goes through MultiFormatOneDReader. Seeds are
// fixed, so a failure can be repeated with the same standard library.
std::vector<Ref<OneDReader>> allReaders() {
    return {
        Ref<OneDReader>(new EAN13Reader()),
        Ref<OneDReader>(new EAN8Reader()),
        Ref<OneDReader>(new UPCAReader()),
        Ref<OneDReader>(new UPCEReader()),
        Ref<OneDReader>(new Code128Reader()),
        Ref<OneDReader>(new Code39Reader()),
        Ref<OneDReader>(new Code39Reader(true, true)),
        Ref<OneDReader>(new Code93Reader()),
        Ref<OneDReader>(new CodaBarReader()),
        Ref<OneDReader>(new ITFReader()),
        Ref<OneDReader>(new MultiFormatUPCEANReader(DecodeHints())),
        Ref<OneDReader>(new MultiFormatOneDReader(DecodeHints())),
    };
}

// Rows made of random runs, random pixels, or real symbols cut short, with
// random damage; sizes from 1 pixel up.
class RowSource {
public:
    // At module size 1 without a quiet zone, one character stands for one module, and next() does
    // the scaling later. The list must not end up empty, because next() draws an index from 0 to
    // its size minus 1.
    explicit RowSource(uint32_t seed) : rng(seed) {
        for (const zovtest::Symbology s : zovtest::allSymbologies()) {
            if (!zovtest::isLinear(s)) continue;
            zovtest::RenderedSymbol r = zovtest::render(s, zovtest::sampleData(s), {.moduleSize = 1, .quietZone = 0});
            std::string m;
            for (int i = 0; i < r.modulesWide; ++i) m.push_back(r.isDark(i, 0) ? 'X' : '.');
            symbols.push_back(m);
        }
    }

    // Kinds 2 and 3 both start from a real symbol, so about half of the rows do; only kind 3 is
    // also cut and flipped.
    std::string next() {
        const int kind = pick(0, 3);
        std::string row;
        if (kind == 0) {
            const int size = pick(1, 300);
            // A percentage: 0 gives an all-white row and 100 an all-black one, as the draw below
            // stops at 99.
            const int density = pick(0, 100);
            for (int i = 0; i < size; ++i) row.push_back(pick(0, 99) < density ? 'X' : '.');
        } else if (kind == 1) {
            const int runs = pick(1, 120);
            const int maxRun = pick(1, 8);
            bool black = pick(0, 1) == 1;
            for (int i = 0; i < runs; ++i) {
                row.append(static_cast<std::size_t>(pick(1, maxRun)), black ? 'X' : '.');
                black = !black;
            }
        } else {
            // A real symbol, scaled, cut and flipped here and there.
            const std::string& m = symbols[static_cast<std::size_t>(pick(0, static_cast<int>(symbols.size()) - 1))];
            const int scale = pick(1, 3);
            row.append(static_cast<std::size_t>(pick(0, 12)), '.');
            // About one module in ten gets a width change of -1, 0 or 1. At scale 1 a module can
            // therefore vanish or double, but the count never goes below 0.
            for (char c : m) row.append(static_cast<std::size_t>(scale + (pick(0, 9) == 0 ? pick(-1, 1) : 0)), c);
            row.append(static_cast<std::size_t>(pick(0, 12)), '.');
            if (kind == 3) {
                // Either side of the cut keeps at least one pixel. With 100 pixels and cut 99, the
                // first form keeps the whole row and the second just the last pixel, so the index
                // drawn for a flip stays valid.
                const int cut = pick(0, static_cast<int>(row.size()) - 1);
                row = pick(0, 1) ? row.substr(0, static_cast<std::size_t>(cut) + 1) : row.substr(static_cast<std::size_t>(cut));
                for (int flips = pick(0, 4); flips > 0; --flips) {
                    char& c = row[static_cast<std::size_t>(pick(0, static_cast<int>(row.size()) - 1))];
                    c = c == 'X' ? '.' : 'X';
                }
            }
        }
        return row;
    }

    // Both ends are included and lo must not exceed hi. Public because the row test draws its row
    // numbers from the same generator.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

private:
    std::mt19937 rng;
    std::vector<std::string> symbols;
};

TEST(OneDRandomInputTest, RowsStayInsideAndUnchanged) {
    RowSource source(20240611u);
    // The readers are reused for all rows, so state left behind by one row would meet the next.
    auto readers = allReaders();
    // Guards against an empty pass: if every call threw, the checks inside the loop would never
    // run.
    int results = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string pixels = source.next();
        Ref<BitArray> row = rowFromString(pixels);
        for (auto& reader : readers) {
            // Drawn once per reader, so adding or removing a reader also changes all rows after
            // the first.
            const int rowNumber = source.pick(0, 1000);
            try {
                Ref<zxing::Result> r = reader->decodeRow(rowNumber, row, DecodeHints());
                ASSERT_FALSE(r.empty());
                ASSERT_FALSE(r->getText().empty());
                ASSERT_GE(r->getResultPoints().size(), 2);
                for (int p = 0; p < 2; ++p) {
                    const float x = r->getResultPoints()[p]->getX();
                    EXPECT_GE(x, 0.0f) << pixels;
                    // The row's size itself is allowed, since an end point may lie just behind the
                    // last pixel.
                    EXPECT_LE(x, static_cast<float>(pixels.size())) << pixels;
                    EXPECT_EQ(r->getResultPoints()[p]->getY(), static_cast<float>(rowNumber));
                }
                ++results;
            } catch (const std::exception&) {
            }
            // Stands after the try block so that it also covers calls that threw. The readers
            // share this row, so a change by one would spoil the input of the next.
            ASSERT_EQ(rowToString(*row), pixels) << "row changed";
        }
    }
    // The damaged real symbols still give some reads.
    EXPECT_GT(results, 0);
}

TEST(OneDRandomInputTest, RandomImagesThroughTheRowScan) {
    std::mt19937 rng(77u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    RowSource rows(5u);
    for (int i = 0; i < 120; ++i) {
        zovtest::GreyImage img(pick(1, 90), pick(1, 50));
        // Mode 0 is pure noise; modes 1 and 2 paint the same kind of stripes and differ in the
        // global flag set below.
        const int mode = pick(0, 2);
        const std::string pattern = rows.next();
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                if (mode == 0) {
                    img.at(x, y) = static_cast<uint8_t>(pick(0, 255));
                } else {
                    // The pattern repeats across the width: 30 characters fill a 90-pixel image
                    // three times.
                    const bool dark = pattern[static_cast<std::size_t>(x) % pattern.size()] == 'X';
                    // Dark ends at 90 and light starts at 150, so the noise never mixes the two.
                    img.at(x, y) = static_cast<uint8_t>(dark ? pick(0, 90) : pick(150, 255));
                }
            }
        }
        zxing::DecodeMultiCodes::globalBinaryTarget = mode == 2;
        MultiFormatOneDReader reader(DecodeHints(0x1FFF));
        auto d = decodeWith(reader, img, DecodeHints(0x1FFF));
        if (d) {
            EXPECT_GE(d->x0, 0.0f);
            EXPECT_LT(d->x0, static_cast<float>(img.width));
            EXPECT_GE(d->y0, 0.0f);
            EXPECT_LT(d->y0, static_cast<float>(img.height));
        }
    }
    // The flag is static and would stay set for later tests if the last image had mode 2.
    zxing::DecodeMultiCodes::globalBinaryTarget = false;
}

}  // namespace

}  // namespace oned_one_drandom_input_test
