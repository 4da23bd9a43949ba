#include "platform/Foundation/Log.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Foundation/LogRepeatFilter.h"

namespace platform {
namespace {

struct Sinks {
  std::mutex mutex;  // guards entries and nextId; never held while a sink runs
  std::map<uint64_t, Log::Sink> entries;
  uint64_t nextId = 1;
};

// Never destroyed: pool threads may still log while the process exits.
Sinks& sinks() {
  static auto* instance = new Sinks;
  return *instance;
}

// Every line reaches the sinks, or the process's stream when there are none.
void deliverLine(Log::Channel channel, const std::string& text) {
  std::vector<Log::Sink> current;
  {
    std::lock_guard lock(sinks().mutex);
    for (const auto& [id, sink] : sinks().entries) current.push_back(sink);
  }
  if (current.empty()) {
    std::FILE* stream = channel == Log::Channel::console ? stdout : stderr;
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
    return;
  }
  for (const auto& sink : current) sink(channel, text);
}

// Only the system log is filtered: printed lines and the console carry what they are given, repeats included.
// Lives for the whole process, as summaries may fall due on the clock's thread at exit.
LogRepeatFilter& systemRepeatFilter() {
  static auto* filter = new LogRepeatFilter([](const std::string& summary) { deliverLine(Log::Channel::system, summary); });
  return *filter;
}

}  // namespace

Log::Subscription::~Subscription() {
  std::lock_guard lock(sinks().mutex);
  sinks().entries.erase(id_);
}

std::unique_ptr<Log::Subscription> Log::subscribe(Sink sink) {
  std::lock_guard lock(sinks().mutex);
  uint64_t id = sinks().nextId++;
  sinks().entries.emplace(id, std::move(sink));
  return std::unique_ptr<Subscription>(new Subscription(id));
}

void Log::write(Channel channel, std::string_view line) {
  if (channel == Channel::system && !systemRepeatFilter().admit(line)) return;
  deliverLine(channel, std::string(line));
}

void Log::forgetRepeatedLines() { systemRepeatFilter().reset(); }

void NSLog(std::string_view line) { Log::write(Log::Channel::system, line); }
void print(std::string_view line) { Log::write(Log::Channel::printed, line); }
void printToConsole(std::string_view line) { Log::write(Log::Channel::console, line); }

}  // namespace platform
