/*
 * Holds the source of the script-side runtime: an ES5 function of (global, native) that installs
 * Promise, timers, console, event emitters, NativeModules, fetch, UIManager and AppRegistry over
 * the native functions, and returns the hooks the host calls back. Promise reactions are queued as
 * jobs. The first job or unhandled rejection since the last drain calls native.requestJobDrain
 * once; drainJobs then runs the queued jobs, reports any that throw, and warns about rejected
 * promises that still have no handler. Arguments bound for native code are first reduced by
 * plainCopy to plain data, within 64 levels and 100000 nodes.
 */
#include "platform/ScriptHost/JavaScriptPrelude.h"

namespace platform {

// When an error was raised at native.preludeFileName, describeError walks the stack to the first
// frame of another file, so the logged location points into the script rather than into the
// prelude.
const char kJavaScriptPreludeFileName[] = "[script host prelude]";

// ES5 only: the engine knows nothing newer.
const char kJavaScriptPrelude[] = R"JS((function (global, native) {
  'use strict';
  var slice = Array.prototype.slice;
  var PRELUDE = native.preludeFileName;

  function safeString(value) {
    try {
      return String(value);
    } catch (e) {
      return '[unprintable]';
    }
  }

  // "file:line: Name: message", at the first frame outside the prelude.
  function describeError(error) {
    if (!(error instanceof Error)) return 'uncaught ' + safeString(error);
    var file = error.fileName, line = error.lineNumber;
    if (file === PRELUDE && typeof error.stack === 'string') {
      var frame = /\(([^()]+):(\d+)\)/g, match;
      while ((match = frame.exec(error.stack)) !== null) {
        if (match[1] !== PRELUDE && match[1].indexOf('.c') !== match[1].length - 2) {
          file = match[1];
          line = Number(match[2]);
          break;
        }
      }
    }
    return (file || '<unknown>') + ':' + (line || 0) + ': ' + safeString(error);
  }

  // A copy made of plain data only, so that no script code runs while the native side reads it:
  // functions and undefined are left out of objects and become null in arrays. The node budget
  // bounds the copy of an object graph that shares one part many times over.
  var MAX_DEPTH = 64, MAX_NODES = 100000;

  function plainCopy(value) {
    return plain(value, { ancestors: [], nodes: 0 });
  }

  function plain(value, walk) {
    if (value === null) return null;
    var type = typeof value;
    if (type === 'boolean' || type === 'number' || type === 'string') return value;
    if (type !== 'object') return undefined;
    if (walk.ancestors.indexOf(value) !== -1) throw new TypeError('value holds a cycle');
    if (walk.ancestors.length >= MAX_DEPTH) throw new TypeError('value is nested too deeply');
    if (++walk.nodes > MAX_NODES) throw new TypeError('value is too large');
    walk.ancestors.push(value);
    try {
      return plainContainer(value, walk);
    } finally {
      walk.ancestors.pop();
    }
  }

  function plainContainer(value, walk) {
    if (typeof value.toJSON === 'function') return plain(value.toJSON(), walk);
    var copy, i;
    if (Array.isArray(value)) {
      copy = [];
      for (i = 0; i < value.length; i++) {
        var element = plain(value[i], walk);
        copy.push(element === undefined ? null : element);
      }
      return copy;
    }
    copy = {};
    var keys = Object.keys(value);
    for (i = 0; i < keys.length; i++) {
      var entry = plain(value[keys[i]], walk);
      if (entry !== undefined) copy[keys[i]] = entry;
    }
    return copy;
  }

  // Promise: settles through jobs that the host's script queue runs after the current work.
  var jobs = [];
  var drainRequested = false;
  var unhandled = [];

  function enqueueJob(job) {
    jobs.push(job);
    if (!drainRequested) {
      drainRequested = true;
      native.requestJobDrain();
    }
  }

  function drainJobs() {
    drainRequested = false;
    while (jobs.length > 0) {
      var job = jobs.shift();
      try {
        job();
      } catch (e) {
        native.reportError(e);
      }
    }
    var rejected = unhandled;
    unhandled = [];
    for (var i = 0; i < rejected.length; i++) {
      if (!rejected[i]._handled) native.warn('Possible unhandled promise rejection: ' + describeError(rejected[i]._value));
    }
  }

