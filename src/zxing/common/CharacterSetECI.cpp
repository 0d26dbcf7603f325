/*
 * Maps ECI values and character-set names to shared records held in two static maps. Each row of
 * static arrays below becomes one record through addCharacterSet, whose constructor enters the new
 * object in both maps under all its keys. From then on the maps own the records through counted
 * references, and the lookups only hand out plain pointers. The last definition in the file
 * triggers the filling while the library loads.
 */
#include "zxing/common/CharacterSetECI.h"

#include "zxing/common/Exception.h"

namespace zxing::common {

// The maps must exist before the table is built (at the end of this file).
std::map<int, Ref<CharacterSetECI>> CharacterSetECI::VALUE_TO_ECI;
std::map<std::string, Ref<CharacterSetECI>> CharacterSetECI::NAME_TO_ECI;

// Stores the two array pointers without copying the arrays, so these must outlive the record. A
// key that is already in a map is rebound to this record.
CharacterSetECI::CharacterSetECI(const int* values, const char* const* names) : values(values), names(names) {
    // The maps hold the record; the temporary reference keeps it alive while
    // an earlier record under the same key is released.
    addReference();
    // The -1 ends the list, so cp437 with 0, 2, -1 is entered under 0 and 2.
    for (const int* v = values; *v != -1; ++v) VALUE_TO_ECI[*v] = Ref<CharacterSetECI>(this);
    for (const char* const* n = names; *n != nullptr; ++n) NAME_TO_ECI[std::string(*n)] = Ref<CharacterSetECI>(this);
    // Leaves a count equal to the number of map entries: iso1, with two values and two names, ends
    // at 4.
    dropReference();
}

const char* CharacterSetECI::name() const { return names[0]; }

int CharacterSetECI::getValue() const { return values[0]; }

void CharacterSetECI::addCharacterSet(const int* values, const char* const* names) {
    // The result of new can be dropped because the constructor has already handed the object to
    // the maps.
    new CharacterSetECI(values, names);
}

CharacterSetECI* CharacterSetECI::getCharacterSetECIByValue(int value) {
    // A value in range without a record, such as 14 or 19, passes this test and gives null below.
    if (value < 0 || value >= 900) throw FormatException();
    auto it = VALUE_TO_ECI.find(value);
    return it == VALUE_TO_ECI.end() ? nullptr : it->second.get();
}

CharacterSetECI* CharacterSetECI::getCharacterSetECIByName(const std::string& name) {
    // The match is exact: "UTF8" and "UTF-8" are found because both are listed, "utf-8" is not.
    auto it = NAME_TO_ECI.find(name);
    return it == NAME_TO_ECI.end() ? nullptr : it->second.get();
}

namespace {

// Adds the terminators that the constructor's loops stop at. The first value and first name of a
// row are the ones getValue and name return.
#define ECI_ROW(id, vals, ...)                                   \
    const int id##_values[] = {vals, -1};                        \
    const char* const id##_names[] = {__VA_ARGS__, nullptr};

// Shields the commas of a value list, so that V(0, 2) reaches ECI_ROW as the single argument vals.
#define V(...) __VA_ARGS__

ECI_ROW(cp437, V(0, 2), "Cp437")
ECI_ROW(iso1, V(1, 3), "ISO8859_1", "ISO-8859-1")
ECI_ROW(iso2, 4, "ISO8859_2", "ISO-8859-2")
ECI_ROW(iso3, 5, "ISO8859_3", "ISO-8859-3")
ECI_ROW(iso4, 6, "ISO8859_4", "ISO-8859-4")
ECI_ROW(iso5, 7, "ISO8859_5", "ISO-8859-5")
ECI_ROW(iso6, 8, "ISO8859_6", "ISO-8859-6")
ECI_ROW(iso7, 9, "ISO8859_7", "ISO-8859-7")
ECI_ROW(iso8, 10, "ISO8859_8", "ISO-8859-8")
ECI_ROW(iso9, 11, "ISO8859_9", "ISO-8859-9")
ECI_ROW(iso10, 12, "ISO8859_10", "ISO-8859-10")
ECI_ROW(iso11, 13, "ISO8859_11", "ISO-8859-11")
ECI_ROW(iso13, 15, "ISO8859_13", "ISO-8859-13")
ECI_ROW(iso14, 16, "ISO8859_14", "ISO-8859-14")
ECI_ROW(iso15, 17, "ISO8859_15", "ISO-8859-15")
ECI_ROW(iso16, 18, "ISO8859_16", "ISO-8859-16")
ECI_ROW(sjis, 20, "SJIS", "Shift_JIS")
ECI_ROW(cp1250, 21, "Cp1250", "windows-1250")
ECI_ROW(cp1251, 22, "Cp1251", "windows-1251")
ECI_ROW(cp1252, 23, "Cp1252", "windows-1252")
ECI_ROW(cp1256, 24, "Cp1256", "windows-1256")
ECI_ROW(utf16be, 25, "UnicodeBigUnmarked", "UTF-16BE", "UnicodeBig")
ECI_ROW(utf8, 26, "UTF8", "UTF-8")
ECI_ROW(ascii, V(27, 170), "ASCII", "US-ASCII")
ECI_ROW(big5, 28, "Big5")
ECI_ROW(gb18030, 29, "GB18030", "GB2312", "EUC_CN", "GBK")
ECI_ROW(euckr, 30, "EUC_KR", "EUC-KR")

#undef V
#undef ECI_ROW

}  // namespace

// Rows are registered by hand: one defined above but not passed here would be in neither map.
bool CharacterSetECI::init_tables() {
    addCharacterSet(cp437_values, cp437_names);
    addCharacterSet(iso1_values, iso1_names);
    addCharacterSet(iso2_values, iso2_names);
    addCharacterSet(iso3_values, iso3_names);
    addCharacterSet(iso4_values, iso4_names);
    addCharacterSet(iso5_values, iso5_names);
    addCharacterSet(iso6_values, iso6_names);
    addCharacterSet(iso7_values, iso7_names);
    addCharacterSet(iso8_values, iso8_names);
    addCharacterSet(iso9_values, iso9_names);
    addCharacterSet(iso10_values, iso10_names);
    addCharacterSet(iso11_values, iso11_names);
    addCharacterSet(iso13_values, iso13_names);
    addCharacterSet(iso14_values, iso14_names);
    addCharacterSet(iso15_values, iso15_names);
    addCharacterSet(iso16_values, iso16_names);
    addCharacterSet(sjis_values, sjis_names);
    addCharacterSet(cp1250_values, cp1250_names);
    addCharacterSet(cp1251_values, cp1251_names);
    addCharacterSet(cp1252_values, cp1252_names);
    addCharacterSet(cp1256_values, cp1256_names);
    addCharacterSet(utf16be_values, utf16be_names);
    addCharacterSet(utf8_values, utf8_names);
    addCharacterSet(ascii_values, ascii_names);
    addCharacterSet(big5_values, big5_names);
    addCharacterSet(gb18030_values, gb18030_names);
    addCharacterSet(euckr_values, euckr_names);
    return true;
}

// The flag exists to have an initializer that runs the build; the lookups do not test it. Static
// initializers in other source files cannot rely on it having run.
bool CharacterSetECI::inited = CharacterSetECI::init_tables();

}  // namespace zxing::common
