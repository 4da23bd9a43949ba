#include "TarselAVFoundation/SharePlayPreviewImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/URLDataFetching.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OffMain.h"
#include "tests/support/TemporaryHome.h"

using namespace tarsel;
namespace fs = std::filesystem;

namespace {

// Answers every request with one canned result and records what it was asked.
class CannedNetwork : public platform::URLDataFetching {
 public:
  // One fixed answer is returned for every call, so a single instance can serve several loads.
  explicit CannedNetwork(platform::Result<platform::Data> answer) : answer_(std::move(answer)) {}

  // Records each requested URL; only the last size limit is kept.
  platform::Result<platform::Data> fetchData(const platform::URL& url, size_t maxBytes) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(url.absoluteString());
    maxBytes_ = maxBytes;
    return answer_;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t maxBytes() {
    std::lock_guard lock(mutex_);
    return maxBytes_;
  }

 private:
  const platform::Result<platform::Data> answer_;
  std::mutex mutex_;  // guards the two records below, written on the loading thread
  std::vector<std::string> requests_;
  size_t maxBytes_ = 0;
};

// Installs a network reader for the length of a test; the URL session's reader serves afterwards.
class NetworkScope {
 public:
  explicit NetworkScope(std::shared_ptr<platform::URLDataFetching> reader) {
    platform::URLDataFetching::setShared(std::move(reader));
  }
  // The destructor clears the shared reader rather than restoring whatever was installed before.
  ~NetworkScope() { platform::URLDataFetching::setShared(nullptr); }
};

// load refuses to read on the main thread, so tests run it through resultOffMain.
std::shared_ptr<platform::CGImage> loadOffMain(const std::string& uri) {
  return test_support::resultOffMain([&] { return SharePlayPreviewImage::load(uri); });
}

void writeFile(const fs::path& path, const platform::Data& data) {
  // The temporary stream closes at the end of the statement, so the bytes are flushed before the
  // load reads the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

class SharePlayPreviewImageTest : public ::testing::Test {
 protected:
  fs::path home() const { return fs::path(home_.path()); }
  std::string fileUri(const fs::path& path) const { return "file://" + path.string(); }

  test_support::TemporaryHome home_;
  test_support::LogCapture log_;
};

}  // namespace

// A nested file under Library/Caches and one at the home's root both load, and the sizes match the
// fixtures.
TEST_F(SharePlayPreviewImageTest, ReadsPNGAndJPEGFilesInsideTheHome) {
  fs::create_directories(home() / "Library" / "Caches");
  writeFile(home() / "Library" / "Caches" / "poster.png", test_support::pngTwoByOne());
  writeFile(home() / "poster.jpg", test_support::jpegTwoByTwo());

  auto png = loadOffMain(fileUri(home() / "Library" / "Caches" / "poster.png"));
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->width(), 2u);
  auto jpeg = loadOffMain(fileUri(home() / "poster.jpg"));
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->height(), 2u);
}

TEST_F(SharePlayPreviewImageTest, RefusesWhatIsNotASmallImageFileInsideTheHomeWithALogLine) {
  // This is a sibling of the home whose name begins with the home's name, so a plain string-prefix
  // check on the path would wrongly treat it as inside.
  fs::path outside = home().parent_path() / (home().filename().string() + "-outside.png");
  writeFile(outside, test_support::pngTwoByOne());
  // A link inside the home pointing outside is refused too, so the check follows the link to its
  // target.
  fs::create_symlink(outside, home() / "link.png");
  fs::create_directories(home() / "sub");
  std::vector<uint8_t> oversize = test_support::pngTwoByOne().bytes();
  // Padding the real PNG to one byte over the limit leaves a valid header, so only the size can
  // cause the refusal.
  oversize.resize(SharePlayPreviewImage::kMaxBytes + 1);
  writeFile(home() / "huge.png", platform::Data(oversize));
  writeFile(home() / "notes.png", platform::Data::fromString("just text"));

  const struct {
    std::string uri;
    const char* reason;
  } cases[] = {
      {fileUri(outside), "outside the app's home"},
      {fileUri(home() / "sub" / ".." / ".." / outside.filename()), "outside the app's home"},
      {fileUri(home() / "link.png"), "outside the app's home"},
      {fileUri(home() / "missing.png"), "no such file"},
      {fileUri(home() / "sub"), "not a regular file"},
      {fileUri(home() / "huge.png"), "larger than the limit"},
      {fileUri(home() / "notes.png"), "not an image"},
      {"ftp://images.example/poster.png", "unsupported scheme"},
      {"data:image/png;base64,AAAA", "unsupported scheme"},
      {"posters/poster.png", "unsupported scheme"},
  };
  for (const auto& testCase : cases) {
    // The line count is taken before each load, so every case must add exactly one log line.
    size_t linesBefore = log_.systemLines().size();
    EXPECT_EQ(loadOffMain(testCase.uri), nullptr) << testCase.uri;
    auto lines = log_.systemLines();
    ASSERT_EQ(lines.size(), linesBefore + 1) << testCase.uri;
    EXPECT_NE(lines.back().find(testCase.reason), std::string::npos) << lines.back();
  }
  // This file lies outside the temporary home, so it is removed here.
  fs::remove(outside);
}

