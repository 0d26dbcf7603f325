/*
 * Checks how .strings text is parsed, how language tags and locale names become folder names, and
 * how a text is looked up in the bundle that is found. The parser and tag tests pass values in and
 * compare results, so they need no fixture. The lookup tests change settings shared by the whole
 * process, which the fixture clears after each test, and environment variables, which a scope
 * object puts back. Where a test changes a setting midway, later lookups must follow it, so the
 * order of the calls matters.
 */
#include "platform/Localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace platform {
namespace platform_localization_test {
namespace {

// The bundle in the source tree, at a path fixed when the test is built. It differs from the copy
// beside the program, which lets a test tell which of the two was found.
const std::string kSourceBundle = std::string(ZOV_RESOURCES_DIR) + "/" + kResourceBundleName;

// Sets or clears an environment variable for one scope.
class EnvScope {
public:
    // The old value is copied into a string before the change, because setenv may invalidate the
    // pointer that getenv returned. A null value removes the variable.
    EnvScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Nested scopes for the same variable unwind in reverse order, so the outermost one puts back
    // the value the process started with.
    ~EnvScope() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope. The literals and constants
    // used here do.
    const char* name_;
    // No value means the variable was unset before, which is not the same as set but empty.
    std::optional<std::string> old_;
};

// Restores the process-wide settings after each test.
class LocalizationTest : public ::testing::Test {
protected:
    // GoogleTest calls this even after a failed ASSERT, so a setting cannot leak into the next
    // test. The installed bundle path is not among the settings cleared here; a test that sets it
    // has to put it back.
    void TearDown() override {
        setPreferredLanguages({});
        Bundle::setResourceBundlePath("");
        Bundle::setMainResourceDirectory("");
    }
};

// Creates the missing parent folders first, since an ofstream cannot. The stream is a temporary
// that closes at the end of its statement, so the file is complete before the caller looks it up.
void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(StringsFile, ParsesEntriesCommentsAndEscapes) {
    const std::string text =
        "\xEF\xBB\xBF"  // byte-order mark
        "/* header\n   comment \"not = a; string\" */\n"
        "\"simple\" = \"value\";\n"
        "// line comment \"x\" = \"y\";\n"
        "\"escapes\" = \"q\\\" b\\\\ n\\n t\\t u\\U4E2D e\\UD83D\\uDE00 o\\101\";\n"
        "  \"spaced\"\t=\n\"across lines\" ;\n"
        "unquoted_key = \"u\";\n"
        "\"self\";\n"
        "\"dup\" = \"first\"; \"dup\" = \"second\";\n"
        "\"\xE4\xB8\xAD\" = \"\xE6\x96\x87\";";
    Error error;
    const auto table = parseStringsFile(text, &error);
    ASSERT_TRUE(table) << error.description;
    EXPECT_EQ(table->at("simple"), "value");
    // \U4E2D becomes three UTF-8 bytes, the surrogate pair joins into one character of four bytes,
    // and octal 101 is 65, the letter A.
    EXPECT_EQ(table->at("escapes"), "q\" b\\ n\n t\t u\xE4\xB8\xAD e\xF0\x9F\x98\x80 oA");
    EXPECT_EQ(table->at("spaced"), "across lines");
    EXPECT_EQ(table->at("unquoted_key"), "u");
    // A key without a value stands for itself.
    EXPECT_EQ(table->at("self"), "self");
    // The later of two equal keys wins, and the pair counts once in the size below.
    EXPECT_EQ(table->at("dup"), "second");
    EXPECT_EQ(table->at("\xE4\xB8\xAD"), "\xE6\x96\x87");
    EXPECT_EQ(table->count("x"), 0u);
    // An exact count also catches stray entries, such as one made from the header comment.
    EXPECT_EQ(table->size(), 7u);
}

TEST(StringsFile, ReadsUtf16WithByteOrderMark) {
    // "a" = "中"; in UTF-16 LE and BE.
    const std::u16string units = u"\"a\" = \"\u4E2D\";";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // Splitting by shift and mask gives the same bytes on a host of either byte order. U+4E2D
    // becomes 2D 4E in the little-endian text and 4E 2D in the big-endian one.
    for (const char16_t u : units) {
        le.push_back(static_cast<char>(u & 0xFF));
        le.push_back(static_cast<char>(u >> 8));
        be.push_back(static_cast<char>(u >> 8));
        be.push_back(static_cast<char>(u & 0xFF));
    }
    for (const std::string& bytes : {le, be}) {
        const auto table = parseStringsFile(bytes);
        ASSERT_TRUE(table);
        // The table holds UTF-8 whatever the encoding of the input was.
        EXPECT_EQ(table->at("a"), "\xE4\xB8\xAD");
    }
}

TEST(StringsFile, MalformedInputGivesAnErrorWithTheLine) {
    // Each text has a single fault, so a failure points to one rule of the parser.
    const char* bad[] = {
        "\"a\" = \"b\"",          // no semicolon
        "\"a\" \"b\";",           // no equals sign
        "\"a\" = \"b;\n",         // unterminated string
        "/* open comment",       // unterminated comment
        "\"a\" = ;",              // no value
        "\"a\" = \"\xFF\";",      // not UTF-8
        "\"a\" = \"\\U\";",       // \U without digits
    };
    for (const char* text : bad) {
        // A new Error for each text, so that a domain left by the previous one cannot satisfy the
        // check.
        Error error;
        EXPECT_FALSE(parseStringsFile(text, &error)) << text;
        EXPECT_EQ(error.domain, kStringsErrorDomain) << text;
    }
    Error error;
    EXPECT_FALSE(parseStringsFile("\"a\" = \"b\";\n\n\"c\" = \"d\"", &error));
    EXPECT_NE(error.description.find("line 3"), std::string::npos) << error.description;
    EXPECT_TRUE(parseStringsFile(""));
    // This checks that a table came back, not that it has entries: a text with only a comment is
    // valid.
    EXPECT_TRUE(parseStringsFile("  /* only a comment */ \n"));
}

// An input and its expected result. The locale test below reuses it with a locale name in tag and
// the expected language tag in folder.
struct FolderCase {
    const char* tag;
    const char* folder;
};

TEST(Languages, FolderNameForEachPreferredLanguage) {
    // A region is dropped (fr-CA gives fr) but a script is kept (sr-Latn-RS gives sr-Latn).
    // Chinese with Hant, or with region TW or HK and no script, goes to the one name zh-Hant-TW.
    const FolderCase cases[] = {
        {"en", "en"},
        {"en-US", "en"},
        {"en-GB", "en"},
        {"zh-Hans-CN", "zh-Hans"},
        {"zh-Hans", "zh-Hans"},  // no region: still simplified Chinese
        {"zh-Hant", "zh-Hant-TW"},
        {"zh-Hant-HK", "zh-Hant-TW"},
        {"zh-TW", "zh-Hant-TW"},
        {"zh-HK", "zh-Hant-TW"},
        {"fr-CA", "fr"},
        {"sr-Latn-RS", "sr-Latn"},
        {"de", "de"},
    };
    for (const FolderCase& c : cases) EXPECT_EQ(languageFolderName(c.tag), c.folder) << c.tag;
}

TEST(Languages, PosixLocaleNamesBecomeTags) {
    // The codeset after "." and the modifier after "@" are dropped and "_" becomes "-". Chinese
    // also gains a script from its region: Hans for CN and SG, Hant for TW and HK, and Hans when
    // there is no region.
    const FolderCase cases[] = {
        {"zh_CN.UTF-8", "zh-Hans-CN"}, {"zh_SG", "zh-Hans-SG"}, {"zh_TW.UTF-8", "zh-Hant-TW"},
        {"zh_HK", "zh-Hant-HK"},       {"zh", "zh-Hans"},       {"en_US.UTF-8", "en-US"},
        {"de_DE@euro", "de-DE"},       {"C", ""},               {"POSIX", ""},
        {"C.UTF-8", ""},               {"", ""},
    };
    for (const FolderCase& c : cases) EXPECT_EQ(languageTagFromLocale(c.tag), c.folder) << c.tag;
}

TEST_F(LocalizationTest, PreferredLanguagesComeFromTheEnvironmentOrACall) {
    {
        // LANGUAGE is a colon-separated list in order of preference, so one variable yields two
        // tags, each converted from its locale name.
        EnvScope language("LANGUAGE", "zh_TW:en");
        EnvScope all("LC_ALL", nullptr);
        EXPECT_EQ(preferredLanguages(), (std::vector<std::string>{"zh-Hant-TW", "en"}));
        EXPECT_EQ(languageFromSystem(), "zh-Hant-TW");
    }
    {
        // The four variables are set or cleared together so that the locale of the machine running
        // the test has no say.
        EnvScope language("LANGUAGE", nullptr);
        EnvScope all("LC_ALL", nullptr);
        EnvScope messages("LC_MESSAGES", nullptr);
        EnvScope lang("LANG", "zh_CN.UTF-8");
        EXPECT_EQ(preferredLanguages(), (std::vector<std::string>{"zh-Hans-CN"}));
        // The list keeps the full tag, while this call gives the folder name of its first entry:
        // zh-Hans-CN becomes zh-Hans.
        EXPECT_EQ(languageFromSystem(), "zh-Hans");
        // A second scope on LANG inside the first. The new value must show at once, so the list
        // cannot be kept from the earlier call. C names no language, which leaves the default, en.
        EnvScope c("LANG", "C");
        EXPECT_EQ(preferredLanguages(), (std::vector<std::string>{"en"}));
        // A call takes precedence over the environment, where LANG is still C.
        setPreferredLanguages({"fr-CA", "en"});
        EXPECT_EQ(preferredLanguages(), (std::vector<std::string>{"fr-CA", "en"}));
        EXPECT_EQ(languageFromSystem(), "fr");
    }
}

// A preferred language and the text expected for one key in that language.
struct LookupCase {
    const char* language;
    const char* expected;
};

TEST_F(LocalizationTest, LooksUpTheTextsOfTheShippedBundle) {
    // Names the source bundle outright, so the result does not depend on the environment or on the
    // copy beside the program.
    Bundle::setResourceBundlePath(kSourceBundle);
    const LookupCase cases[] = {
        {"en-US", "Camera operation failed"},
        {"zh-Hans-CN", "\xE7\x9B\xB8\xE6\x9C\xBA\xE6\x93\x8D\xE4\xBD\x9C\xE5\xA4\xB1\xE8\xB4\xA5"},  // 相机操作失败
        {"zh-Hans", "\xE7\x9B\xB8\xE6\x9C\xBA\xE6\x93\x8D\xE4\xBD\x9C\xE5\xA4\xB1\xE8\xB4\xA5"},
        {"zh-Hant", "\xE7\x9B\xB8\xE6\xA9\x9F\xE6\x93\x8D\xE4\xBD\x9C\xE5\xA4\xB1\xE6\x95\x97"},     // 相機操作失敗
        {"zh-TW", "\xE7\x9B\xB8\xE6\xA9\x9F\xE6\x93\x8D\xE4\xBD\x9C\xE5\xA4\xB1\xE6\x95\x97"},
        {"de-DE", "Camera operation failed"},  // no German folder: English
        {"", "Camera operation failed"},
    };
    for (const LookupCase& c : cases) {
        // The list has one entry and no English after it, so the English text for de-DE comes from
        // the lookup's own last resort. Changing the language between lookups also shows that no
        // table of the previous language is reused.
        setPreferredLanguages({c.language});
        EXPECT_EQ(localizedString("quorvel_3", "fallback"), c.expected) << c.language;
    }
    setPreferredLanguages({"en"});
    EXPECT_EQ(localizedString("quorvel_1", ""), "Rear camera cannot be enabled");
    EXPECT_EQ(localizedString("quorvel_2", ""), "The phone does not support exposure mode");
    // An unknown key gives the caller's text, not the key.
    EXPECT_EQ(localizedString("no_such_key", "fallback"), "fallback");
}

TEST_F(LocalizationTest, EveryShippedLanguageHasTheSameKeys) {
    for (const char* folder : {"en", "zh-Hans", "zh-Hant"}) {
        // Reads the files directly, because localizedString would hide a missing file or key
        // behind the English text or the fallback.
        const auto bytes = readFile(kSourceBundle + "/" + folder + ".lproj/Localizable.strings");
        ASSERT_TRUE(bytes) << folder;
        const auto table = parseStringsFile(std::string(bytes->begin(), bytes->end()));
        ASSERT_TRUE(table) << folder;
        // Three entries, together with the three keys looked up below, mean exactly these keys. A
        // new text needs both this count and the key list changed.
        EXPECT_EQ(table->size(), 3u) << folder;
        for (const char* key : {"quorvel_1", "quorvel_2", "quorvel_3"}) {
            // A missing key makes at() throw, which GoogleTest reports as a failure of this test.
            EXPECT_FALSE(table->at(key).empty()) << folder << " " << key;
        }
    }
}

TEST_F(LocalizationTest, WithoutTheBundleTheFallbackIsShown) {
    zovtest::TempDir dir;
    // The path is set but nothing exists there. The search ends with null instead of going on to
    // the copy beside the program.
    Bundle::setResourceBundlePath(dir.file("missing.bundle"));
    setPreferredLanguages({"zh-Hans"});
    EXPECT_EQ(Bundle::findBundle(), nullptr);
    EXPECT_EQ(localizedString("quorvel_1", "fallback text"), "fallback text");

    // A bundle with a German folder but no English one.
    writeText(dir.file("b.bundle/de.lproj/Localizable.strings"), "\"k\" = \"Deutsch\";");
    Bundle::setResourceBundlePath(dir.file("b.bundle"));
    // de-DE leads to the folder de, the same tag that gave English with the shipped bundle.
    setPreferredLanguages({"de-DE"});
    EXPECT_EQ(localizedString("k", "fb"), "Deutsch");
    // With neither folder present the caller's text is used; the German text is not taken just
    // because it is there.
    setPreferredLanguages({"it-IT"});
    EXPECT_EQ(localizedString("k", "fb"), "fb");  // neither it nor en
}

TEST_F(LocalizationTest, FindsTheBundleByEnvironmentAndNextToTheProgram) {
    zovtest::TempDir dir;
    writeText(dir.file("env.bundle/en.lproj/Localizable.strings"), "\"k\" = \"from env\";");
    {
        // setenv copies the value, so the string behind c_str() need only live through the
        // constructor call.
        EnvScope env(kBundlePathEnvironmentVariable, dir.file("env.bundle").c_str());
        ASSERT_NE(Bundle::findBundle(), nullptr);
        EXPECT_EQ(Bundle::findBundle()->bundlePath(), dir.file("env.bundle"));
        // A call overrides the environment.
        Bundle::setResourceBundlePath(kSourceBundle);
        // The variable is still set at this point, so this compares the two sources directly.
        EXPECT_EQ(Bundle::findBundle()->bundlePath(), kSourceBundle);
        // Undone here because TearDown runs only after the whole test, and the next block has to
        // get past this setting.
        Bundle::setResourceBundlePath("");
    }
    {
        // Default: next to the program (the build copies the bundle there).
        EnvScope env(kBundlePathEnvironmentVariable, nullptr);
        // Passes only if the build has put the bundle beside the test program. The ASSERT guards
        // the dereference that follows.
        const BundlePtr b = Bundle::findBundle();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->bundlePath(), executableDirectory() + "/" + kResourceBundleName);
        // Another main resource folder.
        Bundle::setMainResourceDirectory(dir.path());
        // A bundle given by name is sought in the main resource folder, which is now the temporary
        // one.
        EXPECT_EQ(Bundle::findBundle("env.bundle")->bundlePath(), dir.file("env.bundle"));
        EXPECT_EQ(Bundle::mainBundle()->bundlePath(), dir.path());
        EXPECT_EQ(Bundle::findBundle("../x"), nullptr);
    }
}

TEST_F(LocalizationTest, InstalledBundleFoldersComeInOrder) {
    // Registered by programs built against the installed headers, then the
    // share folder beside an installed program, then the configured prefix.
    Bundle::setInstalledBundlePath("/opt/zov/share/zovscan/QuorvelFrameWorkBundle.bundle");
    // These are places to look, not bundles found, so the registered path need not exist. The list
    // is taken before the path is cleared, and the clearing comes before the first ASSERT, so a
    // failure cannot leave the path set for later tests.
    const std::vector<std::string> folders = Bundle::installedBundleCandidates();
    Bundle::setInstalledBundlePath("");
    // ASSERT, because the lines below index into the list.
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], "/opt/zov/share/zovscan/QuorvelFrameWorkBundle.bundle");
    // One level up from the program's folder: a program in /usr/local/bin looks under
    // /usr/local/share.
    EXPECT_EQ(folders[1], (std::filesystem::path(executableDirectory()).parent_path() / "share" / "zovscan" /
                           kResourceBundleName).string());
    // The prefix depends on how the build was configured, so only the end of the path is compared.
    EXPECT_NE(folders.back().find(std::string("/zovscan/") + kResourceBundleName), std::string::npos);
    EXPECT_EQ(Bundle::installedBundleCandidates().size(), folders.size() - 1);  // forgotten
}

