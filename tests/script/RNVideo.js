// RNVideo: a player bound to a script-made view plays the fixture titles from the loopback server; a
// protected title's licence is fetched by the script; the script's controls reach the player and
// bad arguments are refused.
const { RNVideo, ScriptTest } = NativeModules;
const video = new NativeEventEmitter(RNVideo);
const title = (path) => `${ScriptTest.baseURL}hls/${path}/master.m3u8`;

// The states heard from now on, in order.
const recordStates = () => {
  const events = recordEvents(video, RNVideo.EVENT_PLAYBACK_STATE_CHANGED);
  const states = () => events.map(({ state }) => state);
  return {
    states,
    reach: (state, timeout = 3000) =>
      waitFor(() => states().includes(state), { timeout, what: `${state} in ${JSON.stringify(states())}` }),
    stop: () => events.stop(),
  };
};

// The last event body that satisfies test, waiting for it.
const heard = async (events, test = () => true) => {
  await waitFor(() => events.some(test), { what: `a matching ${JSON.stringify(events)}` });
  return events.filter(test).at(-1);
};

// A new player bound to a new view of the given size, in the same turn as the calls after it.
const playerInView = (width = 320, height = 180) => {
  RNVideo.playerInitialize();
  const tag = UIManager.createView('View', {});
  UIManager.setFrame(tag, { x: 0, y: 0, width, height });
  RNVideo.bindView(tag);
  return tag;
};

