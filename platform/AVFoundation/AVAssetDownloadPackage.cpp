/*
 * Keeps one downloaded title's folder on disk. It names and creates the folder with an owner
 * marker and a manifest, and puts each file in by writing a temporary ".part" file, or by moving
 * in a finished one, then renaming onto the final name, so only whole files appear there. A random
 * identifier, stored once per home in the Library folder and copied into each package's marker,
 * lets isMadeInThisHome tell this home's packages apart. Quota checks add every regular file below
 * the downloads folder to the incoming size. The manifest holds the source address and a complete
 * flag that markComplete sets.
 */
#include "platform/AVFoundation/AVAssetDownloadPackage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "platform/AVFoundation/AVAssetDownloadStorage.h"
#include "platform/AVFoundation/HLS/HlsDownloadPlan.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/RegularFile.h"
#include "platform/Foundation/UUID.h"

namespace platform {

namespace {

constexpr char kManifestName[] = "Info.plist";
constexpr char kSourceURLKey[] = "sourceURL";
constexpr char kCompleteKey[] = "complete";
constexpr char kPartSuffix[] = ".part";
constexpr char kOwnerMarkerName[] = "Owner";
// In the Library folder: the random identifier of this home's downloads, which each package's marker repeats.
constexpr char kOwnerIdentifierName[] = "AssetDownloadsOwner";
// folderStem stops once it has kept this many characters of a title.
constexpr size_t kMaxTitleLength = 40;
// An identifier's text with room to spare; a longer file is no identifier of this app's.
constexpr size_t kMaxIdentifierFileBytes = 64;

std::string homePath() { return FileManager::defaultManager().homeDirectory(); }

std::string ownerIdentifierPath() {
  return FileManager::defaultManager().libraryDirectory().path() + "/" + kOwnerIdentifierName;
}

// The identifier a file holds, read only from a regular file of its size: a named pipe or a device
// put in its place never holds up the launch clean-up. None otherwise.
std::optional<std::string> identifierIn(const std::string& path) {
  // The bytes must read as a UUID; any other content gives none, so such a file matches no owner.
  auto stored = RegularFile::read(path, kMaxIdentifierFileBytes);
  if (!stored || !UUID::fromString(stored->toString())) return std::nullopt;
  return stored->toString();
}

// This home's downloads identifier, or none while no package was made in it.
std::optional<std::string> storedOwnerIdentifier() { return identifierIn(ownerIdentifierPath()); }

// This home's downloads identifier, made on first use.
Result<std::string> ownerIdentifier() {
  static std::mutex mutex;  // makes reading and making the identifier one step for this process
  std::lock_guard lock(mutex);
  // A stored identifier wins; when none reads, a fresh one is written, and packages marked with an
  // earlier one no longer count as made in this home.
  if (auto stored = storedOwnerIdentifier()) return *stored;
  const std::string made = UUID().uuidString();
  if (ErrorPtr error = FileManager::defaultManager().write(ownerIdentifierPath(), Data::fromString(made), true)) {
    return error;
  }
  return made;
}

// Letters, digits, '-' and '_' of title, so a title never shapes the path.
std::string folderStem(const std::string& title) {
  std::string stem;
  for (unsigned char c : title) {
    if (stem.size() == kMaxTitleLength) break;
    if (std::isalnum(c) || c == '-' || c == '_') stem += static_cast<char>(c);
  }
  return stem.empty() ? "asset" : stem;
}

ErrorPtr writePackageFile(const std::string& path, const Data& data) {
  int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FileManager::kDefaultFilePermissions);
  if (descriptor < 0) return makePOSIXError(errno);
  const uint8_t* bytes = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t written = ::write(descriptor, bytes, left);
    // The signal interrupted the call before anything was written, so the same bytes are tried
    // again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes no bytes is reported as a full volume.
      int code = written < 0 ? errno : ENOSPC;
      ::close(descriptor);
      return makePOSIXError(code);
    }
    bytes += written;
    left -= static_cast<size_t>(written);
  }
  // A failing close is reported as well, since it can carry a write error the kernel deferred.
  if (::close(descriptor) != 0) return makePOSIXError(errno);
  return nullptr;
}

