/*
 * Tests FileManager's process-wide defaultManager against a temporary home. It covers where the
 * home and its Documents, Library and tmp folders come from and their modes, and atomic and plain
 * writes. It also covers removal of temporary files left by dead atomic writes, Cocoa errors
 * carrying the path and POSIX cause, and removal that never passes through a symbolic link. All
 * tests share the one manager, so a test that moves the home sets it back before returning. A
 * file-local fsync lets one test make folder flushes fail.
 */
#include "platform/Foundation/FileManager.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/UmaskScope.h"

using platform::Data;
using platform::Error;
using platform::FileManager;

namespace {

// Off except around the single write in FolderThatCannotBeFlushedAfterTheRenameIsReported.
std::atomic<bool> failFolderFlush{false};

}  // namespace

// Stands for a disk that cannot flush folders while failFolderFlush is set; the real fsync otherwise.
extern "C" int fsync(int descriptor) {
  // Defined in the test binary, this fsync is the one the manager's calls reach. RTLD_NEXT finds
  // the next definition, the system's, and the static local resolves it once on first call.
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  struct stat status {};
  // Only folder descriptors fail, so flushing the file itself succeeds and the failure lands on
  // the folder flush after the rename. A failed fstat falls through to the real call.
  if (failFolderFlush && ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = EIO;
    return -1;
  }
  return real(descriptor);
}

namespace {

class FileManagerTest : public ::testing::Test {
 protected:
  // The 0777 mask keeps only the permission bits and drops the file type; a failed stat is
  // reported as a test failure and yields the zeroed mode.
  int modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return static_cast<int>(status.st_mode & 0777);
  }

  // A file holding "kept", its folders made, written without the file manager.
  static void place(const std::string& path) {
    // create_directories also succeeds when the folders already exist.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "kept";
  }

  test_support::TemporaryHome home_;
  // One manager for the whole process, so a home set by one test is seen by every later test.
  FileManager& files_ = FileManager::defaultManager();
};

}  // namespace

TEST_F(FileManagerTest, HomeHoldsDocumentsAndLibraryMadeOnDemand) {
  EXPECT_EQ(files_.homeDirectory(), home_.path());
  // The documents URL is a file URL ending in a slash, while the library path has none.
  EXPECT_EQ(files_.documentsDirectory().absoluteString(), "file://" + home_.path() + "/Documents/");
  EXPECT_EQ(files_.libraryDirectory().path(), home_.path() + "/Library");
  // Asking for the two folders above created them, as these checks show.
  bool isDirectory = false;
  EXPECT_TRUE(files_.fileExists(home_.path() + "/Documents", &isDirectory));
  EXPECT_TRUE(isDirectory);
  EXPECT_TRUE(files_.fileExists(home_.path() + "/Library", &isDirectory));
  EXPECT_TRUE(isDirectory);
  // value_or(0) turns an unknown capacity into a failure.
  EXPECT_GT(files_.availableCapacityForImportantUsage().value_or(0), 0);
}

TEST_F(FileManagerTest, DefaultHomeComesFromTheEnvironment) {
  std::string configured = home_.path() + "/configured/home";
  // The variable's prior value, or its absence, is saved so it can be restored exactly.
  const char* previous = std::getenv("VELTARO_HOME");
  std::string saved = previous ? previous : "";
  setenv("VELTARO_HOME", configured.c_str(), 1);
  // resetHomeDirectory drops the current home so it is taken again from the environment; the
  // configured folder does not exist yet and is created with mode 0700.
  files_.resetHomeDirectory();
  EXPECT_EQ(files_.homeDirectory(), configured);
  EXPECT_EQ(modeOf(configured), 0700);
  // Restores the variable, then points the manager back at the temporary home for later tests.
  previous ? setenv("VELTARO_HOME", saved.c_str(), 1) : unsetenv("VELTARO_HOME");
  files_.setHomeDirectory(home_.path());
}

