/*
 * Selects and reports a player item's audio and text options. Both the audible and the legible
 * selection groups are looked up on the item's asset by media characteristic; without a group,
 * selection and reporting do nothing. Selection matches the request's language and type against
 * the group's options, and reporting reads the item's current selection back and emits it through
 * the video's track events at user-interactive priority.
 */
#include "TarselAVFoundation/VideoTrackSelection.h"

#include "TarselAVFoundation/TrackSelection.h"
#include "platform/AVFoundation/AVMediaCharacteristic.h"
#include "platform/AVFoundation/AVMediaSelectionGroup.h"

namespace tarsel {

using platform::QoSClass;

namespace {

constexpr char kClosedCaptions[] = "ClosedCaptions";

// The asset may have no audible group, giving null.
platform::AVMediaSelectionGroupPtr audibleGroup(const platform::AVPlayerItem& item) {
  return item.asset()->mediaSelectionGroupForMediaCharacteristic(platform::AVMediaCharacteristicAudible);
}

platform::AVMediaSelectionGroupPtr legibleGroup(const platform::AVPlayerItem& item) {
  return item.asset()->mediaSelectionGroupForMediaCharacteristic(platform::AVMediaCharacteristicLegible);
}

}  // namespace

VideoTrackSelection::VideoTrackSelection(Event<platform::Dictionary>& audioTrackChangedEvent,
                                         Event<platform::Dictionary>& textTrackChangedEvent)
    : _audioTrackChangedEvent(audioTrackChangedEvent), _textTrackChangedEvent(textTrackChangedEvent) {}

void VideoTrackSelection::selectAudio(platform::AVPlayerItem& item, const PendingAudioTrackSelection& request) {
  if (auto group = audibleGroup(item)) {
    if (auto index = matchAudioOption(group->options(), request.language, request.trackType)) {
      // The index from matchAudioOption is used on a second read of the group's options.
      item.selectMediaOption(group->options()[*index], group);
    }
  }
}

void VideoTrackSelection::selectText(platform::AVPlayerItem& item, const PendingTextTrackSelection& request) {
  if (auto group = legibleGroup(item)) {
    // Absent or empty language selects the null option, which turns text off.
    const bool wantsText = request.language && !request.language->empty();
    item.selectMediaOption(wantsText ? matchTextOption(group->options(), *request.language, request.trackType) : nullptr,
                           group);
  }
}

SelectedTracks VideoTrackSelection::selectedTracks(const platform::AVPlayerItem& item) {
  const auto selection = item.currentMediaSelection();
  const auto audioGroup = audibleGroup(item);
  // With no group there is no selected option.
  const auto audio = audioGroup ? selection->selectedMediaOption(audioGroup) : nullptr;
  const auto textGroup = legibleGroup(item);
  const auto text = textGroup ? selection->selectedMediaOption(textGroup) : nullptr;

  SelectedTracks selected;
  // A selected text option is always recorded, its language possibly absent and its type empty
  // when textTrackType finds none.
  if (text) selected.text = {text->extendedLanguageTag(), textTrackType(*text, kClosedCaptions).value_or("")};
  // An audio option without a language tag is left out, since a request needs a language.
  if (audio && audio->extendedLanguageTag()) {
    selected.audio = PendingAudioTrackSelection{*audio->extendedLanguageTag(), audioTrackType(*audio)};
  }
  return selected;
}

void VideoTrackSelection::reportAudio(const platform::AVPlayerItemPtr& item) {
  if (!item) return;
  auto group = audibleGroup(*item);
  if (!group) return;
  _audioTrackChangedEvent.emit(audioTrackPayload(item->currentMediaSelection()->selectedMediaOption(group)),
                               QoSClass::userInteractive);
}

void VideoTrackSelection::reportText(const platform::AVPlayerItemPtr& item, const std::string& requestedWord) {
  if (!item) return;
  auto group = legibleGroup(*item);
  if (!group) return;
  _textTrackChangedEvent.emit(textTrackPayload(item->currentMediaSelection()->selectedMediaOption(group), requestedWord),
                              QoSClass::userInteractive);
}

void VideoTrackSelection::reportSelection(const platform::AVPlayerItemPtr& item) {
  reportAudio(item);
  // Text is typed with closed captions here rather than a requested word.
  reportText(item, kClosedCaptions);
}

}  // namespace tarsel
