/*
 * Turns a loaded HLS title into the files of a local copy: the resources to fetch, each with a
 * local path, and rewritten playlists that name those paths. make takes one media playlist, or
 * from a multivariant title the highest-bandwidth variant with its wanted audio and subtitle
 * renditions and its closed captions. localMediaPlaylist rewrites each chosen playlist into text.
 * One shared ResourceList hands out local paths and reuses a path when the same URL and range
 * appear again. Only the variant's, or the lone playlist's, segments get start times and
 * durations, and only that playlist sets durationSeconds.
 */
#include "platform/AVFoundation/HLS/HlsDownloadPlan.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace platform {

namespace {

std::string quotedAttribute(const std::string& text) { return "\"" + text + "\""; }

std::string decimal(double value) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
  return std::string(buffer, end);
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// The attributes of a key, its URI made absolute so that it still names the key from the copy.
std::string keyAttributes(const HlsKey& key, const URL& base) {
  std::string text = std::string("METHOD=") + HlsKey::methodName(key.method);
  // METHOD=NONE carries no other attributes.
  if (key.method == HlsKeyMethod::kNone) return text;
  auto uri = URL::fromString(key.uri, base);
  // A URI that cannot be resolved against base is kept as written.
  text += ",URI=" + quotedAttribute(uri ? uri->absoluteString() : key.uri);
  if (key.iv) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += ",IV=0x";
    // Each IV byte becomes two uppercase hex digits, high nibble first: 0x3C gives "3C".
    for (uint8_t byte : *key.iv) text += {kDigits[byte >> 4], kDigits[byte & 0xF]};
  }
  text += ",KEYFORMAT=" + quotedAttribute(key.keyFormat) + ",KEYFORMATVERSIONS=" + quotedAttribute(key.keyFormatVersions);
  return text;
}

// A file name extension safe to put in a path: letters and digits of the resource's own, at most 8.
std::string safeExtension(const URL& url) {
  std::string extension = url.pathExtension();
  // "mp4" gives ".mp4"; an empty extension, one longer than 8, or one with other characters gives
  // none. The cast to unsigned char keeps isalnum defined for bytes above 127.
  if (extension.size() > 8 || extension.empty() ||
      !std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); })) {
    return "";
  }
  return "." + extension;
}

// Collects the files of the copy, each (URL, range) once.
class ResourceList {
 public:
  explicit ResourceList(std::vector<HlsDownloadPlan::Resource>& resources) : resources_(resources) {}

  // The local path of uri (relative to base) in folder; none when uri is no URL.
  std::optional<std::string> add(const std::string& uri, const URL& base, const std::optional<HlsByteRange>& range,
                                 const std::string& folder, double start = 0, double duration = 0) {
    auto url = URL::fromString(uri, base);
    if (!url) return std::nullopt;
    // Resources are told apart by absolute URL and by (offset, length). Without a range the pair
    // is (0, largest uint64), so a whole file and its sub-ranges get separate entries.
    auto key = std::make_pair(url->absoluteString(), range ? std::make_pair(range->offset, range->length)
                                                           : std::make_pair(uint64_t(0), uint64_t(-1)));
    // A repeat returns the first path, and the first entry's start and duration stay as they were.
    if (auto known = paths_.find(key); known != paths_.end()) return known->second;
    // The number counts resources across the whole plan, so paths never clash between folders: the
    // fourth resource, a .ts file, placed in media1 becomes "media1/3.ts".
    std::string localPath = folder + "/" + std::to_string(resources_.size()) + safeExtension(*url);
    resources_.push_back({*url, range, localPath, start, duration});
    paths_.emplace(key, localPath);
    return localPath;
  }

 private:
  std::vector<HlsDownloadPlan::Resource>& resources_;
  std::map<std::pair<std::string, std::pair<uint64_t, uint64_t>>, std::string> paths_;
};

