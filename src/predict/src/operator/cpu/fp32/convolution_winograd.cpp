/*
 * Computes a convolution by transforming overlapping input windows, multiplying them with weights
 * transformed in advance and transforming the products back. Init in either subclass runs
 * InitCommon, which gets the coefficients from SetMatrices and then transforms the weights.
 * Execute walks the batch and launches RunTask, which passes groups of up to kTile units to
 * ComputeTile, where the arithmetic happens. Tasks read the same weights, bias, curInput and
 * curOutput pointers, but each writes to its own workspace slot and its own output pixels. ReSize
 * redoes only what depends on the image size.
 */
#include "predict/src/operator/cpu/fp32/convolution_winograd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/vector_routines.h"
#include "predict/common/log.h"
#include "predict/src/operator/cpu/common/matrix.h"

namespace tessaloom::predict {

namespace {

// Number of units that one gemm call handles. It sets the slot size and also selects the gemm
// kernel that takes no count, so it cannot be changed without a kernel for the new width.
constexpr int64_t kTile = 14;

// Input transform of the 8-point tile: interpolation points 0, 1/2, -1/2, 1,
// -1, 3/2, -3/2 and infinity.
constexpr float kBT8[64] = {
    1.0f, 0.0f,          -49.0f / 9.0f, 0.0f,          56.0f / 9.0f, 0.0f,          -16.0f / 9.0f, 0.0f,
    0.0f, 1.5f,          3.0f,          -13.0f / 6.0f, -13.0f / 3.0f, 2.0f / 3.0f,  4.0f / 3.0f,   0.0f,
    0.0f, -1.5f,         3.0f,          13.0f / 6.0f,  -13.0f / 3.0f, -2.0f / 3.0f, 4.0f / 3.0f,   0.0f,
    0.0f, -0.3f,         -0.3f,         4.0f / 3.0f,   4.0f / 3.0f,   -8.0f / 15.0f, -8.0f / 15.0f, 0.0f,
    0.0f, 0.3f,          -0.3f,         -4.0f / 3.0f,  4.0f / 3.0f,   8.0f / 15.0f, -8.0f / 15.0f, 0.0f,
    0.0f, 1.0f / 30.0f,  1.0f / 45.0f,  -1.0f / 6.0f,  -1.0f / 9.0f,  2.0f / 15.0f, 4.0f / 45.0f,  0.0f,
    0.0f, -1.0f / 30.0f, 1.0f / 45.0f,  1.0f / 6.0f,   -1.0f / 9.0f,  -2.0f / 15.0f, 4.0f / 45.0f, 0.0f,
    0.0f, -9.0f / 16.0f, 0.0f,          49.0f / 16.0f, 0.0f,          -3.5f,        0.0f,          1.0f,
};
// Each finite row holds polynomial coefficients, lowest power first, giving 1 at its own point and
// 0 at the other finite points. Row 1 is x + 2x^2: at 1/2 it gives 0.5 + 0.5 = 1, at -1/2 it gives
// -0.5 + 0.5 = 0. The last row is zero at all three finite points and has leading coefficient 1.
const float kBT4[16] = {1, 0, -4, 0, 0, 1, 2, 0, 0, -1, 2, 0, 0, -0.25f, 0, 1};
// The order must follow the rows of kBT8, because entry i of the input transform is multiplied by
// the weight entry made from point i.
const float kPoints8[7] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f};
const float kPoints4[3] = {0.0f, 0.5f, -0.5f};

// G (n x k) and At (unit x n) from the finite points; the last row of G and
// the last column of At belong to the point at infinity.
void PointMatrices(const float* points, int n, int k, int unit, std::vector<float>* g, std::vector<float>* at) {
    g->assign(static_cast<size_t>(n * k), 0.0f);
    // Row i holds the powers of its point: for 1/2 and k = 3 it is 1, 0.5, 0.25. The last row is
    // skipped here because infinity has no powers; it just picks the highest kernel coefficient.
    for (int i = 0; i < n - 1; ++i) {
        float v = 1.0f;
        for (int j = 0; j < k; ++j) {
            (*g)[i * k + j] = v;
            v *= points[i];
        }
    }
    (*g)[(n - 1) * k + (k - 1)] = 1.0f;
    at->assign(static_cast<size_t>(unit * n), 0.0f);
    for (int j = 0; j < unit; ++j) {
        for (int i = 0; i < n - 1; ++i) {
            (*at)[j * n + i] = j == 0 ? 1.0f : static_cast<float>(std::pow(points[i], j));
        }
    }
    (*at)[(unit - 1) * n + (n - 1)] = 1.0f;
}


// Transforms with compile-time coefficients: after unrolling, zero terms
// vanish and unit coefficients cost no multiplication.
typedef float V4 __attribute__((vector_size(16)));

// A function cannot return a raw array, so the struct lets constexpr builders return a matrix and
// lets ApplyFixed take one as a template argument.
template <int R, int C>
struct FixedMatrix {
    float m[R][C];
};

// These repeat the point tables as constexpr, since a plain const float array cannot be read
// during constant evaluation. Values and order must equal kPoints8 and kPoints4: the weights are
// built from those, the output transform from these.
constexpr float kP8[7] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f};
constexpr float kP4[3] = {0.0f, 0.5f, -0.5f};

