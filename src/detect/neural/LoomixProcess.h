#pragma once
// The neural code-region detector: a detection model ("detect.qx") with its
// anchor table ("anchors.bin") and an orientation model ("angle.qx"), all read
// from the resource bundle on the first detection.
//
//   auto records = zxing::LoomixProcess::multiBarcodeDetect(grey, rows, cols, 0, false);
//   // ten floats per region: left, top, width, height, centre x, centre y,
//   // 0, angle in degrees (-180, 0], score, class label (1 QR Code, 2 Aztec,
//   // 3 Data Matrix, 4 PDF417, 5 one-dimensional); empty when none
//
// State is process-wide and unlocked: detections run one at a time on the
// decode queue. Both sessions are created once and kept; a detection that
// fails with an exception drops them so the next one creates them again.
// Every failure gives an empty result; nothing is thrown to the caller.
//
// anchors.bin: no header, little-endian float32, four per anchor (centre y,
// centre x, height, width, fractions of the image). The detection model's
// outputs "Squeeze" (4 floats per anchor: ty, tx, th, tw) and
// "convert_scores" (6 per anchor: background and the five classes) must
// cover every anchor of the file; a model that does not gives no regions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zxing/common/Array.h"

namespace tessaloom::predict {
class Tensor;
}

namespace zxing {

// What the detector needs of an inference session. The runtime's sessions
// stand behind it; tests put scripted sessions in their place.
class DetectorSession {
public:
    virtual ~DetectorSession() = default;
    virtual void bindThread(bool bind) = 0;
    // New tensors without data, one per model input; the caller deletes them.
    virtual std::vector<tessaloom::predict::Tensor*> getInput() = 0;
    virtual int run(const std::vector<tessaloom::predict::Tensor*>& inputs) = 0;
    // New tensors holding the named node's outputs; the caller deletes them.
    virtual std::vector<tessaloom::predict::Tensor*> getOutput(const std::string& nodeName) = 0;
};

enum class DetectorModel { Detect, Angle };

// Makes a session from a model's bytes; null when the model cannot be used.
using DetectorSessionFactory =
    std::function<std::shared_ptr<DetectorSession>(const SharedArray<char>& model, DetectorModel which)>;

// Little-endian float at byte offset of bytes (checked access).
float byte2float(const SharedArray<char>& bytes, int32_t offset);

class LoomixProcess {
public:
    LoomixProcess() = delete;

    static void loadQxModel();
    static void loadQxAngleModel();
    static void loadQxAnchors();
    // The anchor count of the original table; the detector takes the count
    // from the file.
    static int getAnchorsSize() { return 8136; }
    static void clearQxodelBuffer();
    // Loads the anchors and creates whichever session is missing.
    static void setModel();

    // Regions of a rows x cols grey image (ten floats each, best first), or
    // an empty pointer. The last two arguments do not change the detection.
    static SharedArray<float> multiBarcodeDetect(const SharedArray<char>& image, int rows, int cols, int multi,
                                                 bool third);

    // Sessions from the runtime (the default) or from a test's factory;
    // an empty factory restores the default. Drops the current sessions.
    static void setSessionFactory(DetectorSessionFactory factory);
    // Drops sessions, load buffers and anchors, as at load.
    static void clearAll();

    static bool hasDetectSession();
    static bool hasAngleSession();
    // Floats of the anchor table in use (0 until the detection session exists).
    static int32_t anchorValueCount();
};

}  // namespace zxing
