// What every end-to-end case needs: an install tree of its own (a copy of the engine folder, the
// demo application as the web folder, a configuration), the real engine started headless on it
// (or on a private X server, for real key presses), Playwright attached to its Chromium through
// the fixed remote-debugging port, and a loopback HTTP server for downloads and slow resources.
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const DOMAIN = "http://quarnel.local/";
export const START_URL = DOMAIN + "local_static/index.html?a=1&b=2";
const DEBUG_PORT = 8088;

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function waitFor(what, probe, timeoutMs = 15000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(everyMs);
  }
}

// A work_dir laid out as an install: engine/ (copied, so that work_dir is this folder), web/,
// uicfg.json, and a before program that leaves one line in before.log each time it runs.
export function makeTree({ engineDir, webDir, config }) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "quarnel-e2e-"));
  fs.cpSync(engineDir, path.join(root, "engine"), { recursive: true });
  fs.cpSync(webDir, path.join(root, "web"), { recursive: true });
  fs.writeFileSync(
    path.join(root, "before.sh"),
    '#!/bin/sh\necho ran >>"$(dirname "$0")/before.log"\n',
    { mode: 0o755 },
  );
  const cfg = config ?? {
    site: { url: "index.html", web: "web", virtual_domain: DOMAIN },
    window_info: { title: "quarnel e2e", cx: 800, cy: 600 },
    before: ["before.sh"],
  };
  // Text or bytes (a configuration in GBK) are written as they are.
  const cfgText = typeof cfg === "string" || Buffer.isBuffer(cfg) ? cfg : JSON.stringify(cfg, null, 2);
  fs.writeFileSync(path.join(root, "uicfg.json"), cfgText);
  return {
    root,
    config: path.join(root, "uicfg.json"),
    exe: path.join(root, "engine", "quarnel"),
    file: (relative) => path.join(root, relative),
    beforeRuns() {
      const log = path.join(root, "before.log");
      return fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean).length : 0;
    },
    remove() {
      // Chromium may still be writing its cache for a moment after the engine ended.
      fs.rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
    },
  };
}

async function portAnswers() {
  try {
    const response = await fetch(`http://127.0.0.1:${DEBUG_PORT}/json/version`);
    return response.ok;
  } catch {
    return false;
  }
}

// The engine as a user starts it: headless (no display in its environment), or on the given
// X display; env adds to or replaces variables of the environment.
export function startEngine(tree, args = [tree.config], { display, env: extra } = {}) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  if (display) env.DISPLAY = display;
  Object.assign(env, extra);
  const child = spawn(tree.exe, args, { cwd: tree.root, env, stdio: ["ignore", "pipe", "pipe"] });
  const engine = { child, stderr: "", stdout: "", exit: null };
  child.stdout.on("data", (d) => (engine.stdout += d));
  child.stderr.on("data", (d) => (engine.stderr += d));
  engine.exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      engine.exit = { code, signal };
      resolve(engine.exit);
    });
  });
  return engine;
}

