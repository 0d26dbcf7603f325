#pragma once

// The resource bundle and the localised texts of the library.
//
// The bundle "QuorvelFrameWorkBundle.bundle" holds the detector's model and
// anchor files, the album button image and one "<language>.lproj" string
// table per language (keys "quorvel_1" to "quorvel_3").

#include <string>

#include "platform/Bundle.h"

class ScanUtil {
public:
    ScanUtil() = delete;

    // The bundle of that name in the main resource folder (for the library's
    // own bundle name, the platform's override and environment variable
    // apply). The first bundle found is kept and returned for every later
    // call, whatever name it asks for; nothing found is not kept, so the
    // next call looks again.
    static platform::BundlePtr quorvelBundleWithName(const std::string& name);

    // The language folder for the first preferred language: "en" for any
    // English, "zh-Hans" for simplified Chinese, "zh-Hant-TW" for any other
    // Chinese, else the first one or two parts of the tag ("fr", "sr-Latn").
    static std::string getLanguageFromSystem();

    // The text for the key from the resource bundle's table of the system
    // language, else of English; `value` when there is no bundle, no such
    // folder or no such key.
    static std::string QuorvellocalizedStringForKey(const std::string& key, const std::string& value);

    // Forgets the kept bundle (for tests, and after moving the resources).
    static void clearCachedBundle();
};
