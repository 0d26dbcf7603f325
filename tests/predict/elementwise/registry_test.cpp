/*
 * Looks up a creator for each listed operator type in the filled registry and reports the name of
 * any type that has none.
 */
#include <gtest/gtest.h>

#include "predict/elementwise/op_test_util.h"

namespace tessaloom::predict::test {
namespace elementwise_registry_test {
namespace {

// Every operator type of the library has a creator once the registry is filled.
TEST(ElementwiseRegistry, EveryTypeIsRegistered) {
    const OpT types[] = {
        OpT_SoftMax, OpT_Activation, OpT_FusedBatchNorm, OpT_CaffeBatchNorm, OpT_BiasAdd, OpT_Resize,
        OpT_DetectionPostProcess, OpT_Scale, OpT_Eltwise, OpT_Add, OpT_Sub, OpT_Power, OpT_Mul, OpT_RealDiv,
        OpT_Maximum, OpT_Minimum, OpT_CaffePReLU, OpT_LeakyReLU, OpT_ArgMax, OpT_ArgMin, OpT_Exp, OpT_Rsqrt,
        OpT_Cast, OpT_LessEqual, OpT_Floor, OpT_Abs, OpT_Cos, OpT_Sin, OpT_Sqrt, OpT_Square, OpT_Log, OpT_TopK,
        OpT_AddN, OpT_Ceil, OpT_FloorDiv, OpT_FloorMod, OpT_LocalResponseNormalization, OpT_Reduce, OpT_Round,
        OpT_LogicalAnd, OpT_LogicalOr, OpT_LogicalNot, OpT_SquaredDifference, OpT_Pow,
    };
    // The count guards the list itself: a type dropped from the array would otherwise go untested
    // without a failure. It has to change together with the list.
    EXPECT_EQ(std::size(types), 44u);
    for (OpT type : types) {
        // EXPECT rather than ASSERT lets one run name all the missing types.
        EXPECT_NE(CreatorOf(type), nullptr) << EnumNameOpT(type);
    }
}

}  // namespace
}  // namespace elementwise_registry_test
}  // namespace tessaloom::predict::test
