#pragma once
// The slice engine of Slice and StridedSlice: per axis a first index, an
// end and a step; copies the selected elements of a rank-1 to rank-8 tensor
// densely into the output. Callers settle the lists (in range, non-zero
// steps) before they copy.

#include <string>
#include <vector>

#include "predict/src/op/op_registry.h"

namespace tessaloom::predict {

class OpBaseSlice : public OpNC4HW4Base {
public:
    using OpNC4HW4Base::OpNC4HW4Base;
    ~OpBaseSlice() override = default;

    // The number of indices from begin towards end in steps of stride
    // (either sign); 0 when the step points away from the end.
    static int64_t StepCount(int64_t begin, int64_t end, int64_t stride);

    // Copies input data of dims (rank 1 to 8) into the output by the three
    // lists (one entry per dim). 0, -1 (rank, type or lists refused) or -2
    // (missing data, or buffers smaller than the slice).
    int DoSlice(const Tensor* input, const std::vector<int64_t>& dims, Tensor* output);

protected:
    std::vector<int64_t> begin;
    std::vector<int64_t> end;
    std::vector<int64_t> stride;
};

}  // namespace tessaloom::predict
