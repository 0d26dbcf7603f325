/*
 * Turns box encodings, class scores and anchors into detections: boxes, classes, scores and a
 * count. InferShape sizes the four outputs from the attributes read by the constructor, and Init
 * derives the anchor count and score layout that the later loops use. Execute checks the tensors
 * against those numbers, decodes the boxes into decodedBoxes and then runs one of two selection
 * helpers that read them. Both helpers rely on NonMaxSuppressionSingleClass, which takes one score
 * per anchor: the fast one calls it once with the best score of each anchor, the regular one calls
 * it for one class at a time.
 */
#include "predict/src/operator/cpu/fp32/tflite_detection_postprocess.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/op_common.h"
#include "predict/src/operator/cpu/creator/elementwise_registry.h"

namespace tessaloom::predict {

namespace {

using List = std::vector<Tensor*>;

// Positions 0..n-1 with the first k ordered by decreasing value.
void DecreasingPartialArgSort(const float* values, int64_t n, int64_t k, std::vector<int32_t>* indices) {
    // partial_sort is not stable, so equal values come out in no fixed order. Entries from k on
    // are the remaining positions, unordered.
    indices->resize(static_cast<size_t>(n));
    std::iota(indices->begin(), indices->end(), 0);
    k = std::min(k, n);
    std::partial_sort(indices->begin(), indices->begin() + k, indices->end(),
                      [values](int32_t a, int32_t b) { return values[a] > values[b]; });
}

bool Holds(const Tensor* t, int64_t count) {
    return t != nullptr && t->GetData() != nullptr && t->GetDataType() == DataType_DT_FLOAT &&
           t->GetShapeSize() >= count;
}

}  // namespace

OpTFLiteDetectionPostProcess::OpTFLiteDetectionPostProcess(const List&, const List&, const OpDef& def,
                                                           const InnerContext*, const OpDesc&) {
    QXLOGD("buildin ops: OpTFLiteDetectionPostProcessCreate");
    name = OpNodeName(&def);
    // Without a matching attribute the fields keep their zero defaults, and InferShape then gives
    // the box, class and score outputs zero entries.
    if (def.attr_type() == OpT_DetectionPostProcess && def.attr_as_DetectionPostProcess() != nullptr) {
        const auto* a = def.attr_as_DetectionPostProcess();
        hScale = a->h_scale();
        wScale = a->w_scale();
        xScale = a->x_scale();
        yScale = a->y_scale();
        iouThreshold = a->nms_iou_threshold();
        scoreThreshold = a->nms_score_threshold();
        maxDetections = static_cast<int32_t>(a->max_detections());
        detectionsPerClass = static_cast<int32_t>(a->detections_pre_class());
        maxClassesPerDetection = static_cast<int32_t>(a->max_classes_pre_detection());
        numClasses = static_cast<int32_t>(a->num_classes());
        useRegularNms = a->use_regular_nms();
    }
}

int OpTFLiteDetectionPostProcess::InferShape(const List& inputs, const List& outputs) {
    if (inputs.size() != 3) {
        QXLOGE("OpTFLiteDetectionPostProcess should has %d inputs, actual : %zu", 3, inputs.size());
        return -1;
    }
    if (outputs.size() != 4) {
        QXLOGE("OpTFLiteDetectionPostProcess should has %d outputs, actual : %zu", 4, outputs.size());
        return -1;
    }
    for (const Tensor* t : outputs) {
        if (t == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
    }
    // Negative counts would make negative output extents.
    if (maxDetections < 0 || maxClassesPerDetection < 0) {
        QXLOGE("detection counts %d and %d must not be negative", maxDetections, maxClassesPerDetection);
        return -1;
    }
    // Widened before multiplying so that large counts do not overflow 32 bits. Ten detections with
    // 3 classes each give 30 entries: boxes [1, 30, 4], classes and scores [1, 30], and a single
    // count.
    const int64_t entries = static_cast<int64_t>(maxDetections) * maxClassesPerDetection;
    outputs[0]->SetDims({1, entries, 4});
    outputs[1]->SetDims({1, entries});
    outputs[2]->SetDims({1, entries});
    outputs[3]->SetDims({1});
    for (Tensor* t : outputs) {
        t->SetDataType(DataType_DT_FLOAT);
    }
    return 0;
}

int OpTFLiteDetectionPostProcess::Init(const List& inputs, const List&) {
    for (const Tensor* t : inputs) {
        if (t == nullptr) {
            return -1;
        }
    }
    const auto boxDims = inputs[0]->GetDims();
    const auto scoreDims = inputs[1]->GetDims();
    if (boxDims.size() < 2 || scoreDims.size() < 3) {
        QXLOGE("detection post-processing needs boxes [1, A, 4] and scores [1, A, K]");
        return -1;
    }
    anchorCount_ = boxDims[1];
    // The limit also keeps anchor positions well inside the int32_t that sorting and selection
    // use.
    if (anchorCount_ < 0 || anchorCount_ >= kAnchorLimit) {
        return -1;
    }
    if (scoreDims[1] * scoreDims[2] <= 0) {
        return -1;
    }
    scoreColumns_ = scoreDims[2];
    // Score columns beyond the classes come first in each row and are skipped: 91 columns with 90
    // classes give an offset of 1, so class 0 is read from column 1.
    labelOffset_ = scoreColumns_ - numClasses;
    // The classes must fit the score columns, or the reads would leave each row.
    if (numClasses < 0 || labelOffset_ < 0) {
        QXLOGE("%d classes do not fit %lld score columns", numClasses, static_cast<long long>(scoreColumns_));
        return -1;
    }
    decodedBoxes.assign(static_cast<size_t>(anchorCount_) * 4, 0.0f);
    return 0;
}

// Centre offsets are scaled by the anchor size, and sizes grow or shrink exponentially, in the
// order y, x, height, width. With anchor (0.5, 0.5, 0.2, 0.4), non-zero scales and a zero
// encoding, halfH is 0.1 and halfW 0.2, so the box is (0.4, 0.3, 0.6, 0.7).
void OpTFLiteDetectionPostProcess::DecodeCenterSizeBoxes(const float* encodings, const float* anchors) {
    for (int64_t i = 0; i < anchorCount_; ++i) {
        const float* e = encodings + i * 4;
        const float* a = anchors + i * 4;
        const float yc = a[2] * e[0] / yScale + a[0];
        const float xc = a[3] * e[1] / xScale + a[1];
        const float halfH = a[2] * 0.5f * std::exp(e[2] / hScale);
        const float halfW = a[3] * 0.5f * std::exp(e[3] / wScale);
        float* box = decodedBoxes.data() + i * 4;
        box[0] = yc - halfH;
        box[1] = xc - halfW;
        box[2] = yc + halfH;
        box[3] = xc + halfW;
    }
}

float OpTFLiteDetectionPostProcess::IoU(int32_t i, int32_t j) const {
    const float* a = decodedBoxes.data() + static_cast<size_t>(i) * 4;
    const float* b = decodedBoxes.data() + static_cast<size_t>(j) * 4;
    const float areaA = (a[3] - a[1]) * (a[2] - a[0]);
    const float areaB = (b[3] - b[1]) * (b[2] - b[0]);
    // A box without area counts as overlapping nothing, which also keeps the division below away
    // from zero. For boxes (0, 0, 2, 2) and (1, 1, 3, 3), inter is 1 and the result 1 / (4 + 4 -
    // 1), about 0.14.
    if (areaA <= 0.0f || areaB <= 0.0f) {
        return 0.0f;
    }
    const float w = std::max(std::min(a[3], b[3]) - std::max(a[1], b[1]), 0.0f);
    const float h = std::max(std::min(a[2], b[2]) - std::max(a[0], b[0]), 0.0f);
    const float inter = w * h;
    return inter / (areaA + areaB - inter);
}

// Greedy selection: the best remaining box is taken, then lower-ranked boxes that overlap it by
// more than iouThreshold are dropped. It stops at maxDetections or when no candidate is left; if
// no score reaches the threshold, selected ends up empty.
void OpTFLiteDetectionPostProcess::NonMaxSuppressionSingleClass(const std::vector<float>& scores,
                                                                std::vector<int32_t>* selected) const {
    selected->clear();
    std::vector<float> kept;
    std::vector<int32_t> positions;
    for (size_t i = 0; i < scores.size(); ++i) {
        // A score equal to the threshold passes. A NaN fails the comparison, so the sort below
        // receives none.
        if (scores[i] >= scoreThreshold) {
            kept.push_back(scores[i]);
            positions.push_back(static_cast<int32_t>(i));
        }
    }
    const int64_t n = static_cast<int64_t>(kept.size());
    std::vector<int32_t> order;
    DecreasingPartialArgSort(kept.data(), n, n, &order);
    const int64_t limit = std::min<int64_t>(maxDetections, n);
    std::vector<uint8_t> candidate(static_cast<size_t>(n), 1);
    int64_t left = n;
    for (int64_t a = 0; a < n && left > 0 && static_cast<int64_t>(selected->size()) < limit; ++a) {
        if (!candidate[static_cast<size_t>(a)]) {
            continue;
        }
        // Two lookups lead from rank to anchor: order gives the place in kept, positions the
        // anchor. Scores {0.2, 0.9, 0.8} with threshold 0.5 give positions {1, 2} and order {0,
        // 1}, so rank 0 is anchor 1. The candidate flags are indexed by rank.
        const int32_t box = positions[static_cast<size_t>(order[static_cast<size_t>(a)])];
        selected->push_back(box);
        candidate[static_cast<size_t>(a)] = 0;
        --left;
        for (int64_t b = a + 1; b < n; ++b) {
            if (candidate[static_cast<size_t>(b)] &&
                IoU(box, positions[static_cast<size_t>(order[static_cast<size_t>(b)])]) > iouThreshold) {
                candidate[static_cast<size_t>(b)] = 0;
                --left;
            }
        }
    }
}

// Each anchor competes once, with its best class score. A selected anchor then yields
// numCategories entries that share its box, so count is the number of entries: 2 anchors with 3
// categories give 6. Entries past count are not written here.
void OpTFLiteDetectionPostProcess::NonMaxFastHelper(const float* scores, float* boxes, float* classes,
                                                    float* outScores, float* count) {
    const int64_t numCategories = std::min<int64_t>(numClasses, maxClassesPerDetection);
    if (numCategories < 1) {
        *count = 0.0f;
        return;
    }
    std::vector<float> best(static_cast<size_t>(anchorCount_));
    std::vector<std::vector<int32_t>> ranks(static_cast<size_t>(anchorCount_));
    for (int64_t r = 0; r < anchorCount_; ++r) {
        const float* row = scores + r * scoreColumns_ + labelOffset_;
        // Ordering the first numCategories ranks is enough, because the output loop reads no
        // further.
        DecreasingPartialArgSort(row, numClasses, numCategories, &ranks[static_cast<size_t>(r)]);
        best[static_cast<size_t>(r)] = row[ranks[static_cast<size_t>(r)][0]];
    }
    std::vector<int32_t> selected;
    NonMaxSuppressionSingleClass(best, &selected);
    int64_t e = 0;
    for (int32_t anchor : selected) {
        const float* row = scores + anchor * scoreColumns_ + labelOffset_;
        // The index e stays inside the outputs: selection stops at maxDetections anchors and
        // numCategories is at most maxClassesPerDetection, the two factors of the output length.
        for (int64_t c = 0; c < numCategories; ++c, ++e) {
            const int32_t cls = ranks[static_cast<size_t>(anchor)][static_cast<size_t>(c)];
            std::copy_n(decodedBoxes.data() + static_cast<size_t>(anchor) * 4, 4, boxes + e * 4);
            classes[e] = static_cast<float>(cls);
            outScores[e] = row[cls];
        }
    }
    *count = static_cast<float>(e);
}

// Suppression runs per class, so one anchor can appear under several classes. After each class the
// results are cut back to the best maxDetections, which bounds the lists and, ties aside, keeps
// the same winners as one sort at the end.
void OpTFLiteDetectionPostProcess::NonMaxReguHelper(const float* scores, float* boxes, float* classes,
                                                    float* outScores, float* count) {
    std::vector<int64_t> resultPositions;
    std::vector<float> resultScores;
    std::vector<float> classScores(static_cast<size_t>(anchorCount_));
    std::vector<int32_t> selected;
    for (int64_t j = 0; j < numClasses; ++j) {
        for (int64_t a = 0; a < anchorCount_; ++a) {
            classScores[static_cast<size_t>(a)] = scores[a * scoreColumns_ + labelOffset_ + j];
        }
        NonMaxSuppressionSingleClass(classScores, &selected);
        for (int32_t s : selected) {
            // Packs anchor and class into one number. With 91 columns and offset 1, anchor 7 and
            // class 4 give 7 * 91 + 1 + 4 = 642; dividing by 91 later returns 7, and the remainder
            // 5 minus the offset returns 4.
            resultPositions.push_back(s * scoreColumns_ + labelOffset_ + j);
            resultScores.push_back(classScores[static_cast<size_t>(s)]);
        }
        const int64_t keep = std::min<int64_t>(maxDetections, static_cast<int64_t>(resultScores.size()));
        std::vector<int32_t> order;
        DecreasingPartialArgSort(resultScores.data(), static_cast<int64_t>(resultScores.size()), keep, &order);
        std::vector<int64_t> positions(static_cast<size_t>(keep));
        std::vector<float> kept(static_cast<size_t>(keep));
        for (int64_t i = 0; i < keep; ++i) {
            positions[static_cast<size_t>(i)] = resultPositions[static_cast<size_t>(order[static_cast<size_t>(i)])];
            kept[static_cast<size_t>(i)] = resultScores[static_cast<size_t>(order[static_cast<size_t>(i)])];
        }
        resultPositions.swap(positions);
        resultScores.swap(kept);
    }
    const int64_t length = static_cast<int64_t>(resultScores.size());
    for (int64_t i = 0; i < maxDetections; ++i) {
        if (i < length) {
            const int64_t p = resultPositions[static_cast<size_t>(i)];
            const int64_t anchor = p / scoreColumns_;
            std::copy_n(decodedBoxes.data() + anchor * 4, 4, boxes + i * 4);
            classes[i] = static_cast<float>(p - anchor * scoreColumns_ - labelOffset_);
            outScores[i] = resultScores[static_cast<size_t>(i)];
        } else {
            // Slots beyond the results are zeroed, so this helper writes maxDetections entries in
            // total.
            std::fill_n(boxes + i * 4, 4, 0.0f);
            classes[i] = 0.0f;
            outScores[i] = 0.0f;
        }
    }
    *count = static_cast<float>(length);
}

int OpTFLiteDetectionPostProcess::Execute(const List& inputs, const List& outputs) {
    if (inputs.size() != 3 || outputs.size() != 4) {
        QXLOGE("null pointer dereferencing.");
        return -2;
    }
    // Whatever counts the model states, nothing is read past the anchors,
    // boxes or scores, nor written past the outputs.
    const int64_t entries = static_cast<int64_t>(maxDetections) * maxClassesPerDetection;
    if (!Holds(inputs[0], anchorCount_ * 4) || !Holds(inputs[1], anchorCount_ * scoreColumns_) ||
        !Holds(inputs[2], anchorCount_ * 4) || !Holds(outputs[0], entries * 4) || !Holds(outputs[1], entries) ||
        !Holds(outputs[2], entries) || !Holds(outputs[3], 1) ||
        static_cast<int64_t>(decodedBoxes.size()) != anchorCount_ * 4 ||
        (useRegularNms && maxClassesPerDetection < 1 && maxDetections > 0)) {
        QXLOGE("detection post-processing tensors do not hold the anchors, scores and detections stated");
        return -1;
    }
    // Decoding comes first because both helpers read decodedBoxes. Input 0 holds the encodings,
    // input 1 the scores and input 2 the anchors.
    DecodeCenterSizeBoxes(static_cast<const float*>(inputs[0]->GetData()),
                          static_cast<const float*>(inputs[2]->GetData()));
    const auto* scores = static_cast<const float*>(inputs[1]->GetData());
    auto* boxes = static_cast<float*>(outputs[0]->GetData());
    auto* classes = static_cast<float*>(outputs[1]->GetData());
    auto* outScores = static_cast<float*>(outputs[2]->GetData());
    auto* count = static_cast<float*>(outputs[3]->GetData());
    if (useRegularNms) {
        NonMaxReguHelper(scores, boxes, classes, outScores, count);
    } else {
        NonMaxFastHelper(scores, boxes, classes, outScores, count);
    }
    return 0;
}

OpBase* OpTFLiteDetectionPostProcessCreate(const List& inputs, const List& outputs, const OpDef& def,
                                           const InnerContext* ctx, const OpDesc& desc) {
    return FinishCreate(new OpTFLiteDetectionPostProcess(inputs, outputs, def, ctx, desc), inputs, outputs,
                        "OpTFLiteDetectionPostProcess InferShape Failed", "OpTFLiteDetectionPostProcess Init Failed");
}

// Enters the creator in the registry for the CPU, so it has to run before the registry is asked
// for this operator.
void _kCPUOpT_DetectionPostProcess() {
    OpRegistry::GetInstance()->RegOp(CPU, OpT_DetectionPostProcess, OpTFLiteDetectionPostProcessCreate);
}

}  // namespace tessaloom::predict