TEST_F(LocalizationTest, ResourcePathsStayInsideTheBundle) {
    zovtest::TempDir dir;
    writeText(dir.file("r.bundle/detect.qx"), "model");
    // This file really exists beside the bundle, so the empty result for "../secret" below cannot
    // be put down to a missing file.
    writeText(dir.file("secret.qx"), "outside");
    const BundlePtr b = Bundle::bundleWithPath(dir.file("r.bundle"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pathForResource("detect", "qx"), dir.file("r.bundle/detect.qx"));
    // The extension may be part of the name instead of a separate argument.
    EXPECT_EQ(b->pathForResource("detect.qx", ""), dir.file("r.bundle/detect.qx"));
    EXPECT_EQ(b->pathForResource("angle", "qx"), std::nullopt);
    EXPECT_EQ(b->pathForResource("../secret", "qx"), std::nullopt);
    EXPECT_EQ(b->pathForResource("..", "qx"), std::nullopt);
    // A slash in the type gives nothing either; name and type would join to "detect./qx", a path
    // through another folder.
    EXPECT_EQ(b->pathForResource("detect", "/qx"), std::nullopt);
    EXPECT_EQ(b->localizationBundle("../.."), nullptr);
    EXPECT_EQ(Bundle::bundleWithPath(dir.file("r.bundle/detect.qx")), nullptr);  // a file is no bundle
}

}  // namespace
}  // namespace platform_localization_test
}  // namespace platform
