#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Where lines are written: the system log and the native layer's printed lines go to standard error,
// so that standard output carries the script's console alone.
class Log {
 public:
  enum class Channel { system, printed, console };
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
// A line the native layer prints (to standard error, beside the system log).
void print(std::string_view line);
// A line of the script's console (to standard output).
void printToConsole(std::string_view line);

}  // namespace platform
