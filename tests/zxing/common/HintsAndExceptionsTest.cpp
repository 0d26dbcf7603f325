/*
 * Checks the barcode hint word, the exception family and the default path of Reader. Format bits
 * and the try-harder flag share one 32-bit word, so the tests compare whole words after a change
 * to catch a stray bit. The reader test joins the parts: a stub receives the hints, records their
 * word and throws, and the exception carries control back to the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zxing/common/DecodeHints.h"
#include "zxing/common/Exception.h"
#include "zxing/common/BinaryBitmap.h"
#include "zxing/common/Reader.h"
#include "zxing/common/Result.h"
#include "zxing/common/ResultPoint.h"

namespace common_hints_and_exceptions_test {

using namespace zxing;

TEST(DecodeHints, PredefinedSets) {
    struct Row {
        const DecodeHints* hints;
        uint32_t word;
    } rows[] = {
        {&DecodeHints::PRODUCT_HINT, 0x18C0}, {&DecodeHints::ONED_HINT, 0x19DE}, {&DecodeHints::TWOD_HINT, 0x21},
        {&DecodeHints::QR_HINT, 0x400},       {&DecodeHints::PDF417_HINT, 0x200}, {&DecodeHints::DEFAULT_HINT, 0x1FFF},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.hints->getFormatInfo(), r.word);
        EXPECT_TRUE(r.hints->getResultPointCallback().empty());
    }
    for (int f = AZTEC; f <= UPC_E; ++f) EXPECT_TRUE(DecodeHints::DEFAULT_HINT.containsFormat(BarcodeFormat(f)));
    EXPECT_FALSE(DecodeHints::DEFAULT_HINT.getTryHarder());
    // 0x21 contains neither 0x400 nor 0x200, so this set leaves out QR and PDF 417.
    EXPECT_FALSE(DecodeHints::TWOD_HINT.containsFormat(QR_CODE));
    EXPECT_FALSE(DecodeHints::TWOD_HINT.containsFormat(PDF_417));
}

TEST(DecodeHints, FormatOutsideRangeIsRefused) {
    DecodeHints hints(0x400);
    // 31 is refused even though the word has 32 bits, because bit 31 holds the try-harder flag.
    for (int bad : {static_cast<int>(NONE), -1, 31}) {
        try {
            hints.addFormat(BarcodeFormat(bad));
            FAIL() << bad;
        } catch (const IllegalArgumentException& e) {
            EXPECT_STREQ(e.what(), "Unrecognizd barcode format");
        }
        EXPECT_THROW(hints.containsFormat(BarcodeFormat(bad)), IllegalArgumentException);
    }
    // A refused format must leave the word as it was; the valid one then adds 0x80 to 0x400.
    EXPECT_EQ(hints.getFormatInfo(), 0x400u);
    hints.addFormat(EAN_13);
    EXPECT_EQ(hints.getFormatInfo(), 0x480u);
}

TEST(DecodeHints, TryHarderAndCombination) {
    DecodeHints hints(0x400);
    hints.setTryHarder(true);
    EXPECT_EQ(hints.getFormatInfo(), 0x80000400u);
    EXPECT_TRUE(hints.getTryHarder());
    hints.setTryHarder(false);
    EXPECT_EQ(hints.getFormatInfo(), 0x400u);

    struct Callback : ResultPointCallback {
        void pointFound(const ResultPoint&) override {}
    };
    Ref<ResultPointCallback> cb(new Callback());
    DecodeHints right(0x200);
    right.setResultPointCallback(cb);
    // The left operand was given no callback, so the result must take the right one's; 0x400 |
    // 0x200 gives 0x600.
    DecodeHints orred = DecodeHints(0x400) | right;
    EXPECT_EQ(orred.getFormatInfo(), 0x600u);
    EXPECT_EQ(orred.getResultPointCallback().get(), cb.get());
    DecodeHints anded = DecodeHints(0x600) & right;
    EXPECT_EQ(anded.getFormatInfo(), 0x200u);
}

TEST(Exception, MessagesAreOwnedCopies) {
    std::string text = "temporary";
    auto* e = new NotFoundException(text.c_str());
    // The new text has the same length, so it can overwrite the old characters in place; an
    // exception that kept only the pointer would then show it.
    text.assign("changed!!");
    EXPECT_STREQ(e->what(), "temporary");
    NotFoundException copy(*e);
    delete e;
    EXPECT_STREQ(copy.what(), "temporary");

    FormatException noMessage;
    EXPECT_STREQ(noMessage.what(), "");
    EXPECT_STREQ(FormatException::getFormatInstance().what(), "");

    // The family: every decode failure is a zxing::Exception and a std::exception.
    try {
        throw ChecksumException("x");
    } catch (const ReaderException& r) {
        EXPECT_STREQ(r.what(), "x");
    }
    EXPECT_THROW(throw ReedSolomonException("r"), zxing::Exception);
    EXPECT_THROW(throw IllegalStateException("s"), ReaderException);
}

namespace {
// The override would hide the one-argument decode, hence the using declaration. Throwing saves
// building a Result.
struct RecordingReader : Reader {
    uint32_t seen = 0;
    using Reader::decode;
    Ref<Result> decode(Ref<BinaryBitmap>&, const DecodeHints& hints) override {
        seen = hints.getFormatInfo();
        throw NotFoundException("none");
    }
};
}  // namespace

TEST(Reader, PlainDecodeUsesDefaultHints) {
    Ref<RecordingReader> reader(new RecordingReader());
    Ref<BinaryBitmap> image;
    EXPECT_THROW(reader->decode(image), NotFoundException);
    EXPECT_EQ(reader->seen, 0x1FFFu);
}

}  // namespace common_hints_and_exceptions_test
