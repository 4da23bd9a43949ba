#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Dispatch/Clock.h"

namespace platform {

// Keeps a line written again and again from filling the log: of the lines of one kind (the same
// text once quoted names and numbers are set aside) at most kBurst pass in each kWindow; the rest
// are counted, and when the window ends one line says how many were left out.
class LogRepeatFilter {
 public:
  static constexpr int kBurst = 10;
  static constexpr std::chrono::seconds kWindow{10};
  // Kinds followed at once; beyond it, lines of kinds not yet followed all pass.
  static constexpr size_t kMaxKinds = 1024;

  // writeSummary receives the line that reports left-out lines; it runs on no lock of the filter.
  explicit LogRepeatFilter(std::function<void(const std::string&)> writeSummary);

  // Whether line should be written; a line left out is counted for its kind's summary.
  bool admit(std::string_view line);
  // Forgets every kind and count, as at launch (a summary already due is dropped).
  void reset();

  // The kind of a line: its text with `quoted`, "quoted" and \u201Cquoted\u201D parts and digit runs blanked.
  static std::string kindOf(std::string_view line);

 private:
  struct Kind {
    Clock::Duration windowStart{};
    std::weak_ptr<Clock> clock;  // the clock the window is measured on
    int passed = 0;
    uint64_t leftOut = 0;
    std::string firstLeftOut;
    uint64_t generation = 0;  // tells a due summary whether its window is still the current one
  };

  static bool windowEnded(const Kind& kind, Clock::Duration now, const std::shared_ptr<Clock>& clock);
  // The line that reports a window's left-out lines; empty when none was left out.
  static std::string summaryOf(const Kind& kind);
  void summaryDue(const std::string& key, uint64_t generation);
  void pruneEndedKinds(Clock::Duration now, const std::shared_ptr<Clock>& clock);

  const std::function<void(const std::string&)> writeSummary_;
  std::mutex mutex_;  // guards kinds_ and nextGeneration_; never held while a summary is written or a clock is asked
  std::map<std::string, Kind> kinds_;
  uint64_t nextGeneration_ = 1;
};

}  // namespace platform
