// Runs in the page's own world before its scripts: tells the program's world of the document
// which key of localStorage the page changed. The program reads the value itself, so a page
// that calls this event gains nothing it could not do by writing its own storage.
(() => {
  let storage;
  try {
    storage = window.localStorage;
  } catch (error) {
    return;  // a document without storage (an opaque origin, storage turned off)
  }
  if (!storage) return;
  const proto = Storage.prototype;
  const tell = (detail) => document.dispatchEvent(new CustomEvent('quorvane-local-storage-write', { detail }));
  const wrap = (name, keyOf) => {
    const original = proto[name];
    Object.defineProperty(proto, name, {
      configurable: true,
      writable: true,
      value: function (...args) {
        const result = original.apply(this, args);
        if (this === storage) tell(keyOf(args));
        return result;
      },
    });
  };
  wrap('setItem', (args) => String(args[0]));
  wrap('removeItem', (args) => String(args[0]));
  wrap('clear', () => null);
})();
