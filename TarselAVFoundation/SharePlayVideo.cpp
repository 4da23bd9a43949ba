/*
 * Converts SharePlayVideo to and from a keyed value, and hashes it. Encoding writes the required
 * sessionIdentifier and absolute URL, plus only the optionals that are present. Decoding requires
 * those two as strings, with a parsable URL, and rejects the whole value when any optional key
 * holds a non-string. Hashing feeds every field in declaration order.
 */
#include "TarselAVFoundation/SharePlayVideo.h"

#include "platform/Foundation/Hasher.h"

namespace tarsel {
namespace {

constexpr char kImageUriKey[] = "imageUri";
constexpr char kEditLanguageKey[] = "editLanguage";
constexpr char kSessionIdentifierKey[] = "sessionIdentifier";
constexpr char kSubtitleKey[] = "subtitle";
constexpr char kTitleKey[] = "title";
constexpr char kUrlKey[] = "url";

void setIfPresent(platform::Dictionary& dictionary, const char* key, const std::optional<std::string>& value) {
  if (value) dictionary.set(key, *value);
}

// Absent keys read as none; false when the key holds something other than a string.
bool readOptional(const platform::Value& encoded, const char* key, std::optional<std::string>& out) {
  const platform::Value* value = encoded.find(key);
  if (!value) return true;
  if (!value->isString()) return false;
  out = value->asString();
  return true;
}

void combineOptional(platform::Hasher& hasher, const std::optional<std::string>& value) {
  // The presence flag goes first, so moving a value from one optional field to its neighbour
  // changes the hash. For example, subtitle "x" with no title feeds 1,"x",0, while no subtitle
  // with title "x" feeds 0,1,"x".
  hasher.combine(static_cast<size_t>(value.has_value()));
  if (value) hasher.combine(*value);
}

}  // namespace

platform::Value SharePlayVideo::encode() const {
  platform::Dictionary dictionary;
  setIfPresent(dictionary, kImageUriKey, imageUri);
  setIfPresent(dictionary, kEditLanguageKey, editLanguage);
  dictionary.set(kSessionIdentifierKey, sessionIdentifier);
  setIfPresent(dictionary, kSubtitleKey, subtitle);
  setIfPresent(dictionary, kTitleKey, title);
  dictionary.set(kUrlKey, url.absoluteString());
  return dictionary;
}

std::optional<SharePlayVideo> SharePlayVideo::decode(const platform::Value& encoded) {
  const platform::Value* sessionIdentifier = encoded.find(kSessionIdentifierKey);
  const platform::Value* urlText = encoded.find(kUrlKey);
  // Both required keys must hold strings; for example, a url given as a number makes the whole
  // decode fail rather than fall back to a default.
  if (!sessionIdentifier || !sessionIdentifier->isString() || !urlText || !urlText->isString()) return std::nullopt;
  auto url = platform::URL::fromString(urlText->asString());
  if (!url) return std::nullopt;
  // The optionals start empty, so keys absent from encoded stay none.
  SharePlayVideo video{std::nullopt, std::nullopt, sessionIdentifier->asString(), std::nullopt, std::nullopt, *url};
  // Stops at the first optional key that holds a non-string, discarding the fields already read.
  if (!readOptional(encoded, kImageUriKey, video.imageUri) ||
      !readOptional(encoded, kEditLanguageKey, video.editLanguage) ||
      !readOptional(encoded, kSubtitleKey, video.subtitle) || !readOptional(encoded, kTitleKey, video.title)) {
    return std::nullopt;
  }
  return video;
}

}  // namespace tarsel

// Hashes the URL through its absolute string, the same text encode writes, rather than through the
// URL object.
size_t std::hash<tarsel::SharePlayVideo>::operator()(const tarsel::SharePlayVideo& video) const {
  platform::Hasher hasher;
  tarsel::combineOptional(hasher, video.imageUri);
  tarsel::combineOptional(hasher, video.editLanguage);
  hasher.combine(video.sessionIdentifier);
  tarsel::combineOptional(hasher, video.subtitle);
  tarsel::combineOptional(hasher, video.title);
  hasher.combine(video.url.absoluteString());
  return hasher.finalize();
}
