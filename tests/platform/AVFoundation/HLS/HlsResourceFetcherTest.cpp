/*
 * Tests that HlsResourceFetcher::fetchText reads playlist text from file URLs and over HTTP,
 * follows redirects and reports the URL where the text was finally found. It also tests that every
 * failure comes back as an NSURLErrorDomain error. The HTTP cases use a LoopbackServer whose
 * handlers are registered before start(), and every network fetch goes through fetchOffMain. A
 * table pairs each failing URL with the code it must produce, and also checks that the failing URL
 * recorded in the error keeps its query string out.
 */
#include "platform/AVFoundation/HLS/HlsResourceFetcher.h"

#include <gtest/gtest.h>

#include "platform/Foundation/NSURLError.h"
#include "tests/support/FixturePath.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OffMain.h"

using platform::HlsFetchedText;
using platform::HlsResourceFetcher;
using platform::Result;
using platform::URL;
using test_support::LoopbackRequest;
using test_support::LoopbackResponse;
using test_support::fixtureText;
using test_support::LoopbackServer;

namespace {

// Network reads block, so they are refused on the main thread.
Result<HlsFetchedText> fetchOffMain(const URL& url) {
  return test_support::resultOffMain([&] { return HlsResourceFetcher::fetchText(url); });
}

}  // namespace

// The file read calls fetchText directly rather than through fetchOffMain. The HTTP read asks for
// /moved/master.m3u8, which only answers with a 302, so the expected text can only come from
// following the redirect.
TEST(HlsResourceFetcherTest, ReadsFilesAndHttpFollowingRedirects) {
  LoopbackServer server;
  server.handle("GET", "/moved/master.m3u8", [&](const LoopbackRequest&) {
    // The Location header is relative, so the fetcher must resolve it against the request URL to
    // reach the fixture path.
    return LoopbackResponse{302, "", "text/plain", {{"Location", "/hls/clear/master.m3u8"}}};
  });
  server.start();
  const std::string expected = fixtureText("hls/clear/master.m3u8");

  auto fromFile = HlsResourceFetcher::fetchText(URL::fileURLWithPath(test_support::fixturePath("hls/clear/master.m3u8")));
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->text, expected);

  // The returned url must be the redirect target, not the /moved/ URL that was asked for.
  auto redirected = fetchOffMain(*URL::fromString(server.url("moved/master.m3u8")));
  ASSERT_TRUE(redirected) << redirected.error()->description();
  EXPECT_EQ(redirected->text, expected);
  // Relative URIs of the playlist resolve against where it was found.
  EXPECT_EQ(redirected->url.absoluteString(), server.url("hls/clear/master.m3u8"));
}

TEST(HlsResourceFetcherTest, FailuresAreUrlErrorsNamingTheUrlWithoutItsQuery) {
  LoopbackServer server;
  // Neither oversized body depends on transfer speed: one announces its length, and the other is
  // sent gzip-compressed (8 KiB), only growing past the cap as it is unpacked.
  server.handle("GET", "/huge.m3u8", [](const LoopbackRequest&) {
    // kMaxResourceSize + 1 bytes is one past the cap, so this is the smallest announced body that
    // must be refused.
    return LoopbackResponse{200, std::string(HlsResourceFetcher::kMaxResourceSize + 1, '#'),
                            "application/octet-stream", {}};
  });
  server.handle("GET", "/huge-packed.m3u8", [](const LoopbackRequest&) {
    return LoopbackResponse{200, fixtureText("http/oversized-body.gz"), "application/octet-stream",
                            {{"Content-Encoding", "gzip"}}};
  });
  server.handle("GET", "/to-file.m3u8", [](const LoopbackRequest&) {
    return LoopbackResponse{302, "", "text/plain", {{"Location", "file:///etc/hostname"}}};
  });
  // failPath makes the fixture path answer with status 500, which the table expects as
  // kNSURLErrorBadServerResponse.
  server.failPath("/hls/clear/master.m3u8", 500);
  server.start();
  // This server is started only to obtain a port and is stopped at once, so connecting to its URL
  // fails with kNSURLErrorCannotConnectToHost. The URL carries a token query that must not reach
  // the error.
  LoopbackServer stopped;
  stopped.start();
  const std::string closedPortUrl = stopped.url("master.m3u8?token=secret");
  stopped.stop();

  const struct {
    std::string url;
    int64_t code;
  } cases[] = {
      {"file://" + test_support::fixturePath("hls/absent.m3u8"), platform::kNSURLErrorFileDoesNotExist},
      {server.url("hls/absent.m3u8?token=secret"), platform::kNSURLErrorBadServerResponse},
      {server.url("hls/clear/master.m3u8"), platform::kNSURLErrorBadServerResponse},
      {server.url("huge.m3u8"), platform::kNSURLErrorDataLengthExceedsMaximum},
      {server.url("huge-packed.m3u8"), platform::kNSURLErrorDataLengthExceedsMaximum},
      {server.url("to-file.m3u8"), platform::kNSURLErrorUnsupportedURL},
      {closedPortUrl, platform::kNSURLErrorCannotConnectToHost},
      {"ftp://127.0.0.1/master.m3u8", platform::kNSURLErrorUnsupportedURL},
  };
  // An absent local file gives kNSURLErrorFileDoesNotExist. Over HTTP, a 404 for an absent path
  // and a 500 for a failed one both give kNSURLErrorBadServerResponse. A redirect from HTTP to a
  // file URL and an ftp URL both give kNSURLErrorUnsupportedURL.
  for (const auto& testCase : cases) {
    auto result = fetchOffMain(*URL::fromString(testCase.url));
    ASSERT_FALSE(result) << testCase.url;
    const auto& error = result.error();
    EXPECT_EQ(error->domain(), platform::kNSURLErrorDomain) << testCase.url;
    EXPECT_EQ(error->code(), testCase.code) << testCase.url << ": " << error->description();
    // Every case must record the failing URL. The check for "secret" matters for the two URLs that
    // carry ?token=secret, and holds trivially for the others.
    const auto* failingUrl = error->userInfo().find(platform::kNSURLErrorFailingURLStringErrorKey);
    ASSERT_TRUE(failingUrl) << testCase.url;
    EXPECT_EQ(failingUrl->asString().find("secret"), std::string::npos);
  }
}
