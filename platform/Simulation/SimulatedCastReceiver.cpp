/*
 * Simulates a cast receiver for tests. It accepts TLS connections from senders, answers requests
 * on the heartbeat, receiver and media namespaces, runs one simulated application with a play
 * queue, and lists itself in CastReceiverDirectory. Receiver state is changed on queue_: socket
 * callbacks, the playhead's end callback and the public methods reach it through async or sync. A
 * LOAD reads HLS titles on its connection's own loads queue and hands the items back to queue_,
 * which drops them if the application has changed meanwhile. Test controls inject one-shot errors,
 * stall the receiver, drop connections or send raw bytes.
 */
#include "platform/Simulation/SimulatedCastReceiver.h"

#include <algorithm>
#include <set>

#include "platform/AVFoundation/HlsTitleReader.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/Cast/CastReceiverDirectory.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/JSONSerialization.h"
#include "platform/Foundation/Log.h"

namespace platform {
namespace {

// The destination of a message to every sender connected.
constexpr char kBroadcast[] = "*";

// Exact string match against each of the rendition's characteristics.
bool hasCharacteristic(const HlsRendition& rendition, const std::string& name) {
  for (const auto& each : rendition.characteristics) {
    if (each == name) return true;
  }
  return false;
}

}  // namespace

// connections_ holds each Connection strongly, while socket callbacks hold it weakly. Because the
// loads queue belongs to the connection, title reads for different connections do not wait on one
// another.
struct SimulatedCastReceiver::Connection {
  std::shared_ptr<CastTlsSocket> socket;
  // Reads the titles its LOADs name, one after another.
  std::shared_ptr<DispatchQueue> loads = DispatchQueue::make("SimulatedCastReceiver.load");
  // Raised by loadOffQueue and lowered when the read's result reaches queue_. Once it reaches
  // kMaxLoadsWaiting, further LOADs on this connection are refused.
  int loadsWaiting = 0;  // on the receiver's queue
};

// Who asked: the answer goes to the sender's own id on its connection, with the request's id.
struct SimulatedCastReceiver::Requester {
  std::shared_ptr<Connection> connection;
  std::string sourceId;
  // 0 for custom-namespace messages and for status sent to connections that did not ask.
  int64_t requestId = 0;
};

// One entry of the play queue with what its playlists say.
struct SimulatedCastReceiver::Item {
  // Numbered from 1 in the order readItems saw the entries.
  int64_t itemID = 0;
  std::string contentID;
  Value metadata;
  Value customData;
  // Seconds, from the first media playlist; 0 when the title has none.
  double duration = 0;
  bool live = false;
  Array tracks;
  // Holds at most one id: that of the first default audio rendition.
  Array activeTrackIDs;
};

SimulatedCastReceiver::SimulatedCastReceiver(Configuration configuration)
    : configuration_(std::move(configuration)), queue_(DispatchQueue::make("SimulatedCastReceiver")) {}

// listener_ is set only when start succeeded, so a receiver whose listen failed skips the
// directory removal.
SimulatedCastReceiver::~SimulatedCastReceiver() {
  if (!listener_) return;
  CastReceiverDirectory::remove(entry_);
  listener_->stop();
}

// The listener's callback holds the receiver weakly, so listening does not keep it alive. A socket
// accepted after the receiver is gone is closed at once.
Result<std::shared_ptr<SimulatedCastReceiver>> SimulatedCastReceiver::start(Configuration configuration) {
  auto receiver = std::shared_ptr<SimulatedCastReceiver>(new SimulatedCastReceiver(std::move(configuration)));
  std::weak_ptr<SimulatedCastReceiver> weak = receiver;
  auto listening = CastTlsSocket::Listener::listen(
      receiver->configuration_.friendlyName,
      [weak](std::shared_ptr<CastTlsSocket> socket) {
        auto self = weak.lock();
        if (!self) {
          socket->close();
          return;
        }
        self->queue_->async([self, socket] { self->accepted(socket); });
      },
      receiver->configuration_.port);
  // On a listen error the receiver is released here, with listener_ still null.
  RETURN_IF_FAILED(listening);
  const auto& listener = *listening;
  const auto& configured = receiver->configuration_;
  // Advertises the port and certificate fingerprint that the listener reports, on the loopback
  // address.
  receiver->entry_ = DeviceProfile::CastReceiver{configured.deviceId,    configured.friendlyName,
                                                 configured.modelName,   configured.deviceVersion,
                                                 "127.0.0.1",            listener->port(),
                                                 listener->certificateFingerprint(), configured.deviceType};
  receiver->listener_ = listener;
  std::weak_ptr<SimulatedCastReceiver> weakForEnd = receiver;
  // The end callback may run off queue_. It re-checks isAtEnd on the queue, so an end overtaken by
  // a seek or a new item does nothing, and itemEnded ignores it unless the player is PLAYING.
  receiver->playhead_->setOnEnd([weakForEnd] {
    auto self = weakForEnd.lock();
    if (!self) return;
    // Only an end that still holds: a seek or the next item may have come first.
    self->queue_->async([self] {
      if (self->playhead_->isAtEnd()) self->itemEnded(self->playGeneration_);
    });
  });
  CastReceiverDirectory::add(receiver->entry_);
  return receiver;
}

// Order matters. Leaving the directory and stopping the listener first stops new senders; stopped_
// then makes any accepted() already queued close its socket.
void SimulatedCastReceiver::stop() {
  CastReceiverDirectory::remove(entry_);
  listener_->stop();
  queue_->sync([this] {
    stopped_ = true;
    closeConnections();
  });
}

// Runs on queue_, so all fields come from one moment. sessionID is filled only while an
// application runs.
SimulatedCastReceiver::Snapshot SimulatedCastReceiver::snapshot() const {
  return queue_->sync([this] {
    Snapshot snapshot;
    snapshot.runningApplicationID = applicationID_;
    if (applicationID_) snapshot.sessionID = sessionID_;
    snapshot.playerState = playerState_;
    snapshot.position = playhead_->position().seconds();
    snapshot.deviceVolume = deviceVolume_;
    snapshot.deviceMuted = deviceMuted_;
    snapshot.streamVolume = streamVolume_;
    // Kept custom messages, oldest first, within the count and byte bounds kept by
    // keepCustomMessage.
    for (const auto& kept : customMessages_) snapshot.customMessages.push_back(kept.text);
    snapshot.connections = connections_.size();
    snapshot.launches = launches_;
    return snapshot;
  });
}

void SimulatedCastReceiver::setRefusesLaunch(bool refuses) {
  // Unlike the other controls this one is async, and it needs the receiver to be owned by a
  // shared_ptr, as start arranges. It still takes effect before any message queued after it.
  queue_->async([self = shared_from_this(), refuses] { self->refusesLaunch_ = refuses; });
}

// One-shot per command type; a second call for the same type replaces the error. Both namespaces
// check it, so with failNextCommand("STOP", "X") whichever STOP comes first, receiver or media,
// gets {"type":"X"} and is not carried out.
void SimulatedCastReceiver::failNextCommand(const std::string& type, const std::string& errorType) {
  queue_->sync([&] { failures_[type] = errorType; });
}

// While stalled, handle drops every message, PING included, and finished LOAD reads are discarded
// unanswered.
void SimulatedCastReceiver::setStalled(bool stalled) {
  queue_->sync([&] { stalled_ = stalled; });
}

// Closes every socket and forgets all kept custom messages; the running application and its queue
// stay.
void SimulatedCastReceiver::dropConnections() {
  queue_->sync([this] { closeConnections(); });
}

void SimulatedCastReceiver::stopApplication() {
  queue_->sync([this] { stopApplicationOnQueue(); });
}

// Sent from the application's transport id to "*" on every open connection.
void SimulatedCastReceiver::sendFromApplication(const std::string& namespaceName, const std::string& payload) {
  queue_->sync([&] {
    for (auto& connection : connections_) {
      connection->socket->send(CastWireMessage::text(transportID_, kBroadcast, namespaceName, payload));
    }
  });
}

// Each socket's sendBytes gets the bytes as given, without building a CastWireMessage around them.
void SimulatedCastReceiver::sendRawBytes(const std::string& bytes) {
  queue_->sync([&] {
    for (auto& connection : connections_) connection->socket->sendBytes(bytes);
  });
}

// Runs on queue_. After stop, or once maxConnections are open, the new socket is closed and never
// joins connections_.
void SimulatedCastReceiver::accepted(std::shared_ptr<CastTlsSocket> socket) {
  if (stopped_) {
    socket->close();
    return;
  }
  if (connections_.size() >= configuration_.maxConnections) {
    NSLog("SimulatedCastReceiver: refused a connection: " + std::to_string(connections_.size()) + " are open");
    socket->close();
    return;
  }
  auto connection = std::make_shared<Connection>();
  connection->socket = socket;
  connections_.push_back(connection);
  // Both callbacks capture weak pointers. A message or close for a connection that nothing holds
  // any more, or for a receiver that is gone, is ignored.
  std::weak_ptr<SimulatedCastReceiver> weak = weak_from_this();
  std::weak_ptr<Connection> weakConnection = connection;
  socket->start(
      [weak, weakConnection](CastWireMessage message) {
        auto self = weak.lock();
        if (!self) return;
        self->queue_->async([self, weakConnection, message = std::move(message)] {
          if (auto connection = weakConnection.lock()) self->handle(connection, message);
        });
      },
      [weak, weakConnection](ErrorPtr) {
        auto self = weak.lock();
        if (!self) return;
        self->queue_->async([self, weakConnection] {
          if (auto connection = weakConnection.lock()) self->connectionClosed(connection);
        });
      },
      configuration_.idleTimeout);
}

// Forgets every kept custom message, because no connection they came from remains.
void SimulatedCastReceiver::closeConnections() {
  for (auto& connection : connections_) connection->socket->close();
  connections_.clear();
  forgetCustomMessages(nullptr);
}

// Removes by pointer identity and forgets only that connection's kept messages.
void SimulatedCastReceiver::connectionClosed(const std::shared_ptr<Connection>& connection) {
  std::erase(connections_, connection);
  forgetCustomMessages(connection.get());
}

// While stalled or stopped, messages vanish without an answer.
void SimulatedCastReceiver::handle(const std::shared_ptr<Connection>& connection, const CastWireMessage& message) {
  if (stalled_ || stopped_) return;
  const std::string& space = message.namespaceName;
  // Application-bound only when an application runs and the message names its transport id.
  bool toApplication = applicationID_ && message.destinationId == transportID_;
  // Custom messages not addressed to the application are dropped silently; those that are carry
  // requestId 0.
  if (space == configuration_.customNamespace) {
    if (toApplication) handleCustom(Requester{connection, message.sourceId, 0}, message.payload);
    return;
  }
  // Messages on other namespaces, the connection namespace among them, are ignored.
  if (space != CastNamespace::kHeartbeat && space != CastNamespace::kReceiver && space != CastNamespace::kMedia) return;
  auto value = JSONSerialization::jsonObject(message.payload);
  if (!value || !value->isDictionary()) {
    NSLog("SimulatedCastReceiver: dropped a message on " + space + " that is not a JSON object");
    return;
  }
  const Dictionary& payload = value->asDictionary();
  // A missing type becomes "", which the receiver namespace answers with INVALID_COMMAND. A
  // missing requestId becomes 0.
  std::string type = stringField(payload, "type").value_or("");
  auto requestId = integerField(payload, "requestId").value_or(0);
  Requester requester{connection, message.sourceId, requestId};
  if (space == CastNamespace::kHeartbeat) {
    // PONG goes back from the address the PING was sent to, without a requestId.
    if (type == "PING") sendJSON(connection, space, message.destinationId, message.sourceId, Dictionary{{"type", "PONG"}});
  } else if (space == CastNamespace::kReceiver) {
    handleReceiver(requester, type, payload);
  } else if (toApplication) {
    handleMedia(requester, type, payload);
  } else {
    NSLog("SimulatedCastReceiver: no media player at " + message.destinationId);
  }
}

// The error comes from the platform receiver or from the transport id, depending on the namespace.
// The entry is erased before the reply, so only one command fails.
bool SimulatedCastReceiver::consumeFailure(const Requester& requester, const std::string& space, const std::string& type) {
  auto failure = failures_.find(type);
  if (failure == failures_.end()) return false;
  std::string errorType = failure->second;
  failures_.erase(failure);
  std::string source = space == CastNamespace::kMedia ? transportID_ : CastNamespace::kPlatformReceiverId;
  reply(requester, space, source, Dictionary{{"type", errorType}, {"reason", "Refused by the simulation"}});
  return true;
}

void SimulatedCastReceiver::handleReceiver(const Requester& requester, const std::string& type, const Dictionary& payload) {
  if (consumeFailure(requester, CastNamespace::kReceiver, type)) return;
  auto refuse = [&](const std::string& errorType, const std::string& reason) {
    reply(requester, CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
          Dictionary{{"type", errorType}, {"reason", reason}});
  };
  // Receiver status goes only to the requester here; LAUNCH, STOP and SET_VOLUME send it to every
  // connection.
  if (type == "GET_STATUS") {
    reply(requester, CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
          Dictionary{{"type", "RECEIVER_STATUS"}, {"status", receiverStatus()}});
  } else if (type == "GET_APP_AVAILABILITY") {
    // appId must be an array of strings. A single non-string refuses the whole request rather than
    // skipping that entry.
    const Value* ids = payload.find("appId");
    if (!ids || !ids->isArray()) return refuse("INVALID_REQUEST", "INVALID_PARAMS");
    Dictionary availability;
    for (const auto& id : ids->asArray()) {
      if (!id.isString()) return refuse("INVALID_REQUEST", "INVALID_PARAMS");
      availability.set(id.asString(), launches(id.asString()) ? "APP_AVAILABLE" : "APP_UNAVAILABLE");
    }
    reply(requester, CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
          Dictionary{{"type", "GET_APP_AVAILABILITY"},
                     {"responseType", "GET_APP_AVAILABILITY"},
                     {"availability", std::move(availability)}});
  } else if (type == "LAUNCH") {
    std::string appId = stringField(payload, "appId").value_or("");
    // An id not in applicationIDs gets NOT_FOUND even while launches are refused; a known id
    // refused by setRefusesLaunch gets NOT_ALLOWED.
    if (refusesLaunch_ || !launches(appId)) return refuse("LAUNCH_ERROR", launches(appId) ? "NOT_ALLOWED" : "NOT_FOUND");
    // Launching the running application again keeps its session. Another application stops the
    // current one first. On the third launch sessionCounter_ gives "simulated-session-3" and
    // "web-3".
    if (applicationID_ != appId) {
      if (applicationID_) stopApplicationOnQueue();
      applicationID_ = appId;
      ++launches_;
      ++sessionCounter_;
      sessionID_ = "simulated-session-" + std::to_string(sessionCounter_);
      transportID_ = "web-" + std::to_string(sessionCounter_);
    }
    broadcastReceiverStatus(requester);
  } else if (type == "STOP") {
    // STOP with nothing running still answers with the receiver status.
    if (applicationID_) stopApplicationOnQueue();
    broadcastReceiverStatus(requester);
  } else if (type == "SET_VOLUME") {
    const Value* volume = payload.find("volume");
    // Refused on a fixed-volume device. A level is clamped, so 1.5 becomes 1.0, and an absent
    // level or muted keeps the old value.
    if (!volume || !volume->isDictionary() || configuration_.fixedVolume) return refuse("INVALID_REQUEST", "INVALID_PARAMS");
    if (auto level = finiteNumberField(volume->asDictionary(), "level")) deviceVolume_ = std::clamp(*level, 0.0, 1.0);
    if (const Value* muted = volume->asDictionary().find("muted"); muted && muted->isBool()) deviceMuted_ = muted->asBool();
    broadcastReceiverStatus(requester);
  } else {
    refuse("INVALID_REQUEST", "INVALID_COMMAND");
  }
}

void SimulatedCastReceiver::handleMedia(const Requester& requester, const std::string& type, const Dictionary& payload) {
  if (consumeFailure(requester, CastNamespace::kMedia, type)) return;
  auto refuse = [&](const std::string& errorType, const std::string& reason) {
    reply(requester, CastNamespace::kMedia, transportID_, Dictionary{{"type", errorType}, {"reason", reason}});
  };
  // Every command other than GET_STATUS and LOAD needs a live media session.
  static const std::set<std::string> commands{"PLAY", "PAUSE", "SEEK", "STOP", "QUEUE_NEXT", "SET_VOLUME"};
  if (type == "GET_STATUS") {
    reply(requester, CastNamespace::kMedia, transportID_, Dictionary{{"type", "MEDIA_STATUS"}, {"status", mediaStatus()}});
    return;
  }
  if (type == "LOAD") return loadMedia(requester, payload);
  if (!commands.contains(type)) return refuse("INVALID_REQUEST", "INVALID_COMMAND");
  // An absent mediaSessionId gives none, which never equals mediaSessionID_, so it is refused.
  auto session = integerField(payload, "mediaSessionId");
  if (queueItems_.empty() || session != mediaSessionID_) {
    return refuse("INVALID_REQUEST", "INVALID_MEDIA_SESSION_ID");
  }
  // IDLE after FINISHED, CANCELLED or an application stop refuses commands until the next LOAD.
  if (playerState_ != "PLAYING" && playerState_ != "PAUSED" && playerState_ != "BUFFERING") {
    return refuse("INVALID_PLAYER_STATE", "The media has ended");
  }
  if (type == "PLAY") {
    playhead_->setRate(1);
    playerState_ = "PLAYING";
  } else if (type == "PAUSE") {
    playhead_->setRate(0);
    playerState_ = "PAUSED";
  } else if (type == "SEEK") {
    auto target = finiteNumberField(payload, "currentTime");
    if (!target) return refuse("INVALID_REQUEST", "INVALID_PARAMS");
    // Rounded to milliseconds. The player state stays as it was.
    playhead_->seek(CMTime::makeWithSeconds(*target, 1000));
  } else if (type == "STOP") {
    stopMedia("CANCELLED");
    broadcastMediaStatus(requester);
    // The media session is over: later commands name a session that no longer exists.
    queueItems_.clear();
    return;
  } else if (type == "QUEUE_NEXT") {
    // On the last item there is no next one: with 2 items and currentItem_ 1, 1 + 1 >= 2 refuses.
    if (currentItem_ + 1 >= queueItems_.size()) return refuse("INVALID_REQUEST", "NO_NEXT_ITEM");
    startItem(currentItem_ + 1);
  } else if (type == "SET_VOLUME") {
    // A SET_VOLUME with no usable volume still broadcasts the unchanged status, where the receiver
    // namespace would refuse.
    const Value* volume = payload.find("volume");
    if (volume && volume->isDictionary()) {
      if (auto level = finiteNumberField(volume->asDictionary(), "level")) streamVolume_ = std::clamp(*level, 0.0, 1.0);
      if (const Value* muted = volume->asDictionary().find("muted"); muted && muted->isBool()) streamMuted_ = muted->asBool();
    }
  }
  broadcastMediaStatus(requester);
}

// Every custom message is kept, LOADs too. A LOAD's "items" array becomes the play queue, and the
// answer goes out on the custom namespace.
void SimulatedCastReceiver::handleCustom(const Requester& requester, const std::string& text) {
  keepCustomMessage(*requester.connection, text);
  auto value = JSONSerialization::jsonObject(text);
  if (value && value->isDictionary() && stringField(value->asDictionary(), "type").value_or("") == "LOAD") {
    const Value* items = value->asDictionary().find("items");
    Array entries = items && items->isArray() ? items->asArray() : Array{};
    // The callback captures this; the task in loadOffQueue holds a shared pointer to the receiver,
    // so it is alive when the callback runs. LOADED reports whether any queue is in place after
    // the read.
    bool waiting = loadOffQueue(requester.connection, std::move(entries), [this, requester](std::vector<Item> read) {
      if (!read.empty()) startQueue(std::move(read));
      answerCustomLoad(requester, !queueItems_.empty());
    });
    // Refused because too many loads wait on this connection.
    if (!waiting) answerCustomLoad(requester, false);
    return;
  }
  // Anything else comes back as it was.
  requester.connection->socket->send(
      CastWireMessage::text(transportID_, requester.sourceId, configuration_.customNamespace, text));
}

// Bounded both by count and by bytes, dropping the oldest first. A single message over the byte
// limit evicts everything, itself included. The connection pointer is kept only to compare
// identities.
void SimulatedCastReceiver::keepCustomMessage(const Connection& from, const std::string& text) {
  customMessages_.push_back({&from, text});
  customMessageBytes_ += text.size();
  while (customMessages_.size() > kKeptCustomMessages || customMessageBytes_ > kKeptCustomMessageBytes) {
    customMessageBytes_ -= customMessages_.front().text.size();
    customMessages_.pop_front();
  }
}

// Those of one connection, or every one for none.
void SimulatedCastReceiver::forgetCustomMessages(const Connection* from) {
  // The byte total is recomputed from what remains after the erase.
  std::erase_if(customMessages_, [&](const KeptMessage& kept) { return !from || kept.from == from; });
  customMessageBytes_ = 0;
  for (const auto& kept : customMessages_) customMessageBytes_ += kept.text.size();
}

// The requester's sender gets the answer addressed to it; other connections get it sent to "*".
// The following status uses an empty Requester, which matches no connection, so every connection
// gets requestId 0.
void SimulatedCastReceiver::answerCustomLoad(const Requester& requester, bool loaded) {
  Dictionary answer{{"type", loaded ? "LOADED" : "LOAD_FAILED"}};
  if (loaded) answer.set("mediaSessionId", mediaSessionID_);
  for (auto& each : connections_) {
    sendJSON(each, configuration_.customNamespace, transportID_,
             each == requester.connection ? requester.sourceId : kBroadcast, answer);
  }
  if (loaded) broadcastMediaStatus({});
}

// Builds one queue entry from the request's media; contentUrl wins over contentId. If neither is
// present the entry has no id, its read yields nothing, and the load is refused.
void SimulatedCastReceiver::loadMedia(const Requester& requester, const Dictionary& request) {
  auto refuse = [this, requester] {
    reply(requester, CastNamespace::kMedia, transportID_,
          Dictionary{{"type", "LOAD_FAILED"}, {"reason", "The receiver cannot play this media"}});
  };
  const Value* media = request.find("media");
  if (!media || !media->isDictionary()) return refuse();
  const Dictionary& fields = media->asDictionary();
  Dictionary item;
  // The content's address: "contentUrl" when given, else the id.
  if (auto url = stringField(fields, "contentUrl")) {
    item.set("contentId", *url);
  } else if (auto id = stringField(fields, "contentId")) {
    item.set("contentId", *id);
  }
  if (const Value* metadata = fields.find("metadata")) item.set("metadata", *metadata);
  if (const Value* customData = fields.find("customData")) item.set("customData", *customData);
  // currentTime is applied after the item starts and only when above 0.
  auto start = finiteNumberField(request, "currentTime");
  const Value* autoplay = request.find("autoplay");
  // Paused only when autoplay is explicitly false; an absent autoplay plays.
  bool paused = autoplay && autoplay->isBool() && !autoplay->asBool();
  bool waiting = loadOffQueue(requester.connection, Array{Value(std::move(item))},
                              [this, requester, refuse, start, paused](std::vector<Item> read) {
                                // No items, for example because the id is not a URL or the HLS
                                // read failed, means LOAD_FAILED.
                                if (read.empty()) return refuse();
                                startQueue(std::move(read));
                                if (start && *start > 0) playhead_->seek(CMTime::makeWithSeconds(*start, 1000));
                                if (paused) {
                                  playhead_->setRate(0);
                                  playerState_ = "PAUSED";
                                }
                                broadcastMediaStatus(requester);
                              });
  if (!waiting) refuse();
}

// Returns false when kMaxLoadsWaiting reads already wait on the connection. Otherwise it reads on
// the connection's loads queue and hands the items to loaded on queue_. The transport id captured
// here drops a result once the application has stopped or been relaunched under a new "web-N";
// loaded then never runs and no answer is sent.
bool SimulatedCastReceiver::loadOffQueue(const std::shared_ptr<Connection>& connection, Array entries,
                                         std::function<void(std::vector<Item>)> loaded) {
  if (connection->loadsWaiting >= kMaxLoadsWaiting) {
    NSLog("SimulatedCastReceiver: refused a LOAD: " + std::to_string(kMaxLoadsWaiting) + " wait on its connection");
    return false;
  }
  ++connection->loadsWaiting;
  connection->loads->async([self = shared_from_this(), connection, entries = std::move(entries),
                            loaded = std::move(loaded), transport = transportID_]() mutable {
    auto items = readItems(entries);
    self->queue_->async([self, connection, items = std::move(items), loaded = std::move(loaded), transport]() mutable {
      // Lowered before the checks, so a dropped result still frees its slot.
      --connection->loadsWaiting;
      if (self->stalled_ || self->stopped_) return;
      if (!self->applicationID_ || self->transportID_ != transport) {
        NSLog("SimulatedCastReceiver: dropped a LOAD read after its application stopped");
        return;
      }
      loaded(std::move(items));
    });
  });
  return true;
}

// Runs off queue_ and touches no receiver state. Non-dictionary entries are skipped before taking
// an id, while entries that fail later keep theirs. So [good, not-a-URL, good] yields items 1 and
// 3.
std::vector<SimulatedCastReceiver::Item> SimulatedCastReceiver::readItems(const Array& entries) {
  std::vector<Item> items;
  int64_t nextItemID = 1;
  for (const auto& entry : entries) {
    if (!entry.isDictionary()) continue;
    const Dictionary& fields = entry.asDictionary();
    Item item;
    item.itemID = nextItemID++;
    item.contentID = stringField(fields, "contentId").value_or("");
    if (const Value* metadata = fields.find("metadata")) item.metadata = *metadata;
    if (const Value* customData = fields.find("customData")) item.customData = *customData;
    auto url = URL::fromString(item.contentID);
    if (!url) continue;
    auto read = HlsTitleReader::read(*url);
    if (!read) {
      NSLog("SimulatedCastReceiver: cannot load " + item.contentID + ": " + read.error()->localizedDescription());
      continue;
    }
    const auto& title = *read;
    if (const auto* first = title.firstMediaPlaylist()) {
      item.live = first->playlist.isLive();
      item.duration = first->playlist.totalDuration();
    }
    // Tracks from the renditions: audio with its role, subtitles and captions with theirs.
    int64_t trackID = 1;
    bool audioChosen = false;
    if (title.multivariant) {
      for (const auto& rendition : title.multivariant->renditions) {
        Dictionary track{{"trackId", trackID}, {"name", rendition.name}};
        if (rendition.language) track.set("language", *rendition.language);
        if (rendition.type == HlsMediaType::kAudio) {
          track.set("type", "AUDIO");
          bool described = hasCharacteristic(rendition, "public.accessibility.describes-video");
          track.set("customData", Dictionary{{"audioTrackType", described ? "Descriptive" : "Program"}});
          if (rendition.isDefault && !audioChosen) {
            item.activeTrackIDs.push_back(trackID);
            audioChosen = true;
          }
        } else if (rendition.type == HlsMediaType::kSubtitles || rendition.type == HlsMediaType::kClosedCaptions) {
          track.set("type", "TEXT");
          // The first rule that matches wins: closed captions, then forced, then the spoken-dialog
          // characteristic (SDH), and otherwise plain subtitles.
          std::string role = rendition.type == HlsMediaType::kClosedCaptions ? "ClosedCaptions"
                             : rendition.forced                             ? "Forced"
                             : hasCharacteristic(rendition, "public.accessibility.transcribes-spoken-dialog") ? "SDH"
                                                                                                               : "Subtitles";
          track.set("customData", Dictionary{{"textTrackType", role}});
        } else {
          continue;
        }
        item.tracks.push_back(std::move(track));
        ++trackID;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

// A new session id makes commands that name the previous session fail.
void SimulatedCastReceiver::startQueue(std::vector<Item> items) {
  queueItems_ = std::move(items);
  ++mediaSessionID_;
  startItem(0);
}

// The playhead is halted while its end and position change, then played from zero. A live item has
// no end, and the idle reason is cleared.
void SimulatedCastReceiver::startItem(size_t index) {
  currentItem_ = index;
  // A new generation for each item start, so the end handling runs for the current item only.
  ++playGeneration_;
  const Item& item = queueItems_[index];
  playhead_->setRate(0);
  playhead_->setEnd(item.live ? CMTime::indefinite() : CMTime::makeWithSeconds(item.duration, 1000));
  playhead_->seek(CMTime::zero());
  playhead_->setRate(1);
  playerState_ = "PLAYING";
  idleReason_.reset();
}

// Advances to the next item, or goes IDLE with FINISHED after the last one.
void SimulatedCastReceiver::itemEnded(uint64_t generation) {
  if (generation != playGeneration_ || playerState_ != "PLAYING") return;
  if (currentItem_ + 1 < queueItems_.size()) {
    startItem(currentItem_ + 1);
  } else {
    stopMedia("FINISHED");
  }
  broadcastMediaStatus({});
}

// The queue stays, so status still shows the item, as IDLE with this reason.
void SimulatedCastReceiver::stopMedia(const std::string& idleReason) {
  playhead_->setRate(0);
  ++playGeneration_;
  playerState_ = "IDLE";
  idleReason_ = idleReason;
}

// An empty applicationIDs list launches any id.
bool SimulatedCastReceiver::launches(const std::string& applicationID) const {
  const auto& known = configuration_.applicationIDs;
  return known.empty() || std::find(known.begin(), known.end(), applicationID) != known.end();
}

// Each connection gets CLOSE on the connection namespace from the old transport id. The queue and
// kept messages are cleared, but mediaSessionID_ and the session counters keep counting.
void SimulatedCastReceiver::stopApplicationOnQueue() {
  if (!applicationID_) return;
  auto transport = transportID_;
  applicationID_.reset();
  forgetCustomMessages(nullptr);
  queueItems_.clear();
  playhead_->setRate(0);
  playerState_ = "IDLE";
  ++playGeneration_;
  for (auto& connection : connections_) {
    sendJSON(connection, CastNamespace::kConnection, transport, kBroadcast, Dictionary{{"type", "CLOSE"}});
  }
  broadcastReceiverStatus({});
}

Dictionary SimulatedCastReceiver::receiverStatus() const {
  Array applications;
  if (applicationID_) {
    applications.push_back(Dictionary{{"appId", *applicationID_},
                                      {"displayName", "Veltaro"},
                                      {"sessionId", sessionID_},
                                      {"transportId", transportID_},
                                      {"statusText", "Ready"},
                                      {"namespaces", Array{Dictionary{{"name", configuration_.customNamespace}},
                                                           Dictionary{{"name", CastNamespace::kMedia}}}}});
  }
  return Dictionary{{"applications", applications},
                    {"volume", Dictionary{{"level", deviceVolume_},
                                          {"muted", deviceMuted_},
                                          {"controlType", configuration_.fixedVolume ? "fixed" : "attenuation"}}}};
}

Array SimulatedCastReceiver::mediaStatus() const {
  // Empty before any LOAD and after the queue was cleared.
  if (queueItems_.empty() || mediaSessionID_ == 0) return {};
  const Item& item = queueItems_[currentItem_];
  Dictionary media{{"contentId", item.contentID}, {"streamType", item.live ? "LIVE" : "BUFFERED"}, {"tracks", item.tracks}};
  if (!item.live) media.set("duration", item.duration);
  if (!item.metadata.isNull()) media.set("metadata", item.metadata);
  if (!item.customData.isNull()) media.set("customData", item.customData);
  Array items;
  for (const auto& each : queueItems_) items.push_back(Dictionary{{"itemId", each.itemID}});
  Dictionary status{{"mediaSessionId", mediaSessionID_},
                    {"playerState", playerState_},
                    {"currentTime", playhead_->position().seconds()},
                    {"playbackRate", 1},
                    {"volume", Dictionary{{"level", streamVolume_}, {"muted", streamMuted_}}},
                    {"activeTrackIds", item.activeTrackIDs},
                    {"media", media},
                    {"currentItemId", item.itemID},
                    {"items", items}};
  if (idleReason_) status.set("idleReason", *idleReason_);
  return Array{status};
}

void SimulatedCastReceiver::sendJSON(const std::shared_ptr<Connection>& connection, const std::string& space,
                                     const std::string& source, const std::string& destination, const Dictionary& payload) {
  // A payload that cannot be encoded is not sent, and nothing is reported.
  auto json = JSONSerialization::data(Value(payload));
  if (json) connection->socket->send(CastWireMessage::text(source, destination, space, json->toString()));
}

void SimulatedCastReceiver::reply(const Requester& requester, const std::string& space, const std::string& source,
                                  Dictionary payload) {
  // Overwrites any requestId already in the payload.
  payload.set("requestId", requester.requestId);
  sendJSON(requester.connection, space, source, requester.sourceId, payload);
}

// Each connection gets the payload once: the requester's as a reply with its requestId, the others
// sent to "*" with requestId 0.
void SimulatedCastReceiver::broadcast(const Requester& requester, const std::string& space, const std::string& source,
                                      const Dictionary& payload) {
  for (auto& connection : connections_) {
    if (connection == requester.connection) {
      reply(requester, space, source, payload);
    } else {
      Dictionary unsolicited = payload;
      unsolicited.set("requestId", 0);
      sendJSON(connection, space, source, kBroadcast, unsolicited);
    }
  }
}

void SimulatedCastReceiver::broadcastReceiverStatus(const Requester& requester) {
  broadcast(requester, CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId,
            Dictionary{{"type", "RECEIVER_STATUS"}, {"status", receiverStatus()}});
}

void SimulatedCastReceiver::broadcastMediaStatus(const Requester& requester) {
  // No media status while no application runs.
  if (!applicationID_) return;
  broadcast(requester, CastNamespace::kMedia, transportID_, Dictionary{{"type", "MEDIA_STATUS"}, {"status", mediaStatus()}});
}

}  // namespace platform
