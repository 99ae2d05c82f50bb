// Runs in the program's own world of each document, which pages cannot reach: it carries the
// document's BroadcastChannel messages to the program with the document's origin, which the page
// cannot set, and hands the page's world the messages that other instances posted to this origin.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvaneMessages;
  const origin = window.origin;
  if (!handler || !/^https?:\/\//.test(origin)) return;
  addEventListener('quorvane-broadcast-out', (event) => {
    if (typeof event.detail === 'string') handler.postMessage({ origin, message: event.detail });
  });
  globalThis.quorvaneMessages = {
    deliver(to, message) {
      if (to === origin) dispatchEvent(new CustomEvent('quorvane-broadcast-in', { detail: message }));
    },
  };
})();
