#include "platform/AVFoundation/HLS/HlsMediaPlaylist.h"

#include <gtest/gtest.h>

#include "tests/platform/AVFoundation/HLS/HlsPlaylistText.h"

using platform::HlsKeyMethod;
using platform::HlsMediaPlaylist;
using platform::HlsParseErrorCode;
using platform::HlsPlaylistType;
using platform_test::hlsPlaylistText;

TEST(HlsMediaPlaylistTest, ReadsSegmentsInOrder) {
  auto playlist = HlsMediaPlaylist::parse(hlsPlaylistText({
      "#EXT-X-VERSION:3",
      "#EXT-X-TARGETDURATION:6",
      "#EXT-X-MEDIA-SEQUENCE:40",
      "#EXT-X-PLAYLIST-TYPE:VOD",
      "#EXTINF:5.5,Opening, part one",
      "segments/a.ts",
      "#EXTINF:6",
      "# a comment between tag and URI",
      "https://cdn.example/b.ts?x=1",
      "#EXTINF:0.25,",
      "c.ts",
      "#EXT-X-ENDLIST",
  }));
  ASSERT_TRUE(playlist) << playlist.error().description();
  EXPECT_EQ(playlist->version, 3u);
  EXPECT_EQ(playlist->targetDuration, 6u);
  EXPECT_EQ(playlist->mediaSequence, 40u);
  EXPECT_EQ(playlist->playlistType, HlsPlaylistType::kVod);
  EXPECT_FALSE(playlist->isLive());
  ASSERT_EQ(playlist->segments.size(), 3u);
  EXPECT_EQ(playlist->segments[0].uri, "segments/a.ts");
  EXPECT_EQ(playlist->segments[0].duration, 5.5);
  EXPECT_EQ(playlist->segments[0].title, "Opening, part one");
  EXPECT_EQ(playlist->segments[0].mediaSequenceNumber, 40u);
  EXPECT_EQ(playlist->segments[1].uri, "https://cdn.example/b.ts?x=1");
  EXPECT_EQ(playlist->segments[1].title, "");
  // Sequence numbers count from MEDIA-SEQUENCE 40 in segment order: 40, 41, 42.
  EXPECT_EQ(playlist->segments[2].mediaSequenceNumber, 42u);
  // 5.5 + 6 + 0.25 = 11.75.
  EXPECT_DOUBLE_EQ(playlist->totalDuration(), 11.75);
  EXPECT_TRUE(playlist->segments[0].keys.empty());
  EXPECT_FALSE(playlist->segments[0].initializationSection);
}

TEST(HlsMediaPlaylistTest, WithoutEndListIsLive) {
  // No ENDLIST makes the playlist live. No PLAYLIST-TYPE leaves the type empty. No MEDIA-SEQUENCE
  // starts numbering at 0.
  auto playlist = HlsMediaPlaylist::parse(hlsPlaylistText({"#EXT-X-TARGETDURATION:2", "#EXTINF:2,", "a.ts"}));
  ASSERT_TRUE(playlist) << playlist.error().description();
  EXPECT_TRUE(playlist->isLive());
  EXPECT_FALSE(playlist->playlistType);
  EXPECT_EQ(playlist->segments[0].mediaSequenceNumber, 0u);
}

