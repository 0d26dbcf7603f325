#include "zxing/oned/OneDReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/OneDResultPoint.h"

namespace zxing::oned {

namespace {

constexpr int kRowsTried = 15;
constexpr int kMinColourChanges = 20;

// words[i] with the bits at or past size cleared (size < 0: no mask).
inline uint32_t maskedWord(const int32_t* words, int i, int size) {
    uint32_t w = static_cast<uint32_t>(words[i]);
    if (size >= 0) {
        int first = i << 5;
        if (first >= size) return 0;
        int valid = size - first;
        if (valid < 32) w &= (1u << valid) - 1u;
    }
    return w;
}

// Every black run grows by one pixel at its left end: bit j - 1 takes
// bit j - 1 | bit j, for j = 1 .. size - 1.
void widenRow(const std::vector<int32_t>& source, BitArray& row) {
    const int size = row.getSize();
    int32_t* out = row.getBitArray()->data();
    const int words = static_cast<int>(source.size());
    if (size < 2) {
        std::copy(source.begin(), source.end(), out);
        return;
    }
    for (int i = 0; i < words; ++i) {
        uint32_t w = maskedWord(source.data(), i, size);
        uint32_t next = i + 1 < words ? maskedWord(source.data(), i + 1, size) : 0u;
        out[i] = static_cast<int32_t>(w | (w >> 1) | (next << 31));
    }
}

// Every black run loses its rightmost pixel: bit j takes bit j & bit j + 1,
// for j = 0 .. size - 2; the last pixel keeps its value.
void narrowRow(const std::vector<int32_t>& source, BitArray& row) {
    const int size = row.getSize();
    int32_t* out = row.getBitArray()->data();
    const int words = static_cast<int>(source.size());
    if (size < 2) {
        std::copy(source.begin(), source.end(), out);
        return;
    }
    for (int i = 0; i < words; ++i) {
        uint32_t w = maskedWord(source.data(), i, size);
        uint32_t next = i + 1 < words ? maskedWord(source.data(), i + 1, size) : 0u;
        uint32_t shifted = (w >> 1) | (next << 31);
        uint32_t narrowed = w & shifted;
        // The row's last pixel is not changed.
        int last = size - 1;
        if ((last >> 5) == i) {
            uint32_t bit = 1u << (last & 31);
            narrowed = (narrowed & ~bit) | (w & bit);
        }
        out[i] = static_cast<int32_t>(narrowed);
    }
}

}  // namespace

OneDReader::~OneDReader() = default;

Ref<Result> OneDReader::decode(Ref<BinaryBitmap>& image) { return decode(image, DecodeHints()); }

Ref<Result> OneDReader::decode(Ref<BinaryBitmap>& image, const DecodeHints& hints) { return doDecode(image, hints); }

std::vector<int> OneDReader::scanRows(int height, const DecodeHints& hints) {
    std::vector<int> rows;
    int middle = height / 2;
    const int rowStep = std::max(1, height / 32);
    if (hints.getFormatInfo() != 0 && DecodeMultiCodes::photo_mode_num != 0) {
        middle += (DecodeMultiCodes::photo_mode_num * rowStep) / 3;
    }
    for (int x = 0; x < kRowsTried; ++x) {
        const int off = (x + 1) / 2;
        const bool above = (x & 1) != 0;
        const int rowNumber = middle + (above ? -off : off) * rowStep;
        if (rowNumber < 0 || rowNumber >= height) break;
        rows.push_back(rowNumber);
    }
    return rows;
}

Ref<Result> OneDReader::tryRow(int rowNumber, Ref<BitArray>& row, const DecodeHints& hints, int imageWidth) {
    try {
        Ref<Result> result = decodeRow(rowNumber, row, hints);
        if (!result.empty() && checkResultWidth(result, imageWidth)) return result;
    } catch (const std::exception&) {
    }
    row->reverse();
    try {
        Ref<Result> result = decodeRow(rowNumber, row, hints);
        if (!result.empty()) {
            ResultPoints& points = result->getResultPoints();
            // Points of the mirrored row go back to image coordinates.
            if (points.size() >= 2) {
                for (int i = 0; i < 2; ++i) {
                    const Ref<ResultPoint>& p = points[i];
                    if (p.empty()) continue;
                    points[i] = Ref<ResultPoint>(
                        new ResultPoint(static_cast<float>(imageWidth) - p->getX() - 1.0f, p->getY()));
                }
            }
            if (checkResultWidth(result, imageWidth)) return result;
        }
    } catch (const std::exception&) {
    }
    row->reverse();
    return Ref<Result>();
}

Ref<Result> OneDReader::readRow(Ref<BinaryBitmap>& image, int rowNumber, const DecodeHints& hints) {
    const int width = image->getWidth();
    Ref<BitArray> row(new BitArray(width));
    std::vector<int32_t> snapshot;
    for (int binarisation = 0; binarisation < 3; ++binarisation) {
        if (binarisation == 0) {
            try {
                row = image->getBlackRow(rowNumber, row);
            } catch (const std::exception&) {
                continue;
            }
        } else if (binarisation == 1) {
            Ref<BitMatrix> matrix = image->getBlackMatrix();
            row = matrix->getRow(rowNumber, row);
        } else {
            if (!DecodeMultiCodes::globalBinaryTarget) break;
            row = image->getAdaptiveBlackRow(rowNumber, 1);
        }
        if (row.empty() || !checkRow(row->getBitArray(), row->getSize())) continue;

        const int variants = binarisation == 1 ? 1 : 3;
        for (int variant = 0; variant < variants; ++variant) {
            if (variant == 0) {
                const auto& words = row->getBitArray();
                snapshot.assign(words->data(), words->data() + words->size_);
            } else if (variant == 1) {
                widenRow(snapshot, *row);
            } else {
                narrowRow(snapshot, *row);
            }
            Ref<Result> result = tryRow(rowNumber, row, hints, width);
            if (!result.empty()) return result;
        }
    }
    return Ref<Result>();
}

namespace {

// Modules between the centres of the start and the end guard, where the
// reader puts its two points (UPC-E always needs a second row).
float guardSpanModules(BarcodeFormat format) {
    switch (format) {
        case EAN_13:
        case UPC_A: return 92.0f;
        case EAN_8: return 64.0f;
        default: return 0.0f;
    }
}

// Below this many pixels per module a UPC/EAN digit's runs often fit
// another digit's pattern, and one such row in ten passes the check digit.
// Up to three pixels a row whose threshold is pulled off (the black corners
// of a turned crop) still reads another valid text now and then; tall bars
// give the true text on the rows nearby.
constexpr float kSmallUpcEanModule = 3.0f;

}  // namespace

bool OneDReader::needsSecondRow(const Result& result) {
    // Interleaved 2 of 5 has no check digit, and a row entering the bars
    // through the top or bottom edge of a skewed symbol finds white before a
    // run of narrow elements inside it: a start pattern with its white zone.
    // Such a row reads the symbol's tail; the rows just above and below
    // enter elsewhere and read something else. Codabar and Code 39 have no
    // check character either: a row whose threshold an uneven light shifts
    // can take one character for another, and a row that leaves a tilted
    // symbol through the bars' ends can take a cut character for the stop
    // and read a head for the whole.
    // An EAN-13's bars up to its middle guard and the next bar are a UPC-E's
    // (a one-module bar after the guard completes the UPC-E end guard): a
    // row leaving a tilted EAN-13 through the bars' top just there reads
    // one left half in ten as a UPC-E.
    const BarcodeFormat format = result.getBarcodeFormat();
    if (format == ITF || format == CODABAR || format == CODE_39 || format == UPC_E) return true;
    const float modules = guardSpanModules(result.getBarcodeFormat());
    if (modules <= 0.0f) return false;
    const ResultPoints& points = result.getResultPoints();
    if (points.size() < 2 || points[0].empty() || points[1].empty()) return true;
    // Noise and the pixel grid differ from row to row, so a wrong digit
    // rarely comes out of two rows alike.
    return std::fabs(points[1]->getX() - points[0]->getX()) < kSmallUpcEanModule * modules;
}

bool OneDReader::confirmedNearby(Ref<BinaryBitmap>& image, int rowNumber, const Ref<Result>& result,
                                 const DecodeHints& hints, bool& contested) {
    contested = false;
    if (!needsSecondRow(*result)) return true;
    // The other rows lie up to a sixteenth of the read length away: far
    // enough that an edge sloping by some 15 degrees moves the entry point by
    // several pairs, near enough to stay on bars as tall as a tenth of it.
    const int height = image->getHeight();
    const ResultPoints& points = result->getResultPoints();
    if (points.size() < 2 || points[0].empty() || points[1].empty()) return false;
    const float spread = std::fabs(points[1]->getX() - points[0]->getX());
    // In a crop barely taller than the bars, an eighth of its height.
    const int step = std::max(2, std::min(static_cast<int>(spread / 16.0f), height / 8));
    const int half = std::max(1, step / 2);
    const std::string text = result->getText()->getText();
    // Every row is read: at small modules a perspective can turn two digits
    // into others whose check digit still fits, on some rows only. A nearby
    // row with another text of the same format shows that one of the two is
    // such a misread.
    bool confirmed = false;
    for (int other : {rowNumber - half, rowNumber + half, rowNumber - step, rowNumber + step}) {
        if (other < 0 || other >= height) continue;
        Ref<Result> again = readRow(image, other, hints);
        if (again.empty() || again->getText().empty()) continue;
        if (again->getText()->getText() == text)
            confirmed = true;
        else if (again->getBarcodeFormat() == result->getBarcodeFormat())
            contested = true;
    }
    return confirmed && !contested;
}

Ref<Result> OneDReader::doDecode(Ref<BinaryBitmap>& image, const DecodeHints& hints) {
    const int width = image->getWidth();
    const int height = image->getHeight();
    if (width < 1 || height < 1) throw Exception("do decode exception");
    // Texts of rows that found no like read nearby: a later scanned row that
    // reads one of them again confirms it. Texts that a nearby row
    // contradicted are never taken.
    std::vector<std::string> unconfirmed;
    std::vector<std::string> contradicted;
    auto listed = [](const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    };
    for (int rowNumber : scanRows(height, hints)) {
        Ref<Result> result = readRow(image, rowNumber, hints);
        if (result.empty()) continue;
        bool contested = false;
        if (confirmedNearby(image, rowNumber, result, hints, contested)) return result;
        if (result->getText().empty()) continue;
        const std::string text = result->getText()->getText();
        if (contested) {
            contradicted.push_back(text);
            continue;
        }
        if (listed(contradicted, text)) continue;
        if (listed(unconfirmed, text)) return result;
        unconfirmed.push_back(text);
    }
    throw Exception("do decode exception");
}

void OneDReader::recordPattern(Ref<BitArray>& row, int start, std::vector<int>& counters) {
    const int numCounters = static_cast<int>(counters.size());
    std::fill(counters.begin(), counters.end(), 0);
    const int end = row->getSize();
    if (start < 0 || start >= end) throw NotFoundException();
    if (numCounters == 0) return;
    bool isWhite = !row->get(start);
    int counterPosition = 0;
    int i = start;
    while (i < end) {
        if (row->get(i) != isWhite) {
            ++counters[static_cast<std::size_t>(counterPosition)];
        } else {
            ++counterPosition;
            if (counterPosition == numCounters) break;
            counters[static_cast<std::size_t>(counterPosition)] = 1;
            isWhite = !isWhite;
        }
        ++i;
    }
    // Only the last run may be cut by the end of the row.
    if (!(counterPosition == numCounters || (counterPosition == numCounters - 1 && i == end))) {
        throw ReaderException();
    }
}

float OneDReader::patternMatchVariance(const std::vector<int>& counters, const std::vector<int>& pattern,
                                       float maxIndividualVariance) {
    if (pattern.size() < counters.size()) return std::numeric_limits<float>::max();
    return patternMatchVariance(counters, pattern.data(), maxIndividualVariance);
}

float OneDReader::patternMatchVariance(const std::vector<int>& counters, const int pattern[],
                                       float maxIndividualVariance) {
    const std::size_t numCounters = counters.size();
    if (numCounters == 0) return std::numeric_limits<float>::quiet_NaN();
    uint32_t total = 0;
    uint32_t patternLength = 0;
    for (std::size_t i = 0; i < numCounters; ++i) {
        total += static_cast<uint32_t>(counters[i]);
        patternLength += static_cast<uint32_t>(pattern[i]);
    }
    if (total < patternLength || patternLength == 0) return std::numeric_limits<float>::max();
    const float unitBarWidth = static_cast<float>(total) / static_cast<float>(patternLength);
    const float maxVariance = maxIndividualVariance * unitBarWidth;
    float totalVariance = 0.0f;
    for (std::size_t i = 0; i < numCounters; ++i) {
        const float counter = static_cast<float>(counters[i]);
        const float scaledPattern = static_cast<float>(pattern[i]) * unitBarWidth;
        const float variance = counter > scaledPattern ? counter - scaledPattern : scaledPattern - counter;
        if (variance > maxVariance) return std::numeric_limits<float>::max();
        totalVariance += variance;
    }
    return totalVariance / static_cast<float>(total);
}

bool OneDReader::checkRow(const std::shared_ptr<SmartArray<int>>& words, int size) {
    if (!words || words->size_ <= 0) return false;
    const int32_t* w = words->data();
    int changes = 0;
    uint32_t previous = 0;  // the pixel before the first is white
    for (int i = 0; i < words->size_; ++i) {
        const uint32_t word = maskedWord(w, i, size);
        changes += std::popcount(word ^ ((word << 1) | previous));
        if (changes >= kMinColourChanges) return true;
        previous = word >> 31;
    }
    return false;
}

bool OneDReader::checkResultWidth(const Ref<Result>& result, int width) {
    if (result.empty() || width <= 0) return false;
    const ResultPoints& points = result->getResultPoints();
    if (points.size() < 2 || points[0].empty() || points[1].empty()) return false;
    const double spread = std::fabs(static_cast<double>(points[1]->getX()) - static_cast<double>(points[0]->getX()));
    return spread / width > 0.4;
}

int OneDReader::bitCount(int value) { return std::popcount(static_cast<uint32_t>(value)); }

}  // namespace zxing::oned
