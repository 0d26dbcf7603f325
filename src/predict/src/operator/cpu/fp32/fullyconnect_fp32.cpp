/*
 * Computes dense float matrix products for fully connected, matrix and batched matrix operators.
 * InferShape derives the output shape, Init checks sizes and allocates packed buffers, and Execute
 * rechecks the sizes before it uses them. The data path is the same in each: the first operand is
 * packed by depth, the second into 4x4 tiles, MatrixMultiply works on the packed forms, and the
 * result is unpacked to plain rows. They differ in how work is shared: by output column blocks, by
 * rows of A, or by whole batch items. Pointers and sizes that tasks need are members set before
 * the launch.
 */
#include "predict/src/operator/cpu/fp32/fullyconnect_fp32.h"

#include <algorithm>
#include <cstring>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/matrix.h"

namespace tessaloom::predict {

namespace {

// Number of blocks of four, rounded up: 8 gives 2 and 9 gives 3.
int64_t Up4(int64_t v) { return (v + 3) / 4; }

// Rows r0..r0+rows-1 of op(A) into {K4, rows, 4}.
void PackFirstOperand(float* dst, const float* a, int64_t m, int64_t k, int64_t r0, int64_t rows, bool transA) {
    const int64_t k4 = Up4(k);
    // If k is not a multiple of four, the last block has lanes without data; they must be zero so
    // that they add nothing to the dot products.
    std::memset(dst, 0, static_cast<size_t>(k4 * rows * 4) * sizeof(float));
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t d = 0; d < k; ++d) {
            // A transposed operand is stored K x M, so its depth index selects the row and m is
            // the stride; otherwise the stride is k and m is not used.
            const float v = transA ? a[d * m + r0 + r] : a[(r0 + r) * k + d];
            // The row stride is the local rows, not m, so a slice packs densely. With rows 3, r =
            // 1 and d = 6 go to (1 * 3 + 1) * 4 + 2 = 18.
            dst[((d / 4) * rows + r) * 4 + (d % 4)] = v;
        }
    }
}

// {N4, rows, 4} into rows r0.. of an M x N output.
void UnpackResult(float* out, const float* c, int64_t n, int64_t r0, int64_t rows) {
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t j = 0; j < n; ++j) {
            // Stopping at n drops the padding lanes of the last block. With n 6 and rows 2, r = 1
            // and j = 5 are read from (1 * 2 + 1) * 4 + 1 = 13.
            out[(r0 + r) * n + j] = c[((j / 4) * rows + r) * 4 + (j % 4)];
        }
    }
}

}  // namespace

// Lays B out as {N4, K4, 16}, with depth choosing the row and output column the lane of a 4x4
// tile. rowMajorNK tells whether the source is N x K, as for a fully connected weight or a
// transposed B, or K x N. For k = 8 and an N x K source, o = 5 and d = 2 move from 5 * 8 + 2 = 42
// to (1 * 2 + 0) * 16 + 2 * 4 + 1 = 41. dst must hold n4 * k4 * 16 floats, padding included.
void PackSecondOperand(float* dst, const float* src, int64_t n, int64_t k, bool rowMajorNK) {
    const int64_t k4 = Up4(k);
    const int64_t n4 = Up4(n);
    std::memset(dst, 0, static_cast<size_t>(n4 * k4 * 16) * sizeof(float));
    for (int64_t o = 0; o < n; ++o) {
        for (int64_t d = 0; d < k; ++d) {
            const float v = rowMajorNK ? src[o * k + d] : src[d * n + o];
            dst[((o / 4) * k4 + d / 4) * 16 + (d % 4) * 4 + (o % 4)] = v;
        }
    }
}

// ---- FullConnection ----

OpFullConnection::OpFullConnection(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                   const OpDef* opDef, const InnerContext* ctx)
    : OpNC4HW4Base(inputs, outputs, opDef, ctx) {
    QXLOGD("buildin ops: OpFullConnection");
    // The attribute type is tested before the table is read; when it does not match, axis and
    // hasBias keep their initial values.
    if (opDef != nullptr && opDef->attr_type() == OpT_FullConnection && opDef->attr_as_FullConnection() != nullptr) {
        axis = opDef->attr_as_FullConnection()->axis();
        hasBias = opDef->attr_as_FullConnection()->has_bias();
    }
    if (opDef != nullptr && opDef->name() != nullptr) {
        name = opDef->name()->str();
    }
}

