/*
 * Checks, resolves and edits URL references with uriparser, which is used only to validate text
 * and to resolve relative references; fromValidString then cuts the parts out of the text along
 * the grammar's delimiters. Each URL keeps its whole text in string_ next to its parts. Edits go
 * through withRawPath, which rebuilds string_, so operator== and the hash (both on string_ alone)
 * follow them. host and path percent-decode on each call; query and fragment stay raw.
 */
#include "platform/Foundation/URL.h"

#include <uriparser/Uri.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/Foundation/HexDigit.h"

namespace platform {
namespace {

// Owns a parsed uriparser structure for the length of one call.
struct ParsedUri {
  UriUriA uri{};
  bool valid = false;
  explicit ParsedUri(std::string_view text) {
    const char* errorPosition = nullptr;
    // Parses exactly text.size() bytes, so text need not end in NUL.
    valid = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition) == URI_SUCCESS;
  }
  // Copying is deleted so that two objects never free the same members.
  ~ParsedUri() { uriFreeUriMembersA(&uri); }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
};

// Each '%' followed by two hex digits becomes the byte they give, so "%41" becomes "A" and "%2F"
// becomes '/'; a '%' without two hex digits after it is copied as it is.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' is only decoded when two characters follow it: in "ab%4" the '%' is at i = 2, 2 + 2 is
    // not below 4, and it is copied.
    const auto high = text[i] == '%' && i + 2 < text.size() ? hexDigitValue(text[i + 1]) : std::nullopt;
    const auto low = high ? hexDigitValue(text[i + 2]) : std::nullopt;
    if (high && low) {
      out.push_back(static_cast<char>(*high * 16 + *low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Path characters that stand unencoded: unreserved, sub-delims, ':', '@' and the separator '/'.
bool isPathCharacter(unsigned char c) {
  // ASCII ranges only; bytes of 0x80 and above are not in the list below either, so they are
  // encoded.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

// Every byte outside isPathCharacter becomes '%' and two uppercase hex digits: a space gives
// "%20", a two-byte UTF-8 letter gives two escapes, and '%' itself gives "%25", so "%41" becomes
// "%2541".
std::string percentEncodedPath(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isPathCharacter(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string currentDirectory() {
  // getcwd with a null buffer and size 0 allocates a buffer of the needed length, released here by
  // free; on failure "/" is used.
  std::unique_ptr<char, decltype(&free)> path(getcwd(nullptr, 0), &free);
  return path ? std::string(path.get()) : std::string("/");
}

std::string lowercased(std::string_view text) {
  std::string lower(text);
  // The cast keeps bytes above 0x7F from reaching tolower as negative values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The media type of a data: URL without its payload, which may be anything up to a whole file.
std::string withoutDataPayload(std::string_view scheme, std::string_view rest) {
  // Only the first comma ends the media type: "text/plain;base64,SGk=" under scheme "data" (any
  // case) gives "text/plain;base64," and an ellipsis; other schemes and text without a comma come
  // back whole.
  const size_t comma = rest.find(',');
  if (lowercased(scheme) != "data" || comma == std::string_view::npos) return std::string(rest);
  return std::string(rest.substr(0, comma + 1)) + "\u2026";
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text) {
  if (text.empty() || !ParsedUri(text).valid) return std::nullopt;
  return fromValidString(std::string(text));
}

std::optional<URL> URL::fromString(std::string_view text, const URL& base) {
  auto reference = fromString(text);
  // A reference that did not parse, or that has its own scheme, is returned as it is.
  if (!reference || !reference->scheme_.empty()) return reference;
  if (base.scheme_.empty()) return std::nullopt;
  ParsedUri relative(text);
  ParsedUri absoluteBase(base.string_);
  if (!relative.valid || !absoluteBase.valid) return std::nullopt;
  UriUriA resolved{};
  std::optional<URL> result;
  if (uriAddBaseUriA(&resolved, &relative.uri, &absoluteBase.uri) == URI_SUCCESS) {
    int length = 0;
    if (uriToStringCharsRequiredA(&resolved, &length) == URI_SUCCESS) {
      // uriToStringA writes a terminating NUL, hence one byte more than the length, cut again by
      // the resize.
      std::string buffer(static_cast<size_t>(length) + 1, '\0');
      if (uriToStringA(buffer.data(), &resolved, length + 1, nullptr) == URI_SUCCESS) {
        buffer.resize(static_cast<size_t>(length));
        result = fromValidString(std::move(buffer));
      }
    }
  }
  // Reached whether or not resolving succeeded, so result stays empty on any failed step.
  uriFreeUriMembersA(&resolved);
  return result;
}

URL URL::fileURLWithPath(std::string_view path) {
  std::string absolute(path);
  // A relative path is joined to the current directory with one '/' between: "a/b" in "/home/u"
  // gives "/home/u/a/b"; an empty path gives the directory with a trailing slash.
  if (absolute.empty() || absolute.front() != '/') {
    std::string directory = currentDirectory();
    if (directory.back() != '/') directory.push_back('/');
    absolute = directory + absolute;
  }
  return fromValidString("file://" + percentEncodedPath(absolute));
}

// Splits along the grammar's own boundaries (scheme ":" "//" authority path "?" query "#" fragment).
URL URL::fromValidString(std::string text) {
  URL url;
  std::string_view rest(text);
  // A scheme is a non-empty prefix ended by ':' before any '/', '?' or '#': "a/b:c" has none, and
  // ":x" stays a path.
  size_t schemeEnd = rest.find_first_of(":/?#");
  if (schemeEnd != std::string_view::npos && schemeEnd > 0 && rest[schemeEnd] == ':') {
    url.scheme_ = std::string(rest.substr(0, schemeEnd));
    rest.remove_prefix(schemeEnd + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    url.authority_ = std::string(rest.substr(0, authorityEnd));
    rest.remove_prefix(authorityEnd);
  }
  size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
  url.rawPath_ = std::string(rest.substr(0, pathEnd));
  rest.remove_prefix(pathEnd);
  if (rest.starts_with('?')) {
    size_t queryEnd = std::min(rest.find('#'), rest.size());
    // queryEnd is at least 1 because rest starts with '?', so "?a#b" gives query "a".
    url.query_ = std::string(rest.substr(1, queryEnd - 1));
    rest.remove_prefix(queryEnd);
  }
  if (rest.starts_with('#')) url.fragment_ = std::string(rest.substr(1));
  url.string_ = std::move(text);
  return url;
}

// An absent part adds nothing, while a present but empty one keeps its delimiter, so "a:?" is
// rebuilt with its '?'.
void URL::rebuildString() {
  string_.clear();
  if (!scheme_.empty()) string_ += scheme_ + ":";
  if (authority_) string_ += "//" + *authority_;
  string_ += rawPath_;
  if (query_) string_ += "?" + *query_;
  if (fragment_) string_ += "#" + *fragment_;
}

URL URL::withRawPath(std::string rawPath) const {
  URL url = *this;
  url.rawPath_ = std::move(rawPath);
  url.rebuildString();
  return url;
}

std::string URL::hostAndPort() const {
  if (!authority_) return std::string();
  // User info ends at the last '@', so "u@x@host:80" gives "host:80".
  size_t at = authority_->rfind('@');
  return at == std::string::npos ? *authority_ : authority_->substr(at + 1);
}

std::string URL::host() const {
  std::string hostPort = hostAndPort();
  if (hostPort.starts_with('[')) {
    size_t close = hostPort.find(']');
    return hostPort.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  // The host stops at the first ':' and is then decoded: "ex%61mple.com:8080" gives "example.com".
  return percentDecoded(hostPort.substr(0, hostPort.find(':')));
}

std::optional<int> URL::port() const {
  std::string hostPort = hostAndPort();
  // For a bracketed host the search for ':' starts at ']', skipping the address's own colons:
  // "[::1]:8080" gives 8080; '[' without ']' gives no port.
  size_t hostEnd = hostPort.starts_with('[') ? hostPort.find(']') : 0;
  size_t colon = hostPort.find(':', hostEnd == std::string::npos ? hostPort.size() : hostEnd);
  if (colon == std::string::npos || colon + 1 == hostPort.size()) return std::nullopt;
  long long value = 0;
  for (char c : hostPort.substr(colon + 1)) {
    value = value * 10 + (c - '0');
    // Stops once the value passes INT_MAX, so "99999999999" gives none.
    if (value > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(value);
}

std::string URL::path() const {
  std::string decoded = percentDecoded(rawPath_);
  // Drops one trailing slash after decoding unless only "/" is left: "/a%2F" decodes to "/a/" and
  // gives "/a".
  if (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
  return decoded;
}

bool URL::isFileURL() const { return lowercased(scheme_) == "file"; }

std::string URL::lastPathComponent() const {
  std::string decoded = path();
  if (decoded == "/") return decoded;
  size_t slash = decoded.rfind('/');
  return slash == std::string::npos ? decoded : decoded.substr(slash + 1);
}

std::string URL::pathExtension() const {
  std::string component = lastPathComponent();
  size_t dot = component.rfind('.');
  // A dot only at the start gives no extension: ".profile" gives "", "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0) return std::string();
  return component.substr(dot + 1);
}

URL URL::appendingPathComponent(std::string_view component) const {
  if (component.empty()) return *this;
  std::string rawPath = rawPath_;
  if (rawPath.empty() ? authority_.has_value() : rawPath.back() != '/') rawPath.push_back('/');
  // Leading slashes of the component are dropped after a path ending in '/': "/x/" plus "/y" gives
  // "/x/y".
  std::string_view trimmed = component;
  while (trimmed.starts_with('/') && !rawPath.empty() && rawPath.back() == '/') trimmed.remove_prefix(1);
  return withRawPath(rawPath + percentEncodedPath(trimmed));
}

URL URL::deletingLastPathComponent() const {
  // Trailing slashes go first, then all after the last '/': "/a/b/" gives "/a/", "/" stays, "b"
  // becomes empty.
  std::string rawPath = rawPath_;
  while (rawPath.size() > 1 && rawPath.back() == '/') rawPath.pop_back();
  size_t slash = rawPath.rfind('/');
  rawPath.erase(slash == std::string::npos ? 0 : slash + 1);
  return withRawPath(std::move(rawPath));
}

std::string URL::absoluteStringWithoutQuery() const {
  std::string text;
  if (!scheme_.empty()) text += scheme_ + ":";
  // hostAndPort leaves out user info.
  if (authority_) text += "//" + hostAndPort();
  return text + withoutDataPayload(scheme_, rawPath_);
}

std::string URL::stringForLog(std::string_view text) {
  if (auto url = fromString(text)) return url->absoluteStringWithoutQuery();
  // Not a URL: what could be a query, a fragment or a payload goes all the same.
  const std::string_view kept = text.substr(0, text.find_first_of("?#"));
  // Only a non-empty prefix before the first ':' counts as scheme: "data:x,a b" (the space keeps
  // it from parsing) gives "data:x," and an ellipsis.
  const size_t colon = kept.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? std::string_view() : kept.substr(0, colon);
  return std::string(scheme.empty() ? "" : kept.substr(0, colon + 1)) +
         withoutDataPayload(scheme, scheme.empty() ? kept : kept.substr(colon + 1));
}

}  // namespace platform
