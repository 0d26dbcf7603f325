// Load values and request reset of the process-wide decode strategy state.

#include "zxing/DecodeMultiCodes.h"

namespace zxing {

bool DecodeMultiCodes::photoMode = false;
bool DecodeMultiCodes::isDetect = false;
int32_t DecodeMultiCodes::qrDecodeCount = 0;
bool DecodeMultiCodes::secondPriority = false;
bool DecodeMultiCodes::thirdPriority = false;
bool DecodeMultiCodes::fifthPriority = false;
bool DecodeMultiCodes::globalBinaryTarget = false;
bool DecodeMultiCodes::qrSpecialMethod = false;
bool DecodeMultiCodes::qrHybridMethod = false;
bool DecodeMultiCodes::qrToneMapping = false;
bool DecodeMultiCodes::pureBarcode = false;
bool DecodeMultiCodes::singlePoint = false;
bool DecodeMultiCodes::isQRDetect = false;
bool DecodeMultiCodes::qrSpecialCase = false;
bool DecodeMultiCodes::qrSquareFilled = false;
std::vector<int32_t> DecodeMultiCodes::qrDimension;
DecodeHints DecodeMultiCodes::hints;
int32_t DecodeMultiCodes::photo_mode_num = 0;
float DecodeMultiCodes::modelSize = -1.0f;
bool DecodeMultiCodes::isQRFirst = true;
bool DecodeMultiCodes::readLightOnDark = true;

// Keeps a window of the latest dimensions, oldest first.
void DecodeMultiCodes::pushQrDimension(int32_t dimension) {
    // Erasing size - limit + 1 entries leaves limit - 1, so the push ends exactly at the limit; a
    // list that is just full loses one entry.
    if (qrDimension.size() >= kMaxQrDimensionEntries)
        qrDimension.erase(qrDimension.begin(), qrDimension.begin() + (qrDimension.size() - kMaxQrDimensionEntries + 1));
    qrDimension.push_back(dimension);
}

// The fields not listed here, among them qrDimension, isQRFirst and readLightOnDark, keep their
// values across a reset.
void DecodeMultiCodes::resetConfig() {
    photoMode = false;
    isDetect = false;
    secondPriority = false;
    thirdPriority = false;
    fifthPriority = false;
    globalBinaryTarget = false;
    qrSpecialMethod = false;
    qrHybridMethod = false;
    qrToneMapping = false;
    pureBarcode = false;
    qrDecodeCount = 0;
    photo_mode_num = 0;
    modelSize = -1.0f;
    // The callback lives inside hints, so it is saved before the object is replaced and put back
    // afterwards.
    Ref<ResultPointCallback> callback = hints.getResultPointCallback();
    hints = DecodeHints(0);
    hints.setResultPointCallback(callback);
}

// The priority flags are only switched on here, never off, so they describe this request alone
// only after resetConfig.
void DecodeMultiCodes::setConfig(const Ref<ScanAlgDecodeOption>& option) {
    photoMode = option->photoMode;
    // A count of 29 sets all three flags (29 % 2 = 1, 29 % 3 = 2, 29 % 5 = 4); photo mode's 1 sets
    // only secondPriority.
    int32_t n = photoMode ? 1 : option->frameCount;
    // C++ remainders truncate toward zero, so a negative count sets nothing.
    if (n % 2 == 1) secondPriority = true;
    if (n % 3 == 2) thirdPriority = true;
    if (n % 5 == 4) fifthPriority = true;
    // The mask becomes the whole hint word, so its bit 31 would turn on try-harder. The new object
    // carries no callback.
    hints = DecodeHints(static_cast<uint32_t>(option->formatMask));
}

}  // namespace zxing
