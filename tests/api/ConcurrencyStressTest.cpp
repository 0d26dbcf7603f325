// Sixteen threads call every public decode entry and the writer at once, for
// a fixed number of rounds. Each call decodes a code holding its own
// thread's and round's text, so a lost, mixed or duplicated result shows as
// a wrong text or a wrong count. Run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestUtil.h"
#include "api/ZovBitMap.h"
#include "api/ZovImageProcess.h"
#include "api/ZovMultiFormatWriter.h"
#include "api/ZovScanOptions.h"
#include "zxing/DecodeMultiCodes.h"
#include "zxing/ScanAlgDecodeOption.h"
#include "zxing/common/Result.h"
#include "zxing/common/String.h"

namespace api_concurrency_stress_test {

namespace {

using apitest::placeOnCanvas;
using apitest::qrSymbol;
using apitest::toUIImage;

// With 13 entries, 16 threads cover each starting entry, and entries 0 to 2 are started by two
// threads. The whole run makes 16 * 8 * 13 = 1664 calls.
constexpr int kThreads = 16;
constexpr int kRounds = 8;

// The values run from 0 without gaps because the test picks an entry by remainder of kEntryCount,
// which must stay last. A new entry also needs its own case in callEntry, or it falls into the
// default branch and tests the writer again.
enum Entry {
    kBitMapForImage,
    kMultiDecodeBitMapForImage,
    kSampleBufferPlanar,
    kSampleBufferPacked,
    kMultiSampleBuffer,
    kBridgePicture,
    kBridgeMulti,
    kBridgeARGB,
    kBridgePixelBuffer,
    kBridgeRawGrey,
    kEngineGrey,
    kEngineARGB,
    kWriter,
    kEntryCount
};

// The textOf overloads turn a failure into a marker in angle brackets. The wanted texts start with
// T, so a marker can't match one, and the failure message tells what came back.
std::string textOf(const ResultDictPtr& dict) {
    if (!dict) return "<nothing>";
    return dict->getString("text").value_or("<no text>");
}

std::string textOf(const ResultArrayPtr& all) {
    if (!all) return "<nothing>";
    // Exactly one result is required, so a duplicate or stray one fails even when the first text
    // is right.
    if (all->size() != 1) return "<" + std::to_string(all->size()) + " results>";
    return all->at(0).asDict().getString("text").value_or("<no text>");
}

std::string textOf(const zxing::Ref<zxing::Result>& result) {
    // Both the result and its text are checked before the text is read, since either reference may
    // be empty.
    if (result.empty() || result->getText().empty()) return "<nothing>";
    return result->getText()->getText();
}

// One call of one entry with a code holding `text`; the text it read back.
std::string callEntry(int entry, const std::string& text) {
    // The picture and the options are built anew in each call, so the threads share no input and a
    // mixed-up text must come from the code under test.
    const zovtest::GreyImage frame = placeOnCanvas(qrSymbol(text, 3), 180, 160, 30, 20);
    const ZovScanOptionsPtr photo = ZovScanOptions::createWithScanFormatType(1024, true);
    switch (entry) {
    case kBitMapForImage:
        return textOf(ZovBitMap::bitMapForImage(toUIImage(frame), photo));
    case kMultiDecodeBitMapForImage:
        return textOf(ZovBitMap::multiDecodeBitMapForImage(toUIImage(frame), photo));
    case kSampleBufferPlanar:
        return textOf(ZovBitMap::bitMapForSampleBuffer(
            platform::CMSampleBuffer::create(apitest::toBiPlanar(frame)), photo));
    case kSampleBufferPacked:
        return textOf(
            ZovBitMap::bitMapForSampleBuffer(platform::CMSampleBuffer::create(apitest::toBGRA(frame)), photo));
    case kMultiSampleBuffer:
        return textOf(ZovBitMap::multiDecodeBitMapForSampleBuffer(
            platform::CMSampleBuffer::create(apitest::toBiPlanar(frame)), photo));
    // The bridge and the engine, called directly from many threads: the
    // engine serialises its requests by itself.
    case kBridgePicture:
        return textOf(ZovImageProcess::dataFromCPlusMatImage(toUIImage(frame), true, 0, 0));
    case kBridgeMulti:
        return textOf(ZovImageProcess::multiDecodeMode(toUIImage(frame), true, 0, 0));
    // The braces give the local vector its own scope; C++ doesn't allow a jump to a later case
    // label past its initialisation.
    case kBridgeARGB: {
        const std::vector<std::uint8_t> rgba = apitest::toRGBABytes(frame);
        return textOf(ZovImageProcess::dataFromCPlusBitmapARGB(
            rgba, platform::Size{static_cast<double>(frame.width), static_cast<double>(frame.height)}, true, 0, 0));
    }
    case kBridgePixelBuffer:
        return textOf(ZovImageProcess::dataFromCPlusImageBuffer(apitest::toBiPlanar(frame), true, 0, 1024));
    case kBridgeRawGrey:
        return textOf(ZovImageProcess::dataFromCPlusImageByteRawData(
            frame.pixels, platform::Size{static_cast<double>(frame.width), static_cast<double>(frame.height)}, true,
            0));
    // Both engine entries use the same option and differ in the overload: one passes grey bytes,
    // the other pixel words.
    case kEngineGrey:
    case kEngineARGB: {
        zxing::Ref<zxing::ScanAlgDecodeOption> option(
            new zxing::ScanAlgDecodeOption(frame.width, frame.height, 1024, false, true));
        if (entry == kEngineGrey) return textOf(zxing::DecodeMultiCodes::decodeSingleCode(zovtest::toSmartArray(frame), option));
        zxing::SharedArray<int> words = zxing::makeSharedArray<int>(frame.width * frame.height);
        for (int i = 0; i < frame.width * frame.height; ++i) {
            // g is unsigned because shifting a signed 128 or more by 24 bits would not fit an int.
            // The word has red on top and opaque alpha at the bottom: grey 0x80 becomes
            // 0x808080FF.
            const std::uint32_t g = frame.pixels[static_cast<std::size_t>(i)];
            words->data()[i] = static_cast<int>((g << 24) | (g << 16) | (g << 8) | 0xFFu);
        }
        return textOf(zxing::DecodeMultiCodes::decodeSingleCode(words, option));
    }
    // kWriter lands here. A missing picture and a wrong size get their own markers, so they can be
    // told from a code that doesn't read back.
    default: {
        // The writer's picture, read back.
        platform::Error error;
        const platform::UIImagePtr code =
            ZovMultiFormatWriter::createCodeWithString(text, platform::Size{150, 150}, 1024, &error);
        if (!code) return "<no picture>";
        if (code->width() != 150 || code->height() != 150) return "<wrong size>";
        return textOf(ZovBitMap::bitMapForImage(code, photo));
    }
    }
}

TEST(ConcurrencyStressTest, SixteenThreadsOnEveryEntryEachGetTheirOwnResult) {
    std::atomic<int> calls{0};
    // Sized before the threads start and never resized, so each thread appends to its own element
    // without a lock; the main thread reads them after the joins.
    std::vector<std::vector<std::string>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The counter and
        // the failure lists are captured by reference and outlive the threads, which are joined
        // below.
        threads.emplace_back([t, &calls, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                for (int k = 0; k < kEntryCount; ++k) {
                    // Each thread walks the entries from its own start, so
                    // that every entry is busy at once with others.
                    const int entry = (t + k) % kEntryCount;
                    // The text is unique in the run, for example T3R2E7, so a result delivered to
                    // the wrong call can't pass as the right one.
                    const std::string text = "T" + std::to_string(t) + "R" + std::to_string(round) + "E" +
                                             std::to_string(entry);
                    const std::string got = callEntry(entry, text);
                    if (got != text) failures[static_cast<std::size_t>(t)].push_back("entry " + std::to_string(entry) + ": wanted " + text + ", got " + got);
                    ++calls;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // A lower count would mean that some thread left its loops early.
    EXPECT_EQ(calls.load(), kThreads * kRounds * kEntryCount);
    for (int t = 0; t < kThreads; ++t) {
        // Failures are reported from the main thread after the joins, grouped by thread, with the
        // entry number and both texts.
        for (const std::string& f : failures[static_cast<std::size_t>(t)]) ADD_FAILURE() << "thread " << t << ", " << f;
    }
}

}  // namespace

}  // namespace api_concurrency_stress_test
