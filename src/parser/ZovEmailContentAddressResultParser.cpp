/*
 * Splits a mail link into address, subject and body. The matcher admits the text once the scheme
 * is followed by something. The extractor then drops the scheme, takes what precedes the first
 * question mark as the address and reads the rest as parameters joined by ampersands.
 */
#include "parser/ZovEmailContentAddressResultParser.h"

#include "parser/ParserText.h"
#include "parser/ZovSceneType.h"

using namespace parser_detail;

bool ZovEmailContentAddressResultParser::matchEmailContentAddressForResult(const std::string& text) {
    static const WholeTextPattern pattern(anyCase(u"mailto:") + u"([\\s\\S]+)");
    return !isEmptyText(text) && pattern.matches(text);
}

platform::DictPtr ZovEmailContentAddressResultParser::matchesStringForEmailContentAddressResult(
    const std::string& text) {
    static const WholeTextPattern subjectPattern(u"subject=([\\s\\S]+)");
    static const WholeTextPattern bodyPattern(u"body=([\\s\\S]+)");
    Fields fields{"address", "subject", "body"};
    const std::string rest = dropUnits(text, 7);  // "mailto:"
    const std::size_t query = rest.find('?');
    if (query == std::string::npos) {
        fields.set("address", rest);
    } else {
        fields.set("address", rest.substr(0, query));
        for (const std::string& parameter : split(std::string_view(rest).substr(query + 1), "&")) {
            // The name is case-sensitive and a value must follow, so "subject=" alone sets
            // nothing; values are stored as written, with no percent-decoding.
            if (subjectPattern.matches(parameter)) {
                fields.set("subject", dropUnits(parameter, 8));
            } else if (bodyPattern.matches(parameter)) {
                fields.set("body", dropUnits(parameter, 5));
            }
        }
    }
    return fields.toDict(ZovSceneType::Email);
}
