/*
 * Holds observation tokens and one registration recorder that end together: ending invalidates
 * each token and calls removeAll on the recorder. Destruction and move-assignment both end what is
 * held first.
 */
#include "TarselAVFoundation/ObservationSet.h"

#include <utility>

namespace tarsel {

ObservationSet& ObservationSet::operator=(ObservationSet&& other) noexcept {
  if (this != &other) {
    // Ends this set's own holdings before taking over other's, so they are not dropped while still
    // active.
    end();
    // The exchange leaves other empty, so its own destructor ends nothing a second time.
    _observations = std::exchange(other._observations, {});
    _registry = std::move(other._registry);
  }
  return *this;
}

ObservationSet::~ObservationSet() { end(); }

void ObservationSet::add(std::unique_ptr<platform::NSKeyValueObservation> observation) {
  if (observation) _observations.push_back(std::move(observation));
}

void ObservationSet::add(std::unique_ptr<SingleRegisterKVO> registry) {
  // A replaced recorder is ended at once, so its registrations do not outlive it unnoticed.
  if (auto replaced = std::exchange(_registry, std::move(registry))) replaced->removeAll();
}

void ObservationSet::end() {
  for (const auto& observation : std::exchange(_observations, {})) observation->invalidate();
  if (auto registry = std::move(_registry)) registry->removeAll();
}

}  // namespace tarsel