constexpr FixedMatrix<8, 8> MakeBT8() {
    FixedMatrix<8, 8> r{};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            r.m[i][j] = kBT8[i * 8 + j];
        }
    }
    return r;
}

template <int N, int U, const float* P>
constexpr FixedMatrix<U, N> MakeAT() {
    FixedMatrix<U, N> r{};
    for (int j = 0; j < U; ++j) {
        for (int i = 0; i < N - 1; ++i) {
            float v = 1.0f;
            // Powers come from repeated multiplication because std::pow is not portable in
            // constant expressions. For j = 0 the loop does not run and leaves 1, even for point
            // 0; for j = 2 and point -1.5 it gives 2.25.
            for (int e = 0; e < j; ++e) {
                v *= P[i];
            }
            r.m[j][i] = v;
        }
    }
    r.m[U - 1][N - 1] = 1.0f;
    return r;
}

constexpr FixedMatrix<8, 8> kFixedBT8 = MakeBT8();
constexpr FixedMatrix<4, 4> kFixedBT4 = {{{1, 0, -4, 0}, {0, 1, 2, 0}, {0, -1, 2, 0}, {0, -0.25f, 0, 1}}};
// Uses the points 0, 1, -1 and infinity. The factors of one half that belong to rows 1 and 2 are
// kept in the weight matrix of Convolution3x3::SetMatrices, so this transform needs only additions
// and subtractions. The two must be changed together.
constexpr FixedMatrix<4, 4> kFixedBT23 = {{{1, 0, -1, 0}, {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, 0, 1}}};
constexpr FixedMatrix<2, 4> kFixedAT23 = {{{1, 1, 1, 0}, {0, 1, -1, 1}}};
template <int U>
constexpr FixedMatrix<U, 8> kFixedAT8 = MakeAT<8, U, kP8>();
constexpr FixedMatrix<3, 4> kFixedAT43 = MakeAT<4, 3, kP4>();

template <int R, int C, const FixedMatrix<R, C>& M>
void ApplyFixed(const float* src, size_t srcStep, float* dst, size_t dstStep) {
    // Steps count floats, and each element is a vector of four channel values. All C inputs are
    // loaded before the first store, so the destination may overlap the source. The memcpy calls
    // allow addresses that are not aligned to 16 bytes.
    V4 in[C];
#pragma GCC unroll 8
    for (int j = 0; j < C; ++j) {
        std::memcpy(&in[j], src + j * srcStep, sizeof(V4));
    }
#pragma GCC unroll 8
    for (int i = 0; i < R; ++i) {
        V4 acc = {0, 0, 0, 0};
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            // M is a compile-time constant, so once the loops are unrolled this test is decided by
            // the compiler and costs nothing at run time.
            if (M.m[i][j] != 0.0f) {
                acc += M.m[i][j] * in[j];
            }
        }
        std::memcpy(dst + i * dstStep, &acc, sizeof(V4));
    }
}

}  // namespace

