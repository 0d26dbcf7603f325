/*
 * Turns a module matrix into one flat codeword array. readCodewords hands each row to processRow,
 * which packs modules into symbols, looks them up through getCodeword and passes the next free
 * index on to the following row. The outer columns of a row are indicators and stay out of the
 * result; unreadable positions between them go into erasures, which getErasures offers once
 * readCodewords has run.
 */
#include "zxing/pdf417/decoder/BitMatrixParser.h"

#include <algorithm>

#include "zxing/common/Exception.h"
#include "zxing/pdf417/PDF417Common.h"

namespace zxing {
namespace pdf417 {
namespace decoder {

const int* const BitMatrixParser::SYMBOL_TABLE = PDF417Common::SYMBOL_TABLE;
const int* const BitMatrixParser::CODEWORD_TABLE = PDF417Common::CODEWORD_TABLE;

BitMatrixParser::BitMatrixParser(Ref<BitMatrix> bitMatrix) : bitMatrix(bitMatrix) {}

ArrayRef<int> BitMatrixParser::readCodewords() {
    erasures = ArrayRef<int>(MAX_CW_CAPACITY);
    ArrayRef<int> codewords(MAX_CW_CAPACITY);
    int next = 0;
    const int height = bitMatrix->getHeight();
    for (int i = 0; i < height; ++i) {
        if (i >= MAX_ROWS) throw FormatException("BitMatrixParser::readCodewords(PDF): Too many rows!");
        next = processRow(i, codewords, next);
    }
    // Both arrays start at full capacity because their real lengths are known only after the last
    // row.
    erasures = trimArray(erasures, eraseCount);
    return trimArray(codewords, next);
}

int BitMatrixParser::processRow(int rowNumber, ArrayRef<int> codewords, int next) {
    const int width = bitMatrix->getWidth();
    const int height = bitMatrix->getHeight();
    int columnNumber = 0;
    for (int x = 0; x < width; x += MODULES_IN_SYMBOL) {
        int64_t symbol = 0;
        for (int k = 0; k < MODULES_IN_SYMBOL; ++k) {
            const int px = x + k;
            // Modules beyond the matrix read white.
            const bool black = px < width && rowNumber >= 0 && rowNumber < height && bitMatrix->get(px, rowNumber);
            // The leftmost module ends up as the highest of the 17 bits, matching the table keys.
            symbol = (symbol << 1) | (black ? 1 : 0);
        }
        if (columnNumber == 0) {
            const int cw = getCodeword(symbol);
            aLeftColumnTriple[rowNumber % 3] = cw;
            if (ecLevel < 0 && rowNumber % 3 == 1) leftColumnECData = cw;
        } else {
            int cluster = -1;
            int cw = getCodeword(symbol, &cluster);
            // Rows cycle through three clusters, so a symbol of cluster 1 found in row 3 belongs
            // to another row and counts as unreadable.
            if (cw >= 0 && cluster != rowNumber % 3) cw = -1;
            // An erased codeword still takes up its index, so later ones keep their positions. The
            // last column is exempt: it is an indicator, and a failed read is stored there as -1.
            if (cw < 0 && x < width - MODULES_IN_SYMBOL) {
                if (eraseCount >= erasures.size())
                    throw FormatException("BitMatrixParser::processRow(PDF417): eraseCount too big!");
                erasures[eraseCount++] = next;
                ++next;
            } else {
                if (next >= codewords.size())
                    throw FormatException("BitMatrixParser::processRow(PDF417): codewords index out of bound.");
                codewords[next++] = cw;
            }
        }
        ++columnNumber;
    }
    if (columnNumber > 1 && next > 0) {
        // Takes the right indicator back out: if a row ends with next at 5, the indicator sits at
        // 4 and the next row starts there.
        --next;
        aRightColumnTriple[rowNumber % 3] = codewords[next];
        if (rowNumber % 3 == 2) {
            if (ecLevel < 0) {
                rightColumnECData = codewords[next];
                if (rightColumnECData == leftColumnECData && leftColumnECData > 0)
                    ecLevel = ((rightColumnECData % 30) - rows % 3) / 3;
            }
            VerifyOuterColumns(rowNumber);
        }
        codewords[next] = 0;
    }
    return next;
}

int BitMatrixParser::getCodeword(int64_t symbol, int* pi) {
    const int i = findCodewordIndex(symbol & 0x3FFFF);
    if (i < 0) return -1;
    // Table entries count from 1 and run through the clusters in blocks of 929: entry 930 becomes
    // 929, which is cluster 1, codeword 0.
    const int cw = CODEWORD_TABLE[i] - 1;
    if (pi) *pi = cw / 929;
    return cw % 929;
}

int BitMatrixParser::findCodewordIndex(int64_t symbol) {
    if (symbol < 0 || symbol > 0x7fffffff) return -1;
    const int key = static_cast<int>(symbol);
    const int* end = SYMBOL_TABLE + SYMBOL_TABLE_LENGTH;
    // Binary search needs the table in ascending order; it returns the first entry not below the
    // key, hence the equality test after it.
    const int* it = std::lower_bound(SYMBOL_TABLE, end, key);
    if (it == end || *it != key) return -1;
    return static_cast<int>(it - SYMBOL_TABLE);
}

ArrayRef<int> BitMatrixParser::trimArray(ArrayRef<int> array, int size) {
    if (size < 0) throw IllegalArgumentException("BitMatrixParser::trimArray: negative size!");
    ArrayRef<int> a(size);
    const int n = std::min(size, array.size());
    for (int i = 0; i < n; ++i) a[i] = array[i];
    return a;
}

bool BitMatrixParser::VerifyOuterColumns(int rownumber) {
    // The indicators repeat the same facts in different rows of a group of three, so left row 0
    // pairs with right row 1, and so on. IsEqual acts through its references, setting doubtful
    // entries to -1.
    return IsEqual(aLeftColumnTriple[0], aRightColumnTriple[1], rownumber) &&
           IsEqual(aLeftColumnTriple[1], aRightColumnTriple[2], rownumber) &&
           IsEqual(aLeftColumnTriple[2], aRightColumnTriple[0], rownumber);
}

bool BitMatrixParser::IsEqual(int& a, int& b, int rownumber) {
    if (a != -1 && b != -1 && a != b) {
        // Indicator values encode the row group in steps of 30: row 5 is in group 1, so only 30 to
        // 59 fit.
        const int base = (rownumber / 3) * 30;
        if (a < base || a > base + 29) a = -1;
        if (b < base || b > base + 29) b = -1;
    }
    return true;
}

}  // namespace decoder
}  // namespace pdf417
}  // namespace zxing
