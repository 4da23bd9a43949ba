// The host's side of every module: how a call's arguments are read, and how listeners are checked.
const { BrazeReactModule, ImageCropper, KeyboardManager, MediaController, RNOfflineDownload, ReCaptcha, UniversalSearchModule } =
  NativeModules;

// An object whose keys cannot be listed: the engine throws from the proxy's trap.
const unlistable = () => new Proxy({}, { ownKeys() { throw new RangeError('no keys to list'); } });
// An object whose toJSON cannot be read.
const unreadable = () => new Proxy({}, { get() { throw new RangeError('nothing to read'); } });

describe('ScriptHost', () => {
  const hostileValues = [
    [unlistable, 'RangeError: no keys to list'],
    [unreadable, 'RangeError: nothing to read'],
  ];

  it('refuses a value whose reading throws, in place of a typed argument of a method, with the engine\'s message', () => {
    const calls = [
      ['BrazeReactModule.updateSubscribedResources', (value) => BrazeReactModule.updateSubscribedResources(value)],
      ['BrazeReactModule.changeUser', (value) => BrazeReactModule.changeUser(value, false)],
      ['UniversalSearchModule.setIsActivated', (value) => UniversalSearchModule.setIsActivated(true, value)],
      ['MediaController.setContentMetadata', (value) => MediaController.setContentMetadata('id', 60, 0, false, value)],
    ];
    for (const [name, call] of calls) {
      for (const [make, message] of hostileValues) {
        expect(() => call(make())).toThrow(TypeError);
        expect(() => call(make())).toThrow(`${name}: argument`);
        expect(() => call(make())).toThrow(message);
      }
    }
  });

  it('rejects the promise of such a call with a TypeError carrying the engine\'s message', async () => {
    const calls = [
      ['ImageCropper.cropCircle', (value) => ImageCropper.cropCircle(value)],
      ['ReCaptcha.execute', (value) => ReCaptcha.execute(value)],
      ['RNOfflineDownload.getStatus', (value) => RNOfflineDownload.getStatus(value)],
    ];
    for (const [name, call] of calls) {
      for (const [make, message] of hostileValues) {
        const error = await call(make()).then(() => null, (refusal) => refusal);
        expect(error).toBeInstanceOf(TypeError);
        expect(error.message).toContain(`${name}: argument 1: ${message}`);
      }
    }
    // The engine is left with nothing pending: the next call answers as usual.
    await expect(ReCaptcha.execute(42)).rejects.toThrow('ReCaptcha.execute: argument 1 must be a string, not a number');
  });

  it('reports a listener for an event a module does not send, with the module and the events it sends', async () => {
    const subscription = new NativeEventEmitter(KeyboardManager).addListener('NoSuchEvent', () => {});
    await waitForLog('`NoSuchEvent` is not a supported event type of KeyboardManager. Supported events: `EventOnKey`.');
    subscription.remove();
  });
});