// A stored location is kept relative to the home, so the home must name one folder wherever the
// process stands.
TEST_F(FileManagerTest, RelativeHomeIsTheFolderOfThatNameInTheCurrentFolder) {
  const auto previousFolder = std::filesystem::current_path();
  std::filesystem::current_path(home_.path());
  // The current folder as the process reports it, which is what the relative home is expected to
  // resolve against.
  const std::string here = std::filesystem::current_path().string();
  const char* previous = std::getenv("VELTARO_HOME");
  std::string saved = previous ? previous : "";
  setenv("VELTARO_HOME", "configured", 1);
  files_.resetHomeDirectory();
  EXPECT_EQ(files_.homeDirectory(), here + "/configured");
  previous ? setenv("VELTARO_HOME", saved.c_str(), 1) : unsetenv("VELTARO_HOME");

  // Set while the current folder is still the home; the current folder is changed back before the
  // check.
  files_.setHomeDirectory("set/home");
  std::filesystem::current_path(previousFolder);
  EXPECT_EQ(files_.homeDirectory(), here + "/set/home") << "a set home stays the folder it named when set";
  files_.setHomeDirectory(home_.path());
}

TEST_F(FileManagerTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaryFile) {
  std::string path = home_.path() + "/store.bin";
  // true asks for an atomic write; a new file gets kDefaultFilePermissions.
  ASSERT_EQ(files_.write(path, Data::fromString("first version, longer"), true), nullptr);
  EXPECT_EQ(modeOf(path), FileManager::kDefaultFilePermissions);
  chmod(path.c_str(), 0640);
  // Shorter contents over longer ones show the whole file was replaced, not overwritten in place.
  ASSERT_EQ(files_.write(path, Data::fromString("second"), true), nullptr);
  EXPECT_EQ(files_.contents(path)->toString(), "second");
  EXPECT_EQ(modeOf(path), 0640) << "an atomic replace keeps the file's mode";
  // An explicit mode argument overrides the file's existing mode.
  ASSERT_EQ(files_.write(path, Data::fromString("third"), true, 0600), nullptr);
  EXPECT_EQ(modeOf(path), 0600);
  // Only store.bin is listed, so none of the three atomic writes left a temporary file.
  EXPECT_EQ(files_.contentsOfDirectory(home_.path()), std::vector<std::string>{"store.bin"});

  ASSERT_EQ(files_.write(path, Data::fromString("4"), false), nullptr);
  EXPECT_EQ(files_.contents(path)->toString(), "4") << "a plain write truncates";
}

TEST_F(FileManagerTest, ReplaceWithoutFlushIsAtomicAndKeepsTheMode) {
  std::string path = home_.path() + "/records.plist";
  // Behaves like the atomic write for a new file's default mode, a kept changed mode and no
  // leftover temporary file; flushing is not observed here.
  ASSERT_EQ(files_.replaceWithoutFlush(path, Data::fromString("first version, longer")), nullptr);
  EXPECT_EQ(modeOf(path), FileManager::kDefaultFilePermissions);
  chmod(path.c_str(), 0600);
  ASSERT_EQ(files_.replaceWithoutFlush(path, Data::fromString("second")), nullptr);
  EXPECT_EQ(files_.contents(path)->toString(), "second");
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(files_.contentsOfDirectory(home_.path()), std::vector<std::string>{"records.plist"});
}

TEST_F(FileManagerTest, FailedAtomicWriteCleansUpItsTemporaryFile) {
  ASSERT_EQ(files_.createDirectory(home_.path() + "/occupied", false), nullptr);
  // The target path is a folder, so the write cannot end with a file there; the listing afterwards
  // holds only that folder.
  auto error = files_.write(home_.path() + "/occupied", Data::fromString("x"), true);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
  EXPECT_EQ(files_.contentsOfDirectory(home_.path()), std::vector<std::string>{"occupied"});
}