WinogradConvBase::WinogradConvBase(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                   const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc, int unit)
    : OpConv(inputs, outputs, opDef, ctx, desc), outputUnit(unit) {}

// The object owns all three buffers; bias is a plain float array and needs the array form of
// delete.
WinogradConvBase::~WinogradConvBase() {
    delete transWeight;
    delete workspace;
    delete[] bias;
}

// Must run again whenever the output size changes. Units that reach past the right or bottom edge
// are counted too, and ComputeTile clips them. With n = 4 and one C4 block on each side, a slot is
// 16 * 2 * 14 * 4 + 2 * 16 * 4 = 1920 floats. The tensor gets its memory only in Execute.
void WinogradConvBase::SizeWorkspace() {
    unitsW = UpDiv(outWidth, outputUnit);
    unitsH = UpDiv(outHeight, outputUnit);
    const int64_t n2 = inputUnit * inputUnit;
    // Per task: the transformed tile, the gemm output, and two n x n blocks
    // of vectors for the transforms.
    slotFloats = n2 * (inChannelC4 + outChannelC4) * kTile * 4 + 2 * n2 * 4;
    delete workspace;
    workspace = new Tensor(DataType_DT_FLOAT, {threadNum, slotFloats}, Format_NCHW, nullptr);
}

// Computes U = G K Gt for each pair of output and input channel and scatters its n x n values, so
// that all channel blocks of one transform position lie together for the gemm. Needs matrixG and
// inputUnit to be set, and expects float weights ordered output channel, input channel, row,
// column.
int WinogradConvBase::TransformWeight(const Tensor* w) {
    const int64_t k = kernelW;
    const int64_t n = inputUnit;
    if (w == nullptr || w->GetData() == nullptr || w->GetDataType() != DataType_DT_FLOAT ||
        w->GetShapeSize() != outChannel * inChannel * k * k) {
        QXLOGE("Set transWeight failed.");
        return -1;
    }
    transWeight = new Tensor(DataType_DT_FLOAT, {n * n, outChannelC4, inChannelC4, 4, 4}, Format_NCHW, nullptr);
    if (transWeight->MallocData() != 0) {
        QXLOGE("Malloc tensor resTensor data failed,error:%d", -1);
        return -1;
    }
    // Channel counts need not be multiples of four; the lanes that no channel fills must stay zero
    // so that they add nothing to the products.
    std::memset(transWeight->GetData(), 0, transWeight->GetDataSize());
    Tensor g(DataType_DT_FLOAT, {n, k}, Format_NCHW, matrixG.data());
    std::vector<float> gtData(static_cast<size_t>(k * n));
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < k; ++j) {
            gtData[j * n + i] = matrixG[i * k + j];
        }
    }
    Tensor gt(DataType_DT_FLOAT, {k, n}, Format_NCHW, gtData.data());
    std::vector<float> tmpData(static_cast<size_t>(n * k));
    std::vector<float> uData(static_cast<size_t>(n * n));
    Tensor tmp(DataType_DT_FLOAT, {n, k}, Format_NCHW, tmpData.data());
    Tensor u(DataType_DT_FLOAT, {n, n}, Format_NCHW, uData.data());
    Tensor kernel(DataType_DT_FLOAT, {k, k}, Format_NCHW, nullptr);
    const auto* src = static_cast<const float*>(w->GetData());
    auto* dst = static_cast<float*>(transWeight->GetData());
    const int64_t positionStride = outChannelC4 * inChannelC4 * 16;
    int ret = 0;
    for (int64_t o = 0; o < outChannel && ret == 0; ++o) {
        for (int64_t c = 0; c < inChannel && ret == 0; ++c) {
            kernel.SetData(const_cast<float*>(src + (o * inChannel + c) * k * k));
            ret = Matrix::Multi(&tmp, &g, &kernel);
            if (ret == 0) {
                ret = Matrix::Multi(&u, &tmp, &gt);
            }
            if (ret != 0) {
                QXLOGE("in TransformWeight Mulit failed, error: %d", ret);
                break;
            }
            for (int64_t p = 0; p < n * n; ++p) {
                // Inside a 4 x 4 block the input lane selects the group of four and the output
                // lane the place in it. For o = 5, c = 2 and inChannelC4 = 1, the offset within a
                // position is 1 * 16 + 2 * 4 + 1 = 25.
                dst[p * positionStride + ((o / 4) * inChannelC4 + c / 4) * 16 + (c % 4) * 4 + (o % 4)] = uData[p];
            }
        }
    }
    // These tensors only borrow memory from the vectors and the weight tensor, so the pointers are
    // detached before the tensors are destroyed. The error path also passes here, because a
    // failure only ends the loops.
    kernel.SetData(nullptr);
    g.SetData(nullptr);
    gt.SetData(nullptr);
    tmp.SetData(nullptr);
    u.SetData(nullptr);
    return ret;
}

