/*
 * Gives shape and indexing operators their common groundwork: element widths, checked reading of
 * integer parameters, constant folding, axis permutation and offsets in 4-D layouts. Most
 * functions are independent and keep no state; ReadAsInt64 relies on MovedWidth to reject types it
 * cannot read, and PermuteElements on DimProduct for its element total. A Layout4D has to be
 * filled by a successful From before Offset and Span mean anything.
 */
#include "predict/src/operator/cpu/common/shape_op_util.h"

#include <algorithm>
#include <cstring>

#include "predict/common/log.h"

namespace tessaloom::predict {

size_t MovedWidth(int dataType, bool withHalf) {
    switch (dataType) {
        case DataType_DT_FLOAT:
        case DataType_DT_INT32:
        case DataType_DT_UINT32:
            return 4;
        case DataType_DT_INT8:
        case DataType_DT_UINT8:
            return 1;
        case DataType_DT_FLOAT16:
            return withHalf ? 2 : 0;
        default:
            return 0;
    }
}

int64_t DimProduct(const std::vector<int64_t>& dims, size_t from, size_t to) {
    int64_t p = 1;
    for (size_t i = from; i < to && i < dims.size(); ++i) {
        // One zero or negative extent makes the whole product 0.
        p *= std::max<int64_t>(0, dims[i]);
    }
    return p;
}

bool ReadAsInt64(const Tensor* t, std::vector<int64_t>* out, int64_t limit) {
    if (t == nullptr || t->GetData() == nullptr) {
        return false;
    }
    int64_t n = t->GetShapeSize();
    // A rank-0 tensor is a scalar, so it counts as one element whatever the shape size says.
    if (t->GetNDim() == 0) {
        n = 1;
    }
    // Applied before the size check, so the buffer needs to hold only the elements that will be
    // read.
    if (limit >= 0) {
        n = std::min(n, limit);
    }
    if (n < 0) {
        return false;
    }
    const size_t width = MovedWidth(t->GetDataType());
    if (width == 0 || static_cast<size_t>(n) * width > t->GetDataSize()) {
        return false;
    }
    out->clear();
    out->reserve(static_cast<size_t>(n));
    const void* p = t->GetData();
    for (int64_t i = 0; i < n; ++i) {
        switch (t->GetDataType()) {
            case DataType_DT_FLOAT: {
                // A value a 64-bit integer cannot hold (or NaN) is no size.
                const float v = static_cast<const float*>(p)[i];
                // Written as a negated range test because NaN fails both comparisons and so lands
                // here. The bound lies just below 2^63, about 9.223e18, which keeps the cast
                // defined.
                if (!(v > -9.2e18f && v < 9.2e18f)) {
                    out->clear();
                    return false;
                }
                out->push_back(static_cast<int64_t>(v));
                break;
            }
            case DataType_DT_INT32:
                out->push_back(static_cast<const int32_t*>(p)[i]);
                break;
            case DataType_DT_UINT32:
                out->push_back(static_cast<const uint32_t*>(p)[i]);
                break;
            case DataType_DT_INT8:
                out->push_back(static_cast<const int8_t*>(p)[i]);
                break;
            // Only uint8 gets here: MovedWidth is called without withHalf, so float16 and unknown
            // types had width 0 and were refused above.
            default:
                out->push_back(static_cast<const uint8_t*>(p)[i]);
                break;
        }
    }
    return true;
}

// An empty list yields true.
bool AllHoldData(const std::vector<Tensor*>& tensors) {
    return std::all_of(tensors.begin(), tensors.end(),
                       [](const Tensor* t) { return t != nullptr && t->GetData() != nullptr; });
}

// A null output gives -2. Execute runs only after the loop has obtained data for the whole list.
int FoldOutputs(OpBase* op, const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                const InnerContext* ctx, const std::string& nodeName) {
    for (Tensor* out : outputs) {
        if (out == nullptr) {
            QXLOGE("null pointer dereferencing.");
            return -2;
        }
        const int ret = out->MallocData(ctx != nullptr ? ctx->allocator : nullptr, 0);
        if (ret != 0) {
            QXLOGE("OutTensor MallocData error: %d, nodeName: %s", ret, nodeName.c_str());
            return -1;
        }
    }
    return op->Execute(inputs, outputs);
}

bool HoldsBytes(const Tensor* t, size_t bytes) {
    return t != nullptr && t->GetData() != nullptr && t->GetDataSize() >= bytes;
}

}  // namespace tessaloom::predict

