/*
 * Checks how texts and files are looked up in a resource bundle: the language folder for the
 * preferred language, the fallback text, the kept bundle, and model or document files read into
 * arrays. The fixture builds a small bundle on disk and installs it through static platform
 * settings, which the lookups then consult. ScanUtil keeps the first bundle it finds, so after a
 * change of the bundle path the cache must be cleared before a lookup can notice it.
 */
#include "api/ScanUtil/ScanUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "api/ApiTestUtil.h"
#include "api/CPPClassImpl.h"
#include "api/FileHelper.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"
#include "platform/Paths.h"

namespace api_scan_util_test {

namespace {

// A resource bundle in a temporary folder, installed for the test.
class ResourceBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle_ = dir_.file("QuorvelFrameWorkBundle.bundle");
        std::filesystem::create_directories(bundle_);
        addStrings("en", "Rear camera cannot be enabled");
        addStrings("zh-Hans", "无法启用后置相机");
        addStrings("zh-Hant", "無法啟用後置相機");
        platform::Bundle::setResourceBundlePath(bundle_);
        // The main bundle gets an empty folder of its own, so a lookup that falls through to it
        // finds nothing until a test writes a file there.
        platform::Bundle::setMainResourceDirectory(dir_.file("main"));
        std::filesystem::create_directories(dir_.file("main"));
        // A bundle kept from an earlier test would otherwise win over the path just set.
        ScanUtil::clearCachedBundle();
    }
    // The settings and the kept bundle are static and outlive the fixture, so they are undone here
    // or the next test would inherit paths into this folder.
    void TearDown() override {
        platform::Bundle::setResourceBundlePath("");
        platform::Bundle::setMainResourceDirectory("");
        platform::setPreferredLanguages({});
        platform::resetDirectories();
        ScanUtil::clearCachedBundle();
    }
    void addStrings(const std::string& language, const std::string& first) {
        const std::string folder = bundle_ + "/" + language + ".lproj";
        std::filesystem::create_directories(folder);
        // The text goes between the quotes unescaped, so it must not contain a quote or a
        // backslash.
        apitest::writeFile(folder + "/Localizable.strings", "\"quorvel_1\" = \"" + first + "\";\n");
    }

    apitest::TempDir dir_;
    std::string bundle_;
};

TEST_F(ResourceBundleTest, LanguageFolderOfThePreferredLanguage) {
    // The region is dropped and the script kept: "en-GB" gives "en", "sr-Latn-RS" gives "sr-Latn".
    // Traditional Chinese is the exception, with "zh-Hant-TW" for Hong Kong too, even when the tag
    // names no script. The answer is only a name: "fr" is expected although the bundle has no
    // French folder.
    const std::pair<const char*, const char*> cases[] = {
        {"en-GB", "en"},           {"en", "en"},           {"zh-Hans-CN", "zh-Hans"}, {"zh-Hant-HK", "zh-Hant-TW"},
        {"zh-HK", "zh-Hant-TW"},   {"fr-CA", "fr"},        {"sr-Latn-RS", "sr-Latn"}, {"de", "de"},
    };
    for (const auto& [tag, folder] : cases) {
        platform::setPreferredLanguages({tag});
        EXPECT_EQ(ScanUtil::getLanguageFromSystem(), folder) << tag;
    }
}

TEST_F(ResourceBundleTest, LocalisedTextsByLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {"zh-Hans-CN", "无法启用后置相机"},
        {"zh-Hant-TW", "無法啟用後置相機"},
        {"en-US", "Rear camera cannot be enabled"},
        {"de-DE", "Rear camera cannot be enabled"},  // no German folder: English
    };
    for (const auto& [tag, text] : cases) {
        platform::setPreferredLanguages({tag});
        EXPECT_EQ(ScanUtil::QuorvellocalizedStringForKey("quorvel_1", "fallback"), text) << tag;
    }
    // The bundle has been in use since the loop above and is not cleared, yet the new folder must
    // be found: the choice of language folder is made anew for a lookup, not kept with the bundle.
    addStrings("de", "Rückkamera nicht verfügbar");
    platform::setPreferredLanguages({"de-DE"});
    EXPECT_EQ(ScanUtil::QuorvellocalizedStringForKey("quorvel_1", "fallback"), "Rückkamera nicht verfügbar");
    // A missing key gives the fallback.
    EXPECT_EQ(ScanUtil::QuorvellocalizedStringForKey("quorvel_9", "fallback"), "fallback");
}

TEST_F(ResourceBundleTest, WithoutTheBundleTheFallbackIsShown) {
    platform::Bundle::setResourceBundlePath(dir_.file("nowhere.bundle"));
    ScanUtil::clearCachedBundle();
    // Chinese is preferred but the fallback is English, so an English answer can only have come
    // from the argument.
    platform::setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_FALSE(ScanUtil::quorvelBundleWithName(platform::kResourceBundleName));
    EXPECT_EQ(ScanUtil::QuorvellocalizedStringForKey("quorvel_1", "Rear camera cannot be enabled"),
              "Rear camera cannot be enabled");
    // Nothing was kept: once the bundle exists, the next call finds it.
    platform::Bundle::setResourceBundlePath(bundle_);
    EXPECT_TRUE(ScanUtil::quorvelBundleWithName(platform::kResourceBundleName));
}

