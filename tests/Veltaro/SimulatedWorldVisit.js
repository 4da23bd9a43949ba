// A visit to the app as a script author writes it, against the simulated world its device profile
// starts: a protected title played with a licence from the licence server, a cast session on the
// simulated receiver, and a group watch in the FaceTime call. Each step prints one "visit:" line.
// `visit`, defined before this file, holds the licence server's URL and the title's manifest URL.
const { RNVideo, RNCastSender, RNSharePlay } = NativeModules;

const say = (line) => console.log(`visit: ${line}`);

// The first event of that name whose body passes test.
const firstEvent = (emitter, name, test = () => true) => new Promise((resolve) => {
  const subscription = emitter.addListener(name, (body) => {
    if (!test(body)) return;
    subscription.remove();
    resolve(body);
  });
});

async function playProtectedTitle() {
  const certificate = await (await fetch(`${visit.licenceServer}/certificate`)).text();
  const video = new NativeEventEmitter(RNVideo);
  video.addListener(RNVideo.EVENT_LICENSE_REQUEST, async ({ requestId, serverPlaybackContext, licenseUri }) => {
    const response = await fetch(licenseUri, { method: 'POST', body: serverPlaybackContext });
    RNVideo.setLicense(requestId, await response.text());
  });
  video.addListener(RNVideo.EVENT_PLAYBACK_ERROR, (error) => say(`playback error ${JSON.stringify(error)}`));
  const playing = firstEvent(video, RNVideo.EVENT_PLAYBACK_STATE_CHANGED, ({ state }) => state === 'PLAYING');
  // The player, its view and the title, in one turn.
  RNVideo.playerInitialize();
  const view = UIManager.createView('View', {});
  UIManager.setFrame(view, { x: 0, y: 0, width: 320, height: 180 });
  RNVideo.bindView(view);
  RNVideo.load(visit.title, `${visit.licenceServer}/license`, certificate, 0);
  await playing;
  say('RNVideo PLAYING');
}

async function castToTheReceiver() {
  const cast = new NativeEventEmitter(RNCastSender);
  const listed = firstEvent(cast, 'AVAILABLE_DEVICES_CHANGED', ({ availableDevices }) => availableDevices.length > 0);
  const started = firstEvent(cast, 'SESSION_STARTED');
  RNCastSender.configure();
  const [device] = (await listed).availableDevices;
  await RNCastSender.startSession(device.ID);
  const { sessionID } = await started;
  say(`cast session ${sessionID} started on ${device.name}`);
}

async function watchTogether() {
  const sharePlay = new NativeEventEmitter(RNSharePlay);
  const inCall = firstEvent(sharePlay, RNSharePlay.HAS_ACTIVE_FACE_TIME_CALL_CHANGE,
    ({ hasActiveFaceTimeCall }) => hasActiveFaceTimeCall);
  RNSharePlay.setSessionIdentifier('visit');
  await RNSharePlay.startSessionListener();
  await inCall;
  say(`group watch ${await RNSharePlay.createSession(visit.title, 'en', null, 'Episode 1', 'The Crossing')}`);
}

AppRegistry.registerComponent('qel', () => () => {});
(async () => {
  await playProtectedTitle();
  await castToTheReceiver();
  await watchTogether();
  say('done');
})().catch((error) => say(`failed: ${error.message}`));
