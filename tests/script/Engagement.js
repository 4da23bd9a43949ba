// BrazeReactModule: readiness flushes the links waiting for the script; the other methods take
// their optional arguments as null or nothing.
const { BrazeReactModule: engagement, ScriptLinking, ScriptTest } = NativeModules;

describe('BrazeReactModule', () => {
  it('forwards the links that waited once the script says it is ready, without a callback', async () => {
    const urls = recordEvents(new NativeEventEmitter(ScriptLinking), 'url');
    await ScriptTest.flushModule('ScriptLinking');
    ScriptTest.openEngagementLink('https://watch.veltaro.com/first');
    ScriptTest.openEngagementLink('https://watch.veltaro.com/second');
    await ScriptTest.flushModule('ScriptTest');
    expect(urls).toHaveLength(0);

    engagement.reactIsReady(null);
    await urls.next(2);
    expect(urls.map(({ url }) => url)).toEqual(['https://watch.veltaro.com/second', 'https://watch.veltaro.com/first']);

    ScriptTest.openEngagementLink('https://watch.veltaro.com/third');
    await urls.next(3);
    expect(urls[2].url).toBe('https://watch.veltaro.com/third');
    urls.stop();
  });

  it('takes readiness with nothing, or with a callback that hears the notification resources', async () => {
    expect(engagement.reactIsReady()).toBeUndefined();
    const resources = await withTimeout(new Promise((resolve) => engagement.reactIsReady(resolve)), 2000, 'the resources');
    expect(resources).toContain('notification.action.watchNow');
  });

  it('takes null for its optional arguments', async () => {
    engagement.setBrazeAppGroupKey(null);
    engagement.changeUser(null, false);
    engagement.updateSubscribedResources(null);
    engagement.updateSubscribedResources({});
    engagement.supportedEvents();
    await ScriptTest.flushModule('BrazeReactModule');
  });

  it('refuses wrong-typed, missing and extra arguments with a TypeError', () => {
    const cases = [
      [() => engagement.reactIsReady('soon'), 'BrazeReactModule.reactIsReady: argument 1 must be a function'],
      [() => engagement.reactIsReady(() => {}, 1), 'takes 1 arguments, not 2'],
      [() => engagement.setBrazeAppGroupKey(7), 'argument 1 must be a string, not a number'],
      [() => engagement.setBrazeAppGroupKey(() => 'key'), 'a function is not data'],
      [() => engagement.changeUser('user-1'), 'argument 2 must be a boolean, not null'],
      [() => engagement.changeUser('user-1', 'yes'), 'argument 2 must be a boolean, not a string'],
      [() => engagement.showPendingIAM(1), 'takes 0 arguments, not 1'],
      [() => engagement.openNotificationSettings({}), 'takes 0 arguments, not 1'],
      [() => engagement.updateSubscribedResources(['a']), 'argument 1 must be an object, not an array'],
    ];
    for (const [call, message] of cases) expect(call).toThrow(message);
  });
});
