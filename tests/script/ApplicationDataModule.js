// ApplicationDataModule: the advertising identifier with the attribution details that the endpoint in
// the app's Info answers (served on loopback here), the tracking status, the launch time and the
// ad-network conversion value.
const { ApplicationDataModule: data, ScriptTest } = NativeModules;

const DETAILS = { 'Version3.1': { 'iad-attribution': 'true', 'iad-campaign-id': 1234, 'iad-keyword': 'thrillers' } };
const EXTRA = { 'iosiad.iad-attribution': 'true', 'iosiad.iad-campaign-id': 1234, 'iosiad.iad-keyword': 'thrillers' };

// A device of version whose app names the loopback endpoint, answering status and body; the
// advertising world at its defaults, changed by advertising.
const attributionWorld = async ({ version = '14.2', status = 200, body = JSON.stringify(DETAILS), advertising = {} } = {}) => {
  await ScriptTest.setSystemVersion(version);
  await ScriptTest.setInfoEntry('AttributionEndpoint', `${ScriptTest.baseURL}attribution`);
  await ScriptTest.serve('POST', '/attribution', status, body);
  await ScriptTest.setAdvertising(advertising);
  return ScriptTest.advertisingFacts();
};
const attributionRequests = () => ScriptTest.serverRequests('/attribution');

