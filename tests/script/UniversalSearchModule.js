// UniversalSearchModule: the subscription the system's TV app sees follows what the script reports.
const { UniversalSearchModule: search, ScriptTest } = NativeModules;

const PAID = 2;

describe('UniversalSearchModule', () => {
  it('registers an active subscription, with the SVOD tier when it is one, and clears an inactive one', async () => {
    const paid = { accessLevel: PAID, expiresInDistantFuture: true, tierIdentifiers: [] };
    const svod = { ...paid, tierIdentifiers: ['VELTARO SUBSCRIPTION'] };
    const steps = [[true, false, paid], [true, true, svod], [false, true, null], [true, true, svod], [false, false, null]];
    for (const [isActivated, isSVOD, expected] of steps) {
      expect(search.setIsActivated(isActivated, isSVOD)).toBeUndefined();
      await ScriptTest.flushModule('UniversalSearchModule');
      expect({ isActivated, isSVOD, seen: await ScriptTest.tvAppSubscription() })
        .toEqual({ isActivated, isSVOD, seen: expected });
    }
  });

  it('refuses calls that do not fit with a TypeError, and registers nothing', async () => {
    const cases = [
      [() => search.setIsActivated(true), 'UniversalSearchModule.setIsActivated: argument 2 must be a boolean, not null'],
      [() => search.setIsActivated(true, 'yes'), 'argument 2 must be a boolean, not a string'],
      [() => search.setIsActivated(1, true), 'argument 1 must be a boolean, not a number'],
      [() => search.setIsActivated(true, false, true), 'takes 2 arguments, not 3'],
      [() => search.setIsActivated(), 'argument 1 must be a boolean'],
    ];
    for (const [call, message] of cases) expect(call).toThrow(message);
    await ScriptTest.flushModule('UniversalSearchModule');
    expect(await ScriptTest.tvAppSubscription()).toBeNull();
  });
});
