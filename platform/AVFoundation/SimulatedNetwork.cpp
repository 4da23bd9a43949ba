/*
 * Keeps the simulated throughput in one process-wide atomic that is read and written without a
 * lock, and posts the change notification when a set actually changes the value.
 */
#include "platform/AVFoundation/SimulatedNetwork.h"

#include <algorithm>
#include <atomic>

#include "platform/Foundation/NotificationCenter.h"

namespace platform {
namespace {

std::atomic<double>& currentThroughput() {
  static std::atomic<double> throughput{SimulatedNetwork::kDefaultThroughput};
  return throughput;
}

}  // namespace

double SimulatedNetwork::throughput() { return currentThroughput().load(); }

void SimulatedNetwork::setThroughput(double bitsPerSecond) {
  const double next = std::max(bitsPerSecond, 0.0);
  // exchange stores and returns the old value in one step, so only a real change posts: setting -5
  // while at 0 stores 0 and posts nothing.
  if (currentThroughput().exchange(next) != next) NotificationCenter::defaultCenter()->post(kThroughputDidChangeNotification, nullptr);
}

}  // namespace platform