describe('ApplicationDataModule', () => {
  it('carries the advertising id and the attribution details the endpoint answers for the install token', async () => {
    const { advertisingId, attributionToken } = await attributionWorld();
    expect(await data.getMarketingData()).toEqual({ advertisingId, extraAdData: EXTRA });
    const [request] = await attributionRequests();
    expect(request).toEqual({ method: 'POST', body: attributionToken, contentType: 'text/plain' });

    await attributionWorld({ advertising: { advertisingTracking: false } });
    expect(await data.getMarketingData()).toEqual({ extraAdData: EXTRA });
  });

  it('resolves the advertising id alone when the attribution fails', async () => {
    const oversized = JSON.stringify({ 'Version3.1': { padding: 'x'.repeat(100000) } });
    const cases = [
      ['server error', 500, JSON.stringify(DETAILS)],
      ['not JSON', 200, '<html>'],
      ['empty details', 200, '{}'],
      ['no Version3.1', 200, JSON.stringify({ 'Version3.0': { 'iad-attribution': 'true' } })],
      ['Version3.1 not an object', 200, JSON.stringify({ 'Version3.1': ['iad-attribution'] })],
      ['oversized answer', 200, oversized],
    ];
    for (const [name, status, body] of cases) {
      const { advertisingId } = await attributionWorld({ status, body });
      const before = (await attributionRequests()).length;
      expect({ name, data: await data.getMarketingData() }).toEqual({ name, data: { advertisingId } });
      expect((await attributionRequests()).length).toBe(before + 1);
    }
  });

  it('asks nothing without a token or an endpoint, and logs no token', async () => {
    const noToken = await attributionWorld({ advertising: { attributionToken: null } });
    let before = (await attributionRequests()).length;
    expect(await data.getMarketingData()).toEqual({ advertisingId: noToken.advertisingId });
    expect((await attributionRequests()).length).toBe(before);

    const { advertisingId, attributionToken } = await attributionWorld();
    await ScriptTest.setInfoEntry('AttributionEndpoint', null);
    before = (await attributionRequests()).length;
    expect(await data.getMarketingData()).toEqual({ advertisingId });
    expect((await attributionRequests()).length).toBe(before);
    await waitForLog('No attribution endpoint is set.');

    // An endpoint where nobody answers.
    await ScriptTest.setInfoEntry('AttributionEndpoint', 'http://127.0.0.1:1/attribution');
    expect(await data.getMarketingData()).toEqual({ advertisingId });
    await waitForLog('The attribution request failed: ');
    expect(ScriptTest.systemLog().join('\n')).not.toContain(attributionToken);
  });

  it('is null from system 14.3 on, without asking the endpoint', async () => {
    await attributionWorld({ version: '14.3' });
    const before = (await attributionRequests()).length;
    expect(await data.getMarketingData()).toBeNull();
    expect((await attributionRequests()).length).toBe(before);
  });

  it('answers the tracking status from transparency from 14.3 on and from the advertising setting before', async () => {
    const cases = [
      ['17.4', 'notDetermined', true, 'NOT_DETERMINED'],
      ['17.4', 'restricted', true, 'RESTRICTED'],
      ['14.3', 'denied', true, 'DENIED'],
      ['14.3', 'authorized', false, 'AUTHORIZED'],
      ['14.2', 'denied', true, 'AUTHORIZED'],
      ['12.4', 'authorized', false, 'DENIED'],
    ];
    for (const [version, trackingStatus, advertisingTracking, expected] of cases) {
      await attributionWorld({ version, advertising: { trackingStatus, advertisingTracking } });
      expect({ version, trackingStatus, advertisingTracking, status: await data.getTrackingAuthorizationStatus() })
        .toEqual({ version, trackingStatus, advertisingTracking, status: expected });
    }
  });

  it('follows the answer the user gives when asked to allow tracking', async () => {
    await attributionWorld({ version: '17.4', advertising: { trackingAnswer: 'denied' } });
    expect(await data.getTrackingAuthorizationStatus()).toBe('NOT_DETERMINED');
    expect(await ScriptTest.askForTracking()).toBe('denied');
    expect(await data.getTrackingAuthorizationStatus()).toBe('DENIED');
  });

  it('answers the launch time in milliseconds', async () => {
    const bootTime = await data.getBootTime();
    expect(typeof bootTime).toBe('number');
    expect(bootTime).toBeGreaterThan(Date.now() - 60000);
    expect(Date.now() + 1).toBeGreaterThan(bootTime);
    expect(await data.getBootTime()).toBe(bootTime);
  });

  it('hands over conversion values from 1 to 63 and rejects the others', async () => {
    await attributionWorld({ version: '17.4' });
    for (const refused of [0, 64, -1]) {
      const error = await expect(data.updatePostbackConversionValue(refused)).rejects.toThrow(
        `Conversion value must be >0 && <64, got ${refused}`);
      expect(error.code).toBe('');
    }
    expect(await data.updatePostbackConversionValue(1)).toBe(true);
    expect(await data.updatePostbackConversionValue(63)).toBe(true);
    await waitFor(async () => (await ScriptTest.advertisingFacts()).conversionValues.length === 2);
    expect((await ScriptTest.advertisingFacts()).conversionValues).toEqual([1, 63]);
  });

  it('logs a conversion value the system refuses, and hands none over before system 14', async () => {
    await attributionWorld({ version: '17.4', advertising: { conversionValueRefused: true } });
    expect(await data.updatePostbackConversionValue(7)).toBe(true);
    await waitForLog('The conversion value 7 was refused: ');

    await attributionWorld({ version: '13.7' });
    expect(await data.updatePostbackConversionValue(7)).toBe(true);
    await ScriptTest.flushModule('ApplicationDataModule');
    expect((await ScriptTest.advertisingFacts()).conversionValues).toEqual([]);
  });

  it('refuses calls that do not fit their parameters', async () => {
    await attributionWorld({ version: '17.4' });
    const cases = [
      [() => data.getMarketingData(1), 'ApplicationDataModule.getMarketingData: takes 0 arguments, not 1'],
      [() => data.getTrackingAuthorizationStatus(null), 'takes 0 arguments, not 1'],
      [() => data.getBootTime('now'), 'takes 0 arguments, not 1'],
      [() => data.updatePostbackConversionValue(), 'argument 1 must be'],
      [() => data.updatePostbackConversionValue('7'), 'argument 1 must be'],
      [() => data.updatePostbackConversionValue(7.5), 'argument 1 must be'],
      [() => data.updatePostbackConversionValue(7, 8), 'takes 1 arguments, not 2'],
    ];
    for (const [call, message] of cases) await expect(call()).rejects.toThrow(message);
    expect((await ScriptTest.advertisingFacts()).conversionValues).toEqual([]);
  });
});
