// ScreenManager: full screen, the status bar, rotation and the landscape lock, as the key window shows
// them, on a system before 16 (the device is turned) and from 16 on (the window scene is turned).
const { ScreenManager, ScriptTest } = NativeModules;

const PORTRAIT = 1;
const LANDSCAPE = 'landscape';
const ALL_BUT_UPSIDE_DOWN = 30;
const METHODS = ['enterFullscreen', 'exitFullscreen', 'showStatusBar', 'hideStatusBar', 'rotateScreen',
  'rotateToPortrait', 'lockLandscape', 'unlockRotation'];

const sideOf = (orientation) => (orientation === 3 || orientation === 4 ? LANDSCAPE : orientation);

// The interface's and the device's orientation (portrait or landscape) and the mask the app answers.
const orientations = async () => {
  const state = await ScriptTest.screenState();
  return { ui: sideOf(state.interfaceOrientation), device: sideOf(state.deviceOrientation), mask: state.supportedOrientations };
};

// Back to an upright, unlocked screen on a device of version, held upright.
const uprightOn = async (version) => {
  await ScriptTest.setSystemVersion(version);
  await ScriptTest.setDeviceOrientation(PORTRAIT);
  await ScreenManager.unlockRotation();
  await ScreenManager.rotateToPortrait();
  expect(await orientations()).toEqual({ ui: PORTRAIT, device: PORTRAIT, mask: ALL_BUT_UPSIDE_DOWN });
};

describe('ScreenManager', () => {
  it('hides both bars for full screen and the status bar alone on its own', async () => {
    const bars = async () => {
      const { statusBarHidden, homeIndicatorHidden } = await ScriptTest.screenState();
      return { statusBarHidden, homeIndicatorHidden };
    };
    expect(await ScreenManager.enterFullscreen()).toBeNull();
    expect(await bars()).toEqual({ statusBarHidden: true, homeIndicatorHidden: true });
    expect(await ScreenManager.exitFullscreen()).toBeNull();
    expect(await bars()).toEqual({ statusBarHidden: false, homeIndicatorHidden: false });

    expect(await ScreenManager.hideStatusBar()).toBeNull();
    expect(await bars()).toEqual({ statusBarHidden: true, homeIndicatorHidden: false });
    expect(await ScreenManager.showStatusBar()).toBeNull();
    expect(await bars()).toEqual({ statusBarHidden: false, homeIndicatorHidden: false });

    const log = ScriptTest.systemLog();
    expect(log.slice(log.indexOf('enterFullScreen'))).toEqual(
      ['enterFullScreen', 'hideStatusBar', 'exitFullScreen', 'showStatusBar', 'hideStatusBar', 'showStatusBar']);
  });

  // Before 16 the device itself is turned; from 16 on the scene turns and the device stays upright.
  for (const [version, turnedDevice] of [['15.7', LANDSCAPE], ['16.0', PORTRAIT]]) {
    it(`rotates, and keeps a landscape lock through each rotation, on system ${version}`, async () => {
      await uprightOn(version);
      const steps = [
        ['rotateScreen', { ui: LANDSCAPE, device: turnedDevice, mask: ALL_BUT_UPSIDE_DOWN }],
        ['rotateScreen', { ui: PORTRAIT, device: PORTRAIT, mask: ALL_BUT_UPSIDE_DOWN }],
        ['lockLandscape', { ui: LANDSCAPE, device: turnedDevice, mask: 24 }],
        // A locked screen turns with its lock.
        ['rotateScreen', { ui: PORTRAIT, device: PORTRAIT, mask: 2 }],
        ['rotateScreen', { ui: LANDSCAPE, device: turnedDevice, mask: 24 }],
        // Portrait is asked for, but the landscape lock holds the interface.
        ['rotateToPortrait', { ui: LANDSCAPE, device: PORTRAIT, mask: 24 }],
        // Unlocked, the interface follows the upright device.
        ['unlockRotation', { ui: PORTRAIT, device: PORTRAIT, mask: ALL_BUT_UPSIDE_DOWN }],
      ];
      for (const [method, expected] of steps) {
        expect(await ScreenManager[method]()).toBeNull();
        const actual = await orientations();
        expect({ method, ...actual }).toEqual({ method, ...expected });
      }
    });
  }

  it('turns a device lying flat on an older system to portrait', async () => {
    await uprightOn('15.7');
    await ScriptTest.setDeviceOrientation(5);  // face up
    await ScreenManager.rotateScreen();
    expect((await ScriptTest.screenState()).deviceOrientation).toBe(PORTRAIT);
  });

  it('rejects every call with an argument, and changes nothing', async () => {
    await uprightOn('17.4');
    for (const method of METHODS) {
      await expect(ScreenManager[method](true)).rejects.toThrow(`ScreenManager.${method}: takes 0 arguments, not 1`);
    }
    await expect(ScreenManager.lockLandscape('now', () => {})).rejects.toThrow(TypeError);
    await expect(ScreenManager.rotateScreen(undefined, null)).rejects.toThrow('takes 0 arguments, not 2');
    expect(await orientations()).toEqual({ ui: PORTRAIT, device: PORTRAIT, mask: ALL_BUT_UPSIDE_DOWN });
    expect(await ScriptTest.screenState()).toEqual({
      statusBarHidden: false, homeIndicatorHidden: false, interfaceOrientation: PORTRAIT,
      deviceOrientation: PORTRAIT, supportedOrientations: ALL_BUT_UPSIDE_DOWN,
    });
  });
});