TEST(HlsMediaPlaylistTest, SegmentsCarryTheKeysAndMapInForce) {
  constexpr auto kFairPlay =
      R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://keys/a",KEYFORMAT="com.apple.streamingkeydelivery",KEYFORMATVERSIONS="1")";
  auto playlist = HlsMediaPlaylist::parse(hlsPlaylistText({
      "#EXT-X-TARGETDURATION:2",
      "#EXTINF:2,", "clear.ts",
      R"(#EXT-X-MAP:URI="init.mp4")",
      kFairPlay,
      R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="https://keys/b",IV=0x0102)",
      "#EXTINF:2,", "both.ts",
      "#EXTINF:2,",
      R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://keys/c",KEYFORMAT="com.apple.streamingkeydelivery")",
      "rotated.ts",
      "#EXT-X-KEY:METHOD=NONE",
      "#EXTINF:2,", "clear-again.ts",
  }));
  ASSERT_TRUE(playlist) << playlist.error().description();
  const auto& segments = playlist->segments;
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_TRUE(segments[0].keys.empty());
  EXPECT_FALSE(segments[0].initializationSection);

  // Both keys are in force, in the order their tags appeared.
  ASSERT_EQ(segments[1].keys.size(), 2u);
  EXPECT_EQ(segments[1].keys[0].method, HlsKeyMethod::kSampleAes);
  EXPECT_EQ(segments[1].keys[0].uri, "skd://keys/a");
  EXPECT_EQ(segments[1].keys[0].keyFormat, "com.apple.streamingkeydelivery");
  EXPECT_FALSE(segments[1].keys[0].iv);
  EXPECT_EQ(segments[1].keys[1].keyFormat, "identity");
  EXPECT_EQ(segments[1].keys[1].keyFormatVersions, "1");
  const std::array<uint8_t, 16> iv = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02};
  EXPECT_EQ(segments[1].keys[1].iv, iv);
  EXPECT_EQ(segments[1].initializationSection->uri, "init.mp4");

  // A key tag between EXTINF and the URI applies to that segment and replaces its key format's key.
  ASSERT_EQ(segments[2].keys.size(), 2u);
  // The new FairPlay key takes the slot of the one it replaces, so it stays first.
  EXPECT_EQ(segments[2].keys[0].uri, "skd://keys/c");
  EXPECT_EQ(segments[2].keys[1].uri, "https://keys/b");

  // METHOD=NONE clears every key, but the map set earlier still applies to clear-again.ts.
  EXPECT_TRUE(segments[3].keys.empty());
  EXPECT_EQ(segments[3].initializationSection->uri, "init.mp4");
}

TEST(HlsMediaPlaylistTest, SubRangesTakeTheirOffsetOrFollowThePreviousSubRangeOfTheSameResource) {
  auto playlist = HlsMediaPlaylist::parse(hlsPlaylistText({
      "#EXT-X-TARGETDURATION:2",
      R"(#EXT-X-MAP:URI="main.mp4",BYTERANGE="720@0")",
      "#EXT-X-BYTERANGE:1000",
      "#EXTINF:2,", "main.mp4",
      "#EXTINF:2,",
      "#EXT-X-BYTERANGE:500",
      "main.mp4",
      "#EXT-X-BYTERANGE:300@5000",
      "#EXTINF:2,", "other.mp4",
      "#EXTINF:2,", "whole.mp4",
  }));
  ASSERT_TRUE(playlist) << playlist.error().description();
  const auto& segments = playlist->segments;
  ASSERT_EQ(segments.size(), 4u);
  // The map's explicit 720@0 range counts as the previous sub-range of main.mp4.
  EXPECT_EQ(segments[0].initializationSection->byteRange, (platform::HlsByteRange{720, 0}));
  // A length of 1000 with no offset follows the map's range at 0 + 720 = 720. The next segment
  // then starts at 720 + 1000 = 1720.
  EXPECT_EQ(segments[0].byteRange, (platform::HlsByteRange{1000, 720}));
  EXPECT_EQ(segments[1].byteRange, (platform::HlsByteRange{500, 1720}));
  EXPECT_EQ(segments[2].byteRange, (platform::HlsByteRange{300, 5000}));
  // A segment with no BYTERANGE tag has no range and refers to the whole resource.
  EXPECT_FALSE(segments[3].byteRange);
  // The range end is inclusive: 1720 + 500 - 1 = 2219.
  EXPECT_EQ(segments[1].byteRange->httpRangeHeader(), "bytes=1720-2219");
}

