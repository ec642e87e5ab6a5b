// The end-to-end cases, by name. Each gets a fresh install tree; `withEngine` starts the engine
// on it and attaches Playwright, and always stops what it started.
import assert from "node:assert/strict";
import fs from "node:fs";
import {
  DOMAIN, START_URL, chromiumPids, launch, makeTree, pageApi, pageTargets, patternBytes, sleep,
  startEngine, startLoopbackServer, stopEngine, waitFor, waitForExit,
} from "./harness.mjs";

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

async function withEngine(options, body) {
  const tree = makeTree(options);
  let session = null;
  try {
    session = await launch(tree);
    return await body({ tree, ...session });
  } finally {
    if (session) {
      await session.browser.close().catch(() => {});
      await stopEngine(session.engine);
    }
    tree.remove();
  }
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

  async popups_open_nothing(options) {
    await withEngine(options, async ({ page }) => {
      const pages = (await pageTargets()).length;
      await page.evaluate(() => {
        window.open(location.href, "_blank");
        const link = document.createElement("a");
        link.href = "command.html";
        link.target = "_blank";
        link.id = "blank-link";
        link.textContent = "new window";
        document.body.appendChild(link);
      });
      await page.click("#blank-link");
      await sleep(1500);
      assert.equal((await pageTargets()).length, pages);
      assert.equal(page.url(), START_URL);
    });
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
      assert.equal(tree.beforeRuns(), 1);
      await page.click("#close-browser", { noWaitAfter: true });
      const exit = await waitForExit(engine);
      assert.deepEqual(exit, { code: 0, signal: null });
      assert.equal(tree.beforeRuns(), 2);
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
      assert.equal(tree.beforeRuns(), 2);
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