  function Promise(executor) {
    if (!(this instanceof Promise)) throw new TypeError('Promise must be called with new');
    if (typeof executor !== 'function') throw new TypeError('Promise executor is not a function');
    this._state = 0;
    this._value = undefined;
    this._reactions = [];
    this._handled = false;
    var self = this, done = false;
    try {
      executor(function (value) {
        if (done) return;
        done = true;
        resolvePromise(self, value);
      }, function (reason) {
        if (done) return;
        done = true;
        settle(self, 2, reason);
      });
    } catch (e) {
      if (!done) {
        done = true;
        settle(self, 2, e);
      }
    }
  }

  function resolvePromise(promise, value) {
    if (value === promise) return settle(promise, 2, new TypeError('A promise cannot resolve to itself'));
    if (value !== null && (typeof value === 'object' || typeof value === 'function')) {
      var then;
      try {
        then = value.then;
      } catch (e) {
        return settle(promise, 2, e);
      }
      if (typeof then === 'function') {
        enqueueJob(function () {
          var called = false;
          try {
            then.call(value, function (next) {
              if (called) return;
              called = true;
              resolvePromise(promise, next);
            }, function (reason) {
              if (called) return;
              called = true;
              settle(promise, 2, reason);
            });
          } catch (e) {
            if (!called) {
              called = true;
              settle(promise, 2, e);
            }
          }
        });
        return;
      }
    }
    settle(promise, 1, value);
  }

  function settle(promise, state, value) {
    if (promise._state !== 0) return;
    promise._state = state;
    promise._value = value;
    var reactions = promise._reactions;
    promise._reactions = null;
    for (var i = 0; i < reactions.length; i++) react(promise, reactions[i]);
    if (state === 2 && !promise._handled) {
      unhandled.push(promise);
      if (!drainRequested) {
        drainRequested = true;
        native.requestJobDrain();
      }
    }
  }

  function react(promise, reaction) {
    enqueueJob(function () {
      var handler = promise._state === 1 ? reaction.onFulfilled : reaction.onRejected;
      if (typeof handler !== 'function') {
        if (promise._state === 1) resolvePromise(reaction.next, promise._value);
        else settle(reaction.next, 2, promise._value);
        return;
      }
      var result;
      try {
        result = handler(promise._value);
      } catch (e) {
        settle(reaction.next, 2, e);
        return;
      }
      resolvePromise(reaction.next, result);
    });
  }

  Promise.prototype.then = function (onFulfilled, onRejected) {
    var next = new Promise(function () {});
    var reaction = { onFulfilled: onFulfilled, onRejected: onRejected, next: next };
    this._handled = true;
    if (this._state === 0) this._reactions.push(reaction);
    else react(this, reaction);
    return next;
  };
  Promise.prototype['catch'] = function (onRejected) {
    return this.then(undefined, onRejected);
  };
  Promise.prototype['finally'] = function (onFinally) {
    return this.then(function (value) {
      return Promise.resolve(onFinally()).then(function () { return value; });
    }, function (reason) {
      return Promise.resolve(onFinally()).then(function () { throw reason; });
    });
  };
  Promise.resolve = function (value) {
    if (value instanceof Promise) return value;
    return new Promise(function (resolve) { resolve(value); });
  };
  Promise.reject = function (reason) {
    return new Promise(function (resolve, reject) { reject(reason); });
  };
  Promise.all = function (items) {
    return new Promise(function (resolve, reject) {
      var list = slice.call(items), results = new Array(list.length), left = list.length;
      if (left === 0) return resolve(results);
      list.forEach(function (item, index) {
        Promise.resolve(item).then(function (value) {
          results[index] = value;
          if (--left === 0) resolve(results);
        }, reject);
      });
    });
  };
  Promise.race = function (items) {
    return new Promise(function (resolve, reject) {
      slice.call(items).forEach(function (item) { Promise.resolve(item).then(resolve, reject); });
    });
  };
  global.Promise = Promise;

