#include "TarselAVFoundation/ContentKeyDiscovery.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "TarselAVFoundation/FairPlayKeySessionManager.h"
#include "platform/AVFoundation/HLS/HlsAttributeList.h"
#include "platform/AVFoundation/HLS/HlsResourceFetcher.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/Result.h"

namespace tarsel {
namespace {

using platform::URL;

constexpr char kFairPlayKeyFormat[] = "com.apple.streamingkeydelivery";

bool isRemote(const URL& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// The lines of text, split at CR, LF or CRLF; empty lines are dropped.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The inventory id of a FairPlay key line, its attribute list read with its quoting.
std::optional<std::string> keyIdOfLine(const std::string& line) {
  if (line.find("EXT-X-SESSION-KEY") == std::string::npos && line.find("EXT-X-KEY") == std::string::npos) {
    return std::nullopt;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto attributes = platform::HlsAttributeList::parse(std::string_view(line).substr(colon + 1));
  if (!attributes) return std::nullopt;
  const auto* format = attributes->find("KEYFORMAT");
  const auto* uri = attributes->find("URI");
  if (!format || !format->quoted || format->value != kFairPlayKeyFormat || !uri || !uri->quoted) return std::nullopt;
  return FairPlayKeySessionManager::contentId(std::string(uri->value));
}

}  // namespace

std::vector<std::string> ContentKeyDiscovery::keyIdsOfPlaylist(const std::string& text) {
  std::vector<std::string> ids;
  for (const auto& line : splitLines(text)) {
    if (auto id = keyIdOfLine(line)) ids.push_back(std::move(*id));
  }
  return ids;
}

std::vector<URL> ContentKeyDiscovery::variantURLsOfPlaylist(const std::string& text, const URL& manifestURL) {
  std::vector<URL> urls;
  bool variantLineNext = false;
  for (const auto& line : splitLines(text)) {
    if (variantLineNext) {
      if (auto url = URL::fromString(line, manifestURL)) urls.push_back(std::move(*url));
      variantLineNext = false;
    }
    if (line.find("EXT-X-STREAM-INF") != std::string::npos) variantLineNext = true;
  }
  return urls;
}

namespace {

// The key ids of the title's playlists, read with the media stack's size and time limits, or the
// failure of the first playlist that could not be read.
platform::Result<std::vector<std::string>> keyIdsOfTitle(const URL& manifestURL) {
  auto master = platform::HlsResourceFetcher::fetchText(manifestURL);
  RETURN_IF_FAILED(master);
  std::vector<std::string> ids = ContentKeyDiscovery::keyIdsOfPlaylist(master->text);
  if (!ids.empty()) return ids;
  for (const auto& variant : ContentKeyDiscovery::variantURLsOfPlaylist(master->text, manifestURL)) {
    // A remote playlist may not send the reader to the device's own files.
    if (isRemote(manifestURL) && !isRemote(variant)) {
      platform::NSLog("getInventoryListFromAssetUrl skips a variant that is not http(s): " +
                      variant.absoluteStringWithoutQuery());
      continue;
    }
    auto text = platform::HlsResourceFetcher::fetchText(variant);
    RETURN_IF_FAILED(text);
    auto variantIds = ContentKeyDiscovery::keyIdsOfPlaylist(text->text);
    if (variantIds.empty()) return std::vector<std::string>();
    for (auto& id : variantIds) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    }
  }
  return ids;
}

}  // namespace

std::vector<std::string> ContentKeyDiscovery::getInventoryListFromAssetUrl(const URL& manifestURL) {
  auto ids = keyIdsOfTitle(manifestURL);
  if (ids) return std::move(ids).value();
  platform::NSLog("getInventoryListFromAssetUrl failure: " + ids.error()->description());
  return {};
}

}  // namespace tarsel
