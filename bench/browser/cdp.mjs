// Minimal DevTools protocol clients for the browser figures: one over the pipe of a Chromium
// this script starts itself (as the engine drives its own), one over the remote-debugging
// port's WebSocket. Nothing is enabled that the caller does not ask for, so a measured page
// pays for nothing but what is measured.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

class Session {
  constructor(send) {
    this.send = send;
    this.nextId = 1;
    this.waiting = new Map();
    this.handlers = new Map();
  }

  call(method, params = {}, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.send(JSON.stringify(message));
    });
  }

  // Sends a call whose reply nobody waits for, already as text.
  sendText(text) {
    this.send(text);
  }

  nextCallId() {
    return this.nextId++;
  }

  on(method, handler) {
    this.handlers.set(method, handler);
  }

  receive(text) {
    const message = JSON.parse(text);
    if (message.id !== undefined) {
      const waiter = this.waiting.get(message.id);
      if (!waiter) return;
      this.waiting.delete(message.id);
      if (message.error) waiter.reject(new Error(waiter.method + ": " + message.error.message));
      else waiter.resolve(message.result);
      return;
    }
    const handler = this.handlers.get(message.method);
    if (handler) handler(message.params, message.sessionId);
  }

  // Runs an async function's source in the page and returns its value.
  async evaluate(sessionId, fn, arg) {
    const result = await this.call(
      "Runtime.evaluate",
      { expression: `(${fn})(${JSON.stringify(arg)})`, awaitPromise: true, returnByValue: true },
      sessionId,
    );
    if (result.exceptionDetails) {
      throw new Error("in the page: " + JSON.stringify(result.exceptionDetails).slice(0, 500));
    }
    return result.result.value;
  }
}

// Chromium started with the switches the engine gives its own, driven over
// --remote-debugging-pipe (fd 3 in, fd 4 out, NUL-separated JSON).
export async function startPipeChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "bench-chromium-"));
  const child = spawn(
    process.env.CHROME_PATH || "chromium",
    [
      `--user-data-dir=${profile}`, "--no-first-run", "--no-default-browser-check",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--ignore-certificate-errors", "--no-sandbox", "--test-type", "--headless=new",
      "--disable-web-security", "--remote-debugging-pipe",
    ],
    { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"], detached: true },
  );
  const session = new Session((text) => child.stdio[3].write(text + "\0"));
  let pending = "";
  child.stdio[4].on("data", (chunk) => {
    pending += chunk.toString("utf8");
    let end;
    while ((end = pending.indexOf("\0")) >= 0) {
      const text = pending.slice(0, end);
      pending = pending.slice(end + 1);
      session.receive(text);
    }
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  session.close = async () => {
    await Promise.race([session.call("Browser.close").catch(() => {}), exited]);
    await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  };
  // Pages of its own, attached flat on the same pipe.
  session.newPage = async () => {
    const { targetId } = await session.call("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await session.call("Target.attachToTarget", { targetId, flatten: true });
    await session.call("Page.enable", {}, sessionId);
    return sessionId;
  };
  // Navigates a page and waits for its load event.
  session.load = async (page, url) => {
    const loaded = new Promise((resolve) => session.loads.set(page, resolve));
    await session.call("Page.navigate", { url }, page);
    await loaded;
  };
  session.loads = new Map();
  session.on("Page.loadEventFired", (params, sessionId) => {
    const resolve = session.loads.get(sessionId);
    session.loads.delete(sessionId);
    if (resolve) resolve();
  });
  return session;
}

// A page of a running Chromium, through the remote-debugging port.
export async function attachToPage(port, pageUrlPrefix) {
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const target = targets.find((t) => t.type === "page" && t.url.startsWith(pageUrlPrefix));
  if (!target) throw new Error("no page at " + pageUrlPrefix + " in " + JSON.stringify(targets.map((t) => t.url)));
  const socket = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = reject;
  });
  const session = new Session((text) => socket.send(text));
  socket.onmessage = (event) => session.receive(event.data);
  session.page = undefined;
  session.close = async () => socket.close();
  return session;
}
