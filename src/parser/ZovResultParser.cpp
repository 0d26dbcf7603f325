/*
 * Finds the kind of a decoded text by asking a fixed table of parsers in turn. Each entry pairs a
 * test with an extractor; the first test that succeeds ends the search, and its extractor's answer
 * is returned as it is, an empty pointer included. Only a text refused by every test reaches the
 * plain-text dictionary built at the end. The table is constant and nothing is remembered between
 * calls here, so moving an entry can change the result only for texts that more than one test
 * accepts.
 */
#include "parser/ZovResultParser.h"

#include <memory>

#include "parser/ZovAddressBookDoCoMoResultParser.h"
#include "parser/ZovBizcardResultParser.h"
#include "parser/ZovBookmarkDoCoMoResultParser.h"
#include "parser/ZovCalendarDateTimeResultParser.h"
#include "parser/ZovDriverInfoResultParser.h"
#include "parser/ZovEmailContentAddressResultParser.h"
#include "parser/ZovHTTPResultParser.h"
#include "parser/ZovISBNResultParser.h"
#include "parser/ZovLocationCoordinateResultParser.h"
#include "parser/ZovMarketResultParser.h"
#include "parser/ZovProductResultParser.h"
#include "parser/ZovSMSTOMMSTOResultParser.h"
#include "parser/ZovSceneType.h"
#include "parser/ZovTelPhoneNumberResultParser.h"
#include "parser/ZovURIResultParser.h"
#include "parser/ZovVCardResultParser.h"
#include "parser/ZovVEventResultParser.h"
#include "parser/ZovWifiResultParser.h"

namespace {

// One step of the chain: two plain function pointers, which static methods can supply without an
// object, so the table can be a compile-time constant. The extractor may assume that its own
// matcher has accepted the text.
struct ParserLink {
    bool (*match)(const std::string&);
    platform::DictPtr (*extract)(const std::string&);
};

// The order decides which parser wins when several would recognise a text.
constexpr ParserLink kChain[] = {
    {&ZovEmailContentAddressResultParser::matchEmailContentAddressForResult,
     &ZovEmailContentAddressResultParser::matchesStringForEmailContentAddressResult},
    {&ZovBizcardResultParser::matchBizcardForResult, &ZovBizcardResultParser::matchesStringForBizcardResult},
    {&ZovAddressBookDoCoMoResultParser::matchAddressBookDoCoMoForResult,
     &ZovAddressBookDoCoMoResultParser::matchesStringForAddressBookDoCoMoResult},
    {&ZovBookmarkDoCoMoResultParser::matchBookmarkDoCoMoForResult,
     &ZovBookmarkDoCoMoResultParser::matchesStringForBookmarkDoCoMoResult},
    {&ZovCalendarDateTimeResultParser::matchCalendarDateTimeForResult,
     &ZovCalendarDateTimeResultParser::matchesStringForCalendarDateTimeResult},
    {&ZovDriverInfoResultParser::matchDriverInfoForResult,
     &ZovDriverInfoResultParser::matchesStringForDriverInfoResult},
    {&ZovHTTPResultParser::matchHTTPForResult, &ZovHTTPResultParser::matchesStringForHTTPResult},
    {&ZovISBNResultParser::matchISBNForResult, &ZovISBNResultParser::matchesStringForISBNResult},
    {&ZovLocationCoordinateResultParser::matchLocationCoordinateForResult,
     &ZovLocationCoordinateResultParser::matchesStringForLocationCoordinateResult},
    {&ZovMarketResultParser::matchMarketForResult, &ZovMarketResultParser::matchesStringForMarketResult},
    {&ZovProductResultParser::matchProductForResult, &ZovProductResultParser::matchesStringForProductResult},
    {&ZovSMSTOMMSTOResultParser::matchSMSTOMMSTOForResult,
     &ZovSMSTOMMSTOResultParser::matchesStringForSMSTOMMSTOResult},
    {&ZovTelPhoneNumberResultParser::matchTelPhoneNumberForResult,
     &ZovTelPhoneNumberResultParser::matchesStringForTelPhoneNumberResult},
    {&ZovURIResultParser::matchURIForResult, &ZovURIResultParser::matchesStringForURIResult},
    {&ZovVCardResultParser::matchVCardForResult, &ZovVCardResultParser::matchesStringForVCardResult},
    {&ZovVEventResultParser::matchVEventForResult, &ZovVEventResultParser::matchesStringForVEventResult},
    {&ZovWifiResultParser::matchWifiForResult, &ZovWifiResultParser::matchesStringForWifiResult},
};

}  // namespace

platform::DictPtr ZovResultParser::matchesStringForParserResult(const std::string& text) {
    for (const ParserLink& link : kChain) {
        // A match is final even when the extractor yields an empty pointer: "smsto:123" has no
        // second colon, so the caller gets nothing rather than a Text dictionary.
        if (link.match(text)) return link.extract(text);
    }
    auto fallback = std::make_shared<platform::Dict>();
    fallback->set("result", text);
    fallback->set("sceneType", ZovSceneType::Text);
    return fallback;
}

platform::DictPtr ZovResultParser::matchesStringForParserResult(const std::string* text) {
    // A null text is answered before any matcher runs. Its dictionary lacks even a sceneType, and
    // it differs from the empty pointer returned for a kind without fields.
    if (text == nullptr) return std::make_shared<platform::Dict>();
    return matchesStringForParserResult(*text);
}
