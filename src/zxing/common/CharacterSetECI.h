#pragma once
// Extended Channel Interpretation assignments: ECI designator to character
// set. The table is built at load and lives until exit.

#include <map>
#include <string>

#include "zxing/common/Counted.h"

namespace zxing::common {

class CharacterSetECI : public Counted {
public:
    // The record registered under an ECI value, or null when none is.
    // Values outside 0..899 throw zxing::FormatException.
    static CharacterSetECI* getCharacterSetECIByValue(int value);
    // The record registered under a name, or null.
    static CharacterSetECI* getCharacterSetECIByName(const std::string& name);

    // The first name of the record ("ISO8859_1", "SJIS", ...).
    const char* name() const;
    // The first ECI value of the record.
    int getValue() const;
    // All names of the record, ended by a null pointer.
    const char* const* getNames() const { return names; }

    static std::map<int, Ref<CharacterSetECI>> VALUE_TO_ECI;
    static std::map<std::string, Ref<CharacterSetECI>> NAME_TO_ECI;
    static bool inited;

private:
    // values: ended by -1; names: ended by a null pointer. Both static.
    CharacterSetECI(const int* values, const char* const* names);

    static void addCharacterSet(const int* values, const char* const* names);
    static bool init_tables();

    const int* values;
    const char* const* names;
};

}  // namespace zxing::common
