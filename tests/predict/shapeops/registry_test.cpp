// Every operator type the registry holds is built and run through a model
// buffer, as a session sees it; and every type the operator libraries list
// is registered.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "predict/shapeops/shape_test_util.h"
#include "predict/src/session.h"
#include "predict/support/model_builder.h"

namespace tessaloom::predict {
namespace shapeops_registry_test {
namespace {

using test::ModelBuilder;

// Copies the elements' memory as it stands, so the bytes are in the host's order and T must be
// trivially copyable. Two int32 values give 8 bytes.
template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!out.empty()) {
        std::memcpy(out.data(), values.data(), out.size());
    }
    return out;
}

// Adds an int32 constant, used for operands such as indices, lengths and shapes. The product of
// dims has to equal the number of values: {2, 2} goes with four of them. Nothing here checks it.
uint32_t IntConst(ModelBuilder& b, const std::vector<int32_t>& dims, const std::vector<int32_t>& values) {
    return b.AddRawConstant(dims, DataType_DT_INT32, Bytes(values));
}

// Builds one node named "op" whose outputs are the graph's outputs.
using Recipe = std::function<void(ModelBuilder&)>;

// One float graph input, one node with an attribute table, one output.
Recipe Unary(OpT type, std::vector<int32_t> dims, test::AttrFn attr, int fmk = 0) {
    // The lambda runs long after this function has returned, so it captures type, dims, attr and
    // fmk by value. Capturing by reference would leave it reading dead parameters.
    return [=](ModelBuilder& b) {
        const uint32_t in = b.AddInput(dims);
        const uint32_t out = b.AddTensor();
        b.AddOp("op", type, {in}, {out}, fmk, attr);
        b.MarkOutput(out);
    };
}

// Like Unary, but for a node with several outputs. The outputs argument must agree with the count
// held in the attribute table that attr builds, so change the two together.
Recipe WithOutputs(OpT type, std::vector<int32_t> dims, int outputs, test::AttrFn attr) {
    return [=](ModelBuilder& b) {
        const uint32_t in = b.AddInput(dims);
        std::vector<uint32_t> outs;
        for (int i = 0; i < outputs; ++i) {
            outs.push_back(b.AddTensor());
        }
        b.AddOp("op", type, {in}, outs, 0, attr);
        // Every output of the node is marked as a graph output, in node order, because
        // BuildsAndRuns expects as many tensors back as the node has outputs.
        for (uint32_t o : outs) {
            b.MarkOutput(o);
        }
    };
}

// Adapts a typed table builder to the untyped offset a node's attribute union takes. Table cannot
// be deduced from a lambda, so callers name it, as in Attr<Split>(...), and it must be the table
// that belongs to the node's operator type.
template <typename Table>
test::AttrFn Attr(std::function<flatbuffers::Offset<Table>(flatbuffers::FlatBufferBuilder&)> make) {
    return [make](flatbuffers::FlatBufferBuilder& b) { return make(b).Union(); };
}

// Models of the indexing and shape operators, one per type.
std::map<OpT, Recipe> ShapeRecipes() {
    using FBB = flatbuffers::FlatBufferBuilder;
    // The keys matter as well as the recipes: their number is the lower bound in the first test,
    // and the second test uses them to tell shape types from the rest. In each recipe the node
    // under test must be named "op", since BuildsAndRuns looks it up by that name.
    std::map<OpT, Recipe> r;
    // The two shapes may differ only along the joined axis, here index 1: 3 and 2 channels make
    // {1, 5, 2, 2}. The constant holds 1*2*2*2 = 8 values.
    r[OpT_Concat] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 3, 2, 2});
        const uint32_t c = b.AddConstant({1, 2, 2, 2}, std::vector<float>(8, 1.0f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_Concat, {in, c}, {out}, 0, Attr<Concat>([](FBB& f) { return CreateConcat(f, 1); }));
        b.MarkOutput(out);
    };
    // Four channels are cut along axis 1 into two equal parts of {1, 2, 2, 2}. The size list stays
    // empty because the parts are equal.
    r[OpT_Split] =
        WithOutputs(OpT_Split, {1, 4, 2, 2}, 2,
                    Attr<Split>([](FBB& f) { return CreateSplit(f, 2, f.CreateVector(std::vector<int32_t>{}), 1); }));
    // Stacking needs operands of identical shape. Two of {2, 3} along a new axis 0 give {2, 2, 3},
    // and the 2 in the table repeats the number of inputs.
    r[OpT_Stack] = [](ModelBuilder& b) {
        const uint32_t a = b.AddInput({2, 3});
        const uint32_t c = b.AddConstant({2, 3}, std::vector<float>(6, 1.0f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_Stack, {a, c}, {out}, 0, Attr<Stack>([](FBB& f) { return CreateStack(f, 0, 2); }));
        b.MarkOutput(out);
    };
    // The size of axis 0 is 2, so the node needs exactly two outputs, each of shape {3}; the 2
    // appears in the dims, the output count and the table.
    r[OpT_Unstack] = WithOutputs(OpT_Unstack, {2, 3}, 2, Attr<Unstack>([](FBB& f) { return CreateUnstack(f, 2, 0); }));
    // The second input only lends its shape, so its values do not matter. From axis 2 on, offset 1
    // with size 3 takes positions 1 to 3 of 6; offset plus size must stay within the input.
    r[OpT_CaffeCrop] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 6, 6});
        const uint32_t ref = b.AddConstant({1, 4, 3, 3}, std::vector<float>(36, 0.0f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_CaffeCrop, {in, ref}, {out}, 0,
                Attr<CaffeCrop>([](FBB& f) { return CreateCaffeCrop(f, 2, f.CreateVector(std::vector<int64_t>{1})); }));
        b.MarkOutput(out);
    };
    // The list holds a before and after pair for each of the four dimensions, 8 numbers in all.
    // The last two dimensions grow by 1 on both sides, from 2 to 4.
    r[OpT_Pad] = Unary(OpT_Pad, {1, 2, 2, 2}, Attr<Pad>([](FBB& f) {
                           return CreatePad(f, 0, f.CreateVector(std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
                       }));
    r[OpT_Tile] = Unary(OpT_Tile, {2, 3}, Attr<Tile>([](FBB& f) {
                            return CreateTile(f, f.CreateVector(std::vector<int32_t>{2, 1}));
                        }));
    r[OpT_Reverse] =
        Unary(OpT_Reverse, {2, 3},
              Attr<Reverse>([](FBB& f) { return CreateReverse(f, f.CreateVector(std::vector<int32_t>{1})); }));
    // One length per row, so two for the batch of 2, and none may exceed the row length of 4.
    // Lengths 3 and 1 reverse the first three elements of row 0 and leave row 1 as it was.
    r[OpT_ReverseSequence] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({2, 4});
        const uint32_t len = IntConst(b, {2}, {3, 1});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_ReverseSequence, {in, len}, {out}, 0,
                Attr<ReverseSequence>([](FBB& f) { return CreateReverseSequence(f, 1, 0); }));
        b.MarkOutput(out);
    };
    // Begin {1, 0} with size {2, -1} takes rows 1 and 2 of 3, and -1 stands for the rest of the
    // dimension, giving {2, 4}.
    r[OpT_Slice] = Unary(OpT_Slice, {3, 4}, Attr<Slice>([](FBB& f) {
                             return CreateSlice(f, 0, f.CreateVector(std::vector<int32_t>{1, 0}),
                                                f.CreateVector(std::vector<int32_t>{2, -1}));
                         }));
    r[OpT_StridedSlice] =
        Unary(OpT_StridedSlice, {4, 6}, Attr<StridedSlice>([](FBB& f) {
                  // With all masks zero the three lists apply as written: rows 0 and 2, columns 1,
                  // 3 and 5, so {4, 6} becomes {2, 3}. Each list needs one entry per input
                  // dimension.
                  return CreateStridedSlice(f, 0, 0, 0, 0, 0, f.CreateVector(std::vector<int32_t>{0, 1}),
                                            f.CreateVector(std::vector<int32_t>{4, 6}),
                                            f.CreateVector(std::vector<int32_t>{2, 2}));
              }));
    // The indices are constants because BuildsAndRuns fills graph inputs with ones. Rows 2 and 0
    // lie inside the 3 rows, and the result is {2, 4}.
    r[OpT_Gather] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({3, 4});
        const uint32_t idx = IntConst(b, {2}, {2, 0});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_Gather, {in, idx}, {out}, 0, Attr<Gather>([](FBB& f) { return CreateGather(f, 0, 0); }));
        b.MarkOutput(out);
    };
    r[OpT_GatherNd] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({2, 3});
        // Each row of the index tensor is a full coordinate into {2, 3}: (1, 0) and (0, 2). Two
        // coordinates give two single elements.
        const uint32_t idx = IntConst(b, {2, 2}, {1, 0, 0, 2});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_GatherNd, {in, idx}, {out});
        b.MarkOutput(out);
    };
    // Here the graph input is the second operand, the updates. Its two rows go to rows 2 and 0 of
    // a {4, 3} result, so the indices must stay below 4 and the row width must be 3 in both.
    r[OpT_Scatter] = [](ModelBuilder& b) {
        const uint32_t idx = IntConst(b, {2, 1}, {2, 0});
        const uint32_t upd = b.AddInput({2, 3});
        const uint32_t shape = IntConst(b, {2}, {4, 3});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_Scatter, {idx, upd, shape}, {out});
        b.MarkOutput(out);
    };
    // The condition has three elements while x and y have six, so it lines up only with their last
    // dimension and the recipe also covers a condition smaller than the values.
    r[OpT_Where] = [](ModelBuilder& b) {
        const uint32_t cond = b.AddConstant({3}, {1.0f, 0.0f, 1.0f});
        const uint32_t x = b.AddInput({2, 3});
        const uint32_t y = b.AddConstant({2, 3}, std::vector<float>(6, 9.0f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_Where, {cond, x, y}, {out});
        b.MarkOutput(out);
    };
    // In the usual reading, 0 keeps the input's dimension and -1 is inferred from what is left: 24
    // elements over a first dimension of 2 give {2, 12}.
    r[OpT_Reshape] = Unary(OpT_Reshape, {2, 3, 4}, Attr<Reshape>([](FBB& f) {
                               return CreateReshape(f, 0, f.CreateVector(std::vector<int64_t>{0, -1}));
                           }));
    // An empty axis list stands for every dimension of size 1, so {1, 3, 1, 5} becomes {3, 5}.
    r[OpT_Squeeze] =
        Unary(OpT_Squeeze, {1, 3, 1, 5},
              Attr<Squeeze>([](FBB& f) { return CreateSqueeze(f, f.CreateVector(std::vector<int32_t>{})); }));
    r[OpT_ExpandDims] = Unary(OpT_ExpandDims, {2, 3}, Attr<ExpandDims>([](FBB& f) { return CreateExpandDims(f, -1); }));
    r[OpT_Shape] = Unary(OpT_Shape, {1, 3, 4, 4}, nullptr);
    r[OpT_Rank] = Unary(OpT_Rank, {1, 3, 4, 4}, nullptr);
    // Order {0, 2, 3, 1} turns {1, 3, 4, 5} into {1, 4, 5, 3}. The three unequal trailing sizes
    // make a mixed-up axis change the shape.
    r[OpT_Transpose] = Unary(OpT_Transpose, {1, 3, 4, 5}, Attr<Transpose>([](FBB& f) {
                                 return CreateTranspose(f, f.CreateVector(std::vector<int32_t>{0, 2, 3, 1}), false);
                             }));
    // The same order as Transpose, but this table stores it as int64. The element type given to
    // CreateVector must match the table's field or the code does not compile.
    r[OpT_Permute] = Unary(OpT_Permute, {1, 3, 4, 5}, Attr<Permute>([](FBB& f) {
                               return CreatePermute(f, f.CreateVector(std::vector<int64_t>{0, 2, 3, 1}));
                           }));
    // Block size 2 needs a channel count divisible by 2*2: 8 channels become 2 while height and
    // width double to 4.
    r[OpT_DepthToSpace] =
        Unary(OpT_DepthToSpace, {1, 8, 2, 2}, Attr<DepthToSpace>([](FBB& f) { return CreateDepthToSpace(f, 2, 0); }));
    r[OpT_SpaceToDepth] = Unary(OpT_SpaceToDepth, {1, 2, 4, 4},
                                Attr<SpaceToDepth>([](FBB& f) { return CreateSpaceToDepth(f, 2, Format_NCHW); }));
    // Block {2, 2} must divide the padded height and width. With no padding, 4 by 4 is cut into
    // four 2 by 2 pieces and the batch grows from 1 to 4, which is the shape BatchToSpace starts
    // from below.
    r[OpT_SpaceToBatch] = Unary(OpT_SpaceToBatch, {1, 4, 4, 4}, Attr<SpaceToBatch>([](FBB& f) {
                                    return CreateSpaceToBatch(f, f.CreateVector(std::vector<int32_t>{2, 2}),
                                                              f.CreateVector(std::vector<int32_t>{0, 0, 0, 0}));
                                }));
    r[OpT_BatchToSpace] = Unary(OpT_BatchToSpace, {4, 4, 2, 2}, Attr<BatchToSpace>([](FBB& f) {
                                    return CreateBatchToSpace(f, f.CreateVector(std::vector<int32_t>{2, 2}),
                                                              f.CreateVector(std::vector<int32_t>{0, 0, 0, 0}));
                                }));
    // The target shape comes from the constant, so the table's dims stay empty. The value is an
    // int32 graph input, and the output tensor is declared int32 to match it.
    r[OpT_Fill] = [](ModelBuilder& b) {
        const uint32_t shape = IntConst(b, {2}, {2, 3});
        const uint32_t value = b.AddInput({1}, DataType_DT_INT32);
        const uint32_t out = b.AddTensor(DataType_DT_INT32);
        b.AddOp("op", OpT_Fill, {shape, value}, {out}, 0,
                Attr<Fill>([](FBB& f) { return CreateFill(f, f.CreateVector(std::vector<int32_t>{}), 0); }));
        b.MarkOutput(out);
    };
    // Start 0, limit 10 and step 3 give 0, 3, 6, 9. The numbers come from the table; the input is
    // there so the graph has something to feed.
    r[OpT_Range] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1});
        const uint32_t out = b.AddTensor(DataType_DT_INT32);
        b.AddOp("op", OpT_Range, {in}, {out}, 0, Attr<Range>([](FBB& f) { return CreateRange(f, 3, 0, 10, 3); }));
        b.MarkOutput(out);
    };
    // Assert has no outputs: it runs beside the node that gives the graph's.
    r[OpT_Assert] = [](ModelBuilder& b) {
        // BuildsAndRuns feeds 1.0 to each element, so the asserted values are nonzero and the
        // condition holds.
        const uint32_t in = b.AddInput({2});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_Assert, {in}, {});
        // The name must differ from "op": the lookup then finds the Assert node alone, with zero
        // outputs to expect.
        b.AddOp("next", OpT_Reshape, {in}, {out}, 0,
                Attr<Reshape>([](FBB& f) { return CreateReshape(f, 0, f.CreateVector(std::vector<int64_t>{2})); }));
        b.MarkOutput(out);
    };
    // The operand order is indices, depth, on value, off value. Each index is fed as 1, which is
    // below the depth of 3, so each of the three rows reads 0, 1, 0.
    r[OpT_OneHot] = [](ModelBuilder& b) {
        const uint32_t idx = b.AddInput({3}, DataType_DT_INT32);
        const uint32_t depth = IntConst(b, {1}, {3});
        const uint32_t on = b.AddConstant({1}, {1.0f});
        const uint32_t off = b.AddConstant({1}, {0.0f});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_OneHot, {idx, depth, on, off}, {out}, 0,
                Attr<OneHot>([](FBB& f) { return CreateOneHot(f, -1); }));
        b.MarkOutput(out);
    };
    // The size of the first output depends on the data. All five elements are fed as 1, so there
    // is one distinct value, while the positions still number five.
    r[OpT_Unique] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({5}, DataType_DT_INT32);
        const uint32_t values = b.AddTensor(DataType_DT_INT32);
        const uint32_t positions = b.AddTensor(DataType_DT_INT32);
        b.AddOp("op", OpT_Unique, {in}, {values, positions});
        b.MarkOutput(values);
        b.MarkOutput(positions);
    };
    return r;
}

