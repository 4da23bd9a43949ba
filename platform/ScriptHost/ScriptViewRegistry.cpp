/*
 * Keeps the views a host shows, keyed by script tag. Views made through a manager are stored
 * strongly in entries_ along with their manager and its class. Root views live in rootViews_
 * weakly. view() checks entries_ first and then the root views, so every other operation works on
 * either kind. createView stores the new view and then applies its first properties through
 * updateView. updateView looks each property up in the manager class: custom ones go to the
 * manager, and plain ones to the descriptor's setter. removeView detaches a view and drops the
 * registry entries for it and everything below it.
 */
#include "platform/ScriptHost/ScriptViewRegistry.h"

#include "platform/Foundation/Log.h"

namespace platform {

void ScriptViewRegistry::addRootView(int64_t tag, const std::shared_ptr<UIView>& view) { rootViews_[tag] = view; }

std::shared_ptr<UIView> ScriptViewRegistry::view(int64_t tag) const {
  if (auto found = entries_.find(tag); found != entries_.end()) return found->second.view;
  // A root view whose owner is gone locks to null, so it reads as no view.
  if (auto root = rootViews_.find(tag); root != rootViews_.end()) return root->second.lock();
  return nullptr;
}

void ScriptViewRegistry::createView(int64_t tag, std::shared_ptr<ScriptViewManager> manager,
                                    std::shared_ptr<const ScriptModuleClass> managerClass,
                                    const Dictionary& properties) {
  auto view = manager->makeModuleView();
  if (!view) {
    NSLog("View manager " + managerClass->className + " made no view.");
    return;
  }
  // A tag already in use has its entry replaced. When no view was made, nothing is stored, and
  // later updates for the tag are logged as unknown.
  entries_[tag] = Entry{std::move(view), std::move(manager), std::move(managerClass)};
  updateView(tag, properties);
}

std::shared_ptr<UIView> ScriptViewRegistry::defaultView(const Entry& entry) {
  // One fallback view per manager class name is made on first need and reused. If makeModuleView
  // gives none, it is tried again next time.
  auto& view = defaultViews_[entry.managerClass->className];
  if (!view) view = entry.manager->makeModuleView();
  return view;
}

void ScriptViewRegistry::updateView(int64_t tag, const Dictionary& properties) {
  auto found = entries_.find(tag);
  if (found == entries_.end()) {
    NSLog("No view made by the script has the tag " + std::to_string(tag) + ".");
    return;
  }
  const Entry& entry = found->second;
  for (const auto& [name, value] : properties) {
    const auto* property = entry.managerClass->viewProperty(name);
    if (!property) {
      NSLog("View " + entry.managerClass->viewName() + " has no property `" + name + "`.");
      continue;
    }
    if (property->isCustom) {
      entry.manager->setCustomViewProperty(name, value, entry.view, defaultView(entry));
      continue;
    }
    std::string error = property->set(*entry.view, value);
    if (!error.empty()) NSLog("Property `" + name + "` of " + entry.managerClass->viewName() + ": " + error + ".");
  }
}

void ScriptViewRegistry::setFrame(int64_t tag, CGRect frame) {
  auto found = view(tag);
  if (!found) return;
  found->setFrame(frame);
  // The layout pass that ends the host's frame update.
  found->layoutIfNeeded();
}

void ScriptViewRegistry::addChild(int64_t parentTag, int64_t childTag) {
  auto parent = view(parentTag);
  auto child = view(childTag);
  if (!parent || !child) {
    NSLog("Cannot add view " + std::to_string(childTag) + " to view " + std::to_string(parentTag) + ".");
    return;
  }
  parent->addSubview(child);
}

void ScriptViewRegistry::forget(const std::shared_ptr<UIView>& view) {
  // Subviews are forgotten first, so a whole subtree leaves the registry. Root views stay in
  // rootViews_, since they are held only weakly.
  for (const auto& subview : view->subviews()) forget(subview);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.view == view; });
}

void ScriptViewRegistry::removeView(int64_t tag) {
  auto found = view(tag);
  if (!found) return;
  found->removeFromSuperview();
  forget(found);
}

}  // namespace platform