// Renames source over target; the source goes when it cannot.
ErrorPtr renameOver(const std::string& source, const std::string& target) {
  if (::rename(source.c_str(), target.c_str()) == 0) return nullptr;
  const int code = errno;
  FileManager::defaultManager().removeItem(source);
  return makePOSIXError(code);
}

}  // namespace

// Example: "My Show" gives Library/AssetDownloads/MyShow_<uuid>.movpkg; the UUID keeps two
// packages of the same title apart.
AVAssetDownloadPackage AVAssetDownloadPackage::named(const std::string& title) {
  return AVAssetDownloadPackage(std::string(kAssetDownloadsRelativePath) + "/" + folderStem(title) + "_" +
                                UUID().uuidString() + ".movpkg");
}

bool AVAssetDownloadPackage::isPackagePath(std::string_view relativePath) {
  const std::string prefix = std::string(kAssetDownloadsRelativePath) + "/";
  if (!relativePath.starts_with(prefix)) return false;
  const std::string_view name = relativePath.substr(prefix.size());
  // Exactly one non-empty component may follow the prefix: "Library/AssetDownloads/a.movpkg"
  // passes, while "Library/AssetDownloads/a/b", ".." and a name holding a NUL fail.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

ErrorPtr AVAssetDownloadPackage::create(const URL& sourceUrl) const {
  // The owner identifier is got first, so a failure there leaves no folder behind; the marker and
  // the manifest are written outside any quota.
  auto owner = ownerIdentifier();
  RETURN_IF_FAILED(owner);
  if (ErrorPtr error = FileManager::defaultManager().createDirectory(path(), true)) return error;
  if (ErrorPtr error = writeFile(kOwnerMarkerName, Data::fromString(*owner), std::nullopt)) return error;
  return writeManifest(sourceUrl, false);
}

bool AVAssetDownloadPackage::isMadeInThisHome() const {
  auto& files = FileManager::defaultManager();
  const std::string marker = path() + "/" + kOwnerMarkerName;
  // Checked before the marker is read, so a link cannot lend this folder another folder's marker.
  if (files.isReachedThroughSymbolicLink(marker)) return false;
  auto owner = storedOwnerIdentifier();
  return owner && identifierIn(marker) == owner;
}

URL AVAssetDownloadPackage::playlistURL(const URL& url) {
  bool isDirectory = false;
  // An address that is not a file URL, names nothing, or names a plain file is returned unchanged.
  if (!url.isFileURL() || !FileManager::defaultManager().fileExists(url.path(), &isDirectory) || !isDirectory) {
    return url;
  }
  return URL::fileURLWithPath(url.path() + "/" + HlsDownloadPlan::kMainPlaylistName);
}

uint64_t AVAssetDownloadPackage::bytesInDownloadsFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(homePath()) / kAssetDownloadsRelativePath;
  uint64_t total = 0;
  // An error opening or advancing the walk ends it with what was summed so far, so a missing
  // downloads folder gives 0.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) total += it->file_size(sizeError);
  }
  return total;
}

std::string AVAssetDownloadPackage::path() const { return homePath() + "/" + relativePath_; }

URL AVAssetDownloadPackage::url() const { return URL::fileURLWithPath(path()); }

bool AVAssetDownloadPackage::hasFile(const std::string& localPath, uint64_t* size) const {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::path(path()) / localPath;
  // Anything that is not a regular file, and a size that cannot be read, makes the answer false.
  if (!std::filesystem::is_regular_file(file, error)) return false;
  if (size) *size = std::filesystem::file_size(file, error);
  return !error;
}

