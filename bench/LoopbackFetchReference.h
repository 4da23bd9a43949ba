#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace bench_support {

// What plain libcurl does with the same files, as the yardstick for the downloader: a fixed number
// of connections, each kept alive by one thread that fetches the next file not yet taken, writes
// its body to a file under a temporary name and renames it once whole (the work that makes a file
// count only once complete).
class LoopbackFetchReference {
 public:
  struct File {
    std::string url;
    std::string path;  // where the whole file lands
  };
  struct Timing {
    double seconds = 0;        // 0 when a fetch failed
    double renameSeconds = 0;  // of that, spent renaming the files into place
  };

  // Fetches every file, `connections` at a time.
  static Timing fetchAll(const std::vector<File>& files, int connections) {
    std::atomic<size_t> next = 0;
    std::vector<Worker> workers(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (auto& worker : workers) threads.emplace_back([&] { worker.run(files, next); });
    for (auto& thread : threads) thread.join();
    Timing timing;
    timing.seconds = secondsSince(start);
    for (const auto& worker : workers) {
      if (worker.failed) timing.seconds = 0;
      timing.renameSeconds += worker.renameSeconds;
    }
    return timing;
  }

  // Seconds of one fetch of url on one connection, the body read and dropped: the wire's speed.
  static double wireSeconds(const std::string& url) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    const auto start = std::chrono::steady_clock::now();
    const bool fetched = curl_easy_perform(easy) == CURLE_OK;
    const double seconds = secondsSince(start);
    curl_easy_cleanup(easy);
    return fetched ? seconds : 0;
  }

 private:
  // The downloader's receive buffer, so both read the socket in the same steps.
  static constexpr long kBufferBytes = 128 * 1024;

  static double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  static size_t writeBody(char* data, size_t size, size_t count, void* context) {
    const int descriptor = *static_cast<int*>(context);
    size_t left = size * count;
    while (left > 0) {
      const ssize_t written = ::write(descriptor, data, left);
      if (written <= 0) return CURL_WRITEFUNC_ERROR;
      data += written;
      left -= static_cast<size_t>(written);
    }
    return size * count;
  }

  // Fetches file into its temporary name and renames it into place; adds the rename's time to renameSeconds.
  static bool fetchOne(CURL* easy, const File& file, double& renameSeconds) {
    const std::string part = file.path + ".part";
    int descriptor = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    curl_easy_setopt(easy, CURLOPT_URL, file.url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &descriptor);
    const bool fetched = curl_easy_perform(easy) == CURLE_OK;
    if (::close(descriptor) != 0 || !fetched) return false;
    const auto start = std::chrono::steady_clock::now();
    const bool renamed = ::rename(part.c_str(), file.path.c_str()) == 0;
    renameSeconds += secondsSince(start);
    return renamed;
  }

  // One connection's worker: takes the next file not yet taken until none is left.
  struct Worker {
    double renameSeconds = 0;
    bool failed = false;

    void run(const std::vector<File>& files, std::atomic<size_t>& next) {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferBytes);
      curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
      for (size_t index = next++; index < files.size() && !failed; index = next++) {
        failed = !fetchOne(easy, files[index], renameSeconds);
      }
      curl_easy_cleanup(easy);
    }
  };
};

}  // namespace bench_support
