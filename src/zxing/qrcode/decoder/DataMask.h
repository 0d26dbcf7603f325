#pragma once
// The eight QR Code data masks. Masking is its own inverse, so the same
// operation removes and restores a mask.

#include <cstddef>
#include <vector>

#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"

namespace zxing::qrcode {

class DataMask : public Counted {
public:
    static std::vector<Ref<DataMask>> DATA_MASKS;

    DataMask() = default;
    ~DataMask() override = default;

    // Whether the module at row i, column j is inverted by this mask.
    virtual bool isMasked(std::size_t i, std::size_t j) = 0;
    // Flips every masked module of the dimension x dimension area.
    void unmaskBitMatrix(BitMatrix& bits, std::size_t dimension);

    // Throws zxing::IllegalArgumentException outside 0..7.
    static DataMask& forReference(int reference);
    static int buildDataMasks();
};

class DataMask000 : public DataMask {
public:
    bool isMasked(std::size_t i, std::size_t j) override { return ((i + j) % 2) == 0; }
};

class DataMask001 : public DataMask {
public:
    bool isMasked(std::size_t i, std::size_t) override { return (i % 2) == 0; }
};

class DataMask010 : public DataMask {
public:
    bool isMasked(std::size_t, std::size_t j) override { return j % 3 == 0; }
};

class DataMask011 : public DataMask {
public:
    bool isMasked(std::size_t i, std::size_t j) override { return (i + j) % 3 == 0; }
};

class DataMask100 : public DataMask {
public:
    bool isMasked(std::size_t i, std::size_t j) override { return (((i / 2) + (j / 3)) % 2) == 0; }
};

class DataMask101 : public DataMask {
public:
    bool isMasked(std::size_t i, std::size_t j) override {
        std::size_t temp = i * j;
        return (temp % 2) + (temp % 3) == 0;
    }
};

class DataMask110 : public DataMask {
public:
    bool isMasked(std::size_t i, std::size_t j) override {
        std::size_t temp = i * j;
        return (((temp % 2) + (temp % 3)) % 2) == 0;
    }
};

class DataMask111 : public DataMask {
public:
    bool isMasked(std::size_t i, std::size_t j) override { return ((((i + j) % 2) + ((i * j) % 3)) % 2) == 0; }
};

}  // namespace zxing::qrcode
