#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cast/CastTlsSocket.h"
#include "platform/Cast/CastWireMessage.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/Device/DeviceProfile.h"
#include "platform/AVFoundation/SimulatedPlayhead.h"

namespace platform {

// A cast receiver on 127.0.0.1 with a certificate of its own, announced to discovery while it runs.
// It launches the applications it knows, plays the HLS titles loaded through the media namespace or
// an application's custom namespace by the shared clock, reports receiver and media status, and
// echoes other custom messages. It answers each sender at the id the sender gave, and tells every
// sender ("*") what changed. Tests steer it with the controls below. Safe from any thread.
//
// What one sender does never holds up the answers to another: the titles a LOAD names are read off
// the receiver's queue, one LOAD after another for each connection. What it holds is bounded: a
// connection beyond maxConnections is refused, one that sends nothing for idleTimeout is closed, and
// of the custom messages it keeps the latest only, until their connection or the application ends.
class SimulatedCastReceiver : public std::enable_shared_from_this<SimulatedCastReceiver> {
 public:
  static constexpr size_t kMaxConnections = 64;
  // Many times the heartbeat interval of a sender, so a session that is alive is never idle.
  static constexpr std::chrono::seconds kIdleTimeout{60};
  static constexpr size_t kKeptCustomMessages = 64;
  static constexpr size_t kKeptCustomMessageBytes = 1024 * 1024;
  // LOADs of one connection waiting to be read; one more is answered with a load failure.
  static constexpr int kMaxLoadsWaiting = 8;

  struct Configuration {
    std::string deviceId = "simulated-receiver";
    std::string friendlyName = "Living Room TV";
    std::string modelName = "Simulated TV";
    std::string deviceVersion = "1.0";
    int deviceType = 1;
    // The applications it launches, each with the custom namespace it speaks.
    std::vector<std::string> applicationIDs;
    std::string customNamespace = "urn:x-cast:zindle";
    bool fixedVolume = false;
    int port = 0;  // on 127.0.0.1; 0: a free one
    size_t maxConnections = kMaxConnections;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
  };

  // What the receiver holds now.
  struct Snapshot {
    std::optional<std::string> runningApplicationID;
    std::optional<std::string> sessionID;
    std::string playerState = "IDLE";
    double position = 0;
    double deviceVolume = 1;
    bool deviceMuted = false;
    double streamVolume = 1;
    // The latest received on the custom namespace, in order, from the senders still connected to the
    // running application: at most kKeptCustomMessages, kKeptCustomMessageBytes in all.
    std::vector<std::string> customMessages;
    size_t connections = 0;
    int launches = 0;
  };

  // Listens and announces itself; the error when it cannot listen.
  static Result<std::shared_ptr<SimulatedCastReceiver>> start(Configuration configuration);
  ~SimulatedCastReceiver();

  // Leaves discovery and closes every connection.
  void stop();
  // How senders reach it.
  DeviceProfile::CastReceiver receiverEntry() const { return entry_; }
  Snapshot snapshot() const;

  // Controls.
  // Every launch is answered with a launch error.
  void setRefusesLaunch(bool refuses);
  // The next command of type ("PAUSE", "SET_VOLUME", ...) is answered with errorType.
  void failNextCommand(const std::string& type, const std::string& errorType = "INVALID_REQUEST");
  // While stalled it answers nothing, heartbeats included.
  void setStalled(bool stalled);
  // Hangs up on every sender, as a network failure would; the application keeps running.
  void dropConnections();
  // The running application stops of itself; its senders see the session end.
  void stopApplication();
  // Sends payload on namespaceName to every sender, from the running application.
  void sendFromApplication(const std::string& namespaceName, const std::string& payload);
  // Writes bytes as they are to every sender.
  void sendRawBytes(const std::string& bytes);

 private:
  struct Connection;
  struct Requester;
  struct Item;
  struct KeptMessage {
    const Connection* from;
    std::string text;
  };

  explicit SimulatedCastReceiver(Configuration configuration);
  void accepted(std::shared_ptr<CastTlsSocket> socket);
  void closeConnections();
  void connectionClosed(const std::shared_ptr<Connection>& connection);
  // Every request on the receiver and media namespaces is answered: with its result, or an error
  // type and a reason.
  void handle(const std::shared_ptr<Connection>& connection, const CastWireMessage& message);
  void handleReceiver(const Requester& requester, const std::string& type, const Dictionary& payload);
  void handleMedia(const Requester& requester, const std::string& type, const Dictionary& payload);
  void handleCustom(const Requester& requester, const std::string& text);
  void keepCustomMessage(const Connection& from, const std::string& text);
  void forgetCustomMessages(const Connection* from);
  void answerCustomLoad(const Requester& requester, bool loaded);
  // Starts the media of a media-namespace LOAD once its title is read.
  void loadMedia(const Requester& requester, const Dictionary& request);
  // Reads the titles of entries on the connection's load queue, then hands the items read to loaded
  // on the receiver's queue while the application asked stays running; false when too many wait.
  bool loadOffQueue(const std::shared_ptr<Connection>& connection, Array entries,
                    std::function<void(std::vector<Item>)> loaded);
  // The items of entries whose titles can be read. Blocks the calling thread for every read.
  static std::vector<Item> readItems(const Array& entries);
  void startQueue(std::vector<Item> items);
  void startItem(size_t index);
  void itemEnded(uint64_t generation);
  void stopMedia(const std::string& idleReason);
  void stopApplicationOnQueue();
  bool launches(const std::string& applicationID) const;
  bool consumeFailure(const Requester& requester, const std::string& space, const std::string& type);

  Dictionary receiverStatus() const;
  Array mediaStatus() const;
  void sendJSON(const std::shared_ptr<Connection>& connection, const std::string& space, const std::string& source,
                const std::string& destination, const Dictionary& payload);
  void reply(const Requester& requester, const std::string& space, const std::string& source, Dictionary payload);
  // The requester gets the answer to its request, every other sender the news; a requester with
  // no connection makes it news for all.
  void broadcast(const Requester& requester, const std::string& space, const std::string& source,
                 const Dictionary& payload);
  void broadcastReceiverStatus(const Requester& requester);
  void broadcastMediaStatus(const Requester& requester);

  const Configuration configuration_;
  const std::shared_ptr<DispatchQueue> queue_;  // every field below is used on this queue only
  DeviceProfile::CastReceiver entry_;           // set once at start
  std::shared_ptr<CastTlsSocket::Listener> listener_;
  std::vector<std::shared_ptr<Connection>> connections_;
  bool stopped_ = false;
  bool refusesLaunch_ = false;
  bool stalled_ = false;
  std::map<std::string, std::string> failures_;  // command type -> error type
  std::optional<std::string> applicationID_;
  std::string sessionID_;
  std::string transportID_;
  int launches_ = 0;
  int sessionCounter_ = 0;
  double deviceVolume_ = 1;
  bool deviceMuted_ = false;
  std::deque<KeptMessage> customMessages_;
  size_t customMessageBytes_ = 0;  // of the texts kept
  // The media player.
  std::vector<Item> queueItems_;
  size_t currentItem_ = 0;
  int64_t mediaSessionID_ = 0;
  std::string playerState_ = "IDLE";
  std::optional<std::string> idleReason_;
  double streamVolume_ = 1;
  bool streamMuted_ = false;
  uint64_t playGeneration_ = 0;
  std::shared_ptr<SimulatedPlayhead> playhead_ = std::make_shared<SimulatedPlayhead>();
};

}  // namespace platform
