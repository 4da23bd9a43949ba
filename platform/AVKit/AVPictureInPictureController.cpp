/*
 * Simulates the picture in picture controller. Start and stop requests are queued to the main
 * queue holding only a weak pointer, so the queued work does not keep the controller alive. There,
 * start and stop check the current state, call the delegate's will callback, flip active_ through
 * changeObservedValue for key-value observers, then call the did callback. The delegate is
 * resolved once per transition and every callback runs without the mutex. A process-wide flag lets
 * tests make creation fail.
 */
#include "platform/AVKit/AVPictureInPictureController.h"

#include <atomic>

#include "platform/Dispatch/MainQueueAsync.h"
#include "platform/Foundation/ObservedChange.h"
#include "platform/Device/DeviceProfile.h"

namespace platform {
namespace {

// Shared by every controller and read by make without a lock.
std::atomic<bool> creationFails{false};

constexpr char kAVKitErrorDomain[] = "AVKitErrorDomain";
constexpr int64_t kPictureInPictureStartFailed = -1001;

}  // namespace

bool AVPictureInPictureController::isPictureInPictureSupported() {
  return DeviceProfile::current().pictureInPictureSupported;
}

std::shared_ptr<AVPictureInPictureController> AVPictureInPictureController::make(AVPlayerLayerPtr playerLayer) {
  if (!playerLayer || !isPictureInPictureSupported() || creationFails) return nullptr;
  // Token is private, so only make can supply it; the controller has to be owned by a shared_ptr
  // for self() to work.
  return std::make_shared<AVPictureInPictureController>(Token{}, std::move(playerLayer));
}

void AVPictureInPictureController::simulateCreationFailure(bool fails) { creationFails = fails; }

AVPictureInPictureController::AVPictureInPictureController(Token, AVPlayerLayerPtr playerLayer)
    : playerLayer_(std::move(playerLayer)) {}

void AVPictureInPictureController::setDelegate(std::weak_ptr<AVPictureInPictureControllerDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

bool AVPictureInPictureController::canStartPictureInPictureAutomaticallyFromInline() const {
  std::lock_guard lock(mutex_);
  return canStartAutomaticallyFromInline_;
}

void AVPictureInPictureController::setCanStartPictureInPictureAutomaticallyFromInline(bool can) {
  std::lock_guard lock(mutex_);
  canStartAutomaticallyFromInline_ = can;
}

bool AVPictureInPictureController::isPictureInPicturePossible() const {
  // A layer with no player, or a player with no item, makes picture in picture impossible.
  auto item = playerLayer_->player() ? playerLayer_->player()->currentItem() : nullptr;
  return item && item->status() == AVPlayerItem::Status::readyToPlay;
}

bool AVPictureInPictureController::isPictureInPictureActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void AVPictureInPictureController::startPictureInPicture() {
  // Only a weak pointer is captured, so the queued work does not keep the controller alive.
  asyncOnMainIfAlive(std::weak_ptr(self()), [](AVPictureInPictureController& controller) { controller.start(); });
}

void AVPictureInPictureController::stopPictureInPicture() {
  asyncOnMainIfAlive(std::weak_ptr(self()), [](AVPictureInPictureController& controller) { controller.stop(); });
}

Value AVPictureInPictureController::valueForKey(const std::string& key) const {
  // Any other key answers an empty Value.
  if (key == "pictureInPictureActive") return isPictureInPictureActive();
  return {};
}

void AVPictureInPictureController::start() {
  // Checked when the work runs on the main queue, so two queued starts give only one set of
  // callbacks.
  if (isPictureInPictureActive()) return;
  // Taken once, so every callback of one start goes to the same delegate; with no delegate the
  // state still changes, but nobody is told.
  auto delegate = this->delegate();
  // A failed start leaves active_ false and only reports the error.
  if (!isPictureInPicturePossible()) {
    if (delegate) {
      delegate->pictureInPictureControllerFailedToStartPictureInPicture(
          self(), Error::make(kAVKitErrorDomain, kPictureInPictureStartFailed,
                              {{kNSLocalizedDescriptionKey, "Picture in picture could not be started."}}));
    }
    return;
  }
  if (delegate) delegate->pictureInPictureControllerWillStartPictureInPicture(self());
  // The flag flips between the will and did callbacks, giving the order the header promises.
  changeObservedValue(*this, "pictureInPictureActive", mutex_, [&] { active_ = true; });
  if (delegate) delegate->pictureInPictureControllerDidStartPictureInPicture(self());
}

void AVPictureInPictureController::stop() {
  if (!isPictureInPictureActive()) return;
  auto delegate = this->delegate();
  if (delegate) delegate->pictureInPictureControllerWillStopPictureInPicture(self());
  changeObservedValue(*this, "pictureInPictureActive", mutex_, [&] { active_ = false; });
  if (delegate) delegate->pictureInPictureControllerDidStopPictureInPicture(self());
}

std::shared_ptr<AVPictureInPictureControllerDelegate> AVPictureInPictureController::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

std::shared_ptr<AVPictureInPictureController> AVPictureInPictureController::self() {
  // Casts the NSObject's shared_from_this back to this type; valid only while a shared_ptr owns
  // the controller, as make ensures.
  return std::static_pointer_cast<AVPictureInPictureController>(shared_from_this());
}

}  // namespace platform
