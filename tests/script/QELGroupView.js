// QELGroupView: the script's views as an assistive technology reads them: the group's container type
// and its reversed reading order; the host's scroll views do not keep their children together.
const { ScriptTest } = NativeModules;

const CONTAINER = { none: 0, table: 1, list: 2, landmark: 3, group: 4 };

// A view of component under parent, at frame.
const place = (component, properties, [x, y, width, height], parent) => {
  const tag = UIManager.createView(component, properties);
  UIManager.setFrame(tag, { x, y, width, height });
  UIManager.addChild(parent, tag);
  return tag;
};

// A fresh screen-sized container on the root view, removed after body.
const onScreen = async (body) => {
  const screen = place('View', {}, [0, 0, 390, 844], await ScriptTest.rootViewTag());
  try {
    await body(screen);
  } finally {
    UIManager.removeView(screen);
  }
};

// Rows of 100 x 40 at the left of parent, top to bottom.
const rows = (parent, count) => Array.from({ length: count }, (_, i) => place('View', {}, [0, 50 * i, 100, 40], parent));

describe('QELGroupView', () => {
  it('is a view component with its two accessibility properties', () => {
    expect(UIManager.getViewManagerConfig('QELGroupView')).toEqual({
      backgroundColor: ['UIColor'],
      hidden: ['BOOL'],
      accessibilityContainer: ['UIAccessibilityAccessibilityContainerType', '__custom__'],
      reverseAccessibilityOrder: ['BOOL', '__custom__'],
    });
  });

  it('takes its container type by name or number; a group is a list before system 13; anything else is none', async () => {
    await onScreen(async (screen) => {
      const group = place('QELGroupView', { accessibilityContainer: 'landmark' }, [0, 0, 390, 400], screen);
      expect((await ScriptTest.accessibilityOf(group, [])).containerType).toBe(CONTAINER.landmark);
      const cases = [
        ['17.4', 'table', CONTAINER.table],
        ['17.4', 'list', CONTAINER.list],
        ['17.4', 'group', CONTAINER.group],
        ['13.0', 4, CONTAINER.group],
        ['12.4', 'group', CONTAINER.list],
        ['17.4', 'carousel', CONTAINER.none],
        ['17.4', true, CONTAINER.none],
        ['17.4', { type: 'table' }, CONTAINER.none],
        ['17.4', ['table'], CONTAINER.none],
        ['17.4', 'landmark', CONTAINER.landmark],
        ['17.4', null, CONTAINER.none],
      ];
      try {
        for (const [version, value, expected] of cases) {
          await ScriptTest.setSystemVersion(version);
          UIManager.updateView(group, { accessibilityContainer: value });
          const { containerType } = await ScriptTest.accessibilityOf(group, []);
          expect({ version, value, containerType }).toEqual({ version, value, containerType: expected });
        }
      } finally {
        await ScriptTest.setSystemVersion('17.4');
      }
    });
  });

  it('is read from its last child to its first while the order is reversed, until turned off or reset', async () => {
    await onScreen(async (screen) => {
      const group = place('QELGroupView', { reverseAccessibilityOrder: true }, [0, 0, 390, 400], screen);
      const [a, b, c] = rows(group, 3);
      const after = place('View', {}, [0, 500, 100, 40], screen);
      const readingOrder = async () => (await ScriptTest.accessibilityOf(screen, [a, b, c, after])).readingOrder;
      expect(await readingOrder()).toEqual([c, b, a, after]);

      const steps = [[false, [a, b, c, after]], ['yes', [c, b, a, after]], [0, [a, b, c, after]], [1, [c, b, a, after]],
        [null, [a, b, c, after]]];
      for (const [value, expected] of steps) {
        UIManager.updateView(group, { reverseAccessibilityOrder: value });
        expect({ value, order: await readingOrder() }).toEqual({ value, order: expected });
      }
    });
  });

  it("reads the host's scroll view by position among the rest of the screen", async () => {
    await onScreen(async (screen) => {
      // Two columns of two rows each: the left one is the host's scroll view.
      const scroll = place('ScrollView', {}, [0, 0, 150, 200], screen);
      const [one, three] = [place('View', {}, [0, 0, 100, 40], scroll), place('View', {}, [0, 100, 100, 40], scroll)];
      const column = place('View', {}, [200, 0, 150, 200], screen);
      const [two, four] = [place('View', {}, [0, 0, 100, 40], column), place('View', {}, [0, 100, 100, 40], column)];

      expect((await ScriptTest.accessibilityOf(scroll, [])).groupsChildren).toBe(false);
      expect((await ScriptTest.accessibilityOf(screen, [one, two, three, four])).readingOrder).toEqual([one, two, three, four]);
    });
  });

  it('logs a property it does not have, and keeps the ones it has', async () => {
    await onScreen(async (screen) => {
      const group = place('QELGroupView', { accessibilityContainer: 'list', reverse: true }, [0, 0, 390, 400], screen);
      await waitForLog('View QELGroupView has no property `reverse`.');
      // Without children it is one element itself.
      expect(await ScriptTest.accessibilityOf(group, [group])).toEqual({
        containerType: CONTAINER.list, groupsChildren: false, readingOrder: [group],
      });
    });
  });
});
