/*
 * Reads PDF417 codewords from a matrix with several scan lines per symbol row and redraws them
 * with a single line per row, 17 modules to a codeword. sample() runs the steps in a fixed order:
 * column widths, nearest table pattern on every line, votes per row, gap filling, row count,
 * output. Rows are told apart by their cluster number, which cycles 0, 3, 6 down the symbol, so
 * gaps must be filled before the row indicators are read in groups of three. Between the steps a
 * pattern of 0 and a cluster of -1 mean that nothing was read at that position.
 */
#include "zxing/pdf417/detector/LinesSampler.h"

#include <algorithm>
#include <limits>

#include "zxing/common/Exception.h"
#include "zxing/pdf417/decoder/BitMatrixParser.h"

namespace zxing {
namespace pdf417 {
namespace detector {

using decoder::BitMatrixParser;

std::vector<float> LinesSampler::RATIOS_TABLE;

namespace {

// Fills RATIOS_TABLE during static initialization. This must stay below the vector's definition,
// because objects in one source file are initialized in the order they are defined.
const int ratiosReady = LinesSampler::init_ratios_table();

inline bool pixel(const BitMatrix& m, int x, int y) {
    if (x < 0 || y < 0 || x >= m.getWidth() || y >= m.getHeight()) return false;
    return m.get(x, y);
}

// Widths of the eight elements of a 17-module pattern, from its first module.
void elementWidths(int pattern, int widths[8]) {
    for (int i = 0; i < 8; ++i) widths[i] = 0;
    int element = 0;
    // Starting on 1 makes element 0 a bar, so even indices are bars and odd ones spaces. A pattern
    // whose top bit is 0 gets a width of 0 for element 0.
    int bit = 1;
    for (int m = 16; m >= 0; --m) {
        const int b = (pattern >> m) & 1;
        if (b != bit) {
            bit = b;
            // A ninth element has no slot in widths, so the remaining modules are dropped.
            if (++element > 7) return;
        }
        widths[element]++;
    }
}

// Index of the most voted value (smallest on ties) of a vote map, or 0.
int topVote(const std::map<int, int>& votes) {
    int best = 0, bestCount = 0;
    // The map iterates in ascending order and the comparison is strict, which is what lets the
    // smallest value win a tie.
    for (const auto& [value, count] : votes)
        if (count > bestCount) {
            best = value;
            bestCount = count;
        }
    return best;
}

}  // namespace

// Row m here matches row m of SYMBOL_TABLE, so the index of the best ratio row also finds its
// pattern. Dividing by 17 makes the ratios independent of the scale at which a symbol was sampled.
// The return value exists only so that the call can serve as an initializer.
int LinesSampler::init_ratios_table() {
    RATIOS_TABLE.assign(static_cast<std::size_t>(BitMatrixParser::SYMBOL_TABLE_LENGTH) * BARS_IN_SYMBOL, 0.0f);
    for (int m = 0; m < BitMatrixParser::SYMBOL_TABLE_LENGTH; ++m) {
        int widths[8];
        elementWidths(BitMatrixParser::SYMBOL_TABLE[m], widths);
        for (int k = 0; k < 8; ++k)
            RATIOS_TABLE[static_cast<std::size_t>(m) * 8 + static_cast<std::size_t>(k)] =
                static_cast<float>(widths[k]) / MODULES_IN_SYMBOL;
    }
    return 1;
}

int LinesSampler::calculateClusterNumber(int codeword) {
    if (codeword == 0) return -1;
    int widths[8];
    elementWidths(codeword, widths);
    // Bars only, alternately added and subtracted. The + 9 keeps the remainder from going
    // negative: bars 1, 4, 1, 1 give -3, which becomes cluster 6.
    return ((widths[0] - widths[2] + widths[4] - widths[6]) + 9) % 9;
}

Ref<BitMatrix> LinesSampler::sample() {
    const int symbolsPerLine = dimension / MODULES_IN_SYMBOL;
    if (symbolsPerLine <= 0 || linesMatrix.empty() || linesMatrix->getHeight() == 0)
        throw NotFoundException("Inconsistent number of symbols in this line.");
    const std::vector<float> symbolWidths = computeSymbolWidths(symbolsPerLine);
    std::vector<std::vector<int>> codewords;
    std::vector<std::vector<int>> clusterNumbers;
    linesMatrixToCodewords(clusterNumbers, symbolsPerLine, symbolWidths, codewords);
    Votes votes = distributeVotes(symbolsPerLine, codewords, clusterNumbers);

    std::vector<std::vector<int>> detectedCodeWords(votes.size(), std::vector<int>(static_cast<std::size_t>(symbolsPerLine), 0));
    for (std::size_t i = 0; i < votes.size(); ++i)
        for (std::size_t j = 0; j < votes[i].size() && j < detectedCodeWords[i].size(); ++j)
            detectedCodeWords[i][j] = topVote(votes[i][j]);

    std::vector<int> insertLinesAt = findMissingLines(symbolsPerLine, detectedCodeWords);
    const int rowCount = decodeRowCount(symbolsPerLine, detectedCodeWords, insertLinesAt);
    // Cuts surplus rows or appends blank ones, so that the matrix height agrees with the row count
    // read from the indicators.
    detectedCodeWords.resize(static_cast<std::size_t>(rowCount), std::vector<int>(static_cast<std::size_t>(symbolsPerLine), 0));
    return codewordsToBitMatrix(detectedCodeWords, dimension, rowCount);
}

// Finds symbol boundaries from columns that are black on every line: each symbol starts with a
// bar, so such a column after a mixed one marks a start. The result can hold more or fewer entries
// than symbolsPerLine; linesMatrixToCodewords rejects fewer and ignores extras.
std::vector<float> LinesSampler::computeSymbolWidths(int symbolsPerLine) const {
    const BitMatrix& m = *linesMatrix;
    const int width = m.getWidth();
    const int height = m.getHeight();
    const float expected = symbolsPerLine > 0 ? static_cast<float>(width) / static_cast<float>(symbolsPerLine)
                                              : static_cast<float>(width);
    std::vector<float> symbolWidths;
    auto emit = [&](float distance) {
        // Too short for a symbol, so the caller keeps symbolStart and the piece joins the next
        // one.
        if (distance <= 0.75f * expected) return false;
        // A long distance means missed boundaries, so whole expected widths are split off. With 68
        // expected, a distance of 132 exceeds 102 and yields 68 and 64.
        while (distance > 1.5f * expected) {
            symbolWidths.push_back(expected);
            distance -= expected;
        }
        symbolWidths.push_back(distance);
        return true;
    };
    int symbolStart = 0;
    // The black columns at the left edge belong to the first symbol's bar and must not count as a
    // new start.
    bool previousAllBlack = true;
    for (int col = BARCODE_START_OFFSET; col < width; ++col) {
        bool allBlack = height > 0;
        for (int y = 0; y < height && allBlack; ++y) allBlack = pixel(m, col, y);
        if (allBlack && !previousAllBlack) {
            if (emit(static_cast<float>(col - symbolStart))) symbolStart = col;
        }
        previousAllBlack = allBlack;
    }
    emit(static_cast<float>(width - symbolStart));
    return symbolWidths;
}

void LinesSampler::linesMatrixToCodewords(std::vector<std::vector<int>>& clusterNumbers, int symbolsPerLine,
                                          const std::vector<float>& symbolWidths,
                                          std::vector<std::vector<int>>& codewords) const {
    const BitMatrix& m = *linesMatrix;
    const int width = m.getWidth();
    codewords.assign(static_cast<std::size_t>(m.getHeight()), std::vector<int>(static_cast<std::size_t>(symbolsPerLine), 0));
    clusterNumbers.assign(static_cast<std::size_t>(m.getHeight()), std::vector<int>(static_cast<std::size_t>(symbolsPerLine), -1));
    for (int y = 0; y < m.getHeight(); ++y) {
        if (static_cast<int>(symbolWidths.size()) < symbolsPerLine)
            throw NotFoundException("Inconsistent number of symbols in this line.");
        // Run lengths, black first; columns 0 and 1 belong to the first run.
        std::vector<int> runs;
        // Runs alternate from black, so an even index in runs is always a bar and an odd one a
        // space.
        bool colour = true;
        int count = BARCODE_START_OFFSET;
        for (int x = BARCODE_START_OFFSET; x < width; ++x) {
            if (pixel(m, x, y) == colour) {
                ++count;
            } else {
                runs.push_back(count);
                count = 1;
                colour = !colour;
            }
        }
        runs.push_back(count);

        std::size_t run = 0;
        for (int s = 0; s < symbolsPerLine && run < runs.size(); ++s) {
            if (run % 2 == 1) ++run;  // a symbol starts on a bar
            const float symbolWidth = symbolWidths[static_cast<std::size_t>(s)];
            std::vector<int> elements;
            // Restarting the measure at each symbol's own first bar keeps rounding errors from
            // adding up along the line.
            float taken = 0.0f;
            // A run belongs to the symbol its middle lies in. With a width of 68 and 62 taken, a
            // run of 10 is included (67) but a run of 14 is not (69).
            while (run < runs.size() && taken + runs[run] / 2.0f < symbolWidth) {
                taken += static_cast<float>(runs[run]);
                elements.push_back(runs[run]);
                ++run;
            }
            // Skipped symbols keep the 0 and -1 set by assign, so they cast no vote.
            if (elements.size() < 7 || elements.size() > 9) continue;
            float ratios[8];
            // Only the last space is missing, so it gets what the seven others leave of the
            // expected width. If its run exists, the parity check above skips it before the next
            // symbol.
            if (elements.size() == 7) {
                float sum = 0.0f;
                for (int k = 0; k < 7; ++k) {
                    ratios[k] = static_cast<float>(elements[static_cast<std::size_t>(k)]) / symbolWidth;
                    sum += ratios[k];
                }
                ratios[7] = 1.0f - sum;
            } else {
                // A ninth element is ignored, and scaling by the eight runs' own sum makes their
                // ratios add up to 1 like the table's.
                float sum = 0.0f;
                for (int k = 0; k < 8; ++k) sum += static_cast<float>(elements[static_cast<std::size_t>(k)]);
                for (int k = 0; k < 8; ++k) ratios[k] = static_cast<float>(elements[static_cast<std::size_t>(k)]) / sum;
            }
            float bestError = std::numeric_limits<float>::max();
            int bestMatch = -1;
            for (int row = 0; row < BitMatrixParser::SYMBOL_TABLE_LENGTH; ++row) {
                float error = 0.0f;
                for (int k = 0; k < 8; ++k) {
                    const float d = RATIOS_TABLE[static_cast<std::size_t>(row) * 8 + static_cast<std::size_t>(k)] - ratios[k];
                    error += d * d;
                    // Squared terms only add to the error, so this row can no longer win.
                    if (error >= bestError) break;
                }
                if (error < bestError) {
                    bestError = error;
                    bestMatch = row;
                }
            }
            if (bestMatch < 0) continue;
            const int pattern = BitMatrixParser::SYMBOL_TABLE[bestMatch];
            codewords[static_cast<std::size_t>(y)][static_cast<std::size_t>(s)] = pattern;
            clusterNumbers[static_cast<std::size_t>(y)][static_cast<std::size_t>(s)] = calculateClusterNumber(pattern);
        }
    }
}

// Walks down the scan lines, deciding for each which symbol row it lies in, and counts every
// pattern read there. A slanted line can cross into a neighbouring row, so symbols from the next
// or previous cluster vote for that row instead. The result has at least one row, whose maps stay
// empty if no line qualifies.
LinesSampler::Votes LinesSampler::distributeVotes(int symbolsPerLine, const std::vector<std::vector<int>>& codewords,
                                                  const std::vector<std::vector<int>>& clusterNumbers) {
    const std::size_t perLine = static_cast<std::size_t>(symbolsPerLine);
    Votes votes(1, std::vector<std::map<int, int>>(perLine));
    int currentRow = 0;
    int previousCluster = -1;
    for (std::size_t line = 0; line < codewords.size(); ++line) {
        int counts[9] = {};
        bool any = false;
        for (std::size_t j = 0; j < perLine; ++j) {
            const int c = clusterNumbers[line][j];
            if (c == 0 || c == 3 || c == 6) {
                counts[c]++;
                any = true;
            }
        }
        if (!any) continue;
        int cluster = 0;
        int best = -1;
        bool tie = false;
        for (int c : {0, 3, 6}) {
            if (counts[c] > best) {
                best = counts[c];
                cluster = c;
                tie = false;
            } else if (counts[c] == best) {
                tie = true;
            }
        }
        // An undecided line is taken to be in the same row as the line before.
        if (tie && previousCluster >= 0) cluster = previousCluster;
        if (previousCluster < 0) {
            if (cluster != 0) continue;  // only cluster 0 starts the symbol
            previousCluster = 0;
        } else if (cluster == (previousCluster + 3) % 9) {
            // The row may exist already, because earlier lines can have voted ahead into it.
            ++currentRow;
            if (static_cast<int>(votes.size()) <= currentRow) votes.emplace_back(perLine);
            previousCluster = cluster;
        } else if (cluster != previousCluster) {
            // A jump of two clusters does not move the row. After cluster 0, a line with mostly 6
            // stays in the current row, and its 6 symbols vote for the row above.
            cluster = previousCluster;
        }
        for (std::size_t j = 0; j < perLine; ++j) {
            const int c = clusterNumbers[line][j];
            const int pattern = codewords[line][j];
            if (c < 0 || pattern == 0) continue;
            if (c == cluster) {
                votes[static_cast<std::size_t>(currentRow)][j][pattern]++;
            } else if (c == (cluster + 3) % 9) {
                if (static_cast<int>(votes.size()) <= currentRow + 1) votes.emplace_back(perLine);
                votes[static_cast<std::size_t>(currentRow) + 1][j][pattern]++;
            } else if (c == (cluster + 6) % 9 && currentRow > 0) {
                votes[static_cast<std::size_t>(currentRow) - 1][j][pattern]++;
            }
        }
    }
    return votes;
}

namespace {

int firstCluster(const std::vector<int>& row) {
    for (int pattern : row)
        if (pattern != 0) return LinesSampler::calculateClusterNumber(pattern);
    return -1;
}

// Positions are indices from before any insertion and must ascend; inserted shifts them as rows
// are added. Positions 2, 2, 5 insert at 2, 3 and 7, which puts two blank rows before old row 2
// and one before old row 5.
void insertRows(std::vector<std::vector<int>>& rows, const std::vector<int>& positions, int symbolsPerLine) {
    int inserted = 0;
    for (int position : positions) {
        const int at = std::min(position + inserted, static_cast<int>(rows.size()));
        rows.insert(rows.begin() + at, std::vector<int>(static_cast<std::size_t>(symbolsPerLine), 0));
        ++inserted;
    }
}

}  // namespace

std::vector<int> LinesSampler::findMissingLines(int symbolsPerLine, std::vector<std::vector<int>>& detectedCodeWords) {
    std::vector<int> insertLinesAt;
    if (detectedCodeWords.size() > 1) {
        // The first row must have cluster 0, so a 3 means one row is missing above it and a 6
        // means two.
        const int first = firstCluster(detectedCodeWords[0]);
        if (first == 3) insertLinesAt.push_back(0);
        if (first == 6) {
            insertLinesAt.push_back(0);
            insertLinesAt.push_back(0);
        }
        for (std::size_t i = 1; i < detectedCodeWords.size(); ++i) {
            const int above = firstCluster(detectedCodeWords[i - 1]);
            const int here = firstCluster(detectedCodeWords[i]);
            if (above < 0 || here < 0 || here == (above + 3) % 9) continue;
            insertLinesAt.push_back(static_cast<int>(i));
            // Equal clusters are a full cycle apart, so two rows are missing; otherwise one is.
            // From 0 to 6 only the 3 is absent, from 0 to 0 both 3 and 6 are.
            if (here == above) insertLinesAt.push_back(static_cast<int>(i));
        }
        insertRows(detectedCodeWords, insertLinesAt, symbolsPerLine);
    }
    return insertLinesAt;
}

// Uses the first and last codeword of each row as indicators. They carry the number of the
// three-row group, which exposes whole groups lost without a break in the cluster cycle, and the
// parts of the row count.
int LinesSampler::decodeRowCount(int symbolsPerLine, std::vector<std::vector<int>>& detectedCodeWords,
                                 std::vector<int>& insertLinesAt) {
    if (detectedCodeWords.size() <= 2) return 1;
    std::map<int, int> rowCountVotes;
    std::vector<int> recorded;
    int previousGroup = -1;
    const int rows = static_cast<int>(detectedCodeWords.size());
    auto value = [&](int row, bool left) {
        if (row >= rows) return -1;
        const std::vector<int>& r = detectedCodeWords[static_cast<std::size_t>(row)];
        if (r.empty()) return -1;
        const int pattern = left ? r.front() : r.back();
        return pattern == 0 ? -1 : BitMatrixParser::getCodeword(pattern);
    };
    for (int g = 0; g < rows; g += 3) {
        const int l0 = value(g, true), l1 = value(g + 1, true);
        const int r1 = value(g + 1, false), r2 = value(g + 2, false);
        // The key is the row count minus one, rebuilt from its quotient and remainder by 3. Values
        // of 6 and 7 give 6 * 3 + 7 % 3 = 19, hence 20 rows.
        if (l0 >= 0 && l1 >= 0) rowCountVotes[(l0 % 30) * 3 + (l1 % 30) % 3]++;
        if (r1 >= 0 && r2 >= 0) rowCountVotes[(r1 % 30) * 3 + (r2 % 30) % 3]++;
        std::map<int, int> groupVotes;
        for (int k = 0; k < 3; ++k)
            for (bool left : {true, false}) {
                const int v = value(g + k, left);
                if (v >= 0) groupVotes[v / 30]++;
            }
        if (groupVotes.empty()) continue;
        const int group = topVote(groupVotes);
        // Three blank rows for each group number passed over. If group 2 follows group 0 at g = 3,
        // group 1 is restored before row 3.
        for (int skipped = previousGroup + 1; skipped < group; ++skipped)
            for (int k = 0; k < 3; ++k) recorded.push_back(g);
        // A misread lower number must not move this back, or later groups would look skipped
        // again.
        previousGroup = std::max(previousGroup, group);
        if (g + 3 >= rows - 5) break;
    }
    // Bound what a misread indicator can add.
    if (recorded.size() > 90) recorded.resize(90);
    // Inserted only after the loop, since g and the recorded positions refer to the rows as they
    // stood during it.
    insertRows(detectedCodeWords, recorded, symbolsPerLine);
    insertLinesAt.insert(insertLinesAt.end(), recorded.begin(), recorded.end());
    // No pair of indicators was readable, so the rows found and inserted so far are the count.
    if (rowCountVotes.empty()) return static_cast<int>(detectedCodeWords.size());
    int best = 0, bestCount = 0;
    for (const auto& [count, votes] : rowCountVotes)
        if (votes > bestCount) {
            best = count;
            bestCount = votes;
        }
    return best + 1;
}

// Writes each pattern with its highest bit leftmost, so bit 16 of symbol 2 lands at x = 34. Blank
// codewords set no modules, and columns past the last whole symbol are left unset.
Ref<BitMatrix> LinesSampler::codewordsToBitMatrix(const std::vector<std::vector<int>>& codewords, int dimension,
                                                  int yDimension) const {
    Ref<BitMatrix> result(new BitMatrix(dimension, yDimension));
    for (int i = 0; i < yDimension && i < static_cast<int>(codewords.size()); ++i)
        for (int j = 0; j < static_cast<int>(codewords[static_cast<std::size_t>(i)].size()); ++j) {
            const int pattern = codewords[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            for (int k = 0; k < MODULES_IN_SYMBOL; ++k) {
                const int x = j * MODULES_IN_SYMBOL + k;
                if (x < dimension && ((pattern >> (MODULES_IN_SYMBOL - 1 - k)) & 1) != 0) result->set(x, i);
            }
        }
    return result;
}

}  // namespace detector
}  // namespace pdf417
}  // namespace zxing