TEST(HlsMediaPlaylistTest, SegmentsUnderAKeyOfAnUnknownMethodAreRefusedNamingTheKeyLine) {
  constexpr auto kTarget = "#EXT-X-TARGETDURATION:2";
  constexpr auto kUnknown = R"(#EXT-X-KEY:METHOD=AES-256,URI="https://keys/b")";
  constexpr auto kUnknownFairPlay =
      R"(#EXT-X-KEY:METHOD=AES-256-CTR,URI="skd://keys/c",KEYFORMAT="com.apple.streamingkeydelivery")";
  constexpr auto kFairPlay =
      R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://keys/a",KEYFORMAT="com.apple.streamingkeydelivery")";
  constexpr auto kAes128 = R"(#EXT-X-KEY:METHOD=AES-128,URI="https://keys/a")";
  const struct {
    const char* name;
    std::string text;
    size_t refusedAtLine;  // 0: the playlist is read
  } cases[] = {
      {"replacing a known key", hlsPlaylistText({kTarget, kAes128, "#EXTINF:2,", "a.ts", kUnknown, "#EXTINF:2,", "b.ts"}),
       6},
      {"between EXTINF and URI", hlsPlaylistText({kTarget, "#EXTINF:2,", kUnknown, "a.ts"}), 4},
      {"replacing the key of its format",
       hlsPlaylistText({kTarget, kFairPlay, "#EXTINF:2,", "a.ts", kUnknownFairPlay, "#EXTINF:2,", "b.ts"}), 6},
      {"beside a known key of another format", hlsPlaylistText({kTarget, kFairPlay, kUnknown, "#EXTINF:2,", "a.ts"}), 0},
      {"replaced by a known key of its format",
       hlsPlaylistText({kTarget, kUnknownFairPlay, kFairPlay, "#EXTINF:2,", "a.ts"}), 0},
      {"ended by METHOD=NONE", hlsPlaylistText({kTarget, kUnknown, "#EXT-X-KEY:METHOD=NONE", "#EXTINF:2,", "a.ts"}), 0},
      {"with no segment after it", hlsPlaylistText({kTarget, "#EXTINF:2,", "a.ts", kUnknown}), 0},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    auto playlist = HlsMediaPlaylist::parse(testCase.text);
    if (testCase.refusedAtLine == 0) {
      EXPECT_TRUE(playlist) << playlist.error().description();
      continue;
    }
    ASSERT_FALSE(playlist);
    EXPECT_EQ(playlist.error().code, HlsParseErrorCode::kUnsupportedKeyMethod);
    EXPECT_EQ(playlist.error().lineNumber, testCase.refusedAtLine);
    // Both unknown methods used here, AES-256 and AES-256-CTR, contain the text "METHOD=AES-256",
    // so one search covers each refused case.
    EXPECT_NE(playlist.error().description().find("METHOD=AES-256"), std::string::npos) << playlist.error().description();
  }
}

