/*
 * Turns one parsed MEDIA_STATUS entry into a MediaStatus, and a "media" dictionary into
 * MediaInformation. read checks for the media session id first and gives up without it. It then
 * fills each field through the dictionary field helpers, using a default wherever a field is
 * missing or of another type. readMediaInformation, readMetadata and readTrack treat the nested
 * dictionaries the same way. The name-to-enum tables are function-local statics, built on first
 * use and shared by every later call.
 */
#include "platform/Cast/MediaStatusReader.h"

#include <limits>
#include <map>

#include "platform/Foundation/DictionaryFields.h"

namespace platform {
namespace {

MediaPlayerState playerState(const std::optional<std::string>& name) {
  // Never destroyed, as the other tables here: a connection's queue may still read statuses while the
  // process exits.
  static const auto* states = new std::map<std::string, MediaPlayerState>{{"IDLE", MediaPlayerState::idle},
                                                                          {"PLAYING", MediaPlayerState::playing},
                                                                          {"PAUSED", MediaPlayerState::paused},
                                                                          {"BUFFERING", MediaPlayerState::buffering},
                                                                          {"LOADING", MediaPlayerState::loading}};
  // A missing name and an unlisted one both give unknown. The lookup is exact, so "playing" in
  // lower case is unknown too.
  auto found = name ? states->find(*name) : states->end();
  return found == states->end() ? MediaPlayerState::unknown : found->second;
}

MediaTrack readTrack(const Dictionary& entry) {
  static const auto* types = new std::map<std::string, MediaTrackType>{
      {"TEXT", MediaTrackType::text}, {"AUDIO", MediaTrackType::audio}, {"VIDEO", MediaTrackType::video}};
  MediaTrack track;
  // A track whose "trackId" is missing or not an integer gets identifier 0.
  track.identifier = integerField(entry, "trackId").value_or(0);
  // A missing type looks up a name absent from the table and so ends as unknown, as does any name
  // other than the three listed.
  auto type = types->find(stringField(entry, "type").value_or(""));
  track.type = type == types->end() ? MediaTrackType::unknown : type->second;
  track.name = stringField(entry, "name");
  track.languageCode = stringField(entry, "language");
  // customData is kept as whatever Value the receiver sent, of any JSON type.
  if (const Value* customData = entry.find("customData")) track.customData = *customData;
  return track;
}

MediaMetadata readMetadata(const Dictionary& entry) {
  MediaMetadata metadata;
  // A missing metadataType gives generic; any integer present is cast to the enum as it stands.
  metadata.metadataType = static_cast<MediaMetadataType>(integerField(entry, "metadataType").value_or(0));
  // Every other key is sorted by the type of its value: strings go to strings and integers to
  // integers. A key holding anything else, such as an array, is dropped.
  for (const auto& [key, value] : entry) {
    if (key == "metadataType") continue;
    if (value.isString()) metadata.strings[key] = value.asString();
    if (auto integer = integerField(entry, key)) metadata.integers[key] = *integer;
  }
  return metadata;
}

}  // namespace

MediaInformation MediaStatusReader::readMediaInformation(const Dictionary& media) {
  MediaInformation information;
  information.contentID = stringField(media, "contentId").value_or("");
  auto streamType = stringField(media, "streamType");
  // A missing streamType reads as none, but an unrecognised string reads as unknown, so the two
  // cases stay apart.
  information.streamType = !streamType                ? MediaStreamType::none
                           : *streamType == "BUFFERED" ? MediaStreamType::buffered
                           : *streamType == "LIVE"     ? MediaStreamType::live
                           : *streamType == "NONE"     ? MediaStreamType::none
                                                       : MediaStreamType::unknown;
  // A missing or non-finite duration becomes infinity, the value a live stream carries. With
  // infinity, the clamp in approximateStreamPosition never bites.
  information.streamDuration = finiteNumberField(media, "duration").value_or(std::numeric_limits<double>::infinity());
  if (const Dictionary* metadata = dictionaryField(media, "metadata")) information.metadata = readMetadata(*metadata);
  if (const Array* tracks = arrayField(media, "tracks")) {
    // The vector is created before the loop, so a present but empty tracks array gives an empty
    // vector rather than nullopt.
    information.mediaTracks.emplace();
    for (const auto& track : *tracks) {
      // Entries that are not dictionaries are skipped one by one rather than failing the whole
      // list.
      if (track.isDictionary()) information.mediaTracks->push_back(readTrack(track.asDictionary()));
    }
  }
  if (const Value* customData = media.find("customData")) information.customData = *customData;
  return information;
}

std::optional<MediaStatus> MediaStatusReader::read(const Dictionary& entry, Clock::Duration receivedAt) {
  auto mediaSessionID = integerField(entry, "mediaSessionId");
  // Without a session id the entry yields nothing, and handleMediaMessage keeps its previous
  // status.
  if (!mediaSessionID) return std::nullopt;
  MediaStatus status;
  status.mediaSessionID = *mediaSessionID;
  status.playerState = playerState(stringField(entry, "playerState"));
  status.idleReason = stringField(entry, "idleReason");
  // mediaInformation stays null when "media" is absent; handleMediaMessage may then carry over the
  // previous one.
  if (const Dictionary* media = dictionaryField(entry, "media")) {
    status.mediaInformation = std::make_shared<MediaInformation>(readMediaInformation(*media));
  }
  if (const Array* active = arrayField(entry, "activeTrackIds")) {
    // As with tracks, a present array always yields a vector, and ids that are not whole numbers
    // are left out.
    status.activeTrackIDs.emplace();
    for (const auto& id : *active) {
      if (auto trackID = wholeNumber(id)) status.activeTrackIDs->push_back(*trackID);
    }
  }
  if (const Dictionary* adBreak = dictionaryField(entry, "breakStatus")) {
    status.adBreakStatus = AdBreakStatus{stringField(*adBreak, "breakClipId")};
  }
  // Defaults when absent: position 0 and rate 1, the same values MediaStatus starts with.
  status.streamPosition = finiteNumberField(entry, "currentTime").value_or(0);
  status.playbackRate = finiteNumberField(entry, "playbackRate").value_or(1);
  // Without a volume dictionary, volume stays 1 and isMuted false.
  if (const Dictionary* volume = dictionaryField(entry, "volume")) {
    status.volume = static_cast<float>(finiteNumberField(*volume, "level").value_or(1));
    status.isMuted = boolField(*volume, "muted").value_or(false);
  }
  status.currentItemID = integerField(entry, "currentItemId").value_or(0);
  // Queue items keep their order; items that are not dictionaries, or that lack an integer itemId,
  // are skipped.
  if (const Array* items = arrayField(entry, "items")) {
    for (const auto& item : *items) {
      if (!item.isDictionary()) continue;
      if (auto itemID = integerField(item.asDictionary(), "itemId")) status.queueItemIDs.push_back(*itemID);
    }
  }
  // This stamp pairs with streamPosition so approximateStreamPosition can move the position on
  // from when it was reported.
  status.receivedAt = receivedAt;
  return status;
}

}  // namespace platform