TEST_F(ResourceBundleTest, TheFirstBundleFoundIsKeptForAnyName) {
    const platform::BundlePtr first = ScanUtil::quorvelBundleWithName(platform::kResourceBundleName);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bundlePath(), bundle_);
    // Once a bundle is kept, neither the name asked for nor a new path matters; the same object
    // comes back until the cache is cleared.
    EXPECT_EQ(ScanUtil::quorvelBundleWithName("Other.bundle"), first);
    platform::Bundle::setResourceBundlePath(dir_.file("nowhere.bundle"));
    EXPECT_EQ(ScanUtil::quorvelBundleWithName(platform::kResourceBundleName), first);
}

TEST_F(ResourceBundleTest, ModelFilesFromTheBundle) {
    // The length is given because the text holds a zero byte: 5 + 1 + 5 = 11. Without it the
    // string would end after "model".
    apitest::writeFile(bundle_ + "/detect.qx", std::string("model\0bytes", 11));
    apitest::writeFile(bundle_ + "/anchors.bin", "");
    const zxing::SharedArray<char> model = FileHelper::readModelDataFromResource<char>("detect.qx");
    ASSERT_TRUE(model);
    EXPECT_EQ(std::string(model->data(), static_cast<std::size_t>(model->size())), std::string("model\0bytes", 11));

    EXPECT_FALSE(FileHelper::readModelDataFromResource<char>("anchors.bin"));  // 0 bytes: nothing
    EXPECT_FALSE(FileHelper::readModelDataFromResource<char>("angle.qx"));     // missing
    EXPECT_FALSE(FileHelper::readModelDataFromResource<char>("detect"));       // no extension
    // "detect.qx" does exist, so a lookup that used only the first two parts of the name would
    // wrongly succeed here.
    EXPECT_FALSE(FileHelper::readModelDataFromResource<char>("detect.qx.bak"));
    EXPECT_FALSE(FileHelper::readModelDataFromResource<char>("../x.qx"));
}

TEST_F(ResourceBundleTest, ModelFilesFromTheMainBundleWithoutTheResourceBundle) {
    platform::Bundle::setResourceBundlePath(dir_.file("nowhere.bundle"));
    ScanUtil::clearCachedBundle();
    // This folder is no longer the installed bundle, so its file must stay invisible although it
    // exists on disk.
    apitest::writeFile(bundle_ + "/detect.qx", "in the resource bundle");
    EXPECT_FALSE(FileHelper::readModelDataFromResource<char>("detect.qx"));
    apitest::writeFile(dir_.file("main/detect.qx"), "in the main bundle");
    const zxing::SharedArray<char> model = FileHelper::readModelDataFromResource<char>("detect.qx");
    ASSERT_TRUE(model);
    EXPECT_EQ(std::string(model->data(), static_cast<std::size_t>(model->size())), "in the main bundle");
}

TEST_F(ResourceBundleTest, FilesFromDocumentsStayInDocuments) {
    platform::setDocumentsDirectory(dir_.file("docs"));
    std::filesystem::create_directories(dir_.file("docs"));
    apitest::writeFile(dir_.file("docs/color.data.4x2-1"), "abcdefgh");
    // The file lies one level above the documents folder, so "../secret" names something that
    // exists. Its refusal below therefore shows the folder limit at work, and the read by full
    // path proves that the file itself is readable.
    apitest::writeFile(dir_.file("secret"), "outside");
    const zxing::SharedArray<char> data = FileHelper::readDataFromDocument<char>("color.data.4x2-1");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 8);
    EXPECT_FALSE(FileHelper::readDataFromDocument<char>("../secret"));
    EXPECT_FALSE(FileHelper::readDataFromDocument<char>("missing"));
    EXPECT_TRUE(FileHelper::readDataFromDisk<char>(dir_.file("secret")));
    EXPECT_FALSE(FileHelper::readDataFromDisk<char>(dir_.file("docs")));  // a folder is no file
}

TEST_F(ResourceBundleTest, PlatformHalfAnswers) {
    // The home folder is never created: both paths are built from its name, without a look at the
    // disk.
    platform::setHomeDirectory(dir_.file("home"));
    CPPClassImpl impl;
    impl.init();
    EXPECT_EQ(impl.documentdirPath(), dir_.file("home") + "/Documents");
    EXPECT_EQ(impl.tempdirPath(), dir_.file("home") + "/tmp");
    EXPECT_FALSE(impl.fileExistAtPath(nullptr));
    // The bundle is a folder, and a folder counts as existing here, unlike in the file readers.
    EXPECT_TRUE(impl.fileExistAtPath(bundle_.c_str()));
    EXPECT_FALSE(impl.searchResourcesByName(nullptr));
    EXPECT_EQ(impl.searchResourcesByName("Localizable.strings"), std::nullopt);  // only in the .lproj folders
}

}  // namespace

}  // namespace api_scan_util_test
