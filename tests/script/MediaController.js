// MediaController and the remote commands: the lock-screen panel shows what the script says plays, at
// the player's rate; the panel's commands move the player; the asset page looked at is the activity
// offered to continue.
const { MediaController, RNVideo, ScriptTest } = NativeModules;
const video = new NativeEventEmitter(RNVideo);

const panel = () => ScriptTest.nowPlayingInfo();
// Says what plays and waits until the module took it.
const setContent = async (...args) => {
  MediaController.setContentMetadata(...args);
  await ScriptTest.flushModule('MediaController');
};
const position = () => RNVideo.getCurrentPosition();
const atPosition = (seconds) => waitFor(async () => (await position()) === seconds, { what: `the player at ${seconds} s` });

describe('MediaController', () => {
  it('shows the title on the panel at the player\'s rate, and the panel\'s commands move the player', async () => {
    const events = recordEvents(video, RNVideo.EVENT_PLAYBACK_STATE_CHANGED);
    const state = () => events.at(-1)?.state;
    const reach = (wanted) => waitFor(() => state() === wanted, { what: `${wanted}, not ${state()}` });
    RNVideo.playerInitialize();
    RNVideo.bindView(UIManager.createView('View', {}));
    RNVideo.load(`${ScriptTest.baseURL}hls/clear/master.m3u8`, null, null, 0);
    await reach('PLAYING');
    await waitFor(async () => (await ScriptTest.remoteCommand('skipForward')).enabled, { what: 'the skips on' });
    expect(await ScriptTest.remoteCommand('skipBackward')).toEqual({ enabled: true, handlers: 1, preferredIntervals: [15] });
    expect(await ScriptTest.remoteCommand('changePlaybackPosition')).toEqual({ enabled: false, handlers: 0 });

    // Paused before the panel has an entry: the entry starts at rate 0.
    RNVideo.pause();
    await reach('PAUSED');
    expect(panel()).toBeNull();
    await setContent('mid-1', 4, 0, false, {
      title: 'The Crossing', seriesName: 'Harbour Lights', summary: 'A ferry at dawn.', rating: 'PG', creditStartTime: 3,
    });
    expect(panel()).toEqual({
      MPNowPlayingInfoPropertyExternalContentIdentifier: 'mid-1',
      playbackDuration: 4,
      title: 'The Crossing',
      albumTitle: 'Harbour Lights',
      comments: 'A ferry at dawn.',
      rating: 'PG',
      MPNowPlayingInfoPropertyElapsedPlaybackTime: 0,
      MPNowPlayingInfoPropertyPlaybackProgress: 0,
      MPNowPlayingInfoPropertyPlaybackRate: 0,
    });

    expect(await ScriptTest.pressRemoteCommand('play', null)).toBe('success');
    await reach('PLAYING');
    expect(panel().MPNowPlayingInfoPropertyPlaybackRate).toBe(1);
    expect(await ScriptTest.pressRemoteCommand('pause', null)).toBe('success');
    await reach('PAUSED');
    expect(panel().MPNowPlayingInfoPropertyPlaybackRate).toBe(0);
    // The elapsed time goes out with the next change the panel shows.
    await setContent('mid-1', 4, 1.5, false, { title: 'The Crossing, part two', creditStartTime: 3 });
    expect(panel().title).toBe('The Crossing, part two');
    expect(panel().MPNowPlayingInfoPropertyElapsedPlaybackTime).toBe(1.5);
    expect(panel().MPNowPlayingInfoPropertyPlaybackProgress).toBe(0.5);

    // Skips go 15 s whatever the press asks, never before the start; a position change is not offered.
    RNVideo.seekTo(3);
    await atPosition(3);
    expect(await ScriptTest.pressRemoteCommand('skipBackward', { interval: 30 })).toBe('success');
    await atPosition(0);
    expect(await ScriptTest.pressRemoteCommand('changePlaybackPosition', { positionTime: 2 })).toBeNull();
    expect(await ScriptTest.pressRemoteCommand('changePlaybackRate', null)).toBeNull();
    expect(await position()).toBe(0);
    expect(await ScriptTest.pressRemoteCommand('skipForward', { interval: 5 })).toBe('success');
    await waitForLog('seekTo position = 15.000000');

    // An ad holds the panel at rate 0 whatever the player does.
    await setContent('mid-1', 4, 1.5, true, { title: 'The Crossing' });
    RNVideo.play();
    await ScriptTest.flushModule('RNVideo');
    expect(panel().MPNowPlayingInfoPropertyPlaybackRate).toBe(0);

    RNVideo.dispose();
    await ScriptTest.flushModule('RNVideo');
    await waitFor(async () => !(await ScriptTest.remoteCommand('play')).enabled, { what: 'the commands off' });
    for (const name of ['play', 'pause', 'skipForward', 'skipBackward']) {
      const { enabled, handlers } = await ScriptTest.remoteCommand(name);
      expect([name, enabled, handlers]).toEqual([name, false, 0]);
    }
    MediaController.clearContentMetadata();
    await ScriptTest.flushModule('MediaController');
    expect(panel()).toBeNull();
    events.stop();
  }, { timeout: 10000 });

  it('gives a new title a fresh entry at rate 1 and clears the panel for an empty one', async () => {
    MediaController.clearContentMetadata();
    await setContent('mid-2', 90, 12, false, { title: 'Second', thumbImage: 'file:///var/poster.png' });  // artwork is read over http(s) only
    expect(panel()).toEqual({
      MPNowPlayingInfoPropertyExternalContentIdentifier: 'mid-2',
      playbackDuration: 90,
      title: 'Second',
      albumTitle: '',
      comments: '',
      MPNowPlayingInfoPropertyElapsedPlaybackTime: 12,
      MPNowPlayingInfoPropertyPlaybackRate: 1,
    });
    // The player paused on the earlier title: the next title starts with no rate of its own, so at 1.
    RNVideo.pause();
    await ScriptTest.flushModule('RNVideo');
    expect(panel().MPNowPlayingInfoPropertyPlaybackRate).toBe(0);
    await setContent('mid-3', 30, -1, false);
    expect(panel().MPNowPlayingInfoPropertyExternalContentIdentifier).toBe('mid-3');
    expect(panel().title).toBe('');
    expect(panel().MPNowPlayingInfoPropertyPlaybackRate).toBe(1);
    await setContent('', 30, 0, false, null);
    expect(panel()).toBeNull();
  });

  it('offers the asset page looked at as the activity to continue, and withdraws it', async () => {
    MediaController.setAssetPageMetadata('content-42');
    await waitFor(async () => (await ScriptTest.currentUserActivity())?.externalMediaContentIdentifier === 'content-42');
    expect(await ScriptTest.currentUserActivity()).toEqual({
      activityType: 'com.developer.app.details', externalMediaContentIdentifier: 'content-42',
    });
    MediaController.setAssetPageMetadata('content-43');
    await waitFor(async () => (await ScriptTest.currentUserActivity())?.externalMediaContentIdentifier === 'content-43');
    MediaController.clearAssetPageMetadata();
    await ScriptTest.flushModule('MediaController');
    expect(await ScriptTest.currentUserActivity()).toBeNull();
  });

  it('refuses wrong-typed, missing and extra arguments with a TypeError', async () => {
    const cases = [
      [() => MediaController.setContentMetadata('mid', '90', 5, false, null), 'MediaController.setContentMetadata: argument 2 must be a number, not a string'],
      [() => MediaController.setContentMetadata(7, 90, 5, false, null), 'argument 1 must be a string, not a number'],
      [() => MediaController.setContentMetadata('mid', 90, 5, 'no', null), 'argument 4 must be a boolean, not a string'],
      [() => MediaController.setContentMetadata('mid', 90, 5), 'argument 4 must be a boolean, not null'],
      [() => MediaController.setContentMetadata('mid', 90, 5, false, ['title']), 'argument 5 must be an object, not an array'],
      [() => MediaController.setContentMetadata('mid', 90, 5, false, {}, 1), 'takes 5 arguments, not 6'],
      [() => MediaController.setAssetPageMetadata(null), 'MediaController.setAssetPageMetadata: argument 1 must be a string, not null'],
      [() => MediaController.setAssetPageMetadata(42), 'argument 1 must be a string, not a number'],
      [() => MediaController.setAssetPageMetadata('a', 'b'), 'takes 1 arguments, not 2'],
      [() => MediaController.clearContentMetadata(true), 'takes 0 arguments, not 1'],
      [() => MediaController.clearAssetPageMetadata('content-42'), 'takes 0 arguments, not 1'],
      [() => MediaController.updatePlaybackEntry('rate', 1), 'is not a function'],
    ];
    for (const [call, message] of cases) expect(call).toThrow(message);
    await ScriptTest.flushModule('MediaController');
    expect(panel()).toBeNull();
  });
});