// Models of the elementwise types whose default table or inputs do not make
// a runnable node.
std::map<OpT, Recipe> ElementwiseRecipes() {
    using FBB = flatbuffers::FlatBufferBuilder;
    // Each type here has a recipe of its own, so the first test does not try the generic models on
    // it. A type left out falls back to GenericRecipes.
    std::map<OpT, Recipe> r;
    r[OpT_Activation] =
        Unary(OpT_Activation, {1, 4, 2, 2}, Attr<Activation>([](FBB& f) { return CreateActivation(f, 1); }));
    // The exponent 2 comes from the table since there is no second input. This is the one recipe
    // that passes a framework number through Unary.
    r[OpT_Power] =
        Unary(OpT_Power, {1, 4, 2, 2}, Attr<Power>([](FBB& f) { return CreatePower(f, 2.0f, 1.0f, 0.0f); }), 1);
    r[OpT_Cast] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 2, 2});
        const uint32_t out = b.AddTensor(DataType_DT_INT32);
        b.AddOp("op", OpT_Cast, {in}, {out}, 0, Attr<Cast>([](FBB& f) { return CreateCast(f, 0, 3); }));
        b.MarkOutput(out);
    };
    // Picks 2 of the 5 elements in each row, so k must not exceed 5. The second output holds
    // positions and is therefore declared int32.
    r[OpT_TopK] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({2, 5});
        const uint32_t values = b.AddTensor();
        const uint32_t indices = b.AddTensor(DataType_DT_INT32);
        b.AddOp("op", OpT_TopK, {in}, {values, indices}, 0, Attr<TopK>([](FBB& f) { return CreateTopK(f, 2, true); }));
        b.MarkOutput(values);
        b.MarkOutput(indices);
    };
    r[OpT_FusedBatchNorm] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 2, 2});
        std::vector<uint32_t> ins = {in};
        // The constants follow the customary order of scale, offset, mean and variance, each with
        // one value per channel. Scale 1, offset 0, mean 0 and variance 1 leave the data nearly
        // unchanged and keep the divisor away from zero.
        for (float v : {1.0f, 0.0f, 0.0f, 1.0f}) {
            ins.push_back(b.AddConstant({4}, std::vector<float>(4, v)));
        }
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_FusedBatchNorm, ins, {out});
        b.MarkOutput(out);
    };
    r[OpT_CaffeBatchNorm] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 2, 2});
        const uint32_t mean = b.AddConstant({4}, std::vector<float>(4, 0.0f));
        const uint32_t var = b.AddConstant({4}, std::vector<float>(4, 1.0f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_CaffeBatchNorm, {in, mean, var}, {out});
        b.MarkOutput(out);
    };
    // The box count 2 has to agree in all three operands: boxes {1, 2, 4}, scores {1, 2, 3} and
    // anchors {2, 4}. The node has four outputs, and all four must come back.
    r[OpT_DetectionPostProcess] = [](ModelBuilder& b) {
        const uint32_t boxes = b.AddInput({1, 2, 4});
        const uint32_t scores = b.AddConstant({1, 2, 3}, {0.0f, 0.9f, 0.1f, 0.0f, 0.2f, 0.8f});
        const uint32_t anchors = b.AddConstant({2, 4}, {0.5f, 0.5f, 1.0f, 1.0f, 0.2f, 0.2f, 0.4f, 0.4f});
        std::vector<uint32_t> outs;
        for (int i = 0; i < 4; ++i) {
            outs.push_back(b.AddTensor());
        }
        b.AddOp("op", OpT_DetectionPostProcess, {boxes, scores, anchors}, outs, 0,
                Attr<DetectionPostProcess>([](FBB& f) {
                    return CreateDetectionPostProcess(f, 0, 0, 5.0f, 5.0f, 10.0f, 10.0f, 0.5f, 0.1f, 2, 1, 1, 2, false);
                }));
        for (uint32_t o : outs) {
            b.MarkOutput(o);
        }
    };
    return r;
}