TEST_F(SharePlayPreviewImageTest, NeverReadsOnTheMainThread) {
  writeFile(home() / "poster.png", test_support::pngTwoByOne());
  // Called directly from the test's thread, which is the main thread here, the load returns null
  // even though the file is valid.
  EXPECT_EQ(SharePlayPreviewImage::load(fileUri(home() / "poster.png")), nullptr);
  EXPECT_TRUE(log_.contains("on the main thread"));
}

TEST_F(SharePlayPreviewImageTest, ReadsHttpThroughTheNetworkReaderWithTheSizeLimit) {
  auto network = std::make_shared<CannedNetwork>(platform::Result<platform::Data>(test_support::pngTwoByOne()));
  NetworkScope installed(network);
  EXPECT_NE(loadOffMain("https://images.example/poster.png"), nullptr);
  // An upper-case scheme is accepted as well; both loads reach the reader.
  EXPECT_NE(loadOffMain("HTTP://images.example/poster.png"), nullptr);
  EXPECT_EQ(network->requests().size(), 2u);
  // The reader is handed kMaxBytes as its limit.
  EXPECT_EQ(network->maxBytes(), SharePlayPreviewImage::kMaxBytes);
}

TEST_F(SharePlayPreviewImageTest, RefusesNetworkFailuresAndOversizeAnswers) {
  std::vector<uint8_t> oversize(SharePlayPreviewImage::kMaxBytes + 1);
  // The three answers are an error, a result with neither data nor error, and data one byte over
  // the limit. Each is refused with one log line, in that order.
  for (const auto& answer : {platform::Result<platform::Data>(platform::Error::make("NSURLErrorDomain", -1001)),
                             platform::Result<platform::Data>(platform::ErrorPtr()),
                             platform::Result<platform::Data>(platform::Data(oversize))}) {
    NetworkScope installed(std::make_shared<CannedNetwork>(answer));
    EXPECT_EQ(loadOffMain("https://images.example/poster.png"), nullptr);
  }
  auto lines = log_.systemLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("NSURLErrorDomain"), std::string::npos);
  EXPECT_NE(lines[1].find("no data"), std::string::npos);
  EXPECT_NE(lines[2].find("larger than the limit"), std::string::npos);
}

TEST_F(SharePlayPreviewImageTest, ReadsHttpThroughTheURLSessionWhenNoReaderIsInstalled) {
  const platform::Data png = test_support::pngTwoByOne();
  test_support::LoopbackServer server;
  server.handle("GET", "/poster.png", [&](const test_support::LoopbackRequest&) {
    return test_support::LoopbackResponse{200, png.toString(), "image/png", {}};
  });
  server.handle("GET", "/huge.png", [](const test_support::LoopbackRequest&) {
    return test_support::LoopbackResponse{200, std::string(SharePlayPreviewImage::kMaxBytes + 1, 'x'), "image/png", {}};
  });
  server.start();

  // With no reader installed, the request reaches the local loopback server through the URL
  // session.
  EXPECT_NE(loadOffMain(server.url("poster.png")), nullptr);
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{"huge.png?sig=secret", "Code=-1103"}, {"missing.png?sig=secret", "Code=-1011"}};
  for (const auto& testCase : cases) {
    EXPECT_EQ(loadOffMain(server.url(testCase.path)), nullptr) << testCase.path;
    EXPECT_TRUE(log_.contains(testCase.reason)) << testCase.path;
  }
  // The query value never appears in any log line.
  EXPECT_FALSE(log_.contains("secret"));
}
