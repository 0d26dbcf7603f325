// The image container, its aligned allocator and the library's exceptions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "VynImageTestUtil.h"
#include "zxing/imageoperation/customcv/include/core.h"

namespace vyn_core_test {

using vyn::Mat_;
using vyn::Rect;
typedef Mat_<unsigned char, 1> Grey;
typedef Mat_<float, 1> FloatImg;

// ---------------------------------------------------------------- allocator

TEST(VynAlloc, BlocksAreAlignedAndCarryTheirRawAddressJustBelow) {
    // The sizes sit on both sides of the 16-byte boundary and include 0, which must still yield a
    // real block that can be freed.
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(15), size_t(16), size_t(17), size_t(1000), size_t(65537)}) {
        void* p = vyn::fastMalloc(n);
        ASSERT_NE(p, nullptr) << n;
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        EXPECT_EQ(a % 16, 0u) << n;
        // The slot just below the aligned address stores the address that the system allocator
        // returned; fastFree needs it to release the block.
        const uintptr_t raw = reinterpret_cast<uintptr_t>(static_cast<void**>(p)[-1]);
        // At least 8 bytes are needed for that slot, and rounding up to 16 adds at most 15 more,
        // hence 8 to 23. A raw address ending in hex 9 shows the upper limit: 9 + 8 = 17 rounds up
        // to 32, which is 23 away.
        EXPECT_GE(a - raw, 8u) << n;
        EXPECT_LE(a - raw, 23u) << n;
        if (n > 0) std::memset(p, 0xAB, n);  // the whole block is usable
        vyn::fastFree(p);
    }
}

TEST(VynAlloc, FreeOfNullDoesNothingAndCvFreeIsTheSame) {
    EXPECT_NO_THROW(vyn::fastFree(nullptr));
    void* p = vyn::fastMalloc(10);
    // cvFree_ accepts a fastMalloc block, so the two names can be used for the same memory.
    EXPECT_NO_THROW(vyn::cvFree_(p));
}

TEST(VynAlloc, FreeRefusesAPointerWhoseHeaderFailsTheCheck) {
    // Stack memory with the alignment of a real block. p sits in the middle so that headers can
    // point both below and above it without leaving the array.
    alignas(16) unsigned char block[128] = {};
    void* p = block + 64;
    // Header more than 24 bytes below, at the pointer itself, and above it:
    // each throws and nothing is handed to the system allocator (ASan would
    // report a bad free otherwise).
    for (unsigned char* raw : {block + 32, block + 64, block + 72}) {
        // Overwrites the slot that fastFree reads. The three values give distances of 32, 0 and -8
        // bytes, none of which fastMalloc can produce.
        static_cast<void**>(p)[-1] = raw;
        EXPECT_THROW(vyn::fastFree(p), vyn::VYNAssertException);
    }
}

TEST(VynAlloc, HugeRequestReturnsNullAndTheContainerThrows) {
    // The message goes to stderr, so it is captured for the check. GetCapturedStderr also ends the
    // capture and must be called before another one starts.
    testing::internal::CaptureStderr();
    // Only 8 bytes remain below the size_t limit, too few for the header and alignment padding.
    // fastMalloc reports failure with null and a message, not with an exception, so its direct
    // callers have to test the result.
    void* p = vyn::fastMalloc(std::numeric_limits<size_t>::max() - 8);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(err.find("failed to allocate"), std::string::npos);
    // A row step beyond the 32-bit field is refused before anything is allocated.
    EXPECT_THROW((Mat_<double, 1>(1, std::numeric_limits<int>::max() / 4)), vyn::VYNAssertException);
}

// ---------------------------------------------------------------- exceptions

TEST(VynExceptions, TextsAndBaseClass) {
    // Caught through std::exception, so callers can handle both library exceptions without naming
    // their types, and the texts are fixed.
    try {
        throw vyn::VYNAssertException();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "VYN Assert!");
    }
    try {
        throw vyn::VYNErrorException();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "VYN error!");
    }
    bool thrown = false;
    try {
        // A false condition throws rather than ending the process; the refusals tested throughout
        // this suite depend on that.
        VYN_ASSERT(1 + 1 == 3);
    } catch (const vyn::VYNAssertException&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
}

// ---------------------------------------------------------------- construction

TEST(VynMat, DefaultIsEmpty) {
    Grey m;
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.cols, 0);
    // Reads 0 although the type has one channel: the field describes the storage held, not the
    // template argument.
    EXPECT_EQ(m.channels, 0);
    EXPECT_EQ(m.step, 0);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_FALSE(m.allocated);
    EXPECT_EQ(m.datastart, nullptr);
    EXPECT_EQ(m.dataend, nullptr);
    EXPECT_TRUE(m.empty());
}

