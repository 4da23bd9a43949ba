#include "TarselAVFoundation/StoredPathCheck.h"

#include <vector>

#include "platform/AVFoundation/AVAssetDownloadStorage.h"
#include "platform/Foundation/UUID.h"

namespace tarsel {
namespace {

constexpr std::string_view kLicenseFileExtension = ".key";

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

bool isPlainSegment(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != "..";
}

}  // namespace

bool StoredPathCheck::isLicenseFileName(std::string_view name) {
  if (!name.ends_with(kLicenseFileExtension)) return false;
  name.remove_suffix(kLicenseFileExtension.size());
  return platform::UUID::fromString(name).has_value();
}

bool StoredPathCheck::isDownloadLocation(std::string_view relativePath) {
  if (relativePath.find('\0') != std::string_view::npos) return false;
  // The session's announced location may carry the trailing slash of a package folder.
  if (relativePath.ends_with('/')) relativePath.remove_suffix(1);
  std::vector<std::string_view> folder = segments(platform::kAssetDownloadsRelativePath);
  std::vector<std::string_view> parts = segments(relativePath);
  if (parts.size() <= folder.size()) return false;
  for (size_t index = 0; index < parts.size(); ++index) {
    if (!isPlainSegment(parts[index])) return false;
    if (index < folder.size() && parts[index] != folder[index]) return false;
  }
  return true;
}

}  // namespace tarsel