// The order matters: inputUnit must be known before SetMatrices, and the matrices before
// TransformWeight. It is called from Init and not from the constructor, since a virtual call
// during base construction would not reach the subclass.
int WinogradConvBase::InitCommon(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (ConvBase::Init(inputs, outputs) != 0) {
        QXLOGE("Init failed, error: %d", -1);
        return -1;
    }
    if (kernelW != kernelH || strideW != 1 || strideH != 1 || dilationW != 1 || dilationH != 1 || outputUnit < 2) {
        QXLOGE("Winograd convolution needs a square kernel, stride 1 and dilation 1");
        return -1;
    }
    inputUnit = outputUnit + kernelW - 1;
    if (!SetMatrices()) {
        QXLOGE("no Winograd matrices for a %ldx%ld tile and kernel %ld", static_cast<long>(inputUnit),
               static_cast<long>(inputUnit), static_cast<long>(kernelW));
        return -1;
    }
    if (inputTransFunc == nullptr || outputTransFunc == nullptr) {
        return -1;
    }
    Tensor* b = MallocBias(inputs, {outChannelC4, 4});
    if (b == nullptr) {
        return -1;
    }
    delete[] bias;
    bias = new float[static_cast<size_t>(outChannelC4 * 4)];
    // The bias is copied with whole C4 blocks, so ComputeTile can pass four values per output
    // block without treating the last block specially.
    std::memcpy(bias, b->GetData(), static_cast<size_t>(outChannelC4 * 4) * sizeof(float));
    delete b;
    SizeWorkspace();
    if (TransformWeight(inputs[1]) != 0) {
        QXLOGE("Set transWeight failed.");
        return -1;
    }
    inputs[1]->ReleaseConstantData();
    return 0;
}

// The transformed weights and the bias are laid out for fixed channel counts, so a change in
// either count is refused. Width, height and batch may change, and the weights are not transformed
// again.
int WinogradConvBase::ReSize(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    const int64_t oldIn = inChannel;
    const int64_t oldOut = outChannel;
    if (ConvBase::Init(inputs, outputs) != 0 || inChannel != oldIn || outChannel != oldOut) {
        QXLOGE("ReSize Init failed, error: %d", -1);
        return -1;
    }
    SizeWorkspace();
    return 0;
}

