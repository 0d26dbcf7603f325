/*
 * Declares the float kernels for fully connected layers and for single and batched matrix
 * products. Each kernel's Execute has a RunTask companion that receives just a task index, so
 * operand pointers, sizes and the split of work have to be in members before any task starts.
 * Init, and ReSize where a class declares it, receive the same tensor lists as Execute.
 * FullyConnectFp32 builds on OpFullConnection for shape inference, while the two MatMul classes
 * derive from OpBase directly and declare their own.
 */
#pragma once
// Fully connected layer and MatMul on the C4 matrix engine.

#include "predict/src/op/op_registry.h"
#include "predict/src/runtime/runtime_api.h"

namespace tessaloom::predict {

class OpFullConnection : public OpNC4HW4Base {
public:
    OpFullConnection(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                     const InnerContext* ctx);
    // Succeeds without reading the tensors, so a subclass that has nothing to prepare can leave it
    // alone; FullyConnectFp32 replaces it.
    int Init(const std::vector<Tensor*>&, const std::vector<Tensor*>&) override { return 0; }
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;

    int32_t axis = 0;
    bool hasBias = false;
};

class FullyConnectFp32 : public OpFullConnection {
public:
    FullyConnectFp32(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs, const OpDef* opDef,
                     const InnerContext* ctx);
    ~FullyConnectFp32() override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    // The index is the sole argument and the int result is a status, which lets a plain callback
    // forward to this method through an object pointer.
    int RunTask(int task);

private:
    Tensor* packedInput = nullptr;
    Tensor* packedWeight = nullptr;
    Tensor* packedOutput = nullptr;
    int32_t outRows = 0;
    int32_t outCols = 0;
    int32_t depth = 0;
    int32_t threadNum = 1;
    int64_t taskStep = 0;
    // The product strategy of the whole output, which every task's share
    // follows: results do not depend on the thread count.
    bool tiledProduct = false;
};

class MatMulFp32 : public OpBase {
public:
    MatMulFp32(const OpDef* opDef, const InnerContext* ctx);
    ~MatMulFp32() override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int task);

    // Both flags start false, meaning the operands are used as stored. They are public, so code
    // outside the class can set them; shapes depend on them, so they have to be settled before
    // InferShape.
    bool transposeA = false;
    bool transposeB = false;

private:
    void ClearT();
    int PackB(const Tensor* b);

    int32_t taskNum = 1;
    int32_t contextId = 0;
    int32_t outRows = 0;
    int32_t outCols = 0;
    int32_t depth = 0;
    bool bPacked = false;
    std::vector<Tensor*> taskA;
    std::vector<Tensor*> taskC;
    std::vector<int64_t> taskRow0;
    Tensor* packedB = nullptr;
    const float* dataA = nullptr;
    float* dataOut = nullptr;
};

// One product per batch item of operands with at least three dimensions.
class BatchMatMulFp32 : public OpBase {
public:
    BatchMatMulFp32(const OpDef* opDef, const InnerContext* ctx);
    ~BatchMatMulFp32() override;
    int InferShape(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) override;
    int RunTask(int task);

    bool transposeA = false;
    bool transposeB = false;

private:
    void ClearT();
    // Item and worker are separate indices because the number of products is independent of the
    // number of workers: one worker may handle several items in turn.
    void DoOneBatch(int64_t item, int worker);

    std::vector<Tensor*> workerA;
    std::vector<Tensor*> workerB;
    std::vector<Tensor*> workerC;
    int32_t outRows = 0, outCols = 0, depth = 0, batchNum = 0;
    // Held in 64 bits because the product of two 32-bit dimensions can exceed INT32_MAX: 50000 x
    // 50000 is already 2500000000.
    int64_t strideA = 0, strideB = 0, strideC = 0;
    int32_t workerNum = 1;
    int32_t contextId = 0;
    int64_t groupStart = 0;
    const float* dataA = nullptr;
    const float* dataB = nullptr;
    float* dataC = nullptr;
};

// Packs a second operand stored N x K (rowMajorNK) or K x N into {N4, K4, 16}.
void PackSecondOperand(float* dst, const float* src, int64_t n, int64_t k, bool rowMajorNK);

}  // namespace tessaloom::predict
