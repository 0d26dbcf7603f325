/*
 * Runs small models through a session from creation to output, and feeds it arguments and buffers
 * that it has to refuse. ModelBuilder makes the bytes, CreateSession turns them into a session or
 * a null pointer, and the tests then bind input data, call Run and fetch the result by operator
 * name. The test operator adds one to each element in its normal mode, so a chain of two turns 1,
 * 2, 3, 4 into 3, 4, 5, 6. Tensors handed out by the session are deleted by the test, while input
 * buffers stay with the test and are detached before their tensor goes away. The last tests call
 * the verifier directly for limits that are easier to see without a session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <memory>
#include <vector>

#include "predict/src/session.h"
#include "predict/support/model_builder.h"
#include "predict/support/test_ops.h"

namespace tessaloom::predict {
namespace core_session_test {
namespace {

using test::ModelBuilder;

class SessionTest : public ::testing::Test {
protected:
    // Runs before each test. The operator's run log is shared by all tests in the process, so
    // entries of an earlier test are cleared here.
    void SetUp() override {
        test::RegisterTestOp();
        test::TestOpRunLog().clear();
        ctx.threadNum = 1;
        ctx.cpuBindMode = 0;
    }
    // GoogleTest builds a new fixture for each test, so a test may change ctx without affecting
    // the next one.
    Context ctx;
};

// Callers may pass a temporary vector, as most tests here do: the session works from its own copy
// of the bytes after creation.
std::shared_ptr<Session> Create(const std::vector<uint8_t>& model, const Context& ctx) {
    return CreateSession(reinterpret_cast<const char*>(model.data()), model.size(), ctx);
}

TEST_F(SessionTest, RunsAChainAndReturnsTheOutput) {
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1, 2, 1, 2});
    const uint32_t mid = b.AddTensor();
    const uint32_t out = b.AddTensor();
    // The operators are linked only by tensor index: "a" writes mid and "b" reads it.
    b.AddOp("a", test::kTestOpType, {in}, {mid});
    b.AddOp("b", test::kTestOpType, {mid}, {out});
    b.MarkOutput(out);
    auto session = Create(b.Finish(), ctx);
    ASSERT_NE(session, nullptr);
    std::vector<Tensor*> inputs = session->GetInput();
    ASSERT_EQ(inputs.size(), 1u);
    std::vector<float> data = {1, 2, 3, 4};
    // The tensor takes the address, not the values, so the vector has to stay alive and unmoved
    // until Run has returned.
    inputs[0]->SetData(data.data());
    ASSERT_EQ(session->Run(inputs), 0);
    // The memory belongs to the vector. Detaching it first keeps the tensor's destructor from
    // releasing it.
    inputs[0]->SetData(nullptr);
    delete inputs[0];
    // Outputs are looked up by the name of the operator that produces them, not by a tensor name.
    std::vector<Tensor*> outputs = session->GetOutput("b");
    ASSERT_EQ(outputs.size(), 1u);
    const auto* result = static_cast<const float*>(outputs[0]->GetData());
    EXPECT_EQ(std::vector<float>(result, result + 4), (std::vector<float>{3, 4, 5, 6}));
    // Unlike the input, this tensor owns its data, so it is deleted without detaching; result is
    // dangling afterwards.
    delete outputs[0];
}

}  // namespace
}  // namespace core_session_test
}  // namespace tessaloom::predict

namespace tessaloom::predict {
namespace core_session_test {
namespace {

// Input (1, 2, 1, 2) float -> "a" -> "b" -> output.
std::vector<uint8_t> ChainModel(int32_t inputType = 0, int32_t inputFormat = 0, std::vector<int32_t> dims = {1, 2, 1, 2},
                                int32_t secondMode = 0) {
    ModelBuilder b;
    b.NewSubGraph();
    // Type 0 and format 0 are the defaults, which the tests match with DT_FLOAT and NCHW tensors.
    const uint32_t in = b.AddInput(dims, inputType, inputFormat);
    // No dims are given for these two. Their shapes follow from the input, which is why a resize
    // of the input alone is enough.
    const uint32_t mid = b.AddTensor(), out = b.AddTensor();
    b.AddOp("a", test::kTestOpType, {in}, {mid});
    // Only the second operator gets the mode, so "a" has already run when "b" acts on it. In the
    // tests below mode 0 adds one, mode 1 makes Run return 7, and mode 4 blocks until it is
    // released.
    b.AddOp("b", test::kTestOpType, {mid}, {out}, secondMode);
    b.MarkOutput(out);
    return b.Finish();
}

// Owns the tensors from GetInput together with the buffer they point at. It must not be copied,
// since both copies would delete the same tensors.
struct Inputs {
    std::vector<Tensor*> tensors;
    std::vector<float> data;
    // The destructor body runs before the members are destroyed, so the buffer still exists while
    // the tensors are detached from it.
    ~Inputs() {
        for (Tensor* t : tensors) {
            t->SetData(nullptr);
            delete t;
        }
    }
};

// Returns void because the ASSERT macros need that. A failed ASSERT leaves only this function, and
// the calling test goes on.
void Fill(Session& session, Inputs* in) {
    in->tensors = session.GetInput();
    ASSERT_EQ(in->tensors.size(), 1u);
    // The size comes from the session and not from the model, so after a Resize the buffer follows
    // the new shape.
    in->data.resize(static_cast<size_t>(in->tensors[0]->GetElementSize()));
    for (size_t i = 0; i < in->data.size(); ++i) {
        in->data[i] = static_cast<float>(i + 1);
    }
    // Bound last, because the resize above may move the vector's storage.
    in->tensors[0]->SetData(in->data.data());
}

// An empty result stands for three things: no such output, more than one, or a tensor without
// data. Tests that need to tell these apart call GetOutput themselves. The tensors are deleted on
// each path.
std::vector<float> OutputValues(Session& session, const std::string& name) {
    std::vector<Tensor*> outputs = session.GetOutput(name);
    if (outputs.size() != 1) {
        for (Tensor* t : outputs) {
            delete t;
        }
        return {};
    }
    std::vector<float> values;
    const auto* data = static_cast<const float*>(outputs[0]->GetData());
    if (data != nullptr) {
        // The values are copied out because deleting the tensor releases the memory that data
        // points to.
        values.assign(data, data + outputs[0]->GetElementSize());
    }
    delete outputs[0];
    return values;
}

TEST_F(SessionTest, RefusesBadArgumentsBeforeReadingTheBytes) {
    const std::vector<uint8_t> model = ChainModel();
    const char* bytes = reinterpret_cast<const char*>(model.data());
    EXPECT_EQ(CreateSession(nullptr, 10, ctx), nullptr);
    EXPECT_EQ(CreateSession(bytes, 0, ctx), nullptr);
    // This is 2^31, one more than a signed 32-bit size can hold. The real buffer is far shorter,
    // so the refusal has to come from the number alone.
    EXPECT_EQ(CreateSession(bytes, 2147483648ULL, ctx), nullptr);
    // A changed copy keeps ctx valid for the check that follows.
    Context badPool = ctx;
    badPool.contextId = 4;
    EXPECT_EQ(CreateSession(bytes, model.size(), badPool), nullptr);
    // A device type of 2 still gives a CPU session.
    Context npu = ctx;
    npu.deviceCtx.type = 2;
    EXPECT_NE(CreateSession(bytes, model.size(), npu), nullptr);
}

TEST_F(SessionTest, KeepsItsOwnCopyOfTheModel) {
    auto model = std::make_unique<std::vector<uint8_t>>(ChainModel());
    auto session = Create(*model, ctx);
    ASSERT_NE(session, nullptr);
    // Overwriting before freeing makes a session that still points at the caller's bytes give
    // wrong results even if the freed memory stays readable.
    std::fill(model->begin(), model->end(), 0xAB);
    model.reset();
    Inputs in;
    Fill(*session, &in);
    ASSERT_EQ(session->Run(in.tensors), 0);
    EXPECT_EQ(OutputValues(*session, "b"), (std::vector<float>{3, 4, 5, 6}));
}

TEST_F(SessionTest, ConsecutiveRunsGiveTheSameOutputs) {
    // The result must not depend on the thread count, so each count gets a session of its own.
    for (int threads : {1, 2, 4}) {
        ctx.threadNum = threads;
        auto session = Create(ChainModel(), ctx);
        ASSERT_NE(session, nullptr);
        Inputs in;
        Fill(*session, &in);
        for (int run = 0; run < 3; ++run) {
            // The inputs are bound once and used for three runs, so a run may neither change nor
            // release them. The outputs are taken after each run, so the next one has to produce
            // new data.
            ASSERT_EQ(session->Run(in.tensors), 0);
            EXPECT_EQ(OutputValues(*session, "b"), (std::vector<float>{3, 4, 5, 6}));
        }
        // Data moved out: a second request before the next run finds none.
        EXPECT_TRUE(OutputValues(*session, "b").empty());
    }
}

TEST_F(SessionTest, InputMismatchesGive102AndTheSessionStaysUsable) {
    auto session = Create(ChainModel(), ctx);
    ASSERT_NE(session, nullptr);
    // Sixteen floats cover the largest tensor below, which has 1 * 2 * 2 * 2 = 8 elements.
    std::vector<float> data(16, 1.0f);
    Tensor wrongShape(DataType_DT_FLOAT, {1, 2, 2, 2}, Format_NCHW, data.data());
    Tensor wrongType(DataType_DT_UINT8, {1, 2, 1, 2}, Format_NCHW, data.data());
    Tensor wrongFormat(DataType_DT_FLOAT, {1, 2, 1, 2}, Format_NHWC, data.data());
    Tensor noData(DataType_DT_FLOAT, {1, 2, 1, 2}, Format_NCHW, nullptr);
    Tensor good(DataType_DT_FLOAT, {1, 2, 1, 2}, Format_NCHW, data.data());
    // Each refused tensor differs from the good one in a single property, so each call exercises
    // one check.
    EXPECT_EQ(session->Run({&wrongShape}), kInputMismatch);
    EXPECT_EQ(session->Run({&wrongType}), kInputMismatch);
    EXPECT_EQ(session->Run({&wrongFormat}), kInputMismatch);
    EXPECT_EQ(session->Run({&noData}), kInputMismatch);
    EXPECT_EQ(session->Run({&good, &good}), kInputMismatch);
    // An empty list has a code of its own and is not reported as a mismatch.
    EXPECT_EQ(session->Run({}), kFailed);
    // The good tensor comes last to show that the refusals left nothing behind. All elements are
    // 1, so two operators give 3.
    EXPECT_EQ(session->Run({&good}), 0);
    EXPECT_EQ(OutputValues(*session, "b"), (std::vector<float>{3, 3, 3, 3}));
    // These tensors live on the stack and share the vector's memory, so they are detached before
    // their destructors run. The one without data needs no such step.
    for (Tensor* t : {&wrongShape, &wrongType, &wrongFormat, &good}) {
        t->SetData(nullptr);
    }
}

TEST_F(SessionTest, OperatorFailureCodePassesUp) {
    auto session = Create(ChainModel(0, 0, {1, 2, 1, 2}, 1), ctx);
    ASSERT_NE(session, nullptr);
    Inputs in;
    Fill(*session, &in);
    // The 7 comes from the operator in mode 1, and Run hands it on unchanged instead of mapping it
    // to a session code.
    EXPECT_EQ(session->Run(in.tensors), 7);
    // The failed run released every tensor: the output comes without data.
    std::vector<Tensor*> outputs = session->GetOutput("b");
    // A known name still gives a tensor after a failed run, only without data, whereas an unknown
    // name gives an empty list.
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0]->GetData(), nullptr);
    delete outputs[0];
    EXPECT_TRUE(session->GetOutput("nothing").empty());
}

TEST_F(SessionTest, ConcurrentCallsAreRefusedWith103) {
    // The blocking state is shared by the whole process, so it is reset before use and again at
    // the end.
    test::ResetBlockedOps();
    auto session = Create(ChainModel(0, 0, {1, 2, 1, 2}, 4), ctx);
    ASSERT_NE(session, nullptr);
    Inputs in;
    Fill(*session, &in);
    int first = -1;
    std::thread runner([&] { first = session->Run(in.tensors); });
    // Without this wait the main thread could enter Run first and the calls below would not meet a
    // busy session.
    test::WaitUntilBlockedOpRuns();
    // Run and Resize can report the busy code; the getters have no code to return and answer with
    // an empty list. These checks are EXPECT and not ASSERT because an early return would destroy
    // a thread that is still joinable, which ends the process.
    EXPECT_EQ(session->Run(in.tensors), kSessionBusy);
    EXPECT_EQ(session->Resize(in.tensors), kSessionBusy);
    EXPECT_TRUE(session->GetOutput("b").empty());
    EXPECT_TRUE(session->GetAllOutput().empty());
    EXPECT_TRUE(session->GetInput().empty());
    // The release has to come before the join, or the join would wait for an operator that cannot
    // finish. The value of first may be read only after the join.
    test::ReleaseBlockedOps();
    runner.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(OutputValues(*session, "b"), (std::vector<float>{3, 4, 5, 6}));
    test::ResetBlockedOps();
}

TEST_F(SessionTest, ResizeChangesTheShapesOfLaterRuns) {
    auto session = Create(ChainModel(), ctx);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Resize({}), kInvalidArgument);
    // Resize looks at the shape alone, so a tensor without data is accepted.
    Tensor wider(DataType_DT_FLOAT, {1, 2, 3, 2}, Format_NCHW, nullptr);
    ASSERT_EQ(session->Resize({&wider}), 0);
    Inputs in;
    // Filled after the resize, so the buffer has 1 * 2 * 3 * 2 = 12 elements. One filled earlier
    // would have only four.
    Fill(*session, &in);
    EXPECT_EQ(in.tensors[0]->GetDims(), (std::vector<int64_t>{1, 2, 3, 2}));
    ASSERT_EQ(session->Run(in.tensors), 0);
    EXPECT_EQ(OutputValues(*session, "b").size(), 12u);
}

TEST_F(SessionTest, BlockedGraphInputsAreConvertedAndFreed) {
    // Three channels fill part of one block of four; five need a second block and are padded to
    // eight.
    for (int channels : {3, 5}) {
        // The graph input is NC4HW4; an NCHW caller tensor is converted into a
        // copy that the run frees, the caller's buffer untouched. The output
        // is NC4HW4 too and comes back as NCHW with its own data.
        auto session = Create(ChainModel(0, Format_NC4HW4, {1, channels, 1, 2}), ctx);
        ASSERT_NE(session, nullptr);
        std::vector<float> data(static_cast<size_t>(channels) * 2);
        std::vector<float> expected;
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<float>(i + 1);
            expected.push_back(data[i] + 2);
        }
        // Kept to show that the operators worked on the converted copy and not on the caller's
        // values.
        const std::vector<float> before = data;
        Tensor nchw(DataType_DT_FLOAT, {1, channels, 1, 2}, Format_NCHW, data.data());
        ASSERT_EQ(session->Run({&nchw}), 0);
        nchw.SetData(nullptr);
        EXPECT_EQ(data, before);
        std::vector<Tensor*> outputs = session->GetOutput("b");
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0]->GetFormat(), Format_NCHW);
        EXPECT_EQ(outputs[0]->GetDims(), (std::vector<int64_t>{1, channels, 1, 2}));
        const auto* values = static_cast<const float*>(outputs[0]->GetData());
        EXPECT_EQ(std::vector<float>(values, values + data.size()), expected);
        delete outputs[0];
        // An NC4HW4 caller buffer is bound as it is and stays the caller's.
        auto blocked = std::make_unique<std::vector<float>>(8 * 2, 1.0f);
        // The buffer has room for 8 * 2 = 16 floats, which is exact for five channels and more
        // than the 4 * 2 = 8 that three channels need.
        Tensor c4(DataType_DT_FLOAT, {1, channels, 1, 2}, Format_NC4HW4, blocked->data());
        ASSERT_EQ(session->Run({&c4}), 0);
        c4.SetData(nullptr);
        // Reading the buffer after the run shows that it was neither freed nor written to.
        EXPECT_EQ((*blocked)[7], 1.0f);
        // The expected size is the plain element count, so the padding of the blocks must be gone
        // from the output.
        EXPECT_EQ(OutputValues(*session, "b"), std::vector<float>(data.size(), 3.0f));
    }
}

TEST_F(SessionTest, InputsNotMarkedConstantStayTheCallers) {
    // A graph input whose table does not carry the constant mark: its
    // consumer must not release the caller's buffer after running.
    ModelBuilder b;
    b.NewSubGraph();
    // Empty dims make a scalar with one element.
    const uint32_t in = b.AddInput({});
    (*b.Current().tensors)[in].refCount = 0;
    const uint32_t out = b.AddTensor();
    b.AddOp("a", test::kTestOpType, {in}, {out});
    b.MarkOutput(out);
    auto session = Create(b.Finish(), ctx);
    ASSERT_NE(session, nullptr);
    auto data = std::make_unique<float>(4.0f);
    Tensor scalar(DataType_DT_FLOAT, {}, Format_NCHW, data.get());
    // The second run reads the same buffer again, so a release during the first would show here.
    // One operator turns 4 into 5.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(session->Run({&scalar}), 0);
        EXPECT_EQ(OutputValues(*session, "a"), (std::vector<float>{5.0f}));
    }
    scalar.SetData(nullptr);
}

// SetUp leaves cpuBindMode at 0. Both calls must return, and the session must still run
// afterwards.
TEST_F(SessionTest, BindThreadWithModeZeroDoesNothing) {
    auto session = Create(ChainModel(), ctx);
    ASSERT_NE(session, nullptr);
    session->BindThread(true);
    session->BindThread(false);
    Inputs in;
    Fill(*session, &in);
    EXPECT_EQ(session->Run(in.tensors), 0);
}

// ---- buffers that do not verify ----------------------------------------------

std::vector<uint8_t> WithRootOffset(std::vector<uint8_t> buf, uint32_t offset) {
    // A FlatBuffer starts with the 32-bit offset of its root table. The buffer is taken by value,
    // so the model passed in stays intact for the other cases.
    std::memcpy(buf.data(), &offset, 4);
    return buf;
}

TEST_F(SessionTest, BuffersThatDoNotVerify) {
    const std::vector<uint8_t> model = ChainModel();
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    // The first three cut the buffer at different depths, and the other four keep all bytes but
    // send the reader to a wrong root: to zero, to an offset with the sign bit set, to the end of
    // the buffer, and to an address that is not a multiple of four.
    std::vector<Case> cases = {
        {"FourBytes", std::vector<uint8_t>(model.begin(), model.begin() + 4)},
        {"Truncated", std::vector<uint8_t>(model.begin(), model.begin() + static_cast<long>(model.size() / 2))},
        {"TruncatedToThreeQuarters",
         std::vector<uint8_t>(model.begin(), model.begin() + static_cast<long>(model.size() * 3 / 4))},
        {"RootOffsetZero", WithRootOffset(model, 0)},
        {"RootOffsetTopBit", WithRootOffset(model, 0x80000010u)},
        {"RootOffsetAtLength", WithRootOffset(model, static_cast<uint32_t>(model.size()))},
        {"RootOffsetUnaligned", WithRootOffset(model, 6)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Create(c.bytes, ctx), nullptr) << c.label;
    }
}

TEST_F(SessionTest, AttributeTypesAbove120DoNotVerify) {
    // 121 is the first number above OpT_MAX, and 255 is the largest that fits the byte.
    for (int type : {121, 200, 255}) {
        ModelBuilder b = ModelBuilder();
        b.NewSubGraph();
        const uint32_t in = b.AddInput({1});
        const uint32_t out = b.AddTensor();
        // The callback returns a null offset, so no attribute table is written for the type.
        b.AddOp("a", static_cast<uint8_t>(type), {in}, {out}, 0, [](flatbuffers::FlatBufferBuilder&) {
            return flatbuffers::Offset<void>(0);
        });
        EXPECT_EQ(Create(b.Finish(), ctx), nullptr) << type;
    }
    // Type 0 with a table present verifies (and then has no creator).
    ModelBuilder b;
    b.NewSubGraph();
    const uint32_t in = b.AddInput({1});
    const uint32_t out = b.AddTensor();
    b.AddOp("a", 0, {in}, {out}, 0, test::EmptyAttr(OpT_Concat));
    std::vector<uint8_t> model = b.Finish();
    EXPECT_TRUE(VerifyModelBuffer(model.data(), model.size()));
}

TEST_F(SessionTest, BufferSizesTheVerifierCannotTakeAreRefused) {
    const std::vector<uint8_t> model = ChainModel();
    // Only the size is looked at: nothing past the real buffer is read.
    EXPECT_FALSE(VerifyModelBuffer(model.data(), 2147483647u));
    // A null pointer with a plausible size is refused as well.
    EXPECT_FALSE(VerifyModelBuffer(nullptr, model.size()));
    EXPECT_TRUE(VerifyModelBuffer(model.data(), model.size()));
}

TEST_F(SessionTest, MoreThanAMillionTablesDoNotVerify) {
    // The first count leaves ten tables below the million for those around it; the second exceeds
    // it by itself.
    for (size_t extra : {size_t{999990}, size_t{1000010}}) {
        // One tensor with that many quantisation tables, plus the few tables
        // around it (graph, sub-graph, two operators, their attributes, ...).
        ModelBuilder b;
        b.NewSubGraph();
        const uint32_t in = b.AddInput({1});
        const uint32_t out = b.AddTensor();
        b.AddOp("a", test::kTestOpType, {in}, {out});
        b.MarkOutput(out);
        (*b.Current().tensors)[out].quant.assign(extra, test::QuantSpec{});
        const std::vector<uint8_t> model = b.Finish();
        EXPECT_EQ(VerifyModelBuffer(model.data(), model.size()), extra < 1000000) << extra;
    }
}

TEST_F(SessionTest, StringWithoutTerminatorDoesNotVerify) {
    std::vector<uint8_t> model = ChainModel();
    // The graph name "model" is followed by its zero; overwrite it.
    const char name[] = "model";
    // The search covers the five letters without the terminator, so it + 5 is the byte behind the
    // name.
    auto it = std::search(model.begin(), model.end(), name, name + 5);
    ASSERT_NE(it, model.end());
    // If the layout differed, the test would stop here instead of damaging some other byte.
    ASSERT_EQ(*(it + 5), 0);
    *(it + 5) = 'x';
    EXPECT_FALSE(VerifyModelBuffer(model.data(), model.size()));
}

}  // namespace
}  // namespace core_session_test
}  // namespace tessaloom::predict
