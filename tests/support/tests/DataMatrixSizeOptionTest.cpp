// The Data Matrix size option of the renderer: Zint's numbering 1..30.

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/SymbolRenderer.h"

namespace support_data_matrix_size_option_test {

namespace {

using zovtest::RenderOptions;
using zovtest::Symbology;

// Tries both ends of the square range (1 and 24) and of the rectangular range (25 and 30). The
// shape stays Auto, so the number reaches Zint's option_2 unchanged.
TEST(DataMatrixSizeOption, PicksTheNumberedSize) {
    const struct {
        int option, rows, columns;
    } sizes[] = {{1, 10, 10}, {24, 144, 144}, {25, 8, 18}, {30, 16, 48}};
    for (const auto& s : sizes) {
        RenderOptions o;
        o.moduleSize = 1;
        o.dataMatrixSize = s.option;
        const zovtest::RenderedSymbol r = zovtest::render(Symbology::DataMatrix, "1", o);
        EXPECT_EQ(r.matrixRows, s.rows) << s.option;
        EXPECT_EQ(r.modulesWide, s.columns) << s.option;
    }
}

// The exception type shows who refused: validate() stops 31 before Zint sees it, while Zint itself
// finds eight letters too long for size 1, and a fixed size is not retried with a larger one.
TEST(DataMatrixSizeOption, RefusesSizesOutsideTheTableAndDataThatDoesNotFit) {
    RenderOptions o;
    o.dataMatrixSize = 31;
    EXPECT_THROW(zovtest::render(Symbology::DataMatrix, "1", o), std::invalid_argument);
    o.dataMatrixSize = 1;  // 3 data codewords
    EXPECT_THROW(zovtest::render(Symbology::DataMatrix, "ABCDEFGH", o), std::runtime_error);
}

}  // namespace

}  // namespace support_data_matrix_size_option_test
