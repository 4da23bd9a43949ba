// The launch benchmark's reference: the script engine alone runs a bundle, with only what the bundle
// needs to start (console.log to standard output, AppRegistry, an empty NativeModules) and no host,
// modules or threads of ours. Usage: bare_engine_program BUNDLE
#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Converts a value to text the way JavaScript's toString would; an empty string if the conversion
// fails.
std::string textOf(JSContextRef ctx, JSValueRef value) {
  JSStringRef string = JSValueToStringCopy(ctx, value, nullptr);
  if (!string) return {};
  // Sized for the longest possible UTF-8 form; the resize below trims it.
  std::string text(JSStringGetMaximumUTF8CStringSize(string), '\0');
  // The count returned includes the terminating null, hence the minus one.
  text.resize(JSStringGetUTF8CString(string, text.data(), text.size()) - 1);
  JSStringRelease(string);
  return text;
}

// Joins the arguments with spaces into one line and flushes at once, so each line reaches a reader
// of standard output as it is printed.
JSValueRef print(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef*) {
  std::string line;
  for (size_t i = 0; i < count; ++i) line += (i > 0 ? " " : "") + textOf(ctx, arguments[i]);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
  return JSValueMakeUndefined(ctx);
}

bool evaluate(JSContextRef ctx, const std::string& source) {
  JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
  JSValueRef exception = nullptr;
  JSEvaluateScript(ctx, script, nullptr, nullptr, 1, &exception);
  JSStringRelease(script);
  // A thrown exception is written to standard error, and evaluate returns false.
  if (exception) std::fprintf(stderr, "%s\n", textOf(ctx, exception).c_str());
  return !exception;
}

}  // namespace

// Exit codes: 2 for wrong arguments or an unreadable file, 1 for a script error, 0 when all three
// evaluations succeed.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream file(argv[1], std::ios::binary);
  std::string bundle((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The stream state shows whether the file could be opened.
  if (!file) return 2;
  JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  JSStringRef name = JSStringCreateWithUTF8CString("print");
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, JSObjectMakeFunctionWithCallback(ctx, name, print),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  // Prelude, bundle and launch run in that order, each only if the one before succeeded. The
  // launch calls the provider registered as 'qel' and then the component it returns. If nothing
  // was registered, get yields undefined, the call throws, and the program exits with 1.
  bool ran = evaluate(ctx,
                      "const console = { log: print };"
                      "const NativeModules = {};"
                      "const components = new Map();"
                      "const AppRegistry = { registerComponent: (name, provider) => components.set(name, provider) };") &&
             evaluate(ctx, bundle) && evaluate(ctx, "components.get('qel')()({ rootTag: 1, initialProps: {} });");
  JSGlobalContextRelease(ctx);
  return ran ? 0 : 1;
}
