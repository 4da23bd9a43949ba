// KeyboardManager: hardware key presses reach the script as "EventOnKey" while it listens.
const { KeyboardManager, ScriptTest } = NativeModules;

describe('KeyboardManager', () => {
  it('sends keyDown and keyUp with the key name for named keys only', async () => {
    const keys = recordEvents(new NativeEventEmitter(KeyboardManager), 'EventOnKey');
    await ScriptTest.flushModule('KeyboardManager');
    await ScriptTest.pressKey('a', 'both');
    await ScriptTest.pressKey('1', 'both');  // no name: nothing
    await ScriptTest.pressKey('\r', 'down');
    await keys.next(3);
    expect(keys.slice()).toEqual([
      { key: 'A', action: 'keyDown' },
      { key: 'A', action: 'keyUp' },
      { key: 'Enter', action: 'keyDown' },
    ]);
    keys.stop();
  });

  it('sends nothing once the last listener left', async () => {
    const keys = recordEvents(new NativeEventEmitter(KeyboardManager), 'EventOnKey');
    await ScriptTest.flushModule('KeyboardManager');
    keys.stop();
    await ScriptTest.flushModule('KeyboardManager');
    await ScriptTest.pressKey(' ', 'both');
    const late = recordEvents(DeviceEventEmitter, 'EventOnKey');
    await ScriptTest.flushModule('KeyboardManager');
    expect(keys).toHaveLength(0);
    expect(late).toHaveLength(0);
    late.stop();
  });

  it('refuses wrong-typed, missing and extra listener arguments with a TypeError', () => {
    expect(() => KeyboardManager.addListener()).toThrow('KeyboardManager.addListener: argument 1 must be a string');
    expect(() => KeyboardManager.addListener({})).toThrow('argument 1 must be a string, not an object');
    expect(() => KeyboardManager.removeListeners(() => 1)).toThrow('a function is not data');
    expect(() => KeyboardManager.removeListeners(1, 'x')).toThrow('takes 1 arguments, not 2');
  });
});