TEST(VynMat, SizedConstructorIsDenseOwningAndAligned) {
    Mat_<short, 2> m(3, 5);
    EXPECT_EQ(m.rows, 3);
    EXPECT_EQ(m.cols, 5);
    EXPECT_EQ(m.channels, 2);
    // The step is in bytes: 5 columns * 2 channels * 2 bytes = 20. The rows follow each other
    // without padding, so the block ends 3 * 20 bytes after its start.
    EXPECT_EQ(m.step, 5 * 2 * 2);
    EXPECT_TRUE(m.allocated);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.data) % 16, 0u);
    EXPECT_EQ(m.datastart, reinterpret_cast<unsigned char*>(m.data));
    EXPECT_EQ(m.dataend, m.datastart + 3 * 20);
}

TEST(VynMat, NonPositiveSidesThrow) {
    EXPECT_THROW(Grey(0, 5), vyn::VYNAssertException);
    EXPECT_THROW(Grey(5, -1), vyn::VYNAssertException);
    // The cast selects the constructor that wraps memory. The sides are checked there too, even
    // when the pointer is null.
    EXPECT_THROW(Grey(0, 5, static_cast<unsigned char*>(nullptr)), vyn::VYNAssertException);
}

TEST(VynMat, FillConstructorSetsEveryElement) {
    // The third argument 0 is a fill value here, not a null pointer to wrap.
    Grey black(3, 4, 0);
    FloatImg ones(2, 3, 1);
    Mat_<double, 1> m(2, 3, 0.5);
    EXPECT_EQ(vyntest::pixels(black), std::vector<unsigned char>(12, 0));
    EXPECT_EQ(vyntest::pixels(ones), std::vector<float>(6, 1.f));
    EXPECT_EQ(m.at(1, 2), 0.5);
}

TEST(VynMat, WrappingConstructorNeverFreesTheCallersMemory) {
    unsigned char buf[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    {
        // The inner scope makes the destructor run before buf is read again. allocated is false,
        // and that flag keeps the destructor from freeing memory it does not own.
        Grey w(3, 4, buf);
        EXPECT_FALSE(w.allocated);
        EXPECT_EQ(w.data, buf);
        EXPECT_EQ(w.dataend, buf + 12);
        EXPECT_EQ(w.at(2, 3), 12);
    }
    EXPECT_EQ(buf[0], 1);  // still ours after the destructor
    // Valid sides with a null pointer give an empty image and no exception, unlike the zero side
    // tested above.
    Grey n(2, 2, static_cast<unsigned char*>(nullptr));
    EXPECT_TRUE(n.empty());
}

TEST(VynMat, ViewSharesTheBlockAndOutOfRangeRectThrows) {
    Grey m = vyntest::fromRows<unsigned char>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // The rectangle is x, y, width, height, so the view starts at the 5. It keeps the parent's
    // step and block limits, which adjustROI relies on later, and it owns nothing, so the parent
    // must outlive it.
    Grey v(m, Rect(1, 1, 2, 2));
    EXPECT_FALSE(v.allocated);
    EXPECT_EQ(v.step, m.step);
    EXPECT_EQ(v.datastart, m.datastart);
    EXPECT_EQ(v.dataend, m.dataend);
    EXPECT_EQ(vyntest::pixels(v), (std::vector<unsigned char>{5, 6, 8, 9}));
    v.at(0, 0) = 50;
    EXPECT_EQ(m.at(1, 1), 50);
    // Column 2 plus width 2 gives 4, one beyond the three columns.
    EXPECT_THROW(Grey(m, Rect(2, 2, 2, 2)), vyn::VYNAssertException);
    EXPECT_THROW(Grey(m, Rect(-1, 0, 1, 1)), vyn::VYNAssertException);
}

TEST(VynMat, CopyAndMoveKeepOwnershipUnique) {
    Grey a = vyntest::fromRows<unsigned char>({{1, 2}, {3, 4}});
    Grey b(a);
    EXPECT_NE(b.data, a.data);
    EXPECT_TRUE(b.allocated);
    EXPECT_EQ(vyntest::pixels(b), vyntest::pixels(a));
    // The address is saved before the move because a is empty afterwards. Leaving the source
    // without a block means that one destructor frees the memory, not two.
    unsigned char* block = a.data;
    Grey c(std::move(a));
    EXPECT_EQ(c.data, block);
    EXPECT_TRUE(c.allocated);
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(a.allocated);
}

// ---------------------------------------------------------------- assignment

TEST(VynMat, AssigningEmptyReleasesTheBlock) {
    Grey m(4, 4, 7);
    // Assigning an empty image is a way to free the memory; the old shape does not survive.
    m = Grey();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.rows, 0);
    EXPECT_FALSE(m.allocated);
}

