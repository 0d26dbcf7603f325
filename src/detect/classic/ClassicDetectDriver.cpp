// Driver of the gradient-histogram detectors: scales the image to a working
// size, computes the gradients once and gathers the records of the one- and
// two-dimensional detectors.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "detect/classic/OneDimCodeDetect.h"
#include "detect/classic/TwoDimCodeDetect.h"
#include "zxing/imageoperation/ImageProcess.h"

namespace zxing {

namespace {

// Twelve bins over a half turn are 15 degrees each. BlockInfo holds twelve entries per histogram
// and the one-dimensional angle formula counts in steps of 15, so this number cannot change alone.
constexpr int kOrientationBins = 12;

// Runs one detector's analysis up to its rectangles.
void analyse(MultipleCodeDetect& d, int divisor, int connectivity, vyn::Mat_<unsigned char, 1>& grey,
             vyn::Mat_<float, 1>& magnitude, vyn::Mat_<float, 1>& phase) {
    // The window comes first because it sizes the grid that the later steps fill. A divisor of 0
    // leaves blockSize at 0, which CalGradientHist asserts against.
    d.SetWindowPara(divisor);
    VYN_ASSERT(d.CalGradientHist(grey, magnitude, phase));
    d.GradientAnalysis();
    d.ComputeConnectedComponent(connectivity);
    d.ComputeROI(magnitude);
}

}  // namespace

SharedArray<float> ImageProcess::multiBarcodeDetect(SharedArray<char> gray, int rows, int cols, int variant,
                                                    bool connectivity) {
    if (!gray) return nullptr;
    try {
        // Both sides are checked before their product: two negative sides would multiply to a
        // positive area and could pass the size test below.
        VYN_ASSERT(rows >= 1 && cols >= 1);
        // The buffer must hold the image it is said to hold.
        VYN_ASSERT(gray->data() != nullptr && static_cast<int64_t>(rows) * cols <= gray->size());
        const vyn::Mat_<unsigned char, 1> image(rows, cols, reinterpret_cast<unsigned char*>(gray->data()));

        int workRows = rows, workCols = cols;
        float scale = 1.f;
        const int shortSide = rows < cols ? rows : cols;
        // Reduction starts just above a factor of 1.1 (1188 / 1080). A 2160 x 3840 image gets
        // scale 2 and becomes 1080 x 1920; the detectors multiply by scale to return to image
        // pixels.
        if (shortSide >= 1189) {
            scale = static_cast<float>(shortSide) / 1080.f;
            if (rows < cols) {
                workRows = 1080;
                workCols = static_cast<int>(static_cast<float>(cols) / scale);
            } else {
                workCols = 1080;
                workRows = static_cast<int>(static_cast<float>(rows) / scale);
            }
        }
        vyn::Mat_<unsigned char, 1> work(workRows, workCols);
        vyn::resize(image, work, vyn::INTER_AREA);
        if (workRows > 499 && workCols > 499) blur(work, work, 5);

        vyn::Mat_<float, 1> magnitude(workRows, workCols), phase(workRows, workCols);
        OneDimCodeDetect oneDim(rows, cols, workRows, workCols, scale, kOrientationBins);
        oneDim.ComputeGradient(work, magnitude, phase);

        // The divisor keeps blocks at 30 pixels or more: a short side of 300 gives 300 / 30 = 10
        // and blocks of 30, while from 600 on it stays at 20, so a working side of 1080 gives 54.
        // A short side under 30 gives divisor 0.
        analyse(oneDim, std::min(std::min(rows, cols) / 30, 20), connectivity ? 1 : 0, work, magnitude, phase);
        TwoDimCodeDetect twoDim(rows, cols, workRows, workCols, scale, kOrientationBins);
        analyse(twoDim, 12, 0, work, magnitude, phase);

        std::vector<float> out;
        int written = 0;
        if (variant == 0) {
            // OutputResult writes through a bare pointer, so the room is reserved from roiCount,
            // which ComputeROI has already set. The extra ten floats are for the morphology
            // search.
            out.assign(static_cast<size_t>(oneDim.roiCount + twoDim.roiCount) * 10 + 10, 0.f);
            oneDim.OutputResult(magnitude, out.data(), written);
            twoDim.OutputResult(magnitude, out.data(), written);
            twoDim.MorphologyROI(magnitude, out.data(), written);
        } else {
            TwoDimCodeDetect fine(rows, cols, workRows, workCols, scale, kOrientationBins);
            analyse(fine, 20, 0, work, magnitude, phase);
            out.assign(static_cast<size_t>(oneDim.roiCount + twoDim.roiCount + fine.roiCount) * 10, 0.f);
            oneDim.OutputResult(magnitude, out.data(), written);
            twoDim.OutputResult(magnitude, out.data(), written);
            fine.OutputResult(magnitude, out.data(), written);
        }
        if (written <= 0) return nullptr;
        SharedArray<float> result = makeSharedArray<float>(written);
        // Regions may be dropped during output, so only the floats written are copied and the
        // unused tail stays behind.
        std::memcpy(result->data(), out.data(), static_cast<size_t>(written) * sizeof(float));
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace zxing
