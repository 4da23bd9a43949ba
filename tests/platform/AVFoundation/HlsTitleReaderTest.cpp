/*
 * Tests HlsTitleReader::read, which loads a playlist URL and, for a multivariant playlist, every
 * media playlist it names, into an HlsTitle. Fixtures are read both as file URLs and from a
 * LoopbackServer, with HTTP reads going through readOffMain. The tests cover lookup of media
 * playlists and FairPlay key URLs, a lone media playlist read as its own title, and failure with
 * the first playlist that cannot be read or parsed. They also cover skipping a URI that is not a
 * URL, and refusing file URLs named by playlists that came from the network.
 */
#include "platform/AVFoundation/HlsTitleReader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/AVFoundation/AVError.h"
#include "platform/AVFoundation/AVURLAsset.h"
#include "platform/Foundation/NSURLError.h"
#include "tests/support/FixturePath.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OffMain.h"
#include "tests/support/TemporaryHome.h"

using platform::HlsTitle;
using platform::HlsTitleReader;
using platform::Result;
using platform::URL;
using test_support::LoopbackServer;

namespace {

// Turns the URLs into absoluteString texts, so key lists compare as plain strings and print
// readably when EXPECT_EQ fails.
std::vector<std::string> texts(const std::vector<URL>& urls) {
  std::vector<std::string> result;
  for (const auto& url : urls) result.push_back(url.absoluteString());
  return result;
}

// Network reads block, so they are refused on the main thread.
Result<HlsTitle> readOffMain(const std::string& url) {
  return test_support::resultOffMain([&] { return HlsTitleReader::read(*URL::fromString(url)); });
}

}  // namespace

TEST(HlsTitleReaderTest, ReadsTheMasterAndEveryMediaPlaylistItNames) {
  LoopbackServer server;
  server.start();
  auto read = readOffMain(server.url("hls/clear/master.m3u8"));
  ASSERT_TRUE(read) << read.error()->description();
  const auto& title = *read;
  ASSERT_TRUE(title.multivariant);
  EXPECT_EQ(title.mediaPlaylists.size(), 8u);
  // Eight media playlists plus the master make nine requests, so each named playlist is fetched
  // once and nothing more is asked for.
  EXPECT_EQ(server.requests().size(), 9u);
  ASSERT_TRUE(title.firstMediaPlaylist());
  // The first media playlist is the video_low variant, resolved against the server URL of the
  // master.
  EXPECT_EQ(title.firstMediaPlaylist()->url.absoluteString(), server.url("hls/clear/video_low.m3u8"));
  ASSERT_TRUE(title.mediaPlaylist("subs_fr_forced.m3u8"));
  EXPECT_EQ(title.mediaPlaylist("subs_fr_forced.m3u8")->playlist.segments.size(), 2u);
  // The clear fixture names no key in the FairPlay format, so the key list is empty rather than a
  // failure.
  EXPECT_TRUE(title.keyUrls(platform::kFairPlayStreamingKeyFormat).empty());
}

TEST(HlsTitleReaderTest, CollectsEachFairPlayKeyOnce) {
  // Each expected list holds one URL. This pins the rule that a key named in several places is
  // reported once.
  const struct {
    const char* master;
    std::vector<std::string> keys;
  } cases[] = {
      {"hls/protected/master.m3u8", {"skd://keys.veltaro.test/protected-title"}},
      {"hls/session-key/master.m3u8", {"skd://keys.veltaro.test/session-title"}},
      {"hls/clear/master.m3u8", {}},
  };
  for (const auto& testCase : cases) {
    auto read = HlsTitleReader::read(URL::fileURLWithPath(test_support::fixturePath(testCase.master)));
    ASSERT_TRUE(read) << testCase.master;
    EXPECT_EQ(texts(read->keyUrls(platform::kFairPlayStreamingKeyFormat)), testCase.keys)
        << testCase.master;
  }
}

TEST(HlsTitleReaderTest, MediaPlaylistUrlIsATitleOfItsOwn) {
  // A media playlist URL gives a title that is not multivariant and whose only media playlist is
  // that one.
  auto read = HlsTitleReader::read(URL::fileURLWithPath(test_support::fixturePath("hls/live/video.m3u8")));
  ASSERT_TRUE(read);
  const auto& title = *read;
  EXPECT_FALSE(title.multivariant);
  ASSERT_EQ(title.firstMediaPlaylist(), &title.mediaPlaylists.front());
  EXPECT_TRUE(title.firstMediaPlaylist()->playlist.isLive());
}

