/*
 * Gives script tests control of a simulated cast receiver on loopback, as one area of the
 * ScriptTest module. The receiver is kept in run().castReceiver, so it outlives each call and each
 * test; startCastReceiver creates it once and the runner stops it after the app exits. Every
 * steering member reaches it through castReceiver(), which throws unless startCastReceiver has
 * already succeeded. The constants give the script the namespace strings the media, receiver and
 * custom messages travel on.
 */
#include "tests/script/runner/ScriptTestArea.h"

#include <stdexcept>

#include "cast_bridge/RNCastCustomMessageNamespace.h"
#include "cast_bridge/RNCastReceiverApplicationID.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/Simulation/SimulatedCastReceiver.h"
#include "tests/script/runner/ScriptTestRun.h"

namespace script_test {
namespace {

using namespace platform;

// The simulated cast receiver on loopback, started by the first test that asks, and steered by the others.
class ScriptTestCast : public ScriptModule {
 public:
  // Each name's colon-separated parts give the script-side selector; only castReceiverState is
  // exported with the extra arguments, which it needs as it returns its value directly.
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("startCastReceiver:rejecter:", &ScriptTestCast::startCastReceiver),
        exportScriptMethod("castReceiverState", &ScriptTestCast::castReceiverState, "", true),
        exportScriptMethod("castReceiverRefusesLaunch:", &ScriptTestCast::castReceiverRefusesLaunch),
        exportScriptMethod("castReceiverFailsNext:", &ScriptTestCast::castReceiverFailsNext),
        exportScriptMethod("castReceiverStalls:", &ScriptTestCast::castReceiverStalls),
        exportScriptMethod("castReceiverDropsConnections", &ScriptTestCast::castReceiverDropsConnections),
        exportScriptMethod("castReceiverStopsApplication", &ScriptTestCast::castReceiverStopsApplication),
        exportScriptMethod("castReceiverSends:payload:", &ScriptTestCast::castReceiverSends),
        exportScriptMethod("castReceiverSendsBytes:", &ScriptTestCast::castReceiverSendsBytes),
    };
  }
  // Scripts read these as constants, so they can match or send messages on the namespaces the app
  // uses without repeating the strings.
  Dictionary moduleConstants() override {
    return {{"castNamespaces", Dictionary{{"media", CastNamespace::kMedia},
                                          {"receiver", CastNamespace::kReceiver},
                                          {"custom", cast_bridge::RNCastCustomMessageNamespace::kValue}}}};
  }

  // The simulated cast receiver on loopback, with the app's receiver applications: started once,
  // it answers its device id; the members below steer it (see SimulatedCastReceiver).
  void startCastReceiver(PromiseResolver resolve, PromiseRejecter reject) {
    // Started only once; a later call skips this and answers the running receiver's device id.
    if (!run().castReceiver) {
      SimulatedCastReceiver::Configuration configuration;
      configuration.applicationIDs = cast_bridge::RNCastReceiverApplicationID::all();
      ErrorPtr error;
      run().castReceiver = SimulatedCastReceiver::start(configuration, &error);
      // The simulator may leave error null, in which case the rejection carries an empty message.
      if (!run().castReceiver) return reject("E_CAST_RECEIVER", error ? error->localizedDescription() : "", nullptr);
    }
    resolve(run().castReceiver->receiverEntry().deviceId);
  }
  // A snapshot taken at the call, so the script sees the receiver as it was then, not a live view.
  Dictionary castReceiverState() {
    auto state = castReceiver().snapshot();
    Array messages;
    for (auto& message : state.customMessages) messages.push_back(message);
    // Absent optionals become a null Value, so a script sees null while no application or session
    // runs.
    return {{"runningApplicationID", state.runningApplicationID ? Value(*state.runningApplicationID) : Value()},
            {"sessionID", state.sessionID ? Value(*state.sessionID) : Value()},
            {"playerState", state.playerState},
            {"position", state.position},
            {"deviceVolume", state.deviceVolume},
            {"deviceMuted", state.deviceMuted},
            {"streamVolume", state.streamVolume},
            {"customMessages", messages}};
  }
  // These one-line members forward to the receiver; going through castReceiver() turns a call
  // before startCastReceiver into a logic_error instead of a null dereference.
  void castReceiverRefusesLaunch(bool refuses) { castReceiver().setRefusesLaunch(refuses); }
  // The next command of that type ("PAUSE", "SET_VOLUME", ...) is refused with INVALID_REQUEST.
  void castReceiverFailsNext(std::string type) { castReceiver().failNextCommand(type); }
  // While stalled the receiver is expected to stop answering, for timeout paths.
  void castReceiverStalls(bool stalled) { castReceiver().setStalled(stalled); }
  void castReceiverDropsConnections() { castReceiver().dropConnections(); }
  void castReceiverStopsApplication() { castReceiver().stopApplication(); }
  // A message as if the running receiver application sent it on namespaceName.
  void castReceiverSends(std::string namespaceName, std::string payload) {
    castReceiver().sendFromApplication(namespaceName, payload);
  }
  // Bytes (0 to 255) as they are, where no frame may be whole.
  void castReceiverSendsBytes(std::vector<int> bytes) {
    // Each int narrows to one char, so a list such as 0, 255 sends exactly two bytes.
    castReceiver().sendRawBytes(std::string(bytes.begin(), bytes.end()));
  }

 private:
  // Static because the receiver lives in run(), not in this instance.
  static SimulatedCastReceiver& castReceiver() {
    if (!run().castReceiver) throw std::logic_error("startCastReceiver() first");
    return *run().castReceiver;
  }
};

}  // namespace

// scriptTestArea routes every member to the one shared ScriptTestCast instance, whichever module
// the host calls them on.
ScriptTestArea castArea() { return scriptTestArea<ScriptTestCast>(); }

}  // namespace script_test
