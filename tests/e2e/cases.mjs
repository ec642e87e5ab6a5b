// The end-to-end cases, by name. Each gets a fresh install tree; `withEngine` starts the engine
// on it and attaches Playwright, and always stops what it started.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import {
  DOMAIN, START_URL, chromiumPids, launch, listensOnIpv6Loopback, makeTree, pageApi, pageTargets, patternBytes,
  screenWindows, sleep, startEngine, startLoopbackServer, startXServer, stopEngine, waitFor, waitForExit, watchMaps,
  xdotool,
} from "./harness.mjs";
import http from "node:http";
import path from "node:path";
import { chromium } from "playwright-core";
import { fontOfSize } from "./fonts.mjs";

// Scripts that run in every document before the page's own, kept in sessionStorage so that
// they survive a reload: how many times the tab loaded a document, and every key report.
const RECORDER = `
  sessionStorage.loads = String(Number(sessionStorage.loads || 0) + 1);
  window.wm_on_key = function (report) {
    const keys = JSON.parse(sessionStorage.keys || "[]");
    keys.push(report);
    sessionStorage.keys = JSON.stringify(keys);
  };
`;

async function withEngine(options, body, launchOptions = {}) {
  const tree = makeTree(options);
  let session = null;
  try {
    session = await launch(tree, launchOptions);
    return await body({ tree, ...session });
  } finally {
    if (session) {
      await session.browser.close().catch(() => {});
      await stopEngine(session.engine);
    }
    tree.remove();
  }
}

// The engine starts its before programs without waiting for them: a run has happened once its
// line is in the log, which may be a moment after the engine went on (or ended). Waits for the
// expected count, then a little longer, so that a run too many is seen too.
async function beforeRunsSettled(tree, expected) {
  await waitFor(`${expected} runs of the before program`, () => tree.beforeRuns() >= expected, 10000).catch(() => {});
  await sleep(200);
  return tree.beforeRuns();
}

async function keyReports(page) {
  return page.evaluate(() => JSON.parse(sessionStorage.keys || "[]"));
}

async function loads(page) {
  return page.evaluate(() => Number(sessionStorage.loads || 0));
}

async function recorded(page) {
  await page.context().addInitScript(RECORDER);
  await page.reload();
  await page.waitForLoadState("load");
  await page.evaluate(() => sessionStorage.clear());
  return page;
}

// Every way a page can ask for a new window, each to an address of its own on the loopback
// server at base (the virtual domain for one link).
const windowsPage = (base) => `<!DOCTYPE html><title>windows</title>
<style>body { margin: 0 } a, button { display: block; width: 300px; height: 40px; margin: 4px }</style>
<a id="plain" href="${base}/plain">plain link</a>
<a id="local" href="${DOMAIN}local_static/command.html?popup">link to the virtual domain</a>
<a id="blank" href="${base}/blank" target="_blank">link with target _blank</a>
<form action="${base}/form" target="_blank"><button id="submit">form with target _blank</button></form>
<form action="${base}/submit"><button id="submit-self">form</button></form>
<button id="noopener" onclick="window.opened = window.open('${base}/noopener', '_blank', 'noopener')">noopener</button>
<button id="opener" onclick="window.opened = window.open('${base}/opener')">window.open</button>
<script>
  window.pointer = null;
  addEventListener("mousemove", (e) => (window.pointer = [e.clientX, e.clientY]));
</script>`;

// Clicks an element of the page with the real pointer on the X display: the button (1 left,
// 2 middle) with the modifier key (xdotool's name) held.
async function realClick(display, page, selector, button, modifier) {
  const at = await page.evaluate((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    return [box.x + box.width / 2, box.y + box.height / 2];
  }, selector);
  // Where the page's top left corner is on the screen: moved to a guess, the pointer tells.
  const guess = await page.evaluate(() => [screenX + (outerWidth - innerWidth) / 2, screenY + outerHeight - innerHeight]);
  // Without --sync, which waits for ever when the pointer is there already.
  const move = async (x, y) => {
    await xdotool(display, ["mousemove", String(Math.round(x)), String(Math.round(y))]);
    await sleep(100);
  };
  await page.evaluate(() => (window.pointer = null));
  await move(guess[0] + at[0], guess[1] + at[1]);
  const seen = await waitFor("the pointer over the page", () => page.evaluate(() => window.pointer), 5000);
  const x = guess[0] + at[0] + (at[0] - seen[0]);
  const y = guess[1] + at[1] + (at[1] - seen[1]);
  await move(x, y);
  const keys = modifier ? [["keydown", modifier]] : [];
  await xdotool(display, [...keys.flat(), "click", String(button), ...(modifier ? ["keyup", modifier] : [])]);
}

// A page with fields to type in, a form, and a frame that the page fills with document.write()
// as editors do (document.open() takes every listener off that frame's window). It counts its
// loads and records the engine's key reports in sessionStorage, which survives a reload.
const KEYS_PAGE = `<!DOCTYPE html><title>keys</title>
<input id="field"> <input id="second">
<form id="form"><input id="entry"></form>
<iframe id="written"></iframe>
<script>
  sessionStorage.loads = String(Number(sessionStorage.loads || 0) + 1);
  window.wm_on_key = (report) => {
    const keys = JSON.parse(sessionStorage.keys || "[]");
    keys.push(report);
    sessionStorage.keys = JSON.stringify(keys);
  };
  document.getElementById("form").addEventListener("submit", (e) => {
    e.preventDefault();
    sessionStorage.submits = String(Number(sessionStorage.submits || 0) + 1);
  });
  const written = document.getElementById("written").contentDocument;
  written.open();
  written.write('<input id="inner">');
  written.close();
</script>`;

// What a shortcut could change, as the page sees it: its document and history, reloads, size
// and zoom, whether it still has the keyboard, and the browser's targets.
async function pageState(page) {
  const seen = await page.evaluate(() => ({
    url: location.href,
    history: history.length,
    loads: Number(sessionStorage.loads),
    size: [innerWidth, innerHeight, devicePixelRatio],
    focused: document.hasFocus(),
  }));
  const targets = (await pageTargets()).map((t) => t.id).sort();
  return { ...seen, targets };
}

// The keyboard of an X display, typing into the window whose class name matches the pattern:
// real key events (XTEST).
function keyboardOn(display, className) {
  const window = async () => {
    const found = await xdotool(display, ["search", "--onlyvisible", "--classname", className]);
    return found.trim().split("\n")[0];
  };
  return {
    // Gives the window the keyboard, as a click on it would.
    async focus() {
      await xdotool(display, ["windowfocus", "--sync", await window()]);
    },
    // "ctrl+shift+r" (xdotool's key names): down in order, then up in reverse, the key before
    // its modifiers, as fingers do.
    async press(keys) {
      const names = keys.split("+");
      const strokes = [...names.map((k) => ["keydown", k]), ...names.reverse().map((k) => ["keyup", k])];
      await xdotool(display, strokes.flat());
    },
    async type(text) {
      await xdotool(display, ["type", "--delay", "30", text]);
    },
  };
}

