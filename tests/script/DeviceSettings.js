// DeviceSettings on the default simulated device.
const { DeviceSettings } = NativeModules;

describe('DeviceSettings', () => {
  it('answers the fixed rating restrictions', async () => {
    expect(await DeviceSettings.getRatingRestrictions()).toEqual({ movieRating: 21, tvRating: 21 });
  });

  it('answers the three accessibility settings as booleans', async () => {
    const settings = await DeviceSettings.getAccessibilitySettings();
    expect(Object.keys(settings).sort()).toEqual(
      ['isAutoPlayPreviewEnabled', 'isClosedCaptionEnabled', 'isReducedMotionEnabled']);
    for (const value of Object.values(settings)) expect(typeof value).toBe('boolean');
  });

  it('answers the memory footprint in bytes', async () => {
    const bytes = await DeviceSettings.getMemoryFootprint();
    expect(Number.isInteger(bytes)).toBe(true);
    expect(bytes).toBeGreaterThan(0);
  });

  it('rejects extra arguments with a TypeError and stays usable', async () => {
    for (const method of ['getRatingRestrictions', 'getAccessibilitySettings', 'getMemoryFootprint']) {
      await expect(DeviceSettings[method]('extra')).rejects.toThrow(`DeviceSettings.${method}: takes 0 arguments, not 1`);
      await expect(DeviceSettings[method](() => {})).rejects.toThrow(TypeError);
    }
    expect(await DeviceSettings.getRatingRestrictions()).toEqual({ movieRating: 21, tvRating: 21 });
  });
});
