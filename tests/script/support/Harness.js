// The script tests' own describe / it / expect, run before each test file. Tests may be async; each
// has a time limit (5 s unless it gives one). The report goes to standard output through the
// runner's ScriptTest module, which ends the run.
(function (global) {
  'use strict';
  const runner = NativeModules.ScriptTest;
  const tests = [];
  const names = [];

  global.describe = (name, body) => {
    names.push(name);
    try {
      body();
    } finally {
      names.pop();
    }
  };
  global.it = (name, body, { timeout = 5000 } = {}) => {
    tests.push({ name: [...names, name].join(' › '), body, timeout });
  };

  const show = (value) => {
    if (value instanceof Error) return `${value.name}: ${value.message}`;
    if (typeof value === 'function') return `[function ${value.name}]`;
    if (value instanceof Uint8Array) return `Uint8Array [${value.join(', ')}]`;
    try {
      return JSON.stringify(value) ?? String(value);
    } catch {
      return String(value);
    }
  };

  const deepEqual = (a, b) => {
    if (Object.is(a, b)) return true;
    if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
    if (Array.isArray(a) !== Array.isArray(b) || Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
    const keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    return keys.every((key) => Object.hasOwn(b, key) && deepEqual(a[key], b[key]));
  };

  // A text or pattern that an error (or its message) must match.
  const matches = (error, expected) => {
    if (expected === undefined) return true;
    const message = error instanceof Error ? error.message : String(error);
    if (expected instanceof RegExp) return expected.test(message);
    if (typeof expected === 'function') return error instanceof expected;
    return message.includes(expected);
  };

  const matchers = (actual, negated) => {
    const check = (passed, description) => {
      if (passed === negated) throw new Error(`expected ${show(actual)} ${negated ? 'not ' : ''}${description}`);
    };
    return {
      toBe: (expected) => check(Object.is(actual, expected), `to be ${show(expected)}`),
      toEqual: (expected) => check(deepEqual(actual, expected), `to equal ${show(expected)}`),
      toBeTruthy: () => check(Boolean(actual), 'to be truthy'),
      toBeFalsy: () => check(!actual, 'to be falsy'),
      toBeNull: () => check(actual === null, 'to be null'),
      toBeUndefined: () => check(actual === undefined, 'to be undefined'),
      toBeInstanceOf: (type) => check(actual instanceof type, `to be an instance of ${type.name}`),
      toBeGreaterThan: (limit) => check(actual > limit, `to be greater than ${limit}`),
      toContain: (item) => check(actual?.includes?.(item) === true, `to contain ${show(item)}`),
      toMatch: (pattern) => check(pattern.test(String(actual)), `to match ${pattern}`),
      toHaveLength: (length) => check(actual?.length === length, `to have length ${length}`),
      toThrow: (expected) => {
        let thrown;
        let threw = false;
        try {
          actual();
        } catch (error) {
          thrown = error;
          threw = true;
        }
        check(threw && matches(thrown, expected), `to throw ${show(expected ?? 'an error')} (it ${threw ? `threw ${show(thrown)}` : 'returned'})`);
      },
    };
  };

  global.expect = (actual) => {
    const positive = matchers(actual, false);
    positive.not = matchers(actual, true);
    // expect(promise).rejects.toThrow(...) / .resolves.toEqual(...)
    positive.rejects = {
      toThrow: async (expected) => {
        try {
          const value = await actual;
          throw new Error(`expected a rejection, got ${show(value)}`, { cause: 'resolved' });
        } catch (error) {
          if (error?.cause === 'resolved') throw error;
          if (!matches(error, expected)) throw new Error(`expected a rejection matching ${show(expected)}, got ${show(error)}`);
          return error;
        }
      },
    };
    positive.resolves = new Proxy({}, {
      get: (target, name) => async (...args) => matchers(await actual, false)[name](...args),
    });
    return positive;
  };

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // Settles as promise does, or rejects after ms with what it waited for.
  // Time limits stretch in sanitizer builds, which run several times slower.
  const slowdown = runner.slowdown ?? 1;

  global.withTimeout = (promise, limit, what = 'a promise') => {
    const ms = limit * slowdown;
    let timer;
    const expired = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
    });
    return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
  };

  // Waits until condition() (which may be async) holds.
  global.waitFor = async (condition, { timeout = 2000, interval = 10, what = 'a condition' } = {}) => {
    const deadline = Date.now() + timeout * slowdown;
    for (;;) {
      if (await condition()) return;
      if (Date.now() > deadline) throw new Error(`timed out after ${timeout * slowdown} ms waiting for ${what}`);
      await sleep(interval);
    }
  };

  // Every event of a name from an emitter, in order, while the recording lives.
  global.recordEvents = (emitter, eventName) => {
    const events = [];
    const subscription = emitter.addListener(eventName, (body) => events.push(body));
    events.stop = () => subscription.remove();
    events.next = (count = 1, timeout = 2000) =>
      waitFor(() => events.length >= count, { timeout, what: `${count} ${eventName} event(s)` }).then(() => events);
    return events;
  };

  // Whether a system log line contains text, waiting for it to come.
  global.waitForLog = (text, timeout = 2000) =>
    waitFor(() => runner.systemLog().some((line) => line.includes(text)), { timeout, what: `the log line "${text}"` });

  const runAll = async () => {
    let passed = 0;
    let failed = 0;
    for (const test of tests) {
      try {
        await withTimeout(Promise.resolve().then(test.body), test.timeout, `"${test.name}"`);
        passed++;
        runner.report(`ok - ${test.name}`);
      } catch (error) {
        failed++;
        const stack = error instanceof Error && error.stack ? `\n    ${error.stack.split('\n').join('\n    ')}` : '';
        runner.report(`not ok - ${test.name}: ${show(error)}${stack}`);
      }
    }
    runner.report(`${passed} passed, ${failed} failed`);
    runner.finish(passed, failed);
  };

  // The app's root component: runs the tests the file declared.
  AppRegistry.registerComponent('qel', () => () => {
    runAll();
  });
})(globalThis);