describe('RNVideo', () => {
  it('plays a clear title in a script-made view through its states, and answers the controls', async () => {
    const playback = recordStates();
    const sizes = recordEvents(video, RNVideo.EVENT_PLAYBACK_VIDEO_SIZE_CHANGED);
    const bitrates = recordEvents(video, RNVideo.EVENT_PLAYBACK_BITRATE_CHANGED);
    const bandwidths = recordEvents(video, RNVideo.EVENT_PLAYBACK_BANDWIDTH_CHANGED);
    const volumes = recordEvents(video, RNVideo.EVENT_VOLUME_CHANGED);
    const audioTracks = recordEvents(video, RNVideo.EVENT_AUDIO_TRACK_CHANGED);
    const textTracks = recordEvents(video, RNVideo.EVENT_TEXT_TRACK_CHANGED);
    const view = playerInView(320, 180);

    RNVideo.load(title('clear'), null, null, 0);
    await playback.reach('PLAYING');
    expect(playback.states()).toEqual(['IDLE', 'PREPARING', 'PREPARED', 'PLAYING']);
    expect(await ScriptTest.playersInView(view)).toEqual([{ rate: 1, width: 320, height: 180 }]);
    expect(await heard(sizes)).toEqual({ width: 320, height: 180, pixelRatio: 16 / 9 });
    expect(await heard(bitrates)).toEqual({ bitrate: 2200000 });
    expect((await heard(bandwidths)).bandwidth).toBeGreaterThan(0);

    expect(await RNVideo.getDuration()).toBe(4);
    expect(await RNVideo.isLiveStream()).toBe(false);
    expect(await RNVideo.getVideoCodec()).toBe('avc1');
    expect(await RNVideo.getAudioCodec()).toBe('mp4a');
    expect(await RNVideo.zoomIn()).toBe(true);
    expect(await RNVideo.zoomOut()).toBe(true);

    RNVideo.setVolume(0.25);
    expect(await heard(volumes)).toEqual({ volume: 0.25 });
    RNVideo.setAudioTrack('fr', 'Program');
    expect(await heard(audioTracks)).toEqual({ language: 'fr', type: 'Program' });
    RNVideo.setTextTrack('es', 'Subtitles');
    expect(await heard(textTracks, ({ language }) => language === 'es')).toEqual({ language: 'es', type: 'Subtitles' });
    RNVideo.setTextTrack(null, 'Subtitles');
    expect(await heard(textTracks, ({ language }) => language === null)).toEqual({ language: null, type: null });

    RNVideo.pause();
    await playback.reach('PAUSED');
    RNVideo.seekTo(2.5);
    await waitFor(async () => (await RNVideo.getCurrentPosition()) === 2.5, { what: 'the paused player at 2.5 s' });
    // The position moves before the seek reports its end; playing on before that would skip PAUSED.
    await waitFor(() => playback.states().slice(4).join() === 'PAUSED,SEEKING,PAUSED', { what: 'the seek ended, paused' });
    RNVideo.play();
    await waitFor(() => playback.states().at(-1) === 'PLAYING', { what: 'PLAYING again' });

    // Near the end, the title ends on its own.
    RNVideo.seekTo(3.5);
    await playback.reach('ENDED');
    expect(playback.states().slice(4)).toEqual(['PAUSED', 'SEEKING', 'PAUSED', 'PLAYING', 'SEEKING', 'PLAYING', 'ENDED']);
    for (const events of [playback, sizes, bitrates, bandwidths, volumes, audioTracks, textTracks]) events.stop();
  }, { timeout: 10000 });

  it('disposes the player it held when initialized again, so only the new one plays', async () => {
    const first = recordStates();
    const firstView = playerInView();
    RNVideo.load(title('clear'), null, null, 0);
    await first.reach('PLAYING');
    first.stop();

    const second = recordStates();
    const secondView = playerInView();
    RNVideo.load(title('short'), null, null, 0);
    await second.reach('PLAYING');
    expect(await ScriptTest.playersInView(firstView)).toEqual([]);
    expect(await ScriptTest.playersInView(secondView)).toEqual([{ rate: 1, width: 320, height: 180 }]);
    await second.reach('ENDED');
    expect(second.states()).toEqual(['IDLE', 'PREPARING', 'PREPARED', 'PLAYING', 'ENDED']);
    expect(await RNVideo.getDuration()).toBe(0.8);
    second.stop();
  }, { timeout: 10000 });

  it('asks the script for a protected title\'s licence, plays with the server\'s, and fails on a wrong one', async () => {
    const { url, certificate } = await ScriptTest.licenseServer();
    const playback = recordStates();
    const requests = recordEvents(video, RNVideo.EVENT_LICENSE_REQUEST);
    const errors = recordEvents(video, RNVideo.EVENT_PLAYBACK_ERROR);
    playerInView();

    RNVideo.load(title('protected'), url, certificate, 0);
    const [request] = await requests.next(1);
    expect(request.requestId).toBe('0');
    expect(request.licenseUri).toBe(url);
    const response = await fetch(request.licenseUri, { method: 'POST', body: request.serverPlaybackContext });
    expect(response.status).toBe(200);
    RNVideo.setLicense(request.requestId, await response.text());
    await playback.reach('PLAYING');
    expect(errors).toHaveLength(0);
    expect(ScriptTest.systemLog().join('\n')).not.toContain(certificate.slice(0, 24));

    playerInView();
    RNVideo.load(title('protected'), url, certificate, 0);
    const second = (await requests.next(2))[1];
    RNVideo.setLicense(second.requestId, 'bm90IGEgbGljZW5jZQ==');  // "not a licence"
    const [error] = await errors.next(1);
    expect(error.code).toBe('-11864');
    expect(error.message).toContain('The content key response could not be read.');
    for (const events of [playback, requests, errors]) events.stop();
  }, { timeout: 10000 });

  it('answers as declared once no player is held', async () => {
    RNVideo.dispose();
    expect(await RNVideo.stop()).toBeNull();
    expect(await RNVideo.zoomIn()).toBe(true);
    expect(await RNVideo.getVideoCodec()).toBe('UNKNOWN');
    expect(await RNVideo.getAudioCodec()).toBe('UNKNOWN');
    const rejections = [
      [RNVideo.getCurrentPosition, 'Player not yet initialized, cannot get current position'],
      [RNVideo.getDuration, 'Player not yet initialized, cannot get duration'],
      [RNVideo.isLiveStream, 'Player not yet initialized, cannot return is live stream'],
      [() => RNVideo.requestPip(true), 'Player not yet loaded when calling requestPip'],
    ];
    for (const [call, message] of rejections) {
      const error = await expect(call()).rejects.toThrow(message);
      expect(error.code).toBe('TODO');
    }
  });

  it('refuses wrong-typed, missing and extra arguments', async () => {
    const thrown = [
      [() => RNVideo.load(title('clear'), null, null), 'RNVideo.load: argument 4 must be a number, not null'],
      [() => RNVideo.load(42, null, null, 0), 'argument 1 must be a string, not a number'],
      [() => RNVideo.load(title('clear'), 7, null, 0), 'argument 2 must be a string, not a number'],
      [() => RNVideo.load(title('clear'), null, null, '0'), 'argument 4 must be a number, not a string'],
      [() => RNVideo.load(title('clear'), null, null, 0, 1), 'takes 4 arguments, not 5'],
      [() => RNVideo.seekTo(), 'RNVideo.seekTo: argument 1 must be a number, not null'],
      [() => RNVideo.seekTo('10'), 'argument 1 must be a number, not a string'],
      [() => RNVideo.setVolume(0.5, 1), 'takes 1 arguments, not 2'],
      [() => RNVideo.bindView(1.5), 'RNVideo.bindView: argument 1 must be an integer, not a number'],
      [() => RNVideo.bindView({ tag: 1 }), 'argument 1 must be an integer, not an object'],
      [() => RNVideo.setAudioTrack('fr'), 'argument 2 must be a string, not null'],
      [() => RNVideo.setTextTrack('en'), 'RNVideo.setTextTrack: argument 2 must be a string, not null'],
      [() => RNVideo.setAirPlayEnabled('yes'), 'argument 1 must be a boolean, not a string'],
      [() => RNVideo.setLicense('0', null), 'RNVideo.setLicense: argument 2 must be a string, not null'],
      [() => RNVideo.setLicense(0, 'bGljZW5jZQ=='), 'argument 1 must be a string, not a number'],
      [() => RNVideo.play(true), 'RNVideo.play: takes 0 arguments, not 1'],
      [() => RNVideo.pause(() => {}), 'takes 0 arguments, not 1'],
      [() => RNVideo.playerInitialize(1), 'takes 0 arguments, not 1'],
      [() => RNVideo.dispose(null, null), 'takes 0 arguments, not 2'],
    ];
    for (const [call, message] of thrown) expect(call).toThrow(message);

    const rejected = [
      [() => RNVideo.requestPip('yes'), 'RNVideo.requestPip: argument 1 must be a boolean, not a string'],
      [() => RNVideo.requestPip(), 'argument 1 must be a boolean, not null'],
      [() => RNVideo.stop(1), 'RNVideo.stop: takes 0 arguments, not 1'],
      [() => RNVideo.getDuration('now'), 'takes 0 arguments, not 1'],
      [() => RNVideo.getCurrentPosition({}), 'takes 0 arguments, not 1'],
      [() => RNVideo.zoomIn(true), 'takes 0 arguments, not 1'],
    ];
    for (const [call, message] of rejected) {
      const error = await expect(call()).rejects.toThrow(message);
      expect(error).toBeInstanceOf(TypeError);
    }

    // Numbers a script can make but no position or volume can be: a log line, nothing else.
    RNVideo.seekTo(NaN);
    RNVideo.setVolume(Infinity);
    RNVideo.load(title('clear'), null, null, -Infinity);
    await waitForLog('seekTo refused: the number must be finite');
    await waitForLog('setVolume refused: the number must be finite');
    await waitForLog('load refused: the number must be finite');
  });
});
