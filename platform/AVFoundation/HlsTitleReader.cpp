/*
 * Reads an HLS title by fetching and parsing the playlist at the given URL, then, when that
 * playlist is multivariant, each media playlist it names, one after another. Every parsed playlist
 * that came from a non-file URL is checked before it is stored, to ensure it names no file URL.
 * The first fetch, parse or check failure ends the read and is returned. The error builders wrap a
 * parser failure in an AVFoundation error carrying a CoreMedia error underneath.
 */
#include "platform/AVFoundation/HlsTitleReader.h"

#include <algorithm>
#include <cctype>

#include "platform/AVFoundation/AVError.h"
#include "platform/AVFoundation/HLS/HlsPlaylistParser.h"
#include "platform/AVFoundation/HLS/HlsResourceFetcher.h"
#include "platform/Foundation/Log.h"

namespace platform {

namespace {

constexpr char kCoreMediaErrorDomain[] = "CoreMediaErrorDomain";
constexpr int64_t kPlaylistParseErrorCode = -12642;

// The URLs of the media playlists a multivariant playlist names, each once, variants first; a URI
// that is no URL is skipped with a log line.
std::vector<URL> mediaPlaylistUrls(const HlsMultivariantPlaylist& playlist, const URL& base) {
  // Each URI is paired with its kind so the log line can say what was skipped. Renditions without
  // a URI are left out.
  std::vector<std::pair<std::string, const char*>> uris;
  for (const auto& variant : playlist.variants) uris.emplace_back(variant.uri, "variant");
  for (const auto& rendition : playlist.renditions) {
    if (rendition.uri) uris.emplace_back(*rendition.uri, "rendition");
  }
  std::vector<URL> urls;
  for (const auto& [uri, kind] : uris) {
    auto url = URL::fromString(uri, base);
    if (!url) {
      NSLog(std::string("HLS: skipping a ") + kind + " whose URI is not a URL: " + URL::stringForLog(uri));
      continue;
    }
    // Duplicates are compared after resolving against base, so a relative and an absolute URI
    // naming the same place are fetched once, at the first position.
    if (std::find(urls.begin(), urls.end(), *url) == urls.end()) urls.push_back(*url);
  }
  return urls;
}

// Whether a URI as written could name a local file: only one with the scheme "file" can.
bool mayNameLocalFile(std::string_view uri) {
  constexpr std::string_view kFileScheme = "file:";
  if (uri.size() < kFileScheme.size()) return false;
  return std::equal(kFileScheme.begin(), kFileScheme.end(), uri.begin(),
                    [](char scheme, char written) { return scheme == std::tolower(static_cast<unsigned char>(written)); });
}

// The first local file among the URIs a playlist read from playlistUrl names, when that playlist came
// over the network: such a playlist may not lead to the device's own files. A local one may.
class LocalFileCheck {
 public:
  explicit LocalFileCheck(const URL& playlistUrl) : playlistUrl_(playlistUrl) {}

  void check(std::string_view uri) {
    // Stops after the first find, and a file-URL playlist skips the check entirely. The cheap
    // prefix test runs before any URL is parsed.
    if (found_ || playlistUrl_.isFileURL() || !mayNameLocalFile(uri)) return;
    auto url = URL::fromString(uri, playlistUrl_);
    // A URI is reported only if it resolves to a file URL. A "file:" prefix that does not parse is
    // not reported.
    if (url && url->isFileURL()) found_ = std::move(url);
  }
  void check(const HlsSegmentKeys& keys) {
    for (const auto& key : keys) check(key.uri);
  }
  Result<void> result() const {
    if (found_) return HlsTitleReader::localFileError(playlistUrl_, *found_);
    return {};
  }

