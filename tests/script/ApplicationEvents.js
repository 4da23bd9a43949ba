// ApplicationEventsModule: its constant, its readiness handshake and its listener methods.
const { ApplicationEventsModule: events } = NativeModules;

describe('ApplicationEventsModule', () => {
  it('exports the ratings-update event name as a constant', () => {
    expect(events.DEVICE_RATINGS_UPDATE).toBe('DEVICE_RATINGS_UPDATE');
  });

  it('takes the readiness handshake and its no-argument methods', async () => {
    for (const method of ['ready', 'constantsToExport', 'supportedEvents', 'startObserving', 'stopObserving']) {
      expect(events[method]()).toBeUndefined();
    }
    await ScriptTestFlush('ApplicationEventsModule');
  });

  it('counts listeners of its event without sending any', async () => {
    const emitter = new NativeEventEmitter(events);
    const received = recordEvents(emitter, events.DEVICE_RATINGS_UPDATE);
    await ScriptTestFlush('ApplicationEventsModule');
    received.stop();
    await ScriptTestFlush('ApplicationEventsModule');
    expect(received).toHaveLength(0);
    expect(NativeModules.ScriptTest.systemLog().join('\n')).not.toContain('is not a supported event type');
  });

  it('refuses wrong-typed, missing and extra arguments with a TypeError', () => {
    expect(() => events.ready(1)).toThrow('ApplicationEventsModule.ready: takes 0 arguments, not 1');
    expect(() => events.supportedEvents('x', 'y')).toThrow(TypeError);
    expect(() => events.addListener()).toThrow('ApplicationEventsModule.addListener: argument 1 must be a string, not null');
    expect(() => events.addListener(42)).toThrow('argument 1 must be a string, not a number');
    expect(() => events.removeListeners('one')).toThrow('argument 1 must be a number, not a string');
    expect(() => events.removeListeners(1, 2)).toThrow('takes 1 arguments, not 2');
  });
});

function ScriptTestFlush(name) {
  return NativeModules.ScriptTest.flushModule(name);
}