TEST_F(FileManagerTest, AtomicWriteRemovesTemporaryFilesOfDeadWritesButNotOfLiveOnes) {
  const std::string folder = home_.path();
  for (const char* name : {".licence.key.tmp-Ab12Cd", ".store.bin.tmp-XyZ987", ".hidden", "notes.tmp-abcdef"}) {
    ASSERT_EQ(files_.write(folder + "/" + name, Data::fromString("left over"), false), nullptr);
  }
  // A write still running, in this process or another, holds its temporary file locked.
  int live = ::open((folder + "/.store.bin.tmp-XyZ987").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  // An exclusive flock on a read-only descriptor is enough to mark the write live; close below
  // releases it.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  // Also removes .licence.key.tmp-Ab12Cd, the dead temporary of another file, so the sweep covers
  // the whole folder and not only the written name.
  ASSERT_EQ(files_.write(folder + "/store.bin", Data::fromString("new"), true), nullptr);
  ::close(live);
  // The comparison is order-sensitive, so the listing must come back sorted by name as written
  // here.
  EXPECT_EQ(files_.contentsOfDirectory(folder),
            (std::vector<std::string>{".hidden", ".store.bin.tmp-XyZ987", "notes.tmp-abcdef", "store.bin"}));
}

TEST_F(FileManagerTest, SweepRemovesTemporaryFilesOfDeadWritesInEveryFolderButNotOfLiveOnes) {
  const std::string home = home_.path();
  // Leftovers sit at the top of the home and in nested folders, one with an all-digit suffix. The
  // kept names are a plain file, a hidden file, a name without the leading dot, a locked
  // temporary, and a name with text after the six-character suffix.
  const std::vector<std::string> leftOvers = {".app.plist.tmp-Ab12Cd", "Library/Preferences/.app.plist.tmp-Ab12Cd",
                                              "Documents/.D2F1.key.tmp-000000", "StoreKit/.receipt.tmp-XyZ987"};
  const std::vector<std::string> kept = {"Documents/D2F1.key", "Documents/.hidden", "Documents/notes.tmp-abcdef",
                                         "Library/.journal.tmp-live01", "Library/x.tmp-abcdef.part"};
  for (const auto& names : {leftOvers, kept}) {
    for (const auto& name : names) {
      const std::string path = home + "/" + name;
      ASSERT_EQ(files_.createDirectory(std::filesystem::path(path).parent_path(), true), nullptr);
      ASSERT_EQ(files_.write(path, Data::fromString("left over"), false), nullptr);
    }
  }
  // A write still running, in this process or another, holds its temporary file locked.
  int live = ::open((home + "/Library/.journal.tmp-live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  // One call walks every folder under the home.
  files_.removeStaleTemporaryFiles(home);
  ::close(live);
  for (const auto& name : leftOvers) EXPECT_FALSE(files_.fileExists(home + "/" + name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(files_.fileExists(home + "/" + name)) << name;
}

TEST_F(FileManagerTest, FolderThatCannotBeFlushedAfterTheRenameIsReported) {
  const std::string path = home_.path() + "/store.bin";
  failFolderFlush = true;
  auto error = files_.write(path, Data::fromString("new"), true);
  // Cleared right after the write, so only this write sees failing folder flushes.
  failFolderFlush = false;
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
  // The POSIX cause is stored in the user info under kNSUnderlyingErrorKey as an error value.
  const auto* underlying = error->userInfo().find(platform::kNSUnderlyingErrorKey);
  ASSERT_TRUE(underlying && underlying->isError()) << error->description();
  EXPECT_EQ(underlying->asError()->code(), EIO);
  EXPECT_EQ(files_.contents(path)->toString(), "new") << "the contents are in place, only not yet safe";
}

TEST_F(FileManagerTest, FailuresAreCocoaErrorsWithThePathAndPosixCause) {
  std::string missing = home_.path() + "/missing/dir/file";
  std::string plainFile = home_.path() + "/plain";
  // A file where the next cases expect a folder, plus a second file to move onto it.
  ASSERT_EQ(files_.write(plainFile, Data::fromString("x"), false), nullptr);
  ASSERT_EQ(files_.write(home_.path() + "/other", Data::fromString("y"), false), nullptr);
  struct Case {
    const char* what;
    platform::ErrorPtr error;
    int64_t code;
    std::string path;
    int posixCode;
  };
  // Each call runs while the table is built. The move's error names the source path, not the
  // destination it refused to replace.
  const Case cases[] = {
      {"atomic write into a missing folder", files_.write(missing, Data(), true), platform::kNSFileNoSuchFileError,
       missing, ENOENT},
      {"plain write into a missing folder", files_.write(missing, Data(), false), platform::kNSFileNoSuchFileError,
       missing, ENOENT},
      {"remove a missing file", files_.removeItem(missing), platform::kNSFileNoSuchFileError, missing, ENOENT},
      {"folder without its parent", files_.createDirectory(missing, false), platform::kNSFileNoSuchFileError, missing,
       ENOENT},
      {"folder over a file", files_.createDirectory(plainFile, true), platform::kNSFileWriteFileExistsError, plainFile,
       EEXIST},
      {"move onto an existing file", files_.moveItem(home_.path() + "/other", plainFile),
       platform::kNSFileWriteFileExistsError, home_.path() + "/other", EEXIST},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.error, nullptr) << c.what;
    EXPECT_EQ(c.error->domain(), "NSCocoaErrorDomain") << c.what;
    EXPECT_EQ(c.error->code(), c.code) << c.what;
    EXPECT_EQ(c.error->userInfo().find("NSFilePath")->asString(), c.path) << c.what;
    ASSERT_NE(c.error->underlyingError(), nullptr) << c.what;
    EXPECT_EQ(c.error->underlyingError()->domain(), "NSPOSIXErrorDomain") << c.what;
    EXPECT_EQ(c.error->underlyingError()->code(), c.posixCode) << c.what;
    // The readable message contains at least the last component of the failing path.
    EXPECT_NE(c.error->localizedDescription().find(std::filesystem::path(c.path).filename().string()),
              std::string::npos)
        << c.error->description();
  }
  EXPECT_EQ(files_.contents(plainFile)->toString(), "x") << "a refused move leaves the destination alone";
}

TEST_F(FileManagerTest, DirectoriesAreMadeListedAndRemovedWhole) {
  std::string root = home_.path() + "/titles";
  ASSERT_EQ(files_.createDirectory(root + "/a/b", true), nullptr);
  // With intermediate folders allowed, an existing folder is success; without, the same call
  // fails.
  ASSERT_EQ(files_.createDirectory(root + "/a/b", true), nullptr) << "an existing folder is fine";
  EXPECT_NE(files_.createDirectory(root + "/a/b", false), nullptr);
  ASSERT_EQ(files_.write(root + "/z.key", Data::fromString("k"), true), nullptr);
  ASSERT_EQ(files_.write(root + "/a/b/segment.ts", Data::fromString("s"), true), nullptr);
  // Only the top level is listed, without the nested segment file.
  EXPECT_EQ(files_.contentsOfDirectory(root), (std::vector<std::string>{"a", "z.key"}));
  // A missing folder lists as empty rather than failing.
  EXPECT_TRUE(files_.contentsOfDirectory(root + "/none").empty());

  // The folder is removed along with everything under it.
  ASSERT_EQ(files_.removeItem(root + "/a"), nullptr);
  EXPECT_FALSE(files_.fileExists(root + "/a"));
  ASSERT_EQ(files_.moveItem(root + "/z.key", root + "/y.key"), nullptr);
  EXPECT_EQ(files_.contents(root + "/y.key")->toString(), "k");
  EXPECT_FALSE(files_.contents(root + "/z.key"));
  EXPECT_FALSE(files_.contents(root)) << "a folder has no contents to read";
}

TEST_F(FileManagerTest, RemovalNeverFollowsASymbolicLink) {
  const std::string home = home_.path();
  const std::string outside = home_.outsideFolder();
  const std::vector<std::string> outsideFiles = {"shared/title/0.ts", "shared/victim/0.ts", "elsewhere/0.ts", "file.ts"};
  for (const auto& name : outsideFiles) place(outside + "/" + name);
  // Linked points out of the home at a folder with two subfolders; Own holds a real file and a
  // link to another outside folder.
  std::filesystem::create_directory_symlink(outside + "/shared", home + "/Linked");
  place(home + "/Own/0.ts");
  std::filesystem::create_directory_symlink(outside + "/elsewhere", home + "/Own/inner");
  std::filesystem::create_symlink(outside + "/file.ts", home + "/file.ts");
  test_support::LogCapture log;

  // A link where a file or folder is expected goes as a link, also inside a folder that goes whole.
  EXPECT_EQ(files_.removeItem(home + "/Own"), nullptr);
  // file.ts is itself a link to an outside file; removing it takes the link and leaves the file.
  EXPECT_EQ(files_.removeItem(home + "/file.ts"), nullptr);
  // A path that runs through a link is refused, with a log line when there is something to refuse.
  platform::ErrorPtr refused = files_.removeItem(home + "/Linked/victim");
  // victim exists only through the link and is refused with ELOOP, while missing is refused as
  // absent. Only the first writes a log line, so exactly one system line is expected.
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->underlyingError()->code(), ELOOP);
  platform::ErrorPtr missing = files_.removeItem(home + "/Linked/missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->underlyingError()->code(), ENOENT);
  ASSERT_EQ(log.systemLines().size(), 1u) << log.allText();
  EXPECT_EQ(log.systemLines()[0], "FileManager: not removing " + home +
                                      "/Linked/victim: a folder on its way is a symbolic link");
  // A path counts as reached through a link when a folder on its way is one, as Linked is here.
  EXPECT_TRUE(files_.isReachedThroughSymbolicLink(home + "/Linked/victim/0.ts"));
  // The link itself can be removed; only paths running through it are refused.
  EXPECT_EQ(files_.removeItem(home + "/Linked"), nullptr);

  // Own, file.ts and Linked are all gone, and every file outside the home is still there.
  EXPECT_TRUE(files_.contentsOfDirectory(home).empty());
  for (const auto& name : outsideFiles) EXPECT_TRUE(std::filesystem::exists(outside + "/" + name)) << name;
}

TEST_F(FileManagerTest, SweepsOfDeadWritesLeaveWhatALinkPointsAt) {
  const std::string home = home_.path();
  const std::string shared = home_.outsideFolder() + "/Preferences";
  place(shared + "/.app.plist.tmp-Ab12Cd");
  ASSERT_EQ(files_.createDirectory(home + "/Library", false), nullptr);
  // The home's Library/Preferences is a link to a shared folder that holds a dead write's
  // temporary file.
  std::filesystem::create_directory_symlink(shared, home + "/Library/Preferences");

  files_.removeStaleTemporaryFiles(home);
  // A write through the link still lands; only the sweep before it leaves the folder alone.
  ASSERT_EQ(files_.write(home + "/Library/Preferences/app.plist", Data::fromString("new"), true), nullptr);
  // After both the sweep and the atomic write, the shared folder still holds the dead temporary
  // file beside the new app.plist.
  EXPECT_EQ(files_.contentsOfDirectory(shared), (std::vector<std::string>{".app.plist.tmp-Ab12Cd", "app.plist"}));
}

TEST_F(FileManagerTest, FoldersAndFilesAreMadePrivateWhateverTheUmask) {
  // A umask of 0 lets every mode bit through, so the modes checked below come from the manager
  // alone.
  test_support::UmaskScope openMask(0);
  const std::string home = home_.path() + "/fresh/home";
  // A home whose parent folder does not exist yet; the three calls below create Library, Documents
  // and tmp.
  files_.setHomeDirectory(home);
  files_.libraryDirectory();
  files_.documentsDirectory();
  files_.temporaryDirectory();
  ASSERT_EQ(files_.createDirectory(home + "/a/b/c", true), nullptr);
  ASSERT_EQ(files_.createDirectory(home + "/single", false), nullptr);
  ASSERT_EQ(files_.write(home + "/a/plain", Data::fromString("p"), false), nullptr);
  ASSERT_EQ(files_.write(home + "/a/atomic", Data::fromString("a"), true), nullptr);
  ASSERT_EQ(files_.replaceWithoutFlush(home + "/a/records", Data::fromString("r")), nullptr);

  // ".." is the fresh folder created along with the home, so intermediate folders must be private
  // too.
  for (const char* folder : {"..", ".", "Library", "Documents", "tmp", "a", "a/b", "a/b/c", "single"}) {
    EXPECT_EQ(modeOf(home + "/" + folder), 0700) << folder;
  }
  for (const char* file : {"a/plain", "a/atomic", "a/records"}) EXPECT_EQ(modeOf(home + "/" + file), 0600) << file;
  // Points the manager back at the temporary home for later tests.
  files_.setHomeDirectory(home_.path());
}
