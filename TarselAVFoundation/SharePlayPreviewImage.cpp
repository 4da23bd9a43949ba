/*
 * Loads a preview image from an http(s) or file URL, never on the main thread. load picks a reader
 * by the lowercased scheme. The file reader resolves both paths and checks that the file stays
 * under the app's home. The network reader asks the shared fetcher, passing a byte cap. Both
 * readers refuse anything past kMaxBytes with a log line. Every refusal returns nullopt through
 * refuse, so callers only test for an empty result before decoding the bytes as an image.
 */
#include "TarselAVFoundation/SharePlayPreviewImage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/URLDataFetching.h"
#include "platform/UIKit/UIImage.h"

namespace tarsel {
namespace {

namespace fs = std::filesystem;

// Logs why url is not read; the query is left out of the line, since it may carry a token.
std::nullopt_t refuse(const std::string& reason, const platform::URL& url) {
  platform::NSLog("SharePlay preview image not read (" + reason + "): " + url.absoluteStringWithoutQuery());
  return std::nullopt;
}

// Lowers ASCII byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// True only when directory is a proper prefix of path, compared component by component, so the
// home itself is not inside and /home2 does not match /home. For example, /a/b against /a gives
// true, and /a against /a gives false.
bool isInside(const fs::path& path, const fs::path& directory) {
  auto [directoryEnd, pathAt] = std::mismatch(directory.begin(), directory.end(), path.begin(), path.end());
  return directoryEnd == directory.end() && pathAt != path.end();
}

std::optional<platform::Data> readFileInHome(const platform::URL& url) {
  std::error_code error;
  // Both resolved, so neither ".." nor a symbolic link leads out of the home.
  fs::path home = fs::canonical(platform::FileManager::defaultManager().homeDirectory(), error);
  if (error) return refuse("the app's home cannot be resolved", url);
  fs::path file = fs::canonical(url.path(), error);
  if (error) return refuse("no such file", url);
  if (!isInside(file, home)) return refuse("outside the app's home", url);
  if (!fs::is_regular_file(file, error)) return refuse("not a regular file", url);
  uintmax_t size = fs::file_size(file, error);
  if (error) return refuse("unreadable", url);
  if (size > SharePlayPreviewImage::kMaxBytes) return refuse("larger than the limit", url);
  // One byte more than announced, to notice a file that grew since.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
  std::ifstream stream(file, std::ios::binary);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (stream.bad() || !stream.is_open()) return refuse("unreadable", url);
  // gcount is what was really read, so a file that shrank just yields fewer bytes, while reading
  // all size+1 bytes means it grew.
  bytes.resize(static_cast<size_t>(stream.gcount()));
  if (bytes.size() > size) return refuse("changed while read", url);
  return platform::Data(std::move(bytes));
}

std::optional<platform::Data> readFromNetwork(const platform::URL& url) {
  // The fetcher gets the cap, and the size is checked again below in case more comes back.
  auto result = platform::URLDataFetching::shared()->fetchData(url, SharePlayPreviewImage::kMaxBytes);
  if (!result) return refuse(result.error() ? result.error()->description() : "no data", url);
  if (result->size() > SharePlayPreviewImage::kMaxBytes) return refuse("larger than the limit", url);
  return std::move(result).value();
}

}  // namespace

std::shared_ptr<platform::CGImage> SharePlayPreviewImage::load(const std::string& imageUri) {
  auto url = platform::URL::fromString(imageUri);
  if (!url) return nullptr;
  if (platform::isMainThread()) {
    refuse("on the main thread", *url);
    return nullptr;
  }
  // Schemes compare case-insensitively, so FILE and HTTPS URLs take the same paths as their
  // lowercase forms.
  std::string scheme = lowercase(url->scheme());
  std::optional<platform::Data> data;
  if (scheme == "file") {
    data = readFileInHome(*url);
  } else if (scheme == "http" || scheme == "https") {
    data = readFromNetwork(*url);
  } else {
    refuse("unsupported scheme", *url);
  }
  if (!data) return nullptr;
  auto image = platform::UIImage::imageWithData(*data);
  if (!image) {
    refuse("not an image", *url);
    return nullptr;
  }
  return image->cgImage();
}

}  // namespace tarsel