export async function waitForExit(engine, timeoutMs = 20000) {
  const timer = sleep(timeoutMs).then(() => null);
  const result = await Promise.race([engine.exited, timer]);
  if (!result) throw new Error("the engine did not end within " + timeoutMs + " ms");
  return result;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Ends the engine if it still runs, then waits for the Chromium it started to be gone too, so
// that the next case finds the port free.
export async function stopEngine(engine) {
  if (!engine.exit) {
    engine.child.kill("SIGTERM");
    const ended = await Promise.race([engine.exited, sleep(5000).then(() => null)]);
    if (!ended) {
      engine.child.kill("SIGKILL");
      await engine.exited;
    }
  }
  const browsers = engine.browsers ?? [];
  await waitFor("Chromium to end", () => !browsers.some(alive), 10000).catch(() => {
    for (const pid of browsers.filter(alive)) process.kill(pid, "SIGKILL");
  });
  // Whoever holds the port after that is not this case's: the next launch waits for it.
  await waitFor("the port to be free", async () => !(await portAnswers()), 10000).catch(() => {});
}

// Inodes of the sockets listening on 127.0.0.1:port, from /proc/net/tcp. Chromium falls back
// to [::1] when the IPv4 address is taken, which is not where clients of the port connect.
// ipv6: on [::1] instead, from /proc/net/tcp6.
function listeningInodes(port, ipv6 = false) {
  const address = ipv6 ? "00000000000000000000000001000000" : "0100007F";
  const local = address + ":" + port.toString(16).toUpperCase().padStart(4, "0");
  let lines = [];
  try {
    lines = fs.readFileSync(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp", "utf8").split("\n").slice(1);
  } catch {
    return [];
  }
  const inodes = [];
  for (const line of lines) {
    const f = line.trim().split(/\s+/);
    if (f.length > 9 && f[1] === local && f[3] === "0A") inodes.push(f[9]);
  }
  return inodes;
}

function holdsSocket(pid, inodes) {
  try {
    return fs
      .readdirSync(`/proc/${pid}/fd`)
      .some((fd) => {
        try {
          return inodes.includes(/^socket:\[(\d+)\]$/.exec(fs.readlinkSync(`/proc/${pid}/fd/${fd}`))?.[1]);
        } catch {
          return false;
        }
      });
  } catch {
    return false;
  }
}

// Whether process pid listens on the remote-debugging port at [::1].
export function listensOnIpv6Loopback(pid) {
  return holdsSocket(pid, listeningInodes(DEBUG_PORT, true));
}

// Other build folders on the same machine run cases on the same fixed port; a lock of one ctest
// run does not hold them back. The port counts as ours only when our Chromium listens on it.
async function startOwningThePort(tree, options) {
  for (let attempt = 1; ; attempt++) {
    await waitFor(`port ${DEBUG_PORT} to be free`, async () => !(await portAnswers()), 120000).catch(() => {
      throw new Error(`port ${DEBUG_PORT} is taken before the engine started`);
    });
    const engine = startEngine(tree, [tree.config], options);
    try {
      await waitFor("the remote-debugging port", async () => engine.exit ?? (await portAnswers()), 30000);
      if (engine.exit) {
        throw new Error("the engine ended at start: " + JSON.stringify(engine.exit) + "\n" + engine.stderr);
      }
      engine.browsers = await waitFor("Chromium", () => {
        const pids = chromiumPids(tree);
        return pids.length > 0 ? pids : null;
      });
    } catch (error) {
      // Nothing of a failed start outlives the case.
      engine.browsers = chromiumPids(tree);
      await stopEngine(engine);
      throw error;
    }
    if (holdsSocket(engine.browsers[0], listeningInodes(DEBUG_PORT))) return engine;
    await stopEngine(engine);
    if (attempt === 3) throw new Error(`port ${DEBUG_PORT} kept being taken by another program`);
  }
}

// Starts the engine (options: { display, env }) and attaches Playwright; resolves with the page
// that shows the start URL.
export async function launch(tree, options = {}) {
  const engine = await startOwningThePort(tree, options);
  try {
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${DEBUG_PORT}`);
    const context = browser.contexts()[0];
    const isStart = (p) => p.url().startsWith(DOMAIN + "local_static/index.html");
    const page = await waitFor("the start page", () => context.pages().find(isStart), 30000).catch(
      async (error) => {
        const seen = context.pages().map((p) => p.url());
        const listed = (await pageTargets().catch(() => [])).map((t) => t.url);
        throw new Error(`${error.message}; pages ${JSON.stringify(seen)}, targets ${JSON.stringify(listed)}`);
      },
    );
    await page.waitForLoadState("load");
    return { engine, browser, context, page };
  } catch (error) {
    await stopEngine(engine);
    throw error;
  }
}

// The page-type targets Chromium has, as the remote-debugging port lists them (on host).
export async function pageTargets(host = "127.0.0.1") {
  const response = await fetch(`http://${host}:${DEBUG_PORT}/json/list`);
  const targets = await response.json();
  return targets.filter((t) => t.type === "page");
}

// A loopback server: /file/<n> answers n bytes of a fixed pattern, /slow holds the request
// open until the server stops, /redirect?to=<address> redirects (302) there, and the paths of
// pages answer their HTML (a page given as { type, body } answers with that type). requests
// lists the path and query of every request it received. Pages may be added while it runs.
export async function startLoopbackServer(pages = {}) {
  const pending = new Set();
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const url = new URL(request.url, "http://127.0.0.1");
    if (Object.hasOwn(pages, url.pathname)) {
      const page = pages[url.pathname];
      response.writeHead(200, { "Content-Type": page.type ?? "text/html" });
      return response.end(page.body ?? page);
    }
    if (url.pathname === "/redirect") {
      response.writeHead(302, { Location: url.searchParams.get("to") });
      return response.end();
    }
    const file = url.pathname.match(/^\/file\/(\d+)(?:\/.*)?$/);
    if (file) {
      const body = patternBytes(Number(file[1]));
      response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": body.length });
      // In pieces, so that the download reports progress more than once.
      let at = 0;
      const step = () => {
        if (at >= body.length) return response.end();
        const next = Math.min(body.length, at + 64 * 1024);
        response.write(body.subarray(at, next));
        at = next;
        setTimeout(step, 5);
      };
      return step();
    }
    if (url.pathname === "/slow") {
      pending.add(response);
      return;
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    requests,
    async stop() {
      for (const r of pending) r.destroy();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

export function patternBytes(n) {
  const bytes = Buffer.alloc(n);
  for (let i = 0; i < n; i++) bytes[i] = (i * 31 + (i >> 8)) & 0xff;
  return bytes;
}

// The Chromium browser process (not its helpers) that uses the tree's cache folder, from /proc:
// the engine's program start detaches what it starts, so Chromium is no child of the engine.
export function chromiumPids(tree) {
  const pids = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let args;
    try {
      args = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    const ours = args.some((a) => a.startsWith("--user-data-dir=") && a.includes(tree.root));
    if (ours && !args.some((a) => a.startsWith("--type="))) pids.push(Number(entry));
  }
  return pids;
}

// Sends a local_api request from the page and returns the reply's text and content type.
export async function pageApi(page, request) {
  return page.evaluate(async (req) => {
    const url = location.href.slice(0, location.href.indexOf("local_static/")) +
      "local_api?" + encodeURIComponent(JSON.stringify(req));
    const response = await fetch(url);
    return { status: response.status, type: response.headers.get("content-type"), text: await response.text() };
  }, request);
}

// A private X server for the cases that press real keys; Xvfb picks a free display number.
export async function startXServer() {
  const server = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const exited = new Promise((resolve) => server.on("exit", resolve));
  let number = "";
  const ready = new Promise((resolve, reject) => {
    server.stdout.on("data", (d) => {
      number += d;
      if (number.includes("\n")) resolve(":" + number.trim());
    });
    server.on("error", reject);
    exited.then(() => reject(new Error("Xvfb ended at start")));
  });
  const display = await Promise.race([ready, sleep(15000).then(() => null)]).catch((error) => {
    server.kill("SIGKILL");
    throw error;
  });
  if (!display) {
    server.kill("SIGKILL");
    throw new Error("Xvfb gave no display number");
  }
  return {
    display,
    async stop() {
      server.kill("SIGTERM");
      await Promise.race([exited, sleep(5000)]);
    },
  };
}

// Runs xdotool on the display: real input, as a keyboard gives it (XTEST).
export function xdotool(display, args) {
  return new Promise((resolve, reject) => {
    execFile("xdotool", args, { env: { ...process.env, DISPLAY: display }, timeout: 15000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`xdotool ${args.join(" ")}: ${error.message} ${stderr}`));
      else resolve(stdout);
    });
  });
}

function run(program, args, display) {
  return new Promise((resolve, reject) => {
    execFile(program, args, { env: { ...process.env, DISPLAY: display }, timeout: 15000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${program} ${args.join(" ")}: ${error.message} ${stderr}`));
      else resolve(stdout);
    });
  });
}

// The top-level windows shown on the display, as a window manager or a taskbar reads them: the
// id, the name (_NET_WM_NAME and WM_NAME), the class (WM_CLASS: instance and class), where it
// is and how large, and the smallest and largest size it may be given (WM_NORMAL_HINTS, null
// when not set).
export async function screenWindows(display) {
  const ids = (await run("xdotool", ["search", "--onlyvisible", "--class", "."], display).catch(() => ""))
    .trim().split("\n").filter(Boolean);
  const windows = [];
  for (const id of ids) {
    const props = await run("xprop", ["-id", id, "_NET_WM_NAME", "WM_NAME", "WM_CLASS", "WM_NORMAL_HINTS"], display);
    const text = (name) => {
      const m = new RegExp(`^${name}\\([^)]*\\) = "(.*)"$`, "m").exec(props);
      return m ? m[1] : null;
    };
    const klass = /^WM_CLASS\(STRING\) = "(.*)", "(.*)"$/m.exec(props);
    const size = (which) => {
      const m = new RegExp(`program specified ${which} size: (\\d+) by (\\d+)`).exec(props);
      return m ? [Number(m[1]), Number(m[2])] : null;
    };
    const info = await run("xwininfo", ["-id", id], display);
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)[1]);
    windows.push({
      id,
      name: text("_NET_WM_NAME"),
      wmName: text("WM_NAME"),
      class: klass ? [klass[1], klass[2]] : null,
      rect: [field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")],
      minSize: size("minimum"),
      maxSize: size("maximum"),
    });
  }
  return windows;
}

// Every top-level window that is mapped on the display from now on (override-redirect ones
// such as tooltips and menus apart), as the X server reports it: what a user could have seen
// appear, however briefly.
export async function watchMaps(display) {
  const xev = spawn("xev", ["-root", "-event", "substructure", "-event", "property"], {
    env: { ...process.env, DISPLAY: display },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const mapped = [];
  let ready = false;
  let text = "";
  xev.stdout.on("data", (d) => {
    text += d;
    const events = text.split("\n\n");
    text = events.pop();
    for (const event of events) {
      if (/^PropertyNotify event[\s\S]*_QUARNEL_E2E_PROBE/.test(event.trim())) ready = true;
      const m = /^MapNotify event[\s\S]*?window (0x[0-9a-f]+), override (\w+)/.exec(event.trim());
      if (m && m[2] === "NO") mapped.push(m[1]);
    }
  });
  // xev sees nothing before it has selected the events: a property written on the root window
  // after that tells it does.
  await waitFor("xev to watch the display", async () => {
    await run("xprop", ["-root", "-f", "_QUARNEL_E2E_PROBE", "8s", "-set", "_QUARNEL_E2E_PROBE", "1"], display);
    return ready;
  }, 10000, 100);
  return {
    mapped,
    stop() {
      xev.kill();
    },
  };
}
