/*
 * Reads a bundle's Info.plist into a dictionary once, at construction, and answers lookups from
 * it. It resolves resource names to file URLs, taking the replacement map before the bundle
 * folder. A process-wide main bundle lives in a mutex-guarded holder. main() creates one for the
 * program's folder on first use, unless setMain stored one first.
 */
#include "platform/Foundation/Bundle.h"

#include <filesystem>
#include <mutex>

#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/PropertyListSerialization.h"

namespace platform {
namespace {

struct MainBundle {
  std::mutex mutex;  // guards bundle, set by the program entry and read from any thread
  BundlePtr bundle;
};

MainBundle& mainBundle() {
  // Allocated and never freed, so it is not destroyed at exit while another thread may still call
  // main().
  static auto* instance = new MainBundle;
  return *instance;
}

std::string programFolder() {
  std::error_code error;
  // On Linux this link names the running executable; when it can't be read, the working directory
  // is used instead.
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path().string() : program.parent_path().string();
}

}  // namespace

Bundle::Bundle(std::string path, std::map<std::string, std::string> replacedResources)
    : path_(std::move(path)), replacedResources_(std::move(replacedResources)) {
  std::string infoPath = (std::filesystem::path(path_) / "Info.plist").string();
  auto bytes = FileManager::defaultManager().contents(infoPath);
  // A missing or unreadable file leaves info_ empty, with no log line.
  if (!bytes) return;
  ErrorPtr error;
  auto list = PropertyListSerialization::propertyList(*bytes, &error);
  if (!list || !list->isDictionary()) {
    NSLog("Bundle: " + infoPath + " is not a property-list dictionary; the bundle has no information entries.");
    return;
  }
  info_ = list->asDictionary();
}

BundlePtr Bundle::main() {
  std::lock_guard lock(mainBundle().mutex);
  if (!mainBundle().bundle) mainBundle().bundle = std::make_shared<Bundle>(programFolder());
  return mainBundle().bundle;
}

void Bundle::setMain(BundlePtr bundle) {
  std::lock_guard lock(mainBundle().mutex);
  mainBundle().bundle = std::move(bundle);
}

std::optional<Value> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  if (const Value* value = info_.find(key)) return *value;
  return std::nullopt;
}

std::optional<URL> Bundle::URLForResource(const std::string& name, const std::string& extension) const {
  std::string file = extension.empty() ? name : name + "." + extension;
  auto replaced = replacedResources_.find(file);
  std::string path = replaced != replacedResources_.end() ? replaced->second
                                                          : (std::filesystem::path(path_) / file).string();
  bool isDirectory = false;
  // Directories never count as resources, and a replacement path must exist as a file too.
  if (!FileManager::defaultManager().fileExists(path, &isDirectory) || isDirectory) return std::nullopt;
  return URL::fileURLWithPath(path);
}

std::optional<URL> Bundle::appStoreReceiptURL() const {
  // Built whether or not the file exists.
  return URL::fileURLWithPath(FileManager::defaultManager().homeDirectory() + "/StoreKit/receipt");
}

}  // namespace platform