// Handles one group of consecutive units, numbered row by row over the output. With 20 units,
// group 0 takes 14 and group 1 the remaining 6. The slot is divided into transformed input, gemm
// output, patch and scratch, in the order and sizes that SizeWorkspace adds up.
void WinogradConvBase::ComputeTile(int64_t tile, float* slot) {
    const int64_t n = inputUnit;
    const int64_t n2 = n * n;
    const int64_t unit = outputUnit;
    const int64_t u0 = tile * kTile;
    const int64_t cnt = std::min(unitsW * unitsH - u0, kTile);
    float* tileIn = slot;
    float* gemmOut = tileIn + n2 * inChannelC4 * kTile * 4;
    float* patch = gemmOut + n2 * outChannelC4 * kTile * 4;
    float* scratch = patch + n2 * 4;
    const int64_t inPlane = inWidth * inHeight * 4;
    const int64_t outPlane = outWidth * outHeight * 4;
    // Strides use the actual count and not kTile, so a short last group is packed densely, as the
    // gemm strides below expect.
    const int64_t tileInStep = inChannelC4 * cnt * 4;
    // Input transform: V = Bt D B per unit and input block.
    for (int64_t j = 0; j < cnt; ++j) {
        const int64_t u = u0 + j;
        // Windows advance by the output unit but are n wide, so neighbours overlap by kernel size
        // minus 1. Padding moves the first window to a negative start.
        const int64_t y0 = (u / unitsW) * unit - padH;
        const int64_t x0 = (u % unitsW) * unit - padW;
        const bool inside = y0 >= 0 && x0 >= 0 && y0 + n <= inHeight && x0 + n <= inWidth;
        for (int64_t c = 0; c < inChannelC4; ++c) {
            const float* block = curInput + c * inPlane;
            const float* window;
            int64_t rowStep;
            if (inside) {
                window = block + (y0 * inWidth + x0) * 4;
                rowStep = inWidth * 4;
            } else {
                // A window crossing the border is rebuilt in patch, with zeros standing for the
                // padding. For x0 = -1, n = 8 and inWidth = 5, xs is 1 and xe is 6, so five pixels
                // are copied. The clearing is needed per block because patch still holds the
                // previous one.
                std::memset(patch, 0, static_cast<size_t>(n2 * 4) * sizeof(float));
                for (int64_t r = 0; r < n; ++r) {
                    const int64_t y = y0 + r;
                    if (y < 0 || y >= inHeight) {
                        continue;
                    }
                    const int64_t xs = std::max<int64_t>(0, -x0);
                    const int64_t xe = std::min<int64_t>(n, inWidth - x0);
                    if (xe > xs) {
                        std::memcpy(patch + (r * n + xs) * 4, block + (y * inWidth + x0 + xs) * 4,
                                    static_cast<size_t>((xe - xs) * 4) * sizeof(float));
                    }
                }
                window = patch;
                rowStep = n * 4;
            }
            for (int64_t r = 0; r < n; ++r) {
                inputTransFunc(window + r * rowStep, 4, scratch + r * 4, n * 4);
            }
            // scratch[j][r] now holds row r transformed at column j: the
            // second pass runs along r.
            for (int64_t col = 0; col < n; ++col) {
                // Output i of this pass lands at position p = i * n + col, the same row-major
                // numbering TransformWeight uses. The layout becomes position, input block, unit,
                // lane.
                inputTransFunc(scratch + col * n * 4, 4, tileIn + (col * inChannelC4 + c) * cnt * 4 + j * 4,
                                 n * tileInStep);
            }
        }
    }
    // One gemm per transform position.
    const auto* w = static_cast<const float*>(transWeight->GetData());
    for (int64_t p = 0; p < n2; ++p) {
        float* out = gemmOut + p * outChannelC4 * cnt * 4;
        const float* src = tileIn + p * tileInStep;
        const float* wp = w + p * outChannelC4 * inChannelC4 * 16;
        // The full-width kernel takes no unit count, so it may run only when the group is
        // complete; a shorter group passes its count to the general kernel.
        if (cnt == kTile) {
            QXGemmFloatUnit_4(out, src, wp, inChannelC4, cnt * 4, outChannelC4, 0);
        } else {
            QXGemmFloatCommon_4(out, src, wp, inChannelC4, cnt * 4, outChannelC4, cnt, 0);
        }
    }
    // Output transform: Y = At M A, then bias and activation.
    const int64_t outStep = outChannelC4 * cnt * 4;
    for (int64_t j = 0; j < cnt; ++j) {
        const int64_t u = u0 + j;
        const int64_t oy = (u / unitsW) * unit;
        const int64_t ox = (u % unitsW) * unit;
        for (int64_t o = 0; o < outChannelC4; ++o) {
            const float* m = gemmOut + o * cnt * 4 + j * 4;
            // First pass along the columns of M (index p = i * n + col).
            for (int64_t i = 0; i < n; ++i) {
                // Reads the n positions of row i, which lie outStep floats apart, and stores
                // result b at scratch[b][i]. Scratch and patch can be reused because every input
                // window of the group has already been transformed.
                outputTransFunc(m + i * n * outStep, outStep, scratch + i * 4, n * 4);
            }
            // scratch[b][i]: second pass along i gives Y[a][b] in patch.
            for (int64_t b = 0; b < unit; ++b) {
                outputTransFunc(scratch + b * n * 4, 4, patch + b * 4, unit * 4);
            }
            // Units at the right and bottom edges may stick out of the image. For outWidth = 13
            // and unit = 6, the third unit starts at 12 and keeps one column. Bias and activation
            // run after the copy, on kept pixels only, so each output pixel gets them once.
            const int64_t rows = std::min(unit, outHeight - oy);
            const int64_t cols = std::min(unit, outWidth - ox);
            float* dstBlock = curOutput + o * outPlane;
            for (int64_t a = 0; a < rows; ++a) {
                float* row = dstBlock + ((oy + a) * outWidth + ox) * 4;
                std::memcpy(row, patch + a * unit * 4, static_cast<size_t>(cols * 4) * sizeof(float));
                biasActFunc(row, bias + 4 * o, static_cast<size_t>(cols), 1);
            }
        }
    }
}