namespace tessaloom::predict {

bool IsPermutation(const std::vector<int64_t>& perm, size_t rank) {
    if (perm.size() != rank) {
        return false;
    }
    std::vector<bool> seen(rank, false);
    for (int64_t p : perm) {
        // The order matters: negative values go before the cast to unsigned, and the range test
        // before seen is indexed. With the size equal to rank, no repeats means no axis is
        // missing.
        if (p < 0 || static_cast<size_t>(p) >= rank || seen[p]) {
            return false;
        }
        seen[p] = true;
    }
    return true;
}

// For dims {2, 3} and perm {1, 0}, inStride is {3, 1}, outDims {3, 2} and step {1, 3}; the output
// then takes input elements 0, 3, 1, 4, 2, 5. src and dst must not overlap, since elements are
// copied while later ones are still to be read.
void PermuteElements(const void* src, void* dst, const std::vector<int64_t>& inDims,
                     const std::vector<int64_t>& perm, size_t width) {
    const size_t rank = inDims.size();
    const int64_t total = DimProduct(inDims);
    // Past this point the extents are positive, so run is at least 1 and the copy loop advances.
    if (total == 0) {
        return;
    }
    std::vector<int64_t> inStride(rank, 1);
    for (size_t i = rank; i-- > 1;) {
        inStride[i - 1] = inStride[i] * inDims[i];
    }
    std::vector<int64_t> outDims(rank), step(rank);
    for (size_t i = 0; i < rank; ++i) {
        outDims[i] = inDims[perm[i]];
        step[i] = inStride[perm[i]];
    }
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    // A scalar has no innermost axis; the rank - 1 indexing below would be out of bounds.
    if (rank == 0) {
        std::memcpy(out, in, width);
        return;
    }
    // Output written in order; the input offset follows an odometer over the
    // output's coordinates, innermost axis as a strided run.
    std::vector<int64_t> idx(rank, 0);
    const int64_t run = outDims[rank - 1];
    const int64_t runStep = step[rank - 1];
    int64_t base = 0;
    for (int64_t written = 0; written < total; written += run) {
        const uint8_t* p = in + base * static_cast<int64_t>(width);
        // The constant size lets the compiler turn the copy into a plain 4-byte load and store.
        if (width == 4) {
            for (int64_t k = 0; k < run; ++k) {
                std::memcpy(out, p + k * runStep * 4, 4);
                out += 4;
            }
        } else {
            for (int64_t k = 0; k < run; ++k) {
                std::memcpy(out, p + k * runStep * static_cast<int64_t>(width), width);
                out += width;
            }
        }
        // Steps to the next run, starting at the second innermost axis. When an axis reaches its
        // extent, its whole contribution, step times extent, is taken off base, its index returns
        // to 0 and the next outer axis advances.
        for (size_t a = rank - 1; a-- > 0;) {
            ++idx[a];
            base += step[a];
            if (idx[a] < outDims[a]) {
                break;
            }
            base -= step[a] * idx[a];
            idx[a] = 0;
        }
    }
}

}  // namespace tessaloom::predict

namespace tessaloom::predict {

// On false the fields may already be partly overwritten, so the object must not be used for
// offsets.
bool Layout4D::From(const Tensor* t) {
    if (t == nullptr || t->GetNDim() != 4) {
        return false;
    }
    const std::vector<int64_t> d = t->GetDims();
    format = t->GetFormat();
    if (format == Format_NCHW || format == Format_NC4HW4) {
        n = d[0], c = d[1], h = d[2], w = d[3];
    } else if (format == Format_NHWC) {
        n = d[0], h = d[1], w = d[2], c = d[3];
    } else {
        return false;
    }
    return n >= 0 && c >= 0 && h >= 0 && w >= 0;
}

// For NC4HW4 with c = 6, h = w = 2, channel 5 at row 1, column 0 of item 0 lies in block 1: (1 * 4
// + 1 * 2 + 0) * 4 + 1 = 25. Coordinates are not range-checked.
int64_t Layout4D::Offset(int64_t in, int64_t ic, int64_t iy, int64_t ix) const {
    if (format == Format_NHWC) {
        return ((in * h + iy) * w + ix) * c + ic;
    }
    if (format == Format_NC4HW4) {
        const int64_t blocks = (c + 3) / 4;
        return ((in * blocks + ic / 4) * h * w + iy * w + ix) * 4 + ic % 4;
    }
    return ((in * c + ic) * h + iy) * w + ix;
}

int64_t Layout4D::Span() const {
    // The blocked layout stores whole groups of four, so 6 channels occupy 8 and a 1x6x2x2 tensor
    // spans 32 elements.
    const int64_t channels = format == Format_NC4HW4 ? (c + 3) / 4 * 4 : c;
    return n * channels * h * w;
}

const char* FormatName(int format) {
    // Indexed directly by the format value, so the order of the names must follow the enum.
    // Unknown values give an empty string and not null.
    static const char* const names[] = {"NCHW", "NHWC", "HWKC", "HWCK", "KCHW", "CKHW", "KHWC", "CHWK"};
    if (format >= 0 && format < 8) {
        return names[format];
    }
    if (format == Format_NC4HW4) {
        return "NC4HW4";
    }
    return format == Format_NUM_OF_FORMAT ? "NUM_OF_FORMAT" : "";
}

}  // namespace tessaloom::predict

namespace tessaloom::predict {

bool UnpacksBlocked(const Tensor* in, const Tensor* out) {
    return in != nullptr && out != nullptr && in->GetNDim() == 4 && in->GetFormat() == Format_NC4HW4 &&
           out->GetNDim() != 4;
}

}  // namespace tessaloom::predict
