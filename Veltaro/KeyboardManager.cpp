#include "Veltaro/KeyboardManager.h"

#include <mutex>

#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/UIKit/UIKey.h"

namespace veltaro {
namespace {

constexpr char kEventOnKey[] = "EventOnKey";

// Key presses reach the script through _sendKeyboardEvent.
const platform::ScriptEventTable<>& keyboardEvents() {
  static const auto* table = new platform::ScriptEventTable<>{{kEventOnKey}};
  return *table;
}

// The host makes each instance with make_shared, so the constructor can only note its address;
// shared() turns it into a reference while the instance lives.
struct LastCreated {
  std::mutex mutex;  // guards manager: set on the main thread, read by presses and tests
  KeyboardManager* manager = nullptr;
};

LastCreated& lastCreated() {
  static auto* instance = new LastCreated;
  return *instance;
}

}  // namespace

SCRIPT_REGISTER_MODULE(KeyboardManager);

KeyboardManager::KeyboardManager() {
  std::lock_guard lock(lastCreated().mutex);
  lastCreated().manager = this;
}

KeyboardManager::~KeyboardManager() {
  std::lock_guard lock(lastCreated().mutex);
  if (lastCreated().manager == this) lastCreated().manager = nullptr;
}

std::shared_ptr<KeyboardManager> KeyboardManager::shared() {
  std::lock_guard lock(lastCreated().mutex);
  if (!lastCreated().manager) return nullptr;
  return std::static_pointer_cast<KeyboardManager>(lastCreated().manager->weak_from_this().lock());
}

std::vector<std::string> KeyboardManager::supportedEventNames() const { return keyboardEvents().names(); }

const std::map<std::string, std::string>& KeyboardManager::keyNameTable() {
  static const auto* table = [] {
    auto* names = new std::map<std::string, std::string>{
        {"\r", "Enter"},
        {"\t", "Tab"},
        {" ", "Space"},
        {platform::UIKeyInputLeftArrow, "ArrowLeft"},
        {platform::UIKeyInputRightArrow, "ArrowRight"},
        {platform::UIKeyInputUpArrow, "ArrowUp"},
        {platform::UIKeyInputDownArrow, "ArrowDown"},
        {platform::UIKeyInputEscape, "Escape"},
        {platform::UIKeyInputPageUp, "PageUp"},
        {platform::UIKeyInputPageDown, "PageDown"},
    };
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      (*names)[std::string(1, letter)] = std::string(1, static_cast<char>(letter - 'a' + 'A'));
    }
    return names;
  }();
  return *table;
}

void KeyboardManager::startObservingEvents() {
  ScriptEventEmitter::startObservingEvents();
  hasListeners_ = true;
}

void KeyboardManager::stopObservingEvents() {
  ScriptEventEmitter::stopObservingEvents();
  hasListeners_ = false;
}

void KeyboardManager::_sendKeyboardEvent(const std::string& characters, const std::string& action) {
  if (!hasListeners_) return;
  auto entry = keyNameTable().find(characters);
  if (entry == keyNameTable().end()) return;
  sendScriptEvent(kEventOnKey, platform::Value(platform::Dictionary{{"key", entry->second}, {"action", action}}));
}

}  // namespace veltaro