TEST(VynMat, AssignmentReusesAnOwnedBlockOfTheSameByteSize) {
    Grey src = vyntest::randomBytes(4, 4, 1);
    // 2 x 8 and 4 x 4 both take 16 bytes, so no new allocation is needed. Shape and step still
    // come from the source: the step goes from 8 to 4.
    Grey owning(2, 8, 0);
    unsigned char* block = owning.data;
    owning = src;
    EXPECT_EQ(owning.data, block);
    EXPECT_EQ(owning.rows, 4);
    EXPECT_EQ(owning.cols, 4);
    EXPECT_EQ(owning.step, 4);
    EXPECT_EQ(vyntest::pixels(owning), vyntest::pixels(src));
}

TEST(VynMat, AssignmentToAWrapperTakesANewBlockAndLeavesTheWrappedMemory) {
    Grey src = vyntest::randomBytes(4, 4, 2);
    std::vector<unsigned char> mem(16, 0xEE);
    // The byte size matches here too, but the block belongs to the caller, so assignment detaches
    // from it. copyTo behaves differently: it writes into a wrapped destination of the right size.
    Grey wrap(2, 8, mem.data());
    wrap = src;
    EXPECT_NE(wrap.data, mem.data());
    EXPECT_TRUE(wrap.allocated);
    EXPECT_EQ(mem, std::vector<unsigned char>(16, 0xEE));
    EXPECT_EQ(vyntest::pixels(wrap), vyntest::pixels(src));
}

// Mended: a view is copied row by row through its step (reading rows * step
// contiguous bytes from a view gives other pixels and can leave the block).
TEST(VynMat, AssigningAViewCopiesItsOwnPixels) {
    Grey big = vyntest::randomBytes(5, 6, 3);
    // The view starts at byte 2 * 6 + 3 = 15 of 30. Three steps of 6 from there would end at 33,
    // beyond the block, which is why this corner is used. The copy is dense, with step 3.
    Grey view(big, Rect(3, 2, 3, 3));  // bottom-right corner
    Grey copy;
    copy = view;
    EXPECT_EQ(copy.rows, 3);
    EXPECT_EQ(copy.cols, 3);
    EXPECT_EQ(copy.step, 3);
    EXPECT_EQ(vyntest::pixels(copy), vyntest::pixels(view));
}

// ---------------------------------------------------------------- copyTo

TEST(VynMat, CopyToRectangles) {
    Grey m = vyntest::fromRows<unsigned char>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    Grey whole;
    // A rectangle of four zeros stands for the whole image and not for an empty area.
    m.copyTo(whole, Rect(0, 0, 0, 0));
    EXPECT_EQ(vyntest::pixels(whole), vyntest::pixels(m));
    EXPECT_NE(whole.data, m.data);

    Grey part;
    m.copyTo(part, Rect(1, 1, 2, 2));
    EXPECT_EQ(part.rows, 2);
    EXPECT_EQ(part.cols, 2);
    // The copy is packed: its step is its own width of 2, not the source's 3.
    EXPECT_EQ(part.step, 2);
    EXPECT_EQ(vyntest::pixels(part), (std::vector<unsigned char>{5, 6, 8, 9}));

    EXPECT_THROW(m.copyTo(part, Rect(2, 2, 2, 2)), vyn::VYNAssertException);
    // Zero width and height alone do not mean the whole image; with a negative x the rectangle is
    // still checked and refused.
    EXPECT_THROW(m.copyTo(part, Rect(-1, 0, 0, 0)), vyn::VYNAssertException);

    // An empty source empties the destination instead of leaving its old pixels in place.
    Grey empty, dst(3, 3, 1);
    empty.copyTo(dst);
    EXPECT_TRUE(dst.empty());
}

TEST(VynMat, CopyToWritesIntoAWrappedDestinationOfTheSameSize) {
    Grey m = vyntest::fromRows<unsigned char>({{1, 2}, {3, 4}});
    std::vector<unsigned char> mem(4, 0);
    // Wrapping lets a caller receive the pixels in its own buffer. The shape has to match for the
    // data pointer to stay as it is.
    Grey wrap(2, 2, mem.data());
    m.copyTo(wrap);
    EXPECT_EQ(wrap.data, mem.data());
    EXPECT_EQ(mem, (std::vector<unsigned char>{1, 2, 3, 4}));
}