// The media playlist of the copy; its segments and sections join resources under folder.
std::string localMediaPlaylist(const HlsTitle::MediaPlaylist& media, const std::string& folder, ResourceList& resources,
                               bool timed) {
  const HlsMediaPlaylist& playlist = media.playlist;
  std::string text = "#EXTM3U\n";
  if (playlist.version) text += "#EXT-X-VERSION:" + std::to_string(*playlist.version) + "\n";
  text += "#EXT-X-TARGETDURATION:" + std::to_string(playlist.targetDuration) + "\n";
  text += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(playlist.mediaSequence) + "\n";
  if (playlist.playlistType) {
    text += std::string("#EXT-X-PLAYLIST-TYPE:") + (*playlist.playlistType == HlsPlaylistType::kVod ? "VOD" : "EVENT") +
            "\n";
  }
  // Points at the last key set written; null until the first segment.
  const HlsSegmentKeys* keys = nullptr;
  std::optional<std::string> mapPath;
  double start = 0;
  for (const auto& segment : playlist.segments) {
    // Key tags are written only when a segment's keys differ from the last set written. A change
    // from keyed to unkeyed segments writes METHOD=NONE, while unkeyed segments at the start write
    // nothing.
    if (!keys || segment.keys != *keys) {
      if (segment.keys.empty() && keys) text += "#EXT-X-KEY:METHOD=NONE\n";
      for (const auto& key : segment.keys) text += "#EXT-X-KEY:" + keyAttributes(key, media.baseUrl) + "\n";
      keys = &segment.keys;
    }
    if (segment.initializationSection) {
      const auto& section = *segment.initializationSection;
      auto path = resources.add(section.uri, media.baseUrl, section.byteRange, folder);
      // EXT-X-MAP is written only when the section's local path changes, so a run of segments
      // sharing one section names it once.
      if (path && path != mapPath) text += "#EXT-X-MAP:URI=" + quotedAttribute(*path) + "\n";
      mapPath = path;
    }
    auto path = resources.add(segment.uri, media.baseUrl, segment.byteRange, folder, timed ? start : 0,
                              timed ? segment.duration : 0);
    // start advances even for a segment dropped below, so later segments keep their times from the
    // source playlist.
    start += segment.duration;
    // A segment whose URI is no URL is left out of the copy.
    if (!path) continue;
    text += "#EXTINF:" + decimal(segment.duration) + "," + segment.title + "\n" + *path + "\n";
  }
  if (playlist.endList) text += "#EXT-X-ENDLIST\n";
  return text;
}

const HlsVariantStream* highestBandwidth(const std::vector<HlsVariantStream>& variants) {
  // Among equal bandwidths the first variant wins, since max_element returns the first largest.
  auto found = std::max_element(variants.begin(), variants.end(), [](const auto& left, const auto& right) {
    return left.bandwidth < right.bandwidth;
  });
  return found == variants.end() ? nullptr : &*found;
}

std::string renditionAttributes(const HlsRendition& rendition, const std::optional<std::string>& localUri) {
  std::string text = std::string("TYPE=") + HlsRendition::typeName(rendition.type) + ",GROUP-ID=" + quotedAttribute(rendition.groupId) +
                     ",NAME=" + quotedAttribute(rendition.name);
  if (rendition.language) text += ",LANGUAGE=" + quotedAttribute(*rendition.language);
  text += std::string(",DEFAULT=") + (rendition.isDefault ? "YES" : "NO");
  text += std::string(",AUTOSELECT=") + (rendition.autoselect ? "YES" : "NO");
  // FORCED is written only for subtitles, and only when it is YES.
  if (rendition.type == HlsMediaType::kSubtitles && rendition.forced) text += ",FORCED=YES";
  if (!rendition.characteristics.empty()) text += ",CHARACTERISTICS=" + quotedAttribute(joined(rendition.characteristics));
  if (rendition.instreamId) text += ",INSTREAM-ID=" + quotedAttribute(*rendition.instreamId);
  if (localUri) text += ",URI=" + quotedAttribute(*localUri);
  return text;
}

}  // namespace

