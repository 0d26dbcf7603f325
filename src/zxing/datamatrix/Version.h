#pragma once
// The thirty Data Matrix ECC 200 sizes (24 square, then 6 rectangular):
// symbol and data-region size and the Reed-Solomon block structure of each,
// built once at load.

#include <vector>

#include "zxing/common/Counted.h"

namespace zxing::datamatrix {

// One group of equally sized blocks.
class ECB {
public:
    ECB(int count, int dataCodewords) : count(count), dataCodewords(dataCodewords) {}
    int getCount() const { return count; }
    int getDataCodewords() const { return dataCodewords; }

private:
    int count;
    int dataCodewords;
};

// The block structure of one size; owns its groups. Only 144 x 144 has two.
class ECBlocks {
public:
    ECBlocks(int ecCodewords, ECB* ecBlocks);
    ECBlocks(int ecCodewords, ECB* ecBlocks1, ECB* ecBlocks2);
    ~ECBlocks();
    ECBlocks(const ECBlocks&) = delete;
    ECBlocks& operator=(const ECBlocks&) = delete;

    // Error-correction codewords per block, the same for every group.
    int getECCodewords() const { return ecCodewords; }
    std::vector<ECB*>& getECBlocks() { return ecBlocks; }

private:
    int ecCodewords;
    std::vector<ECB*> ecBlocks;
};

// The number of sizes built (30); the size search walks this many.
extern int N_VERSIONS;

class Version : public Counted {
public:
    // Sizes 1..30 at indices 0..29.
    static std::vector<Ref<Version>> VERSIONS;

    // Takes ownership of the block structure.
    Version(int versionNumber, int symbolSizeRows, int symbolSizeColumns, int dataRegionSizeRows,
            int dataRegionSizeColumns, ECBlocks* ecBlocks);
    ~Version() override;
    Version(const Version&) = delete;
    Version& operator=(const Version&) = delete;

    int getVersionNumber() const { return versionNumber; }
    int getSymbolSizeRows() const { return symbolSizeRows; }
    int getSymbolSizeColumns() const { return symbolSizeColumns; }
    int getDataRegionSizeRows() const { return dataRegionSizeRows; }
    int getDataRegionSizeColumns() const { return dataRegionSizeColumns; }
    int getTotalCodewords() const { return totalCodewords; }
    ECBlocks* getECBlocks() const { return ecBlocks; }

    // The size of exactly numRows x numColumns modules. Throws
    // ReaderException for an odd count or a size that does not exist.
    static Ref<Version> getVersionForDimensions(int numRows, int numColumns);

    // Appends the table to VERSIONS and returns its length.
    static int buildVersions();

private:
    int versionNumber;
    int symbolSizeRows;
    int symbolSizeColumns;
    int dataRegionSizeRows;
    int dataRegionSizeColumns;
    ECBlocks* ecBlocks;
    int totalCodewords;
};

}  // namespace zxing::datamatrix
