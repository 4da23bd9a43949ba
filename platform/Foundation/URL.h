#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A URL or relative reference with the platform's component rules.
class URL {
 public:
  // None for text that is not a URL reference: empty, blanks, characters outside the URL grammar,
  // a bad percent escape.
  static std::optional<URL> fromString(std::string_view text);
  // Resolves text against base; a text with its own scheme stands as given. None when either is
  // not a URL or base has no scheme.
  static std::optional<URL> fromString(std::string_view text, const URL& base);
  // A file URL for a path; a relative path is taken from the current directory.
  static URL fileURLWithPath(std::string_view path);

  // The whole text; for a URL made from a string, that string unchanged.
  const std::string& absoluteString() const { return string_; }
  // The URL without user info, query and fragment (and a data: URL without its payload), so it
  // can be logged without leaking them.
  std::string absoluteStringWithoutQuery() const;
  // The same for text that should be a URL; what is not one is cut at its first '?' or '#'.
  static std::string stringForLog(std::string_view text);

  std::string scheme() const { return scheme_; }
  // Percent-decoded, without the brackets of an IPv6 literal; empty when there is no authority.
  std::string host() const;
  // None when the URL names no port or the port does not fit an int.
  std::optional<int> port() const;
  // Percent-decoded, without a trailing slash unless it is the root.
  std::string path() const;
  // Raw, without the '?'; empty when there is none.
  std::string query() const { return query_.value_or(std::string()); }
  // Raw, without the '#'; empty when there is none.
  std::string fragment() const { return fragment_.value_or(std::string()); }
  bool isFileURL() const;

  // The last segment of path(); "/" for the root, empty for an empty path.
  std::string lastPathComponent() const;
  // What follows the last dot of the last path component; empty without one.
  std::string pathExtension() const;
  // Appends an unencoded component (slashes inside it separate segments); query and fragment stay.
  URL appendingPathComponent(std::string_view component) const;
  // Drops the last path segment and keeps the slash before it; the root stays the root.
  URL deletingLastPathComponent() const;

  bool operator==(const URL& other) const { return string_ == other.string_; }

 private:
  URL() = default;
  // Splits a string already known to be a valid URL reference into its parts.
  static URL fromValidString(std::string text);
  URL withRawPath(std::string rawPath) const;
  void rebuildString();
  std::string hostAndPort() const;

  std::string string_;
  std::string scheme_;
  std::optional<std::string> authority_;
  std::string rawPath_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform

template <>
struct std::hash<platform::URL> {
  size_t operator()(const platform::URL& url) const { return std::hash<std::string>()(url.absoluteString()); }
};
