#pragma once
// Helpers shared by the QR Code detector tests: drawing synthetic bit
// matrices and keeping the process-wide strategy state intact.

#include <cstdint>
#include <string>
#include <vector>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/common/BitMatrix.h"
#include "zxing/common/Counted.h"
#include "zxing/common/ResultPoint.h"
#include "zxing/common/ResultPointCallback.h"

namespace detectortest {

// Saves every strategy flag the detector reads or writes and restores it on
// destruction, so a test that sets flags cannot leak them into the next one.
class StrategyStateGuard {
public:
    StrategyStateGuard()
        : photoMode(zxing::DecodeMultiCodes::photoMode),
          isDetect(zxing::DecodeMultiCodes::isDetect),
          qrDecodeCount(zxing::DecodeMultiCodes::qrDecodeCount),
          secondPriority(zxing::DecodeMultiCodes::secondPriority),
          qrSpecialMethod(zxing::DecodeMultiCodes::qrSpecialMethod),
          qrHybridMethod(zxing::DecodeMultiCodes::qrHybridMethod),
          pureBarcode(zxing::DecodeMultiCodes::pureBarcode),
          singlePoint(zxing::DecodeMultiCodes::singlePoint),
          qrSpecialCase(zxing::DecodeMultiCodes::qrSpecialCase),
          qrDimension(zxing::DecodeMultiCodes::qrDimension) {}
    ~StrategyStateGuard() {
        zxing::DecodeMultiCodes::photoMode = photoMode;
        zxing::DecodeMultiCodes::isDetect = isDetect;
        zxing::DecodeMultiCodes::qrDecodeCount = qrDecodeCount;
        zxing::DecodeMultiCodes::secondPriority = secondPriority;
        zxing::DecodeMultiCodes::qrSpecialMethod = qrSpecialMethod;
        zxing::DecodeMultiCodes::qrHybridMethod = qrHybridMethod;
        zxing::DecodeMultiCodes::pureBarcode = pureBarcode;
        zxing::DecodeMultiCodes::singlePoint = singlePoint;
        zxing::DecodeMultiCodes::qrSpecialCase = qrSpecialCase;
        zxing::DecodeMultiCodes::qrDimension = qrDimension;
    }
    StrategyStateGuard(const StrategyStateGuard&) = delete;
    StrategyStateGuard& operator=(const StrategyStateGuard&) = delete;

    // All flags the detector reads, cleared: the state of a plain attempt.
    static void clearFlags() {
        zxing::DecodeMultiCodes::photoMode = false;
        zxing::DecodeMultiCodes::isDetect = false;
        zxing::DecodeMultiCodes::qrDecodeCount = 1;
        zxing::DecodeMultiCodes::secondPriority = false;
        zxing::DecodeMultiCodes::qrSpecialMethod = false;
        zxing::DecodeMultiCodes::qrHybridMethod = false;
        zxing::DecodeMultiCodes::pureBarcode = false;
        zxing::DecodeMultiCodes::singlePoint = false;
        zxing::DecodeMultiCodes::qrSpecialCase = false;
    }

private:
    bool photoMode, isDetect;
    int32_t qrDecodeCount;
    bool secondPriority, qrSpecialMethod, qrHybridMethod, pureBarcode, singlePoint, qrSpecialCase;
    std::vector<int32_t> qrDimension;
};

inline zxing::Ref<zxing::BitMatrix> blank(int width, int height) {
    return zxing::Ref<zxing::BitMatrix>(new zxing::BitMatrix(width, height));
}

// Dark pixels for every '#' or 'X'; one string per row, all the same length.
inline zxing::Ref<zxing::BitMatrix> fromRows(const std::vector<std::string>& rows) {
    auto m = blank(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()); ++x) {
            char ch = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (ch == '#' || ch == 'X') m->set(x, y);
        }
    return m;
}

// A one-pixel-wide column: character k is row k.
inline zxing::Ref<zxing::BitMatrix> column(const std::string& pixels) {
    std::vector<std::string> rows;
    for (char ch : pixels) rows.emplace_back(1, ch);
    return fromRows(rows);
}

// A one-pixel-high row.
inline zxing::Ref<zxing::BitMatrix> row(const std::string& pixels) { return fromRows({pixels}); }

inline void fillRect(zxing::BitMatrix& m, int left, int top, int width, int height, bool dark) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            if (x < 0 || y < 0 || x >= m.getWidth() || y >= m.getHeight()) continue;
            if (m.get(x, y) != dark) m.flip(x, y);
        }
}

// A 7 x 7-module finder pattern with its outer corner at (left, top).
inline void drawFinder(zxing::BitMatrix& m, int left, int top, int module) {
    fillRect(m, left, top, 7 * module, 7 * module, true);
    fillRect(m, left + module, top + module, 5 * module, 5 * module, false);
    fillRect(m, left + 2 * module, top + 2 * module, 3 * module, 3 * module, true);
}

// A 5 x 5-module alignment pattern centred on the module whose top-left
// pixel is (left + 2 * module, top + 2 * module).
inline void drawAlignment(zxing::BitMatrix& m, int left, int top, int module) {
    fillRect(m, left, top, 5 * module, 5 * module, true);
    fillRect(m, left + module, top + module, 3 * module, 3 * module, false);
    fillRect(m, left + 2 * module, top + 2 * module, module, module, true);
}

// Records every point it is told about.
class RecordingCallback : public zxing::ResultPointCallback {
public:
    struct Seen {
        float x, y;
    };
    void pointFound(const zxing::ResultPoint& point) override { seen.push_back({point.getX(), point.getY()}); }
    std::vector<Seen> seen;
};

}  // namespace detectortest
