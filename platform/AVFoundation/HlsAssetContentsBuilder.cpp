/*
 * Turns a read HLS title into the contents an AVFoundation URL asset reports. build takes the
 * duration from the first media playlist; a lone media playlist stops there. For a multivariant
 * title, build maps each EXT-X-STREAM-INF to an AVAssetVariant, makes tracks from the first
 * variant's recognised codecs, and gathers renditions into audible and legible selection groups.
 * Group ids come from the first variant that names one, so renditions of any other group are left
 * out. Codec strings that HlsCodec does not recognise are dropped throughout rather than failing
 * the build.
 */
#include "platform/AVFoundation/HlsAssetContentsBuilder.h"

#include <algorithm>

#include "platform/AVFoundation/HLS/HlsCodec.h"

namespace platform {

namespace {

// Durations are made in milliseconds: a total of 60.006 s becomes 60006/1000.
constexpr CMTimeScale kDurationTimescale = 1000;

std::vector<HlsCodec> knownCodecs(const HlsVariantStream& variant) {
  std::vector<HlsCodec> codecs;
  for (const auto& text : variant.codecs) {
    // An unrecognised codec string is skipped without error, so it never fails a variant.
    if (auto codec = HlsCodec::fromCodecString(text)) codecs.push_back(*codec);
  }
  return codecs;
}

std::vector<FourCharCode> subtypesOf(const std::vector<HlsCodec>& codecs, CMMediaType mediaType) {
  std::vector<FourCharCode> subtypes;
  for (const auto& codec : codecs) {
    if (codec.mediaType == mediaType) subtypes.push_back(codec.subtype);
  }
  return subtypes;
}

AVAssetVariantPtr variantOf(const HlsVariantStream& stream) {
  const auto codecs = knownCodecs(stream);
  const auto videoCodecs = subtypesOf(codecs, kCMMediaType_Video);
  const auto audioCodecs = subtypesOf(codecs, kCMMediaType_Audio);
  std::optional<AVAssetVariant::VideoAttributes> video;
  // A variant counts as video when it has a recognised video codec or a RESOLUTION. With codecs
  // but no RESOLUTION, the size comes from a value-initialised HlsResolution.
  if (!videoCodecs.empty() || stream.resolution) {
    const auto resolution = stream.resolution.value_or(HlsResolution{});
    video = AVAssetVariant::VideoAttributes{CGSize{double(resolution.width), double(resolution.height)}, videoCodecs,
                                            stream.frameRate};
  }
  std::optional<AVAssetVariant::AudioAttributes> audio;
  if (!audioCodecs.empty()) audio = AVAssetVariant::AudioAttributes{audioCodecs};
  std::optional<double> averageBitRate;
  // AVERAGE-BANDWIDTH stays unset when absent rather than falling back to BANDWIDTH.
  if (stream.averageBandwidth) averageBitRate = double(*stream.averageBandwidth);
  return std::make_shared<AVAssetVariant>(double(stream.bandwidth), averageBitRate, video, audio);
}

std::vector<AVAssetTrackPtr> tracksOf(const HlsVariantStream& stream) {
  std::vector<AVAssetTrackPtr> tracks;
  for (const auto& codec : knownCodecs(stream)) {
    // Every known codec that is not video becomes an audio track: one track per codec, each with a
    // single format description.
    const AVMediaType mediaType = codec.mediaType == kCMMediaType_Video ? AVMediaTypeVideo : AVMediaTypeAudio;
    tracks.push_back(std::make_shared<AVAssetTrack>(
        mediaType, std::vector<NSObjectPtr>{std::make_shared<CMFormatDescription>(codec.mediaType, codec.subtype)}));
  }
  return tracks;
}

// The group id that the first variant naming one gives for a rendition type.
std::optional<std::string> groupIdOf(const HlsMultivariantPlaylist& playlist,
                                     std::optional<std::string> HlsVariantStream::*group) {
  for (const auto& variant : playlist.variants) {
    // The first set value in playlist order wins. Later variants naming a different group are not
    // looked at.
    if (variant.*group) return variant.*group;
  }
  return std::nullopt;
}

AVMediaSelectionOptionPtr optionOf(const HlsRendition& rendition) {
  AVMediaType mediaType = AVMediaTypeAudio;
  std::vector<AVMediaCharacteristic> characteristics;
  switch (rendition.type) {
    case HlsMediaType::kAudio:
      characteristics = {AVMediaCharacteristicAudible};
      break;
    case HlsMediaType::kSubtitles:
      mediaType = AVMediaTypeSubtitle;
      characteristics = {AVMediaCharacteristicLegible};
      // The forced-only characteristic is added only for subtitle renditions.
      if (rendition.forced) characteristics.push_back(AVMediaCharacteristicContainsOnlyForcedSubtitles);
      break;
    case HlsMediaType::kClosedCaptions:
      mediaType = AVMediaTypeClosedCaption;
      characteristics = {AVMediaCharacteristicLegible, AVMediaCharacteristicTranscribesSpokenDialogForAccessibility,
                         AVMediaCharacteristicDescribesMusicAndSoundForAccessibility};
      break;
    case HlsMediaType::kVideo:
      mediaType = AVMediaTypeVideo;
      characteristics = {AVMediaCharacteristicVisual};
      break;
  }
  // The playlist's CHARACTERISTICS come after the type's own, in playlist order, skipping any
  // already present.
  for (const auto& characteristic : rendition.characteristics) {
    if (std::find(characteristics.begin(), characteristics.end(), characteristic) == characteristics.end()) {
      characteristics.push_back(characteristic);
    }
  }
  return std::make_shared<AVMediaSelectionOption>(mediaType, rendition.language, characteristics, rendition.name);
}

// The options of the renditions of each (type, group id) pair, in playlist order, and the one marked DEFAULT.
struct Options {
  std::vector<AVMediaSelectionOptionPtr> options;
  AVMediaSelectionOptionPtr defaultOption;
};

void addRenditions(Options& options, const HlsMultivariantPlaylist& playlist, HlsMediaType type,
                   const std::optional<std::string>& groupId) {
  // When no variant names a group of this type, no renditions of the type are taken, even if the
  // playlist has some.
  if (!groupId) return;
  for (const auto& rendition : playlist.renditions) {
    if (rendition.type != type || rendition.groupId != *groupId) continue;
    options.options.push_back(optionOf(rendition));
    // The first rendition marked DEFAULT is kept; later ones marked DEFAULT do not replace it.
    if (rendition.isDefault && !options.defaultOption) options.defaultOption = options.options.back();
  }
}

}  // namespace

AVAssetContents HlsAssetContentsBuilder::build(const HlsTitle& title) {
  AVAssetContents contents;
  const auto* first = title.firstMediaPlaylist();
  if (first) {
    // A live playlist gives an indefinite duration; otherwise the duration is the playlist's
    // total.
    contents.duration = first->playlist.isLive()
                            ? CMTime::indefinite()
                            : CMTime::makeWithSeconds(first->playlist.totalDuration(), kDurationTimescale);
  }
  if (!title.multivariant) {
    // With no multivariant playlist, the title is playable once its media playlist was read. It
    // has no variants, tracks or groups.
    contents.playable = first != nullptr;
    return contents;
  }
  const auto& playlist = *title.multivariant;
  for (const auto& stream : playlist.variants) contents.variants.push_back(variantOf(stream));
  if (!playlist.variants.empty()) {
    const auto& firstVariant = playlist.variants.front();
    contents.tracks = tracksOf(firstVariant);
    // Requires a media playlist, and either no CODECS on the first variant or at least one
    // recognised codec. CODECS listing only unrecognised codecs makes the title unplayable.
    contents.playable = first && (firstVariant.codecs.empty() || !contents.tracks.empty());
  }

  Options audible;
  addRenditions(audible, playlist, HlsMediaType::kAudio, groupIdOf(playlist, &HlsVariantStream::audioGroup));
  if (!audible.options.empty()) {
    // The audible group always gets a default: the DEFAULT rendition, else the first option.
    auto defaultOption = audible.defaultOption ? audible.defaultOption : audible.options.front();
    contents.mediaSelectionGroups.emplace_back(
        AVMediaCharacteristicAudible, std::make_shared<AVMediaSelectionGroup>(audible.options, false, defaultOption));
  }
  Options legible;
  addRenditions(legible, playlist, HlsMediaType::kSubtitles, groupIdOf(playlist, &HlsVariantStream::subtitlesGroup));
  // Subtitles and closed captions share one legible group, with subtitles first.
  addRenditions(legible, playlist, HlsMediaType::kClosedCaptions,
                groupIdOf(playlist, &HlsVariantStream::closedCaptionsGroup));
  if (!legible.options.empty()) {
    // Unlike the audible group, the legible default stays null when no rendition is marked
    // DEFAULT.
    contents.mediaSelectionGroups.emplace_back(
        AVMediaCharacteristicLegible,
        std::make_shared<AVMediaSelectionGroup>(legible.options, true, legible.defaultOption));
  }
  return contents;
}

}  // namespace platform
