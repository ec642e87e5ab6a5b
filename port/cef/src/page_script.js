// Runs in every frame of every browser before the page's own scripts. The browser reports no
// key releases, context menus or title changes over the DevTools protocol, so this script
// reports them through the binding that the native side adds (its name is the one the native
// side passes to Runtime.addBinding), and keeps Chromium's own shortcuts from acting: the
// engine decides what F5 and F12 do.
(function () {
  'use strict';
  const report = window.__quarnelReport;
  if (typeof report !== 'function' || window.__quarnelPageScript) return;
  Object.defineProperty(window, '__quarnelPageScript', { value: true });

  const send = (message) => {
    try {
      report(JSON.stringify(message));
    } catch (e) {
      // The page may have replaced JSON; a lost report is better than a broken page.
    }
  };

  // Chromium's shortcuts that CEF does not have: reload (F5), developer tools (F12,
  // Ctrl+Shift+I), new window (Ctrl+N), new tab (Ctrl+T).
  const isChromiumShortcut = (e) => {
    if (e.keyCode === 116 || e.keyCode === 123) return true;
    if (!e.ctrlKey || e.altKey) return false;
    if (e.shiftKey) return e.keyCode === 73;
    return e.keyCode === 78 || e.keyCode === 84;
  };
  window.addEventListener('keydown', (e) => {
    if (isChromiumShortcut(e)) e.preventDefault();
  }, true);

  window.addEventListener('keyup', (e) => {
    send({ type: 'key', keyCode: e.keyCode, code: e.code, alt: e.altKey, ctrl: e.ctrlKey,
           shift: e.shiftKey });
  }, true);

  // The native handler decides later, on another thread; the page cannot wait for it. Chromium's
  // menu is therefore never shown: the handler's model decides nothing but what it is told.
  window.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    send({ type: 'menu', x: e.clientX, y: e.clientY });
  }, true);

  if (window !== window.top) return;
  // As a browser shows it: the document's title, or its address while it has none.
  let shown = null;
  const checkTitle = () => {
    const title = document.title || location.href;
    if (title === shown) return;
    shown = title;
    send({ type: 'title', title: title });
  };
  new MutationObserver(checkTitle).observe(document, {
    subtree: true, childList: true, characterData: true });
  document.addEventListener('DOMContentLoaded', checkTitle);
  checkTitle();
})();
