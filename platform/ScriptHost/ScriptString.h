#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>
#include <utility>

namespace platform {

// An engine string owned here, made from UTF-8 text (a malformed sequence becomes U+FFFD) and read
// back as UTF-8 (a lone surrogate becomes U+FFFD).
class ScriptString {
 public:
  explicit ScriptString(std::string_view text);
  explicit ScriptString(const char* text) : string_(JSStringCreateWithUTF8CString(text)) {}
  static ScriptString adopt(JSStringRef string) { return ScriptString(string); }
  ~ScriptString() {
    if (string_) JSStringRelease(string_);
  }
  ScriptString(ScriptString&& other) noexcept : string_(std::exchange(other.string_, nullptr)) {}
  ScriptString(const ScriptString&) = delete;
  ScriptString& operator=(const ScriptString&) = delete;

  JSStringRef get() const { return string_; }
  std::string text() const;

 private:
  explicit ScriptString(JSStringRef string) : string_(string) {}
  JSStringRef string_;
};

// A script string value of text.
JSValueRef makeString(JSContextRef ctx, std::string_view text);
// The string form of any value, as String(value) gives it; empty when that throws.
std::string textOf(JSContextRef ctx, JSValueRef value);

}  // namespace platform
