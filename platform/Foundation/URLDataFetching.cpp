#include "platform/Foundation/URLDataFetching.h"

#include <mutex>

namespace platform {
namespace {

std::mutex sharedMutex;  // guards sharedReader, installed and read from any thread
std::shared_ptr<URLDataFetching> sharedReader;

}  // namespace

std::shared_ptr<URLDataFetching> URLDataFetching::shared() {
  std::lock_guard lock(sharedMutex);
  return sharedReader;
}

void URLDataFetching::setShared(std::shared_ptr<URLDataFetching> reader) {
  std::lock_guard lock(sharedMutex);
  sharedReader = std::move(reader);
}

}  // namespace platform