 private:
  // Held by reference, so a check must not outlive the URL it was built with. Each use below stays
  // within one call.
  const URL& playlistUrl_;
  std::optional<URL> found_;
};

Result<void> checkNoLocalFile(const HlsMultivariantPlaylist& playlist, const URL& playlistUrl) {
  LocalFileCheck check(playlistUrl);
  for (const auto& variant : playlist.variants) check.check(variant.uri);
  // A rendition with no URI is checked as an empty string, which mayNameLocalFile rejects by its
  // length.
  for (const auto& rendition : playlist.renditions) check.check(rendition.uri.value_or(""));
  for (const auto& key : playlist.sessionKeys) check.check(key.uri);
  return check.result();
}

Result<void> checkNoLocalFile(const HlsMediaPlaylist& playlist, const URL& playlistUrl) {
  LocalFileCheck check(playlistUrl);
  const HlsSegmentKeys* keys = nullptr;
  const HlsMediaInitializationSection* section = nullptr;
  for (const auto& segment : playlist.segments) {
    check.check(segment.uri);
    // Keys and sections are shared by runs of segments: each is looked at where it changes.
    if (!keys || segment.keys != *keys) check.check(segment.keys);
    keys = &segment.keys;
    // The section is compared by pointer: segments sharing one section object check its URI once,
    // while an equal section in another object is checked again.
    if (segment.initializationSection && segment.initializationSection.get() != section) {
      check.check(segment.initializationSection->uri);
    }
    section = segment.initializationSection.get();
  }
  return check.result();
}

}  // namespace

Result<HlsTitle> HlsTitleReader::read(const URL& url) {
  auto fetched = HlsResourceFetcher::fetchText(url);
  RETURN_IF_FAILED(fetched);
  auto& first = *fetched;
  auto parsed = HlsPlaylistParser::parse(first.text);
  // From here on, first.url (the URL the fetcher reports) is used in place of the requested url.
  if (!parsed) return malformedPlaylistError(first.url, parsed.error());

  HlsTitle title{first.url, std::nullopt, {}};
  if (auto* media = std::get_if<HlsMediaPlaylist>(&parsed.value())) {
    RETURN_IF_FAILED(checkNoLocalFile(*media, first.url));
    // For a lone media playlist, both URL fields take the fetched URL. For named media playlists
    // below, the first field is the URL as named and the second the URL as fetched.
    title.mediaPlaylists.push_back({first.url, first.url, std::move(*media)});
    return title;
  }
  title.multivariant = std::get<HlsMultivariantPlaylist>(std::move(parsed).value());
  // The multivariant playlist is checked before any media playlist is fetched, so a file URL it
  // names is never fetched.
  RETURN_IF_FAILED(checkNoLocalFile(*title.multivariant, first.url));
  for (const auto& mediaUrl : mediaPlaylistUrls(*title.multivariant, first.url)) {
    auto mediaText = HlsResourceFetcher::fetchText(mediaUrl);
    RETURN_IF_FAILED(mediaText);
    auto& fetchedMedia = *mediaText;
    auto media = HlsMediaPlaylist::parse(fetchedMedia.text);
    if (!media) return malformedPlaylistError(fetchedMedia.url, media.error());
    // Each media playlist is checked against its own fetched URL. A file-URL multivariant playlist
    // may therefore name network media playlists, but those may not name local files in turn.
    RETURN_IF_FAILED(checkNoLocalFile(*media, fetchedMedia.url));
    title.mediaPlaylists.push_back({mediaUrl, fetchedMedia.url, std::move(media).value()});
  }
  return title;
}

ErrorPtr HlsTitleReader::localFileError(const URL& playlistUrl, const URL& file) {
  return Error::make(kAVFoundationErrorDomain, static_cast<int64_t>(AVError::Code::unknown),
                     {{kNSLocalizedDescriptionKey, "The playlist " + playlistUrl.absoluteStringWithoutQuery() +
                                                       " names the local file " + file.absoluteStringWithoutQuery() +
                                                       ", which a playlist from the network may not"}});
}

ErrorPtr HlsTitleReader::malformedPlaylistError(const URL& url, const HlsParseError& reason) {
  const std::string description =
      "The playlist " + url.absoluteStringWithoutQuery() + " is malformed: " + reason.description();
  auto underlying = Error::make(kCoreMediaErrorDomain, kPlaylistParseErrorCode, {{kNSLocalizedDescriptionKey, description}});
  // The outer error has a generic description and a failure reason carrying the code. The parser's
  // description sits only in the underlying error.
  return Error::make(kAVFoundationErrorDomain, static_cast<int64_t>(AVError::Code::unknown),
                     {{kNSLocalizedDescriptionKey, "The operation could not be completed."},
                      {kNSLocalizedFailureReasonErrorKey, "An unknown error occurred (" +
                                                              std::to_string(kPlaylistParseErrorCode) + ")"},
                      {kNSUnderlyingErrorKey, underlying}});
}

}  // namespace platform
