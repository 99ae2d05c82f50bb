// Runs in the program's own world of each document, which pages cannot reach. When the page's
// world (database_hooks.js) first needs the site's databases, this asks the program for the site's
// lease and tells the page's world when it is held, or first that it has to wait for another
// instance. The site is the top document's, which the program checks against the page it shows.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvaneDatabaseLease;
  if (!handler || !/^https?:/.test(window.origin)) return;
  const ancestors = location.ancestorOrigins;
  const site = ancestors && ancestors.length ? ancestors[ancestors.length - 1] : window.origin;
  const tell = (type) => dispatchEvent(new CustomEvent(type));
  let asked = false;
  let held = false;
  // Asks for the lease: at once, then, while another instance holds it, until it comes.
  const ask = async () => {
    let answer = await handler.postMessage({ site, wait: false });
    if (answer === 'busy') {
      tell('quorvane-database-lease-waiting');
      answer = await handler.postMessage({ site, wait: true });
    }
    if (answer !== 'held') return;
    held = true;
    tell('quorvane-database-lease-held');
  };
  addEventListener(
    'quorvane-database-lease-ask',
    () => {
      if (asked) return;
      asked = true;
      // The engine keeps a frame of another site than the page's in memory, for the frame's
      // instance alone: it shares no file, and takes no turn.
      if (site !== window.origin) {
        held = true;
        tell('quorvane-database-lease-held');
        return;
      }
      // A failed request means the page is gone, or the program had no lease to give: the page's
      // calls keep waiting.
      ask().catch(() => {});
    },
    true,
  );
  // The window left the site, and gave the lease back, with this document kept for its history;
  // back on show, it may hold databases open. It goes on as it was when the lease comes at once;
  // else another instance uses the site now, and the page starts again, to wait its turn.
  addEventListener(
    'pageshow',
    (event) => {
      if (!event.persisted || !asked) return;
      const wasHeld = held;
      handler
        .postMessage({ site, wait: false })
        .then((answer) => {
          if (answer === 'held') {
            held = true;
            if (!wasHeld) tell('quorvane-database-lease-held');
          } else if (wasHeld) {
            location.reload();
          } else {
            ask();
          }
        })
        .catch(() => {});
    },
    true,
  );
})();