TEST(HlsMediaPlaylistTest, RefusesMalformedPlaylistsNamingTheLine) {
  constexpr auto kTarget = "#EXT-X-TARGETDURATION:2";
  struct Case {
    std::string text;
    HlsParseErrorCode code;
    size_t line;
  } cases[] = {
      {hlsPlaylistText({"#EXTINF:2,", "a.ts"}), HlsParseErrorCode::kMissingTag, 0},
      {hlsPlaylistText({kTarget, "#EXTINF:2,"}), HlsParseErrorCode::kSegmentWithoutUri, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:2,", "#EXTINF:2,", "a.ts"}), HlsParseErrorCode::kSegmentWithoutUri, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:2,", "#EXT-X-ENDLIST"}), HlsParseErrorCode::kSegmentWithoutUri, 3},
      {hlsPlaylistText({kTarget, "a.ts"}), HlsParseErrorCode::kUnexpectedUri, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:-1,", "a.ts"}), HlsParseErrorCode::kInvalidDuration, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:nan,", "a.ts"}), HlsParseErrorCode::kInvalidDuration, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:inf,", "a.ts"}), HlsParseErrorCode::kInvalidDuration, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:1e3,", "a.ts"}), HlsParseErrorCode::kInvalidDuration, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:,title", "a.ts"}), HlsParseErrorCode::kInvalidDuration, 3},
      {hlsPlaylistText({kTarget, "#EXTINF", "a.ts"}), HlsParseErrorCode::kInvalidDuration, 3},
      {hlsPlaylistText({"#EXT-X-TARGETDURATION:2.5"}), HlsParseErrorCode::kMalformedTag, 2},
      {hlsPlaylistText({kTarget, kTarget}), HlsParseErrorCode::kDuplicateTag, 3},
      {hlsPlaylistText({kTarget, "#EXTINF:2,", "a.ts", "#EXT-X-MEDIA-SEQUENCE:4"}), HlsParseErrorCode::kMalformedTag, 5},
      {hlsPlaylistText({kTarget, "#EXT-X-PLAYLIST-TYPE:LIVE"}), HlsParseErrorCode::kMalformedTag, 3},
      {hlsPlaylistText({kTarget, "#EXT-X-KEY:METHOD=AES-128"}), HlsParseErrorCode::kMissingAttribute, 3},
      {hlsPlaylistText({kTarget, R"(#EXT-X-KEY:METHOD=NONE,URI="k")"}), HlsParseErrorCode::kInvalidAttributeValue, 3},
      {hlsPlaylistText({kTarget, R"(#EXT-X-KEY:METHOD=AES-128,URI="k",IV=0x000102030405060708090A0B0C0D0E0F10)"}),
       HlsParseErrorCode::kInvalidAttributeValue, 3},
      {hlsPlaylistText({kTarget, "#EXT-X-BYTERANGE:100", "#EXTINF:2,", "a.ts"}), HlsParseErrorCode::kMalformedTag, 3},
      {hlsPlaylistText({kTarget, "#EXT-X-BYTERANGE:100@0", "#EXTINF:2,", "a.ts", "#EXT-X-BYTERANGE:100", "#EXTINF:2,",
                        "b.ts"}),
       HlsParseErrorCode::kMalformedTag, 6},
      {hlsPlaylistText({kTarget, "#EXT-X-BYTERANGE:10@0", "#EXTINF:2,", "a.ts", "#EXTINF:2,", "a.ts",
                        "#EXT-X-BYTERANGE:10", "#EXTINF:2,", "a.ts"}),
       HlsParseErrorCode::kMalformedTag, 8},
      {hlsPlaylistText({kTarget, "#EXT-X-BYTERANGE:10@x", "#EXTINF:2,", "a.ts"}), HlsParseErrorCode::kMalformedTag, 3},
      {hlsPlaylistText({kTarget, R"(#EXT-X-MAP:URI="i.mp4",BYTERANGE="10")"}), HlsParseErrorCode::kInvalidAttributeValue,
       3},
      {hlsPlaylistText({kTarget, R"(#EXT-X-MAP:URI="i.mp4",BYTERANGE="10@")"}),
       HlsParseErrorCode::kInvalidAttributeValue, 3},
      {hlsPlaylistText({kTarget, "#EXT-X-MAP:BYTERANGE=\"10@0\""}), HlsParseErrorCode::kMissingAttribute, 3},
      {hlsPlaylistText({kTarget, "#EXT-X-STREAM-INF:BANDWIDTH=1", "v.m3u8"}), HlsParseErrorCode::kMixedPlaylistKinds, 3},
  };
  for (const auto& testCase : cases) {
    auto playlist = HlsMediaPlaylist::parse(testCase.text);
    ASSERT_FALSE(playlist) << testCase.text;
    EXPECT_EQ(playlist.error().code, testCase.code) << testCase.text << playlist.error().description();
    EXPECT_EQ(playlist.error().lineNumber, testCase.line) << testCase.text << playlist.error().description();
  }
}
