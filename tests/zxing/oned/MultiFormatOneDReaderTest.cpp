// Which readers the dispatchers build from the hints, and how they report.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "OneDTestUtil.h"
#include "UpcEanEncoding.h"
#include "support/SymbolRenderer.h"
#include "zxing/common/Exception.h"
#include "zxing/oned/CodaBarReader.h"
#include "zxing/oned/Code128Reader.h"
#include "zxing/oned/Code39Reader.h"
#include "zxing/oned/Code93Reader.h"
#include "zxing/oned/EAN13Reader.h"
#include "zxing/oned/EAN8Reader.h"
#include "zxing/oned/ITFReader.h"
#include "zxing/oned/MultiFormatOneDReader.h"
#include "zxing/oned/MultiFormatUPCEANReader.h"
#include "zxing/oned/UPCAReader.h"
#include "zxing/oned/UPCEReader.h"

namespace oned_multi_format_one_dreader_test {

namespace {

using namespace onedtest;
using zxing::DecodeHints;
using zxing::Ref;
using namespace zxing::oned;

// Builds the one-dimensional dispatchers from different hint words and checks which readers they
// hold, in which order, and how a decode ends. A hint word is made by or-ing one bit per format.
// The member tests stop after construction and compare dynamic types through typesOf, while the
// other tests pass rendered symbols or hand-built rows to a decode call. The hints given to the
// constructor pick the members; those given to a decode call are a separate argument.
uint32_t bit(zxing::BarcodeFormat f) { return 1u << f; }

// Keeps the readers' order, so comparing the result with a list checks the order too. A type
// missing from the chain becomes "?", which matches no expected list and so fails the test instead
// of dropping out unseen.
template <typename R>
std::vector<std::string> typesOf(const std::vector<Ref<R>>& readers) {
    std::vector<std::string> out;
    for (const auto& r : readers) {
        // typeid yields the dynamic type only for an object of a polymorphic class, hence the
        // reference to the reader and not to its Ref. The match is exact, so a subclass is not
        // taken for its base.
        const R& ref = *r;
        if (typeid(ref) == typeid(MultiFormatUPCEANReader)) out.push_back("UPCEAN");
        else if (typeid(ref) == typeid(Code39Reader)) out.push_back("39");
        else if (typeid(ref) == typeid(Code93Reader)) out.push_back("93");
        else if (typeid(ref) == typeid(Code128Reader)) out.push_back("128");
        else if (typeid(ref) == typeid(ITFReader)) out.push_back("ITF");
        else if (typeid(ref) == typeid(CodaBarReader)) out.push_back("Codabar");
        else if (typeid(ref) == typeid(EAN13Reader)) out.push_back("EAN13");
        else if (typeid(ref) == typeid(EAN8Reader)) out.push_back("EAN8");
        else if (typeid(ref) == typeid(UPCAReader)) out.push_back("UPCA");
        else if (typeid(ref) == typeid(UPCEReader)) out.push_back("UPCE");
        else out.push_back("?");
    }
    return out;
}

using Names = std::vector<std::string>;

TEST(MultiFormatOneDReaderTest, MembersFromHints) {
    struct Case {
        uint32_t word;
        Names members;
    };
    // One UPC/EAN format is enough to bring in the UPCEAN dispatcher, as UPC_E does in the second
    // row. When Codabar is hinted its reader comes last, unlike in the fallback list.
    const std::vector<Case> cases{
        {bit(zxing::CODE_128), {"128"}},
        {bit(zxing::UPC_E) | bit(zxing::CODABAR), {"UPCEAN", "Codabar"}},
        {0x19DE, {"UPCEAN", "39", "93", "128", "ITF", "Codabar"}},
        // Nothing one-dimensional asked for: all six, Codabar third.
        {bit(zxing::QR_CODE), {"UPCEAN", "39", "Codabar", "93", "128", "ITF"}},
        {0, {"UPCEAN", "39", "Codabar", "93", "128", "ITF"}},
    };
    for (const Case& c : cases) {
        MultiFormatOneDReader reader{DecodeHints(c.word)};
        EXPECT_EQ(typesOf(reader.getReaders()), c.members) << std::hex << c.word;
    }
}

TEST(MultiFormatUPCEANReaderTest, MembersFromHints) {
    struct Case {
        uint32_t word;
        Names members;
    };
    // EAN_13 with UPC_A gives the EAN-13 reader alone, since that one also reads UPC-A symbols.
    // CODE_39 names nothing in this family, so it ends in the same default as 0.
    const std::vector<Case> cases{
        {bit(zxing::EAN_13) | bit(zxing::UPC_A), {"EAN13"}},
        {bit(zxing::UPC_A), {"UPCA"}},
        {bit(zxing::UPC_A) | bit(zxing::EAN_8) | bit(zxing::UPC_E), {"UPCA", "EAN8", "UPCE"}},
        {bit(zxing::EAN_8), {"EAN8"}},
        {bit(zxing::CODE_39), {"EAN13", "EAN8", "UPCE"}},
        {0, {"EAN13", "EAN8", "UPCE"}},
    };
    for (const Case& c : cases) {
        MultiFormatUPCEANReader reader{DecodeHints(c.word)};
        EXPECT_EQ(typesOf(reader.getReaders()), c.members) << std::hex << c.word;
    }
}

TEST(MultiFormatUPCEANReaderTest, LeadingZeroEan13IsReportedAsUpcA) {
    auto upca = zovtest::renderSymbol(zovtest::Symbology::UpcA, "03600029145", {.moduleSize = 2});
    auto ean = zovtest::renderSymbol(zovtest::Symbology::Ean13, "400638133393", {.moduleSize = 2});
    // The 12 digits get check digit 2, making 0123456789012; without its leading 0 that is the
    // 123456789012 expected below.
    auto ean0 = zovtest::renderSymbol(zovtest::Symbology::Ean13, "012345678901", {.moduleSize = 2});
    for (uint32_t word : {bit(zxing::EAN_13), bit(zxing::EAN_13) | bit(zxing::UPC_A), bit(zxing::UPC_A), 0u}) {
        // The braces matter: with parentheses this would declare a function with a parameter
        // called word.
        MultiFormatOneDReader reader{DecodeHints(word)};
        auto a = decodeWith(reader, upca, DecodeHints(word));
        ASSERT_TRUE(a) << word;
        EXPECT_EQ(a->text, "036000291452");
        EXPECT_EQ(a->format, zxing::UPC_A);
        // An EAN-13 symbol whose text starts with 0 is a UPC-A symbol.
        auto z = decodeWith(reader, ean0, DecodeHints(word));
        ASSERT_TRUE(z);
        EXPECT_EQ(z->text, "123456789012");
        EXPECT_EQ(z->format, zxing::UPC_A);
        auto e = decodeWith(reader, ean, DecodeHints(word));
        // This text starts with 4, so it has no UPC-A form and a reader limited to UPC-A must not
        // return it.
        if (word == bit(zxing::UPC_A)) {
            EXPECT_FALSE(e);
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->text, "4006381333931");
            EXPECT_EQ(e->format, zxing::EAN_13);
        }
    }
}

TEST(MultiFormatUPCEANReaderTest, RowWithoutGuardFailsBeforeTheMembers) {
    MultiFormatUPCEANReader reader{DecodeHints()};
    // No 1:1:1 guard anywhere: the guard search's ReaderException, not the
    // NotFoundException of "every member failed".
    Ref<zxing::BitArray> noGuard = RowBuilder().white(10).black(2).white(8).black(6).white(10).build();
    // EXPECT_THROW for ReaderException would also accept a class derived from it, so the two
    // outcomes are told apart by separate catch clauses, the narrower one first.
    try {
        reader.decodeRow(0, noGuard, DecodeHints());
        FAIL();
    } catch (const zxing::NotFoundException&) {
        FAIL() << "members were tried";
    } catch (const zxing::ReaderException&) {
    }
    // Here the guard is present but nothing follows it, so the search succeeds, the members are
    // tried and each of them fails.
    Ref<zxing::BitArray> guardOnly = RowBuilder().white(10).bars({1, 1, 1}, 2).white(30).build();
    EXPECT_THROW(reader.decodeRow(0, guardOnly, DecodeHints()), zxing::NotFoundException);
}

TEST(MultiFormatOneDReaderTest, OnlyHintedFormatsAreRead) {
    auto code39 = zovtest::renderSymbol(zovtest::Symbology::Code39, "CODE39", {.moduleSize = 2});
    MultiFormatOneDReader only128{DecodeHints(bit(zxing::CODE_128))};
    EXPECT_FALSE(decodeWith(only128, code39, DecodeHints(bit(zxing::CODE_128))));
    MultiFormatOneDReader with39{DecodeHints(bit(zxing::CODE_128) | bit(zxing::CODE_39))};
    // The empty hints do not matter here: the Code 39 reader was already chosen when with39 was
    // built.
    auto d = decodeWith(with39, code39, DecodeHints());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "CODE39");
    EXPECT_EQ(d->format, zxing::CODE_39);
    // Nothing found: the row scan's message.
    try {
        Ref<zxing::BinaryBitmap> bitmap = bitmapOf(code39);
        only128.decode(bitmap, DecodeHints());
        FAIL();
    } catch (const zxing::Exception& e) {
        EXPECT_STREQ(e.what(), "do decode exception");
    }
}

}  // namespace

}  // namespace oned_multi_format_one_dreader_test
