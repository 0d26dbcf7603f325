// Result parsers and scene classification: any text (valid UTF-8 or not)
// through the whole chain and through every parser on its own. A parsed
// dictionary holds text values only and always names its scene type.

#include <cstdint>
#include <iterator>
#include <string>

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
#include "parser/ZovTelPhoneNumberResultParser.h"
#include "parser/ZovURIResultParser.h"
#include "parser/ZovVCardResultParser.h"
#include "parser/ZovVEventResultParser.h"
#include "parser/ZovWifiResultParser.h"
#include "parser/ZovResultParser.h"
#include "platform/Dict.h"

namespace {

using Parse = platform::DictPtr (*)(const std::string&);

constexpr Parse kParsers[] = {
    &ZovAddressBookDoCoMoResultParser::matchesStringForAddressBookDoCoMoResult,
    &ZovBizcardResultParser::matchesStringForBizcardResult,
    &ZovBookmarkDoCoMoResultParser::matchesStringForBookmarkDoCoMoResult,
    &ZovCalendarDateTimeResultParser::matchesStringForCalendarDateTimeResult,
    &ZovDriverInfoResultParser::matchesStringForDriverInfoResult,
    &ZovEmailContentAddressResultParser::matchesStringForEmailContentAddressResult,
    &ZovHTTPResultParser::matchesStringForHTTPResult,
    &ZovISBNResultParser::matchesStringForISBNResult,
    &ZovLocationCoordinateResultParser::matchesStringForLocationCoordinateResult,
    &ZovMarketResultParser::matchesStringForMarketResult,
    &ZovProductResultParser::matchesStringForProductResult,
    &ZovSMSTOMMSTOResultParser::matchesStringForSMSTOMMSTOResult,
    &ZovTelPhoneNumberResultParser::matchesStringForTelPhoneNumberResult,
    &ZovURIResultParser::matchesStringForURIResult,
    &ZovVCardResultParser::matchesStringForVCardResult,
    &ZovVEventResultParser::matchesStringForVEventResult,
    &ZovWifiResultParser::matchesStringForWifiResult,
};

void check(const platform::DictPtr& dict) {
    if (!dict) return;
    if (!dict->contains("sceneType")) __builtin_trap();
    // Every value must be serialisable (valid UTF-8 text).
    dict->toJson();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks a parser to try on its own as well.
    const Parse parser = kParsers[data[0] % std::size(kParsers)];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    check(ZovResultParser::matchesStringForParserResult(text));
    check(parser(text));
    return 0;
}
