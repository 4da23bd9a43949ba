#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// The view the script layer draws in. Making one starts a host of every registered module: the
// bundle is read at once, and runs on the script queue once the main queue's current work (the
// launch handler) is done; then the root component moduleName runs in this view. The host lives as
// long as the view. Main thread.
class ScriptRootView : public UIView {
 public:
  static std::shared_ptr<ScriptRootView> make(const URL& bundleURL, std::string moduleName,
                                              std::optional<Dictionary> initialProperties,
                                              std::optional<Dictionary> launchOptions);
  ~ScriptRootView() override;

  const std::shared_ptr<ScriptHost>& host() const { return host_; }
  const std::string& moduleName() const { return moduleName_; }
  int64_t rootTag() const { return rootTag_; }

 private:
  explicit ScriptRootView(std::string moduleName);

  std::string moduleName_;
  std::shared_ptr<ScriptHost> host_;
  int64_t rootTag_ = 0;
};

}  // namespace platform
