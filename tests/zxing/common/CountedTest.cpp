/*
 * Checks how reference-counted objects live and die under Ref and ArrayRef handles, and how
 * SmartArray and String treat sizes and bounds. Probe records its destruction in static members,
 * which can still be read once the object is gone. Those statics are shared, so a test that checks
 * the number destroyed sets it to zero first.
 */
#include <gtest/gtest.h>

#include "zxing/common/Array.h"
#include "zxing/common/Counted.h"
#include "zxing/common/Exception.h"
#include "zxing/common/String.h"

namespace common_counted_test {

using namespace zxing;

namespace {

struct Probe : Counted {
    static int destroyed;
    static int32_t countSeenAtDestruction;
    ~Probe() override {
        ++destroyed;
        // Reading the count inside the destructor shows that the marker is written before
        // destruction begins.
        countSeenAtDestruction = count();
    }
};
int Probe::destroyed = 0;
int32_t Probe::countSeenAtDestruction = 0;

}  // namespace

TEST(Counted, HandlesCountAndDeleteOnceWithMarker) {
    Probe::destroyed = 0;
    // A new object starts at zero; the first Ref raises the count to one and takes over ownership.
    auto* p = new Probe();
    EXPECT_EQ(p->count(), 0);
    {
        Ref<Probe> a(p);
        EXPECT_EQ(p->count(), 1);
        Ref<Probe> b(a);
        EXPECT_EQ(p->count(), 2);
        a = a;  // self-assignment keeps the object
        b = a;  // same object
        EXPECT_EQ(p->count(), 2);
        EXPECT_EQ(Probe::destroyed, 0);
    }
    EXPECT_EQ(Probe::destroyed, 1);
    EXPECT_EQ(Probe::countSeenAtDestruction, Counted::kDeadMarker);
}

TEST(ArrayRef, CountConstructorValueInitialises) {
    ArrayRef<char> bytes(0);
    // empty() asks whether the handle holds an array, not whether the array has elements.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size(), 0);

    ArrayRef<int> ints(4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ints[i], 0);

    ArrayRef<Ref<Probe>> probes(3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(probes[i].empty());

    EXPECT_THROW(ArrayRef<int>(-1), std::length_error);
}

TEST(ArrayRef, LastHandleReleasesElements) {
    Probe::destroyed = 0;
    Ref<Probe> kept(new Probe());
    {
        ArrayRef<Ref<Probe>> arr(2);
        // The array becomes the only owner of this probe, while kept also owns the other, so just
        // one dies with the array.
        arr[0] = Ref<Probe>(new Probe());
        arr[1] = kept;
        ArrayRef<Ref<Probe>> shared = arr;
        EXPECT_EQ(shared.size(), 2);
    }
    EXPECT_EQ(Probe::destroyed, 1);
    EXPECT_EQ(kept->count(), 1);
}

TEST(SmartArray, ZeroedAndRangeChecked) {
    SmartArray<char> one(1);
    EXPECT_EQ(one[0], 0);

    SmartArray<int> ten(10);
    ten[9] = 7;
    EXPECT_EQ(ten[9], 7);
    EXPECT_THROW(ten[10], zxing::Exception);
    EXPECT_THROW(ten[-1], zxing::Exception);

    // Unlike ArrayRef, SmartArray refuses a size of zero.
    EXPECT_THROW(SmartArray<int>(0), std::bad_alloc);
    EXPECT_THROW(SmartArray<float>(-5), std::bad_alloc);

    SmartArray<int> copy = ten;
    EXPECT_EQ(copy.data(), ten.data());
}

TEST(String, SubstringSizeAndSignedBytes) {
    Ref<String> s(new String(std::string("abc")));
    EXPECT_EQ(s->size(), 3);
    EXPECT_EQ(s->length(), 3);
    EXPECT_EQ(s->substring(3)->getText(), "");
    EXPECT_EQ(s->substring(1)->getText(), "bc");
    EXPECT_THROW(s->substring(4), std::out_of_range);

    Ref<String> high(new String(std::string("\xC8")));
    // Byte C8 reads as -56 through a signed char, so it needs a cast before use as an index.
    EXPECT_LT(high->charAt(0), 0);
    high->append('x');
    high->append(std::string("yz"));
    EXPECT_EQ(high->getText(), "\xC8xyz");
}

}  // namespace common_counted_test
