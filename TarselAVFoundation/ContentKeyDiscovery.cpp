#include "TarselAVFoundation/ContentKeyDiscovery.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "TarselAVFoundation/FairPlayKeySessionManager.h"
#include "platform/AVFoundation/HLS/HlsAttributeList.h"
#include "platform/AVFoundation/HLS/HlsResourceFetcher.h"
#include "platform/Foundation/Log.h"

namespace tarsel {
namespace {

using platform::URL;

constexpr char kFairPlayKeyFormat[] = "com.apple.streamingkeydelivery";

// The text of a playlist, read with the media stack's size and time limits; none (logged) on failure.
std::optional<std::string> readPlaylist(const URL& url) {
  auto fetched = platform::HlsResourceFetcher::fetchText(url);
  if (!fetched) {
    platform::NSLog("getInventoryListFromAssetUrl failure: " + fetched.error()->description());
    return std::nullopt;
  }
  return std::move(fetched->text);
}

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

std::vector<std::string> ContentKeyDiscovery::getInventoryListFromAssetUrl(const URL& manifestURL) {
  auto master = readPlaylist(manifestURL);
  if (!master) return {};
  std::vector<std::string> ids = keyIdsOfPlaylist(*master);
  if (!ids.empty()) return ids;
  for (const auto& variant : variantURLsOfPlaylist(*master, manifestURL)) {
    // A remote playlist may not send the reader to the device's own files.
    if (isRemote(manifestURL) && !isRemote(variant)) {
      platform::NSLog("getInventoryListFromAssetUrl skips a variant that is not http(s): " +
                      variant.absoluteStringWithoutQuery());
      continue;
    }
    auto text = readPlaylist(variant);
    if (!text) return {};
    auto variantIds = keyIdsOfPlaylist(*text);
    if (variantIds.empty()) return {};
    for (auto& id : variantIds) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
    }
  }
  return ids;
}

}  // namespace tarsel
