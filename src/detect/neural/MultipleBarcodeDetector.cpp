/*
 * Turns the flat float array of a detection into region objects, ten consecutive floats to one
 * object, in the order received. process appends to results but overwrites count, so the two agree
 * only when results was empty before the call. clear resets both.
 */
#include "detect/neural/MultipleBarcodeDetector.h"

#include "detect/neural/LoomixProcess.h"

MultipleBarcodeDetector::MultipleBarcodeDetector() : results(0) {}

MultipleBarcodeDetector::~MultipleBarcodeDetector() = default;

void MultipleBarcodeDetector::process(bool, zxing::SharedArray<char> grey, int rows, int cols, int multi,
                                      bool third) {
    const zxing::SharedArray<float> records = zxing::LoomixProcess::multiBarcodeDetect(grey, rows, cols, multi, third);
    if (!records) {
        count = 0;
        return;
    }
    // Integer division leaves out an incomplete last record: 25 floats give a count of 2, and
    // floats 20 to 24 are not read.
    count = records->size() / 10;
    for (int k = 0; k < count; ++k) {
        bool valid = true;
        for (int i = 10 * k; i < 10 * k + 10; ++i) valid = valid && isIdxValid(records, i);
        if (!valid) continue;
        const zxing::SmartArray<float>& r = *records;
        const int b = 10 * k;
        results->values.push_back(zxing::Ref<zxing::MultiDetectorResult>(new zxing::MultiDetectorResult(
            r[b], r[b + 1], r[b + 2], r[b + 3], r[b + 4], r[b + 5], r[b + 6], r[b + 7], r[b + 8], r[b + 9])));
    }
}

bool MultipleBarcodeDetector::isIdxValid(const zxing::SharedArray<float>& records, int index) {
    return records && index >= 0 && index < records->size();
}

void MultipleBarcodeDetector::clear() {
    while (!results->values.empty()) results->values.pop_back();
    count = 0;
}
