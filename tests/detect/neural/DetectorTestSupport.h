#pragma once
// Helpers for the neural detector tests: a resource bundle in a temporary
// folder, scripted sessions whose outputs the test sets, and anchors that
// put a box exactly where a test wants it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/ScanUtil/ScanUtil.h"
#include "detect/neural/LoomixProcess.h"
#include "platform/Bundle.h"
#include "predict/src/tensor.h"
#include "support/TempDir.h"

namespace detecttest {

using tessaloom::predict::Tensor;

// What a scripted model answers; shared by the test and the sessions made
// from it, so a test may change it between detections.
struct Script {
    std::vector<int64_t> inputDims;
    std::map<std::string, std::vector<float>> outputs;
    int runResult = 0;
    bool throwOnRun = false;
    int runs = 0;
    std::vector<std::vector<float>> inputs;  // one copy per run
    // When set, gives the outputs of each run from its input (angle model).
    std::function<std::map<std::string, std::vector<float>>(const std::vector<float>&)> answer;
};

class ScriptedSession : public zxing::DetectorSession {
public:
    explicit ScriptedSession(std::shared_ptr<Script> s) : script(std::move(s)) {}

    void bindThread(bool) override {}

    std::vector<Tensor*> getInput() override {
        if (script->inputDims.empty()) return {};
        return {new Tensor(tessaloom::predict::DataType_DT_FLOAT, script->inputDims, tessaloom::predict::Format_NCHW,
                           nullptr)};
    }

    int run(const std::vector<Tensor*>& in) override {
        ++script->runs;
        if (script->throwOnRun) throw std::runtime_error("scripted run failure");
        const auto* p = static_cast<const float*>(in.at(0)->GetData());
        std::vector<float> copy(p, p + in[0]->GetElementSize());
        if (script->answer) current = script->answer(copy);
        script->inputs.push_back(std::move(copy));
        return script->runResult;
    }

    std::vector<Tensor*> getOutput(const std::string& name) override {
        const auto& table = script->answer ? current : script->outputs;
        const auto it = table.find(name);
        if (it == table.end()) return {};
        const std::vector<float>& v = it->second;
        auto* t = new Tensor(tessaloom::predict::DataType_DT_FLOAT, {1, static_cast<int64_t>(v.size())},
                             tessaloom::predict::Format_NCHW, nullptr);
        if (t->MallocData() != 0) {
            delete t;
            return {};
        }
        if (!v.empty()) std::memcpy(t->GetData(), v.data(), v.size() * sizeof(float));
        return {t};
    }

private:
    std::shared_ptr<Script> script;
    std::map<std::string, std::vector<float>> current;
};

// An anchor: centre y, centre x, height, width as fractions of the image.
struct Anchor {
    float cy, cx, h, w;
};

// The anchor whose undisturbed box (zero deltas) is [x0, x1) x [y0, y1)
// of a cols x rows image.
inline Anchor anchorForBox(double x0, double y0, double x1, double y1, int cols, int rows) {
    return {static_cast<float>((y0 + y1) / 2 / rows), static_cast<float>((x0 + x1) / 2 / cols),
            static_cast<float>((y1 - y0) / rows), static_cast<float>((x1 - x0) / cols)};
}

inline std::vector<char> anchorBytes(const std::vector<Anchor>& anchors) {
    std::vector<char> bytes(anchors.size() * 16);
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const float v[4] = {anchors[i].cy, anchors[i].cx, anchors[i].h, anchors[i].w};
        for (int k = 0; k < 4; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &v[k], 4);
            for (int b = 0; b < 4; ++b) bytes[i * 16 + k * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
        }
    }
    return bytes;
}

// A resource bundle of its own for one test, scripted sessions for every
// model the detector loads, and the detector's state cleared around it.
class DetectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setResourceBundlePath(bundle.path());
        ScanUtil::clearCachedBundle();
        zxing::LoomixProcess::clearAll();
        zxing::LoomixProcess::setSessionFactory(
            [this](const zxing::SharedArray<char>& model, zxing::DetectorModel which) {
                const bool isDetect = which == zxing::DetectorModel::Detect;
                ++(isDetect ? detectCreated : angleCreated);
                const std::string bytes(model->data(), static_cast<std::size_t>(model->size()));
                if (bytes.rfind("bad", 0) == 0) return std::shared_ptr<zxing::DetectorSession>();
                return std::shared_ptr<zxing::DetectorSession>(
                    std::make_shared<ScriptedSession>(isDetect ? detect : angle));
            });
        detect->inputDims = {1, 1, 320, 320};
        angle->inputDims = {1, 1, 128, 128};
        angle->outputs["mobilenetv3_small/Tanh"] = {1.0f, 0.0f};
    }

    void TearDown() override {
        zxing::LoomixProcess::setSessionFactory(nullptr);
        zxing::LoomixProcess::clearAll();
        platform::Bundle::setResourceBundlePath("");
        ScanUtil::clearCachedBundle();
    }

    void writeFile(const std::string& name, const std::vector<char>& bytes) {
        std::ofstream out(bundle.file(name), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void writeFile(const std::string& name, const std::string& text) {
        writeFile(name, std::vector<char>(text.begin(), text.end()));
    }
    void removeFile(const std::string& name) { std::remove(bundle.file(name).c_str()); }

    // All three files, scripted models.
    void writeModels(const std::vector<Anchor>& anchors) {
        writeFile("detect.qx", "scripted detection model");
        writeFile("angle.qx", "scripted angle model");
        writeFile("anchors.bin", anchorBytes(anchors));
    }

    // Scores of anchors: each anchor's six class scores (background first);
    // deltas all zero, so every box is its anchor's.
    void setScores(const std::vector<std::vector<float>>& perAnchor) {
        std::vector<float> scores;
        for (const auto& s : perAnchor) {
            std::vector<float> row(6, 0.0f);
            for (std::size_t k = 0; k < s.size() && k < 6; ++k) row[k] = s[k];
            scores.insert(scores.end(), row.begin(), row.end());
        }
        detect->outputs["convert_scores"] = scores;
        detect->outputs["Squeeze"] = std::vector<float>(perAnchor.size() * 4, 0.0f);
    }

    zovtest::TempDir bundle{"zov_detect_bundle"};
    std::shared_ptr<Script> detect = std::make_shared<Script>();
    std::shared_ptr<Script> angle = std::make_shared<Script>();
    int detectCreated = 0;
    int angleCreated = 0;
};

// Six scores with one class set.
inline std::vector<float> classScore(int label, float score) {
    std::vector<float> s(6, 0.0f);
    s[static_cast<std::size_t>(label)] = score;
    return s;
}

// One region record of a detection result.
struct Record {
    float x, y, w, h, cx, cy, rw, angle, score, label;
};

inline std::vector<Record> recordsOf(const zxing::SharedArray<float>& r) {
    std::vector<Record> out;
    if (!r) return out;
    for (int i = 0; i + 10 <= r->size(); i += 10) {
        const float* p = r->data() + i;
        out.push_back({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]});
    }
    return out;
}

}  // namespace detecttest
