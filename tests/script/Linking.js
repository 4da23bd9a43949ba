// Linking: web-page activities and engagement links reach the script as "url" events.
const { ScriptLinking, ScriptTest } = NativeModules;

describe('Linking', () => {
  it('answers no initial URL for a plain launch', async () => {
    expect(await ScriptLinking.getInitialURL()).toBeNull();
  });

  it('hands a continued web-page activity to the script', async () => {
    const urls = recordEvents(new NativeEventEmitter(ScriptLinking), 'url');
    await ScriptTest.flushModule('ScriptLinking');
    expect(await ScriptTest.continueUserActivity('https://watch.veltaro.com/title/42')).toBe(true);
    await urls.next(1);
    expect(urls[0]).toEqual({ url: 'https://watch.veltaro.com/title/42' });
    urls.stop();
  });

  it('refuses wrong-typed and extra arguments', async () => {
    await expect(ScriptLinking.getInitialURL('now')).rejects.toThrow('ScriptLinking.getInitialURL: takes 0 arguments, not 1');
    expect(() => ScriptLinking.addListener(['url'])).toThrow('argument 1 must be a string, not an array');
  });
});
