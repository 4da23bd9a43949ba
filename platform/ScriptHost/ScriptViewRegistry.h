#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptModuleClass.h"
#include "platform/ScriptHost/ScriptViewManager.h"
#include "platform/UIKit/UIView.h"

namespace platform {

// The views a host shows, by script tag, and the managers that made them. Main thread only.
class ScriptViewRegistry {
 public:
  // A view the host did not make through a manager: a root view, held weakly (it holds the host).
  void addRootView(int64_t tag, const std::shared_ptr<UIView>& view);
  std::shared_ptr<UIView> view(int64_t tag) const;

  // Makes a view through manager and sets its first properties.
  void createView(int64_t tag, std::shared_ptr<ScriptViewManager> manager,
                  std::shared_ptr<const ScriptModuleClass> managerClass, const Dictionary& properties);
  // Sets properties; one the manager does not export, or a value that does not fit, is logged and skipped.
  void updateView(int64_t tag, const Dictionary& properties);
  // The frame the host's layout gives the view, then the view's layout.
  void setFrame(int64_t tag, CGRect frame);
  void addChild(int64_t parentTag, int64_t childTag);
  // Takes the view and its descendants out of the registry and of the screen.
  void removeView(int64_t tag);

 private:
  struct Entry {
    std::shared_ptr<UIView> view;
    std::shared_ptr<ScriptViewManager> manager;
    std::shared_ptr<const ScriptModuleClass> managerClass;
  };

  std::shared_ptr<UIView> defaultView(const Entry& entry);
  void forget(const std::shared_ptr<UIView>& view);

  std::map<int64_t, Entry> entries_;
  std::map<int64_t, std::weak_ptr<UIView>> rootViews_;
  std::map<std::string, std::shared_ptr<UIView>> defaultViews_;  // by manager class name
};

}  // namespace platform