TEST(HlsTitleReaderTest, FailsWithTheFirstPlaylistThatCannotBeReadOrParsed) {
  LoopbackServer server;
  // Only the French audio rendition answers 404, yet the whole read fails with that rendition's
  // HTTP error instead of leaving the rendition out.
  server.failPath("/hls/clear/audio_fr.m3u8", 404);
  server.start();

  auto missingRendition = readOffMain(server.url("hls/clear/master.m3u8"));
  ASSERT_FALSE(missingRendition);
  EXPECT_EQ(missingRendition.error()->domain(), platform::kNSURLErrorDomain);
  EXPECT_EQ(missingRendition.error()->code(), platform::kNSURLErrorBadServerResponse);

  // A parse failure is wrapped in an AVFoundation-domain error with code unknown. Its underlying
  // CoreMediaErrorDomain error carries code -12642 and a description naming the offending line.
  auto malformed = readOffMain(server.url("hls/malformed/master.m3u8"));
  ASSERT_FALSE(malformed);
  const auto& error = malformed.error();
  EXPECT_EQ(error->domain(), platform::kAVFoundationErrorDomain);
  EXPECT_EQ(error->code(), static_cast<int64_t>(platform::AVError::Code::unknown));
  ASSERT_TRUE(error->underlyingError());
  EXPECT_EQ(error->underlyingError()->domain(), "CoreMediaErrorDomain");
  EXPECT_EQ(error->underlyingError()->code(), -12642);
  EXPECT_NE(error->underlyingError()->localizedDescription().find("line 3:"), std::string::npos)
      << error->underlyingError()->localizedDescription();
}

TEST(HlsTitleReaderTest, PlaylistUriThatIsNoUrlIsSkippedWithALogLineThatKeepsItsQueryOut) {
  LoopbackServer server;
  server.handle("GET", "/bad/master.m3u8", [](const test_support::LoopbackRequest&) {
    test_support::LoopbackResponse response;
    // The first variant's URI has a malformed percent escape, so it cannot become a URL. The
    // second is an absolute path on the same server, so exactly one media playlist remains.
    response.body =
        "#EXTM3U\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1\n%zz.m3u8?token=secret-token\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=2\n/hls/short/video.m3u8\n";
    return response;
  });
  server.start();
  test_support::LogCapture log;
  auto read = readOffMain(server.url("bad/master.m3u8"));
  ASSERT_TRUE(read) << read.error()->description();
  EXPECT_EQ(read->mediaPlaylists.size(), 1u);
  // The log line shows the URI without its query, and the token must not appear anywhere in the
  // log.
  EXPECT_TRUE(log.contains("HLS: skipping a variant whose URI is not a URL: %zz.m3u8")) << log.allText();
  EXPECT_FALSE(log.contains("secret-token"));
}

TEST(HlsTitleReaderTest, PlaylistFromTheNetworkMayNotNameALocalFile) {
  test_support::TemporaryHome home;
  // secret is a file URL inside a temporary home directory. The file is never created, because the
  // read must fail before touching it.
  const std::string secret = URL::fileURLWithPath(home.path() + "/secret.ts").absoluteString();
  const std::string media = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
  const std::string segment = "#EXTINF:2,\nsegment.ts\n";
  const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nmedia.m3u8\n";
  // Each case names the local file from a different place a playlist can name a resource: a
  // variant, an audio rendition, a session key, a segment, a segment whose scheme is in capitals,
  // an EXT-X-MAP initialisation section and a segment key.
  const struct {
    const char* name;
    std::string master;
    std::string media;
  } cases[] = {
      {"variant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + secret + "\n", media + segment},
      {"rendition",
       "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"n\",URI=\"" + secret +
           "\"\n#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nmedia.m3u8\n",
       media + segment},
      {"session key", master + "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"" + secret + "\"\n", media + segment},
      {"segment", master, media + "#EXTINF:2,\n" + secret + "\n"},
      {"segment, scheme in capitals", master, media + "#EXTINF:2,\nFILE://" + secret.substr(7) + "\n"},
      {"initialisation section", master, media + "#EXT-X-MAP:URI=\"" + secret + "\"\n" + segment},
      {"key", master, media + "#EXT-X-KEY:METHOD=AES-128,URI=\"" + secret + "\"\n" + segment},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    LoopbackServer server;
    // A fresh server per case serves that case's master and media text. The init-capture copies
    // each body into its handler.
    for (const auto& [path, text] : {std::pair{"/t/master.m3u8", testCase.master}, {"/t/media.m3u8", testCase.media}}) {
      server.handle("GET", path, [text = text](const test_support::LoopbackRequest&) {
        test_support::LoopbackResponse response;
        response.body = text;
        return response;
      });
    }
    server.start();
    auto read = readOffMain(server.url("t/master.m3u8"));
    // The whole read fails, and the AVFoundation-domain description names the local file's path.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error()->domain(), platform::kAVFoundationErrorDomain);
    const std::string description = read.error()->localizedDescription();
    EXPECT_NE(description.find("names the local file "), std::string::npos) << description;
    EXPECT_NE(description.find("/secret.ts"), std::string::npos) << description;
  }

  // A local playlist may name local files.
  std::ofstream(home.path() + "/local.m3u8") << media << "#EXTINF:2,\n" << secret << "\n";
  auto local = HlsTitleReader::read(URL::fileURLWithPath(home.path() + "/local.m3u8"));
  ASSERT_TRUE(local) << local.error()->description();
  // A local playlist's segment keeps the full file URL exactly as written.
  EXPECT_EQ(local->firstMediaPlaylist()->playlist.segments.at(0).uri, secret);
}