// Models of the compute kernel types: their weights and geometry must agree,
// which no default table gives.
std::map<OpT, Recipe> KernelRecipes() {
    using FBB = flatbuffers::FlatBufferBuilder;
    std::map<OpT, Recipe> r;
    // The weights are output channels, input channels, then the kernel: 4*3*3*3 = 108 values. The
    // table repeats those numbers, and its true flag goes with the third input, the bias of one
    // value per output channel. Padding 1 with a 3 by 3 kernel keeps the 5 by 5 size.
    r[OpT_Conv2D] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 3, 5, 5});
        const uint32_t w = b.AddConstant({4, 3, 3, 3}, std::vector<float>(108, 0.1f));
        const uint32_t bias = b.AddConstant({4}, std::vector<float>(4, 0.5f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_Conv2D, {in, w, bias}, {out}, 0, Attr<Conv2D>([](FBB& f) {
                    return CreateConv2D(f, 0, 1, 3, 4, 3, 3, 1, 1, 0, 1, 1, 1, 1, 1, 1, true, 0);
                }));
        b.MarkOutput(out);
    };
    // One 3 by 3 filter for each of the 4 channels makes 36 weights. There is no bias input, so
    // the flag in the table is false.
    r[OpT_DepthwiseConv2D] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 5, 5});
        const uint32_t w = b.AddConstant({1, 4, 3, 3}, std::vector<float>(36, 0.1f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_DepthwiseConv2D, {in, w}, {out}, 0, Attr<DepthwiseConv2D>([](FBB& f) {
                    return CreateDepthwiseConv2D(f, 0, 4, 1, 3, 3, 1, 1, 0, 1, 1, 1, 1, 1, 1, false, 0);
                }));
        b.MarkOutput(out);
    };
    // The weights start with the input channels, the reverse of Conv2D: {3, 4, 2, 2} for 3 in and
    // 4 out. Stride 2 with a 2 by 2 kernel and no padding gives (3 - 1)*2 + 2 = 6 per side.
    r[OpT_DeConv2D] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 3, 3, 3});
        const uint32_t w = b.AddConstant({3, 4, 2, 2}, std::vector<float>(48, 0.1f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_DeConv2D, {in, w}, {out}, 0, Attr<DeConv2D>([](FBB& f) {
                    return CreateDeConv2D(f, 0, 1, 3, 4, 2, 2, 2, 2, 0, 0, 0, 0, 0, 1, 1, false, 0);
                }));
        b.MarkOutput(out);
    };
    // Stride 2, kernel 3 and padding 1 give (3 - 1)*2 + 3 - 2 = 5 per side, and the 4 channels
    // stay apart.
    r[OpT_DeDepthwiseConv2D] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 3, 3});
        const uint32_t w = b.AddConstant({1, 4, 3, 3}, std::vector<float>(36, 0.1f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_DeDepthwiseConv2D, {in, w}, {out}, 0, Attr<DeDepthwiseConv2D>([](FBB& f) {
                    return CreateDeDepthwiseConv2D(f, 0, 4, 1, 3, 3, 2, 2, 0, 1, 1, 1, 1, 1, 1, false, 0);
                }));
        b.MarkOutput(out);
    };
    r[OpT_Pooling] = Unary(OpT_Pooling, {1, 4, 4, 4}, Attr<Pooling>([](FBB& f) {
                               return CreatePooling(f, 0, 0, false, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0);
                           }));
    // The weights are {outputs, inputs}, so the second size must equal the input's 6. Each result
    // is 6*0.1 + 0.5 = 1.1 for inputs of 1.0, in a {2, 3} tensor.
    r[OpT_FullConnection] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({2, 6});
        const uint32_t w = b.AddConstant({3, 6}, std::vector<float>(18, 0.1f));
        const uint32_t bias = b.AddConstant({3}, std::vector<float>(3, 0.5f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_FullConnection, {in, w, bias}, {out}, 0,
                Attr<FullConnection>([](FBB& f) { return CreateFullConnection(f, true, 1); }));
        b.MarkOutput(out);
    };
    // Unlike FullConnection, the weights here put the input size first: {2, 5} times {5, 3} gives
    // {2, 3}, with neither side transposed.
    r[OpT_MatMul] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({2, 5});
        const uint32_t w = b.AddConstant({5, 3}, std::vector<float>(15, 0.1f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", OpT_MatMul, {in, w}, {out}, 0,
                Attr<MatMul>([](FBB& f) { return CreateMatMul(f, false, false); }));
        b.MarkOutput(out);
    };
    r[OpT_QuantDTypeCast] = [](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 2, 2, 2});
        // The quantisation parameters are written straight into the current subgraph's tensor
        // list, using the number AddInput returned as the index. This has to happen before Finish
        // turns the builder's contents into the model bytes.
        b.Current().tensors->at(in).quant = {{0.5, 10, 8}};
        const uint32_t out = b.AddTensor(DataType_DT_UINT8);
        b.Current().tensors->at(out).quant = {{0.5, 10, 8}};
        b.AddOp("op", OpT_QuantDTypeCast, {in}, {out}, 0,
                Attr<QuantDTypeCast>([](FBB& f) { return CreateQuantDTypeCast(f, 0, 4); }));
        b.MarkOutput(out);
    };
    return r;
}

