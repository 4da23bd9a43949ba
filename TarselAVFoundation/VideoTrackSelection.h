#pragma once

#include <optional>
#include <string>

#include "TarselAVFoundation/Event.h"
#include "platform/AVFoundation/AVPlayerItem.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

// A text-track request kept until the next player set-up.
struct PendingTextTrackSelection {
  std::optional<std::string> language;
  std::string trackType;
};

// An audio-track request kept until the next player set-up.
struct PendingAudioTrackSelection {
  std::string language;
  std::string trackType;
};

// The tracks a player item has selected, as the requests that select them again.
struct SelectedTracks {
  // No language when no text is shown.
  PendingTextTrackSelection text;
  // None when no audio option with a language tag is selected.
  std::optional<PendingAudioTrackSelection> audio;
};

// The audio and text tracks of a video's player item: selects the options the script asks for and
// reports the selected ones through the video's two track events.
class VideoTrackSelection {
 public:
  // The events belong to the video that owns this, so they outlive it.
  VideoTrackSelection(Event<platform::Dictionary>& audioTrackChangedEvent,
                      Event<platform::Dictionary>& textTrackChangedEvent);

  // Selects item's first audio option that matches; the selection stays when none does.
  static void selectAudio(platform::AVPlayerItem& item, const PendingAudioTrackSelection& request);
  // Selects item's text option that matches, or no text for an absent or empty language.
  static void selectText(platform::AVPlayerItem& item, const PendingTextTrackSelection& request);
  // What item has selected now, text typed as closed captions where it describes sounds.
  static SelectedTracks selectedTracks(const platform::AVPlayerItem& item);

  // Emits item's selected audio option; nothing without an item or an audio group.
  void reportAudio(const platform::AVPlayerItemPtr& item);
  // Emits item's selected text option, typed with requestedWord where it describes sounds; nothing
  // without an item or a text group.
  void reportText(const platform::AVPlayerItemPtr& item, const std::string& requestedWord);
  // Emits both, text typed as closed captions: how a selection made on an external route is reported.
  void reportSelection(const platform::AVPlayerItemPtr& item);

 private:
  Event<platform::Dictionary>& _audioTrackChangedEvent;
  Event<platform::Dictionary>& _textTrackChangedEvent;
};

}  // namespace tarsel