// A bad shape is refused with an error instead of ending the process.
int OpFullConnection::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.empty() || inputs[0] == nullptr || outputs.empty() || outputs[0] == nullptr) {
        QXLOGE("FullConnectionShapeInfer not support input size[%zu], hasBias[%d] ", inputs.size(),
               static_cast<int>(hasBias));
        return -1;
    }
    outputs[0]->SetFormat(Format_NCHW);
    const std::vector<int64_t> x = inputs[0]->GetDims();
    // Axis 0 is refused, so the output keeps at least one leading dimension. An axis equal to the
    // rank is accepted and leaves d at 1.
    if (axis < 1 || axis > static_cast<int32_t>(x.size())) {
        QXLOGE("The input axis of FullConnection Op is invalid!");
        return -1;
    }
    if (inputs.size() != (hasBias ? 3u : 2u) || inputs[1] == nullptr || (hasBias && inputs[2] == nullptr)) {
        QXLOGE("FullConnectionShapeInfer not support input size[%zu], hasBias[%d] ", inputs.size(),
               static_cast<int>(hasBias));
        return -1;
    }
    // Dimensions from axis onward are flattened into the depth. Input {2, 3, 4, 5} with axis 2
    // gives d = 20 and, for a weight {7, 20}, output {2, 3, 7}.
    int64_t d = 1;
    for (size_t i = static_cast<size_t>(axis); i < x.size(); ++i) {
        d *= x[i];
    }
    const std::vector<int64_t> w = inputs[1]->GetDims();
    if (w.size() != 2 || w[1] != d || w[0] < 1) {
        QXLOGE("The weight tensors is invalid in shape!");
        QXLOGE("The x1ShapeSize: %zu", x.size());
        return -1;
    }
    if (hasBias) {
        const std::vector<int64_t> b = inputs[2]->GetDims();
        if (b.empty() || b[0] != w[0]) {
            QXLOGE("The input tensors is invalid for inner product in shape!");
            QXLOGE("The w[%lld], bias[%lld]", static_cast<long long>(w[0]),
                   static_cast<long long>(b.empty() ? 0 : b[0]));
            return -1;
        }
    }
    std::vector<int64_t> out(x.begin(), x.begin() + axis);
    out.push_back(w[0]);
    outputs[0]->SetDims(out);
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    return 0;
}

FullyConnectFp32::FullyConnectFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                   const OpDef* opDef, const InnerContext* ctx)
    : OpFullConnection(inputs, outputs, opDef, ctx) {
    // At least 1, because Init divides by threadNum.
    threadNum = ctx != nullptr && ctx->threadNum > 0 ? ctx->threadNum : 1;
}

FullyConnectFp32::~FullyConnectFp32() {
    delete packedInput;
    delete packedWeight;
    delete packedOutput;
}

int FullyConnectFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const std::vector<int64_t> out = outputs[0]->GetDims();
    // InferShape yields two dimensions just when axis is 1, which is why the depth below is the
    // product of the input dimensions from 1 onward.
    if (out.size() != 2) {
        QXLOGE("FullConnection %s: only two-dimensional outputs are computed", name.c_str());
        return -1;
    }
    int64_t k = 1;
    const std::vector<int64_t> x = inputs[0]->GetDims();
    for (size_t i = 1; i < x.size(); ++i) {
        k *= x[i];
    }
    const int64_t m = out[0];
    const int64_t n = out[1];
    Tensor* w = inputs[1];
    // Float is required because the data is cast to it, and the size must be n * k because packing
    // reads that many values. The weight has to be present already, since it is packed here and
    // Execute does not read it again.
    if (m < 1 || k < 1 || n < 1 || w->GetData() == nullptr || w->GetDataType() != DataType_DT_FLOAT ||
        w->GetShapeSize() != n * k) {
        QXLOGE("FullConnection %s: weight does not match %lld x %lld", name.c_str(), static_cast<long long>(n),
               static_cast<long long>(k));
        return -1;
    }
    outRows = static_cast<int32_t>(m);
    outCols = static_cast<int32_t>(n);
    depth = static_cast<int32_t>(k);
    packedInput = new Tensor(DataType_DT_FLOAT, {Up4(k), m, 4}, Format_NCHW, nullptr);
    packedWeight = new Tensor(DataType_DT_FLOAT, {Up4(n), Up4(k), 16}, Format_NCHW, nullptr);
    packedOutput = new Tensor(DataType_DT_FLOAT, {Up4(n), m, 4}, Format_NCHW, nullptr);
    if (packedInput->MallocData() != 0 || packedWeight->MallocData() != 0 || packedOutput->MallocData() != 0) {
        return -1;
    }
    PackSecondOperand(static_cast<float*>(packedWeight->GetData()), static_cast<const float*>(w->GetData()), n, k,
                      true);
    // Output blocks are shared out over the tasks; each output is computed
    // exactly as on one thread: the engine would choose its strategy by the
    // blocks of each share, so it is chosen here once, by all of them.
    threadNum = static_cast<int32_t>(std::min<int64_t>(threadNum, Up4(n)));
    // Rounded up so that the steps cover the blocks: 10 blocks on 4 threads give a step of 3 and
    // shares of 3, 3, 3 and 1.
    taskStep = (Up4(n) + threadNum - 1) / threadNum;
    // In elements this means k and n of at least 13 and m of at least 15; k = 12 makes 3 blocks
    // and selects the single product.
    tiledProduct = Up4(k) >= 4 && m >= 15 && Up4(n) >= 4;
    return 0;
}

int FullyConnectFp32::RunTask(int task) {
    const int64_t n4 = Up4(outCols);
    const int64_t start = task * taskStep;
    const int64_t count = std::min(start + taskStep, n4) - start;
    // With 5 blocks on 4 threads the step is 2, so task 3 would start at block 6 and has nothing
    // to do.
    if (count <= 0) {
        return 0;
    }
    const int64_t k4 = Up4(depth);
    MatrixMultiply engine(0);
    // Both views begin at this task's share of output blocks, so tasks write disjoint parts of
    // packedOutput while they all read the same packedInput.
    Tensor b(DataType_DT_FLOAT, {count, k4, 16}, Format_NCHW,
             static_cast<float*>(packedWeight->GetData()) + start * k4 * 16);
    Tensor c(DataType_DT_FLOAT, {count, outRows, 4}, Format_NCHW,
             static_cast<float*>(packedOutput->GetData()) + start * outRows * 4);
    if (tiledProduct) {
        engine.CommonMatMalByStep(packedInput, &b, &c);
    } else {
        engine.CommonMatMalSingle(packedInput, &b, &c);
    }
    // The views borrow their memory from the packed tensors, so the pointers are cleared before b
    // and c are destroyed.
    b.SetData(nullptr);
    c.SetData(nullptr);
    return 0;
}

int FullyConnectFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (PreExecute(inputs, outputs, Format_NCHW) != 0) {
        QXLOGE("OpFullyConnectFp32 PreExecute failed.");
    }
    Tensor* in = inputs[0];
    Tensor* out = outputs[0];
    // The packed buffers were sized in Init, so a different element count would overrun them.
    // Widening to int64_t before multiplying keeps the product from overflowing 32 bits.
    if (in->GetData() == nullptr || out->GetData() == nullptr || in->GetShapeSize() != int64_t{outRows} * depth ||
        out->GetShapeSize() != int64_t{outRows} * outCols) {
        QXLOGE("FullConnection %s: tensor sizes changed since it was prepared", name.c_str());
        PostExecute(inputs, outputs, Format_NCHW);
        return -1;
    }
    {
        auto* pa = static_cast<float*>(packedInput->GetData());
        // The whole input is packed before the launch because each task multiplies against all
        // rows of it.
        PackFirstOperand(pa, static_cast<const float*>(in->GetData()), outRows, depth, 0, outRows, false);
    }
    // The lambda captures nothing so that it can be passed as a plain function pointer; the object
    // travels through the void pointer instead.
    const int ret = LiteBackendParallelLaunch(
        contextId, [](int t, TVMParallelGroupEnv*, void* d) { return static_cast<FullyConnectFp32*>(d)->RunTask(t); },
        this, threadNum);
    auto* o = static_cast<float*>(out->GetData());
    UnpackResult(o, static_cast<const float*>(packedOutput->GetData()), outCols, 0, outRows);
    if (hasBias && inputs.size() == 3 && inputs[2] != nullptr && inputs[2]->GetData() != nullptr &&
        inputs[2]->GetShapeSize() >= outCols) {
        // The bias is not packed in Init but read from its input on each run: bias[j] is added to
        // column j in each row, once the result is back in plain row order.
        const auto* bias = static_cast<const float*>(inputs[2]->GetData());
        for (int64_t r = 0; r < outRows; ++r) {
            for (int64_t j = 0; j < outCols; ++j) {
                o[r * outCols + j] += bias[j];
            }
        }
    }
    PostExecute(inputs, outputs, Format_NCHW);
    return ret;
}

