/*
 * Turns hardware key presses into script events. The host passes the pressed characters to
 * _sendKeyboardEvent, which looks up their name in keyNameTable and sends it with the action as
 * EventOnKey. Presses are dropped unless the script has listeners, which the start and stop
 * observing hooks track. Each module notes itself when it initializes, so shared() returns the one
 * created most recently.
 */
#include "Veltaro/KeyboardManager.h"

#include "platform/ScriptHost/LastCreatedModule.h"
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

}  // namespace

SCRIPT_REGISTER_MODULE(KeyboardManager);

void KeyboardManager::moduleDidInitialize() { platform::LastCreatedModule<KeyboardManager>::note(*this); }

std::shared_ptr<KeyboardManager> KeyboardManager::shared() {
  return platform::LastCreatedModule<KeyboardManager>::get();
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
    // Each lowercase letter maps to its capital as the name, for example "q" to "Q". An uppercase
    // "Q" has no entry of its own, so a shifted letter is not sent.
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
  // Characters with no name, such as digits or capitals, are dropped without any event.
  if (entry == keyNameTable().end()) return;
  sendScriptEvent(kEventOnKey, platform::Value(platform::Dictionary{{"key", entry->second}, {"action", action}}));
}

}  // namespace veltaro