  // Timers, on the host's clock.
  var timers = {};
  var nextTimerId = 1;
  function addTimer(callback, delay, args, repeats) {
    if (typeof callback !== 'function') throw new TypeError('a timer needs a function');
    var id = nextTimerId++;
    timers[id] = { callback: callback, args: args, repeats: repeats };
    native.scheduleTimer(id, Number(delay) || 0, repeats);
    return id;
  }
  function clearTimer(id) {
    if (!timers.hasOwnProperty(id)) return;
    delete timers[id];
    native.cancelTimer(Number(id));
  }
  function fireTimer(id) {
    var timer = timers[id];
    if (!timer) return;
    if (!timer.repeats) delete timers[id];
    timer.callback.apply(global, timer.args);
  }
  global.setTimeout = function (callback, delay) { return addTimer(callback, delay, slice.call(arguments, 2), false); };
  global.setInterval = function (callback, delay) { return addTimer(callback, delay, slice.call(arguments, 2), true); };
  global.clearTimeout = clearTimer;
  global.clearInterval = clearTimer;

  // Console, to standard output.
  function format(args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) {
      var value = args[i];
      if (typeof value === 'string') parts.push(value);
      else if (value instanceof Error) parts.push(safeString(value));
      else if (value !== null && typeof value === 'object') {
        try {
          parts.push(JSON.stringify(value));
        } catch (e) {
          parts.push(safeString(value));
        }
      } else parts.push(safeString(value));
    }
    return parts.join(' ');
  }
  function log() { native.print(format(arguments)); }
  global.console = { log: log, info: log, debug: log, warn: log, error: log };

  // Events: listeners by event name, as the host delivers events by name.
  var listeners = {};
  function subscribe(eventName, listener, context, onRemove) {
    if (typeof listener !== 'function') throw new TypeError('a listener must be a function');
    var list = listeners[eventName] || (listeners[eventName] = []);
    var subscription = { eventType: eventName, listener: listener, context: context, removed: false };
    subscription.remove = function () {
      if (subscription.removed) return;
      subscription.removed = true;
      var current = listeners[eventName] || [];
      var index = current.indexOf(subscription);
      if (index >= 0) current.splice(index, 1);
      if (onRemove) onRemove();
    };
    list.push(subscription);
    return subscription;
  }
  function emitEvent(eventName, hasBody, body) {
    var list = (listeners[eventName] || []).slice();
    for (var i = 0; i < list.length; i++) {
      if (list[i].removed) continue;
      try {
        if (hasBody) list[i].listener.call(list[i].context, body);
        else list[i].listener.call(list[i].context);
      } catch (e) {
        native.reportError(e);
      }
    }
  }
  function NativeEventEmitter(nativeModule) {
    this._module = nativeModule || null;
  }
  NativeEventEmitter.prototype.addListener = function (eventName, listener, context) {
    var module = this._module;
    var subscription = subscribe(eventName, listener, context, function () {
      if (module && module.removeListeners) module.removeListeners(1);
    });
    if (module && module.addListener) module.addListener(eventName);
    return subscription;
  };
  NativeEventEmitter.prototype.removeAllListeners = function (eventName) {
    (listeners[eventName] || []).slice().forEach(function (subscription) { subscription.remove(); });
  };
  NativeEventEmitter.prototype.listenerCount = function (eventName) {
    return (listeners[eventName] || []).length;
  };
  global.NativeEventEmitter = NativeEventEmitter;
  global.DeviceEventEmitter = new NativeEventEmitter(null);

  // Modules, each made on first access with its constants and methods.
  function makeMethod(moduleName, method) {
    function prepare(args) {
      var prepared = [], count = Math.max(args.length, method.parameters.length);
      for (var i = 0; i < count; i++) {
        if (method.parameters[i] === 'callback') prepared.push(args[i]);
        else {
          var value = plainCopy(args[i]);
          prepared.push(value === undefined ? null : value);
        }
      }
      return prepared;
    }
    if (method.promise) {
      return function () {
        var args = slice.call(arguments);
        return new Promise(function (resolve, reject) {
          var refusal = native.callMethod(moduleName, method.name, prepare(args), resolve, reject);
          if (refusal) reject(new TypeError(refusal));
        });
      };
    }
    return function () {
      var refusal = native.callMethod(moduleName, method.name, prepare(slice.call(arguments)));
      if (refusal) throw new TypeError(refusal);
    };
  }
  function makeModule(name) {
    var config = native.moduleConfig(name);
    var module = {};
    Object.keys(config.constants).forEach(function (key) { module[key] = config.constants[key]; });
    config.methods.forEach(function (method) { module[method.name] = makeMethod(name, method); });
    return module;
  }
  var NativeModules = {};
  native.moduleNames().forEach(function (name) {
    Object.defineProperty(NativeModules, name, {
      enumerable: true,
      configurable: true,
      get: function () {
        var module = makeModule(name);
        Object.defineProperty(NativeModules, name, { value: module, enumerable: true });
        return module;
      }
    });
  });
  global.NativeModules = NativeModules;

  // fetch over the host's network session.
  function Headers(fields) {
    this._fields = {};
    var self = this;
    if (fields instanceof Headers) fields = fields._fields;
    Object.keys(fields || {}).forEach(function (name) { self.set(name, fields[name]); });
  }
  Headers.prototype.get = function (name) {
    var key = String(name).toLowerCase();
    return this._fields.hasOwnProperty(key) ? this._fields[key] : null;
  };
  Headers.prototype.has = function (name) { return this._fields.hasOwnProperty(String(name).toLowerCase()); };
  Headers.prototype.set = function (name, value) { this._fields[String(name).toLowerCase()] = String(value); };
  Headers.prototype.forEach = function (callback, context) {
    var fields = this._fields;
    Object.keys(fields).forEach(function (name) { callback.call(context, fields[name], name); });
  };
  function Response(raw) {
    this.status = raw.status;
    this.ok = raw.status >= 200 && raw.status < 300;
    this.url = raw.url;
    this.headers = new Headers(raw.headers);
    this.bodyUsed = false;
    this._body = raw.body;
  }
  Response.prototype.text = function () {
    if (this.bodyUsed) return Promise.reject(new TypeError('Body has already been consumed.'));
    this.bodyUsed = true;
    return Promise.resolve(this._body);
  };
  Response.prototype.json = function () {
    return this.text().then(function (text) { return JSON.parse(text); });
  };
  global.Headers = Headers;
  global.Response = Response;
  global.fetch = function (input, init) {
    init = init || {};
    return new Promise(function (resolve, reject) {
      var headers = new Headers(init.headers)._fields;
      var body = init.body === undefined || init.body === null ? null : String(init.body);
      var refusal = native.fetch(String(input), String(init.method || 'GET').toUpperCase(), headers, body,
        function (raw) { resolve(new Response(raw)); },
        function (message) { reject(new TypeError(message)); });
      if (refusal) reject(new TypeError(refusal));
    });
  };

  // Views the script shows.
  global.UIManager = {
    createView: function (viewName, properties) { return native.createView(String(viewName), plainCopy(properties || {})); },
    updateView: function (tag, properties) { native.updateView(Number(tag), plainCopy(properties || {})); },
    setFrame: function (tag, frame) {
      native.setFrame(Number(tag), Number(frame.x) || 0, Number(frame.y) || 0, Number(frame.width) || 0,
                      Number(frame.height) || 0);
    },
    addChild: function (parentTag, childTag) { native.addChild(Number(parentTag), Number(childTag)); },
    removeView: function (tag) { native.removeView(Number(tag)); },
    getViewManagerConfig: function (viewName) { return native.viewManagerConfig(String(viewName)); }
  };

  // The application's root components, run by the host in its root view.
  var components = {};
  global.AppRegistry = {
    registerComponent: function (name, provider) {
      components[name] = provider;
      return name;
    },
    runApplication: function (name, parameters) {
      if (!components.hasOwnProperty(name)) throw new Error('Application "' + name + '" has not been registered.');
      var component = components[name]();
      if (typeof component !== 'function') throw new TypeError('Component "' + name + '" is not a function.');
      component(parameters);
    }
  };

  // The rejection a module's reject block gives: an Error with the module's code.
  function makeRejection(code, message, nativeError) {
    var text = message !== null ? message : (nativeError && nativeError.message) || 'Unknown error';
    var error = new Error(text);
    error.code = code !== null ? code : 'EUNSPECIFIED';
    if (nativeError) {
      error.domain = nativeError.domain;
      error.nativeCode = nativeError.code;
      error.userInfo = nativeError.userInfo;
    }
    return error;
  }

  return {
    describeError: describeError,
    drainJobs: drainJobs,
    fireTimer: fireTimer,
    emitEvent: emitEvent,
    makeRejection: makeRejection,
    runApplication: function (name, parameters) { global.AppRegistry.runApplication(name, parameters); }
  };
}))JS";

}  // namespace platform
