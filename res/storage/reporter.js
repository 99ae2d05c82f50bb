// Runs in the program's own world of each document: reports the page's writes to localStorage
// to the program, with the document's origin and the value as the storage holds it.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvaneStorage;
  let storage;
  try {
    storage = window.localStorage;
  } catch (error) {
    return;
  }
  if (!handler || !storage || location.origin === 'null') return;
  document.addEventListener('quorvane-local-storage-write', (event) => {
    const key = event.detail;
    if (key === null) {
      if (storage.length === 0) handler.postMessage({ origin: location.origin, clear: true });
    } else if (typeof key === 'string') {
      handler.postMessage({ origin: location.origin, key, value: storage.getItem(key) });
    }
  }, true);
})();
