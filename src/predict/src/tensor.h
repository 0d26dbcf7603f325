#pragma once
// The runtime's one data container: shape, element type, layout, reference
// count, owning allocator and quantisation parameters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "predict/src/runtime/allocator.h"

namespace tessaloom::predict {

struct TensorDef;

enum DataType : int32_t {
    DataType_DT_FLOAT = 0,
    DataType_DT_FLOAT16 = 1,
    DataType_DT_INT8 = 2,
    DataType_DT_INT32 = 3,
    DataType_DT_UINT8 = 4,
    DataType_DT_INT16 = 5,
    DataType_DT_UINT32 = 8,
    DataType_DT_INT64 = 9,
    DataType_DT_UINT16 = 10,
    DataType_DT_UNDEFINED = 16,
};

enum Format : int32_t {
    Format_NCHW = 0,
    Format_NHWC = 1,
    Format_HWKC = 2,
    Format_HWCK = 3,
    Format_KCHW = 4,
    Format_CKHW = 5,
    Format_KHWC = 6,
    Format_CHWK = 7,
    Format_NC4HW4 = 100,
    Format_NUM_OF_FORMAT = 101,
};

// Model constants carry this reference count; runs never release them.
constexpr int32_t kConstRefCount = 999;

struct QuantArg {
    double scale = 1.0;
    int32_t zeroPoint = 0;
    int32_t numBits = 8;
};

// The published DLPack records.
struct DLContext {
    int32_t device_type = 1;
    int32_t device_id = 0;
};

struct DLDataType {
    uint8_t code = 2;
    uint8_t bits = 32;
    uint16_t lanes = 1;
};

struct DLTensor {
    void* data = nullptr;
    DLContext ctx;
    int32_t ndim = 0;
    DLDataType dtype;
    int64_t* shape = nullptr;
    int64_t* strides = nullptr;
    uint64_t byte_offset = 0;
};

class Tensor {
public:
    Tensor(DataType type, const std::vector<int64_t>& dims, Format format, void* data);
    // A fresh description of other; with copyData a copy of its data from
    // the general heap (owned by the new tensor, reference count 0).
    Tensor(const Tensor& other, bool copyData);
    ~Tensor();
    Tensor(const Tensor&) = delete;
    Tensor& operator=(const Tensor&) = delete;

    // A constant or described tensor from a model table; null when the table
    // is unusable (bad dims, sizes, data lengths or bit counts).
    static Tensor* CopyFromTensorDef(const TensorDef* def);

    // Shape, strides and data released; allocator and quantisation kept.
    void FreeTensor();

    void* GetData() const { return dlTensor_.data; }
    // Replaces the pointer without releasing the old one.
    void SetData(void* data) { dlTensor_.data = data; }

    // Allocates GetDataSize() bytes unless data is present; through the
    // allocator when given, else from the general heap (at most 500 MiB).
    int MallocData(std::shared_ptr<Allocator> allocator = nullptr, int refCount = 0);
    // One reference fewer; releases the data with the last one.
    void FreeData();
    void ForceFreeData();
    // A model constant is read by `readers` operators while they are
    // created (set by the graph builder). A kernel that has taken its own
    // form of the data (packed, transformed) calls ReleaseConstantData: the
    // data goes with the last reader, so operators sharing one constant each
    // find it. Without readers set it goes at once; data computed at run
    // time is left to the reference count.
    void SetConstantReaders(int32_t readers) { constantReaders_ = readers; }
    int32_t ConstantReaders() const { return constantReaders_; }
    void ReleaseConstantData();
    // Moves src's data, and the allocator that must take it back, into this
    // tensor (whose own data is released first).
    void TakeDataFrom(Tensor* src);

    void SetDataType(DataType type);
    DataType GetDataType() const;
    DLDataType GetTensorDtype() const { return dlTensor_.dtype; }
    int GetNDim() const { return dlTensor_.ndim; }
    int64_t* GetDlTesnorShape() const { return dlTensor_.shape; }
    std::vector<int64_t> GetDims() const;
    void SetDims(const std::vector<int64_t>& dims);

    int64_t GetShapeSize() const;
    // Like GetShapeSize, with the channel dim rounded up to 4 for NC4HW4.
    int64_t GetElementSize() const;
    // Bytes of the data; SIZE_MAX (which no allocation accepts) when the
    // shape has a negative dim or the size does not fit.
    size_t GetDataSize() const;
    // Whether the data fits one allocation of the runtime (kMaxMallocSize);
    // a tensor with an empty extent always does, whatever its other extents.
    // Shapes beyond it are refused where they are inferred: a model may
    // declare any extents, and kernels size their own buffers from them.
    bool FitsAllocation() const;
    int64_t GetNC4HW4ElementSize(bool isNhwc) const;
    size_t GetNC4HW4DataSize(bool isNhwc) const;
    // Bytes of one element (rounded up to whole bytes).
    size_t ElementByteWidth() const;

    int64_t Batch() const;
    int64_t Channel() const;
    int64_t Height() const;
    int64_t Width() const;

    int64_t Stride(int index) const;
    void SetStride();
    void SetStride(int index, int64_t stride);

    bool CompareShape(const Tensor& other) const;
    bool CompareShape(const std::vector<int64_t>& other) const;

    Format GetFormat() const { return format_; }
    void SetFormat(Format format) { format_ = format; }
    int32_t RefCount() const { return refCount_; }
    void SetRefCount(int32_t refCount) { refCount_ = refCount; }
    void AddRefCount(int32_t n) { refCount_ += n; }
    const std::shared_ptr<Allocator>& GetAllocator() const { return allocator_; }

    void SetScale(bool flag) { scaleFlag_ = flag; }
    void MarkPacked(bool flag) { packedFlag_ = flag; }
    bool IsPacked() const { return packedFlag_; }
    // 8-bit constant weights turned into float in place (once, for every
    // operator that shares them).
    void MarkRestored(bool flag) { restoredFlag_ = flag; }
    bool IsRestored() const { return restoredFlag_; }
    void AddQuantParam(const QuantArg& arg) { quantParams_.push_back(arg); }
    std::vector<QuantArg> GetQuantParams() const { return quantParams_; }

    const DLTensor* GetDLTensor() const { return &dlTensor_; }

private:
    void ReleaseData();

    bool scaleFlag_ = false;
    bool packedFlag_ = false;
    bool restoredFlag_ = false;
    int32_t refCount_ = 0;
    int32_t constantReaders_ = 0;
    Format format_ = Format_NCHW;
    DLTensor dlTensor_;
    int32_t stridesRank_ = 0;
    std::shared_ptr<Allocator> allocator_;
    std::vector<QuantArg> quantParams_;
};

// Checked product of dims: false for a negative dim or a product above
// INT64_MAX. The channel dim (index channelIndex, -1 for none) is rounded up to 4.
bool CheckedShapeProduct(const int64_t* dims, int ndim, int channelIndex, int64_t* out);

}  // namespace tessaloom::predict
