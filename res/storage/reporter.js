// Runs in the program's own world of each document, which pages cannot reach, and keeps the
// document's localStorage in step with the program's store: it reports every change the page
// makes, with the document's origin and the values as the storage holds them, and it makes the
// program's own writes (the origin's contents as a document starts, another instance's write).
//
// It keeps what the program knows the storage holds and compares the storage with it: for the key
// the page's world names at each write (page_hooks.js), and whole once a second while the page
// uses its storage, and as the page is hidden or left. A write that nothing announced is reported
// all the same; a change made by another document of the origin in this process is not taken for
// the page's own, since the engine tells this document of it with a storage event.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvaneStorage;
  let storage;
  try {
    storage = window.localStorage;
  } catch (error) {
    return;
  }
  // The document's origin, which an about:blank or srcdoc frame takes from its parent.
  const origin = window.origin;
  if (!handler || !storage || origin === 'null') return;
  const kCompareEveryMs = 1000;

  const contents = () => {
    const items = new Map();
    for (let i = 0; i < storage.length; ++i) {
      const key = storage.key(i);
      items.set(key, storage.getItem(key));
    }
    return items;
  };
  let known = contents();
  const knownValue = (key) => (known.has(key) ? known.get(key) : null);
  const learn = (key, value) => (value === null ? known.delete(key) : known.set(key, value));
  const post = (change) => handler.postMessage({ origin, ...change });

  const report = (key) => {
    const value = storage.getItem(key);
    if (value === knownValue(key)) return;
    learn(key, value);
    post({ key, value });
  };
  const compare = () => {
    const now = contents();
    for (const key of now.keys()) report(key);
    for (const key of [...known.keys()]) if (!now.has(key)) report(key);
  };
  const cleared = () => {
    if (storage.length !== 0) return compare();
    known = new Map();
    post({ clear: true });
  };

  let timer = 0;
  const watch = () => {
    if (!timer) timer = setInterval(compare, kCompareEveryMs);
  };
  addEventListener(
    'quorvane-local-storage-write',
    (event) => {
      watch();
      if (event.detail === null) cleared();
      else if (typeof event.detail === 'string') report(event.detail);
    },
    true,
  );
  addEventListener(
    'quorvane-local-storage-touch',
    () => {
      watch();
      compare();
    },
    true,
  );
  addEventListener('pagehide', compare, true);
  addEventListener('visibilitychange', () => document.hidden && compare(), true);
  addEventListener(
    'storage',
    (event) => {
      if (!event.isTrusted || event.storageArea !== storage) return;
      if (event.key === null) known = new Map();
      else learn(event.key, event.newValue);
    },
    true,
  );

  // The program's writes. They change what the program knows along with the storage, so they are
  // never reported back.
  const write = (key, value) => {
    try {
      if (value === null) storage.removeItem(key);
      else storage.setItem(key, value);
    } catch (error) {
      return false;  // over the engine's quota: the page reads what it had
    }
    learn(key, value);
    return true;
  };
  const tellPage = (key, oldValue, newValue) =>
    dispatchEvent(new StorageEvent('storage', { key, oldValue, newValue, url: origin + '/', storageArea: storage }));
  // Whether another document of the origin among the page's frames has its storage already: the
  // origin's contents as a document starts are then older than what the storage holds.
  const shownElsewhere = () => {
    const search = (frame) => {
      try {
        if (frame !== window && frame.quorvaneStorage && frame.quorvaneStorage.origin === origin) return true;
      } catch (error) {
        // a frame of another origin
      }
      for (let i = 0; i < frame.frames.length; ++i) if (search(frame.frames[i])) return true;
      return false;
    };
    return search(top);
  };

  window.quorvaneStorage = {
    origin,
    // Makes the storage hold change.items, [key, value] (value null for none). An item with a third
    // member is written only while the storage holds that value, what the program last knew it to
    // hold: a value the page wrote that the program has not heard of yet is newer, and stays.
    // change.first: the origin's contents as a document starts, taken only by the first document
    // of the origin among the page's frames. change.tell: another instance's write, which the page
    // hears of as of another tab's (a clear as one event, change.cleared).
    take(change) {
      if (change.origin !== origin || (change.first && shownElsewhere())) return;
      const changed = [];
      for (const [key, value, ...expected] of change.items) {
        const oldValue = storage.getItem(key);
        if (expected.length !== 0 && oldValue !== expected[0]) continue;
        if (oldValue === value) learn(key, value);
        else if (write(key, value)) changed.push([key, oldValue, value]);
      }
      if (!change.tell || changed.length === 0) return;
      if (change.cleared) tellPage(null, null, null);
      else for (const [key, oldValue, newValue] of changed) tellPage(key, oldValue, newValue);
    },
  };
})();
