#pragma once

#include <memory>
#include <utility>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

// Runs work(object) on the main queue if object still lives then; the queue holds it only weakly.
template <typename T, typename Work>
void asyncOnMainIfAlive(std::weak_ptr<T> object, Work work) {
  DispatchQueue::main()->async([object = std::move(object), work = std::move(work)] {
    if (auto strong = object.lock()) work(*strong);
  });
}

}  // namespace platform
