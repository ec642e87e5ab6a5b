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

  const stringify = JSON.stringify;
  const send = (message) => {
    try {
      report(stringify(message));
    } catch (e) {
      // The page may have replaced the binding; a lost report is better than a broken page.
    }
  };

  // Chromium's own shortcuts, which the framework does not have: the page gets the key, Chromium
  // does not act on it. F5 and F12 are the engine's whatever the modifiers; the others are
  // Chromium's exact combinations, listed by the modifiers held (c Ctrl, s Shift, a Alt) and the
  // key codes keydown reports. Cut, copy, paste, undo, select-all and the arrows are not among
  // them: they are the page's editing keys.
  const F1 = 112, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F10 = 121, F11 = 122;
  const F12 = 123, TAB = 9, PAGE_UP = 33, PAGE_DOWN = 34, HOME = 36, LEFT = 37;
  const RIGHT = 39, DELETE = 46, PLUS = 187, MINUS = 189, NUMPAD_PLUS = 107;
  const NUMPAD_MINUS = 109, NUMPAD_0 = 96, U = 85;
  const key = (letter) => letter.charCodeAt(0);
  const shortcuts = {
    // help, find next, focus panes, caret browsing, menu bar, full screen
    '': [F1, F3, F6, F7, F10, F11],
    s: [F3, F6],
    // close, quit, reload, view source, history, downloads, open, save, print, bookmark,
    // address bar, new window or tab, find, zoom, switch tabs
    c: [...'WQRUHJOSPDLNTFGEK'.split('').map(key), F4, PLUS, MINUS, key('0'), NUMPAD_PLUS,
        NUMPAD_MINUS, NUMPAD_0, TAB, PAGE_UP, PAGE_DOWN, ...'123456789'.split('').map(key)],
    // close window, quit, reload past the cache, incognito window, reopen tab, developer tools,
    // bookmarks, print dialog, find previous, clear browsing data, zoom, move tabs
    cs: [...'WQRNTJCIBODPGM'.split('').map(key), DELETE, PLUS, MINUS, TAB, PAGE_UP, PAGE_DOWN],
    // back, forward, home page (Alt with a letter is left to the page's access keys)
    a: [LEFT, RIGHT, HOME],
  };
  // Looked up later, while the page runs: a plain table and the functions taken now, so that
  // a page that replaces built-in methods (polyfills, listener-tracking libraries) changes
  // nothing here.
  const table = Object.create(null);
  for (const held of Object.keys(shortcuts))
    for (const code of shortcuts[held]) table[held + ':' + code] = true;
  const apply = Reflect.apply;
  const preventDefault = Event.prototype.preventDefault;
  const addEventListener = EventTarget.prototype.addEventListener;

  const isChromiumShortcut = (e) => {
    if (e.keyCode === F5 || e.keyCode === F12) return true;
    if (e.metaKey) return false;
    const held = (e.ctrlKey ? 'c' : '') + (e.shiftKey ? 's' : '') + (e.altKey ? 'a' : '');
    if (table[held + ':' + e.keyCode] !== true) return false;
    // Ctrl+U underlines in an editable element: there it is the page's own editing key.
    return !(held === 'c' && e.keyCode === U && e.target && e.target.isContentEditable);
  };

  const onKeyDown = (e) => {
    if (isChromiumShortcut(e)) apply(preventDefault, e, []);
  };
  const onKeyUp = (e) => {
    send({ type: 'key', keyCode: e.keyCode, code: e.code, alt: e.altKey, ctrl: e.ctrlKey,
           shift: e.shiftKey });
  };
  // The native handler decides later, on another thread; the page cannot wait for it. Chromium's
  // menu is therefore never shown: the handler's model decides nothing but what it is told.
  const onContextMenu = (e) => {
    apply(preventDefault, e, []);
    send({ type: 'menu', x: e.clientX, y: e.clientY });
  };

  // On the window in the capture phase, added before any script of the page runs: these
  // listeners come first for every event of the frame, so no listener of the page can stop
  // them. document.open() (and a document.write() after the load) takes every listener off the
  // window; the document's children are replaced then, which the observer sees, and adding the
  // same listener again is a no-op when it is still there.
  const listen = () => {
    apply(addEventListener, window, ['keydown', onKeyDown, true]);
    apply(addEventListener, window, ['keyup', onKeyUp, true]);
    apply(addEventListener, window, ['contextmenu', onContextMenu, true]);
  };
  listen();
  new MutationObserver(listen).observe(document, { childList: true });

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
