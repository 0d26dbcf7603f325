#pragma once
// The forty QR Code versions: size, alignment-pattern centres and the
// error-correction block structure per level, built once at load. Version
// pointers handed out stay valid until exit.

#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/qrcode/ErrorCorrectionLevel.h"

namespace zxing::qrcode {

// One group of equal blocks.
class ECB {
public:
    ECB(int count, int dataCodewords) : count(count), dataCodewords(dataCodewords) {}
    int getCount() const { return count; }
    int getDataCodewords() const { return dataCodewords; }

private:
    int count;
    int dataCodewords;
};

// The block structure of one version at one level; owns its groups.
class ECBlocks {
public:
    ECBlocks(int ecCodewords, ECB* ecBlocks);
    ECBlocks(int ecCodewords, ECB* ecBlocks1, ECB* ecBlocks2);
    ~ECBlocks();
    ECBlocks(const ECBlocks&) = delete;
    ECBlocks& operator=(const ECBlocks&) = delete;

    int getECCodewords() const { return ecCodewords; }
    std::vector<ECB*>& getECBlocks() { return ecBlocks; }

private:
    int ecCodewords;
    std::vector<ECB*> ecBlocks;
};

// The number of versions built (40); every version-number check uses it.
extern int N_VERSIONS;

class Version : public Counted {
public:
    static std::vector<Ref<Version>> VERSIONS;
    static unsigned int VERSION_DECODE_INFO[];
    static int N_VERSION_DECODE_INFOS;

    // Takes ownership of the centres and the four block structures (L, M, Q, H).
    Version(int versionNumber, std::vector<int>* alignmentPatternCenters, ECBlocks* ecBlocks1, ECBlocks* ecBlocks2,
            ECBlocks* ecBlocks3, ECBlocks* ecBlocks4);
    ~Version() override;
    Version(const Version&) = delete;
    Version& operator=(const Version&) = delete;

    int getVersionNumber() const { return versionNumber; }
    std::vector<int>& getAlignmentPatternCenters() { return *alignmentPatternCenters; }
    int getTotalCodewords() const { return totalCodewords; }
    int getDimensionForVersion() const { return 17 + 4 * versionNumber; }
    ECBlocks& getECBlocksForLevel(const ErrorCorrectionLevel& ecLevel) { return *ecBlocks[ecLevel.ordinal()]; }
    // A new matrix of the version's dimension with every function module set.
    Ref<BitMatrix> buildFunctionPattern();

    // Throws zxing::ReaderException outside 1..N_VERSIONS.
    static Version* getVersionForNumber(int versionNumber);
    // Throws zxing::FormatException unless dimension mod 4 is 1, and
    // zxing::ReaderException for a version number outside 1..N_VERSIONS.
    static Version* getProvisionalVersionForDimension(int dimension);
    // The version whose information word is at most 3 bits away, or null.
    static Version* decodeVersionInformation(unsigned int versionBits);
    static int buildVersions();

private:
    int versionNumber;
    std::vector<int>* alignmentPatternCenters;
    std::vector<ECBlocks*> ecBlocks;
    int totalCodewords;
};

// A new vector of the n int arguments that follow n.
std::vector<int>* intArray(std::size_t n, ...);

}  // namespace zxing::qrcode