HlsDownloadPlan HlsDownloadPlan::make(const HlsTitle& title, const std::function<bool(const HlsRendition&)>& wanted) {
  HlsDownloadPlan plan;
  ResourceList resources(plan.resources);
  // Names each playlist by its index in plan.playlists: with the main playlist at 0, the variant
  // becomes folder media1 with media1.m3u8, and renditions follow as media2, media3 and so on. A
  // URI with no loaded media playlist gives none.
  auto addMedia = [&](const std::string& uri, bool timed) -> std::optional<std::string> {
    const auto* media = title.mediaPlaylist(uri);
    if (!media) return std::nullopt;
    const std::string name = "media" + std::to_string(plan.playlists.size());
    plan.playlists.push_back({name + ".m3u8", localMediaPlaylist(*media, name, resources, timed)});
    if (timed) plan.durationSeconds = media->playlist.totalDuration();
    return plan.playlists.back().localPath;
  };

  // Without a multivariant playlist, the first media playlist becomes the main playlist itself,
  // its files in folder "media"; with none at all the plan is empty.
  if (!title.multivariant) {
    if (title.mediaPlaylists.empty()) return plan;
    const auto& media = title.mediaPlaylists.front();
    plan.playlists.push_back({kMainPlaylistName, localMediaPlaylist(media, "media", resources, true)});
    plan.durationSeconds = media.playlist.totalDuration();
    return plan;
  }
  const HlsMultivariantPlaylist& master = *title.multivariant;
  // Takes index 0 now; its text is filled in once the renditions and the variant have been
  // written.
  plan.playlists.push_back({kMainPlaylistName, ""});
  std::string text = "#EXTM3U\n";
  if (master.version) text += "#EXT-X-VERSION:" + std::to_string(*master.version) + "\n";
  // Session keys resolve against the title's own URL, not against a media playlist's.
  for (const auto& key : master.sessionKeys) text += "#EXT-X-SESSION-KEY:" + keyAttributes(key, title.url) + "\n";
  const HlsVariantStream* variant = highestBandwidth(master.variants);
  if (!variant) return plan;
  // Added before any rendition, so the variant's playlist is media1.
  auto variantPath = addMedia(variant->uri, true);

  // The renditions of the variant's audio and subtitle groups that are wanted, and its captions.
  std::map<std::string, bool> groupKept;  // "<TYPE>:<group>" -> a rendition of it is in the copy
  auto groupOf = [&](HlsMediaType type) -> const std::optional<std::string>& {
    return type == HlsMediaType::kAudio       ? variant->audioGroup
           : type == HlsMediaType::kSubtitles ? variant->subtitlesGroup
                                              : variant->closedCaptionsGroup;
  };
  for (const auto& rendition : master.renditions) {
    // Only renditions in the variant's own group of their type are considered; a variant with no
    // group of a type matches none of it. Video renditions are never copied.
    if (rendition.type == HlsMediaType::kVideo || groupOf(rendition.type) != rendition.groupId) continue;
    std::optional<std::string> localUri;
    // Closed captions have no playlist of their own and are kept whatever wanted says. Other
    // renditions need a URI, wanted's consent and a loaded media playlist.
    if (rendition.type != HlsMediaType::kClosedCaptions) {
      if (!rendition.uri || !wanted(rendition)) continue;
      localUri = addMedia(*rendition.uri, false);
      if (!localUri) continue;
    }
    text += "#EXT-X-MEDIA:" + renditionAttributes(rendition, localUri) + "\n";
    groupKept[std::string(HlsRendition::typeName(rendition.type)) + ":" + rendition.groupId] = true;
  }

  text += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(variant->bandwidth);
  if (variant->averageBandwidth) text += ",AVERAGE-BANDWIDTH=" + std::to_string(*variant->averageBandwidth);
  if (!variant->codecs.empty()) text += ",CODECS=" + quotedAttribute(joined(variant->codecs));
  if (variant->resolution) {
    text += ",RESOLUTION=" + std::to_string(variant->resolution->width) + "x" + std::to_string(variant->resolution->height);
  }
  if (variant->frameRate) text += ",FRAME-RATE=" + decimal(*variant->frameRate);
  for (HlsMediaType type : {HlsMediaType::kAudio, HlsMediaType::kSubtitles, HlsMediaType::kClosedCaptions}) {
    const auto& group = groupOf(type);
    // A group is named on the variant only if one of its renditions was written, so the copy never
    // points at a group it lacks.
    if (group && groupKept.count(std::string(HlsRendition::typeName(type)) + ":" + *group)) {
      text += std::string(",") + HlsRendition::typeName(type) + "=" + quotedAttribute(*group);
    }
  }
  text += "\n" + variantPath.value_or("") + "\n";
  plan.playlists.front().text = std::move(text);
  return plan;
}

}  // namespace platform
