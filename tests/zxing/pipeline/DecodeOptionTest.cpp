/*
 * Checks how the options of a decode request become the settings the pipeline runs with, and how
 * the pipeline's clock can be pinned. An option carries size, format mask, rotation, photo flag
 * and frame count; the set-up turns these into static flags and hints of DecodeMultiCodes. Those
 * statics outlive a test, so a request is started as a reset followed by the set-up, and the tests
 * look at the statics afterwards. The clock is process-wide too: a test that fixes the time has to
 * clear it again, or later readings stay frozen.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <type_traits>

#include "zxing/DecodeMultiCodes.h"
#include "zxing/PipelineClock.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/ResultPointCallback.h"

namespace pipeline_decode_option_test {

using namespace zxing;

namespace {

// An option already built by the constructor under test, next to the field values it should hold.
struct OptionCase {
    const char* name;
    ScanAlgDecodeOption option;
    int width, height, mask;
    bool rotate90, photo;
};

// Does nothing when called: the hints test only compares its address.
class NullCallback : public ResultPointCallback {
public:
    void pointFound(const ResultPoint&) override {}
};

// The reset has to come first, so that flags raised by the request before are down when the set-up
// applies this option.
void startRequest(const Ref<ScanAlgDecodeOption>& option) {
    DecodeMultiCodes::resetConfig();
    DecodeMultiCodes::setConfig(option);
}

// Calendar fields to a clock time, with no time zone involved: sys_days counts days from the 1970
// epoch in UTC. The cast brings the millisecond sum to the system clock's own tick.
std::chrono::system_clock::time_point utc(int year, int month, int day, int h, int m, int s, int ms) {
    using namespace std::chrono;
    const sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                      std::chrono::day{static_cast<unsigned>(day)}};
    return time_point_cast<system_clock::duration>(d + hours{h} + minutes{m} + seconds{s} + milliseconds{ms});
}

// Runs the body with the process time zone set to UTC, restoring it after.
class UtcZone {
public:
    UtcZone() {
        const char* old = std::getenv("TZ");
        // Copied, because the setenv below may invalidate the pointer getenv returned.
        if (old) saved = old;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ for its local time conversions.
        tzset();
    }
    ~UtcZone() {
        // An unset TZ is removed again rather than set to an empty string, as the two can select
        // different zones.
        if (saved) setenv("TZ", saved->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all.
    std::optional<std::string> saved;
};

}  // namespace

TEST(ScanAlgDecodeOption, ConstructorsFillTheirFieldsAndLeaveTheRestAtDefaults) {
    const OptionCase cases[] = {
        {"mask", ScanAlgDecodeOption(0x400), 0, 0, 0x400, false, false},
        {"mask+photo", ScanAlgDecodeOption(0x20, true), 0, 0, 0x20, false, true},
        {"size+mask", ScanAlgDecodeOption(640, 480, 0x19DE), 640, 480, 0x19DE, false, false},
        {"full", ScanAlgDecodeOption(1920, 1080, 8191, true, true), 1920, 1080, 8191, true, true},
        {"full camera", ScanAlgDecodeOption(30, 40, 1, false, false), 30, 40, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.option.width, c.width);
        EXPECT_EQ(c.option.height, c.height);
        EXPECT_EQ(c.option.formatMask, c.mask);
        EXPECT_EQ(c.option.rotate90, c.rotate90);
        EXPECT_EQ(c.option.photoMode, c.photo);
        // No constructor takes a frame count, so it is 0 in every case.
        EXPECT_EQ(c.option.frameCount, 0);
    }
}

TEST(ScanAlgDecodeOption, TwoIntsDoNotSilentlyBecomeMaskAndPhotoFlag) {
    // (width, height) would otherwise convert height to the photo flag.
    static_assert(!std::is_constructible_v<ScanAlgDecodeOption, int, int>);
    static_assert(std::is_constructible_v<ScanAlgDecodeOption, int, bool>);
    static_assert(std::is_constructible_v<ScanAlgDecodeOption, int, int, int>);
    // The checks above run at compile time; once this builds there is nothing left to test.
    SUCCEED();
}

TEST(ScanAlgDecodeOption, SetFrameCountChangesTheOptionAndReturnsACopy) {
    Ref<ScanAlgDecodeOption> option(new ScanAlgDecodeOption(100, 200, 0x400, true, false));
    ScanAlgDecodeOption copy = option->setFrameCount(7);
    EXPECT_EQ(option->frameCount, 7);
    EXPECT_EQ(copy.frameCount, 7);
    EXPECT_EQ(copy.width, 100);
    EXPECT_EQ(copy.height, 200);
    EXPECT_EQ(copy.formatMask, 0x400);
    EXPECT_TRUE(copy.rotate90);
    EXPECT_FALSE(copy.photoMode);
    // The copy is its own counted object: it holds no reference of the original.
    EXPECT_EQ(copy.count(), 0);
    // Only the local Ref counts here; returning the copy added no reference to the original.
    EXPECT_EQ(option->count(), 1);
    copy.frameCount = 3;
    EXPECT_EQ(option->frameCount, 7);
}

TEST(DecodeConfig, FrameCountFromSetFrameCountChoosesPriorities) {
    struct Case {
        int frame;
        bool second, third, fifth;
    };
    // The expected flags follow frame + 1: divisible by 2 raises second, by 3 third, by 5 fifth.
    // Frame 4 gives 5, so fifth alone; 29 gives 30, so all three; 30 gives 31, so none. Negative
    // frames raise nothing, although -1 + 1 = 0 would divide by each.
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, false},  {2, false, true, false},
        {4, false, false, true},  {29, true, true, true},   {59, true, true, true},
        {30, false, false, false}, {-1, false, false, false}, {-7, false, false, false},
    };
    for (const auto& c : cases) {
        Ref<ScanAlgDecodeOption> option(new ScanAlgDecodeOption(1920, 1080, 8191, false, false));
        option->setFrameCount(c.frame);
        startRequest(option);
        EXPECT_FALSE(DecodeMultiCodes::photoMode) << c.frame;
        EXPECT_EQ(DecodeMultiCodes::secondPriority, c.second) << c.frame;
        EXPECT_EQ(DecodeMultiCodes::thirdPriority, c.third) << c.frame;
        EXPECT_EQ(DecodeMultiCodes::fifthPriority, c.fifth) << c.frame;
    }
}

TEST(DecodeConfig, PhotoModeIgnoresTheFrameCount) {
    // As camera frames these would differ: 0 raises no priority and 29 all three. In photo mode
    // each gives second priority alone.
    for (int frame : {0, 2, 4, 29, -1}) {
        Ref<ScanAlgDecodeOption> option(new ScanAlgDecodeOption(0x400, true));
        option->setFrameCount(frame);
        startRequest(option);
        EXPECT_TRUE(DecodeMultiCodes::photoMode) << frame;
        EXPECT_TRUE(DecodeMultiCodes::secondPriority) << frame;
        EXPECT_FALSE(DecodeMultiCodes::thirdPriority) << frame;
        EXPECT_FALSE(DecodeMultiCodes::fifthPriority) << frame;
    }
}

TEST(DecodeConfig, HintsComeFromTheMaskAndDropTheCallback) {
    DecodeMultiCodes::resetConfig();
    Ref<ResultPointCallback> cb(new NullCallback());
    DecodeMultiCodes::hints.setResultPointCallback(cb);
    // The reset keeps the callback and clears the word.
    DecodeMultiCodes::resetConfig();
    EXPECT_EQ(DecodeMultiCodes::hints.getFormatInfo(), 0u);
    EXPECT_EQ(DecodeMultiCodes::hints.getResultPointCallback().get(), cb.get());
    // The set-up replaces both.
    DecodeMultiCodes::setConfig(Ref<ScanAlgDecodeOption>(new ScanAlgDecodeOption(0x200)));
    // 0x200 is 1 << 9, and a format's number is its bit in the word: format 9 is contained, format
    // 10 is not.
    EXPECT_EQ(DecodeMultiCodes::hints.getFormatInfo(), 0x200u);
    EXPECT_TRUE(DecodeMultiCodes::hints.getResultPointCallback().empty());
    EXPECT_TRUE(DecodeMultiCodes::hints.containsFormat(static_cast<BarcodeFormat>(9)));
    EXPECT_FALSE(DecodeMultiCodes::hints.containsFormat(static_cast<BarcodeFormat>(10)));
}

TEST(DecodeConfig, ResetLowersWhatTheLastRequestRaised) {
    startRequest(Ref<ScanAlgDecodeOption>(new ScanAlgDecodeOption(8191, true)));
    // Raised by hand, so that finding them lowered below shows the second request's start did it.
    DecodeMultiCodes::isDetect = true;
    DecodeMultiCodes::qrSpecialMethod = true;
    DecodeMultiCodes::qrHybridMethod = true;
    DecodeMultiCodes::qrToneMapping = true;
    DecodeMultiCodes::photo_mode_num = 2;
    Ref<ScanAlgDecodeOption> camera(new ScanAlgDecodeOption(8191, false));
    // Frame 0 raises no priority, so a raised secondPriority could only be left over from the
    // photo request.
    camera->setFrameCount(0);
    startRequest(camera);
    EXPECT_FALSE(DecodeMultiCodes::photoMode);
    EXPECT_FALSE(DecodeMultiCodes::secondPriority);
    EXPECT_FALSE(DecodeMultiCodes::isDetect);
    EXPECT_FALSE(DecodeMultiCodes::qrSpecialMethod);
    EXPECT_FALSE(DecodeMultiCodes::qrHybridMethod);
    EXPECT_FALSE(DecodeMultiCodes::qrToneMapping);
    EXPECT_EQ(DecodeMultiCodes::photo_mode_num, 0);
}

TEST(DecodeConfig, SetIsQRFirstStoresTheFlag) {
    DecodeMultiCodes::setIsQRFirst(false);
    EXPECT_FALSE(DecodeMultiCodes::isQRFirst);
    DecodeMultiCodes::resetConfig();  // the reset leaves it alone
    EXPECT_FALSE(DecodeMultiCodes::isQRFirst);
    // No reset restores this flag, so the value left here carries over to later tests in the
    // process.
    DecodeMultiCodes::setIsQRFirst(true);
    EXPECT_TRUE(DecodeMultiCodes::isQRFirst);
}

TEST(PipelineClock, FixedTimeIsReturnedUntilCleared) {
    const auto t = utc(2024, 3, 5, 7, 8, 9, 123);
    PipelineClock::setFixedTime(t);
    EXPECT_EQ(PipelineClock::now(), t);
    // Reading the fixed time does not use it up.
    EXPECT_EQ(PipelineClock::now(), t);
    PipelineClock::clearFixedTime();
    // Taken before the live reading, which therefore cannot be earlier unless the system clock is
    // set back.
    const auto before = std::chrono::system_clock::now();
    const auto live = PipelineClock::now();
    EXPECT_GE(live, before);
}

TEST(PipelineClock, MillisecondDigitIsTheLastDigitOfTheMilliseconds) {
    using namespace std::chrono;
    struct Case {
        int64_t micros;
        int digit;
    };
    const Case cases[] = {
        {0, 0},
        {999, 0},             // microseconds below one millisecond truncate
        {1000, 1},
        {7999, 7},
        {1'000'000, 0},       // one second: 1000 ms
        {1'234'567, 4},       // 1234 ms
        {1'700'000'123'456'789, 6},  // ...456 ms
        {-1000, 9},           // one millisecond before the epoch
    };
    for (const auto& c : cases) {
        const PipelineClock::TimePoint t{duration_cast<system_clock::duration>(microseconds{c.micros})};
        // Before the epoch the digit still counts upwards: -1 ms gives 9, where a plain % 10 would
        // give -1.
        EXPECT_EQ(PipelineClock::millisecondDigit(t), c.digit) << c.micros;
    }
    PipelineClock::setFixedTime(PipelineClock::TimePoint{duration_cast<system_clock::duration>(milliseconds{12345})});
    // Without an argument the digit comes from the pipeline clock, here fixed at 12345 ms.
    EXPECT_EQ(PipelineClock::millisecondDigit(), 5);
    PipelineClock::clearFixedTime();
}

TEST(DecodeMultiCodesLogTime, FormatsTheLocalTimeOfThePipelineClock) {
    // The text shows local time, so the zone is pinned to make it match the UTC fields below.
    UtcZone zone;
    struct Case {
        std::chrono::system_clock::time_point t;
        const char* text;
    };
    const Case cases[] = {
        {utc(2024, 3, 5, 7, 8, 9, 123), "03-05 07:08:09.123"},
        {utc(1999, 12, 31, 23, 59, 59, 999), "12-31 23:59:59.999"},
        {utc(2030, 1, 1, 0, 0, 0, 7), "01-01 00:00:00.007"},
    };
    for (const auto& c : cases) {
        PipelineClock::setFixedTime(c.t);
        const char* text = DecodeMultiCodes::log_Time();
        EXPECT_STREQ(text, c.text);
        // The result points into the shared buffer, so the next call overwrites it; compare before
        // calling again.
        EXPECT_EQ(text, DecodeMultiCodes::szTime);
        // Zero padding keeps the length constant: 5 for the date, a space, 12 for the time with
        // milliseconds.
        EXPECT_EQ(std::strlen(text), 18u);
    }
    PipelineClock::clearFixedTime();
}

}  // namespace pipeline_decode_option_test
