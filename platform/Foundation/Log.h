#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The two places the system writes sentences to: the system log and standard output.
class Log {
 public:
  enum class Channel { system, standardOutput };
  using Sink = std::function<void(Channel, const std::string&)>;

  // While the returned token lives, every line also reaches the sink; lines are then not printed
  // to the process's streams, so tests stay quiet.
  class Subscription {
   public:
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    friend class Log;
    explicit Subscription(uint64_t id) : id_(id) {}
    uint64_t id_;
  };

  static std::unique_ptr<Subscription> subscribe(Sink sink);
  // Writes one line; system-log lines repeated in a burst are counted and summarised (LogRepeatFilter).
  static void write(Channel channel, std::string_view line);
  // Starts counting repeats afresh, as at launch.
  static void forgetRepeatedLines();
};

// The system log (one line, to standard error here).
void NSLog(std::string_view line);
// Standard output (one line).
void print(std::string_view line);

}  // namespace platform
