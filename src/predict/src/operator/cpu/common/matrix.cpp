/*
 * Multiplies float tensors held in four-lane blocks by handing packed panels to the QXGemmFloat
 * routines, and separately offers a plain row-major product. doMatrixMultiplication checks its
 * operands, then picks the tiled or the single-call strategy by size; both check again because
 * they can also be called directly. ReadOperands fills an Operands record with the sizes and steps
 * that the strategies work from. A's rows are copied into scratch where needed, while B and C are
 * addressed in place through their steps.
 */
#include "predict/src/operator/cpu/common/matrix.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"

namespace tessaloom::predict {

namespace {

// Points handled by one QXGemmFloatUnit_4 call; the tiled path cuts its input into runs of this
// length.
constexpr int64_t kTile = 14;

// Steps and gap count floats, not bytes. aStep and cStep lead from one block row to the next, and
// weightGap is what lies in B between the depth x 16 weights of one output block and those of the
// next.
struct Operands {
    int64_t depth = 0;
    int64_t points = 0;
    int64_t outBlocks = 0;
    int64_t aStep = 0;
    int64_t cStep = 0;
    int64_t weightGap = 0;
};

// False when an operand lacks data, has the wrong rank or its steps cannot
// hold what the product reads or writes.
bool ReadOperands(const Tensor* a, const Tensor* b, const Tensor* c, Operands* op) {
    if (a == nullptr || b == nullptr || c == nullptr || a->GetNDim() != 3 || b->GetNDim() != 3 ||
        c->GetNDim() != 3 || a->GetData() == nullptr || b->GetData() == nullptr || c->GetData() == nullptr) {
        return false;
    }
    const int64_t* as = a->GetDlTesnorShape();
    const int64_t* bs = b->GetDlTesnorShape();
    const int64_t* cs = c->GetDlTesnorShape();
    op->depth = as[0];
    op->points = as[1];
    op->outBlocks = bs[0];
    if (op->depth < 1 || op->points < 1 || op->outBlocks < 1) {
        return false;
    }
    // C may be larger than the product in blocks and points, but A and B must match exactly in
    // depth.
    if (as[2] != 4 || bs[1] != op->depth || bs[2] != 16 || cs[0] < op->outBlocks || cs[1] < op->points ||
        cs[2] != 4) {
        QXLOGE("matrix operands do not match: A {%ld, %ld, %ld}, B {%ld, %ld, %ld}, C {%ld, %ld, %ld}",
               static_cast<long>(as[0]), static_cast<long>(as[1]), static_cast<long>(as[2]),
               static_cast<long>(bs[0]), static_cast<long>(bs[1]), static_cast<long>(bs[2]),
               static_cast<long>(cs[0]), static_cast<long>(cs[1]), static_cast<long>(cs[2]));
        return false;
    }
    op->aStep = a->Stride(0);
    op->cStep = c->Stride(0);
    // With depth 8 an output block takes 128 weights; a dimension-0 stride of 144 gives a gap of
    // 16, and a negative gap, meaning overlapping blocks, is refused below.
    op->weightGap = b->Stride(0) - bs[1] * bs[2];
    return op->aStep >= op->points * 4 && op->cStep >= op->points * 4 && op->weightGap >= 0;
}

}  // namespace

MatrixMultiply::MatrixMultiply(int32_t maxDepth) : maxDepth(maxDepth) {}

MatrixMultiply::~MatrixMultiply() {
    delete subA;
    delete subB;
    delete subC;
}

int32_t MatrixMultiply::doMatrixMultiplication(const Tensor* a, const Tensor* b, Tensor* c, bool /*allowSplit*/) {
    Operands op;
    if (!ReadOperands(a, b, c, &op)) {
        return -1;
    }
    // Tiling needs more than one tile of points: 15 splits into one tile and one single point,
    // while 14 or fewer goes to the single-call path.
    if (op.depth >= 4 && op.points >= 15 && op.outBlocks >= 4) {
        return CommonMatMalByStep(a, b, c);
    }
    return CommonMatMalSingle(a, b, c);
}

int32_t MatrixMultiply::CommonMatMalByStep(const Tensor* a, const Tensor* b, Tensor* c) {
    Operands op;
    if (!ReadOperands(a, b, c, &op)) {
        return -1;
    }
    // Sized for a full tile and reused for the remainder, which is at most 13 points. The routines
    // receive no step for A, so each depth row must be packed tightly behind the previous one.
    std::vector<float> scratch(static_cast<size_t>(op.depth * kTile * 4));
    const auto* src = static_cast<const float*>(a->GetData());
    const auto* weight = static_cast<const float*>(b->GetData());
    auto* dst = static_cast<float*>(c->GetData());
    const int64_t tiles = op.points / kTile;
    for (int64_t t = 0; t < tiles; ++t) {
        for (int64_t d = 0; d < op.depth; ++d) {
            std::memcpy(scratch.data() + d * kTile * 4, src + d * op.aStep + t * kTile * 4,
                        kTile * 4 * sizeof(float));
        }
        QXGemmFloatUnit_4(dst + t * kTile * 4, scratch.data(), weight, op.depth, op.cStep, op.outBlocks,
                          op.weightGap);
    }
    const int64_t rest = op.points % kTile;
    if (rest != 0) {
        // With 30 points two tiles cover 0 to 27, rest is 2 and start is 28.
        const int64_t start = op.points - rest;
        for (int64_t d = 0; d < op.depth; ++d) {
            std::memcpy(scratch.data() + d * rest * 4, src + d * op.aStep + start * 4, rest * 4 * sizeof(float));
        }
        if (rest == 1) {
            QXGemmFloatOne_4(dst + start * 4, scratch.data(), weight, op.depth, op.cStep, op.outBlocks,
                             op.weightGap);
        } else {
            QXGemmFloatCommon_4(dst + start * 4, scratch.data(), weight, op.depth, op.cStep, op.outBlocks, rest,
                                op.weightGap);
        }
    }
    return 0;
}

int32_t MatrixMultiply::CommonMatMalSingle(const Tensor* a, const Tensor* b, Tensor* c) {
    Operands op;
    if (!ReadOperands(a, b, c, &op)) {
        return -1;
    }
    const auto* src = static_cast<const float*>(a->GetData());
    std::vector<float> scratch;
    // Copying is needed only when A's rows have padding between them; otherwise its data is passed
    // directly and scratch stays empty.
    if (op.aStep != op.points * 4) {
        scratch.resize(static_cast<size_t>(op.depth * op.points * 4));
        for (int64_t d = 0; d < op.depth; ++d) {
            std::memcpy(scratch.data() + d * op.points * 4, src + d * op.aStep, op.points * 4 * sizeof(float));
        }
        src = scratch.data();
    }
    const auto* weight = static_cast<const float*>(b->GetData());
    auto* dst = static_cast<float*>(c->GetData());
    if (op.points == 1) {
        QXGemmFloatOne_4(dst, src, weight, op.depth, op.cStep, op.outBlocks, op.weightGap);
    } else if (op.points == kTile) {
        QXGemmFloatUnit_4(dst, src, weight, op.depth, op.cStep, op.outBlocks, op.weightGap);
    } else {
        QXGemmFloatCommon_4(dst, src, weight, op.depth, op.cStep, op.outBlocks, op.points, op.weightGap);
    }
    return 0;
}

int Matrix::Multi(Tensor* c, const Tensor* a, const Tensor* b) {
    if (c == nullptr || a == nullptr || b == nullptr) {
        return -2;
    }
    if (a->GetNDim() != 2 || b->GetNDim() != 2 || c->GetNDim() != 2) {
        QXLOGE("matrix should has two dim, in fact: A has %d dims, B has %d dims, C has %d dims", a->GetNDim(),
               b->GetNDim(), c->GetNDim());
        return -1;
    }
    const int64_t rows = a->GetDlTesnorShape()[0];
    const int64_t inner = a->GetDlTesnorShape()[1];
    const int64_t cols = b->GetDlTesnorShape()[1];
    if (inner != b->GetDlTesnorShape()[0]) {
        QXLOGE("A's cols(%ld) should be equals to B's rows(%ld)", static_cast<long>(inner),
               static_cast<long>(b->GetDlTesnorShape()[0]));
        return -1;
    }
    // C must hold the result: its own shape is trusted only this far.
    if (c->GetShapeSize() < rows * cols || a->GetData() == nullptr || b->GetData() == nullptr ||
        c->GetData() == nullptr) {
        QXLOGE("matrix result does not fit its tensor");
        return -1;
    }
    const auto* av = static_cast<const float*>(a->GetData());
    const auto* bv = static_cast<const float*>(b->GetData());
    auto* cv = static_cast<float*>(c->GetData());
    for (int64_t i = 0; i < rows; ++i) {
        for (int64_t j = 0; j < cols; ++j) {
            // The running sum is fused at each k in ascending order, so summing in another order
            // or with a separate multiply and add can change the last bits. An inner size of 0
            // stores 0.
            float acc = 0.0f;
            for (int64_t k = 0; k < inner; ++k) {
                acc = std::fma(av[i * inner + k], bv[k * cols + j], acc);
            }
            cv[i * cols + j] = acc;
        }
    }
    return 0;
}

}  // namespace tessaloom::predict
