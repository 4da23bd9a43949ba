#include "platform/AVFoundation/HlsTitleReader.h"

#include <algorithm>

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
    if (std::find(urls.begin(), urls.end(), *url) == urls.end()) urls.push_back(*url);
  }
  return urls;
}

}  // namespace

Result<HlsTitle> HlsTitleReader::read(const URL& url) {
  auto fetched = HlsResourceFetcher::fetchText(url);
  if (!fetched) return fetched.error();
  auto& first = *fetched;
  auto parsed = HlsPlaylistParser::parse(first.text);
  if (!parsed) return malformedPlaylistError(first.url, parsed.error());

  HlsTitle title{first.url, std::nullopt, {}};
  if (auto* media = std::get_if<HlsMediaPlaylist>(&parsed.value())) {
    title.mediaPlaylists.push_back({first.url, first.url, std::move(*media)});
    return title;
  }
  title.multivariant = std::get<HlsMultivariantPlaylist>(std::move(parsed).value());
  for (const auto& mediaUrl : mediaPlaylistUrls(*title.multivariant, first.url)) {
    auto mediaText = HlsResourceFetcher::fetchText(mediaUrl);
    if (!mediaText) return mediaText.error();
    auto& fetchedMedia = *mediaText;
    auto media = HlsMediaPlaylist::parse(fetchedMedia.text);
    if (!media) return malformedPlaylistError(fetchedMedia.url, media.error());
    title.mediaPlaylists.push_back({mediaUrl, fetchedMedia.url, std::move(media).value()});
  }
  return title;
}

ErrorPtr HlsTitleReader::malformedPlaylistError(const URL& url, const HlsParseError& reason) {
  const std::string description =
      "The playlist " + url.absoluteStringWithoutQuery() + " is malformed: " + reason.description();
  auto underlying = Error::make(kCoreMediaErrorDomain, kPlaylistParseErrorCode, {{kNSLocalizedDescriptionKey, description}});
  return Error::make(kAVFoundationErrorDomain, static_cast<int64_t>(AVError::Code::unknown),
                     {{kNSLocalizedDescriptionKey, "The operation could not be completed."},
                      {kNSLocalizedFailureReasonErrorKey, "An unknown error occurred (" +
                                                              std::to_string(kPlaylistParseErrorCode) + ")"},
                      {kNSUnderlyingErrorKey, underlying}});
}

}  // namespace platform
