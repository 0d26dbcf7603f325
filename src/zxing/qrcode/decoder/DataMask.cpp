/*
 * Builds the table of eight masks during static initialisation, looks them up by reference number
 * and flips the modules that a mask selects.
 */
#include "zxing/qrcode/decoder/DataMask.h"

#include <algorithm>

#include "zxing/common/Exception.h"

namespace zxing::qrcode {

std::vector<Ref<DataMask>> DataMask::DATA_MASKS;

namespace {
// Exists to run buildDataMasks before main. DATA_MASKS has to be defined above it, because these
// variables are initialised in order of definition.
[[maybe_unused]] const int N_DATA_MASKS = DataMask::buildDataMasks();
}

void DataMask::unmaskBitMatrix(BitMatrix& bits, std::size_t dimension) {
    // Never leave the matrix, whatever dimension the caller names.
    std::size_t rows = std::min(dimension, static_cast<std::size_t>(bits.getHeight()));
    std::size_t cols = std::min(dimension, static_cast<std::size_t>(bits.getWidth()));
    for (std::size_t i = 0; i < rows; i++) {
        for (std::size_t j = 0; j < cols; j++) {
            // isMasked takes row then column, flip takes column then row.
            if (isMasked(i, j)) bits.flip(static_cast<int>(j), static_cast<int>(i));
        }
    }
}

DataMask& DataMask::forReference(int reference) {
    // The unsigned cast turns a negative reference into a huge number, so one comparison rejects
    // both ends of the range.
    if (static_cast<unsigned int>(reference) >= 8u || static_cast<std::size_t>(reference) >= DATA_MASKS.size())
        throw IllegalArgumentException("reference must be between 0 and 7");
    return *DATA_MASKS[static_cast<std::size_t>(reference)];
}

// A mask's position in the table is its reference number, so the order of these calls matters.
int DataMask::buildDataMasks() {
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask000()));
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask001()));
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask010()));
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask011()));
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask100()));
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask101()));
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask110()));
    DATA_MASKS.push_back(Ref<DataMask>(new DataMask111()));
    return static_cast<int>(DATA_MASKS.size());
}

}  // namespace zxing::qrcode
