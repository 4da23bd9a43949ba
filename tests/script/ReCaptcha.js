// ReCaptcha: tokens for the actions the script names, from a client of the site key in the app's
// Info, which the simulated site server verifies; the service's errors come back as rejections.
const { ReCaptcha: recaptcha, ScriptTest } = NativeModules;

// What the site's server finds of token for action, against the app's site key unless one is given.
const verify = (token, action, siteKey = null) => ScriptTest.verifyRecaptcha(token, action, siteKey);
const OK = { success: true, error: '' };

describe('ReCaptcha', () => {
  it('rejects an action before it is initialized', async () => {
    const error = await expect(recaptcha.execute('login')).rejects.toThrow('Call initialize first.');
    expect(error.code).toBe('Not initialized.');
  });

  it('gives tokens that pass the verifier once, for their own action and site key', async () => {
    await ScriptTest.setRecaptchaService({});
    expect(await recaptcha.initialize()).toBeNull();
    const [login, signup] = [await recaptcha.execute('login'), await recaptcha.execute('signup/step_1')];
    expect(typeof login).toBe('string');
    expect(login).not.toBe(signup);

    expect(await verify(login, 'signup')).toEqual({ success: false, error: 'action-mismatch' });
    expect(await verify(login, 'login', '6LdOtherSiteKey0000000000000000000000000')).toEqual({ success: false, error: 'invalid-site-key' });
    const forged = login.slice(0, 20) + (login[20] === 'A' ? 'B' : 'A') + login.slice(21);
    expect(await verify(forged, 'login')).toEqual({ success: false, error: 'invalid-input-response' });
    expect(await verify(login, 'login')).toEqual(OK);
    expect(await verify(login, 'login')).toEqual({ success: false, error: 'timeout-or-duplicate' });
    expect(await verify(signup, 'signup/step_1')).toEqual(OK);
  });

  it('takes the site key from the app settings when it is initialized again', async () => {
    const deploymentKey = '6LdDeploymentKey000000000000000000000000';
    await ScriptTest.setRecaptchaService({});
    await recaptcha.initialize();
    try {
      await ScriptTest.setInfoEntry('ReCaptchaSiteKey', deploymentKey);
      const before = await recaptcha.execute('login');
      expect(await verify(before, 'login', deploymentKey)).toEqual({ success: false, error: 'invalid-site-key' });
      await recaptcha.initialize();
      expect(await verify(await recaptcha.execute('login'), 'login', deploymentKey)).toEqual(OK);
    } finally {
      await ScriptTest.setInfoEntry('ReCaptchaSiteKey', null);
      await recaptcha.initialize();
    }
  });

  it("rejects with the service's error message, description and error", async () => {
    const cases = [
      [{ failure: 'networkError' }, 'login', 'Network error', 1],
      [{ failure: 'internalError' }, 'login', 'Internal error', 5],
      [{ siteKeys: ['another'] }, 'login', 'Invalid site key', 2],
      [{}, 'log in!', 'Invalid action', 3],
      [{}, '', 'Invalid action', 3],
    ];
    for (const [service, action, code, nativeCode] of cases) {
      await ScriptTest.setRecaptchaService(service);
      await recaptcha.initialize();
      const error = await expect(recaptcha.execute(action)).rejects.toThrow();
      expect({ service, action, code: error.code, domain: error.domain, nativeCode: error.nativeCode })
        .toEqual({ service, action, code, domain: 'RecaptchaErrorDomain', nativeCode });
      expect(error.message.length).toBeGreaterThan(0);
      expect(error.message).not.toBe(code);
    }
    await ScriptTest.setRecaptchaService({});
  });

  it('refuses calls that do not fit their parameters', async () => {
    const cases = [
      [() => recaptcha.initialize('key'), 'ReCaptcha.initialize: takes 0 arguments, not 1'],
      [() => recaptcha.execute(), 'argument 1 must be a string'],
      [() => recaptcha.execute(7), 'argument 1 must be a string, not a number'],
      [() => recaptcha.execute(null), 'argument 1 must be a string, not null'],
      [() => recaptcha.execute({ action: 'login' }), 'argument 1 must be a string, not an object'],
      [() => recaptcha.execute('a', 'b'), 'takes 1 arguments, not 2'],
    ];
    for (const [call, message] of cases) await expect(call()).rejects.toThrow(message);
  });
});