// Mended: copying from a view and into a view both go row by row.
TEST(VynMat, CopyToRespectsTheStepOfViewsOnBothSides) {
    Grey big = vyntest::randomBytes(6, 7, 4);
    // The view starts at byte 3 * 7 + 4 = 25 of 42, so three full steps of 7 would reach 46.
    Grey srcView(big, Rect(4, 3, 3, 3));  // bottom-right: rows*step bytes would leave the block
    Grey dense;
    srcView.copyTo(dense);
    EXPECT_EQ(vyntest::pixels(dense), vyntest::pixels(srcView));

    Grey canvas(5, 5, 0);
    Grey dstView(canvas, Rect(1, 1, 3, 3));
    dense.copyTo(dstView);
    // The sizes match, so the view is written in place and the pixels arrive in canvas.
    EXPECT_EQ(dstView.data, canvas.ptr(1) + 1);  // still a view of canvas
    EXPECT_EQ(vyntest::pixels(dstView), vyntest::pixels(srcView));
    EXPECT_EQ(canvas.at(0, 0), 0);
    EXPECT_EQ(canvas.at(4, 4), 0);
    // The pixel just right of the view's first row. Writing nine bytes in one run from (1, 1)
    // would overwrite it, so it must still hold 0.
    EXPECT_EQ(canvas.at(1, 4), 0);
}

TEST(VynMat, CopyToItselfWithARectangle) {
    Grey m = vyntest::fromRows<unsigned char>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Source and destination are one object, and the result is smaller than the old image. The
    // selected pixels have to be read before the old block is released or overwritten.
    m.copyTo(m, Rect(0, 1, 2, 2));
    EXPECT_EQ(vyntest::pixels(m), (std::vector<unsigned char>{4, 5, 7, 8}));
}

TEST(VynMat, FloatCopyIsBitExact) {
    FloatImg m(2, 2);
    m.at(0, 0) = -0.f;
    m.at(0, 1) = std::numeric_limits<float>::quiet_NaN();
    m.at(1, 0) = 1e-40f;
    m.at(1, 1) = -3.5f;
    FloatImg c;
    m.copyTo(c);
    // Compared as bits because NaN is unequal to itself and -0 equals 0, so a comparison by value
    // would fail on one and miss a change in the other. The tiny 1e-40 would reveal a copy that
    // flushes subnormal numbers to zero.
    EXPECT_EQ(vyntest::bits(c), vyntest::bits(m));
}

// ---------------------------------------------------------------- convertTo

TEST(VynMat, ConvertToBytesRoundsHalfAwayAndSaturates) {
    FloatImg f = vyntest::fromRows<float>({{2.5f, -0.5f, 255.4f, 300.f, -3.f, 127.49f}});
    // Replaces the -3 in the list with NaN, which must become 0.
    f.at(0, 4) = std::numeric_limits<float>::quiet_NaN();
    Grey g;
    f.convertTo(g, 1.0, vyn::Scalar(0));
    // 2.5 gives 3, where rounding half to even would give 2. -0.5 rounds to -1 and is clamped to
    // 0, and 300 is clamped to 255.
    EXPECT_EQ(vyntest::pixels(g), (std::vector<unsigned char>{3, 0, 255, 255, 0, 127}));
}

TEST(VynMat, ConvertToAppliesScaleThenShiftOfTheFirstComponent) {
    Grey g = vyntest::fromRows<unsigned char>({{0, 10, 255}});
    FloatImg f;
    // Each result is value * 0.5 + 1, so 255 gives 128.5. The three values of 100 belong to
    // further channels and must have no effect on a one-channel image.
    g.convertTo(f, 0.5, vyn::Scalar(1.0, 100.0, 100.0, 100.0));
    EXPECT_EQ(vyntest::pixels(f), (std::vector<float>{1.f, 6.f, 128.5f}));
    Mat_<double, 1> d;
    // Without a shift argument the values are just scaled: 128.5 becomes 257.
    f.convertTo(d, 2.0);
    EXPECT_EQ(vyntest::pixels(d), (std::vector<double>{2.0, 12.0, 257.0}));
    Mat_<int, 1> i = vyntest::fromRows<int>({{-7, 3}});
    FloatImg fi;
    i.convertTo(fi, 1.0, vyn::Scalar(0.25));
    EXPECT_EQ(vyntest::pixels(fi), (std::vector<float>{-6.75f, 3.25f}));
}

