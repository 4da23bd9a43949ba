// The script side of the host: a function of (global, native) that installs the globals a bundle
// sees (NativeModules, NativeEventEmitter, timers, console, fetch, UIManager, AppRegistry) over the
// runtime's native functions, and answers with the hooks the runtime calls back.
(function (global, native) {
  'use strict';
  const PRELUDE = native.preludeFileName;

  const safeString = (value) => {
    try {
      return String(value);
    } catch {
      return '[unprintable]';
    }
  };

  // "fn@file:line:column", "global code@file:line:column" or "[native code]".
  const parseFrame = (frame) => {
    const match = /^(?:(.*)@)?(.+):(\d+):(\d+)$/.exec(frame);
    return match ? { name: match[1] || '<anonymous>', file: match[2], line: Number(match[3]), column: match[4] } : null;
  };

  // "file:line: Name: message", at the first frame outside the host, then the script's stack.
  const describeError = (error) => {
    if (!(error instanceof Error)) return `uncaught ${safeString(error)}`;
    const frames = typeof error.stack === 'string' ? error.stack.split('\n').filter((frame) => frame) : [];
    const scriptFrames = frames.map(parseFrame).filter((frame) => frame && frame.file !== PRELUDE);
    let file = error.sourceURL;
    let line = error.line;
    if (file === PRELUDE || file === undefined) {
      file = scriptFrames[0]?.file;
      line = scriptFrames[0]?.line;
    }
    const stack = scriptFrames.map(({ name, file, line, column }) => `\n    at ${name} (${file}:${line}:${column})`).join('');
    return `${file ?? '<unknown>'}:${line ?? 0}: ${safeString(error)}${stack}`;
  };

  // Timers, on the host's clock.
  const timers = new Map();
  let nextTimerId = 1;
  const addTimer = (callback, delay, args, repeats) => {
    if (typeof callback !== 'function') throw new TypeError('a timer needs a function');
    const id = nextTimerId++;
    timers.set(id, { callback, args, repeats });
    native.scheduleTimer(id, Number(delay) || 0, repeats);
    return id;
  };
  const clearTimer = (id) => {
    if (!timers.delete(id)) return;
    native.cancelTimer(id);
  };
  const fireTimer = (id) => {
    const timer = timers.get(id);
    if (!timer) return;
    if (!timer.repeats) timers.delete(id);
    timer.callback.apply(global, timer.args);
  };
  global.setTimeout = (callback, delay, ...args) => addTimer(callback, delay, args, false);
  global.setInterval = (callback, delay, ...args) => addTimer(callback, delay, args, true);
  global.clearTimeout = clearTimer;
  global.clearInterval = clearTimer;
  if (typeof global.queueMicrotask !== 'function') {
    global.queueMicrotask = (callback) => {
      Promise.resolve().then(() => callback()).catch((error) => native.reportError(error));
    };
  }

  // Console, to standard output.
  const format = (args) => args.map((value) => {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return safeString(value);
    if (value !== null && typeof value === 'object') {
      try {
        return JSON.stringify(value);
      } catch {
        return safeString(value);
      }
    }
    return safeString(value);
  }).join(' ');
  const log = (...args) => native.print(format(args));
  global.console = { log, info: log, debug: log, warn: log, error: log };

  // Events: listeners by event name, as the host delivers events by name.
  const listeners = new Map();
  const subscribe = (eventName, listener, context, onRemove) => {
    if (typeof listener !== 'function') throw new TypeError('a listener must be a function');
    if (!listeners.has(eventName)) listeners.set(eventName, []);
    const subscription = {
      eventType: eventName,
      listener,
      context,
      removed: false,
      remove() {
        if (subscription.removed) return;
        subscription.removed = true;
        const current = listeners.get(eventName) ?? [];
        const index = current.indexOf(subscription);
        if (index >= 0) current.splice(index, 1);
        if (onRemove) onRemove();
      },
    };
    listeners.get(eventName).push(subscription);
    return subscription;
  };
  const emitEvent = (eventName, hasBody, body) => {
    const list = listeners.get(eventName);
    if (!list) return;
    for (const subscription of list.slice()) {
      if (subscription.removed) continue;
      try {
        if (hasBody) subscription.listener.call(subscription.context, body);
        else subscription.listener.call(subscription.context);
      } catch (error) {
        native.reportError(error);
      }
    }
  };
  class NativeEventEmitter {
    constructor(nativeModule) {
      this._module = nativeModule ?? null;
    }
    addListener(eventName, listener, context) {
      const module = this._module;
      const subscription = subscribe(eventName, listener, context, () => {
        if (module?.removeListeners) module.removeListeners(1);
      });
      if (module?.addListener) module.addListener(eventName);
      return subscription;
    }
    removeAllListeners(eventName) {
      for (const subscription of (listeners.get(eventName) ?? []).slice()) subscription.remove();
    }
    listenerCount(eventName) {
      return (listeners.get(eventName) ?? []).length;
    }
  }
  global.NativeEventEmitter = NativeEventEmitter;
  global.DeviceEventEmitter = new NativeEventEmitter(null);

  // The resolve and reject functions of the promises native code still has to answer, two entries a
  // slot. Native code chooses a call's slot, returns it, and answers it through settlePromise once this
  // turn is over; it frees the slot then.
  const pendingPromises = [];
  const PromiseConstructor = Promise;
  // outcome: 1 resolves, 2 rejects, 0 only lets go of an unanswered promise.
  const settlePromise = (slot, outcome, value) => {
    const settle = pendingPromises[2 * slot + outcome - 1];
    pendingPromises[2 * slot] = undefined;
    pendingPromises[2 * slot + 1] = undefined;
    if (outcome !== 0) settle(value);
  };
  // A promise method's function: a refusal the native side throws rejects the promise. One executor
  // serves every call, and the arguments are passed on without a rest array for the usual counts: a
  // call of a promise method costs little more than a synchronous one.
  let capturedResolve, capturedReject;
  const capture = (resolve, reject) => {
    capturedResolve = resolve;
    capturedReject = reject;
  };
  const promiseMethod = (call) => function () {
    let slot;
    try {
      switch (arguments.length) {
        case 0: slot = call(); break;
        case 1: slot = call(arguments[0]); break;
        case 2: slot = call(arguments[0], arguments[1]); break;
        case 3: slot = call(arguments[0], arguments[1], arguments[2]); break;
        default: slot = call(...arguments);
      }
    } catch (refusal) {
      return PromiseConstructor.reject(refusal);
    }
    const promise = new PromiseConstructor(capture);
    pendingPromises[2 * slot] = capturedResolve;
    pendingPromises[2 * slot + 1] = capturedReject;
    return promise;
  };

  // Modules, each made on first access with its constants and methods. The native side checks the
  // arguments, answers a promise method through its slot and a synchronous one with its value.
  const makeModule = (name) => {
    const config = native.moduleConfig(name);
    const module = { ...config.constants };
    for (const method of config.methods) {
      module[method.name] = method.promise ? promiseMethod(method.function) : method.function;
    }
    return module;
  };
  const NativeModules = {};
  for (const name of native.moduleNames()) {
    Object.defineProperty(NativeModules, name, {
      enumerable: true,
      configurable: true,
      get() {
        const module = makeModule(name);
        Object.defineProperty(NativeModules, name, { value: module, enumerable: true });
        return module;
      },
    });
  }
  global.NativeModules = NativeModules;

  // fetch over the host's network session.
  class Headers {
    constructor(fields) {
      this._fields = new Map();
      const entries = fields instanceof Headers ? fields._fields.entries() : Object.entries(fields ?? {});
      for (const [name, value] of entries) this.set(name, value);
    }
    get(name) {
      return this._fields.get(String(name).toLowerCase()) ?? null;
    }
    has(name) {
      return this._fields.has(String(name).toLowerCase());
    }
    set(name, value) {
      this._fields.set(String(name).toLowerCase(), String(value));
    }
    forEach(callback, context) {
      for (const [name, value] of this._fields) callback.call(context, value, name);
    }
    toObject() {
      return Object.fromEntries(this._fields);
    }
  }
  class Response {
    constructor(raw) {
      this.status = raw.status;
      this.ok = raw.status >= 200 && raw.status < 300;
      this.url = raw.url;
      this.headers = new Headers(raw.headers);
      this.bodyUsed = false;
      this._body = raw.body;
    }
    async text() {
      if (this.bodyUsed) throw new TypeError('Body has already been consumed.');
      this.bodyUsed = true;
      return this._body;
    }
    async json() {
      return JSON.parse(await this.text());
    }
  }
  global.Headers = Headers;
  global.Response = Response;
  global.fetch = (input, init = {}) => new Promise((resolve, reject) => {
    const headers = new Headers(init.headers).toObject();
    const body = init.body === undefined || init.body === null ? null : String(init.body);
    const refusal = native.fetch(String(input), String(init.method ?? 'GET').toUpperCase(), headers, body,
      (raw) => resolve(new Response(raw)),
      (message) => reject(new TypeError(message)));
    if (refusal) reject(new TypeError(refusal));
  });

  // Views the script shows.
  global.UIManager = {
    createView: (viewName, properties) => native.createView(String(viewName), properties ?? {}),
    updateView: (tag, properties) => native.updateView(Number(tag), properties ?? {}),
    setFrame: (tag, frame) => native.setFrame(Number(tag), Number(frame.x) || 0, Number(frame.y) || 0,
      Number(frame.width) || 0, Number(frame.height) || 0),
    addChild: (parentTag, childTag) => native.addChild(Number(parentTag), Number(childTag)),
    removeView: (tag) => native.removeView(Number(tag)),
    getViewManagerConfig: (viewName) => native.viewManagerConfig(String(viewName)),
  };

  // The application's root components, run by the host in its root view.
  const components = new Map();
  global.AppRegistry = {
    registerComponent(name, provider) {
      components.set(name, provider);
      return name;
    },
    runApplication(name, parameters) {
      if (!components.has(name)) throw new Error(`Application "${name}" has not been registered.`);
      const component = components.get(name)();
      if (typeof component !== 'function') throw new TypeError(`Component "${name}" is not a function.`);
      component(parameters);
    },
  };

  // The rejection a module's reject block gives: an Error with the module's code.
  const makeRejection = (code, message, nativeError) => {
    const error = new Error(message ?? nativeError?.message ?? 'Unknown error');
    error.code = code ?? 'EUNSPECIFIED';
    if (nativeError) {
      error.domain = nativeError.domain;
      error.nativeCode = nativeError.code;
      error.userInfo = nativeError.userInfo;
    }
    return error;
  };

  return {
    describeError,
    fireTimer,
    emitEvent,
    makeRejection,
    settlePromise,
    makeTypeError: (message) => new TypeError(message),
    ownKeys: Object.keys,
    functionPrototype: Function.prototype,
    defineEntry: (object, key, value) => {
      Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });
    },
    runApplication: (name, parameters) => global.AppRegistry.runApplication(name, parameters),
  };
})
