// Runs in the page's world of the top document before its scripts (after clone.js, in one closure
// with it). A window the page opens is shown by another instance, so the handle window.open returns
// stands for it: this marks the handle so the program can link the two pages, carries what the page
// posts to it (the data as text, and the origin the pop-up's page must have) to the program, and
// delivers the pop-up's messages to the page as messages from that handle. close() and closed are
// the handle's own: the program closes it when the pop-up's window is gone.
(() => {
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvaneOpener;
  if (!handler) return;
  const { apply } = Reflect;
  const describe = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty;
  const parse = JSON.parse;
  const send = handler.postMessage;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Message = MessageEvent;
  const random = crypto.getRandomValues.bind(crypto);
  // The handles of the pop-ups, by the mark the program knows them by.
  const opened = new Map();


  const open = window.open;
  define(window, 'open', {
    ...describe(window, 'open'),
    value: new Proxy(open, {
      apply(method, self, args) {
        const handle = apply(method, self, args);
        if (!handle) return handle;
        const mark = Array.from(random(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
        try {
          define(handle, '__quorvaneLink', { value: mark });
          define(handle, 'postMessage', {
            configurable: true,
            writable: true,
            value(message, target) {
              const targetOrigin = quorvaneClone.targetOf(target);
              const data = quorvaneClone.encode(message);
              apply(send, handler, [{ mark, data, targetOrigin }]);
            },
          });
          opened.set(mark, handle);
        } catch (error) {
          // A handle of another origin's page: it stays as the engine made it.
        }
        return handle;
      },
    }),
  });

  apply(listen, window, ['quorvane-opened-in', (event) => {
    let message;
    try {
      message = parse(event.detail);
    } catch (error) {
      return;
    }
    const source = opened.get(message.mark);
    if (!source) return;
    let data;
    try {
      data = quorvaneClone.decode(message.data);
    } catch (error) {
      return;
    }
    apply(dispatch, window, [new Message('message', { data, origin: message.origin, source })]);
  }]);
})();
