#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

namespace platform {

// A folder of the application's resources with its information property list (Info.plist).
// Immutable once made; safe from any thread.
class Bundle : public NSObject {
 public:
  // Reads path/Info.plist now; a missing one gives an empty dictionary, a corrupt one a log line too.
  // replacedResources maps file names ("main.jsbundle") to files elsewhere that stand in for them.
  explicit Bundle(std::string path, std::map<std::string, std::string> replacedResources = {});

  // The application's bundle: the one set last, else the folder of the running program.
  static std::shared_ptr<Bundle> main();
  static void setMain(std::shared_ptr<Bundle> bundle);

  const std::string& bundlePath() const { return path_; }
  const Dictionary& infoDictionary() const { return info_; }
  // The information entry under key; none when absent.
  std::optional<Value> objectForInfoDictionaryKey(const std::string& key) const;
  // The file name.extension in the bundle's folder; none when there is no such file.
  std::optional<URL> URLForResource(const std::string& name, const std::string& extension) const;
  // Where the store keeps the app's receipt: <home>/StoreKit/receipt. The file exists only once the
  // store wrote a receipt.
  std::optional<URL> appStoreReceiptURL() const;

 private:
  std::string path_;
  std::map<std::string, std::string> replacedResources_;
  Dictionary info_;
};

using BundlePtr = std::shared_ptr<Bundle>;

}  // namespace platform