// ---- MatMul ----

MatMulFp32::MatMulFp32(const OpDef* opDef, const InnerContext* ctx) {
    QXLOGD("buildin ops: OpMatMul");
    if (opDef != nullptr && opDef->attr_type() == OpT_MatMul && opDef->attr_as_MatMul() != nullptr) {
        transposeA = opDef->attr_as_MatMul()->transpose_a();
        transposeB = opDef->attr_as_MatMul()->transpose_b();
    }
    if (opDef != nullptr && opDef->name() != nullptr) {
        name = opDef->name()->str();
    }
    if (ctx != nullptr) {
        taskNum = ctx->threadNum > 0 ? ctx->threadNum : 1;
        contextId = ctx->contextId;
    }
}

MatMulFp32::~MatMulFp32() {
    ClearT();
    delete packedB;
}

// Emptying the lists after the deletes lets this run again without freeing twice, as happens when
// ReSize calls it and then Init does. The three lists share one index, so they are cleared
// together.
void MatMulFp32::ClearT() {
    for (Tensor* t : taskA) {
        delete t;
    }
    for (Tensor* t : taskC) {
        delete t;
    }
    taskA.clear();
    taskC.clear();
    taskRow0.clear();
}

int MatMulFp32::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() ||
        outputs[0] == nullptr) {
        QXLOGE("OpMatMul should have %d inputs, actual : %zu", 2, inputs.size());
        return -1;
    }
    std::vector<int64_t> a = inputs[0]->GetDims();
    std::vector<int64_t> b = inputs[1]->GetDims();
    if (a.size() < 2) {
        QXLOGE("OpMatMul's input0 should have at least 2 dims, actual : %zu", a.size());
        return -1;
    }
    if (b.size() < 2) {
        QXLOGE("OpMatMul's input1 should have at least 2 dims, actual : %zu", b.size());
        return -1;
    }
    if (transposeA) {
        std::swap(a[a.size() - 1], a[a.size() - 2]);
    }
    if (transposeB) {
        std::swap(b[b.size() - 1], b[b.size() - 2]);
    }
    // After the swaps a ends in M, K and b in K, N, so replacing the last entry gives M, N. A
    // transposed {2, 3} with {2, 5} becomes {3, 2} and yields {3, 5}. Inner sizes are not compared
    // until Init.
    a.back() = b.back();
    outputs[0]->SetDims(a);
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(Format_NCHW);
    return 0;
}

// Fills packedB from B unless a constant B was packed earlier. Otherwise it runs on each Execute,
// because the contents may differ from run to run.
int MatMulFp32::PackB(const Tensor* b) {
    if (bPacked) {
        return 0;
    }
    if (b->GetData() == nullptr) {
        return -1;
    }
    // transposeB is passed as the layout flag, since a transposed B is stored as N x K.
    PackSecondOperand(static_cast<float*>(packedB->GetData()), static_cast<const float*>(b->GetData()), outCols,
                      depth, transposeB);
    return 0;
}

int MatMulFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const std::vector<int64_t> out = outputs[0]->GetDims();
    const std::vector<int64_t> a = inputs[0]->GetDims();
    const std::vector<int64_t> b = inputs[1]->GetDims();
    // Only plain two-dimensional products with matching inner sizes.
    if (out.size() != 2 || a.size() != 2 || b.size() != 2) {
        QXLOGE("MatMul %s: only two-dimensional operands are computed", name.c_str());
        return -1;
    }
    const int64_t m = out[0];
    const int64_t n = out[1];
    // k and kb are the inner sizes of A and B after transposition; the product exists only if they
    // agree.
    const int64_t k = transposeA ? a[0] : a[1];
    const int64_t kb = transposeB ? b[1] : b[0];
    if (m < 1 || n < 1 || k < 1 || k != kb || inputs[0]->GetDataType() != DataType_DT_FLOAT ||
        inputs[1]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("MatMul %s: operands do not match (K %lld and %lld)", name.c_str(), static_cast<long long>(k),
               static_cast<long long>(kb));
        return -1;
    }
    outRows = static_cast<int32_t>(m);
    outCols = static_cast<int32_t>(n);
    depth = static_cast<int32_t>(k);
    // No more tasks than rows, so per below is at least 1 and no task gets an empty slice.
    taskNum = static_cast<int32_t>(std::min<int64_t>(taskNum, m));
    // After a ReSize with a constant B the buffer still holds the packed data and must not be
    // replaced.
    if (packedB == nullptr) {
        packedB = new Tensor(DataType_DT_FLOAT, {Up4(n), Up4(k), 16}, Format_NCHW, nullptr);
        if (packedB->MallocData() != 0) {
            return -1;
        }
    }
    ClearT();
    const int64_t per = m / taskNum;
    for (int32_t t = 0; t < taskNum; ++t) {
        // The last task also takes the remainder: 10 rows on 4 tasks give per = 2 and slices of 2,
        // 2, 2 and 4 rows starting at 0, 2, 4 and 6.
        const int64_t rows = t == taskNum - 1 ? m - (taskNum - 1) * per : per;
        taskRow0.push_back(t * per);
        taskA.push_back(new Tensor(DataType_DT_FLOAT, {Up4(k), rows, 4}, Format_NCHW, nullptr));
        taskC.push_back(new Tensor(DataType_DT_FLOAT, {Up4(n), rows, 4}, Format_NCHW, nullptr));
        if (taskA.back()->MallocData() != 0 || taskC.back()->MallocData() != 0) {
            return -1;
        }
    }
    // A constant B is packed once, here. The flag is set after PackB, because PackB returns
    // without doing anything when it is already set.
    if (inputs[1]->GetData() != nullptr && inputs[1]->RefCount() == kConstRefCount) {
        if (PackB(inputs[1]) != 0) {
            return -1;
        }
        bPacked = true;
    }
    return 0;
}

int MatMulFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    ClearT();
    // A packed constant is kept for reuse. For a variable B the buffer is dropped, so that Init
    // allocates one for the new sizes.
    if (!bPacked) {
        delete packedB;
        packedB = nullptr;
    }
    return Init(inputs, outputs);
}

// Packs its own rows of A, multiplies them by the shared packedB and unpacks into the same rows of
// the output. Tasks hold separate scratch tensors and row ranges, so they need no lock.
int MatMulFp32::RunTask(int task) {
    Tensor* a = taskA[task];
    // The slice height is read back from the shape {K4, rows, 4}, so it cannot differ from what
    // Init allocated.
    const int64_t rows = a->GetDlTesnorShape()[1];
    PackFirstOperand(static_cast<float*>(a->GetData()), dataA, outRows, depth, taskRow0[task], rows, transposeA);
    MatrixMultiply engine(0);
    engine.doMatrixMultiplication(a, packedB, taskC[task], false);
    UnpackResult(dataOut, static_cast<const float*>(taskC[task]->GetData()), outCols, taskRow0[task], rows);
    return 0;
}

int MatMulFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // The order matters: PackB stands last, so it writes into packedB only after the sizes were
    // found to match those of Init.
    if (inputs.size() != 2 || inputs[0]->GetData() == nullptr || outputs[0]->GetData() == nullptr ||
        inputs[0]->GetShapeSize() != int64_t{outRows} * depth ||
        outputs[0]->GetShapeSize() != int64_t{outRows} * outCols ||
        inputs[1]->GetShapeSize() != int64_t{depth} * outCols || PackB(inputs[1]) != 0) {
        QXLOGE("MatMul %s: tensor sizes changed since it was prepared", name.c_str());
        return -1;
    }
    dataA = static_cast<const float*>(inputs[0]->GetData());
    dataOut = static_cast<float*>(outputs[0]->GetData());
    return LiteBackendParallelLaunch(
        contextId, [](int t, TVMParallelGroupEnv*, void* d) { return static_cast<MatMulFp32*>(d)->RunTask(t); }, this,
        taskNum);
}