Result<std::string> AVAssetDownloadPackage::placeFor(const std::string& localPath, uint64_t size,
                                                     std::optional<uint64_t> quotaBytes) const {
  // Example: 900 bytes already below the folder, a 200-byte file and a 1000-byte quota give 1100 >
  // 1000, so ENOSPC; without a quota nothing is summed.
  if (quotaBytes && bytesInDownloadsFolder() + size > *quotaBytes) return makePOSIXError(ENOSPC);
  const std::filesystem::path file = std::filesystem::path(path()) / localPath;
  if (ErrorPtr error = FileManager::defaultManager().createDirectory(file.parent_path(), true)) {
    // A full disk is told by its POSIX code.
    ErrorPtr cause = error->underlyingError();
    return cause ? cause : error;
  }
  return file.string();
}

ErrorPtr AVAssetDownloadPackage::writeFile(const std::string& localPath, const Data& data,
                                           std::optional<uint64_t> quotaBytes) const {
  auto placed = placeFor(localPath, data.size(), quotaBytes);
  RETURN_IF_FAILED(placed);
  const std::string& file = *placed;
  // The data goes to a sibling ".part" file first; a failed write removes it, so no partial file
  // stays under either name.
  const std::string part = file + kPartSuffix;
  if (ErrorPtr error = writePackageFile(part, data)) {
    FileManager::defaultManager().removeItem(part);
    return error;
  }
  return renameOver(part, file);
}

ErrorPtr AVAssetDownloadPackage::moveFile(const std::string& sourcePath, const std::string& localPath,
                                          std::optional<uint64_t> quotaBytes) const {
  if (!quotaBytes) {
    // Most files go to a folder that already exists: the rename alone, the folder made only when missing.
    const std::string file = (std::filesystem::path(path()) / localPath).string();
    if (::rename(sourcePath.c_str(), file.c_str()) == 0) return nullptr;
    // ENOENT means the target's folder, or the source, is missing: the slower path below makes the
    // folder, and a missing source fails there at the size read. Any other failure removes the
    // source.
    if (errno != ENOENT) return renameOver(sourcePath, file);
  }
  std::error_code sizeError;
  // The size feeds the quota check, and reading it also shows the source exists.
  const uint64_t size = std::filesystem::file_size(sourcePath, sizeError);
  if (sizeError) return makePOSIXError(sizeError.value());
  auto placed = placeFor(localPath, size, quotaBytes);
  RETURN_IF_FAILED(placed);
  return renameOver(sourcePath, *placed);
}

ErrorPtr AVAssetDownloadPackage::markComplete() const {
  auto manifest = FileManager::defaultManager().contents(path() + "/" + kManifestName);
  // Keeps the source address stored at creation; a manifest that is missing, unreadable or without
  // one falls back to the package's own URL.
  std::optional<Value> stored = manifest ? PropertyListSerialization::propertyList(*manifest) : std::nullopt;
  auto source = stored && stored->isDictionary() ? stringField(stored->asDictionary(), kSourceURLKey) : std::nullopt;
  auto sourceUrl = source ? URL::fromString(*source) : std::nullopt;
  return writeManifest(sourceUrl.value_or(url()), true);
}

ErrorPtr AVAssetDownloadPackage::remove() const { return FileManager::defaultManager().removeItem(path()); }

ErrorPtr AVAssetDownloadPackage::writeManifest(const URL& sourceUrl, bool complete) const {
  // The title's address without the credentials or token its user info and query may carry.
  Dictionary manifest{{kSourceURLKey, sourceUrl.absoluteStringWithoutQuery()}, {kCompleteKey, complete}};
  ErrorPtr error;
  // Serialised as an XML property list; a serialisation failure returns its error with nothing
  // written.
  auto data = PropertyListSerialization::data(Value(std::move(manifest)), PropertyListSerialization::Format::xml, &error);
  if (!data) return error;
  // Goes through writeFile, so the manifest is replaced whole, by rename, outside any quota.
  return writeFile(kManifestName, *data, std::nullopt);
}

}  // namespace platform
