// RNCastSender against the simulated receiver on loopback: discovery, sessions, media loaded through
// the custom channel and controlled from the script, a receiver that misbehaves, and the caption style.
const { RNCastSender: cast, ScriptTest } = NativeModules;
const emitter = new NativeEventEmitter(cast);
const { custom: customNamespace, media: mediaNamespace } = ScriptTest.castNamespaces;

const SESSION_EVENTS = ['SESSION_STARTING', 'SESSION_STARTED', 'SESSION_START_FAILED', 'SESSION_SUSPENDED', 'SESSION_ENDING', 'SESSION_ENDED'];
const RECEIVER = { receiverModel: 'Simulated TV', receiverCastProtocolVersion: '1.0' };

// Events of several names as [name, body], in the order they came.
const recordInOrder = (names) => {
  const events = [];
  const subscriptions = names.map((name) => emitter.addListener(name, (body) => events.push([name, body])));
  events.stop = () => subscriptions.forEach((subscription) => subscription.remove());
  events.named = (name) => events.filter(([each]) => each === name).map(([, body]) => body);
  events.next = (name, count = 1, timeout = 5000) =>
    waitFor(() => events.named(name).length >= count, { timeout, what: `${count} ${name} event(s)` }).then(() => events.named(name));
  return events;
};

const loadMessage = (titles) => JSON.stringify({
  type: 'LOAD',
  items: titles.map((title, index) => ({
    contentId: `${ScriptTest.baseURL}hls/${title}/master.m3u8`,
    metadata: { metadataType: 2, title: 'Pilot', seriesTitle: 'Harbour', season: 1, episode: 3 + index },
    customData: { assetID: `A-${index + 1}`, nextAssetID: `A-${index + 2}`, brand: 'veltaro' },
  })),
});

let receiverID;

// Whether a session is attached, followed for the whole file so that each test starts without one.
let attached = false;
emitter.addListener('SESSION_STARTED', () => { attached = true; });
for (const name of ['SESSION_SUSPENDED', 'SESSION_ENDED']) emitter.addListener(name, () => { attached = false; });

const disconnect = async () => {
  if (!attached) return;
  await cast.endSession();
  await waitFor(() => !attached, { what: 'the session to end' });
};

// A session on the simulated receiver; resolves with its SESSION_STARTED body.
const connect = async () => {
  await disconnect();
  const events = recordInOrder(['SESSION_STARTED']);
  await ScriptTest.flushModule('RNCastSender');
  expect(await cast.startSession(receiverID)).toBeNull();
  const [started] = await events.next('SESSION_STARTED');
  events.stop();
  return started;
};

// A session playing a queue of fixture titles (twelve seconds of the clock: time enough for the commands).
const connectAndPlay = async () => {
  const statuses = recordEvents(emitter, 'MEDIA_STATUS_UPDATED');
  const started = await connect();
  expect(await cast.sendCustomMessage(loadMessage(['clear', 'clear', 'clear']))).toBeNull();
  await waitFor(() => statuses.some(({ playbackState }) => playbackState === 'PLAYING'), { timeout: 5000, what: 'a playing status' });
  statuses.stop();
  return { started, status: statuses.find(({ playbackState }) => playbackState === 'PLAYING') };
};