// ---- BatchMatMul ----

BatchMatMulFp32::BatchMatMulFp32(const OpDef* opDef, const InnerContext* ctx) {
    QXLOGD("buildin ops: OpBatchMatMul");
    if (opDef != nullptr && opDef->attr_type() == OpT_BatchMatMul && opDef->attr_as_BatchMatMul() != nullptr) {
        transposeA = opDef->attr_as_BatchMatMul()->transpose_a();
        transposeB = opDef->attr_as_BatchMatMul()->transpose_b();
    }
    if (opDef != nullptr && opDef->name() != nullptr) {
        name = opDef->name()->str();
    }
    if (ctx != nullptr) {
        workerNum = ctx->threadNum > 0 ? ctx->threadNum : 1;
        contextId = ctx->contextId;
    }
}

BatchMatMulFp32::~BatchMatMulFp32() { ClearT(); }

// Frees the scratch tensors of all workers and empties the lists, so Init can fill them again from
// index 0.
void BatchMatMulFp32::ClearT() {
    for (auto* list : {&workerA, &workerB, &workerC}) {
        for (Tensor* t : *list) {
            delete t;
        }
        list->clear();
    }
}

int BatchMatMulFp32::InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || inputs[0] == nullptr || inputs[1] == nullptr || outputs.empty() ||
        outputs[0] == nullptr) {
        QXLOGE("OpBatchMatMul should have %d inputs, acual : %zu", 2, inputs.size());
        return -1;
    }
    std::vector<int64_t> a = inputs[0]->GetDims();
    std::vector<int64_t> b = inputs[1]->GetDims();
    if (a.size() < 3) {
        QXLOGE("OpBatchMatMul's input0 should have at least 3 dims, actual : %zu", a.size());
        return -1;
    }
    if (b.size() < 3) {
        QXLOGE("OpBatchMatMul's input1 should have at least 3 dims, actual : %zu", b.size());
        return -1;
    }
    if (transposeA) {
        std::swap(a[a.size() - 1], a[a.size() - 2]);
    }
    if (transposeB) {
        std::swap(b[b.size() - 1], b[b.size() - 2]);
    }
    // As in the plain product, K is replaced by N, while the leading batch dimensions come from
    // the first input. {2, 3, 4, 5} with {2, 3, 5, 6} gives {2, 3, 4, 6}.
    a.back() = b.back();
    outputs[0]->SetDims(a);
    outputs[0]->SetDataType(inputs[0]->GetDataType());
    outputs[0]->SetFormat(Format_NCHW);
    return 0;
}

