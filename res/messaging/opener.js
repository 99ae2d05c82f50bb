// Runs in the page's world of the top document of a pop-up before its scripts (after clone.js, in
// one closure with it), only while the pop-up is linked to the page that opened it in another
// instance. window.opener stands for that page: what this page posts to it goes to the program's
// world as text (quorvane-opener-out), which stamps the page's origin on it; the opener's messages
// come back from there (quorvane-opener-in) as messages from window.opener; window.close() asks the
// program to close the window, as a window a script opened may always close itself.
(() => {
  if (window.top !== window) return;
  const { apply } = Reflect;
  const define = Object.defineProperty;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const Message = MessageEvent;
  const tell = (type, detail) => apply(dispatch, window, [new Custom(type, { detail })]);
  let ended = false;


  const opener = {
    postMessage(message, target) {
      const targetOrigin = quorvaneClone.targetOf(target);
      const data = quorvaneClone.encode(message);
      if (!ended) tell('quorvane-opener-out', stringify({ data, targetOrigin }));
    },
    get closed() {
      return ended;
    },
    focus() {},
    blur() {},
    close() {},
  };
  define(window, 'opener', { value: opener, writable: true, configurable: true, enumerable: true });
  define(window, 'close', {
    configurable: true,
    writable: true,
    value() {
      tell('quorvane-opener-close', '');
    },
  });

  apply(listen, window, ['quorvane-opener-in', (event) => {
    let message;
    try {
      message = parse(event.detail);
    } catch (error) {
      return;
    }
    let data;
    try {
      data = quorvaneClone.decode(message.data);
    } catch (error) {
      return;
    }
    const delivered = new Message('message', { data, origin: message.origin });
    define(delivered, 'source', { value: window.opener === opener ? opener : null });
    apply(dispatch, window, [delivered]);
  }]);
  apply(listen, window, ['quorvane-opener-ended', () => {
    ended = true;
  }]);
})();
