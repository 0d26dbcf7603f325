/*
 * Implements the tensor's memory, shape arithmetic and loading from a model table. Shape and
 * strides are arrays owned by the tensor, while the data belongs either to allocator_ or, when
 * that is empty, to the general heap; ReleaseData relies on this pairing, so code that changes the
 * data pointer must keep both in step. Sizes come in two kinds: CheckedShapeProduct reports
 * overflow and backs GetDataSize, which allocations use, while WrappingProduct serves the plain
 * element counts and strides. CopyFromTensorDef ties these together, checking a table's dims,
 * sizes and bit counts before it returns a tensor.
 */
#include "predict/src/tensor.h"

#include <climits>
#include <cstring>
#include <new>

#include "predict/common/general_bitpacking.h"
#include "predict/common/log.h"
#include "predict/schema/model_generated.h"

namespace tessaloom::predict {

namespace {

int64_t* CopyShape(const std::vector<int64_t>& dims) {
    // A rank-0 shape is stored as a null pointer with ndim 0, so readers must check the rank
    // before they touch the array.
    if (dims.empty()) {
        return nullptr;
    }
    auto* shape = new int64_t[dims.size()];
    std::memcpy(shape, dims.data(), dims.size() * sizeof(int64_t));
    return shape;
}

// The data type that GetDataType cannot name, for types SetDataType refuses.
constexpr DLDataType kUndefinedDtype{3, 8, 1};

}  // namespace

// With no dims the product is 1, the element count of a scalar. For dims {1, 5, 2, 2} and
// channelIndex 1, the 5 becomes (5 + 3) / 4 * 4 = 8 and the result is 32. On failure out is left
// unwritten.
bool CheckedShapeProduct(const int64_t* dims, int ndim, int channelIndex, int64_t* out) {
    int64_t product = 1;
    for (int i = 0; i < ndim; ++i) {
        int64_t d = dims[i];
        if (d < 0) {
            return false;
        }
        if (i == channelIndex) {
            // Adding 3 for the rounding must not itself overflow.
            if (d > INT64_MAX - 3) {
                return false;
            }
            d = (d + 3) / 4 * 4;
        }
        // Testing by division keeps the product from overflowing before it is checked, and the
        // zero test keeps the division valid. Once a zero dim has been seen the product stays 0,
        // so later large dims pass; large dims ahead of the zero can still fail.
        if (d != 0 && product > INT64_MAX / d) {
            return false;
        }
        product *= d;
    }
    *out = product;
    return true;
}

// A non-null data pointer becomes the tensor's own and is released with delete[] on char, since no
// allocator is set. It must come from new char[] or be taken out with SetData before the tensor
// dies.
Tensor::Tensor(DataType type, const std::vector<int64_t>& dims, Format format, void* data) : format_(format) {
    dlTensor_.data = data;
    dlTensor_.ndim = static_cast<int32_t>(dims.size());
    dlTensor_.shape = CopyShape(dims);
    // Set first because SetDataType leaves the type alone when it refuses one; without this line a
    // refused type would pass for the 32-bit float that DLDataType defaults to.
    dlTensor_.dtype = kUndefinedDtype;
    SetDataType(type);
}

// Strides, quantisation parameters, flags and the reference count are not taken over. If other has
// no data, copyData still allocates a buffer, but leaves its contents unset.
Tensor::Tensor(const Tensor& other, bool copyData) : format_(other.format_) {
    dlTensor_.ctx = other.dlTensor_.ctx;
    dlTensor_.byte_offset = other.dlTensor_.byte_offset;
    dlTensor_.dtype = other.dlTensor_.dtype;
    dlTensor_.ndim = other.dlTensor_.ndim;
    dlTensor_.shape = CopyShape(other.GetDims());
    if (copyData) {
        // The copy's data comes from the general heap, so it keeps no
        // allocator: that allocator could not take the memory back.
        if (MallocData(nullptr, 0) == 0 && other.GetData() != nullptr) {
            std::memcpy(dlTensor_.data, other.GetData(), GetDataSize());
        }
    }
}

Tensor::~Tensor() {
    // Must run before the allocator is dropped, because ReleaseData hands the data back through
    // it.
    FreeTensor();
    quantParams_.clear();
    allocator_.reset();
}

void Tensor::FreeTensor() {
    delete[] dlTensor_.shape;
    dlTensor_.shape = nullptr;
    delete[] dlTensor_.strides;
    dlTensor_.strides = nullptr;
    stridesRank_ = 0;
    dlTensor_.ndim = 0;
    ReleaseData();
}

void Tensor::ReleaseData() {
    if (dlTensor_.data == nullptr) {
        return;
    }
    // allocator_ decides who takes the memory back, so it has to describe the current pointer. It
    // stays set after the release.
    if (allocator_) {
        allocator_->Free(dlTensor_.data);
    } else {
        delete[] static_cast<char*>(dlTensor_.data);
    }
    dlTensor_.data = nullptr;
}

int Tensor::MallocData(std::shared_ptr<Allocator> allocator, int refCount) {
    // Existing data is kept whatever its size, and the reference count and allocator stay as they
    // were. After enlarging the shape, release the data first.
    if (dlTensor_.data != nullptr) {
        return 0;
    }
    refCount_ = refCount;
    const size_t size = GetDataSize();
    if (allocator) {
        QXLOGD("Malloc with allocator, size: %zu", size);
        allocator_ = std::move(allocator);
        dlTensor_.data = allocator_->Malloc(size);
        if (dlTensor_.data == nullptr) {
            QXLOGE("MallocData return nullptr");
            return -1;
        }
        return 0;
    }
    // Also catches the SIZE_MAX that GetDataSize returns for an unusable shape.
    if (size > kMaxMallocSize) {
        QXLOGE("MallocData out of max_size, size: %zu", size);
        return -1;
    }
    QXLOGD("system malloc, size: %zu", size);
    // Heap memory is released as such, whatever allocator held earlier data.
    allocator_.reset();
    // A size of 0 still yields a non-null pointer, so an empty tensor counts as having data.
    dlTensor_.data = new char[size];
    return 0;
}

void Tensor::FreeData() {
    const int32_t before = refCount_;
    --refCount_;
    // With a count of 2 the first call only lowers it to 1 and the second releases the data. A
    // count of 0 releases at once and becomes -1.
    if (before <= 1 && dlTensor_.data != nullptr) {
        ReleaseData();
    }
}

void Tensor::ForceFreeData() { ReleaseData(); }

void Tensor::ReleaseConstantData() {
    // A tensor computed at run time belongs to its reference count.
    if (refCount_ != kConstRefCount) {
        return;
    }
    // With three readers the first two calls lower the count to 2 and then 1, and the third
    // releases the data.
    if (constantReaders_ > 1) {
        --constantReaders_;
        return;
    }
    constantReaders_ = 0;
    ReleaseData();
}

void Tensor::TakeDataFrom(Tensor* src) {
    // Taking from itself would free the data first and then keep a pointer to it.
    if (src == nullptr || src == this) {
        return;
    }
    ReleaseData();
    dlTensor_.data = src->dlTensor_.data;
    // The allocator travels with the pointer, since ReleaseData would otherwise return the memory
    // to the wrong owner. Shape, type and reference count are not moved.
    allocator_ = src->allocator_;
    src->dlTensor_.data = nullptr;
}

void Tensor::SetDataType(DataType type) {
    DLDataType dtype;
    dtype.lanes = 1;
    // The codes follow DLPack: 0 is signed integer, 1 unsigned integer, 2 floating point. Any type
    // not listed keeps the previous dtype and is only logged.
    switch (type) {
        case DataType_DT_FLOAT: dtype.code = 2; dtype.bits = 32; break;
        case DataType_DT_FLOAT16: dtype.code = 2; dtype.bits = 16; break;
        case DataType_DT_INT8: dtype.code = 0; dtype.bits = 8; break;
        case DataType_DT_INT32: dtype.code = 0; dtype.bits = 32; break;
        case DataType_DT_UINT8: dtype.code = 1; dtype.bits = 8; break;
        case DataType_DT_INT16: dtype.code = 0; dtype.bits = 16; break;
        case DataType_DT_UINT32: dtype.code = 1; dtype.bits = 32; break;
        case DataType_DT_INT64: dtype.code = 0; dtype.bits = 64; break;
        default:
            QXLOGE(" DataType %d is not implemented.", static_cast<int>(type));
            return;
    }
    dlTensor_.dtype = dtype;
}

// Maps code and bit width back to the enum and ignores lanes. Combinations not listed, among them
// kUndefinedDtype, give DataType_DT_UNDEFINED.
DataType Tensor::GetDataType() const {
    const DLDataType& t = dlTensor_.dtype;
    if (t.code == 0) {
        if (t.bits == 8) return DataType_DT_INT8;
        if (t.bits == 32) return DataType_DT_INT32;
        if (t.bits == 16) return DataType_DT_INT16;
    } else if (t.code == 1) {
        if (t.bits == 8) return DataType_DT_UINT8;
        if (t.bits == 32) return DataType_DT_UINT32;
        if (t.bits == 16) return DataType_DT_UINT16;
    } else if (t.code == 2) {
        if (t.bits == 32) return DataType_DT_FLOAT;
        if (t.bits == 16) return DataType_DT_FLOAT16;
    }
    return DataType_DT_UNDEFINED;
}

std::vector<int64_t> Tensor::GetDims() const {
    if (dlTensor_.ndim <= 0 || dlTensor_.shape == nullptr) {
        return {};
    }
    return std::vector<int64_t>(dlTensor_.shape, dlTensor_.shape + dlTensor_.ndim);
}

// Neither data nor strides follow the new shape. Stored strides of the same rank keep answering
// Stride until SetStride() is called, and a buffer allocated earlier keeps its old size.
void Tensor::SetDims(const std::vector<int64_t>& dims) {
    delete[] dlTensor_.shape;
    dlTensor_.ndim = static_cast<int32_t>(dims.size());
    dlTensor_.shape = CopyShape(dims);
}

namespace {

// Products of dims wrap instead of overflowing: a size that does not fit
// gives a wrong number, never undefined behaviour (allocations check sizes
// with CheckedShapeProduct).
int64_t WrappingProduct(const int64_t* dims, int ndim, int channelIndex) {
    uint64_t product = 1;
    for (int i = 0; i < ndim; ++i) {
        // A negative dim turns into a huge unsigned value: {-1, 4} multiplies to 2^64 - 4 and
        // comes back as -4.
        uint64_t d = static_cast<uint64_t>(dims[i]);
        if (i == channelIndex) {
            d = (d + 3) / 4 * 4;
        }
        product *= d;
    }
    return static_cast<int64_t>(product);
}

}  // namespace

int64_t Tensor::GetShapeSize() const { return WrappingProduct(dlTensor_.shape, dlTensor_.ndim, -1); }

int64_t Tensor::GetElementSize() const {
    return WrappingProduct(dlTensor_.shape, dlTensor_.ndim, format_ == Format_NC4HW4 ? 1 : -1);
}

size_t Tensor::ElementByteWidth() const {
    // Bits are rounded up to whole bytes, so a 16-bit element gives (16 + 7) / 8 = 2.
    return (static_cast<size_t>(dlTensor_.dtype.bits) * dlTensor_.dtype.lanes + 7) / 8;
}

// A float tensor of {1, 3, 2, 2} takes 12 * 4 = 48 bytes in NCHW; in NC4HW4 the 3 channels are
// padded to 4, giving 16 * 4 = 64 bytes.
size_t Tensor::GetDataSize() const {
    int64_t count = 0;
    const int channel = format_ == Format_NC4HW4 ? 1 : -1;
    if (!CheckedShapeProduct(dlTensor_.shape, dlTensor_.ndim, channel, &count)) {
        return SIZE_MAX;
    }
    const size_t width = ElementByteWidth();
    if (width != 0 && static_cast<uint64_t>(count) > SIZE_MAX / width) {
        return SIZE_MAX;
    }
    return static_cast<size_t>(count) * width;
}

bool Tensor::FitsAllocation() const {
    if (GetDataSize() <= kMaxMallocSize) {
        return true;
    }
    // GetDataSize can report SIZE_MAX for an empty tensor when large dims ahead of the zero
    // overflow, as in {2^40, 2^40, 0}. The dims are therefore searched for a zero here, and a
    // negative one still refuses the shape.
    bool empty = false;
    for (int i = 0; i < dlTensor_.ndim; ++i) {
        if (dlTensor_.shape[i] < 0) {
            return false;
        }
        empty = empty || dlTensor_.shape[i] == 0;
    }
    return empty;
}

int64_t Tensor::GetNC4HW4ElementSize(bool isNhwc) const {
    // The caller names the channel position, index 3 for NHWC order and 1 otherwise; the tensor's
    // own format is not consulted.
    return WrappingProduct(dlTensor_.shape, dlTensor_.ndim, isNhwc ? 3 : 1);
}

size_t Tensor::GetNC4HW4DataSize(bool isNhwc) const {
    return static_cast<size_t>(GetNC4HW4ElementSize(isNhwc)) * ElementByteWidth();
}

namespace {

// Rows are picked by the numeric value of Format, so their order must match the enum. For NHWC,
// role 1 (channel) gives index 3. NC4HW4 keeps its dims in NCHW order and shares that row; formats
// above CKHW have no row and give -1.
int RoleIndex(Format format, int role) {
    // role: 0 batch, 1 channel, 2 height, 3 width
    static const int kTable[6][4] = {
        {0, 1, 2, 3},  // NCHW
        {0, 3, 1, 2},  // NHWC
        {2, 3, 0, 1},  // HWKC
        {3, 2, 0, 1},  // HWCK
        {0, 1, 2, 3},  // KCHW
        {1, 0, 2, 3},  // CKHW
    };
    if (format == Format_NC4HW4) {
        return kTable[0][role];
    }
    if (format >= Format_NCHW && format <= Format_CKHW) {
        return kTable[format][role];
    }
    return -1;
}

}  // namespace

// Generates one accessor for each role, with -1 as the error result. The rank is tested against
// the index that is needed, not against 4: a 2-D NCHW tensor still answers Batch and Channel,
// while Height and Width return -1.
#define QX_TENSOR_ROLE(Name, role)                                                 \
    int64_t Tensor::Name() const {                                                 \
        const int index = RoleIndex(format_, role);                                \
        if (index < 0) {                                                           \
            QXLOGE("Unsupported format: %d", static_cast<int>(format_));           \
            return -1;                                                             \
        }                                                                          \
        if (index >= dlTensor_.ndim) {                                             \
            QXLOGE("dims of tensor is %d, not 4", static_cast<int>(dlTensor_.ndim)); \
            return -1;                                                             \
        }                                                                          \
        return dlTensor_.shape[index];                                             \
    }

QX_TENSOR_ROLE(Batch, 0)
QX_TENSOR_ROLE(Channel, 1)
QX_TENSOR_ROLE(Height, 2)
QX_TENSOR_ROLE(Width, 3)

#undef QX_TENSOR_ROLE

int64_t Tensor::Stride(int index) const {
    // Stored strides win over computed ones, but only within the rank they were made for, because
    // SetDims can raise ndim without remaking the array.
    if (dlTensor_.strides != nullptr && index >= 0 && index < stridesRank_) {
        return dlTensor_.strides[index];
    }
    if (index + 1 >= dlTensor_.ndim) {
        return 1;
    }
    // Without stored strides the layout counts as dense: for shape {2, 3, 4}, index 0 gives 3 * 4
    // = 12 and the last index gives 1.
    return WrappingProduct(dlTensor_.shape + index + 1, dlTensor_.ndim - index - 1, -1);
}

void Tensor::SetStride() {
    if (dlTensor_.ndim == 0) {
        QXLOGE("dims of dlTensor is empty.");
        return;
    }
    if (dlTensor_.strides == nullptr || stridesRank_ != dlTensor_.ndim) {
        // Remade for the current rank: SetDims may have changed it.
        delete[] dlTensor_.strides;
        dlTensor_.strides = new int64_t[dlTensor_.ndim];
        stridesRank_ = dlTensor_.ndim;
    }
    uint64_t stride = 1;
    // Walks from the innermost dim outwards, so {2, 3, 4} is stored as {12, 4, 1}. The product is
    // unsigned so that extreme dims wrap instead of overflowing.
    for (int i = dlTensor_.ndim - 1; i >= 0; --i) {
        dlTensor_.strides[i] = static_cast<int64_t>(stride);
        stride *= static_cast<uint64_t>(dlTensor_.shape[i]);
    }
}

void Tensor::SetStride(int index, int64_t stride) {
    if (index < 0 || index >= dlTensor_.ndim) {
        return;
    }
    if (dlTensor_.strides == nullptr || stridesRank_ != dlTensor_.ndim) {
        // Fills every entry with its dense value first, so that setting one index does not leave
        // the others uninitialised.
        SetStride();
    }
    dlTensor_.strides[index] = stride;
}

bool Tensor::CompareShape(const Tensor& other) const {
    // Two rank-0 tensors count as equal although both shapes are null; a null shape with a
    // non-zero rank is an error.
    if (dlTensor_.ndim != other.dlTensor_.ndim ||
        (dlTensor_.ndim != 0 && (dlTensor_.shape == nullptr || other.dlTensor_.shape == nullptr))) {
        QXLOGE("param error, one.ndim: %d, other.ndim: %d, one shape %p,other shape %p", dlTensor_.ndim,
               other.dlTensor_.ndim, static_cast<void*>(dlTensor_.shape), static_cast<void*>(other.dlTensor_.shape));
        return false;
    }
    for (int i = 0; i < dlTensor_.ndim; ++i) {
        if (dlTensor_.shape[i] != other.dlTensor_.shape[i]) {
            QXLOGE("one.shape[%d]: %lld, other.shape[%d]: %lld", i, static_cast<long long>(dlTensor_.shape[i]), i,
                   static_cast<long long>(other.dlTensor_.shape[i]));
            return false;
        }
    }
    return true;
}

bool Tensor::CompareShape(const std::vector<int64_t>& other) const {
    // Unlike the overload above, a tensor without a shape array matches nothing here, not even an
    // empty list.
    if (dlTensor_.shape == nullptr || static_cast<size_t>(dlTensor_.ndim) != other.size()) {
        return false;
    }
    for (int i = 0; i < dlTensor_.ndim; ++i) {
        if (dlTensor_.shape[i] != other[static_cast<size_t>(i)]) {
            return false;
        }
    }
    return true;
}

Tensor* Tensor::CopyFromTensorDef(const TensorDef* def) {
    if (def == nullptr) {
        QXLOGE("tensordef is null");
        return nullptr;
    }
    const bool isConst = def->ref_count() == kConstRefCount;
    const auto* dimsDef = def->dims();
    const auto* dataDef = def->data();
    std::vector<int64_t> dims;
    if (dimsDef == nullptr) {
        QXLOGD("tensordef->dims is nullptr");
    } else if (isConst && dimsDef->size() != 0) {
        for (int32_t d : *dimsDef) {
            // An unknown extent of -1 in a tensor without data becomes 1 for now, so {-1, 224,
            // 224, 3} is read as {1, 224, 224, 3}. With data present the -1 stays, and the size
            // check in MallocData then refuses the tensor. Dims of non-constant tensors are not
            // read at all.
            dims.push_back(d == -1 && dataDef == nullptr ? 1 : d);
        }
    }
    const auto* quantDefs = def->quant_params();
    std::vector<QuantArg> quant;
    if (quantDefs != nullptr) {
        for (const QuantParam* q : *quantDefs) {
            QuantArg arg;
            // A null entry still adds a default QuantArg, so positions in the list match those in
            // the table.
            if (q != nullptr) {
                arg.scale = q->scale();
                arg.zeroPoint = q->zero_point();
                arg.numBits = q->num_bits();
            }
            quant.push_back(arg);
        }
        // Bit counts outside 1..32 describe no packing we can undo.
        if (!quant.empty() && (quant[0].numBits < 1 || quant[0].numBits > 32)) {
            QXLOGE("invalid quantization bit count %d", quant[0].numBits);
            return nullptr;
        }
    }
    if (isConst && dataDef == nullptr && !dims.empty()) {
        // A described tensor (a graph input): its dims are sizes to come.
        int64_t count = 0;
        if (!CheckedShapeProduct(dims.data(), static_cast<int>(dims.size()), -1, &count)) {
            QXLOGE("tensor dims are negative or their product does not fit");
            return nullptr;
        }
    }
    auto tensor = std::make_unique<Tensor>(static_cast<DataType>(def->data_type()), dims,
                                           static_cast<Format>(def->format()), nullptr);
    if (isConst && dataDef == nullptr && !tensor->FitsAllocation()) {
        // An input no allocation could hold, and every node after it would
        // be sized from it.
        QXLOGE("tensor of %zu bytes is above the allocation limit", tensor->GetDataSize());
        return nullptr;
    }
    if (isConst && dataDef != nullptr && dataDef->size() != 0) {
        // A constant with data but no dims is treated as holding a single element.
        if (dims.empty()) {
            tensor->SetDims({1});
        }
        if (tensor->MallocData(nullptr, 0) != 0) {
            QXLOGE("malloc data fail,datasize %zu", tensor->GetDataSize());
            return nullptr;
        }
        // Values under 8 bits are not copied here; the buffer is left for BitPack::UnPackTensor
        // below, which receives both the tensor and its definition.
        const bool packed = !quant.empty() && quant[0].numBits < 8;
        if (!packed) {
            const size_t size = tensor->GetDataSize();
            // Shorter data would make the copy read past the end of the table's bytes; surplus
            // bytes are ignored.
            if (dataDef->size() < size) {
                QXLOGE("tensor data length %u is less than data size %zu", dataDef->size(), size);
                return nullptr;
            }
            std::memcpy(tensor->GetData(), dataDef->data(), size);
        }
    }
    // Has to follow MallocData, which resets the count to the 0 passed above; otherwise the
    // constant would lose its kConstRefCount mark.
    tensor->SetRefCount(def->ref_count());
    for (const QuantArg& arg : quant) {
        tensor->AddQuantParam(arg);
    }
    std::unique_ptr<Tensor> owned(tensor.release());
    if (BitPack::UnPackTensor(owned, def, dims) != 0) {
        QXLOGE("tensor unpack failed");
        return nullptr;
    }
    // Ownership passes to the caller here; on each failure path above, the unique_ptr deletes the
    // tensor instead.
    return owned.release();
}

}  // namespace tessaloom::predict
