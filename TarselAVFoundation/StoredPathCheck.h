#pragma once

#include <string_view>

namespace tarsel {

// Decides whether a file name or relative path read back from the download store is one the
// system itself writes, before it becomes a path; the store is a file anyone with the app's
// files can edit.
class StoredPathCheck {
 public:
  // A licence file name as the store records it: an identifier in 8-4-4-4-12 form plus ".key".
  static bool isLicenseFileName(std::string_view name);
  // A location (relative to the home directory) that names one package folder right inside the
  // download session's folder, as the session announces them: never the folder itself, nothing
  // deeper and never a way out of it.
  static bool isDownloadLocation(std::string_view relativePath);
};

}  // namespace tarsel
