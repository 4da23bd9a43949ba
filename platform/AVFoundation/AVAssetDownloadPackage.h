#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/URL.h"

namespace platform {

// The folder that holds one downloaded title right inside the downloads folder: its playlists, media
// files, a small manifest and a marker naming the home whose session made it. A file counts only
// once complete: it is written under a temporary name and renamed, so a process killed mid-write
// leaves no part that passes for a whole. Every file and folder of it is private to the user.
class AVAssetDownloadPackage {
 public:
  // A package of a new, unique folder named after title; nothing is made yet.
  static AVAssetDownloadPackage named(const std::string& title);
  // The package at a path relative to the home directory.
  explicit AVAssetDownloadPackage(std::string relativePath) : relativePath_(std::move(relativePath)) {}

  // Whether relativePath (relative to the home directory) names one folder right inside the downloads
  // folder, as every package's does.
  static bool isPackagePath(std::string_view relativePath);
  // The playlist that opens the title at url: a package folder's main playlist, else url itself.
  static URL playlistURL(const URL& url);
  // Bytes of every file below the downloads folder.
  static uint64_t bytesInDownloadsFolder();

  const std::string& relativePath() const { return relativePath_; }
  std::string path() const;
  // The folder as a file URL.
  URL url() const;

  // Makes the folder, empty, with its marker and its manifest for the title at sourceUrl.
  ErrorPtr create(const URL& sourceUrl) const;
  // Whether this home's session made the folder: it holds the marker with this home's random
  // identifier, and neither it nor a folder on its way from the home is a symbolic link. Folders
  // of earlier versions, other homes and other programs are not.
  bool isMadeInThisHome() const;
  // Whether localPath is a complete file of the package; its size goes to size.
  bool hasFile(const std::string& localPath, uint64_t* size = nullptr) const;
  // Writes a file of the package. Fails with the POSIX error ENOSPC when the volume is full or the
  // downloads folder would outgrow quotaBytes.
  ErrorPtr writeFile(const std::string& localPath, const Data& data, std::optional<uint64_t> quotaBytes) const;
  // Moves the complete file at sourcePath (on the home's volume) into the package as localPath;
  // fails with ENOSPC as writeFile does.
  ErrorPtr moveFile(const std::string& sourcePath, const std::string& localPath,
                    std::optional<uint64_t> quotaBytes) const;
  // Records in the manifest that every file of the title is in place.
  ErrorPtr markComplete() const;
  ErrorPtr remove() const;

 private:
  ErrorPtr writeManifest(const URL& sourceUrl, bool complete) const;
  // The path of localPath, its folder made, for a file of size bytes; ENOSPC past quotaBytes.
  Result<std::string> placeFor(const std::string& localPath, uint64_t size, std::optional<uint64_t> quotaBytes) const;

  std::string relativePath_;
};

}  // namespace platform
