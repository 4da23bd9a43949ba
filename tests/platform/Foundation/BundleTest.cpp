/*
 * Checks Bundle against a temporary folder. Its Info.plist is read into an information dictionary
 * looked up by key, and URLForResource resolves a name and extension only when a regular file of
 * that name exists. A second constructor argument maps resource file names to replacement paths,
 * while the information still comes from the folder. A corrupt Info.plist leaves an empty
 * dictionary and one log line.
 */
#include "platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;

namespace {

// The temporary stream creates or truncates the file and closes it at the end of the statement, so
// the text is on disk before Bundle reads it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

TEST(BundleTest, ReadsInformationEntriesAndFindsOnlyExistingResources) {
  test_support::TemporaryHome folder;
  writeText(folder.path() + "/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>42</string></dict></plist>\n");
  writeText(folder.path() + "/main.jsbundle", "console.log('hi');\n");
  // A folder carrying a resource's name and extension, so the lookup below must refuse anything
  // that is not a file.
  std::filesystem::create_directory(folder.path() + "/assets.jsbundle");

  Bundle bundle(folder.path());
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), Value("42"));
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Missing"), std::nullopt);
  auto script = bundle.URLForResource("main", "jsbundle");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->path(), folder.path() + "/main.jsbundle");
  EXPECT_EQ(bundle.URLForResource("other", "jsbundle"), std::nullopt);
  EXPECT_EQ(bundle.URLForResource("assets", "jsbundle"), std::nullopt) << "a folder is no resource file";

  writeText(folder.path() + "/other.js", "console.log('other');\n");
  // The map's key is the full file name, name plus extension, and the replacement path need not
  // share it.
  Bundle replaced(folder.path(), {{"main.jsbundle", folder.path() + "/other.js"}});
  EXPECT_EQ(replaced.URLForResource("main", "jsbundle")->path(), folder.path() + "/other.js");
  EXPECT_EQ(replaced.objectForInfoDictionaryKey("CFBundleVersion"), Value("42"));
}

TEST(BundleTest, CorruptInformationListLeavesAnEmptyDictionaryAndALogLine) {
  test_support::TemporaryHome folder;
  writeText(folder.path() + "/Info.plist", "<plist><dict><key>broken");
  test_support::LogCapture log;
  Bundle bundle(folder.path());
  EXPECT_TRUE(bundle.infoDictionary().empty());
  EXPECT_TRUE(log.contains("is not a property-list dictionary")) << log.allText();
}