int WinogradConvBase::RunTask(int task) {
    const int64_t tiles = UpDiv(unitsW * unitsH, kTile);
    const int64_t workers = std::min<int64_t>(threadNum, tiles);
    float* slot = static_cast<float*>(workspace->GetData()) + task * slotFloats;
    // Groups are dealt out in turn: with 5 groups and 4 threads, task 0 takes groups 0 and 4. If
    // there are fewer groups than threads, the extra tasks start past the end and do nothing. No
    // locking is needed, as no group is given to two tasks.
    for (int64_t t = task; t < tiles; t += workers) {
        ComputeTile(t, slot);
    }
    return 0;
}

int WinogradConvBase::Execute(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    if (PreExecute(DataInput(inputs), outputs, Format_NC4HW4) != 0) {
        QXLOGE("in ConvolutionWinograd Execute PreExecute failed, error:%d", -1);
        return -1;
    }
    // After PreExecute has succeeded, each way out goes through PostExecute. The workspace is
    // allocated last in this condition, so it is not requested when an earlier check fails.
    if (!TensorsFit(0) || transWeight == nullptr || workspace->MallocData(allocator, 0) != 0) {
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    int ret = 0;
    for (int64_t b = 0; b < inBatch && ret == 0; ++b) {
        // All tasks read these two members, so they are set before the launch, and the tasks of
        // one image must finish before the next iteration moves them.
        curInput = static_cast<const float*>(input->GetData()) + b * inChannelC4 * inWidth * inHeight * 4;
        curOutput = static_cast<float*>(output->GetData()) + b * outChannelC4 * outWidth * outHeight * 4;
        ret = LiteBackendParallelLaunch(contextId, tessaloom::predict::RunTask<WinogradConvBase>, this, threadNum);
    }
    workspace->ForceFreeData();
    if (ret != 0) {
        QXLOGE("in ConvolutionWinograd Execute LiteBackendParallelLaunch failed, error:%d", ret);
        PostExecute(DataInput(inputs), outputs, Format_NC4HW4);
        return -1;
    }
    if (PostExecute(DataInput(inputs), outputs, Format_NC4HW4) != 0) {
        QXLOGE("in ConvolutionWinograd Execute PostExecute failed, error:%d", -1);
        return -1;
    }
    return 0;
}

// The output unit is fixed at 2, which with a kernel of 3 gives the input tile of 2 + 3 - 1 = 4
// that SetMatrices demands.
Convolution3x3::Convolution3x3(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                               const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc)
    : WinogradConvBase(inputs, outputs, opDef, ctx, desc, 2) {}

bool Convolution3x3::SetMatrices() {
    if (kernelW != 3 || inputUnit != 4) {
        return false;
    }
    matrixBT = {1, 0, -1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0, -1, 0, 1};
    // Rows 1 and 2 carry the halves left out of the input transform. TransformWeight reads this
    // matrix, while ComputeTile works through the two function pointers, so both sides must
    // describe the same points.
    matrixG = {1, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0, 0, 1};
    matrixAT = {1, 1, 1, 0, 0, 1, -1, 1};
    inputTransFunc = ApplyFixed<4, 4, kFixedBT23>;
    outputTransFunc = ApplyFixed<2, 4, kFixedAT23>;
    return true;
}

int Convolution3x3::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    return InitCommon(inputs, outputs);
}