TEST(VynMat, ConvertToWritesIntoAWrappedDestinationWithTheSameElementCount) {
    Mat_<double, 1> src = vyntest::fromRows<double>({{1, 2, 3}, {4, 5, 6}});
    double mem[6] = {0};
    // Six elements on both sides are enough to keep the caller's memory. The header takes the
    // source's 2 x 3 shape, and the image still does not own the block.
    Mat_<double, 1> wrapped(3, 2, mem);  // same count, other shape
    src.convertTo(wrapped, 1.0);
    EXPECT_EQ(wrapped.data, mem);
    EXPECT_EQ(wrapped.rows, 2);
    EXPECT_EQ(wrapped.cols, 3);
    EXPECT_EQ(mem[5], 6.0);
    EXPECT_FALSE(wrapped.allocated);
}

TEST(VynMat, ConvertToReallocatesForAnotherSizeAndReadsViewsThroughTheirStep) {
    FloatImg big = vyntest::randomFloats(4, 5, 5, 0.f, 200.f);
    FloatImg view(big, Rect(2, 1, 3, 3));
    // One element cannot hold nine, so a new block is taken. The loop reads through at, which
    // honours the view's step, and so compares the right source pixels.
    Grey g(1, 1, 0);
    view.convertTo(g);
    EXPECT_EQ(g.rows, 3);
    EXPECT_EQ(g.cols, 3);
    EXPECT_TRUE(g.allocated);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(g.at(r, c), vyn::saturateCast<unsigned char>(view.at(r, c)));
}

TEST(VynMat, ConvertToMoreThanFourChannelsThrows) {
    // The shift is a Scalar with four components, so a fifth channel would have none; the call is
    // refused.
    Mat_<float, 5> m(1, 1, 0);
    Mat_<double, 5> d;
    EXPECT_THROW(m.convertTo(d), vyn::VYNAssertException);
}

// ---------------------------------------------------------------- adjustROI

TEST(VynMat, AdjustRoiGrowsOnlyWhereTheBlockHasRoom) {
    Grey big = vyntest::randomBytes(5, 6, 6);
    Grey v(big, Rect(0, 0, 2, 2));
    // The arguments are top, bottom, left and right, and positive values grow the view. At the
    // top-left corner there is no room above or to the left, so it grows by just one row and one
    // column, to 3 x 3.
    v.adjustROI(1, 1, 1, 1);
    EXPECT_EQ(v.data, big.data);
    EXPECT_EQ(v.rows, 3);
    EXPECT_EQ(v.cols, 3);

    Grey whole(big, Rect(0, 0, 6, 5));
    whole.adjustROI(1, 1, 1, 1);
    EXPECT_EQ(whole.rows, 5);
    EXPECT_EQ(whole.cols, 6);
    EXPECT_EQ(whole.data, big.data);

    Grey mid(big, Rect(2, 2, 2, 2));
    // Rows 2 to 3 become row 3 up to the last row, 4, because growing by 5 is cut at the block's
    // end. Columns 2 to 3 become 1 to 2. The view thus starts at row 3, column 1, and no pixel is
    // copied.
    mid.adjustROI(-1, 5, 1, -1);  // shrink top and right, grow left and bottom (clamped)
    EXPECT_EQ(mid.data, big.ptr(3) + 1);
    EXPECT_EQ(mid.rows, 2);
    EXPECT_EQ(mid.cols, 2);
    EXPECT_EQ(mid.step, big.step);
    EXPECT_FALSE(mid.allocated);
}

TEST(VynMat, AnOwnerMovedByAdjustRoiStaysSafe) {
    Grey m(4, 4, 1);
    m.adjustROI(-1, 0, -1, 0);
    EXPECT_EQ(m.rows, 3);
    // One row of 4 bytes plus one column puts data 5 bytes into the block. From here on data is
    // not the address that was allocated; datastart is.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(m.data), m.datastart + 5);
    // Same byte count (3 rows * step 4 = 12) but 12 bytes from data would run
    // past the block: a new block is taken instead.
    Grey src = vyntest::randomBytes(2, 6, 8);
    m = src;
    EXPECT_EQ(vyntest::pixels(m), vyntest::pixels(src));
    // The replacement block starts at its first pixel again, so the old offset of 5 is gone.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(m.data), m.datastart);
    Grey n(4, 4, 1);
    n.adjustROI(-1, 0, -1, 0);
    n.release();  // frees the block start, not data (ASan checks)
    EXPECT_TRUE(n.empty());
}

}  // namespace vyn_core_test
