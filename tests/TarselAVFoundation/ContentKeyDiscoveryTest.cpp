/*
 * Tests ContentKeyDiscovery's reading of HLS playlists. keyIdsOfPlaylist pulls key ids from key
 * lines. variantURLsOfPlaylist resolves a master's variant lines against the master's URL.
 * getInventoryListFromAssetUrl fetches a master from a loopback server, reads every usable variant
 * and gathers their key ids. The last test also checks the log lines written when a variant is
 * skipped and when the fetch fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarselAVFoundation/ContentKeyDiscovery.h"
#include "platform/Foundation/URL.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OffMain.h"

using platform::URL;
using tarsel::ContentKeyDiscovery;
using test_support::LoopbackServer;

namespace {

TEST(ContentKeyDiscoveryTest, KeyLinesGiveTheIdsOfTheirQuotedFairPlayKeyUris) {
  // Only the first and last lines give ids: the second is AES-128 with an https URI, and the third
  // leaves its skd URI unquoted. An id is the URI's host and path with the scheme and query
  // removed, so the comma in a,b stays and ?x=1 goes. The trailing \r\n of the last line must not
  // reach its id.
  const std::string playlist =
      "#EXTM3U\n"
      "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://keys.example.com/a,b?x=1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example.com/clear\"\n"
      "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=skd://keys.example.com/unquoted,KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
      "#EXT-X-KEY:KEYFORMAT=\"com.apple.streamingkeydelivery\",METHOD=SAMPLE-AES,URI=\"skd://keys.example.com/c\"\r\n";
  EXPECT_EQ(ContentKeyDiscovery::keyIdsOfPlaylist(playlist),
            (std::vector<std::string>{"keys.example.com/a,b", "keys.example.com/c"}));
}

TEST(ContentKeyDiscoveryTest, MasterLinesSplitAtAnyLineTerminator) {
  const URL manifest = *URL::fromString("https://cdn.example.com/t/master.m3u8");
  // The last terminator gives blank lines, which must not turn into variants.
  for (const std::string terminator : {"\n", "\r\n", "\r", "\n\n"}) {
    SCOPED_TRACE(::testing::PrintToString(terminator));
    const std::string master = "#EXTM3U" + terminator + "#EXT-X-STREAM-INF:BANDWIDTH=1" + terminator + "low.m3u8" +
                               terminator + "#EXT-X-STREAM-INF:BANDWIDTH=2" + terminator + "high.m3u8" + terminator;
    std::vector<std::string> variants;
    for (const auto& url : ContentKeyDiscovery::variantURLsOfPlaylist(master, manifest)) variants.push_back(url.absoluteString());
    EXPECT_EQ(variants, (std::vector<std::string>{"https://cdn.example.com/t/low.m3u8",
                                                  "https://cdn.example.com/t/high.m3u8"}));
  }
}

TEST(ContentKeyDiscoveryTest, VariantsAreAllReadAndARemoteMasterLeadsOnlyToHttp) {
  LoopbackServer server;
  auto serve = [&](const std::string& path, std::string body) {
    server.handle("GET", path, [body](const test_support::LoopbackRequest&) {
      return test_support::LoopbackResponse{200, body, "application/vnd.apple.mpegurl", {}};
    });
  };
  auto keyLine = [](const std::string& id) {
    return "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://keys.example.com/" + id +
           "\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n";
  };
  // The middle variant is a file URL, which must be skipped and logged rather than read.
  serve("/t/master.m3u8",
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nfile:///etc/hosts\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=3\nhigh.m3u8\n");
  // Both variants carry the shared key. The expected list holds it once, in first-seen order: low,
  // shared, high.
  serve("/t/low.m3u8", "#EXTM3U\n" + keyLine("low") + keyLine("shared"));
  serve("/t/high.m3u8", "#EXTM3U\n" + keyLine("shared") + keyLine("high"));
  server.start();
  test_support::LogCapture log;
  // resultOffMain runs the fetch on another thread and hands back its return value.
  auto ids = test_support::resultOffMain(
      [&] { return ContentKeyDiscovery::getInventoryListFromAssetUrl(*URL::fromString(server.url("t/master.m3u8"))); });
  EXPECT_EQ(ids, (std::vector<std::string>{"keys.example.com/low", "keys.example.com/shared", "keys.example.com/high"}));
  EXPECT_TRUE(log.contains("getInventoryListFromAssetUrl skips a variant that is not http(s): file:///etc/hosts"));

  // The server has no handler for this path, so the call gives an empty list and a logged failure
  // line.
  auto missing = test_support::resultOffMain(
      [&] { return ContentKeyDiscovery::getInventoryListFromAssetUrl(*URL::fromString(server.url("t/none.m3u8"))); });
  EXPECT_TRUE(missing.empty());
  EXPECT_TRUE(log.contains("getInventoryListFromAssetUrl failure: "));
}

}  // namespace
