#include "detect/neural/LoomixProcess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/FileHelper.h"
#include "predict/common/log.h"
#include "predict/src/context.h"
#include "predict/src/session.h"
#include "predict/src/tensor.h"
#include "zxing/imageoperation/customcv/include/core.h"
#include "zxing/imageoperation/customcv/include/resize.h"

namespace zxing {

using tessaloom::predict::Tensor;

namespace {

constexpr int kInputSide = 320;
constexpr int kAngleSide = 128;
constexpr int kClasses = 5;
constexpr std::size_t kSelectLimit = 50;  // candidates per class that enter suppression
constexpr std::size_t kKeepLimit = 20;    // candidates per class kept
constexpr int kRecordsPerAnchor = 2;
constexpr int kRecordSize = 10;
constexpr double kPi = 3.14159265358979323846;

const char* const kDeltasNode = "Squeeze";
const char* const kScoresNode = "convert_scores";
const char* const kAngleNode = "mobilenetv3_small/Tanh";

// Process-wide state; detections run one at a time on the decode queue.
SharedArray<char> detectModelBuffer;
SharedArray<char> angleModelBuffer;
SharedArray<float> anchorBuffer;
// The anchors the detection session was created with.
SharedArray<float> anchorData;
int32_t anchorCount = 0;
std::shared_ptr<DetectorSession> detectSession;
std::shared_ptr<DetectorSession> angleSession;

DetectorSessionFactory& factorySlot() {
    static DetectorSessionFactory factory;
    return factory;
}

class RuntimeSession : public DetectorSession {
public:
    explicit RuntimeSession(std::shared_ptr<tessaloom::predict::Session> s) : session(std::move(s)) {}
    void bindThread(bool bind) override { session->BindThread(bind); }
    std::vector<Tensor*> getInput() override { return session->GetInput(); }
    int run(const std::vector<Tensor*>& inputs) override { return session->Run(inputs); }
    std::vector<Tensor*> getOutput(const std::string& nodeName) override { return session->GetOutput(nodeName); }

private:
    std::shared_ptr<tessaloom::predict::Session> session;
};

// The runtime's session keeps its own copy of the model bytes, so it
// outlives the load buffer.
std::shared_ptr<DetectorSession> createRuntimeSession(const SharedArray<char>& model, DetectorModel) {
    tessaloom::predict::Context context;
    context.threadNum = 1;
    context.cpuBindMode = 0;
    std::shared_ptr<tessaloom::predict::Session> session =
        tessaloom::predict::CreateSession(model->data(), static_cast<uint64_t>(model->size()), context);
    if (!session) return nullptr;
    return std::make_shared<RuntimeSession>(std::move(session));
}

std::shared_ptr<DetectorSession> createSession(const SharedArray<char>& model, DetectorModel which) {
    const DetectorSessionFactory& factory = factorySlot();
    return factory ? factory(model, which) : createRuntimeSession(model, which);
}

void dropSessions() {
    detectSession.reset();
    angleSession.reset();
}

// Input tensors of one run: their data points at the caller's buffer, so it
// is detached before the tensors are deleted.
struct InputsScopeDeleter {
    std::vector<Tensor*> tensors;
    ~InputsScopeDeleter() {
        for (Tensor* t : tensors) {
            if (t == nullptr) continue;
            t->SetData(nullptr);
            delete t;
        }
    }
};

// Output tensors own their data.
struct OutputsScopeDeleter {
    std::vector<Tensor*> tensors;
    ~OutputsScopeDeleter() {
        for (Tensor* t : tensors) delete t;
    }
};

// The floats of the first tensor of a list, or null when there are none.
const float* floatsOf(const std::vector<Tensor*>& list, int64_t* count) {
    if (list.empty() || list[0] == nullptr || list[0]->GetData() == nullptr) return nullptr;
    if (list[0]->GetDataType() != tessaloom::predict::DataType_DT_FLOAT) return nullptr;
    *count = list[0]->GetElementSize();
    return static_cast<const float*>(list[0]->GetData());
}

// Whether the first input of a model takes exactly `count` floats: the run
// copies as many bytes as the model's input holds from our buffer.
bool inputTakes(const std::vector<Tensor*>& inputs, int64_t count) {
    const Tensor* t = inputs[0];
    return t != nullptr && t->GetDataType() == tessaloom::predict::DataType_DT_FLOAT &&
           t->GetElementSize() == count;
}

struct Candidate {
    float xmin, ymin, xmax, ymax;
    float score;
    int label;
    int anchor;
};

using CandidateLists = std::array<std::vector<Candidate>, kClasses>;

bool byScore(const Candidate& a, const Candidate& b) { return a.score > b.score; }

void GatherBoxes(CandidateLists& lists, const float* scores, const float* deltas, const float* anchors, int count,
                 int rows, int cols, float threshold) {
    for (int i = 0; i < count; ++i) {
        const float* s = scores + static_cast<std::ptrdiff_t>(6) * i;
        const float* a = anchors + static_cast<std::ptrdiff_t>(4) * i;
        const float* d = deltas + static_cast<std::ptrdiff_t>(4) * i;
        for (int j = 1; j <= kClasses; ++j) {
            // A score that is not a number passes no threshold.
            if (!(s[j] >= threshold)) continue;
            const float cy = d[0] / 10.0f * a[2] + a[0];
            const float cx = d[1] / 10.0f * a[3] + a[1];
            const float h = a[2] * std::exp(d[2] / 5.0f);
            const float w = a[3] * std::exp(d[3] / 5.0f);
            Candidate c;
            c.ymin = static_cast<float>((static_cast<double>(cy) - 0.5 * h) * rows);
            c.xmin = static_cast<float>((static_cast<double>(cx) - 0.5 * w) * cols);
            c.ymax = static_cast<float>((static_cast<double>(cy) + 0.5 * h) * rows);
            c.xmax = static_cast<float>((static_cast<double>(cx) + 0.5 * w) * cols);
            // A box that is not finite cannot be placed.
            if (!std::isfinite(c.xmin) || !std::isfinite(c.ymin) || !std::isfinite(c.xmax) || !std::isfinite(c.ymax))
                continue;
            c.score = s[j];
            c.label = j;
            c.anchor = i;
            lists[j - 1].push_back(c);
            // PDF417 is easily taken for one-dimensional: the anchor stands
            // for PDF417 too, with its own PDF417 score.
            if (j == 5 && std::isfinite(s[4]) && static_cast<double>(s[4]) > 0.1) {
                Candidate twin = c;
                twin.score = s[4];
                twin.label = 4;
                lists[3].push_back(twin);
            }
        }
    }
}

// Greedy suppression of one class: the best candidates first, a candidate
// overlapping a kept one by more than half of their union is dropped.
std::vector<Candidate> suppress(std::vector<Candidate>& list) {
    if (list.size() > kSelectLimit) {
        std::partial_sort(list.begin(), list.begin() + kSelectLimit, list.end(), byScore);
        list.resize(kSelectLimit);
    } else {
        std::sort(list.begin(), list.end(), byScore);
    }
    std::vector<float> areas(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        areas[i] = (list[i].xmax - list[i].xmin) * (list[i].ymax - list[i].ymin);
    std::vector<std::size_t> keep;
    for (std::size_t i = 0; i < list.size() && keep.size() < kKeepLimit; ++i) {
        const Candidate& cur = list[i];
        bool dropped = false;
        for (std::size_t k : keep) {
            const Candidate& kept = list[k];
            if (cur.ymax >= kept.ymin && cur.xmax >= kept.xmin && cur.xmin <= kept.xmax && cur.ymin <= kept.ymax) {
                const float inter = (std::min(cur.xmax, kept.xmax) - std::max(cur.xmin, kept.xmin)) *
                                    (std::min(cur.ymax, kept.ymax) - std::max(cur.ymin, kept.ymin));
                const float ratio = inter / (areas[i] + areas[k] - inter);
                if (ratio > 0.5f) {
                    dropped = true;
                    break;
                }
            }
        }
        if (!dropped) keep.push_back(i);
    }
    std::vector<Candidate> out;
    out.reserve(keep.size());
    for (std::size_t k : keep) out.push_back(list[k]);
    return out;
}

// Truncation toward zero of a finite float, held inside a range where the
// pixel arithmetic below cannot overflow.
int64_t truncClamped(float v) {
    constexpr float kLimit = 1.0e12f;
    return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

struct CropRect {
    int64_t left = 0, top = 0, width = 0, height = 0;
};

// The square crop around a box (before growth) that the orientation model
// sees, shifted and clamped into the image.
CropRect orientationCrop(const Candidate& c, int rows, int cols) {
    const float w = c.xmax - c.xmin;
    const float h = c.ymax - c.ymin;
    const int64_t wi = truncClamped(w);
    const int64_t hi = truncClamped(h);
    int64_t left, top, side;
    if (hi > wi) {
        const int64_t d = (hi - wi) / 2;
        left = truncClamped(c.xmin - static_cast<float>(d));
        top = truncClamped(c.ymin);
        side = hi;
        if (left < 0)
            left = 0;
        else if (truncClamped(c.xmax + static_cast<float>(d)) >= cols)
            left = std::max<int64_t>(0, cols - 1 - hi);
    } else {
        const int64_t d = (wi - hi) / 2;
        left = truncClamped(c.xmin);
        top = truncClamped(c.ymin - static_cast<float>(d));
        side = wi;
        if (top < 0)
            top = 0;
        else if (truncClamped(c.ymax + static_cast<float>(d)) >= rows)
            top = std::max<int64_t>(0, rows - 1 - wi);
    }
    CropRect r;
    r.left = std::clamp<int64_t>(left, 0, cols);
    r.top = std::clamp<int64_t>(top, 0, rows);
    side = std::max<int64_t>(side, 0);
    r.width = std::min<int64_t>(side, cols - r.left);
    r.height = std::min<int64_t>(side, rows - r.top);
    return r;
}

float angleFactor(int label, float w, float h) {
    if (label == 4 || label == 5) return 0.5f;
    if (label == 3) {
        const double ratio = static_cast<double>(h / w);
        return (ratio > 1.8 || ratio < 0.6) ? 0.5f : 0.25f;
    }
    return 0.25f;
}

// The stored angle, in (-180, 0], from the orientation model's two outputs.
float angleFromOutputs(float o0, float o1, int label, float w, float h) {
    if (!std::isfinite(o0) || !std::isfinite(o1)) return 0.0f;
    const float k = angleFactor(label, w, h);
    const float degrees = std::atan2(o1, o0) * 180.0f;
    const float a = static_cast<float>(static_cast<double>(degrees) / kPi * static_cast<double>(k));
    const float stored = a < 0.0f ? -(a + 180.0f) : -a;
    return stored == 0.0f ? 0.0f : stored;
}

// The crop as floats for its linear shrink to the model's input: only the
// rows that shrink reads are converted. A region of a large photo is
// thousands of rows high, and the shrink reads two per input row; the other
// rows' memory is never touched. Exact halving reads every row.
vyn::Mat_<float, 1> rowsForAngleModel(const vyn::Mat_<unsigned char, 1>& view) {
    const int rows = view.rows, cols = view.cols;
    vyn::Mat_<float, 1> out(rows, cols);
    std::vector<char> wanted(static_cast<std::size_t>(rows), rows == 2 * kAngleSide && cols == 2 * kAngleSide);
    const auto tables =
        vyn::detail::buildResizeTables<float>(rows, cols, kAngleSide, kAngleSide, 1, vyn::INTER_LINEAR);
    for (const int first : tables.yofs) {
        for (int k = 0; k < 2; ++k) wanted[static_cast<std::size_t>(std::clamp(first + k, 0, rows - 1))] = 1;
    }
    for (int r = 0; r < rows; ++r) {
        if (!wanted[static_cast<std::size_t>(r)]) continue;
        const unsigned char* from = view.ptr(r);
        float* to = out.ptr(r);
        for (int c = 0; c < cols; ++c) to[c] = static_cast<float>(from[c]);
    }
    return out;
}

// Runs the orientation model on the crop; 0 when it gives no usable answer.
// Exceptions (allocation, binding, the runtime) pass to the caller.
float orient(const Candidate& c, const CropRect& crop, const SharedArray<char>& image, int rows, int cols) {
    if (!angleSession) return 0.0f;
    vyn::Mat_<unsigned char, 1> full(rows, cols, reinterpret_cast<unsigned char*>(image->data()));
    vyn::Mat_<unsigned char, 1> view(full, vyn::Rect_<int>(static_cast<int>(crop.left), static_cast<int>(crop.top),
                                                           static_cast<int>(crop.width),
                                                           static_cast<int>(crop.height)));
    vyn::Mat_<float, 1> asFloat = rowsForAngleModel(view);
    vyn::Mat_<float, 1> small(kAngleSide, kAngleSide);
    vyn::resize(asFloat, small, vyn::INTER_LINEAR);
    std::vector<float> input(static_cast<std::size_t>(kAngleSide) * kAngleSide);
    for (int r = 0; r < kAngleSide; ++r)
        std::memcpy(input.data() + static_cast<std::size_t>(r) * kAngleSide, small.ptr(r), kAngleSide * sizeof(float));

    const std::shared_ptr<DetectorSession> session = angleSession;
    int rc = -1;
    session->bindThread(true);
    {
        InputsScopeDeleter inputs{session->getInput()};
        if (!inputs.tensors.empty()) {
            if (!inputTakes(inputs.tensors, kAngleSide * kAngleSide)) {
                QXLOGE("angle model input is not %d x %d floats", kAngleSide, kAngleSide);
            } else {
                inputs.tensors[0]->SetData(input.data());
                rc = session->run(inputs.tensors);
            }
        }
    }
    session->bindThread(false);
    if (rc != 0) return 0.0f;

    OutputsScopeDeleter outputs{session->getOutput(kAngleNode)};
    int64_t count = 0;
    const float* o = floatsOf(outputs.tensors, &count);
    if (o == nullptr || count < 2) {
        QXLOGE("angle model gives no output %s of two floats", kAngleNode);
        return 0.0f;
    }
    return angleFromOutputs(o[0], o[1], c.label, c.xmax - c.xmin, c.ymax - c.ymin);
}

// Records of the merged, sorted candidates: grown by a fifth, clipped to
// the image, at most two per anchor (later ones stand as ten zeros).
// Regions that leave nothing inside the image are left out.
std::vector<float> writeRecords(const std::vector<Candidate>& merged, const SharedArray<char>& image, int rows,
                                int cols) {
    std::vector<float> records;
    records.reserve(merged.size() * kRecordSize);
    std::unordered_map<int, int> perAnchor;
    const float maxX = static_cast<float>(cols - 1);
    const float maxY = static_cast<float>(rows - 1);
    for (const Candidate& c : merged) {
        int& written = perAnchor[c.anchor];
        if (written >= kRecordsPerAnchor) {
            records.insert(records.end(), kRecordSize, 0.0f);
            continue;
        }
        const float w = c.xmax - c.xmin;
        const float h = c.ymax - c.ymin;
        const float gx = static_cast<float>(truncClamped(w / 5.0f));
        const float gy = static_cast<float>(truncClamped(h / 5.0f));
        // Clipped on every side, so a box past an edge keeps only its part
        // inside the picture.
        const int64_t x0 = truncClamped(std::clamp(c.xmin - gx, 0.0f, maxX));
        const int64_t y0 = truncClamped(std::clamp(c.ymin - gy, 0.0f, maxY));
        const int64_t x1 = truncClamped(std::clamp(c.xmax + gx, 0.0f, maxX));
        const int64_t y1 = truncClamped(std::clamp(c.ymax + gy, 0.0f, maxY));
        if (x1 - x0 < 1 || y1 - y0 < 1) continue;
        // Too small to orient or read; it must not cost the other regions.
        const CropRect crop = orientationCrop(c, rows, cols);
        if (crop.width < 4 || crop.height < 4) continue;
        ++written;
        const float angle = orient(c, crop, image, rows, cols);
        const int64_t width = x1 - x0;
        const int64_t height = y1 - y0;
        const float record[kRecordSize] = {static_cast<float>(x0),
                                           static_cast<float>(y0),
                                           static_cast<float>(width),
                                           static_cast<float>(height),
                                           static_cast<float>(x0 + width / 2),
                                           static_cast<float>(y0 + height / 2),
                                           0.0f,
                                           angle,
                                           c.score,
                                           static_cast<float>(c.label)};
        records.insert(records.end(), record, record + kRecordSize);
    }
    return records;
}

SharedArray<float> detect(const SharedArray<char>& image, int rows, int cols) {
    if (!image->data()) return nullptr;
    if (static_cast<int64_t>(rows) * cols > image->size()) return nullptr;

    // The model sees the whole picture at 320 x 320, values in [-1, 1).
    vyn::Mat_<unsigned char, 1> src(rows, cols, reinterpret_cast<unsigned char*>(image->data()));
    vyn::Mat_<unsigned char, 1> small(kInputSide, kInputSide);
    vyn::resize(src, small, vyn::INTER_LINEAR);
    std::vector<float> input(static_cast<std::size_t>(kInputSide) * kInputSide);
    for (int r = 0; r < kInputSide; ++r) {
        const unsigned char* p = small.ptr(r);
        float* q = input.data() + static_cast<std::size_t>(r) * kInputSide;
        for (int c = 0; c < kInputSide; ++c) q[c] = (static_cast<float>(p[c]) - 128.0f) * 0.0078125f;
    }

    if (!detectSession || !anchorData) return nullptr;
    const std::shared_ptr<DetectorSession> session = detectSession;
    const SharedArray<float> anchors = anchorData;

    int rc = -1;
    session->bindThread(true);
    {
        InputsScopeDeleter inputs{session->getInput()};
        if (inputs.tensors.empty()) {
            session->bindThread(false);
            return nullptr;
        }
        if (!inputTakes(inputs.tensors, kInputSide * kInputSide)) {
            QXLOGE("detection model input is not %d x %d floats", kInputSide, kInputSide);
        } else {
            inputs.tensors[0]->SetData(input.data());
            rc = session->run(inputs.tensors);
        }
    }
    session->bindThread(false);
    if (rc != 0) return nullptr;

    OutputsScopeDeleter deltaOut{session->getOutput(kDeltasNode)};
    OutputsScopeDeleter scoreOut{session->getOutput(kScoresNode)};
    int64_t deltaCount = 0;
    int64_t scoreCount = 0;
    const float* deltas = floatsOf(deltaOut.tensors, &deltaCount);
    const float* scores = floatsOf(scoreOut.tensors, &scoreCount);
    if (deltas == nullptr || scores == nullptr) {
        QXLOGE("detection model gives no float outputs %s and %s", kDeltasNode, kScoresNode);
        return nullptr;
    }
    const int count = anchorCount / 4;
    if (deltaCount < static_cast<int64_t>(count) * 4 || scoreCount < static_cast<int64_t>(count) * 6) {
        QXLOGE("detection model outputs (%lld and %lld floats) do not cover the %d anchors",
               static_cast<long long>(deltaCount), static_cast<long long>(scoreCount), count);
        return nullptr;
    }

    CandidateLists lists;
    GatherBoxes(lists, scores, deltas, anchors->data(), count, rows, cols, 0.35f);
    if (std::all_of(lists.begin(), lists.end(), [](const auto& l) { return l.empty(); }))
        GatherBoxes(lists, scores, deltas, anchors->data(), count, rows, cols, 0.2f);

    std::vector<Candidate> merged;
    for (int j = 0; j < kClasses; ++j) {
        for (const Candidate& c : suppress(lists[j])) {
            // Weak one-dimensional candidates are mostly text and texture.
            if (c.label == 5 && static_cast<double>(c.score) < 0.3) continue;
            merged.push_back(c);
        }
    }
    std::sort(merged.begin(), merged.end(), byScore);
    if (merged.empty()) return nullptr;

    const std::vector<float> records = writeRecords(merged, image, rows, cols);
    if (records.empty()) return nullptr;
    SharedArray<float> out = makeSharedArray<float>(static_cast<int>(records.size()));
    std::copy(records.begin(), records.end(), out->data());
    return out;
}

}  // namespace

float byte2float(const SharedArray<char>& bytes, int32_t offset) {
    const SmartArray<char>& b = *bytes;
    const uint32_t bits = static_cast<uint32_t>(static_cast<unsigned char>(b[offset])) |
                          static_cast<uint32_t>(static_cast<unsigned char>(b[offset + 1])) << 8 |
                          static_cast<uint32_t>(static_cast<unsigned char>(b[offset + 2])) << 16 |
                          static_cast<uint32_t>(static_cast<unsigned char>(b[offset + 3])) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void LoomixProcess::loadQxModel() {
    if (!detectModelBuffer) detectModelBuffer = FileHelper::readModelDataFromResource<char>("detect.qx");
}

void LoomixProcess::loadQxAngleModel() {
    if (!angleModelBuffer) angleModelBuffer = FileHelper::readModelDataFromResource<char>("angle.qx");
}

void LoomixProcess::loadQxAnchors() {
    if (anchorBuffer) return;
    const SharedArray<char> bytes = FileHelper::readModelDataFromResource<char>("anchors.bin");
    if (!bytes) return;
    const int count = bytes->size() / 4;
    // Fewer than four bytes hold no float; the file counts as missing.
    if (count < 1) return;
    SharedArray<float> table = makeSharedArray<float>(count);
    for (int i = 0; i < count; ++i) (*table)[i] = byte2float(bytes, 4 * i);
    anchorBuffer = std::move(table);
}

void LoomixProcess::clearQxodelBuffer() {
    detectModelBuffer.reset();
    angleModelBuffer.reset();
}

void LoomixProcess::setModel() {
    if (!anchorBuffer || anchorBuffer->size() == 0) loadQxAnchors();
    if (!detectSession) {
        if (!detectModelBuffer || detectModelBuffer->size() == 0) loadQxModel();
        if (!detectModelBuffer) return;
        detectSession = createSession(detectModelBuffer, DetectorModel::Detect);
        // Bytes that made no session are read afresh next time, even when
        // this call stops early below.
        if (!detectSession) detectModelBuffer.reset();
        anchorData = anchorBuffer;
        anchorCount = anchorBuffer ? anchorBuffer->size() : 0;
    }
    if (!angleSession) {
        if (!angleModelBuffer || angleModelBuffer->size() == 0) loadQxAngleModel();
        if (!angleModelBuffer) return;
        angleSession = createSession(angleModelBuffer, DetectorModel::Angle);
        if (!angleSession) angleModelBuffer.reset();
    }
    clearQxodelBuffer();
}

SharedArray<float> LoomixProcess::multiBarcodeDetect(const SharedArray<char>& image, int rows, int cols, int,
                                                     bool) {
    try {
        setModel();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!image) return nullptr;
    try {
        if (rows < 1 || cols < 1) throw vyn::VYNAssertException();
        return detect(image, rows, cols);
    } catch (...) {
        // Whatever broke may have left a session unusable: build both anew.
        dropSessions();
        return nullptr;
    }
}

void LoomixProcess::setSessionFactory(DetectorSessionFactory factory) {
    factorySlot() = std::move(factory);
    dropSessions();
}

void LoomixProcess::clearAll() {
    dropSessions();
    clearQxodelBuffer();
    anchorBuffer.reset();
    anchorData.reset();
    anchorCount = 0;
}

bool LoomixProcess::hasDetectSession() { return detectSession != nullptr; }

bool LoomixProcess::hasAngleSession() { return angleSession != nullptr; }

int32_t LoomixProcess::anchorValueCount() { return anchorCount; }

}  // namespace zxing