export const cases = {
  async start_page(options) {
    await withEngine(options, async ({ page }) => {
      assert.equal(page.url(), START_URL);
      assert.equal(await page.title(), "quarnel demo");
      assert.equal(await page.evaluate(() => document.getElementById("start-query").textContent), "?a=1&b=2");
      // The page's style sheet and picture came through the same road.
      assert.equal(await page.evaluate(() => document.querySelector("header img").naturalWidth), 32);
    });
  },

  async static_mime_types(options) {
    await withEngine(options, async ({ page }) => {
      const rows = [
        ["index.html", "text/html"],
        ["style.css", "text/css"],
        ["img/logo.png", "image/png"],
        ["app.js", "*/*"],
        // The type comes from the whole URL, query included; the file from the path alone.
        ["img/logo.png?v=2", "*/*"],
        ["command.html?x=a.png", "image/png"],
      ];
      for (const [file, type] of rows) {
        const got = await page.evaluate(async (url) => {
          const r = await fetch(url);
          return { status: r.status, type: r.headers.get("content-type"), size: (await r.arrayBuffer()).byteLength };
        }, DOMAIN + "local_static/" + file);
        assert.equal(got.status, 200, file);
        assert.equal(got.type, type, file);
        assert.ok(got.size > 0, file);
      }
      // A file the web folder lacks is left to the network, which cannot resolve the host.
      const missing = await page.evaluate(async (url) => {
        try {
          const r = await fetch(url);
          return "status " + r.status;
        } catch {
          return "failed";
        }
      }, DOMAIN + "local_static/no-such-file.txt");
      assert.equal(missing, "failed");
    });
  },

  async local_api_fetch(options) {
    await withEngine(options, async ({ page }) => {
      const rows = [
        [{ mod: "win32", func: "engine_version" }, '{"status":"success","version":"2.0.0.3"}\n'],
        [{ mod: "win32" }, "unvalid params, except func"],
        [{ mod: "nope", func: "x" }, "err:command not find"],
        [{ mod: "win32", func: "Exit" }, '{"status":"func not match"}'],
      ];
      for (const [request, reply] of rows) {
        const got = await pageApi(page, request);
        assert.equal(got.status, 200);
        assert.equal(got.type, "application/json;charset=UTF-8");
        assert.equal(got.text, reply, JSON.stringify(request));
      }
    });
  },

  async large_file_while_local_api_answers(options) {
    await withEngine(options, async ({ tree, page, engine }) => {
      // Several hundred MiB, far more than one protocol message may hold. Every 4-byte word
      // holds its own index, so a lost, repeated or reordered piece shows.
      const size = 320 * 1024 * 1024;
      const file = tree.file("web/big.bin");
      const fd = fs.openSync(file, "w");
      const chunk = new Uint32Array(2 * 1024 * 1024);
      for (let at = 0; at < size; at += chunk.byteLength) {
        const first = at / 4;
        for (let i = 0; i < chunk.length; i++) chunk[i] = first + i;
        fs.writeSync(fd, chunk);
      }
      fs.closeSync(fd);
      const url = DOMAIN + "local_static/big.bin";
      // Fetches given up while the engine reads the file: Chromium drops each request before
      // the engine answers it, and what the engine held for it must not keep the next large
      // body out (three of these and one more would not fit beside each other).
      const given_up = await page.evaluate(async (url) => {
        const ends = [];
        for (let i = 0; i < 4; i++) {
          const abort = new AbortController();
          const fetched = fetch(url, { signal: abort.signal }).then((r) => r.status, (e) => e.name);
          await new Promise((resolve) => setTimeout(resolve, 10));
          abort.abort();
          ends.push(await fetched);
        }
        return ends;
      }, url);
      assert.deepEqual(given_up, ["AbortError", "AbortError", "AbortError", "AbortError"]);
      const got = await page.evaluate(
        async ({ url, api }) => {
          const r = await fetch(url);
          const reader = r.body.getReader();
          let bytes = 0;
          let wrong = -1;
          const check = (value) => {
            for (let i = 0; i < value.length && wrong < 0; i++) {
              const at = bytes + i;
              if (value[i] !== ((at >>> 2) >>> ((at & 3) * 8)) % 256) wrong = at;
            }
            bytes += value.length;
          };
          // The first piece has come and the rest is under way: the native API answers now.
          const first = await reader.read();
          if (!first.done) check(first.value);
          const replies = [];
          for (let i = 0; i < 20; i++) replies.push(await (await fetch(api)).text());
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            check(value);
          }
          return {
            status: r.status,
            url: r.url,
            type: r.headers.get("content-type"),
            length: r.headers.get("content-length"),
            bytes,
            wrong,
            replies,
          };
        },
        { url, api: DOMAIN + "local_api?" + encodeURIComponent('{"mod":"win32","func":"engine_version"}') },
      );
      fs.rmSync(file);
      assert.equal(got.status, 200);
      // The page sees its own address, never where the body came from.
      assert.equal(got.url, url);
      assert.equal(got.type, "*/*");
      // No length, as for a small file: the virtual domain gives none.
      assert.equal(got.length, null);
      assert.equal(got.wrong, -1, "byte at " + got.wrong);
      assert.equal(got.bytes, size);
      assert.deepEqual(new Set(got.replies), new Set(['{"status":"success","version":"2.0.0.3"}\n']));
      // The engine and its browser live on.
      assert.equal(engine.exit, null);
      assert.equal((await pageApi(page, { mod: "win32", func: "engine_version" })).status, 200);
    });
  },

  async large_bodies_look_like_small_ones(options) {
    // The same requests against a small file and a large one (far above what goes inside one
    // protocol message): what the page sees must not tell the two apart, and every request asks
    // the handler once, as the engine's trace of each file read shows.
    const sizes = { small: 1000, large: 4 << 20 };
    const pad = (html, size) => html + "<!--" + "x".repeat(Math.max(0, size - html.length - 7)) + "-->";
    await withEngine(options, async ({ tree, page, engine }) => {
      const files = {};
      for (const [name, size] of Object.entries(sizes)) {
        files[`${name}.bin`] = patternBytes(size);
        files[`${name}.js`] = Buffer.from(`window.ran = (window.ran || 0) + 1;//${"x".repeat(size - 40)}`);
        files[`${name}.ttf`] = fontOfSize(size);
        files[`${name}.html`] = Buffer.from(pad(`<!DOCTYPE html><title>${name}</title><script>
          addEventListener("pageshow", (e) => (sessionStorage.shown = (sessionStorage.shown || "") + (e.persisted ? "restored;" : "loaded;")));
        </script>`, size));
      }
      for (const [file, bytes] of Object.entries(files)) fs.writeFileSync(tree.file("web/" + file), bytes);
      const reads = (file) =>
        engine.stderr.split("\n").filter((line) => line.trim() === "网址:" + DOMAIN + "local_static/" + file).length;
      // The bytes a page took, as a length and a hash it can compute.
      const hash = (bytes) => {
        let h = 2166136261;
        for (const b of bytes) h = Math.imul(h ^ b, 16777619) >>> 0;
        return { length: bytes.length, hash: h };
      };

      const probes = {
        fetch: (url) => fetch(url).then(async (r) => ({ ...head(r), body: await taken(r) })),
        head: (url) => fetch(url, { method: "HEAD" }).then(async (r) => ({ ...head(r), body: await taken(r) })),
        post: (url) => fetch(url, { method: "POST", body: "x=1" }).then(async (r) => ({ ...head(r), body: await taken(r) })),
        // The handler knows no ranges: the whole body, either way.
        range: (url) => fetch(url, { headers: { Range: "bytes=0-99" } }).then(async (r) => ({ ...head(r), body: await taken(r) })),
        xhr: (url) =>
          new Promise((resolve) => {
            const x = new XMLHttpRequest();
            x.open("GET", url);
            x.responseType = "arraybuffer";
            x.onloadend = () => resolve({ status: x.status, headers: x.getAllResponseHeaders(), body: hashOf(new Uint8Array(x.response)) });
            x.send();
          }),
        script: (url) =>
          new Promise((resolve) => {
            const s = document.createElement("script");
            const before = window.ran || 0;
            s.onload = () => resolve({ ran: (window.ran || 0) - before });
            s.onerror = () => resolve({ ran: "error" });
            s.src = url;
            document.head.append(s);
          }),
        font_face_rule: async (url) => {
          const family = "F" + Math.random().toString(36).slice(2);
          const style = document.createElement("style");
          style.textContent = `@font-face { font-family: ${family}; src: url(${url}); }`;
          document.head.append(style);
          const loaded = await document.fonts.load(`16px ${family}`).then((f) => f.length, (e) => String(e));
          return { loaded, status: [...document.fonts].find((f) => f.family === family)?.status };
        },
        font_face_api: (url) => new FontFace("F" + Math.random().toString(36).slice(2), `url(${url})`).load().then((f) => f.status, (e) => String(e)),
      };
      const helpers = `
        const hashOf = ${hash};
        const taken = async (r) => hashOf(new Uint8Array(await r.arrayBuffer()));
        const head = (r) => ({ status: r.status, statusText: r.statusText, type: r.type, redirected: r.redirected, url: r.url, headers: [...r.headers] });`;
      const file = (name, kind) => `${name}.${kind === "script" ? "js" : kind.startsWith("font") ? "ttf" : "bin"}`;
      const cacheBytes = () => {
        const dir = tree.file(".cache/Default/Cache");
        if (!fs.existsSync(dir)) return 0;
        return fs.readdirSync(dir, { recursive: true }).reduce((n, f) => {
          const stat = fs.statSync(path.join(dir, f));
          return n + (stat.isFile() ? stat.size : 0);
        }, 0);
      };
      const cacheBefore = cacheBytes();

      const seen = {};
      for (const [kind, probe] of Object.entries(probes)) {
        for (const name of Object.keys(sizes)) {
          const f = file(name, kind);
          const before = reads(f);
          const got = await page.evaluate(`${helpers}; (${probe})(${JSON.stringify(DOMAIN + "local_static/" + f)})`);
          // The page took the file's bytes (none for HEAD), under its own address.
          const text = JSON.stringify(got).replaceAll(f, "FILE");
          const want = kind === "head" ? hash(Buffer.alloc(0)) : hash(files[f]);
          if (got.body) assert.deepEqual(got.body, want, `${kind} ${name}`);
          seen[kind + " " + name] = { page: JSON.parse(text.replace(/"body":\{[^}]*\}/, '"body":"the file"')), handler: reads(f) - before };
        }
        assert.deepEqual(seen[kind + " large"], seen[kind + " small"], kind);
        assert.equal(seen[kind + " small"].handler, 1, kind + ": handler calls");
      }

      // Away and back: a page that can be kept is kept, its state with it, whatever its size.
      for (const name of Object.keys(sizes)) {
        await page.goto(DOMAIN + `local_static/${name}.html`);
        await page.evaluate(() => sessionStorage.removeItem("shown"));
        await page.goto(START_URL);
        await page.goBack({ waitUntil: "commit" });
        const shown = await waitFor("the page to show", () =>
          page.evaluate(() => sessionStorage.shown).catch(() => undefined),
        );
        const reasons = await page.evaluate(() => JSON.stringify(performance.getEntriesByType("navigation")[0].notRestoredReasons));
        seen["back " + name] = { shown, reasons };
      }
      assert.deepEqual(seen["back large"], seen["back small"]);
      assert.equal(seen["back small"].shown, "restored;");

      // Nothing of the large bodies was written to Chromium's disk cache, as nothing of the
      // small ones is.
      assert.ok(cacheBytes() - cacheBefore < sizes.large, `the disk cache grew by ${cacheBytes() - cacheBefore} bytes`);
      assert.equal(engine.exit, null);
    });
  },

  async download_progress(options) {
    const server = await startLoopbackServer();
    try {
      await withEngine(options, async ({ page, tree }) => {
        const size = 3 * 1024 * 1024 + 17;
        const link = `http://127.0.0.1:${server.port}/file/${size}/e2e.bin`;
        const reply = await pageApi(page, { mod: "net", func: "down", link, save_to: "downloads" });
        assert.equal(reply.text, '{"status":"success"}\n');
        await waitFor("down_complete", () => page.evaluate(() => received.downComplete.length > 0), 30000);
        await sleep(500);  // a second completion would arrive by now
        const got = await page.evaluate(() => received);
        assert.deepEqual(got.downComplete, [[1, 0]]);
        assert.ok(got.downProcess.length >= 2, "progress reported " + got.downProcess.length + " times");
        for (const [done, total] of got.downProcess) {
          assert.ok(done >= 0 && done <= size && (total === 0 || total === size), `${done}/${total}`);
        }
        assert.deepEqual(got.downProcess.at(-1), [size, size]);
        assert.ok(fs.readFileSync(tree.file("downloads/e2e.bin")).equals(patternBytes(size)));
      });
    } finally {
      await server.stop();
    }
  },

  async f5_reloads(options) {
    await withEngine(options, async ({ page }) => {
      await recorded(page);
      const before = await loads(page);
      await page.keyboard.press("F5");
      await waitFor("the reload", async () => (await loads(page).catch(() => 0)) > before);
      await sleep(1500);  // a second reload (the browser's own) would have come by now
      assert.equal(await loads(page), before + 1);
    });
  },

  async f12_opens_developer_tools(options) {
    await withEngine(options, async ({ page }) => {
      const isTools = (t) => /devtools/.test(t.url);
      assert.equal((await pageTargets()).filter(isTools).length, 0);
      await page.keyboard.press("F12");
      await waitFor("the developer tools", async () => (await pageTargets()).some(isTools));
      await page.keyboard.press("F12");
      await waitFor("a second developer-tools window", async () => (await pageTargets()).filter(isTools).length >= 2);
    });
  },

  async wm_on_key_reports(options) {
    await withEngine(options, async ({ page }) => {
      await recorded(page);
      // A page without a wm_on_key of its own, so that the recorder's stays.
      await page.goto(DOMAIN + "local_static/command.html");
      // [key, wParam, lParam]: a key-up message carries repeat count 1, the scan code and bits 30, 31.
      const rows = [
        ["a", 65, -1071775743],
        ["F5", 116, -1069613055],
      ];
      for (const [key, wParam, lParam] of rows) {
        await page.keyboard.press(key);
        // F5 reloads the page meanwhile: a reading that meets the reload is taken again.
        const reports = await waitFor("the report of " + key, async () => {
          const all = await keyReports(page).catch(() => null);
          return all && all.some((r) => r.wParam === wParam) ? all : null;
        });
        // Only the release is reported: one report per press.
        assert.deepEqual(reports.filter((r) => r.wParam === wParam), [{ wParam, lParam, msg: 257 }], key);
      }
    });
  },

  async browser_shortcuts_are_inert(options) {
    const x = await startXServer();
    try {
      await withEngine(options, async ({ tree, engine, page }) => {
        fs.writeFileSync(tree.file("web/keys.html"), KEYS_PAGE);
        const keysUrl = DOMAIN + "local_static/keys.html";
        await page.goto(keysUrl);
        const keyboard = keyboardOn(x.display, "^QUARNEL$");
        const loads = () => page.evaluate(() => Number(sessionStorage.loads));
        const reports = () => page.evaluate(() => JSON.parse(sessionStorage.keys));

        // [keys, where the keyboard is, the reported release's wParam]; with Alt held the
        // release comes as WM_SYSKEYUP (261), otherwise WM_KEYUP (257).
        const rows = [
          ["ctrl+r", "field", 82], ["ctrl+shift+r", "field", 82], ["ctrl+u", "field", 85],
          ["ctrl+h", "field", 72], ["ctrl+j", "field", 74], ["ctrl+o", "field", 79],
          ["ctrl+s", "field", 83], ["ctrl+p", "field", 80], ["ctrl+d", "field", 68],
          ["ctrl+l", "field", 76], ["ctrl+n", "field", 78], ["ctrl+t", "field", 84],
          ["ctrl+shift+n", "field", 78], ["ctrl+shift+t", "field", 84], ["ctrl+shift+j", "field", 74],
          ["ctrl+shift+c", "field", 67], ["ctrl+shift+i", "field", 73], ["ctrl+shift+b", "field", 66],
          ["ctrl+shift+Delete", "field", 46], ["alt+Left", "field", 37], ["alt+Right", "field", 39],
          ["alt+Home", "field", 36], ["F1", "field", 112], ["F3", "field", 114], ["F6", "field", 117],
          ["F7", "field", 118], ["F11", "field", 122], ["ctrl+plus", "field", 187],
          ["ctrl+equal", "field", 187], ["ctrl+minus", "field", 189], ["ctrl+0", "field", 48],
          ["ctrl+KP_Add", "field", 107], ["ctrl+f", "field", 70], ["ctrl+g", "field", 71],
          ["ctrl+Tab", "field", 9],
          ["ctrl+r", "frame", 82], ["ctrl+shift+i", "frame", 73], ["ctrl+w", "frame", 87],
          // closing and quitting last, so that a failure there hides no other
          ["ctrl+w", "field", 87], ["ctrl+shift+w", "field", 87], ["ctrl+q", "field", 81],
          ["ctrl+shift+q", "field", 81],
        ];
        const failures = [];
        for (const [keys, where, wParam] of rows) {
          const name = `${keys} in the ${where}`;
          try {
            // A row that failed may have left another document behind: each starts afresh.
            if (page.url() !== keysUrl) await page.goto(keysUrl);
            await keyboard.focus();
            const frame = where === "frame" ? page.frames().find((f) => f.parentFrame()) : page.mainFrame();
            await frame.focus(where === "frame" ? "#inner" : "#field", { timeout: 5000 });
            await page.evaluate(() => (sessionStorage.keys = "[]"));
            const before = await pageState(page);
            assert.equal(before.focused, true, "the page has the keyboard before the press");
            await keyboard.press(keys);
            const msg = keys.startsWith("alt+") ? 261 : 257;
            await waitFor("the key report", async () =>
              (await reports()).some((r) => r.wParam === wParam && r.msg === msg), 5000).catch(
              async (error) => {
                throw new Error(`${error.message}; reports ${JSON.stringify(await reports().catch(() => null))}`);
              });
            await sleep(500);  // what Chromium would open or reload comes by now
            assert.equal(engine.exit, null, "the engine ended");
            assert.deepEqual(await pageState(page), before);
          } catch (error) {
            failures.push(`${name}: ${error.message.split("\n").slice(0, 8).join(" ")}`);
            if (engine.exit) break;
          }
        }
        assert.deepEqual(failures, []);

        // Editing keys keep working in the fields: [keys or text to type, what the page shows
        // then]. The clipboard is Chromium's own selection on the X display.
        const field = (id) => page.evaluate((i) => document.getElementById(i).value, id);
        const caret = () => page.evaluate(() => [document.activeElement.selectionStart, document.activeElement.selectionEnd]);
        const focused = () => page.evaluate(() => document.activeElement.id);
        const submits = () => page.evaluate(() => Number(sessionStorage.submits || 0));
        if (page.url() !== keysUrl) await page.goto(keysUrl);
        await keyboard.focus();
        await page.focus("#field");
        const steps = [
          [{ type: "hello" }, () => field("field"), "hello"],
          ["ctrl+a", caret, [0, 5]],
          ["ctrl+c", () => field("field"), "hello"],
          ["End", caret, [5, 5]],
          ["ctrl+v", () => field("field"), "hellohello"],
          ["ctrl+z", () => field("field"), "hello"],
          ["ctrl+y", () => field("field"), "hellohello"],
          ["ctrl+a", caret, [0, 10]],
          ["ctrl+x", () => field("field"), ""],
          ["ctrl+v", () => field("field"), "hellohello"],
          ["Home", caret, [0, 0]],
          ["Right", caret, [1, 1]],
          ["BackSpace", () => field("field"), "ellohello"],
          ["Tab", focused, "second"],
          [{ type: "ab" }, () => field("second"), "ab"],
          ["Left", caret, [1, 1]],
          ["Tab", focused, "entry"],
          ["Return", submits, 1],
        ];
        for (const [step, probe, want] of steps) {
          if (step.type) await keyboard.type(step.type);
          else await keyboard.press(step);
          const name = JSON.stringify(step);
          const same = async () => JSON.stringify(await probe()) === JSON.stringify(want);
          await waitFor(`${name} to give ${JSON.stringify(want)}`, same, 5000).catch(async (error) => {
            throw new Error(`${error.message}; got ${JSON.stringify(await probe())}`);
          });
        }
        assert.equal(await loads(), 1, "the form was handled by the page, nothing reloaded");

        // F5 keeps the engine's behaviour: one reload, not Chromium's on top.
        await keyboard.press("F5");
        await waitFor("the reload", async () => (await loads().catch(() => 0)) === 2);
        await sleep(1500);
        assert.equal(await loads(), 2);

        // In F12's tools window Chromium has no shortcut of its own either (in an ordinary
        // window it would close the window or open others before the page sees the key).
        const isTools = (p) => /devtools/.test(p.url());
        await keyboard.focus();
        await keyboard.press("F12");
        const toolsPage = await waitFor("the developer tools", () => page.context().pages().find(isTools));
        await toolsPage.waitForLoadState("load");
        const toolsKeyboard = keyboardOn(x.display, "^debug_tools$");
        for (const [keys, wParam] of [["ctrl+w", 87], ["ctrl+shift+w", 87], ["ctrl+t", 84],
                                      ["ctrl+n", 78], ["ctrl+shift+n", 78], ["ctrl+shift+t", 84],
                                      ["ctrl+Tab", 9], ["ctrl+shift+q", 81]]) {
          const name = `${keys} in the tools window`;
          // The engine reports the tools' key releases into the tools page.
          await toolsPage.evaluate(() => (window.wm_on_key = (r) => (window.keysSeen ||= []).push(r.wParam)));
          const targets = (await pageTargets()).map((t) => t.id).sort();
          await toolsKeyboard.focus();
          await toolsKeyboard.press(keys);
          try {
            await waitFor("its report", () => toolsPage.evaluate((w) => (window.keysSeen || []).includes(w), wParam));
            await sleep(500);
            assert.equal(engine.exit, null, "the engine ended");
            assert.deepEqual((await pageTargets()).map((t) => t.id).sort(), targets);
          } catch (error) {
            throw new Error(`${name}: ${error.message}`);
          }
        }
      }, { display: x.display });
    } finally {
      await x.stop();
    }
  },

  // The engine's windows as the window manager, a taskbar or xdotool see them: the main window
  // carries the configured caption (GBK in the configuration) and the class of the engine's
  // window, whatever title the page sets; F12's window is a "debug_tools" window captioned
  // "调试", 1400 by 900 and fixed in size, shows the tools without Chromium's tab strip or
  // address bar, and the engine's keys act in it.
  async windows_as_the_desktop_shows_them(options) {
    const x = await startXServer();
    // "filestart 文件" in GBK.
    const title = Buffer.concat([Buffer.from("filestart "), Buffer.from([0xce, 0xc4, 0xbc, 0xfe])]);
    const caption = "filestart 文件";
    const config = Buffer.concat([
      Buffer.from('{"site": {"url": "index.html", "web": "web", "virtual_domain": "' + DOMAIN + '"},\n' +
        '"window_info": {"title": "'), title, Buffer.from('", "cx": 800, "cy": 600}}\n'),
    ]);
    try {
      await withEngine({ ...options, config }, async ({ engine, context, page }) => {
        const ofClass = async (name) => (await screenWindows(x.display)).filter((w) => w.class?.[1] === name);
        const [main] = await waitFor("the main window", () => ofClass("QUARNEL").then((w) => (w.length ? w : null)));
        assert.equal(main.name, caption);
        assert.equal(main.wmName, caption);
        assert.deepEqual(main.class, ["QUARNEL", "QUARNEL"]);
        assert.deepEqual(main.rect.slice(2), [800, 600]);
        // The main window has no sizing frame.
        assert.deepEqual([main.minSize, main.maxSize], [[800, 600], [800, 600]]);

        // The page's title does not replace the caption.
        await page.evaluate(() => (document.title = "net start"));
        await sleep(1000);
        const [renamed] = await ofClass("QUARNEL");
        assert.deepEqual([renamed.name, renamed.wmName], [caption, caption]);
        assert.equal((await screenWindows(x.display)).filter((w) => w.name === "net start").length, 0);

        await page.evaluate(() => (window.notReloaded = true));
        await keyboardOn(x.display, "^QUARNEL$").press("F12");
        const [tools] = await waitFor("F12's window", () => ofClass("debug_tools").then((w) => (w.length ? w : null)));
        assert.equal(tools.name, "调试");
        assert.equal(tools.wmName, "调试");
        assert.deepEqual(tools.class, ["debug_tools", "debug_tools"]);
        assert.deepEqual(tools.rect.slice(2), [1400, 900]);
        assert.deepEqual([tools.minSize, tools.maxSize], [[1400, 900], [1400, 900]]);
        const toolsPage = await waitFor("the tools page", () => context.pages().find((p) => /\/devtools\//.test(p.url())));
        await toolsPage.waitForLoadState("load");
        // Nothing of Chromium's own takes room above the tools: they fill their window as the
        // application's page fills the main window.
        const chrome = (p) => p.evaluate(() => [outerWidth - innerWidth, outerHeight - innerHeight]);
        assert.deepEqual(await chrome(toolsPage), await chrome(page));

        // Key releases in the tools are reported to the tools page; F5 reloads the tools, not
        // the application's page; F12 opens the tools' own tools in a window of their own.
        const keyboard = keyboardOn(x.display, "^debug_tools$");
        let toolsLoads = 0;
        toolsPage.on("load", () => toolsLoads++);
        await toolsPage.evaluate(() => (window.wm_on_key = (r) => (window.keysSeen ||= []).push([r.wParam, r.msg])));
        await keyboard.focus();
        await keyboard.press("a");
        await waitFor("the report of the release", () => toolsPage.evaluate(() => window.keysSeen?.length > 0));
        assert.deepEqual(await toolsPage.evaluate(() => window.keysSeen), [[65, 257]]);
        await keyboard.press("F5");
        await waitFor("the tools to reload", () => toolsLoads > 0);
        await sleep(1000);  // a reload of the application's page would have come by now
        assert.equal(toolsLoads, 1);
        assert.equal(await page.evaluate(() => window.notReloaded), true, "the application's page reloaded");
        await keyboard.focus();
        await keyboard.press("F12");
        await waitFor("a second tools window", async () => (await ofClass("debug_tools")).length === 2);
        assert.equal(engine.exit, null);
      }, { display: x.display });
    } finally {
      await x.stop();
    }
  },

  async popups_open_nothing(options) {
    await withEngine(options, async ({ page }) => {
      const pages = (await pageTargets()).length;
      // A refused window gives window.open null, as in the framework.
      const opened = await page.evaluate(() => {
        const opened = window.open(location.href, "_blank");
        const link = document.createElement("a");
        link.href = "command.html";
        link.target = "_blank";
        link.id = "blank-link";
        link.textContent = "new window";
        document.body.appendChild(link);
        return opened === null ? null : String(opened);
      });
      assert.equal(opened, null, "window.open's result");
      await page.click("#blank-link");
      await sleep(1500);
      assert.equal((await pageTargets()).length, pages);
      assert.equal(page.url(), START_URL);
    });
  },

  async new_windows_open_nothing(options) {
    const x = await startXServer();
    const server = await startLoopbackServer();
    try {
      await withEngine(options, async ({ tree, engine, page }) => {
        const base = `http://127.0.0.1:${server.port}`;
        fs.writeFileSync(tree.file("web/windows.html"), windowsPage(base));
        const url = DOMAIN + "local_static/windows.html";
        await page.goto(url);
        const targets = async () => (await pageTargets()).map((t) => t.id).sort();
        const before = await targets();
        // [what the user does, element, mouse button, modifier key held]. Meta (Super) with a
        // click is a plain click for Chromium on Linux: it opens the link in the page itself.
        const rows = [
          ["middle click on a link", "#plain", 2, null],
          ["shift+click on a link", "#plain", 1, "shift"],
          ["ctrl+click on a link", "#plain", 1, "ctrl"],
          ["ctrl+click on a link to the virtual domain", "#local", 1, "ctrl"],
          ["a link with target _blank", "#blank", 1, null],
          ["a form with target _blank", "#submit", 1, null],
          ["shift+click on a form's button", "#submit-self", 1, "shift"],
          ["window.open with noopener", "#noopener", 1, null],
          ["window.open", "#opener", 1, null],
        ];
        const failures = [];
        // Not even for a moment does a refused window show.
        const maps = await watchMaps(x.display);
        for (const [name, selector, button, modifier] of rows) {
          try {
            await page.evaluate(() => (window.opened = undefined));
            maps.mapped.length = 0;
            await realClick(x.display, page, selector, button, modifier);
            await sleep(1500);  // a window and its first request come by now
            assert.deepEqual(maps.mapped, [], "windows mapped on the display");
            if (selector === "#opener" || selector === "#noopener")
              assert.equal(await page.evaluate(() => window.opened), null, "window.open's result");
            assert.deepEqual(server.requests, [], "requested from the network");
            assert.ok(!engine.stderr.includes("command.html?popup"), "served from the virtual domain");
            assert.deepEqual(await targets(), before, "page targets");
            assert.equal(page.url(), url);
            assert.equal(engine.exit, null, "the engine ended");
          } catch (error) {
            failures.push(`${name}: ${error.message.split("\n").slice(0, 6).join(" ")}`);
            server.requests.length = 0;
            if (page.url() !== url) await page.goto(url);
          }
        }
        maps.stop();
        assert.deepEqual(failures, []);
      }, { display: x.display });
    } finally {
      await server.stop();
      await x.stop();
    }
  },

  // The engine started a second time on the same install while the first runs, as a user
  // who starts the application twice does: the second shows a window of its own with its start
  // page, and nothing of the first one's shows, goes or changes.
  async a_second_engine_shows_its_own_window(options) {
    const x = await startXServer();
    try {
      await withEngine(options, async ({ tree, engine }) => {
        const mainWindows = async () =>
          (await screenWindows(x.display)).filter((w) => w.class?.[1] === "QUARNEL").map((w) => w.id);
        const [first] = await waitFor("the first engine's window", () => mainWindows().then((w) => (w.length ? w : null)));
        const targets = (await pageTargets()).map((t) => t.id).sort();
        const maps = await watchMaps(x.display);
        const second = startEngine(tree, [tree.config], { display: x.display });
        try {
          const shown = await waitFor("the second engine's window", async () => {
            const windows = await mainWindows();
            return windows.length === 2 ? windows : null;
          }, 30000);
          const [own] = shown.filter((id) => id !== first);
          // The first engine's Chromium listens on 127.0.0.1 at the debugging port; the second's
          // falls back to [::1].
          await waitFor("the second engine's start page", async () =>
            (await pageTargets("[::1]").catch(() => [])).some((t) => t.url === START_URL));
          await sleep(1000);  // a window handed to the first engine's Chromium would show by now
          maps.stop();
          assert.deepEqual(maps.mapped.map(Number), [Number(own)], "windows mapped on the display");
          assert.deepEqual((await pageTargets()).map((t) => t.id).sort(), targets, "the first engine's pages");
          assert.equal(second.exit, null, "the second engine ended");
          assert.equal(engine.exit, null, "the first engine ended");
        } finally {
          maps.stop();
          second.child.kill("SIGTERM");
          await waitForExit(second).catch(() => second.child.kill("SIGKILL"));
        }
      }, { display: x.display });
    } finally {
      await x.stop();
    }
  },

  async right_click_shows_no_menu(options) {
    await withEngine(options, async ({ page }) => {
      await page.evaluate(() => {
        window.menuPrevented = null;
        document.addEventListener("contextmenu", (e) => (window.menuPrevented = e.defaultPrevented));
      });
      await page.mouse.click(100, 100, { button: "right" });
      await waitFor("the contextmenu event", () => page.evaluate(() => window.menuPrevented !== null));
      assert.equal(await page.evaluate(() => window.menuPrevented), true);
    });
  },

  async close_current_stops_loading(options) {
    const server = await startLoopbackServer();
    try {
      await withEngine(options, async ({ page, tree }) => {
        // A page whose picture never arrives: it stays loading unless it is stopped.
        fs.writeFileSync(
          tree.file("web/slow.html"),
          `<!DOCTYPE html><title>slow</title><img src="http://127.0.0.1:${server.port}/slow">` +
            `<script>setTimeout(() => { document.title = "changed"; }, 200);</script>`,
        );
        // [page, stopped]: a stopped page is complete although its picture never came.
        const rows = [
          ["slow.html?plain", false],
          ["slow.html?do=close_current", true],
          ["slow.html?do=CLOSE_CURRENT", true],
          ["slow.html?do=close_current&x=1", false],
          ["slow.html?x=1#close_current", true],
        ];
        for (const [file, stopped] of rows) {
          await page.goto(DOMAIN + "local_static/" + file, { waitUntil: "commit" });
          await sleep(2000);
          assert.equal(await page.evaluate(() => document.readyState === "complete"), stopped, file);
          assert.equal(page.isClosed(), false, file);
        }
      });
    } finally {
      await server.stop();
    }
  },

  async close_browser_ends_the_engine(options) {
    await withEngine(options, async ({ tree, engine, page }) => {
      assert.equal(await beforeRunsSettled(tree, 1), 1);
      await page.click("#close-browser", { noWaitAfter: true });
      const exit = await waitForExit(engine);
      assert.deepEqual(exit, { code: 0, signal: null });
      assert.equal(await beforeRunsSettled(tree, 2), 2);
    });
  },

  async close_browser_to_a_missing_address(options) {
    await withEngine(options, async ({ engine, page }) => {
      // No file and no host behind it: the page shows an error, which still carries the command.
      await page.evaluate((url) => setTimeout(() => (location.href = url), 50), DOMAIN + "close_browser");
      const exit = await waitForExit(engine);
      assert.deepEqual(exit, { code: 0, signal: null });
    });
  },

  async exit_ends_the_engine(options) {
    await withEngine(options, async ({ tree, engine, page }) => {
      // The click comes after the evaluation has answered: the engine may be gone at once.
      await page.evaluate(() => {
        setTimeout(() => document.querySelector('tr[data-func="exit"] button').click(), 50);
      });
      const exit = await waitForExit(engine);
      assert.deepEqual(exit, { code: 0, signal: null });
      assert.equal(await beforeRunsSettled(tree, 2), 2);
    });
  },

  async killing_chromium_ends_the_engine(options) {
    await withEngine(options, async ({ tree, engine }) => {
      const browsers = chromiumPids(tree);
      assert.ok(browsers.length > 0, "the engine has started Chromium");
      for (const pid of browsers) process.kill(pid, "SIGKILL");
      const exit = await waitForExit(engine);
      assert.equal(exit.signal, null, "the engine ended by itself");
    });
  },

  async third_party_frame_gets_no_api_answer(options) {
    // Who may call the engine: the application's documents and workers, known by the origin
    // Chromium committed for them, and nobody through a redirect. Each row makes one local_api
    // call, a download from the loopback server named after the row: the server seeing the
    // row's file asked for tells that the engine answered.
    const pages = {};
    const server = await startLoopbackServer(pages);
    const base = `http://127.0.0.1:${server.port}`;
    const call = (row) => DOMAIN + "local_api?" +
      encodeURIComponent(JSON.stringify({ mod: "net", func: "down", link: `${base}/file/16/${row}`, save_to: "dl" }));
    const redirect = (row) => `${base}/redirect?to=${encodeURIComponent(call(row))}`;
    const script = (code) => `<!DOCTYPE html><body><script>${code}</script>`;
    // A third party takes the address of the application's start page first, and acts once
    // the browser has seen it do so.
    const rewritten = (code) =>
      `history.replaceState(null, "", ${JSON.stringify(START_URL)}); setTimeout(() => { ${code} }, 500);`;
    const blobWorker = (kind, url) =>
      `new ${kind}(URL.createObjectURL(new Blob([${JSON.stringify(`fetch(${JSON.stringify(url)})`)}], { type: "text/javascript" })));`;
    // The frame of another origin that asks for the engine's web folder, as the page does.
    const webPath = encodeURIComponent(JSON.stringify({ mod: "win32", func: "web_path" }));
    Object.assign(pages, {
      "/frame.html": script(`fetch("${DOMAIN}local_api?${webPath}")
        .then((r) => r.text(), () => "no answer")
        .then((text) => parent.postMessage({ frame: text }, "*"));`),
      "/plain.html": script(`fetch(${JSON.stringify(call("third-party-frame"))});`),
      "/rewritten.html": script(rewritten(`fetch(${JSON.stringify(call("rewritten-address"))});`)),
      "/sends-frame.html": script(rewritten(`parent.frames.victim.location = ${JSON.stringify(call("sends-app-frame"))};`)),
      "/shared-worker.html": script(blobWorker("SharedWorker", call("third-party-shared-worker"))),
      "/sends-window.html": script(rewritten(`top.location = ${JSON.stringify(call("sends-app-window"))};`)),
    });
    // [row, answered, what the application's page does]. A row's page function gets its call's
    // address and the loopback server's base address.
    const frameOf = (src) => {
      const f = document.createElement("iframe");
      f.src = src;
      document.body.append(f);
    };
    const rows = [
      ["page-script", true, (url) => fetch(url)],
      ["srcdoc-frame", true, (url) => {
        const f = document.createElement("iframe");
        f.srcdoc = `<script>fetch(${JSON.stringify(url)})</scr` + "ipt>";
        document.body.append(f);
      }],
      // What the markup of a new document names may be asked for before Chromium has told the
      // document's origin.
      ["srcdoc-markup", true, (url) => {
        const f = document.createElement("iframe");
        f.srcdoc = `<img src="${url}">`;
        document.body.append(f);
      }],
      ["blank-frame", true, (url) => {
        const f = document.createElement("iframe");
        document.body.append(f);
        f.contentWindow.fetch(url);
      }],
      ["dedicated-worker", true, (url) => {
        new Worker(URL.createObjectURL(new Blob([`fetch(${JSON.stringify(url)})`], { type: "text/javascript" })));
      }],
      ["shared-worker", true, (url) => {
        new SharedWorker(URL.createObjectURL(new Blob([`fetch(${JSON.stringify(url)})`], { type: "text/javascript" })));
      }],
      ["frame-without-referrer", true, (url) => {
        const f = document.createElement("iframe");
        f.referrerPolicy = "no-referrer";
        f.src = url;
        document.body.append(f);
      }],
      ["data-frame", false, (url) => {
        const f = document.createElement("iframe");
        f.src = "data:text/html," + encodeURIComponent(`<script>fetch(${JSON.stringify(url)})</scr` + "ipt>");
        document.body.append(f);
      }],
      // It calls a moment after it started (its first requests may come before its target
      // could be held, and reach no handler at all).
      ["sandboxed-frame", false, (url) => {
        const f = document.createElement("iframe");
        f.sandbox = "allow-scripts";
        f.srcdoc = `<script>setTimeout(() => fetch(${JSON.stringify(url)}), 500)</scr` + "ipt>";
        document.body.append(f);
      }],
      ["third-party-frame", false, ["/plain.html"]],
      ["rewritten-address", false, ["/rewritten.html"]],
      ["sends-app-frame", false, ["/sends-frame.html"]],
      ["third-party-shared-worker", false, ["/shared-worker.html"]],
      ["fetch-redirected", false, (url) => fetch(url).catch(() => {}), redirect],
      ["picture-redirected", false, (url) => { new Image().src = url; }, redirect],
      ["script-redirected", false, (url) => {
        const s = document.createElement("script");
        s.src = url;
        document.body.append(s);
      }, redirect],
      ["frame-redirected", false, (url) => {
        const f = document.createElement("iframe");
        f.src = url;
        document.body.append(f);
      }, redirect],
    ];
    // Rows that take the application's window away, each from a fresh start page.
    const windowRows = [
      ["link-redirected", async (page) => {
        await page.evaluate((url) => {
          const a = document.createElement("a");
          a.id = "away";
          a.href = url;
          a.textContent = "away";
          document.body.prepend(a);
        }, redirect("link-redirected"));
        await page.click("#away", { noWaitAfter: true });
      }],
      ["sends-app-window", async (page) => {
        await page.evaluate((src) => {
          const f = document.createElement("iframe");
          f.src = src;
          document.body.append(f);
        }, base + "/sends-window.html");
      }],
    ];
    const asked = (row) => server.requests.some((r) => r.startsWith(`/file/16/${row}`));
    try {
      await withEngine(options, async ({ engine, page }) => {
        const got = await page.evaluate((src) => new Promise((resolve) => {
          addEventListener("message", (e) => resolve(e.data.frame));
          const f = document.createElement("iframe");
          f.src = src;
          document.body.appendChild(f);
        }), `${base}/frame.html`);
        assert.equal(got, "no answer");
        const own = await pageApi(page, { mod: "win32", func: "web_path" });
        assert.equal(own.status, 200);
        assert.match(own.text, /"status":"success"/);
        const traces = engine.stderr.split("\n").filter((l) => l.startsWith("local_api refused"));
        assert.deepEqual(traces, [`local_api refused: requested by a frame of ${base}/frame.html`]);

        await page.evaluate((src) => {
          const f = document.createElement("iframe");
          f.name = "victim";
          f.src = src;
          document.body.append(f);
        }, DOMAIN + "local_static/command.html");
        // A refused call reaches the engine all the same, which traces it.
        const refusals = () => engine.stderr.split("\n").filter((l) => l.startsWith("local_api refused"));
        const failures = [];
        const expect = async (row, answered, before) => {
          if (answered) {
            await waitFor(row, () => asked(row), 10000).catch(() => failures.push(`${row}: not answered`));
          } else {
            await waitFor(row, () => refusals().length > before, 10000).catch(() => failures.push(`${row}: not refused`));
          }
        };
        for (const [row, answered, act, address = call] of rows) {
          const before = refusals().length;
          if (Array.isArray(act)) await page.evaluate(frameOf, base + act[0]);
          else await page.evaluate(act, address(row));
          await expect(row, answered, before);
        }
        for (const [row, act] of windowRows) {
          const before = refusals().length;
          await act(page);
          await expect(row, false, before);
          // The refused navigation goes on to the network, which has no such host: wait for its
          // error page, or the way back to the start page would be cut short by it.
          await waitFor(`${row}: its error page`, () => page.url().startsWith("chrome-error:"), 10000).catch(() => {});
          await page.goto(START_URL);
        }
        await sleep(1000);  // whatever a refused call would have started has begun by now
        for (const [row, answered] of [...rows, ...windowRows.map(([row]) => [row, false])])
          if (!answered && asked(row)) failures.push(`${row}: answered`);
        assert.deepEqual(failures, [], refusals().join("\n"));
        assert.equal(engine.exit, null);
        assert.equal((await pageApi(page, { mod: "win32", func: "engine_version" })).status, 200);
      });
    } finally {
      await server.stop();
    }
  },

  async pages_cannot_use_the_debugging_port(options) {
    // A frame of another origin tries Chromium's debugging server at every address that reaches
    // it, to list the targets, open one and close the application's window.
    const port = 8088;
    const addresses = ["127.0.0.1", "localhost", "0.0.0.0", "[::ffff:7f00:1]", "app.localhost", "[::1]"];
    const spy = `<!DOCTYPE html><body><script>
      const tries = [];
      for (const host of ${JSON.stringify(addresses)}) {
        const server = "http://" + host + ":${port}";
        tries.push(fetch(server + "/json/list").then((r) => r.text()).then((t) => host + " listed " + t.length, () => null));
        tries.push(fetch(server + "/json/new?about:blank", { method: "PUT" }).then((r) => host + " opened " + r.status, () => null));
      }
      // A sandboxed frame runs before its requests can be held by its own target.
      tries.push(new Promise((resolve) => {
        addEventListener("message", (e) => e.data.sandboxed !== undefined && resolve(e.data.sandboxed));
        const s = document.createElement("iframe");
        s.sandbox = "allow-scripts";
        s.srcdoc = "<scr" + "ipt>fetch('http://127.0.0.1:${port}/json/list').then((r) => r.text())" +
          ".then((t) => parent.postMessage({ sandboxed: 'sandboxed listed ' + t.length }, '*')," +
          " () => parent.postMessage({ sandboxed: null }, '*'))</scr" + "ipt>";
        document.body.append(s);
      }));
      // A frame sent there: what it would load cannot be read, but it would still act.
      const f = document.createElement("iframe");
      f.src = "http://127.0.0.1:${port}/json/new?about:blank";
      document.body.append(f);
      Promise.all(tries).then((got) => parent.postMessage({ spy: got.filter(Boolean) }, "*"));
    </script>`;
    const server = await startLoopbackServer({ "/spy.html": spy });
    try {
      await withEngine(options, async ({ engine, page }) => {
        const targets = async () => (await pageTargets()).map((t) => t.id).sort();
        const before = await targets();
        const got = await page.evaluate((src) => new Promise((resolve) => {
          addEventListener("message", (e) => e.data.spy && resolve(e.data.spy));
          const f = document.createElement("iframe");
          f.src = src;
          document.body.appendChild(f);
        }), `http://127.0.0.1:${server.port}/spy.html`);
        assert.deepEqual(got, [], "reached the debugging server");
        await sleep(1000);  // a target the frame opened would be listed by now
        assert.deepEqual(await targets(), before);
        assert.equal(engine.exit, null);
      });
    } finally {
      await server.stop();
    }
  },

  async chromium_downloads_nothing(options) {
    // A link to a file of no known type: Chromium would save it under $HOME/Downloads and show
    // its download bubble. The click comes once Playwright has left: a client of the debugging
    // port that leaves sets Chromium's download behaviour back to its own.
    const home = fs.mkdtempSync(path.join(os.tmpdir(), "quarnel-home-"));
    try {
      await withEngine(options, async ({ tree, engine, browser, page }) => {
        fs.writeFileSync(tree.file("web/report.bin"), patternBytes(100 * 1024));
        await page.evaluate(() => {
          const a = document.createElement("a");
          a.id = "file";
          a.href = "report.bin";
          a.textContent = "report";
          document.body.prepend(a);
          setTimeout(() => a.click(), 1000);
        });
        const targets = (await pageTargets()).map((t) => [t.id, t.url]);
        await browser.close();
        await sleep(4000);  // the click, and a download, have come and gone by now
        const downloads = path.join(home, "Downloads");
        assert.deepEqual(fs.existsSync(downloads) ? fs.readdirSync(downloads) : [], []);
        assert.deepEqual((await pageTargets()).map((t) => [t.id, t.url]), targets);
        assert.equal(engine.exit, null);
      }, { env: { HOME: home } });
    } finally {
      fs.rmSync(home, { recursive: true, force: true });
    }
  },

  async f12_with_the_port_taken(options) {
    // Another program holds 127.0.0.1:8088 first; Chromium then listens on [::1]:8088.
    // Other build folders' cases probe the port (/json/version) while they wait for it: only
    // what a developer-tools front end asks for counts.
    const asked = [];
    const other = http.createServer((request, response) => {
      if (request.url.startsWith("/devtools")) asked.push(request.url);
      response.writeHead(404);
      response.end();
    });
    other.on("upgrade", (request, socket) => {
      asked.push(request.url);
      socket.destroy();
    });
    await new Promise((resolve, reject) => {
      const tryListen = (left) => {
        other.once("error", (error) => (left > 0 ? setTimeout(() => tryListen(left - 1), 500) : reject(error)));
        other.listen(8088, "127.0.0.1", resolve);
      };
      tryListen(240);  // other build folders' cases may hold the port meanwhile
    });
    const tree = makeTree(options);
    let engine = null;
    let browser = null;
    try {
      const host = "[::1]";
      const answers = () => pageTargets(host).then(() => true, () => false);
      await waitFor("[::1]:8088 to be free", async () => !(await answers()), 120000);
      engine = startEngine(tree);
      await waitFor("Chromium on [::1]", async () => {
        if (engine.exit) throw new Error("the engine ended: " + JSON.stringify(engine.exit));
        engine.browsers = chromiumPids(tree);
        return engine.browsers.length > 0 && listensOnIpv6Loopback(engine.browsers[0]);
      }, 30000);
      browser = await chromium.connectOverCDP(`http://${host}:8088`);
      const page = await waitFor("the start page", () => browser.contexts()[0].pages().find((p) => p.url() === START_URL), 30000);
      await page.waitForLoadState("load");
      const session = await page.context().newCDPSession(page);
      const { targetInfo } = await session.send("Target.getTargetInfo");
      await page.keyboard.press("F12");
      const tools = `http://${host}:8088/devtools/devtools_app.html?ws=${host}:8088/devtools/page/${targetInfo.targetId}`;
      await waitFor("the developer tools of the page", async () => (await pageTargets(host)).some((t) => t.url === tools))
        .catch(async (error) => {
          throw new Error(`${error.message}: ${tools} among ${JSON.stringify((await pageTargets(host)).map((t) => t.url))}`);
        });
      // The front end is attached to the page: it names it in its title.
      await waitFor("the front end attached", async () =>
        (await pageTargets(host)).some((t) => t.url === tools && t.title.includes("index.html")));
      assert.deepEqual(asked, [], "the other program was asked");
    } finally {
      await browser?.close().catch(() => {});
      if (engine) await stopEngine(engine);
      await new Promise((resolve) => other.close(resolve));
      tree.remove();
    }
  },

  async bad_configuration(options) {
    const rows = [
      ["not JSON", "{ site: ", "配置文件解析失败"],
      ["empty", "", "配置文件解析失败"],
      ["url not text", '{"site":{"url":1},"window_info":{}}', "配置文件内容无效"],
      ["no window_info", '{"site":{"url":"index.html"}}', "配置文件内容无效"],
    ];
    for (const [name, text, message] of rows) {
      const tree = makeTree({ ...options, config: text });
      try {
        const engine = startEngine(tree);
        const exit = await waitForExit(engine);
        assert.deepEqual(exit, { code: 254, signal: null }, name);
        assert.ok(engine.stderr.includes(message), name + ": " + engine.stderr);
        assert.equal(tree.beforeRuns(), 0, name);
      } finally {
        tree.remove();
      }
    }
  },
};
