// Runs in the program's own world of each document, which pages cannot reach: it carries to the
// program, with the document's origin (which the page cannot set), the messages the page's world
// hands it (BroadcastChannel messages; a pop-up's messages to its opener and its wish to close),
// and hands the page's world what comes for it from other instances, once it has checked that the
// document still has the origin the message may go to.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvaneMessages;
  const origin = window.origin;
  if (!handler || !/^https?:\/\//.test(origin)) return;
  const top = window.top === window;
  const listen = (type, take) =>
    addEventListener(type, (event) => {
      if (typeof event.detail === 'string') take(event.detail);
    });
  listen('quorvane-broadcast-out', (message) => handler.postMessage({ kind: 'broadcast', origin, message }));
  listen('quorvane-opener-out', (message) => {
    const { data, targetOrigin } = JSON.parse(message);
    if (typeof data === 'string' && typeof targetOrigin === 'string')
      handler.postMessage({ kind: 'opener', origin, data, targetOrigin });
  });
  listen('quorvane-opener-close', () => handler.postMessage({ kind: 'close', origin }));

  const tell = (type, detail) => dispatchEvent(new CustomEvent(type, { detail }));
  const reaches = (to) => to === '*' || to === origin;
  globalThis.quorvaneMessages = {
    // A BroadcastChannel message of this origin.
    deliver(to, message) {
      if (to === origin) tell('quorvane-broadcast-in', message);
    },
    // The opener's message to this pop-up, and the end of their link.
    fromOpener(to, data, from) {
      if (top && reaches(to)) tell('quorvane-opener-in', JSON.stringify({ data, origin: from }));
    },
    openerEnded() {
      if (top) tell('quorvane-opener-ended', '');
    },
    // A pop-up's message to this page, which opened it: mark names the handle window.open gave.
    fromPopup(to, mark, data, from) {
      if (top && reaches(to)) tell('quorvane-opened-in', JSON.stringify({ mark, data, origin: from }));
    },
  };
})();
