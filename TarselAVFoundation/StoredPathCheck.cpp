#include "TarselAVFoundation/StoredPathCheck.h"

#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/Foundation/UUID.h"

namespace tarsel {
namespace {

constexpr std::string_view kLicenseFileExtension = ".key";

}  // namespace

bool StoredPathCheck::isLicenseFileName(std::string_view name) {
  if (!name.ends_with(kLicenseFileExtension)) return false;
  name.remove_suffix(kLicenseFileExtension.size());
  return platform::UUID::fromString(name).has_value();
}

bool StoredPathCheck::isDownloadLocation(std::string_view relativePath) {
  // The session's announced location may carry the trailing slash of a package folder.
  if (relativePath.ends_with('/')) relativePath.remove_suffix(1);
  return platform::AVAssetDownloadPackage::isPackagePath(relativePath);
}

}  // namespace tarsel
