#include "parser/ZovProductResultParser.h"

// Product codes are left to the plain-text fallback: the matcher takes
// nothing and the extractor has nothing to give.
bool ZovProductResultParser::matchProductForResult(const std::string&) { return false; }

platform::DictPtr ZovProductResultParser::matchesStringForProductResult(const std::string&) { return nullptr; }