int BatchMatMulFp32::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const std::vector<int64_t> a = inputs[0]->GetDims();
    const std::vector<int64_t> b = inputs[1]->GetDims();
    const std::vector<int64_t> out = outputs[0]->GetDims();
    // Indexing the last two dimensions relies on InferShape having refused operands with fewer
    // than three.
    const int64_t k = transposeA ? a[a.size() - 2] : a.back();
    const int64_t kb = transposeB ? b.back() : b[b.size() - 2];
    const int64_t m = out[out.size() - 2];
    const int64_t n = out.back();
    int64_t batches = 1;
    // All dimensions before the last two are folded into one count, so {2, 3, 4, 6} is run as 6
    // products.
    for (size_t i = 0; i + 2 < out.size(); ++i) {
        batches *= out[i];
    }
    // Both operands must hold the same number of matrices of matching sizes.
    if (k < 1 || m < 1 || n < 1 || k != kb || batches < 1 || inputs[0]->GetShapeSize() != batches * m * k ||
        inputs[1]->GetShapeSize() != batches * k * n || inputs[0]->GetDataType() != DataType_DT_FLOAT ||
        inputs[1]->GetDataType() != DataType_DT_FLOAT) {
        QXLOGE("BatchMatMul %s: operands do not match", name.c_str());
        return -1;
    }
    outRows = static_cast<int32_t>(m);
    outCols = static_cast<int32_t>(n);
    depth = static_cast<int32_t>(k);
    batchNum = static_cast<int32_t>(batches);
    strideA = m * k;
    strideB = k * n;
    strideC = m * n;
    // No more workers than batch items, and at least one, because Execute divides by this number.
    workerNum = std::max(1, std::min(workerNum, batchNum));
    ClearT();
    for (int32_t w = 0; w < workerNum; ++w) {
        // Each worker gets its own packed A, B and C, so that items can be computed side by side
        // without sharing memory.
        workerA.push_back(new Tensor(DataType_DT_FLOAT, {Up4(k), m, 4}, Format_NCHW, nullptr));
        workerB.push_back(new Tensor(DataType_DT_FLOAT, {Up4(n), Up4(k), 16}, Format_NCHW, nullptr));
        workerC.push_back(new Tensor(DataType_DT_FLOAT, {Up4(n), m, 4}, Format_NCHW, nullptr));
        if (workerA.back()->MallocData() != 0 || workerB.back()->MallocData() != 0 ||
            workerC.back()->MallocData() != 0) {
            return -1;
        }
    }
    return 0;
}

int BatchMatMulFp32::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    ClearT();
    return Init(inputs, outputs);
}

// item selects the matrices in the inputs and the output, worker the scratch tensors. Two calls
// may run at once only if both numbers differ. B is packed again for each item, since each has its
// own matrix.
void BatchMatMulFp32::DoOneBatch(int64_t item, int worker) {
    PackFirstOperand(static_cast<float*>(workerA[worker]->GetData()), dataA + item * strideA, outRows, depth, 0,
                     outRows, transposeA);
    PackSecondOperand(static_cast<float*>(workerB[worker]->GetData()), dataB + item * strideB, outCols, depth,
                      transposeB);
    MatrixMultiply engine(0);
    engine.doMatrixMultiplication(workerA[worker], workerB[worker], workerC[worker], false);
    UnpackResult(dataC + item * strideC, static_cast<const float*>(workerC[worker]->GetData()), outCols, 0, outRows);
}

int BatchMatMulFp32::RunTask(int task) {
    // The task number doubles as the worker index, and groupStart shifts it to the items of the
    // current group.
    DoOneBatch(groupStart + task, task);
    return 0;
}

int BatchMatMulFp32::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (inputs.size() != 2 || inputs[0]->GetData() == nullptr || inputs[1]->GetData() == nullptr ||
        outputs[0]->GetData() == nullptr || inputs[0]->GetShapeSize() != int64_t{batchNum} * strideA ||
        inputs[1]->GetShapeSize() != int64_t{batchNum} * strideB ||
        outputs[0]->GetShapeSize() != int64_t{batchNum} * strideC) {
        QXLOGE("BatchMatMul %s: tensor sizes changed since it was prepared", name.c_str());
        return -1;
    }
    dataA = static_cast<const float*>(inputs[0]->GetData());
    dataB = static_cast<const float*>(inputs[1]->GetData());
    dataC = static_cast<float*>(outputs[0]->GetData());
    // Largest multiple of workerNum within batchNum: 10 items on 4 workers give 8, run as groups
    // starting at 0 and 4.
    const int64_t full = int64_t{workerNum} * (batchNum / workerNum);
    // The loop counter is a member because the tasks read it, so a group must be finished before
    // it advances.
    for (groupStart = 0; groupStart < full; groupStart += workerNum) {
        const int ret = LiteBackendParallelLaunch(
            contextId,
            [](int t, TVMParallelGroupEnv*, void* d) { return static_cast<BatchMatMulFp32*>(d)->RunTask(t); }, this,
            workerNum);
        if (ret != 0) {
            return ret;
        }
    }
    // Leftover items run one by one on the calling thread. There are fewer of them than workers,
    // so item - full is a valid scratch index; in the example above, items 8 and 9 use scratch 0
    // and 1.
    for (int64_t item = full; item < batchNum; ++item) {
        DoOneBatch(item, static_cast<int>(item - full));
    }
    return 0;
}

}  // namespace tessaloom::predict