// Models for types registered by other libraries, whose attributes this
// test does not know: one or two float inputs with a default table.
std::vector<Recipe> GenericRecipes(OpT type) {
    // The four models are tried in the order returned, and the first that runs settles the matter.
    // Each lambda copies type, since it is called after this function has returned.
    auto unary = [type](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 2, 2});
        const uint32_t out = b.AddTensor();
        b.AddOp("op", type, {in}, {out});
        b.MarkOutput(out);
    };
    auto binary = [type](ModelBuilder& b) {
        const uint32_t a = b.AddInput({1, 4, 2, 2});
        const uint32_t c = b.AddConstant({1, 4, 2, 2}, std::vector<float>(16, 0.5f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", type, {a, c}, {out});
        b.MarkOutput(out);
    };
    // Covers types whose second operand has one value per channel: 4 values for the 4 channels,
    // where binary gives 16.
    auto channel = [type](ModelBuilder& b) {
        const uint32_t a = b.AddInput({1, 4, 2, 2});
        const uint32_t c = b.AddConstant({4}, std::vector<float>(4, 0.5f));
        const uint32_t out = b.AddTensor();
        b.AddOp("op", type, {a, c}, {out});
        b.MarkOutput(out);
    };
    // Layout nodes need a producing node, and a final one offers its data
    // under the producer's name.
    auto produced = [type](ModelBuilder& b) {
        const uint32_t in = b.AddInput({1, 4, 2, 2});
        const uint32_t mid = b.AddTensor();
        const uint32_t out = b.AddTensor();
        // The producer carries the name "op" and the type under test is the node called "layout",
        // so the output count and the final lookup both go through the producer. The reshape keeps
        // the shape as it was and only serves to come first.
        b.AddOp("op", OpT_Reshape, {in}, {mid}, 2, [](flatbuffers::FlatBufferBuilder& f) {
            return CreateReshape(f, 0, f.CreateVector(std::vector<int64_t>{1, 4, 2, 2})).Union();
        });
        b.AddOp("layout", type, {mid}, {out});
        b.MarkOutput(out);
    };
    return {unary, binary, channel, produced};
}

// Builds the model, feeds every graph input and runs it; the node's outputs
// must come back.
::testing::AssertionResult BuildsAndRuns(const Recipe& recipe) {
    ModelBuilder b;
    b.NewSubGraph();
    recipe(b);
    // The expected count is read from the builder's own node list. A node without outputs, such as
    // Assert, leaves it at zero, and then no tensor may come back.
    size_t outputCount = 0;
    for (const auto& node : *b.Current().nodes) {
        if (node.name == std::string("op")) {
            outputCount = node.outputs->size();
        }
    }
    // Declared before the session, so it is destroyed after it and the bytes passed by pointer
    // stay valid for as long as the session is in use.
    const std::vector<uint8_t> model = b.Finish();
    Context ctx;
    ctx.threadNum = 1;
    ctx.cpuBindMode = 0;
    auto session = CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
    if (session == nullptr) {
        return ::testing::AssertionFailure() << "session not created";
    }
    std::vector<Tensor*> inputs = session->GetInput();
    // Owns the input bytes while the tensors hold bare pointers into them. When the outer vector
    // grows it moves the inner ones, which keeps their data addresses, so pointers set in earlier
    // rounds stay valid.
    std::vector<std::vector<uint8_t>> buffers;
    for (Tensor* t : inputs) {
        // Each buffer starts as zeros, and inputs that are neither float nor int32 are fed that
        // way. The size is in bytes, so the loops below step by 4 and stop before a partial
        // element.
        buffers.emplace_back(t->GetDataSize(), 0);
        // Small valid values: float 1.0 or integer 1 in every element.
        if (t->GetDataType() == DataType_DT_FLOAT) {
            const float one = 1.0f;
            for (size_t i = 0; i + 4 <= buffers.back().size(); i += 4) {
                std::memcpy(buffers.back().data() + i, &one, 4);
            }
        } else if (t->GetDataType() == DataType_DT_INT32) {
            const int32_t one = 1;
            for (size_t i = 0; i + 4 <= buffers.back().size(); i += 4) {
                std::memcpy(buffers.back().data() + i, &one, 4);
            }
        }
        t->SetData(buffers.back().data());
    }
    const int ret = session->Run(inputs);
    // The caller owns these tensors but their bytes belong to buffers, so each tensor is detached
    // before it is deleted. This comes before the check of ret so that a failed run releases them
    // too.
    for (Tensor* t : inputs) {
        t->SetData(nullptr);
        delete t;
    }
    if (ret != 0) {
        return ::testing::AssertionFailure() << "run failed with " << ret;
    }
    // The tensors handed back are deleted here as well. Only their number is compared, not shapes
    // or values, so this test shows that an operator runs, not that its result is right.
    std::vector<Tensor*> outputs = session->GetOutput("op");
    const size_t got = outputs.size();
    for (Tensor* t : outputs) {
        delete t;
    }
    if (got != outputCount) {
        return ::testing::AssertionFailure() << got << " outputs instead of " << outputCount;
    }
    return ::testing::AssertionSuccess();
}

// The generated name function returns an empty string for a value outside the enum, so the number
// is printed instead and a failure message still identifies the type.
std::string TypeName(OpT type) {
    const char* name = EnumNameOpT(type);
    return name != nullptr && *name != '\0' ? name : std::to_string(static_cast<int>(type));
}

TEST(Registry, EveryRegisteredTypeBuildsAndRunsFromAModel) {
    OpRegistry::GetInstance()->RegAllOps();
    std::map<OpT, Recipe> recipes = ShapeRecipes();
    // Taken before the merges, since afterwards the map also counts the elementwise and kernel
    // types. Merging leaves a key that is already present untouched, so a shape recipe would win
    // over a later one for the same type.
    const size_t shapeCount = recipes.size();
    recipes.merge(ElementwiseRecipes());
    recipes.merge(KernelRecipes());
    std::vector<std::string> failed;
    size_t checked = 0;
    for (const auto& [desc, creator] : OpRegistry::GetInstance()->GetOpCreators()) {
        // Entries for other architectures or without a creator are passed over and not counted.
        if (desc.arch != CPU || creator == nullptr) {
            continue;
        }
        ++checked;
        // A type with its own recipe is judged by that alone; there is no fall back to the generic
        // models. Failures are collected instead of ending the test, so one run names every type
        // that fails.
        const auto it = recipes.find(desc.type);
        if (it != recipes.end()) {
            const auto result = BuildsAndRuns(it->second);
            if (!result) {
                failed.push_back(TypeName(desc.type) + ": " + result.message());
            }
            continue;
        }
        bool ran = false;
        // Most attempts may fail here without meaning anything, so their messages are dropped. The
        // type fails only when none of the four models runs.
        for (const Recipe& recipe : GenericRecipes(desc.type)) {
            if (BuildsAndRuns(recipe)) {
                ran = true;
                break;
            }
        }
        if (!ran) {
            failed.push_back(TypeName(desc.type) + ": no default model builds and runs");
        }
    }
    // Guards against an empty or thin registry, for which the loop would find no failures and the
    // test would pass. It is only a count; the test below names the types that are absent.
    EXPECT_GE(checked, shapeCount);
    std::string list;
    for (const std::string& f : failed) {
        list += "\n  " + f;
    }
    EXPECT_TRUE(failed.empty()) << "registered types that do not build and run:" << list;
}

// The operator types of the elementwise and shape libraries.
const std::set<OpT>& ListedTypes() {
    // Built once, on the first call, and shared by later calls. Being a set, it silently drops a
    // type entered twice, which the size check in the test below brings to light.
    static const std::set<OpT> types = {OpT_Concat,
                                        OpT_SoftMax,
                                        OpT_Activation,
                                        OpT_FusedBatchNorm,
                                        OpT_CaffeBatchNorm,
                                        OpT_BiasAdd,
                                        OpT_Resize,
                                        OpT_DetectionPostProcess,
                                        OpT_Scale,
                                        OpT_Reshape,
                                        OpT_Eltwise,
                                        OpT_Add,
                                        OpT_Sub,
                                        OpT_StridedSlice,
                                        OpT_Power,
                                        OpT_Slice,
                                        OpT_Stack,
                                        OpT_Mul,
                                        OpT_RealDiv,
                                        OpT_Pad,
                                        OpT_Maximum,
                                        OpT_Minimum,
                                        OpT_CaffePReLU,
                                        OpT_LeakyReLU,
                                        OpT_ArgMax,
                                        OpT_ArgMin,
                                        OpT_Exp,
                                        OpT_CaffeCrop,
                                        OpT_Range,
                                        OpT_Rsqrt,
                                        OpT_ExpandDims,
                                        OpT_Tile,
                                        OpT_Cast,
                                        OpT_Shape,
                                        OpT_Split,
                                        OpT_Permute,
                                        OpT_LessEqual,
                                        OpT_Floor,
                                        OpT_Abs,
                                        OpT_Cos,
                                        OpT_Sin,
                                        OpT_Sqrt,
                                        OpT_Square,
                                        OpT_Log,
                                        OpT_Transpose,
                                        OpT_Squeeze,
                                        OpT_TopK,
                                        OpT_SpaceToDepth,
                                        OpT_SpaceToBatch,
                                        OpT_ReverseSequence,
                                        OpT_Rank,
                                        OpT_Gather,
                                        OpT_GatherNd,
                                        OpT_Fill,
                                        OpT_DepthToSpace,
                                        OpT_BatchToSpace,
                                        OpT_AddN,
                                        OpT_Ceil,
                                        OpT_FloorDiv,
                                        OpT_FloorMod,
                                        OpT_LocalResponseNormalization,
                                        OpT_Reduce,
                                        OpT_Reverse,
                                        OpT_Round,
                                        OpT_Where,
                                        OpT_Scatter,
                                        OpT_Unique,
                                        OpT_Unstack,
                                        OpT_LogicalAnd,
                                        OpT_LogicalOr,
                                        OpT_LogicalNot,
                                        OpT_SquaredDifference,
                                        OpT_OneHot,
                                        OpT_Assert,
                                        OpT_Pow};
    return types;
}

TEST(Registry, EveryListedTypeIsRegistered) {
    // Adding or removing a listed type means changing this number too. A mismatch ends the test at
    // once, as the results below would rest on a wrong list.
    ASSERT_EQ(ListedTypes().size(), 75u);
    OpRegistry::GetInstance()->RegAllOps();
    const auto& creators = OpRegistry::GetInstance()->GetOpCreators();
    const std::map<OpT, Recipe> shapeTypes = ShapeRecipes();
    // Two lists, because the outcomes differ: a missing shape type fails the test, while other
    // missing types lead to a skip, as their library may not be linked.
    std::string missingShape, missingOther;
    for (OpT type : ListedTypes()) {
        if (creators.count(OpDesc{CPU, type}) != 0) {
            continue;
        }
        (shapeTypes.count(type) != 0 ? missingShape : missingOther) += " " + TypeName(type);
    }
    EXPECT_TRUE(missingShape.empty()) << "shape operators not registered:" << missingShape;
    // The compute kernels are linked beside them in this program.
    std::string missingKernel;
    // These types are not in ListedTypes, so they need a loop of their own; only the keys of the
    // recipes are used and no model is built.
    for (const auto& [type, recipe] : KernelRecipes()) {
        if (creators.count(OpDesc{CPU, type}) == 0) {
            missingKernel += " " + TypeName(type);
        }
    }
    EXPECT_TRUE(missingKernel.empty()) << "compute kernels not registered:" << missingKernel;
    // Must stay last, because the skip returns from the test. Failures recorded by the
    // expectations above still count, so a skip does not hide them.
    if (!missingOther.empty()) {
        GTEST_SKIP() << "the elementwise operator library is not linked; not registered:" << missingOther;
    }
}

}  // namespace
}  // namespace shapeops_registry_test
}  // namespace tessaloom::predict
