/*
 * Builds the table of symbol sizes during static initialisation and finds an entry by its row and
 * column counts. Each table row becomes an ECBlocks with one or two ECB groups, handed to a
 * Version that sums its codewords and keeps the pointer. Ownership runs down the same chain:
 * deleting a Version deletes its ECBlocks, which deletes its groups. A lookup made before the
 * table is built matches nothing and throws.
 */
#include "zxing/datamatrix/Version.h"

#include "zxing/common/Exception.h"

namespace zxing::datamatrix {

// The parameter hides the member of the same name, so the push needs this->.
ECBlocks::ECBlocks(int ecCodewords, ECB* ecBlocks) : ecCodewords(ecCodewords) { this->ecBlocks.push_back(ecBlocks); }

ECBlocks::ECBlocks(int ecCodewords, ECB* ecBlocks1, ECB* ecBlocks2) : ecCodewords(ecCodewords) {
    ecBlocks.push_back(ecBlocks1);
    ecBlocks.push_back(ecBlocks2);
}

ECBlocks::~ECBlocks() {
    for (ECB* b : ecBlocks) delete b;
}

std::vector<Ref<Version>> Version::VERSIONS;
// Must stay below VERSIONS: statics in one source file are initialised in order, and
// buildVersions() appends to that vector, which has to be constructed first.
int N_VERSIONS = Version::buildVersions();

Version::Version(int versionNumber, int symbolSizeRows, int symbolSizeColumns, int dataRegionSizeRows,
                 int dataRegionSizeColumns, ECBlocks* ecBlocks)
    : versionNumber(versionNumber),
      symbolSizeRows(symbolSizeRows),
      symbolSizeColumns(symbolSizeColumns),
      dataRegionSizeRows(dataRegionSizeRows),
      dataRegionSizeColumns(dataRegionSizeColumns),
      ecBlocks(ecBlocks),
      totalCodewords(0) {
    const int ecCodewords = ecBlocks->getECCodewords();
    // Data and error-correction codewords of every block. For 144 x 144 that is 8 * (156 + 62) + 2
    // * (155 + 62) = 2178.
    for (ECB* b : ecBlocks->getECBlocks()) totalCodewords += b->getCount() * (b->getDataCodewords() + ecCodewords);
}

Version::~Version() { delete ecBlocks; }

Ref<Version> Version::getVersionForDimensions(int numRows, int numColumns) {
    if ((numRows & 0x01) != 0 || (numColumns & 0x01) != 0)
        throw ReaderException("Number of rows and columns must be even");
    for (int i = 0; i < N_VERSIONS && i < static_cast<int>(VERSIONS.size()); ++i) {
        Ref<Version> v = VERSIONS[static_cast<std::size_t>(i)];
        // Rows and columns are not interchangeable: 8 x 18 is found, 18 x 8 is not.
        if (v->symbolSizeRows == numRows && v->symbolSizeColumns == numColumns) return v;
    }
    throw ReaderException("Error version not found");
}

// Meant to run once, from the initialiser of N_VERSIONS. Another call would append the sizes
// again, numbered from 1.
int Version::buildVersions() {
    struct Row {
        int rows, cols, regionRows, regionCols, ec, count1, data1, count2, data2;
    };
    // ECC 200 symbol attributes: sizes, data region, EC codewords per block,
    // block groups (count x data codewords).
    static const Row table[] = {
        {10, 10, 8, 8, 5, 1, 3, 0, 0},          {12, 12, 10, 10, 7, 1, 5, 0, 0},
        {14, 14, 12, 12, 10, 1, 8, 0, 0},       {16, 16, 14, 14, 12, 1, 12, 0, 0},
        {18, 18, 16, 16, 14, 1, 18, 0, 0},      {20, 20, 18, 18, 18, 1, 22, 0, 0},
        {22, 22, 20, 20, 20, 1, 30, 0, 0},      {24, 24, 22, 22, 24, 1, 36, 0, 0},
        {26, 26, 24, 24, 28, 1, 44, 0, 0},      {32, 32, 14, 14, 36, 1, 62, 0, 0},
        {36, 36, 16, 16, 42, 1, 86, 0, 0},      {40, 40, 18, 18, 48, 1, 114, 0, 0},
        {44, 44, 20, 20, 56, 1, 144, 0, 0},     {48, 48, 22, 22, 68, 1, 174, 0, 0},
        {52, 52, 24, 24, 42, 2, 102, 0, 0},     {64, 64, 14, 14, 56, 2, 140, 0, 0},
        {72, 72, 16, 16, 36, 4, 92, 0, 0},      {80, 80, 18, 18, 48, 4, 114, 0, 0},
        {88, 88, 20, 20, 56, 4, 144, 0, 0},     {96, 96, 22, 22, 68, 4, 174, 0, 0},
        {104, 104, 24, 24, 56, 6, 136, 0, 0},   {120, 120, 18, 18, 68, 6, 175, 0, 0},
        {132, 132, 20, 20, 62, 8, 163, 0, 0},   {144, 144, 22, 22, 62, 8, 156, 2, 155},
        {8, 18, 6, 16, 7, 1, 5, 0, 0},          {8, 32, 6, 14, 11, 1, 10, 0, 0},
        {12, 26, 10, 24, 14, 1, 16, 0, 0},      {12, 36, 10, 16, 18, 1, 22, 0, 0},
        {16, 36, 14, 16, 24, 1, 32, 0, 0},      {16, 48, 14, 22, 28, 1, 49, 0, 0},
    };
    int number = 1;
    for (const Row& r : table) {
        // A zero count2 marks a size with a single block group.
        ECBlocks* blocks = r.count2 == 0
                               ? new ECBlocks(r.ec, new ECB(r.count1, r.data1))
                               : new ECBlocks(r.ec, new ECB(r.count1, r.data1), new ECB(r.count2, r.data2));
        VERSIONS.push_back(
            Ref<Version>(new Version(number++, r.rows, r.cols, r.regionRows, r.regionCols, blocks)));
    }
    return static_cast<int>(VERSIONS.size());
}

}  // namespace zxing::datamatrix
