// Runs in the page's world before its scripts (after clone.js, in one closure with it). A
// BroadcastChannel reaches the documents of its origin in this process as the engine delivers it;
// this carries it to the other instances too: each message posted is told to the program's world of
// the document as text (quorvane-broadcast-out), which stamps the document's origin on it, and a
// message another instance posted comes back from there (quorvane-broadcast-in) and is delivered to
// every open channel of its name, as the engine delivers one. A page that fakes either event only
// talks to itself.
(() => {
  if (typeof BroadcastChannel !== 'function') return;
  const { apply, construct } = Reflect;
  const describe = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Message = MessageEvent;
  const Custom = CustomEvent;
  const proto = BroadcastChannel.prototype;
  const nameOf = describe(proto, 'name').get;
  const post = proto.postMessage;
  const close = proto.close;
  // The page's open channels; a channel lives while it is open, as the engine keeps one that may
  // still receive.
  const open = new Set();

  const Engine = BroadcastChannel;
  const Page = new Proxy(Engine, {
    construct(target, args, newTarget) {
      const channel = construct(target, args, newTarget === Page ? target : newTarget);
      open.add(channel);
      return channel;
    },
  });
  define(window, 'BroadcastChannel', { ...describe(window, 'BroadcastChannel'), value: Page });
  define(proto, 'constructor', { ...describe(proto, 'constructor'), value: Page });

  define(proto, 'postMessage', {
    ...describe(proto, 'postMessage'),
    value: new Proxy(post, {
      apply(method, self, args) {
        // The engine's own call first: it throws for a closed channel or data it cannot clone.
        const result = apply(method, self, args);
        let data;
        try {
          data = quorvaneClone.encode(args[0]);
        } catch (error) {
          return result;  // cloneable here but not plain data: it stays in this process
        }
        apply(dispatch, window, [new Custom('quorvane-broadcast-out', { detail: stringify({ name: apply(nameOf, self, []), data }) })]);
        return result;
      },
    }),
  });
  define(proto, 'close', {
    ...describe(proto, 'close'),
    value: new Proxy(close, {
      apply(method, self, args) {
        open.delete(self);
        return apply(method, self, args);
      },
    }),
  });

  apply(listen, window, ['quorvane-broadcast-in', (event) => {
    let message;
    try {
      message = parse(event.detail);
    } catch (error) {
      return;
    }
    for (const channel of open) {
      if (apply(nameOf, channel, []) !== message.name) continue;
      let data;
      try {
        data = quorvaneClone.decode(message.data);
      } catch (error) {
        return;
      }
      apply(dispatch, channel, [new Message('message', { data, origin: window.origin })]);
    }
  }]);
})();
