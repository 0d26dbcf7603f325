#include "parser/ZovCalendarDateTimeResultParser.h"

#include "parser/ParserText.h"

using namespace parser_detail;

bool ZovCalendarDateTimeResultParser::matchCalendarDateTimeForResult(const std::string& text) {
    static const WholeTextPattern pattern(u"(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})Z");
    return !isEmptyText(text) && pattern.matches(text);
}

// Recognised so that no later parser takes the text, but it carries no
// fields.
platform::DictPtr ZovCalendarDateTimeResultParser::matchesStringForCalendarDateTimeResult(const std::string&) {
    return nullptr;
}
