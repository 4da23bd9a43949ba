#pragma once

#include <string>

#include "platform/Foundation/Value.h"

namespace bench_support {

// The manifest URI of a title of downloadStore.
inline std::string titleUri(int title) {
  return "https://cdn.example.com/titles/" + std::to_string(title) + "/master.m3u8";
}

// A download store of count titles, each with two licences, shaped as the download manager keeps it.
inline platform::Dictionary downloadStore(int count) {
  platform::Dictionary store;
  for (int i = 0; i < count; ++i) {
    platform::Dictionary licenses;
    for (int key = 0; key < 2; ++key) {
      licenses.set("skd://keys.example.com/" + std::to_string(i) + "/" + std::to_string(key),
                   "6F9619FF-8B86-D011-B42D-00C04FC9" + std::to_string(1000 + i) + ".key");
    }
    store.set(titleUri(i),
              platform::Dictionary{{"status", i % 3 == 0 ? "DOWNLOADING" : "DOWNLOADED"},
                                   {"retryCounter", i % 5},
                                   {"downloadLocation", "Library/AssetDownloads/title_" + std::to_string(i) + ".movpkg"},
                                   {"licenses", std::move(licenses)}});
  }
  return store;
}

}  // namespace bench_support
