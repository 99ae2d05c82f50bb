// Runs in the page's own world before its scripts. The page reaches its localStorage through an
// object of ours, a Proxy over the engine's Storage that behaves as the Storage does (items as
// properties, the methods, `instanceof Storage`) and tells the program's world of the document at
// once which key a write changed, whichever way the page writes: a method, a property or bracket
// assignment, `delete`, Object.assign, Object.defineProperty, a Storage method called with either
// object as `this`. The program's world reads the values itself and also compares the whole
// storage with what it last reported (reporter.js), so a write that reaches the storage some other
// way is kept all the same, a moment later; this script only makes every write prompt. A page that
// interferes with it gains nothing it could not do by writing its own storage.
(() => {
  let storage;
  try {
    storage = window.localStorage;
  } catch (error) {
    return;  // a document without storage (an opaque origin, storage turned off)
  }
  if (!storage) return;

  // Taken before the page can replace any of them.
  const { apply, construct, defineProperty, deleteProperty, get, set } = Reflect;
  const describe = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty;
  const create = Object.create;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Message = CustomEvent;
  const tell = (type, detail) => apply(dispatch, window, [new Message(type, { detail })]);
  // A key whose value may have changed, or null when the page cleared the storage.
  const changed = (key) => {
    if (key === null || typeof key === 'string') tell('quorvane-local-storage-write', key);
  };
  // The page has the storage in hand: the program's world compares it whole, now and from then on
  // once a second. compareNow asks for a comparison again, for a write whose key this script could
  // name only by running the page's code (a key that is not a string).
  let watched = false;
  const watch = (compareNow) => {
    if (watched && !compareNow) return;
    watched = true;
    tell('quorvane-local-storage-touch', null);
  };

  const proxy = new Proxy(storage, {
    // The engine's getters and methods see the engine's object.
    get: (target, key) => get(target, key, target),
    set(target, key, value, receiver) {
      if (receiver !== proxy) return set(target, key, value, receiver);
      try {
        return set(target, key, value, target);
      } finally {
        changed(key);
      }
    },
    deleteProperty(target, key) {
      try {
        return deleteProperty(target, key);
      } finally {
        changed(key);
      }
    },
    defineProperty(target, key, descriptor) {
      try {
        return defineProperty(target, key, descriptor);
      } finally {
        changed(key);
      }
    },
  });
  const toEngine = (object) => (object === proxy ? storage : object);
  const toPage = (object) => (object === storage ? proxy : object);

  // Wraps the function at owner[name] (its getter for an accessor), keeping its name, length and
  // source text as the engine's.
  const wrap = (owner, name, kind, hook) => {
    const descriptor = describe(owner, name);
    if (!descriptor || typeof descriptor[kind] !== 'function') return;
    descriptor[kind] = new Proxy(descriptor[kind], { apply: hook });
    define(owner, name, descriptor);
  };

  wrap(window, 'localStorage', 'get', (getter, self, args) => {
    const result = apply(getter, self, args);
    if (result !== storage) return result;
    watch(false);
    return proxy;
  });

  const proto = Storage.prototype;
  for (const name of ['key', 'getItem']) wrap(proto, name, 'value', (method, self, args) => apply(method, toEngine(self), args));
  wrap(proto, 'length', 'get', (getter, self, args) => apply(getter, toEngine(self), args));
  for (const name of ['setItem', 'removeItem']) {
    wrap(proto, name, 'value', (method, self, args) => {
      const area = toEngine(self);
      try {
        return apply(method, area, args);
      } finally {
        if (area === storage) typeof args[0] === 'string' ? changed(args[0]) : watch(true);
      }
    });
  }
  wrap(proto, 'clear', 'value', (method, self, args) => {
    const area = toEngine(self);
    try {
      return apply(method, area, args);
    } finally {
      if (area === storage) changed(null);
    }
  });

  // A storage event shows the page's object as its area, and takes it as one.
  const events = StorageEvent.prototype;
  wrap(events, 'storageArea', 'get', (getter, self, args) => {
    const area = apply(getter, self, args);
    if (area === storage) watch(false);
    return toPage(area);
  });
  wrap(events, 'initStorageEvent', 'value', (method, self, args) => {
    const engineArgs = [...args];
    if (engineArgs.length > 7) engineArgs[7] = toEngine(engineArgs[7]);
    return apply(method, self, engineArgs);
  });
  const Engine = StorageEvent;
  const Page = new Proxy(Engine, {
    construct(target, args, newTarget) {
      const init = args[1];
      const engineArgs = [...args];
      if (init !== null && typeof init === 'object' && init.storageArea === proxy)
        engineArgs[1] = create(init, { storageArea: { value: storage, enumerable: true } });
      return construct(target, engineArgs, newTarget === Page ? target : newTarget);
    },
  });
  define(window, 'StorageEvent', { ...describe(window, 'StorageEvent'), value: Page });
  define(events, 'constructor', { ...describe(events, 'constructor'), value: Page });
})();
