#include "tests/script/runner/ScriptTestArea.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVAssetDownloadURLSession.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/URL.h"
#include "tests/script/runner/ScriptTestRun.h"
#include "tests/support/LoopbackServer.h"

namespace script_test {
namespace {

using namespace platform;

// Loopback servers the script can break or script, the download session's limits, and the home's files.
class ScriptTestServers : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("startServer:resolver:rejecter:", &ScriptTestServers::startServer),
        exportScriptMethod("stopServer:resolver:rejecter:", &ScriptTestServers::stopServer),
        exportScriptMethod("requestedPaths:", &ScriptTestServers::requestedPaths, "", true),
        exportScriptMethod("serve:path:status:body:resolver:rejecter:", &ScriptTestServers::serve),
        exportScriptMethod("serverRequests:resolver:rejecter:", &ScriptTestServers::serverRequests),
        exportScriptMethod("setDownloadLimits:spareBytes:", &ScriptTestServers::setDownloadLimits, "", true),
        exportScriptMethod("writeHomeFile:text:", &ScriptTestServers::writeHomeFile, "", true),
        exportScriptMethod("readHomeFile:", &ScriptTestServers::readHomeFile, "", true),
        exportScriptMethod("homeFiles:", &ScriptTestServers::homeFiles, "", true),
        exportScriptMethod("homeFilesContaining:", &ScriptTestServers::homeFilesContaining, "", true),
    };
  }

  // A new server over the fixtures, answering its base URL. rules: { fail: { path: status },
  // delay: { path: milliseconds }, truncate: [path] } (see LoopbackServer).
  void startServer(Dictionary rules, PromiseResolver resolve, PromiseRejecter reject) {
    auto server = std::make_unique<test_support::LoopbackServer>();
    for (const auto& [kind, paths] : rules) {
      const bool byPath = paths.isDictionary() && (kind == "fail" || kind == "delay");
      if (!byPath && !(kind == "truncate" && paths.isArray())) return reject("E_RULE", "unknown rule " + kind, nullptr);
      for (const auto& [path, number] : byPath ? paths.asDictionary() : Dictionary()) {
        if (!number.isNumber()) return reject("E_RULE", kind + " " + path + " needs a number", nullptr);
        if (kind == "fail") server->failPath(path, static_cast<int>(number.asDouble()));
        if (kind == "delay") server->delayPath(path, std::chrono::milliseconds(static_cast<int64_t>(number.asDouble())));
      }
      for (const auto& path : byPath ? Array() : paths.asArray()) {
        if (!path.isString()) return reject("E_RULE", "truncate takes paths", nullptr);
        server->truncatePath(path.asString());
      }
    }
    server->start();
    std::string baseURL = server->url("/");
    run().servers[baseURL] = std::move(server);
    resolve(baseURL);
  }
  // The server goes away: its connections close and its port refuses.
  void stopServer(std::string baseURL, PromiseResolver resolve, PromiseRejecter reject) {
    auto found = run().servers.find(baseURL);
    if (found == run().servers.end()) return reject("E_SERVER", "no server at " + baseURL, nullptr);
    found->second->stop();
    resolve();
  }
  // The paths a started server was asked for, in order of arrival.
  Array requestedPaths(std::string baseURL) {
    Array paths;
    auto found = run().servers.find(baseURL);
    if (found == run().servers.end()) return paths;
    for (const auto& request : found->second->requests()) paths.push_back(request.path);
    return paths;
  }
  // The loopback server answers method and path with status and body (JSON) from now on.
  void serve(std::string method, std::string path, int64_t status, std::string body, PromiseResolver resolve,
             PromiseRejecter) {
    run().server->handle(std::move(method), std::move(path), [status, body](const test_support::LoopbackRequest&) {
      return test_support::LoopbackResponse{static_cast<int>(status), body, "application/json", {}};
    });
    resolve();
  }
  void serverRequests(std::string path, PromiseResolver resolve, PromiseRejecter) {
    Array requests;
    for (const auto& request : run().server->requestsFor(path)) {
      auto type = request.headers.find("content-type");
      requests.push_back(Dictionary{{"method", request.method},
                                    {"body", request.body},
                                    {"contentType", type == request.headers.end() ? Value() : Value(type->second)}});
    }
    resolve(std::move(requests));
  }
  // Files of a download task in flight at once, and the bytes the downloads folder may still take
  // (null: the volume's free space).
  void setDownloadLimits(int64_t maxConcurrentFetches, std::optional<int64_t> spareBytes) {
    std::optional<uint64_t> quota;
    if (spareBytes) {
      quota = AVAssetDownloadPackage::bytesInDownloadsFolder() + static_cast<uint64_t>(std::max<int64_t>(0, *spareBytes));
    }
    AVAssetDownloadURLSession::setSettings({static_cast<size_t>(std::max<int64_t>(1, maxConcurrentFetches)), quota});
  }
  // A file of the app's home (its folders made), as a file URL: what a hostile playlist may name.
  std::string writeHomeFile(std::string relativePath, std::string text) {
    const std::filesystem::path path = std::filesystem::path(FileManager::defaultManager().homeDirectory()) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return URL::fileURLWithPath(path.string()).absoluteString();
  }
  // The text of a file of the app's home, or null when there is none.
  Value readHomeFile(std::string relativePath) {
    auto data = FileManager::defaultManager().contents(FileManager::defaultManager().homeDirectory() + "/" + relativePath);
    return data ? Value(data->toString()) : Value();
  }
  // The files below a folder of the home, as paths relative to the home, sorted.
  Array homeFiles(std::string folder) {
    return homeFilesWhere(folder, [](const std::filesystem::path&) { return true; });
  }
  // The files anywhere in the home whose bytes hold text, as paths relative to the home, sorted.
  Array homeFilesContaining(std::string text) {
    return homeFilesWhere("", [&](const std::filesystem::path& path) {
      std::ifstream file(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      return bytes.find(text) != std::string::npos;
    });
  }

 private:
  static Array homeFilesWhere(const std::string& folder, const std::function<bool(const std::filesystem::path&)>& test) {
    const std::filesystem::path home = FileManager::defaultManager().homeDirectory();
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(home / folder, error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file() && test(it->path())) found.push_back(it->path().lexically_relative(home).string());
    }
    std::sort(found.begin(), found.end());
    return Array(found.begin(), found.end());
  }
};

}  // namespace

ScriptTestArea serversArea() { return scriptTestArea<ScriptTestServers>(); }

}  // namespace script_test
