/*
 * Parses a multivariant playlist line by line into variants, renditions and session keys, stopping
 * at the first error. Each EXT-X-STREAM-INF is held as pending, and the line after it must be its
 * URI. A STREAM-INF skipped for an unknown enumerated value lets the URI line right after it be
 * dropped instead. The tag line number of each accepted variant is kept alongside the variants.
 * After the whole text is read, group references are checked against renditions that may appear
 * later in the file, and the error still names the variant's tag line.
 */
#include "platform/AVFoundation/HLS/HlsMultivariantPlaylist.h"

#include <algorithm>

#include "platform/AVFoundation/HLS/HlsLineReader.h"

namespace platform {

namespace {

// True when some rendition of the given TYPE has this GROUP-ID; a rendition of another TYPE with
// the same id does not count.
bool definesGroup(const std::vector<HlsRendition>& renditions, HlsMediaType type, const std::string& groupId) {
  return std::any_of(renditions.begin(), renditions.end(), [&](const HlsRendition& rendition) {
    return rendition.type == type && rendition.groupId == groupId;
  });
}

// The first group a variant names that no rendition defines, as "<ATTRIBUTE> \"<group>\"".
std::optional<std::string> unknownGroupOf(const HlsVariantStream& variant, const std::vector<HlsRendition>& renditions) {
  // Pairs each group attribute of the variant with the TYPE its rendition must have.
  const std::pair<const std::optional<std::string>*, HlsMediaType> references[] = {
      {&variant.audioGroup, HlsMediaType::kAudio},
      {&variant.videoGroup, HlsMediaType::kVideo},
      {&variant.subtitlesGroup, HlsMediaType::kSubtitles},
      {&variant.closedCaptionsGroup, HlsMediaType::kClosedCaptions}};
  // Attribute words in the same order as references, so one index picks both; the two arrays must
  // stay aligned.
  const char* names[] = {"AUDIO", "VIDEO", "SUBTITLES", "CLOSED-CAPTIONS"};
  for (size_t index = 0; index < std::size(references); ++index) {
    const auto& [group, type] = references[index];
    // Example: AUDIO="aac" where only a VIDEO rendition has group "aac" yields AUDIO "aac".
    if (*group && !definesGroup(renditions, type, **group)) return std::string(names[index]) + " \"" + **group + "\"";
  }
  return std::nullopt;
}

}  // namespace

HlsParseResult<HlsMultivariantPlaylist> HlsMultivariantPlaylist::parse(std::string_view text) {
  HlsMultivariantPlaylist playlist;
  HlsLineReader reader(text);
  std::optional<HlsVariantStream> pendingVariant;  // parsed from pendingVariantLine, waiting for its URI
  std::optional<HlsLine> pendingVariantLine;
  std::vector<size_t> variantLineNumbers;
  bool skippingVariantUri = false;  // the URI line of an ignored EXT-X-STREAM-INF comes next

  while (auto line = reader.next()) {
    // The line after a kept STREAM-INF must be a URI; anything else refuses the playlist.
    if (pendingVariantLine) {
      if (line->kind != HlsLine::Kind::kUri) {
        return pendingVariantLine->error(HlsParseErrorCode::kVariantWithoutUri, "no variant URI follows");
      }
      pendingVariant->uri = std::string(line->text);
      playlist.variants.push_back(std::move(*pendingVariant));
      // Kept in step with variants so that the group check below can report the tag's line.
      variantLineNumbers.push_back(pendingVariantLine->number);
      pendingVariant.reset();
      pendingVariantLine.reset();
      continue;
    }
    if (line->kind == HlsLine::Kind::kUri) {
      // Drops the URI of a STREAM-INF that was skipped for an unknown enumerated value.
      if (skippingVariantUri) {
        skippingVariantUri = false;
        continue;
      }
      return line->error(HlsParseErrorCode::kUnexpectedUri, "no EXT-X-STREAM-INF introduces this URI");
    }
    // Only the line directly after a skipped STREAM-INF counts as its URI; any other tag ends the
    // skip, so a later URI is an error.
    skippingVariantUri = false;
    if (line->isMediaPlaylistTag()) {
      return line->error(HlsParseErrorCode::kMixedPlaylistKinds, "a media-playlist tag in a multivariant playlist");
    }
    switch (line->tag) {
      case HlsTag::kVersion: {
        if (playlist.version) return line->error(HlsParseErrorCode::kDuplicateTag, "the tag appears twice");
        auto version = line->decimalIntegerValue();
        RETURN_IF_FAILED(version);
        playlist.version = *version;
        break;
      }
      case HlsTag::kStreamInf: {
        auto variant = HlsVariantStream::fromTag(*line);
        if (!variant && variant.error().skipsTag()) {
          variant.error().logSkippedTag();
          skippingVariantUri = true;
          break;
        }
        RETURN_IF_FAILED(variant);
        pendingVariant = std::move(variant).value();
        pendingVariantLine = *line;
        break;
      }
      case HlsTag::kMedia: {
        auto rendition = HlsRendition::fromTag(*line);
        if (!rendition && rendition.error().skipsTag()) {
          rendition.error().logSkippedTag();
          break;
        }
        RETURN_IF_FAILED(rendition);
        playlist.renditions.push_back(std::move(rendition).value());
        break;
      }
      case HlsTag::kSessionKey: {
        auto key = HlsKey::fromTag(*line);
        if (!key && key.error().skipsTag()) {
          key.error().logSkippedTag();
          break;
        }
        RETURN_IF_FAILED(key);
        if (key->method == HlsKeyMethod::kNone) {
          return line->error(HlsParseErrorCode::kInvalidAttributeValue, "a session key may not have METHOD=NONE");
        }
        playlist.sessionKeys.push_back(std::move(key).value());
        break;
      }
      // Every tag not handled above is ignored.
      default:
        break;
    }
  }
  // Reader failures are reported here, ahead of a variant still pending at the end of the text.
  RETURN_IF_FAILED(reader.status());
  if (pendingVariantLine) {
    return pendingVariantLine->error(HlsParseErrorCode::kVariantWithoutUri, "no variant URI follows");
  }
  // Runs after all lines have been read, because EXT-X-MEDIA tags may follow the variants that
  // name their groups.
  for (size_t index = 0; index < playlist.variants.size(); ++index) {
    if (auto unknown = unknownGroupOf(playlist.variants[index], playlist.renditions)) {
      return HlsParseError{HlsParseErrorCode::kUnknownRenditionGroup,
                           "EXT-X-STREAM-INF: no EXT-X-MEDIA defines the group of " + *unknown,
                           variantLineNumbers[index]};
    }
  }
  return playlist;
}

}  // namespace platform
