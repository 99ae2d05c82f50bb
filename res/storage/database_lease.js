// Runs in the program's own world of each document, which pages cannot reach. When the page's
// world (database_hooks.js) first needs the site's databases, this asks the program for the site's
// lease and tells the page's world when it is held, or first that it has to wait for another
// instance. The site is the top document's: the engine keeps a frame's databases with its page's
// site, and the program checks it against the page it shows.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvaneDatabaseLease;
  if (!handler || !/^https?:/.test(window.origin)) return;
  const ancestors = location.ancestorOrigins;
  const site = ancestors && ancestors.length ? ancestors[ancestors.length - 1] : window.origin;
  const tell = (type) => dispatchEvent(new CustomEvent(type));
  let asked = false;
  addEventListener(
    'quorvane-database-lease-ask',
    async () => {
      if (asked) return;
      asked = true;
      try {
        let answer = await handler.postMessage({ site, wait: false });
        if (answer === 'busy') {
          tell('quorvane-database-lease-waiting');
          answer = await handler.postMessage({ site, wait: true });
        }
        if (answer === 'held') tell('quorvane-database-lease-held');
      } catch (error) {
        // The page is gone, or the program had no lease to give: the page's calls keep waiting.
      }
    },
    true,
  );
})();