ConvolutionWinograd::ConvolutionWinograd(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs,
                                         const OpDef* opDef, const InnerContext* ctx, const OpDesc& desc, int unit)
    : WinogradConvBase(inputs, outputs, opDef, ctx, desc, unit) {}

bool ConvolutionWinograd::SetMatrices() {
    const int n = static_cast<int>(inputUnit);
    const int k = static_cast<int>(kernelW);
    const int unit = static_cast<int>(outputUnit);
    // The tile size ties the unit to the kernel as unit = 9 - k, so k from 2 to 7 gives units 7
    // down to 2. The default case is therefore exactly unit 7 with k = 2.
    if (n == 8 && k >= 2 && k <= 7) {
        matrixBT.assign(kBT8, kBT8 + 64);
        PointMatrices(kPoints8, 8, k, unit, &matrixG, &matrixAT);
        inputTransFunc = ApplyFixed<8, 8, kFixedBT8>;
        switch (unit) {
            case 2: outputTransFunc = ApplyFixed<2, 8, kFixedAT8<2>>; break;
            case 3: outputTransFunc = ApplyFixed<3, 8, kFixedAT8<3>>; break;
            case 4: outputTransFunc = ApplyFixed<4, 8, kFixedAT8<4>>; break;
            case 5: outputTransFunc = ApplyFixed<5, 8, kFixedAT8<5>>; break;
            case 6: outputTransFunc = ApplyFixed<6, 8, kFixedAT8<6>>; break;
            default: outputTransFunc = ApplyFixed<7, 8, kFixedAT8<7>>; break;
        }
        return true;
    }
    // The only 4-point case here is a 2x2 kernel with unit 3. A 3x3 kernel with unit 2 also has n
    // = 4 but gets false, which makes InitCommon fail.
    if (n == 4 && k == 2 && unit == 3) {
        matrixBT.assign(kBT4, kBT4 + 16);
        PointMatrices(kPoints4, 4, k, unit, &matrixG, &matrixAT);
        inputTransFunc = ApplyFixed<4, 4, kFixedBT4>;
        outputTransFunc = ApplyFixed<3, 4, kFixedAT43>;
        return true;
    }
    return false;
}

int ConvolutionWinograd::Init(const std::vector<Tensor*>& inputs, const std::vector<Tensor*>& outputs) {
    // Rejects a non-square kernel before ConvBase::Init does any work; InitCommon tests it again
    // together with stride, dilation and unit.
    if (kernelH != kernelW) {
        return -1;
    }
    return InitCommon(inputs, outputs);
}

}  // namespace tessaloom::predict
