// Runs in the page's own world before its scripts. Every instance's engine keeps an origin's
// IndexedDB databases and Cache Storage in the same files, and two engines on one file neither wait
// for each other nor tell each other's pages of a version change. So the instances take turns per
// site: before the page's first use of either, the program's world of the document
// (database_lease.js) asks the program for the site's lease, and the page's call waits until this
// instance holds it. Once held, it stays with the instance until the window leaves the site.
//
// A call that has to wait behaves as the engine's would for the uses that pages and their
// libraries make of it: indexedDB.open and deleteDatabase return at once a request of ours
// (`instanceof IDBOpenDBRequest`, on* properties and listeners, result, error, readyState,
// source, transaction) that says `blocked` once, as when another tab holds the database open,
// then runs the engine's call and passes on its events with the engine's database as
// `event.target.result`. The methods that answer with a promise (indexedDB.databases, the methods
// of `caches`) answer once the lease is held. A page that goes round all this can only harm its
// own site's data.
(() => {
  const { apply, defineProperty } = Reflect;
  const describe = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const unlisten = EventTarget.prototype.removeEventListener;
  const Message = CustomEvent;
  const PromiseOf = Promise;
  const tell = (type) => apply(dispatch, window, [new Message(type)]);
  const origin = window.origin;
  if (!/^https?:/.test(origin)) return;  // storage of no site of the web: nothing is shared

  // Whether this document may use the databases: once the lease came, for the document's life.
  let leased = false;
  let asked = false;
  const waiting = [];  // what runs once the lease is held, with whether the program had to wait
  let delayed = false;
  apply(listen, window, ['quorvane-database-lease-waiting', () => { delayed = true; }, true]);
  apply(listen, window, [
    'quorvane-database-lease-held',
    () => {
      if (leased) return;
      leased = true;
      for (const run of waiting.splice(0)) run();
    },
    true,
  ]);
  const whenLeased = (run) => {
    if (leased) return run();
    waiting.push(run);
    if (!asked) {
      asked = true;
      tell('quorvane-database-lease-ask');
    }
  };
  const leasedPromise = () => new PromiseOf((resolve) => whenLeased(resolve));

  // Wraps the function at owner[name], keeping its name, length and source text as the engine's.
  const wrap = (owner, name, hook) => {
    const descriptor = describe(owner, name);
    if (!descriptor || typeof descriptor.value !== 'function') return;
    descriptor.value = new Proxy(descriptor.value, { apply: hook });
    define(owner, name, descriptor);
  };

  if (typeof IDBFactory === 'function' && typeof IDBOpenDBRequest === 'function') {
    const factory = IDBFactory.prototype;
    let engineFactory = null;
    try {
      engineFactory = window.indexedDB;
    } catch (error) {
      // a document the engine gives no databases
    }
    // The name, converted as the engine converts it.
    const nameOf = (name) => {
      if (typeof name === 'symbol') throw new TypeError('Cannot convert a symbol to a string');
      return String(name);
    };
    const Request = IDBOpenDBRequest;
    const VersionChange = IDBVersionChangeEvent;
    const Exception = DOMException;
    const kTypes = ['success', 'error', 'upgradeneeded', 'blocked'];
    const MaxVersion = Number.MAX_SAFE_INTEGER;

    // The engine checks its arguments before it returns a request; so do we, as it does.
    const checkVersion = (version) => {
      const number = Number(version);
      if (!Number.isFinite(number)) throw new TypeError('Value ' + number + ' is outside the range [1, ' + MaxVersion + ']');
      const whole = Math.trunc(number);
      if (whole < 1 || whole > MaxVersion) throw new TypeError('Value ' + whole + ' is outside the range [1, ' + MaxVersion + ']');
      return whole;
    };

    // A request that stands in for the engine's until the lease is held. It is an EventTarget of
    // the engine's, given the request's prototype, with properties of its own over the
    // prototype's getters, which would refuse it.
    const standIn = (source, start, blockedNewVersion) => {
      const request = new EventTarget();
      Object.setPrototypeOf(request, Request.prototype);
      let real = null;
      const handlers = {};
      const own = (name, get) => defineProperty(request, name, { get, configurable: true, enumerable: true });
      own('readyState', () => (real ? real.readyState : 'pending'));
      own('source', () => null);
      own('transaction', () => (real ? real.transaction : null));
      own('result', () => {
        if (real) return real.result;
        throw new Exception("Failed to read the 'result' property from 'IDBRequest': The request has not finished.", 'InvalidStateError');
      });
      own('error', () => {
        if (real) return real.error;
        throw new Exception("Failed to read the 'error' property from 'IDBRequest': The request has not finished.", 'InvalidStateError');
      });
      // An on* handler takes its place among the listeners when it is set, and leaves it when it
      // is cleared, as the engine's do.
      for (const type of kTypes) {
        const call = function (event) {
          const handler = handlers[type];
          if (typeof handler === 'function') apply(handler, this, [event]);
        };
        defineProperty(request, 'on' + type, {
          get: () => handlers[type] || null,
          set: (handler) => {
            const callable = typeof handler === 'function' || (handler !== null && typeof handler === 'object');
            if (callable && !handlers[type]) apply(listen, request, [type, call]);
            if (!callable && handlers[type]) apply(unlisten, request, [type, call]);
            handlers[type] = callable ? handler : null;
          },
          configurable: true,
          enumerable: true,
        });
      }
      // The engine's events again, on this request, as they happen: an upgrade's transaction is
      // still active while the page's handler runs.
      const pass = (event) => {
        const copy =
          event instanceof VersionChange
            ? new VersionChange(event.type, { bubbles: event.bubbles, cancelable: event.cancelable, oldVersion: event.oldVersion, newVersion: event.newVersion })
            : new Event(event.type, { bubbles: event.bubbles, cancelable: event.cancelable });
        if (!apply(dispatch, request, [copy])) event.preventDefault();
      };
      whenLeased(() => {
        real = start();
        for (const type of kTypes) apply(listen, real, [type, pass]);
      });
      if (!leased) {
        // The program answers within a moment; a wait says so as another tab's open database would.
        const sayBlocked = () => {
          if (real || !delayed) return;
          apply(dispatch, request, [new VersionChange('blocked', { oldVersion: 0, newVersion: blockedNewVersion })]);
        };
        if (delayed) queueMicrotask(sayBlocked);
        else apply(listen, window, ['quorvane-database-lease-waiting', sayBlocked, { capture: true, once: true }]);
      }
      return request;
    };

    wrap(factory, 'open', (open, self, args) => {
      if (leased || self !== engineFactory || args.length === 0) return apply(open, self, args);
      const name = nameOf(args[0]);
      const engineArgs = args.length > 1 && args[1] !== undefined ? [name, checkVersion(args[1])] : [name];
      return standIn(self, () => apply(open, self, engineArgs), engineArgs.length > 1 ? engineArgs[1] : null);
    });
    wrap(factory, 'deleteDatabase', (remove, self, args) => {
      if (leased || self !== engineFactory || args.length === 0) return apply(remove, self, args);
      const name = nameOf(args[0]);
      return standIn(self, () => apply(remove, self, [name]), null);
    });
    wrap(factory, 'databases', (list, self, args) => {
      if (leased || self !== engineFactory) return apply(list, self, args);
      return leasedPromise().then(() => apply(list, self, args));
    });
  }

  if (typeof CacheStorage === 'function') {
    const storage = CacheStorage.prototype;
    for (const name of ['open', 'has', 'delete', 'keys', 'match']) {
      wrap(storage, name, (method, self, args) => {
        if (leased) return apply(method, self, args);
        return leasedPromise().then(() => apply(method, self, args));
      });
    }
  }
})();
