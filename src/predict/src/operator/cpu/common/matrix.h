#pragma once
// The float matrix-product engine over C4 blocks, and a small plain
// row-major product used by the Winograd weight transform.

#include <cstdint>

#include "predict/src/tensor.h"

namespace tessaloom::predict {

// C {O, P, 4} = A {D, P, 4} x B {O, D, 16}; the dimension-0 strides of the
// three tensors are their row steps (B's extra is the weight gap).
class MatrixMultiply {
public:
    explicit MatrixMultiply(int32_t maxDepth);
    ~MatrixMultiply();
    MatrixMultiply(const MatrixMultiply&) = delete;
    MatrixMultiply& operator=(const MatrixMultiply&) = delete;

    // 0, or -1 when a dimension is below 1 or an operand is unusable
    // (C untouched). The split product is not implemented: allowSplit only
    // keeps the interface, the direct strategies compute every product.
    int32_t doMatrixMultiplication(const Tensor* a, const Tensor* b, Tensor* c, bool allowSplit);
    int32_t CommonMatMalByStep(const Tensor* a, const Tensor* b, Tensor* c);
    int32_t CommonMatMalSingle(const Tensor* a, const Tensor* b, Tensor* c);

private:
    int32_t maxDepth;
    Tensor* subA = nullptr;
    Tensor* subB = nullptr;
    Tensor* subC = nullptr;
};

class Matrix {
public:
    // C = A x B for row-major 2-D float tensors: 0, -2 for a null tensor,
    // -1 for a shape error.
    static int Multi(Tensor* c, const Tensor* a, const Tensor* b);
};

}  // namespace tessaloom::predict
