#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/Dispatch/Clock.h"

namespace platform {

// Quality-of-service classes of the global concurrent queues.
enum class QoSClass { background, utility, defaultClass, userInitiated, userInteractive, unspecified };

// A queue of work: labelled serial queues, the main queue (served by the main run loop) and the
// global concurrent queues.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
 public:
  using Work = std::function<void()>;
  enum class Kind { serial, concurrent, main };

  // A new serial queue.
  static std::shared_ptr<DispatchQueue> make(std::string label);
  // A new serial queue served by one thread of its own instead of the worker pool: its work always
  // runs on the same thread, as a library that tracks the threads it ran on needs (the script
  // engine's collector stops every such thread). A sync onto it also runs on that thread.
  static std::shared_ptr<DispatchQueue> makeWithOwnThread(std::string label);
  static std::shared_ptr<DispatchQueue> main();
  static std::shared_ptr<DispatchQueue> global(QoSClass qos = QoSClass::defaultClass);

  DispatchQueue(std::string label, Kind kind);
  // A queue with a thread of its own lets that thread end.
  ~DispatchQueue();

  const std::string& label() const { return label_; }
  Kind kind() const { return kind_; }

  void async(Work work);
  // Runs work and waits for it. A sync onto a serial or main queue that the calling thread is
  // already running throws std::logic_error: on the platform it deadlocks and crashes.
  void sync(const Work& work);
  template <typename F>
  auto sync(F&& work) -> std::enable_if_t<!std::is_void_v<std::invoke_result_t<F>>, std::invoke_result_t<F>> {
    std::optional<std::invoke_result_t<F>> result;
    sync(Work([&] { result.emplace(work()); }));
    return std::move(*result);
  }
  // Runs work on this queue once delay has passed on the shared clock.
  void asyncAfter(Clock::Duration delay, Work work);

  // Whether the calling thread is running work of this queue (for main: is the main thread).
  bool isCurrent() const;

 private:
  struct OwnThread;

  // Hands the queue's drain to its own thread, or else to the worker pool.
  void startDrain();
  void drain();
  void runMarked(const Work& work);

  const std::string label_;
  const Kind kind_;
  std::mutex mutex_;  // guards pending_ and owned_ of a serial queue; never held while work runs
  std::deque<Work> pending_;
  bool owned_ = false;  // a drain or an inline sync holds the queue
  std::shared_ptr<OwnThread> ownThread_;  // set once, before the queue is shared
};

// Whether the calling thread is the process's main thread.
bool isMainThread();

}  // namespace platform
