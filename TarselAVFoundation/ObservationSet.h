#pragma once

#include <memory>
#include <vector>

#include "TarselAVFoundation/SingleRegisterKVO.h"
#include "platform/Foundation/NSKeyValueObservation.h"

namespace tarsel {

// Observations that end together: key-value observation tokens, then the registrations a
// SingleRegisterKVO recorded. Ending may wait for a handler that is running, so end a set outside
// any lock such a handler takes. A set that is destroyed or assigned over ends what it holds.
class ObservationSet {
 public:
  ObservationSet() = default;
  ObservationSet(ObservationSet&& other) noexcept = default;
  ObservationSet& operator=(ObservationSet&& other) noexcept;
  ~ObservationSet();

  void add(std::unique_ptr<platform::NSKeyValueObservation> observation);
  // Takes over registry, replacing (and ending) any earlier one.
  void add(std::unique_ptr<SingleRegisterKVO> registry);
  // Ends every observation held; the set is then empty.
  void end();

 private:
  std::vector<std::unique_ptr<platform::NSKeyValueObservation>> _observations;
  std::unique_ptr<SingleRegisterKVO> _registry;
};

}  // namespace tarsel
