// Runs in every frame of every browser before the page's own scripts. The browser reports no
// key releases, context menus or title changes over the DevTools protocol, so this script
// reports them through the binding that the native side adds (its name is the one the native
// side passes to Runtime.addBinding), keeps Chromium's own shortcuts from acting (the engine
// decides what F5 and F12 do), and asks the engine before a new window is made.
(function () {
  'use strict';
  const report = window.__quarnelReport;
  if (typeof report !== 'function' || window.__quarnelPageScript) return;
  Object.defineProperty(window, '__quarnelPageScript', { value: true });
  // The native side adds this binding only where the developer tools' front end runs.
  const tools = typeof window.__quarnelTools === 'function';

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
  const stopImmediatePropagation = Event.prototype.stopImmediatePropagation;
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
    if (!isChromiumShortcut(e)) return;
    apply(preventDefault, e, []);
    // The front end of the developer tools has F5 and F12 of its own (F5 reloads the page it
    // inspects); in its window they are the engine's, as everywhere.
    if (tools && (e.keyCode === F5 || e.keyCode === F12)) apply(stopImmediatePropagation, e, []);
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

  // New windows. The framework asks the client before a new window exists, and window.open
  // gives null when the client refuses; Chromium makes the window first and tells only then.
  // So the script asks first, with a synchronous request that the native side answers once the
  // client has decided and that never leaves the browser. A refused window is then never made.
  // An allowed one goes on to Chromium, which reports it (the client is not asked again), or,
  // when Chromium would open it by itself without a word (a link opened with a modifier key),
  // the native side opens it. A window asked for where this script does not see it (a frame
  // without scripts, a click the page stops before the window) is still refused or allowed
  // natively, after Chromium has shown it for a moment.
  const Request = XMLHttpRequest;
  const requestOpen = Request.prototype.open;
  const requestSend = Request.prototype.send;
  const responseText = Object.getOwnPropertyDescriptor(Request.prototype, 'responseText').get;
  const Address = URL;
  const Query = URLSearchParams;
  const Fields = FormData;
  const baseURI = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
  const composedPath = Event.prototype.composedPath;
  const toLowerCase = String.prototype.toLowerCase;
  const startsWith = String.prototype.startsWith;
  const split = String.prototype.split;
  const userActive = typeof UserActivation === 'function'
    ? Object.getOwnPropertyDescriptor(UserActivation.prototype, 'isActive').get : null;
  const nativeOpen = window.open;
  const begins = (text, prefix) => apply(startsWith, text, [prefix]);

  // "allow", "refuse", or null when the question could not be asked (a page's rules for its
  // requests, a document being unloaded): Chromium then makes the window, and the native side
  // decides on it as it comes.
  const ask = (question) => {
    const origin = location.origin;
    const base = begins(origin, 'http://') || begins(origin, 'https://')
      ? origin : 'http://quarnel-window.invalid';
    try {
      const request = new Request();
      apply(requestOpen, request, ['POST', base + '/__quarnel_window', false]);
      apply(requestSend, request, [stringify(question)]);
      const answer = apply(responseText, request, []);
      return answer === 'allow' || answer === 'refuse' ? answer : null;
    } catch (e) {
      return null;
    }
  };
  const gesture = () => (userActive ? apply(userActive, navigator.userActivation, []) : false);
  const resolve = (address) => new Address(address, apply(baseURI, document, [])).href;

  // Whether a link, form or window.open with this target opens a new window: "_blank", or a
  // name that no frame of the tab has (where a name cannot be read, it is taken as there).
  const named = (name) => {
    const visit = (w) => {
      if (w.name === name) return true;
      for (let i = 0; i < w.frames.length; i++) if (visit(w.frames[i])) return true;
      return false;
    };
    try {
      return visit(window.top);
    } catch (e) {
      return true;
    }
  };
  const opensWindow = (target, emptyIsBlank) => {
    const lower = apply(toLowerCase, target, []);
    if (lower === '') return emptyIsBlank;
    if (lower === '_blank') return true;
    if (lower === '_self' || lower === '_parent' || lower === '_top') return false;
    return !named(target);
  };
  const baseTarget = () => {
    const base = document.querySelector('base[target]');
    return base ? base.target : '';
  };

  if (typeof nativeOpen === 'function') {
    // A popup, as Chromium tells one from a tab: features beyond noopener and noreferrer.
    const popup = (features) => {
      const words = apply(split, apply(toLowerCase, features, []), [/[\s,]+/]);
      for (let i = 0; i < words.length; i++) {
        const word = apply(split, words[i], ['='])[0];
        if (word !== '' && word !== 'noopener' && word !== 'noreferrer') return true;
      }
      return false;
    };
    window.open = function open(url, target, features) {
      // Each argument is turned into text once, as window.open itself would.
      const address = url === undefined ? '' : `${url}`;
      const name = target === undefined ? '_blank' : `${target}`;
      const settings = features === undefined ? '' : `${features}`;
      const args = [address, name, settings];
      if (!opensWindow(name, true)) return apply(nativeOpen, this, args);
      let resolved;
      try {
        resolved = address === '' ? 'about:blank' : resolve(address);
      } catch (e) {
        return apply(nativeOpen, this, args);  // its own error for an address it cannot read
      }
      const answer = ask({
        url: resolved, name: apply(toLowerCase, name, []) === '_blank' ? '' : name,
        disposition: popup(settings) ? 'popup' : 'foreground', gesture: gesture(),
        announced: true });
      return answer === 'refuse' ? null : apply(nativeOpen, this, args);
    };
  }

  // The address a form sends to, as Chromium reports it.
  const formAddress = (form, submitter) => {
    const own = (name) => submitter && submitter.hasAttribute(name);
    const method = own('formmethod') ? submitter.formMethod : form.method;
    if (method === 'dialog') return null;
    const action = resolve(own('formaction') ? submitter.formAction : form.action);
    if (method !== 'get') return action;
    const address = new Address(action);
    const fragment = address.hash;
    address.hash = '';
    address.search = '';
    return address.href + '?' + new Query(new Fields(form, submitter)).toString() + fragment;
  };
  // The link or the form's submit button a click is on.
  const clicked = (e) => {
    const path = apply(composedPath, e, []);
    for (let i = 0; i < path.length; i++) {
      const node = path[i];
      if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) &&
          node.hasAttribute('href'))
        return node;
      if ((node instanceof HTMLButtonElement || node instanceof HTMLInputElement) &&
          (node.type === 'submit' || node.type === 'image'))
        return node.form ? node : null;
    }
    return null;
  };
  const askOnClick = (e, question) => {
    const answer = ask(question);
    // A window that Chromium would open by itself is the native side's once allowed.
    if (answer === 'refuse' || (answer === 'allow' && !question.announced))
      apply(preventDefault, e, []);
  };
  // Chromium's reading of a click: the middle button or Ctrl opens a tab (in front with
  // Shift), Shift alone a window; otherwise the link's or form's target decides.
  const onClick = (e) => {
    if (e.defaultPrevented) return;
    const middle = e.type === 'auxclick' && e.button === 1;
    if (!middle && (e.type !== 'click' || e.button !== 0)) return;
    const element = clicked(e);
    if (!element) return;
    const link = !element.form;
    if (middle && !link) return;
    let disposition = null;
    if (middle || e.ctrlKey) disposition = e.shiftKey ? 'foreground' : 'background';
    else if (e.shiftKey) disposition = 'window';
    let url = null;
    let target = '';
    if (link) {
      if (element.hasAttribute('download') || begins(element.href, 'javascript:')) return;
      url = element.href;
      target = element.hasAttribute('target') ? element.target : baseTarget();
    } else {
      // A plain submission is the submit event's.
      if (!disposition) return;
      url = formAddress(element.form, element);
    }
    if (!url) return;
    if (disposition) {
      askOnClick(e, { url, name: '', disposition, gesture: e.isTrusted, announced: false });
    } else if (opensWindow(target, false)) {
      askOnClick(e, { url, name: target, disposition: 'foreground', gesture: e.isTrusted,
                      announced: true });
    }
  };
  const onSubmit = (e) => {
    const form = e.target;
    if (e.defaultPrevented || !(form instanceof HTMLFormElement)) return;
    const submitter = e.submitter;
    const target = submitter && submitter.hasAttribute('formtarget') ? submitter.formTarget
      : form.hasAttribute('target') ? form.target : baseTarget();
    if (!opensWindow(target, false)) return;
    const url = formAddress(form, submitter);
    if (!url) return;
    askOnClick(e, { url, name: target, disposition: 'foreground', gesture: e.isTrusted,
                    announced: true });
  };

  // On the window in the capture phase, added before any script of the page runs: these
  // listeners come first for every event of the frame, so no listener of the page can stop
  // them. The new-window listeners are on the window in the bubble phase instead: they come
  // after the listeners of the page's elements and document, which may cancel the click or the
  // submission themselves.
  // document.open() (and a document.write() after the load) takes every listener off the
  // window; the document's children are replaced then, which the observer sees, and adding the
  // same listener again is a no-op when it is still there.
  const listen = () => {
    apply(addEventListener, window, ['keydown', onKeyDown, true]);
    apply(addEventListener, window, ['keyup', onKeyUp, true]);
    apply(addEventListener, window, ['contextmenu', onContextMenu, true]);
    apply(addEventListener, window, ['click', onClick, false]);
    apply(addEventListener, window, ['auxclick', onClick, false]);
    apply(addEventListener, window, ['submit', onSubmit, false]);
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
