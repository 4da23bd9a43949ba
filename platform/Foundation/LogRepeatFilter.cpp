/*
 * Filters lines by kind (kindOf), keeping for each kind a window start, its clock, counts and a
 * generation, in a map under one mutex. The first kBurst lines of a window pass; the first line
 * left out schedules summaryDue on the clock for the window's end, which writes the summary and
 * forgets the kind if its generation still matches. When admit finds a window already ended, it
 * writes that summary itself and opens a new window with a new generation, so the late timer finds
 * a different generation and does nothing.
 */
#include "platform/Foundation/LogRepeatFilter.h"

#include <cctype>
#include <optional>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kOpeningCurlyQuote = "\u201C";
constexpr std::string_view kClosingCurlyQuote = "\u201D";

}  // namespace

LogRepeatFilter::LogRepeatFilter(std::function<void(const std::string&)> writeSummary)
    : writeSummary_(std::move(writeSummary)) {}

bool LogRepeatFilter::admit(std::string_view line) {
  const std::shared_ptr<Clock> clock = Clock::shared();
  const Clock::Duration now = clock->now();
  const std::string key = kindOf(line);
  std::string earlierSummary;
  std::optional<std::pair<Clock::Duration, uint64_t>> summaryToSchedule;  // deadline and generation
  bool passes = false;
  {
    std::lock_guard lock(mutex_);
    auto found = kinds_.find(key);
    if (found == kinds_.end()) {
      // At the cap, kinds with nothing left out and an ended window are pruned; if the map is
      // still full the line passes without being counted.
      if (kinds_.size() >= kMaxKinds) pruneEndedKinds(now, clock);
      if (kinds_.size() >= kMaxKinds) return true;
      found = kinds_.emplace(key, Kind{}).first;
      found->second = Kind{now, clock, 0, 0, {}, nextGeneration_++};
    } else if (windowEnded(found->second, now, clock)) {
      // The summary's timer ran on another clock or has not run yet: it is written here instead.
      earlierSummary = summaryOf(found->second);
      found->second = Kind{now, clock, 0, 0, {}, nextGeneration_++};
    }
    Kind& kind = found->second;
    if (kind.passed < kBurst) {
      ++kind.passed;
      passes = true;
    } else if (kind.leftOut++ == 0) {
      kind.firstLeftOut = line;
      summaryToSchedule.emplace(kind.windowStart + kWindow, kind.generation);
    }
  }
  // Written outside the lock, before any new timer is scheduled.
  if (!earlierSummary.empty()) writeSummary_(earlierSummary);
  if (summaryToSchedule) {
    clock->schedule(summaryToSchedule->first,
                    [this, key, generation = summaryToSchedule->second] { summaryDue(key, generation); });
  }
  return passes;
}

void LogRepeatFilter::reset() {
  std::lock_guard lock(mutex_);
  kinds_.clear();
}

// Example: Loaded "a.png" in 12 ms becomes Loaded "" in # ms. An unclosed quote is kept as an
// ordinary character; for a curly quote that means its bytes are copied one at a time.
std::string LogRepeatFilter::kindOf(std::string_view line) {
  std::string kind;
  kind.reserve(line.size());
  size_t at = 0;
  while (at < line.size()) {
    const char character = line[at];
    std::string_view opening;
    std::string_view closing;
    if (character == '`' || character == '"') {
      opening = closing = line.substr(at, 1);
    } else if (line.substr(at).starts_with(kOpeningCurlyQuote)) {
      opening = kOpeningCurlyQuote;
      closing = kClosingCurlyQuote;
    }
    if (!opening.empty()) {
      const size_t end = line.find(closing, at + opening.size());
      if (end != std::string_view::npos) {
        kind.append(opening).append(closing);
        at = end + closing.size();
        continue;
      }
    }
    // A run of digits becomes one '#', so 7 and 2048 give the same kind.
    if (std::isdigit(static_cast<unsigned char>(character))) {
      kind += '#';
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
      continue;
    }
    kind += character;
    ++at;
  }
  return kind;
}

bool LogRepeatFilter::windowEnded(const Kind& kind, Clock::Duration now, const std::shared_ptr<Clock>& clock) {
  // A window has ended when it was measured on another clock or one that no longer exists, when
  // the clock now reads earlier than its start, or once kWindow has passed.
  return kind.clock.lock() != clock || now < kind.windowStart || now - kind.windowStart >= kWindow;
}

std::string LogRepeatFilter::summaryOf(const Kind& kind) {
  if (kind.leftOut == 0) return {};
  // With leftOut 1 and kWindow 10 s this reads "1 more line like this within 10 s:" followed by
  // the first left-out line.
  return "Left out of the log: " + std::to_string(kind.leftOut) + " more line" + (kind.leftOut == 1 ? "" : "s") +
         " like this within " + std::to_string(kWindow.count()) + " s: " + kind.firstLeftOut;
}

void LogRepeatFilter::summaryDue(const std::string& key, uint64_t generation) {
  std::string summary;
  {
    std::lock_guard lock(mutex_);
    auto found = kinds_.find(key);
    // A missing kind (after reset) or a newer generation means this window's summary was already
    // written or dropped.
    if (found == kinds_.end() || found->second.generation != generation) return;
    summary = summaryOf(found->second);
    kinds_.erase(found);  // the window is over: the next line of the kind opens a new one
  }
  writeSummary_(summary);
}

void LogRepeatFilter::pruneEndedKinds(Clock::Duration now, const std::shared_ptr<Clock>& clock) {
  std::erase_if(kinds_, [&](const auto& entry) {
    // Kinds with lines left out are kept, as their timers still owe a summary.
    return entry.second.leftOut == 0 && windowEnded(entry.second, now, clock);
  });
}

}  // namespace platform
