#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Foundation/NSObject.h"
#include "platform/MediaPlayer/MPRemoteCommandEvent.h"

namespace platform {

enum class MPRemoteCommandHandlerStatus { success, noSuchContent, noActionableNowPlayingItem, deviceNotFound, commandFailed };

// One command of the lock screen, the control centre or headphones: whether it is offered, and the
// handlers that answer its presses. Safe from any thread; handlers run without the command's lock.
class MPRemoteCommand : public NSObject {
 public:
  using Handler = std::function<MPRemoteCommandHandlerStatus(const MPRemoteCommandEvent&)>;
  // Names one added handler; removing a target takes exactly that handler away.
  using Target = uint64_t;

  bool isEnabled() const;
  void setEnabled(bool enabled);

  Target addTarget(Handler handler);
  // Removes the handler of target; a target this command does not hold throws std::logic_error, as
  // removing a target twice is a programming fault.
  void removeTarget(Target target);
  size_t targetCount() const;

  // Simulation: the user presses the command. Each handler runs on the calling thread (the system
  // calls them on the main thread); answers the last handler's status, or none when the command is
  // off or has no handler, since the system then delivers nothing.
  std::optional<MPRemoteCommandHandlerStatus> press(const MPRemoteCommandEvent& event = {});
  // Simulation: enabled with no handler, as the system starts it.
  virtual void reset();

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held while a handler runs
  bool enabled_ = true;
  Target nextTarget_ = 1;
  std::map<Target, Handler> handlers_;
};

// A skip command, with the intervals the panel offers.
class MPSkipIntervalCommand : public MPRemoteCommand {
 public:
  std::vector<double> preferredIntervals() const;
  void setPreferredIntervals(std::vector<double> intervals);
  void reset() override;

 private:
  mutable std::mutex intervalsMutex_;  // guards intervals_
  std::vector<double> intervals_;
};

using MPRemoteCommandPtr = std::shared_ptr<MPRemoteCommand>;
using MPSkipIntervalCommandPtr = std::shared_ptr<MPSkipIntervalCommand>;

}  // namespace platform
