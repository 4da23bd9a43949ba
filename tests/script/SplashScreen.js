// The splash screen covers the window from launch until the script layer hides it.
const { SplashScreen, ScriptTest } = NativeModules;

describe('SplashScreen', () => {
  it('is shown at launch, hidden and shown again by the script', async () => {
    expect(await ScriptTest.isSplashScreenVisible()).toBe(true);
    SplashScreen.hide();
    expect(await ScriptTest.isSplashScreenVisible()).toBe(false);
    SplashScreen.show();
    expect(await ScriptTest.isSplashScreenVisible()).toBe(true);
    SplashScreen.hide();
    SplashScreen.hide();
    expect(await ScriptTest.isSplashScreenVisible()).toBe(false);
  });

  it('refuses arguments with a TypeError', () => {
    expect(() => SplashScreen.hide(true)).toThrow('SplashScreen.hide: takes 0 arguments, not 1');
    expect(() => SplashScreen.show('now')).toThrow(TypeError);
  });
});
