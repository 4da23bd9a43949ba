// RNAirPlay: the AirPlay button the script lays out through the view-manager road, with its colours and
// its button's label; props it cannot take are refused with a log line.
const { ScriptTest } = NativeModules;

const rgba = (red, green, blue, alpha) => ({ red, green, blue, alpha });

describe('RNAirPlay', () => {
  it('declares its props to the script', () => {
    expect(UIManager.getViewManagerConfig('RNAirPlay')).toEqual({
      backgroundColor: ['UIColor'],
      hidden: ['BOOL'],
      activeIconColor: ['NSDictionary'],
      inactiveIconColor: ['NSDictionary'],
      airPlayAccessibilityLabel: ['NSString'],
    });
  });

  it('takes its colours, and a label given before the picker made its button', async () => {
    const tag = UIManager.createView('RNAirPlay', {
      activeIconColor: rgba(255, 0, 0, 1),
      inactiveIconColor: rgba(255, 255, 255, 0.5),
      airPlayAccessibilityLabel: 'Watch on a TV',
    });
    expect(await ScriptTest.airPlayButton(tag)).toEqual({
      activeTintColor: [1, 0, 0, 1],
      tintColor: [1, 1, 1, 0.5],
      prioritizesVideoDevices: true,
      button: null,  // made on the first layout
    });
    UIManager.setFrame(tag, { x: 0, y: 0, width: 44, height: 44 });
    expect((await ScriptTest.airPlayButton(tag)).button).toEqual({ accessibilityLabel: 'Watch on a TV', width: 44, height: 44 });

    UIManager.updateView(tag, { airPlayAccessibilityLabel: 'Play on Living Room', inactiveIconColor: rgba(0, 0, 255, 1) });
    const updated = await ScriptTest.airPlayButton(tag);
    expect(updated.button.accessibilityLabel).toBe('Play on Living Room');
    expect(updated.tintColor).toEqual([0, 0, 1, 1]);
    UIManager.updateView(tag, { airPlayAccessibilityLabel: null });
    expect((await ScriptTest.airPlayButton(tag)).button.accessibilityLabel).toBeNull();
  });

  it('keeps its colours when given one it cannot use, and refuses props of the wrong type', async () => {
    const tag = UIManager.createView('RNAirPlay', { activeIconColor: rgba(0, 128, 0, 1) });
    UIManager.setFrame(tag, { x: 0, y: 0, width: 30, height: 30 });
    UIManager.updateView(tag, {
      activeIconColor: { red: 255, green: 0, blue: 0 },
      inactiveIconColor: rgba('dark', 0, 0, 1),
    });
    expect(await ScriptTest.airPlayButton(tag)).toEqual({
      activeTintColor: [0, 128 / 255, 0, 1],
      tintColor: null,
      prioritizesVideoDevices: true,
      button: { accessibilityLabel: null, width: 30, height: 30 },
    });
    expect(ScriptTest.printedLines()).toContain('Error setting active color');
    expect(ScriptTest.printedLines()).toContain('Error setting inactive color');

    UIManager.updateView(tag, { airPlayAccessibilityLabel: 42, activeIconColor: 'red', inactiveIconColor: [255, 0, 0, 1], tint: 1 });
    await waitForLog('Property `airPlayAccessibilityLabel` of RNAirPlay: the value must be a string, not a number.');
    await waitForLog('Property `activeIconColor` of RNAirPlay: the value must be an object, not a string.');
    await waitForLog('Property `inactiveIconColor` of RNAirPlay: the value must be an object, not an array.');
    await waitForLog('View RNAirPlay has no property `tint`.');
    expect((await ScriptTest.airPlayButton(tag)).activeTintColor).toEqual([0, 128 / 255, 0, 1]);
  });
});
