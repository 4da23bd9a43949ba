// TvProviderModule: single sign-on with the device's TV provider (simulated): access status, the
// sign-in screen the module presents on the key window, the provider's answers, the SAML response and
// the TV-provider settings page.
const { TvProviderModule: tv, ScriptTest } = NativeModules;

const NOBODY = [null, null, null, null];
// The provider's settings; the app has access unless they say otherwise.
const provider = (settings = {}) => ScriptTest.setTvProvider({ accessStatus: 'granted', ...settings });
// getProviderInfo(prompt, providers, featured, notImplemented, attemptCount)
const providerInfo = (prompt, notImplemented = null) => tv.getProviderInfo(prompt, null, null, notImplemented, 0);
// readStoredCreds(prompt, providerId, verificationToken, channelIdentifier, attributes, attemptCount)
const readCreds = (prompt, attributes = ['userID']) =>
  tv.readStoredCreds(prompt, 'SimulatedCable', 'token-42', 'channel-7', attributes, 0);

describe('TvProviderModule', () => {
  it('presents no sign-in screen before it is initialized, then signs in on the presented screen and takes it away', async () => {
    await provider();
    expect(await providerInfo(true)).toEqual(NOBODY);
    expect((await ScriptTest.tvProviderActivity()).signInScreens).toBe(0);

    expect(await tv.initializeTvModule()).toBe(true);
    expect(await providerInfo(true)).toEqual(['SimulatedCable', 'SimulatedCable', null, null]);
    expect((await ScriptTest.tvProviderActivity()).signInScreens).toBe(1);
    await waitFor(async () => !(await ScriptTest.tvProviderActivity()).presenting, { what: 'the screen to go' });

    // Signed in now: the next question needs no screen.
    expect(await providerInfo(true)).toEqual(['SimulatedCable', 'SimulatedCable', null, null]);
    expect(await ScriptTest.tvProviderActivity()).toEqual({ requests: 3, signInScreens: 1, presenting: false });
  });

  it('answers the access status, asking the user only with the prompt', async () => {
    const cases = [
      ['notDetermined', 'signIn', false, 'notDetermined'],
      ['notDetermined', 'signIn', true, 'granted'],
      ['notDetermined', 'denyAccess', true, 'denied'],
      ['restricted', 'signIn', true, 'restricted'],
      ['granted', 'signIn', false, 'granted'],
    ];
    for (const [accessStatus, answer, prompt, expected] of cases) {
      await provider({ accessStatus, answer });
      expect({ accessStatus, answer, prompt, status: await tv.canAccessStoredCreds(prompt) })
        .toEqual({ accessStatus, answer, prompt, status: expected });
    }
  });

  it('names the signed-in provider and its expiry', async () => {
    await provider({ signedInProvider: 'Cable', expiry: 725846400.25 });
    expect(await providerInfo(false)).toEqual(['Cable', 'Cable_725846400.25', '725846400.25', null]);
    // A busy service is asked again.
    await provider({ signedInProvider: 'Cable', busyRequests: 1 });
    expect(await providerInfo(false)).toEqual(['Cable', 'Cable', null, null]);
    expect((await ScriptTest.tvProviderActivity()).requests).toBe(2);
  });

  it('answers a cancelled, refused or not allowed sign-in with the error name', async () => {
    await tv.initializeTvModule();
    const cases = [
      [{ answer: 'cancel' }, null, [null, null, null, 'USER_CANCELLED']],
      [{ answer: 'denyAccess' }, null, [null, null, null, 'ACCESS_NOT_GRANTED']],
      [{ answer: 'providerNotAllowed', providerIdentifier: 'Closed' }, null, ['Closed', 'Closed', null, 'UNSUPPORTED_PROVIDER']],
      // The script layer refuses providers it has not implemented; the others sign in.
      [{ providerIdentifier: 'a' }, ['a'], ['a', 'a', null, 'UNSUPPORTED_PROVIDER']],
      [{ providerIdentifier: 'b' }, ['a'], ['b', 'b', null, null]],
    ];
    for (const [settings, notImplemented, expected] of cases) {
      await provider(settings);
      expect({ settings, info: await providerInfo(true, notImplemented) }).toEqual({ settings, info: expected });
    }
  });

  it("reads the provider's SAML response, and nothing of it reaches a log", async () => {
    await provider({ signedInProvider: 'SimulatedCable' });
    const [signedIn, saml, error] = await readCreds(false, ['userID', 'unknownAttribute']);
    expect([signedIn, error]).toEqual(['SimulatedCable', null]);
    expect(saml).toContain('<saml:Attribute Name="userID"><saml:AttributeValue>subscriber-0001</saml:AttributeValue>');
    expect(saml).toContain('<saml:Audience>channel-7</saml:Audience>');
    expect(saml).toContain('InResponseTo="token-42"');
    expect(saml).not.toContain('unknownAttribute');
    const logged = [...ScriptTest.systemLog(), ...ScriptTest.printedLines()].join('\n');
    for (const secret of ['subscriber-0001', 'token-42', 'channel-7', 'samlp']) expect(logged).not.toContain(secret);
  });

  it('rejects stored creds it cannot read with SSO_ERROR and the reason', async () => {
    await provider({ signedInProvider: 'SimulatedCable' });
    // No attributes asked, so no SAML response.
    const unread = await expect(readCreds(false, null)).rejects.toThrow('not authenticated');
    expect(unread.code).toBe('SSO_ERROR');

    await tv.initializeTvModule();
    await provider({ answer: 'cancel' });
    const cancelled = await expect(readCreds(true)).rejects.toThrow('USER_CANCELLED');
    expect(cancelled.code).toBe('SSO_ERROR');
  });

  it('opens the TV-provider settings from system 13 on, and the app settings before', async () => {
    try {
      for (const [version, expected] of [['12.4', 'app-settings:'], ['13.0', 'tv-provider-settings:']]) {
        await ScriptTest.setSystemVersion(version);
        expect(tv.openTVProviderSettings()).toBeUndefined();
        await waitFor(async () => (await ScriptTest.openedURLs()).at(-1) === expected, { what: expected });
      }
    } finally {
      await ScriptTest.setSystemVersion('17.4');
    }
  });

  it('refuses calls that do not fit their parameters', async () => {
    const rejected = [
      [() => tv.initializeTvModule(true), 'TvProviderModule.initializeTvModule: takes 0 arguments, not 1'],
      [() => tv.canAccessStoredCreds(), 'argument 1 must be a boolean'],
      [() => tv.canAccessStoredCreds('yes'), 'argument 1 must be a boolean, not a string'],
      [() => tv.getProviderInfo(true, null, null, null), 'argument 5 must be'],
      [() => tv.getProviderInfo(true, [1], null, null, 0), 'argument 2 must be an array whose every element is a string'],
      [() => tv.getProviderInfo(true, null, null, null, 0.5), 'argument 5 must be'],
      [() => tv.getProviderInfo(true, null, null, 'a', 0), 'argument 4 must be an array'],
      [() => tv.readStoredCreds(true, null, null, null, null, 0), 'argument 2 must be a string, not null'],
      [() => tv.readStoredCreds(true, 'p', 3, null, null, 0), 'argument 3 must be a string, not a number'],
      [() => tv.readStoredCreds(true, 'p', null, null, {}, 0), 'argument 5 must be an array'],
      [() => tv.readStoredCreds(true, 'p', null, null, null, 0, 1), 'takes 6 arguments, not 7'],
    ];
    for (const [call, message] of rejected) await expect(call()).rejects.toThrow(message);
    expect(() => tv.openTVProviderSettings(1)).toThrow('TvProviderModule.openTVProviderSettings: takes 0 arguments, not 1');
    expect(() => tv.openTVProviderSettings(() => {})).toThrow(TypeError);
  });
});
