#include "platform/Foundation/URL.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

using platform::URL;

TEST(URLTest, AcceptsURLReferencesAndKeepsTheirTextUnchanged) {
  for (const char* text : {"https://cdn.example.com/titles/master.m3u8?token=a%2Fb&x=1#t=10", "skd://key-id-123",
                           "http://[::1]:8080/a/", "file:///tmp/a%20b", "relative/path.m3u8", "mailto:someone@example.com",
                           "HTTP://Example.COM/Path", "?only=query"}) {
    auto url = URL::fromString(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->absoluteString(), text);
  }
}

TEST(URLTest, RefusesTextThatIsNotAURL) {
  for (const char* text : {"", " ", "http://a b/", "http://host/%zz", "http://host/%4", "http://host/caf\xc3\xa9",
                           "http://host/a|b", "http://host:abc/", "http://host/a#b#c", "http://host/?a=[1]", ":no-scheme",
                           "http://host/\n"}) {
    EXPECT_FALSE(URL::fromString(text)) << text;
  }
}

TEST(URLTest, ComponentsFollowThePlatformRules) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<int> port;
    const char* path;
    const char* query;
    const char* lastPathComponent;
    const char* pathExtension;
  };
  const Case cases[] = {
      {"https://user:pw@cdn.example.com:8443/titles/My%20Show/master.m3u8?token=abc&x=1#t=10", "https",
       "cdn.example.com", 8443, "/titles/My Show/master.m3u8", "token=abc&x=1", "master.m3u8", "m3u8"},
      {"skd://key-id-123", "skd", "key-id-123", std::nullopt, "", "", "", ""},
      {"skd://keyserver/asset/42?kid=7", "skd", "keyserver", std::nullopt, "/asset/42", "kid=7", "42", ""},
      {"http://[::1]:8080/segments/", "http", "::1", 8080, "/segments", "", "segments", ""},
      {"http://host:99999999999/a", "http", "host", std::nullopt, "/a", "", "a", ""},
      {"http://host/", "http", "host", std::nullopt, "/", "", "/", ""},
      {"http://host?", "http", "host", std::nullopt, "", "", "", ""},
      {"file:///var/data/archive.tar.gz", "file", "", std::nullopt, "/var/data/archive.tar.gz", "", "archive.tar.gz",
       "gz"},
      {"downloads/.hidden", "", "", std::nullopt, "downloads/.hidden", "", ".hidden", ""},
  };
  for (const auto& c : cases) {
    auto url = URL::fromString(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->path(), c.path) << c.text;
    EXPECT_EQ(url->query(), c.query) << c.text;
    EXPECT_EQ(url->lastPathComponent(), c.lastPathComponent) << c.text;
    EXPECT_EQ(url->pathExtension(), c.pathExtension) << c.text;
  }
  EXPECT_TRUE(URL::fromString("FILE:///x")->isFileURL());
  EXPECT_FALSE(URL::fromString("https://host/file")->isFileURL());
}

TEST(URLTest, ResolvesRelativeReferencesAgainstABase) {
  auto base = URL::fromString("https://cdn.example.com/titles/show/master.m3u8?token=1");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"video/720p.m3u8", "https://cdn.example.com/titles/show/video/720p.m3u8"},
      {"../other/a.m3u8", "https://cdn.example.com/titles/other/a.m3u8"},
      {"/root.m3u8", "https://cdn.example.com/root.m3u8"},
      {"//mirror.example.net/x.ts", "https://mirror.example.net/x.ts"},
      {"?token=2", "https://cdn.example.com/titles/show/master.m3u8?token=2"},
      {"skd://key-id", "skd://key-id"},
  };
  for (const auto& [reference, expected] : cases) {
    auto resolved = URL::fromString(reference, *base);
    ASSERT_TRUE(resolved) << reference;
    EXPECT_EQ(resolved->absoluteString(), expected) << reference;
  }
  EXPECT_FALSE(URL::fromString("a b", *base));
  EXPECT_FALSE(URL::fromString("x.ts", *URL::fromString("relative/base/")));
}

TEST(URLTest, FileURLsEncodeThePathAndDecodeItBack) {
  auto url = URL::fileURLWithPath("/tmp/My File#1?.key");
  EXPECT_EQ(url.absoluteString(), "file:///tmp/My%20File%231%3F.key");
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.path(), "/tmp/My File#1?.key");
  EXPECT_EQ(url.lastPathComponent(), "My File#1?.key");
  EXPECT_EQ(url.query(), "");
  ASSERT_TRUE(URL::fromString(url.absoluteString()));

  char directory[PATH_MAX];
  ASSERT_TRUE(getcwd(directory, sizeof directory));
  EXPECT_EQ(URL::fileURLWithPath("licence.key").path(), std::string(directory) + "/licence.key");
}

TEST(URLTest, AppendsAndDeletesPathComponents) {
  const std::tuple<const char*, const char*, const char*> appends[] = {
      {"http://host/a", "b", "http://host/a/b"},
      {"http://host/a/", "b", "http://host/a/b"},
      {"http://host", "b", "http://host/b"},
      {"http://host/a?q=1#f", "b c", "http://host/a/b%20c?q=1#f"},
      {"file:///docs/", "/x.key", "file:///docs/x.key"},
      {"file:///docs", "sub/x.key", "file:///docs/sub/x.key"},
      {"relative", "more", "relative/more"},
  };
  for (const auto& [text, component, expected] : appends) {
    EXPECT_EQ(URL::fromString(text)->appendingPathComponent(component).absoluteString(), expected) << text;
  }
  const std::pair<const char*, const char*> deletes[] = {
      {"http://host/a/b", "http://host/a/"},
      {"http://host/a/b/", "http://host/a/"},
      {"http://host/a?q=1", "http://host/?q=1"},
      {"http://host/", "http://host/"},
      {"file:///docs/x.key", "file:///docs/"},
  };
  for (const auto& [text, expected] : deletes) {
    EXPECT_EQ(URL::fromString(text)->deletingLastPathComponent().absoluteString(), expected) << text;
  }
}

TEST(URLTest, LoggableFormDropsCredentialsQueryFragmentAndDataPayload) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:secret@host:8443/p/a.m3u8?token=abc#frag", "https://host:8443/p/a.m3u8"},
      {"skd://key-id", "skd://key-id"},
      {"data:application/x-mpegurl;base64,I0VYVE0zVQ==", "data:application/x-mpegurl;base64,\u2026"},
      {"DATA:,secret", "DATA:,\u2026"},
      // Text that is not a URL is cut all the same.
      {"https://cdn.example.com/a b.m3u8?token=abc", "https://cdn.example.com/a b.m3u8"},
      {"data:text/plain,not a url", "data:text/plain,\u2026"},
      {"no scheme#fragment", "no scheme"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(URL::stringForLog(text), expected) << text;
    if (auto url = URL::fromString(text)) {
      EXPECT_EQ(url->absoluteStringWithoutQuery(), expected) << text;
    }
  }
}

TEST(URLTest, EqualityIsByText) {
  EXPECT_EQ(*URL::fromString("http://host/a"), *URL::fromString("http://host/a"));
  EXPECT_NE(*URL::fromString("http://host/a"), *URL::fromString("http://HOST/a"));
  EXPECT_EQ(std::hash<URL>()(*URL::fromString("http://host/a")), std::hash<URL>()(*URL::fromString("http://host/a")));
}
