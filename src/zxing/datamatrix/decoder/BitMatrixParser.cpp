/*
 * Turns a sampled symbol grid into its codewords in placement order. The constructor looks up the
 * size, then copies the data regions without their borders into one mapping matrix.
 * readCodewords() walks that matrix diagonally, reading eight modules per codeword through
 * readCodeword() and readModule(). The walk and readModule() share readBitMatrix, which marks the
 * modules already read so that the walk skips them.
 */
#include "zxing/datamatrix/decoder/BitMatrixParser.h"

#include "zxing/common/Exception.h"

namespace zxing::datamatrix {

// The order matters: extractDataRegion() needs parsedVersion, and the marks must have the size of
// the mapping matrix, not of the grid. Only the height is checked here; a width that fits no size
// makes the version lookup throw.
BitMatrixParser::BitMatrixParser(Ref<BitMatrix> grid) {
    const int dimension = grid->getHeight();
    if (dimension < 8 || dimension > 144 || (dimension & 0x01) != 0)
        throw ReaderException("Dimension must be even, > 8 < 144");
    parsedVersion = readVersion(grid);
    bitMatrix = extractDataRegion(grid);
    readBitMatrix = Ref<BitMatrix>(new BitMatrix(bitMatrix->getWidth(), bitMatrix->getHeight()));
}

Ref<Version> BitMatrixParser::readVersion(Ref<BitMatrix> grid) {
    // Once set, the version is returned whatever grid is passed in.
    if (!parsedVersion.empty()) return parsedVersion;
    parsedVersion = Version::getVersionForDimensions(grid->getHeight(), grid->getWidth());
    if (parsedVersion.empty()) throw ReaderException("Couldn't decode version");
    return parsedVersion;
}

// Works once per parser, because the marks in readBitMatrix are never cleared: a second call would
// skip the modules already read and throw for too few codewords. For a 10 x 10 symbol the matrix
// is 8 x 8 and the positions read, as (row, column), are (4,0), (2,2), (0,4), then (1,7), (3,5),
// (5,3), (7,1), then (6,6): eight codewords, the total for that size.
ArrayRef<char> BitMatrixParser::readCodewords() {
    const int total = parsedVersion->getTotalCodewords();
    ArrayRef<char> result(total);
    int resultOffset = 0;
    int row = 4;
    int column = 0;
    const int numRows = bitMatrix->getHeight();
    const int numColumns = bitMatrix->getWidth();
    bool corner1Read = false;
    bool corner2Read = false;
    bool corner3Read = false;
    bool corner4Read = false;

    // A walk that would store more than the size holds is a broken grid, not
    // a reason to write past the array.
    auto store = [&](int value) {
        if (resultOffset >= total) throw ReaderException("Did not read all codewords");
        // Values run from 0 to 255, so those above 127 turn negative where char is signed.
        result[resultOffset++] = static_cast<char>(value);
    };
    // Whether the walk has read module (column, row); off the matrix counts
    // as read.
    auto done = [&](int c, int r) {
        return r < 0 || c < 0 || r >= numRows || c >= numColumns || readBitMatrix->get(c, r);
    };

    do {
        // The four corner shapes are tried before a sweep, each at most once. After one is read,
        // the step of two up and two right puts the walk on the next position of the upward
        // diagonal.
        if (row == numRows && column == 0 && !corner1Read) {
            store(readCorner1(numRows, numColumns));
            row -= 2;
            column += 2;
            corner1Read = true;
        } else if (row == numRows - 2 && column == 0 && (numColumns & 0x03) != 0 && !corner2Read) {
            store(readCorner2(numRows, numColumns));
            row -= 2;
            column += 2;
            corner2Read = true;
        } else if (row == numRows + 4 && column == 2 && (numColumns & 0x07) == 0 && !corner3Read) {
            store(readCorner3(numRows, numColumns));
            row -= 2;
            column += 2;
            corner3Read = true;
        } else if (row == numRows - 2 && column == 0 && (numColumns & 0x07) == 4 && !corner4Read) {
            store(readCorner4(numRows, numColumns));
            row -= 2;
            column += 2;
            corner4Read = true;
        } else {
            // Sweep up and to the right.
            do {
                // The walk may start a sweep outside the matrix, so positions there are stepped
                // over without a read. Only the anchor module is tested, not all eight of the
                // shape.
                if (row < numRows && column >= 0 && !done(column, row))
                    store(readUtah(row, column, numRows, numColumns));
                row -= 2;
                column += 2;
            } while (row >= 0 && column < numColumns);
            // Moves to the next diagonal. In the 8 x 8 case the upward sweep ends at (-2, 6) and
            // the downward one starts at (-1, 9).
            row += 1;
            column += 3;
            // Then down and to the left.
            do {
                if (row >= 0 && column < numColumns && !done(column, row))
                    store(readUtah(row, column, numRows, numColumns));
                row += 2;
                column -= 2;
            } while (row < numRows && column >= 0);
            // The same shift at the lower left: (9, -1) becomes (12, 0).
            row += 3;
            column += 1;
        }
    } while (row < numRows || column < numColumns);

    // store() stops a surplus; this catches a walk that ended with too few.
    if (resultOffset != total) throw ReaderException("Did not read all codewords");
    return result;
}

bool BitMatrixParser::readModule(int row, int column, int numRows, int numColumns) {
    // Positions off the mapping matrix wrap to the opposite side.
    if (row < 0) {
        row += numRows;
        // The wrap also shifts the other coordinate by an amount that depends on the size. With 14
        // rows, row -1 becomes 13 and the column moves by 4 - (18 & 7) = 2.
        column += 4 - ((numRows + 4) & 0x07);
    }
    // Tests the column after the row wrap has shifted it: with 14 rows, (-1, -1) is already (13,
    // 1) and needs no second wrap.
    if (column < 0) {
        column += numColumns;
        row += 4 - ((numColumns + 4) & 0x07);
    }
    // The wrap rules only ever land inside for the table's sizes; anything
    // else reads white rather than outside the matrix.
    if (row < 0 || row >= numRows || column < 0 || column >= numColumns) return false;
    // Marks light modules as well as dark ones, since the mark means visited.
    readBitMatrix->set(column, row);
    return bitMatrix->get(column, row);
}

int BitMatrixParser::readCodeword(std::initializer_list<std::pair<int, int>> modules, int numRows, int numColumns) {
    int v = 0;
    // The first module listed becomes the highest bit, so the order of each list below is part of
    // the format.
    for (const auto& [r, c] : modules) v = (v << 1) | (readModule(r, c, numRows, numColumns) ? 1 : 0);
    return v;
}

// The position given is the lower right module and the lowest bit. The shape has two modules in
// its top row and three in each of the two below; those above or left of the matrix are wrapped by
// readModule().
int BitMatrixParser::readUtah(int row, int column, int numRows, int numColumns) {
    return readCodeword({{row - 2, column - 2}, {row - 2, column - 1}, {row - 1, column - 2}, {row - 1, column - 1},
                         {row - 1, column}, {row, column - 2}, {row, column - 1}, {row, column}},
                        numRows, numColumns);
}

// The corner shapes join modules from opposite corners of the matrix into one codeword. Their
// coordinates already lie inside it, so no wrap applies.
int BitMatrixParser::readCorner1(int numRows, int numColumns) {
    return readCodeword({{numRows - 1, 0}, {numRows - 1, 1}, {numRows - 1, 2}, {0, numColumns - 2},
                         {0, numColumns - 1}, {1, numColumns - 1}, {2, numColumns - 1}, {3, numColumns - 1}},
                        numRows, numColumns);
}

int BitMatrixParser::readCorner2(int numRows, int numColumns) {
    return readCodeword({{numRows - 3, 0}, {numRows - 2, 0}, {numRows - 1, 0}, {0, numColumns - 4},
                         {0, numColumns - 3}, {0, numColumns - 2}, {0, numColumns - 1}, {1, numColumns - 1}},
                        numRows, numColumns);
}

int BitMatrixParser::readCorner3(int numRows, int numColumns) {
    return readCodeword({{numRows - 1, 0}, {numRows - 1, numColumns - 1}, {0, numColumns - 3}, {0, numColumns - 2},
                         {0, numColumns - 1}, {1, numColumns - 3}, {1, numColumns - 2}, {1, numColumns - 1}},
                        numRows, numColumns);
}

int BitMatrixParser::readCorner4(int numRows, int numColumns) {
    return readCodeword({{numRows - 3, 0}, {numRows - 2, 0}, {numRows - 1, 0}, {0, numColumns - 2},
                         {0, numColumns - 1}, {1, numColumns - 1}, {2, numColumns - 1}, {3, numColumns - 1}},
                        numRows, numColumns);
}

Ref<BitMatrix> BitMatrixParser::extractDataRegion(Ref<BitMatrix> grid) {
    const int symbolSizeRows = parsedVersion->getSymbolSizeRows();
    const int symbolSizeColumns = parsedVersion->getSymbolSizeColumns();
    if (grid->getHeight() != symbolSizeRows)
        throw IllegalArgumentException("Dimension of bitMatrix must match the version size");

    const int dataRegionSizeRows = parsedVersion->getDataRegionSizeRows();
    const int dataRegionSizeColumns = parsedVersion->getDataRegionSizeColumns();
    // Whole division drops the borders: 32 / 14 gives 2 regions, and the remaining 4 modules are
    // two borders of two.
    const int numDataRegionsRow = symbolSizeRows / dataRegionSizeRows;
    const int numDataRegionsColumn = symbolSizeColumns / dataRegionSizeColumns;
    const int sizeDataRegionRow = numDataRegionsRow * dataRegionSizeRows;
    const int sizeDataRegionColumn = numDataRegionsColumn * dataRegionSizeColumns;

    Ref<BitMatrix> mapping(new BitMatrix(sizeDataRegionColumn, sizeDataRegionRow));
    for (int dataRegionRow = 0; dataRegionRow < numDataRegionsRow; ++dataRegionRow) {
        const int dataRegionRowOffset = dataRegionRow * dataRegionSizeRows;
        for (int dataRegionColumn = 0; dataRegionColumn < numDataRegionsColumn; ++dataRegionColumn) {
            const int dataRegionColumnOffset = dataRegionColumn * dataRegionSizeColumns;
            for (int i = 0; i < dataRegionSizeRows; ++i) {
                // Each region has a border one module wide on every side, hence the pitch of size
                // + 2 and the start at 1. In a 32 x 32 symbol the second region is read from row
                // 17 and written from row 14.
                const int readRowOffset = dataRegionRow * (dataRegionSizeRows + 2) + 1 + i;
                const int writeRowOffset = dataRegionRowOffset + i;
                for (int j = 0; j < dataRegionSizeColumns; ++j) {
                    const int readColumnOffset = dataRegionColumn * (dataRegionSizeColumns + 2) + 1 + j;
                    if (grid->get(readColumnOffset, readRowOffset))
                        mapping->set(dataRegionColumnOffset + j, writeRowOffset);
                }
            }
        }
    }
    return mapping;
}

}  // namespace zxing::datamatrix