describe('RNCastSender', () => {
  it('answers every command with its code before it is configured', async () => {
    const cases = [
      [() => cast.pause(), 'NO_REMOTE_MEDIA_CLIENT', 'Unable to perform operation without a remote media session'],
      [() => cast.seek(3), 'NO_REMOTE_MEDIA_CLIENT', 'Unable to perform operation without a remote media session'],
      [() => cast.setDeviceMute(true), 'NO_CAST_SESSION', 'Unable to perform operation without a cast session'],
      [() => cast.setDeviceVolume(0.5), 'NO_CAST_SESSION', 'Unable to perform operation without a cast session'],
      [() => cast.startSession('simulated-receiver'), 'FAILED_TO_START_SESSION', 'Unknown problem ocurred'],
      [() => cast.sendCustomMessage('hello'), 'FAILED_TO_SEND_CUSTOM_MESSAGE', 'The custom message channel is not configured'],
    ];
    for (const [call, code, message] of cases) {
      const error = await expect(call()).rejects.toThrow(message);
      expect(error.code).toBe(code);
    }
    expect(await cast.endSession()).toBeNull();
  });

  it('lists the receiver once configured, and tells the cast state', async () => {
    receiverID = await ScriptTest.startCastReceiver();
    const events = recordInOrder(['AVAILABLE_DEVICES_CHANGED', 'CAST_STATE_CHANGED']);
    await ScriptTest.flushModule('RNCastSender');
    expect(cast.configure()).toBeUndefined();
    // Discovery makes a TLS connection of its own to each receiver: slow under the sanitizers.
    await events.next('AVAILABLE_DEVICES_CHANGED', 1, 15000);
    expect(events.named('AVAILABLE_DEVICES_CHANGED')).toEqual([
      { availableDevices: [{ ID: receiverID, name: 'Living Room TV', hasFixedVolume: false }] },
    ]);
    await events.next('CAST_STATE_CHANGED');
    expect(events.named('CAST_STATE_CHANGED')).toEqual([{ connectionState: 'NOT_CONNECTED' }]);

    cast.configure();
    await waitForLog('RNCastSender: configure was called again; the first set-up stays');
    events.stop();
  }, { timeout: 20000 });

  it('starts a session with SESSION_STARTING and SESSION_STARTED and ends it with SESSION_ENDING and SESSION_ENDED', async () => {
    const events = recordInOrder([...SESSION_EVENTS, 'CAST_STATE_CHANGED']);
    await ScriptTest.flushModule('RNCastSender');
    expect(await cast.startSession(receiverID)).toBeNull();
    await events.next('SESSION_STARTED');
    const receiver = ScriptTest.castReceiverState();
    expect(receiver.runningApplicationID).toBe('5C3F8A21');
    const body = { sessionID: receiver.sessionID, ...RECEIVER };
    expect(events.named('SESSION_STARTING')).toEqual([RECEIVER]);
    expect(events.named('SESSION_STARTED')).toEqual([body]);
    await waitFor(() => events.named('CAST_STATE_CHANGED').some((state) => state.sessionID), { what: 'a connected state' });
    expect(events.named('CAST_STATE_CHANGED').at(-1)).toEqual({
      connectionState: 'CONNECTED',
      connectedDevice: { ID: receiverID, name: 'Living Room TV', hasFixedVolume: false, isMuted: false, volume: 1 },
      sessionID: receiver.sessionID,
    });

    expect(await cast.endSession()).toBeNull();
    await events.next('SESSION_ENDED');
    expect(events.named('SESSION_ENDING')).toEqual([body]);
    expect(events.named('SESSION_ENDED')).toEqual([body]);
    const order = events.map(([name]) => name).filter((name) => name !== 'CAST_STATE_CHANGED');
    expect(order).toEqual(['SESSION_STARTING', 'SESSION_STARTED', 'SESSION_ENDING', 'SESSION_ENDED']);
    await waitFor(() => ScriptTest.castReceiverState().runningApplicationID === null, { what: 'the application to stop' });
    expect(await cast.endSession()).toBeNull();
    events.stop();
  });

  it('launches the receiver application the script chose', async () => {
    cast.setApplicationID('7B19E0D4');
    await connect();
    expect(ScriptTest.castReceiverState().runningApplicationID).toBe('7B19E0D4');
    await disconnect();
    cast.setApplicationID('5C3F8A21');
  });

  it('plays media loaded through the custom channel and controls it', async () => {
    const statuses = recordEvents(emitter, 'MEDIA_STATUS_UPDATED');
    const positions = recordEvents(emitter, 'PLAYHEAD_POSITION_UPDATED');
    const messages = recordEvents(emitter, 'CUSTOM_MESSAGE_RECEIVED');
    const volumes = recordEvents(emitter, 'DEVICE_VOLUME_CHANGED');
    const { status } = await connectAndPlay();
    expect(status).toEqual({
      playbackState: 'PLAYING',
      isAdActive: false,
      media: {
        assetDuration: 4,
        audioTracks: [
          { displayName: 'English', language: 'en', type: 'Program' },
          { displayName: 'Français', language: 'fr', type: 'Program' },
          { displayName: 'English (Audio Description)', language: 'en', type: 'Descriptive' },
        ],
        brand: 'veltaro',
        episodeNumber: 3,
        imageURLTemplate: null,
        nextViewableID: 'A-2',
        seasonNumber: 1,
        seriesTitle: 'Harbour',
        streamType: 'BUFFERED',
        skippableSections: null,
        textTracks: [
          { displayName: 'English', language: 'en', type: 'SDH' },
          { displayName: 'Français (forced)', language: 'fr', type: 'Forced' },
          { displayName: 'Español', language: 'es', type: 'SDH' },
        ],
        title: 'Pilot',
        viewableID: 'A-1',
        vodType: null,
      },
      selectedAudioTrack: { displayName: 'English', language: 'en', type: 'Program' },
      volume: 1,
    });
    await messages.next(1);
    expect(messages[0].namespace).toBe(customNamespace);
    expect(JSON.parse(messages[0].message)).toEqual({ type: 'LOADED', mediaSessionId: 1 });

    // The position goes out each second while the receiver plays.
    await positions.next(2, 5000);
    const tick = positions[1].assetPosition - positions[0].assetPosition;
    expect(tick).toBeGreaterThan(0.5);
    expect(3).toBeGreaterThan(tick);

    expect(await cast.pause()).toBeNull();
    expect(ScriptTest.castReceiverState().playerState).toBe('PAUSED');
    await waitFor(() => statuses.at(-1).playbackState === 'PAUSED', { what: 'a paused status' });
    expect(await cast.seek(0.5)).toBeNull();
    expect(ScriptTest.castReceiverState().position).toBe(0.5);
    expect(await cast.resume()).toBeNull();
    expect(ScriptTest.castReceiverState().playerState).toBe('PLAYING');
    expect(await cast.setStreamVolume(0.25)).toBeNull();
    expect(ScriptTest.castReceiverState().streamVolume).toBe(0.25);
    expect(await cast.queueNext()).toBeNull();
    await waitFor(() => statuses.at(-1).media?.episodeNumber === 4, { what: 'the second item' });
    expect(await cast.setDeviceVolume(0.5)).toBeNull();
    expect(await cast.setDeviceMute(true)).toBeNull();
    const { deviceVolume, deviceMuted } = ScriptTest.castReceiverState();
    expect([deviceVolume, deviceMuted]).toEqual([0.5, true]);
    await waitFor(() => volumes.some(({ isMuted, volume }) => isMuted && volume === 0.5), { what: 'the muted device volume' });
    for (const events of [statuses, positions, messages, volumes]) events.stop();
    await cast.setDeviceMute(false);
    await cast.setDeviceVolume(1);
    await disconnect();
  }, { timeout: 20000 });

  it('rejects a command the receiver refuses with its code', async () => {
    await connectAndPlay();
    const cases = [
      [() => cast.pause(), 'PAUSE', 'FAILED_TO_PAUSE'],
      [() => cast.resume(), 'PLAY', 'FAILED_TO_RESUME'],
      [() => cast.seek(1), 'SEEK', 'FAILED_TO_SEEK'],
      [() => cast.queueNext(), 'QUEUE_NEXT', 'FAILED_TO_QUEUE_NEXT'],
      [() => cast.setStreamVolume(0.5), 'SET_VOLUME', 'FAILED_TO_SET_STREAM_VOLUME'],
      [() => cast.setDeviceVolume(0.5), 'SET_VOLUME', 'FAILED_TO_SET_DEVICE_VOLUME'],
      [() => cast.setDeviceMute(true), 'SET_VOLUME', 'FAILED_TO_SET_DEVICE_VOLUME'],
    ];
    for (const [call, command, code] of cases) {
      ScriptTest.castReceiverFailsNext(command);
      const error = await expect(call()).rejects.toThrow('INVALID_REQUEST');
      expect([command, error.code]).toEqual([command, code]);
    }
    // The receiver's own refusal: there is no item after the last.
    await cast.queueNext();
    await cast.queueNext();
    expect((await expect(cast.queueNext()).rejects.toThrow('INVALID_REQUEST')).code).toBe('FAILED_TO_QUEUE_NEXT');
    await disconnect();
  }, { timeout: 15000 });

  it('carries custom messages both ways on one channel, a second configure notwithstanding', async () => {
    await connect();
    const messages = recordEvents(emitter, 'CUSTOM_MESSAGE_RECEIVED');
    await ScriptTest.flushModule('RNCastSender');
    expect(await cast.sendCustomMessage('hello receiver')).toBeNull();
    await messages.next(1);
    ScriptTest.castReceiverSends(customNamespace, 'hello sender');
    await messages.next(2);
    // A second channel would have told the echo twice before the receiver's own message came.
    expect(messages.slice()).toEqual([
      { namespace: customNamespace, message: 'hello receiver' },
      { namespace: customNamespace, message: 'hello sender' },
    ]);
    expect(ScriptTest.castReceiverState().customMessages.at(-1)).toBe('hello receiver');
    messages.stop();
    await disconnect();
  });

  it('logs and drops a malformed frame, an unknown namespace and bad JSON; an oversized length ends the connection', async () => {
    await connect();
    const events = recordInOrder(['CUSTOM_MESSAGE_RECEIVED', 'SESSION_SUSPENDED']);
    await ScriptTest.flushModule('RNCastSender');
    ScriptTest.castReceiverSendsBytes([0, 0, 0, 3, 0xff, 0xff, 0xff]);
    ScriptTest.castReceiverSends('urn:x-cast:unknown', 'hello');
    ScriptTest.castReceiverSends(mediaNamespace, '{not json');
    ScriptTest.castReceiverSends(customNamespace, 'still here');
    await events.next('CUSTOM_MESSAGE_RECEIVED');
    expect(events.named('CUSTOM_MESSAGE_RECEIVED')).toEqual([{ namespace: customNamespace, message: 'still here' }]);
    await waitForLog('Cast: dropped a malformed message');
    await waitForLog('Cast: dropped a message on the unknown namespace urn:x-cast:unknown');
    await waitForLog(`Cast: dropped a message on ${mediaNamespace} that is not a JSON object`);
    expect(events.named('SESSION_SUSPENDED')).toHaveLength(0);

    // A length past the limit leaves no frame boundary to go on from.
    ScriptTest.castReceiverSendsBytes([0, 0x10, 0, 0]);
    const [suspended] = await events.next('SESSION_SUSPENDED');
    expect(suspended.errorType).toBe('networkError');
    await waitForLog('exceeds 65536 bytes');
    events.stop();
  });

  it('suspends the session with a network error when the receiver drops the connection, rejecting what was pending', async () => {
    await connectAndPlay();
    const suspensions = recordEvents(emitter, 'SESSION_SUSPENDED');
    await ScriptTest.flushModule('RNCastSender');
    ScriptTest.castReceiverStalls(true);
    const pending = expect(cast.pause()).rejects.toThrow('The cast session ended before the request completed');
    await ScriptTest.flushModule('RNCastSender');
    ScriptTest.castReceiverDropsConnections();
    ScriptTest.castReceiverStalls(false);
    await suspensions.next(1);
    expect(suspensions[0]).toEqual({ sessionID: ScriptTest.castReceiverState().sessionID, errorType: 'networkError', ...RECEIVER });
    expect((await pending).code).toBe('FAILED_TO_PAUSE');
    expect((await expect(cast.pause()).rejects.toThrow()).code).toBe('NO_REMOTE_MEDIA_CLIENT');
    suspensions.stop();
  });

  it('rejects each command still pending when the script ends the session', async () => {
    await connectAndPlay();
    const ended = recordEvents(emitter, 'SESSION_ENDED');
    await ScriptTest.flushModule('RNCastSender');
    ScriptTest.castReceiverStalls(true);
    const settled = [];
    const pending = [
      [cast.pause(), 'FAILED_TO_PAUSE'],
      [cast.seek(2), 'FAILED_TO_SEEK'],
      [cast.setStreamVolume(0.5), 'FAILED_TO_SET_STREAM_VOLUME'],
      [cast.setDeviceMute(true), 'FAILED_TO_SET_DEVICE_VOLUME'],
    ].map(([promise, code]) => {
      promise.then(() => settled.push('resolved'), () => settled.push('rejected'));
      return expect(promise).rejects.toThrow('The cast session ended before the request completed')
        .then((error) => expect(error.code).toBe(code));
    });
    await ScriptTest.flushModule('RNCastSender');
    expect(settled).toEqual([]);
    expect(await cast.endSession()).toBeNull();
    await ended.next(1);
    await Promise.all(pending);
    expect(settled).toEqual(['rejected', 'rejected', 'rejected', 'rejected']);
    ScriptTest.castReceiverStalls(false);
    expect((await expect(cast.pause()).rejects.toThrow()).code).toBe('NO_REMOTE_MEDIA_CLIENT');
    ended.stop();
  });

  it('ends the session when the receiver stops the application', async () => {
    const started = await connect();
    const ended = recordEvents(emitter, 'SESSION_ENDED');
    await ScriptTest.flushModule('RNCastSender');
    ScriptTest.castReceiverStopsApplication();
    await ended.next(1);
    expect(ended[0]).toEqual(started);
    expect((await expect(cast.setDeviceMute(true)).rejects.toThrow()).code).toBe('NO_CAST_SESSION');
    ended.stop();
  });

  it('tells a refused launch with SESSION_START_FAILED; a start it cannot make rejects', async () => {
    const events = recordInOrder(SESSION_EVENTS);
    await ScriptTest.flushModule('RNCastSender');
    ScriptTest.castReceiverRefusesLaunch(true);
    // A second start while one is under way is refused too; that race is tested in C++, where the
    // test holds the main queue.
    const accepted = cast.startSession(receiverID);
    const refusal = expect(cast.startSession('no-such-receiver')).rejects.toThrow('Unknown problem ocurred');
    expect(await accepted).toBeNull();
    expect((await refusal).code).toBe('FAILED_TO_START_SESSION');
    const [failed] = await events.next('SESSION_START_FAILED');
    expect(failed.errorType).toBe('receiverApplicationError');
    expect(failed.rawErrorMessage).toContain('LAUNCH_ERROR');
    expect(failed.sessionID).toBeUndefined();
    expect(events.map(([name]) => name)).toEqual(['SESSION_STARTING', 'SESSION_START_FAILED']);
    ScriptTest.castReceiverRefusesLaunch(false);
    await connect();
    await disconnect();
    events.stop();
  });

  it("answers the caption style of the device's settings", async () => {
    const defaults = {
      backgroundColor: 'BLACK', backgroundOpacity: 1, fontColor: 'WHITE', fontOpacity: 1,
      fontEdgeType: 'NONE', fontScale: 'MEDIUM', windowColor: 'BLACK', windowOpacity: 0.33,
    };
    expect(await cast.getTextCueStyle()).toEqual(defaults);
    await ScriptTest.installDeviceProfile([
      'captionForegroundColor = rgb 1 1 0',
      'captionBackgroundColor = rgb 0 0 1',
      'captionWindowColor = gray 1',
      'captionForegroundOpacity = 0.6',
      'captionBackgroundOpacity = 0.2',
      'captionWindowOpacity = 1',
      'captionTextEdgeStyle = dropShadow',
      'captionRelativeCharacterSize = 0.5',
    ].join('\n'));
    expect(await cast.getTextCueStyle()).toEqual({
      backgroundColor: 'BLUE', backgroundOpacity: 0.33, fontColor: 'YELLOW', fontOpacity: 0.66,
      fontEdgeType: 'DROP_SHADOW', fontScale: 'SMALL', windowColor: 'WHITE', windowOpacity: 1,
    });
    await ScriptTest.installDeviceProfile('');
    expect(await cast.getTextCueStyle()).toEqual(defaults);
  });

  it('refuses wrong-typed, missing and extra arguments', async () => {
    const thrown = [
      [() => cast.configure(1), 'RNCastSender.configure: takes 0 arguments, not 1'],
      [() => cast.setApplicationID(), 'argument 1 must be a string'],
      [() => cast.setApplicationID(42), 'argument 1 must be a string, not a number'],
      [() => cast.setCredentials(), 'argument 1 must be a string'],
      [() => cast.setCredentials('token', 'extra'), 'takes 1 arguments, not 2'],
    ];
    for (const [call, message] of thrown) expect(call).toThrow(message);
    const rejected = [
      [() => cast.startSession(), 'argument 1 must be a string'],
      [() => cast.startSession(1), 'argument 1 must be a string, not a number'],
      [() => cast.startSession('a', 'b'), 'takes 1 arguments, not 2'],
      [() => cast.endSession(null), 'takes 0 arguments, not 1'],
      [() => cast.pause(true), 'takes 0 arguments, not 1'],
      [() => cast.resume({}), 'takes 0 arguments, not 1'],
      [() => cast.queueNext(1), 'takes 0 arguments, not 1'],
      [() => cast.seek('ten'), 'argument 1 must be a number, not a string'],
      [() => cast.seek(), 'argument 1 must be a number'],
      [() => cast.setDeviceMute(1), 'argument 1 must be a boolean, not a number'],
      [() => cast.setDeviceVolume('loud'), 'argument 1 must be a number, not a string'],
      [() => cast.setStreamVolume(null), 'argument 1 must be a number, not null'],
      [() => cast.setStreamVolume(0.5, 0.5), 'takes 1 arguments, not 2'],
      [() => cast.sendCustomMessage({}), 'argument 1 must be a string, not an object'],
      [() => cast.sendCustomMessage(() => 'hello'), 'a function is not data'],
      [() => cast.getTextCueStyle(1), 'takes 0 arguments, not 1'],
    ];
    for (const [call, message] of rejected) await expect(call()).rejects.toThrow(message);
    expect(cast.setCredentials('token')).toBeUndefined();
  });
});
