/*
 * Runs the detection post-processing operator on small hand-made inputs and checks which boxes
 * survive, in what order and with what class and score. A DetectionSetup becomes the attribute
 * table through DetectionAttr, and RunDetection builds the tensors, creates the operator, fills
 * the data, executes and copies the four outputs into a DetectionRun. The tests vary a few
 * settings from the defaults and compare with results worked out by hand. Creation has to come
 * before the outputs get buffers, because they start with no shape.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "predict/elementwise/op_test_util.h"

namespace tessaloom::predict::test {
namespace elementwise_detection_test {
namespace {

struct DetectionSetup {
    float iou = 0.5f;
    float score = 0.5f;
    int64_t maxDetections = 3;
    int64_t maxClasses = 1;
    int64_t classes = 2;
    bool regular = false;
    // Divisors of the height, width, x-centre and y-centre encodings.
    float hScale = 5, wScale = 5, xScale = 10, yScale = 10;
};

// The setup is captured by value, so the returned function stays valid after the caller changes or
// drops its DetectionSetup.
AttrFn DetectionAttr(const DetectionSetup& d) {
    return [d](flatbuffers::FlatBufferBuilder& fbb) {
        return CreateDetectionPostProcess(fbb, 0, 0, d.hScale, d.wScale, d.xScale, d.yScale, d.iou, d.score,
                                          d.maxDetections, 0, d.maxClasses, d.classes, d.regular)
            .Union();
    };
}

// The starting values mark a run that did not get as far as Execute: status -100 means that
// creation returned null, and the vectors are then empty, so tests check status before indexing
// them.
struct DetectionRun {
    std::vector<float> boxes, classes, scores;
    float count = -1;
    int status = -100;
};

// Anchors (centre y, centre x, height, width) with zero encodings (the
// default) decode to the anchors themselves.
DetectionRun RunDetection(const DetectionSetup& d, const std::vector<float>& anchors, const std::vector<float>& scores,
                 int64_t columns, int64_t statedAnchors = -1, std::vector<float> encodings = {}) {
    const int64_t a = static_cast<int64_t>(anchors.size() / 4);
    // A negative statedAnchors means that boxes and scores agree with the anchor tensor. Any other
    // value goes into their shapes alone, which lets a test claim 5 anchors while the anchor
    // tensor holds 3.
    const int64_t stated = statedAnchors < 0 ? a : statedAnchors;
    auto enc = MakeFloat({1, stated, 4});
    auto sc = MakeFloat({1, stated, columns});
    // Anchors carry their data into creation, whereas encodings and scores have just a shape until
    // Fill runs after it.
    auto an = MakeFloat({a, 4}, anchors);
    std::vector<std::unique_ptr<Tensor>> outs;
    for (int i = 0; i < 4; ++i) {
        outs.push_back(EmptyTensor());
    }
    OpDefSetup setup;
    setup.attr = DetectionAttr(d);
    setup.outputs = 4;
    auto op = Create(OpT_DetectionPostProcess, setup, {enc.get(), sc.get(), an.get()}, Raw(outs));
    DetectionRun run;
    if (op == nullptr) {
        return run;
    }
    // Sized from the real anchor count, not the stated one; Fill zeroes whatever the shape has
    // beyond these values.
    if (encodings.empty()) {
        encodings.assign(static_cast<size_t>(a * 4), 0.0f);
    }
    Fill(enc.get(), encodings);
    Fill(sc.get(), scores);
    for (auto& t : outs) {
        t->MallocData(nullptr);
    }
    run.status = op->Execute({enc.get(), sc.get(), an.get()}, Raw(outs));
    run.boxes = Values<float>(outs[0].get());
    run.classes = Values<float>(outs[1].get());
    run.scores = Values<float>(outs[2].get());
    run.count = Values<float>(outs[3].get())[0];
    return run;
}

// Three anchors: 0 and 1 overlap heavily, 2 stands apart.
const std::vector<float> kAnchors = {0.5f, 0.5f, 0.2f, 0.2f, 0.52f, 0.5f, 0.2f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f};

TEST(DetectionPostProcess, FastSuppressionKeepsTheBestOfOverlappingBoxes) {
    DetectionSetup d;
    // Columns: background, class 0, class 1.
    const std::vector<float> scores = {0, 0.9f, 0.1f, 0, 0.8f, 0.2f, 0, 0.3f, 0.5f};
    const DetectionRun r = RunDetection(d, kAnchors, scores, 3);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.count, 2.0f);
    EXPECT_EQ(r.classes[0], 0.0f);
    EXPECT_FLOAT_EQ(r.scores[0], 0.9f);
    // Boxes come out as y min, x min, y max, x max: 0.5 - 0.1 at index 0 and 0.5 + 0.1 at index 3.
    // The second box starts at index 4.
    EXPECT_NEAR(r.boxes[0], 0.4f, 1e-6f);
    EXPECT_NEAR(r.boxes[3], 0.6f, 1e-6f);
    EXPECT_EQ(r.classes[1], 1.0f);  // anchor 2: class 1 at exactly the threshold passes
    EXPECT_FLOAT_EQ(r.scores[1], 0.5f);
    EXPECT_NEAR(r.boxes[4], 0.05f, 1e-6f);
}

// The score threshold applies to the best class of an anchor. Anchor 1 peaks at 0.2 and drops out;
// anchors 0 and 2 each write two ranks, giving 4 entries although maxDetections is 3. Class 0 of
// anchor 2 is written with its 0.3, below the threshold.
TEST(DetectionPostProcess, FastSuppressionWritesEveryClassRank) {
    DetectionSetup d;
    d.maxClasses = 2;
    const std::vector<float> scores = {0, 0.9f, 0.6f, 0, 0.1f, 0.2f, 0, 0.3f, 0.7f};
    const DetectionRun r = RunDetection(d, kAnchors, scores, 3);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.count, 4.0f);
    EXPECT_EQ(std::vector<float>(r.classes.begin(), r.classes.begin() + 4), (std::vector<float>{0, 1, 1, 0}));
    EXPECT_FLOAT_EQ(r.scores[1], 0.6f);
}

// Anchor 1 loses to anchor 0 in class 0 but survives in class 1 with 0.6, where anchor 0 scores
// just 0.1. The survivors of both classes are then merged by falling score.
TEST(DetectionPostProcess, RegularSuppressionPerClassAndZeroFill) {
    DetectionSetup d;
    d.regular = true;
    d.maxDetections = 4;
    const std::vector<float> scores = {0, 0.9f, 0.1f, 0, 0.8f, 0.6f, 0, 0.3f, 0.7f};
    const DetectionRun r = RunDetection(d, kAnchors, scores, 3);
    ASSERT_EQ(r.status, 0);
    // Class 0: anchor 0 (0.8 of anchor 1 suppressed). Class 1: anchors 2 and 1.
    ASSERT_EQ(r.count, 3.0f);
    EXPECT_EQ(std::vector<float>(r.scores.begin(), r.scores.begin() + 3), (std::vector<float>{0.9f, 0.7f, 0.6f}));
    EXPECT_EQ(std::vector<float>(r.classes.begin(), r.classes.begin() + 3), (std::vector<float>{0, 1, 1}));
    // The fourth slot of maxDetections is unused and must read as zero, in the scores and in the
    // last four box coordinates.
    EXPECT_EQ(r.scores[3], 0.0f);
    EXPECT_EQ(std::vector<float>(r.boxes.begin() + 12, r.boxes.end()), (std::vector<float>{0, 0, 0, 0}));
}

// Non-zero encodings with four different scales: swapping the y and x
// scales or the height and width scales, or dropping the exponential,
// moves the boxes.
TEST(DetectionPostProcess, EncodingsAreDecodedAgainstTheirAnchors) {
    const std::vector<float> anchors = {0.5f, 0.4f, 0.2f, 0.3f, 0.1f, 0.8f, 0.1f, 0.2f};
    const std::vector<float> encodings = {1.6f, -0.8f, 0.4f, -1.2f, -2.0f, 3.0f, -0.6f, 1.0f};
    const std::vector<float> scores = {0.9f, 0.8f};
    DetectionSetup d;
    d.classes = 1;
    d.hScale = 2;
    d.wScale = 4;
    d.xScale = 8;
    d.yScale = 16;
    // Expected corners are computed in double from the encoding order y, x, height, width. For
    // anchor 0 the y centre is 0.2 * 1.6 / 16 + 0.5 = 0.52 and the half height is 0.1 * exp(0.4 /
    // 2), about 0.122.
    std::vector<float> expected;
    for (int i = 0; i < 2; ++i) {
        const float* an = &anchors[4 * i];
        const float* e = &encodings[4 * i];
        const double yc = an[2] * e[0] / 16.0 + an[0];
        const double xc = an[3] * e[1] / 8.0 + an[1];
        const double hh = an[2] * 0.5 * std::exp(e[2] / 2.0);
        const double hw = an[3] * 0.5 * std::exp(e[3] / 4.0);
        for (double v : {yc - hh, xc - hw, yc + hh, xc + hw}) {
            expected.push_back(static_cast<float>(v));
        }
    }
    for (bool regular : {false, true}) {
        SCOPED_TRACE(regular ? "regular" : "fast");
        d.regular = regular;
        // One score column for one class leaves no background column. The decoded boxes lie apart
        // and the scores fall, so both modes must return the anchors in input order.
        const DetectionRun r = RunDetection(d, anchors, scores, 1, -1, encodings);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.count, 2.0f);
        ASSERT_GE(r.boxes.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_NEAR(r.boxes[i], expected[i], 1e-6f) << "coordinate " << i;
        }
    }
}

TEST(DetectionPostProcess, IoUAtTheThresholdKeepsBoth) {
    // Two unit boxes sharing half their width: IoU = 0.5 / 1.5 = 1/3.
    const std::vector<float> anchors = {0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f};
    DetectionSetup d;
    d.classes = 1;
    // Suppression needs an IoU strictly above the threshold: at 1/3 both boxes stay, at 0.3 the
    // second one goes.
    d.iou = 1.0f / 3.0f;
    const std::vector<float> scores = {0.9f, 0.8f};
    EXPECT_EQ(RunDetection(d, anchors, scores, 1).count, 2.0f);
    d.iou = 0.3f;
    EXPECT_EQ(RunDetection(d, anchors, scores, 1).count, 1.0f);
}

// A refusal may come from creation (-100) or from Execute, so the first two checks accept any
// non-zero status. The last two require creation itself to return null.
TEST(DetectionPostProcess, StatedCountsNeverReachPastTheData) {
    DetectionSetup d;
    const std::vector<float> scores(9, 0.9f);
    // More anchors stated by the boxes than the anchor tensor holds.
    EXPECT_NE(RunDetection(d, kAnchors, std::vector<float>(15, 0.9f), 3, 5).status, 0);
    // More classes than score columns.
    d.classes = 4;
    EXPECT_NE(RunDetection(d, kAnchors, scores, 3).status, 0);
    // Too many anchors.
    auto enc = MakeFloat({1, 1000000, 4});
    auto sc = MakeFloat({1, 1000000, 1});
    auto an = MakeFloat({1, 4});
    std::vector<std::unique_ptr<Tensor>> outs;
    for (int i = 0; i < 4; ++i) {
        outs.push_back(EmptyTensor());
    }
    OpDefSetup setup;
    setup.attr = DetectionAttr(DetectionSetup{});
    setup.outputs = 4;
    EXPECT_EQ(Create(OpT_DetectionPostProcess, setup, {enc.get(), sc.get(), an.get()}, Raw(outs)), nullptr);
    // Leaving out the anchor tensor is refused as well. Create takes the input count from the
    // list, so the definition states two inputs here.
    EXPECT_EQ(Create(OpT_DetectionPostProcess, setup, {enc.get(), sc.get()}, Raw(outs)), nullptr);
}

}  // namespace
}  // namespace elementwise_detection_test
}  // namespace tessaloom::predict::test
