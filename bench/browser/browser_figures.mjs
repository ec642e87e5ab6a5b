// Measures the engine in a real headless Chromium against plain alternatives and prints ratios:
//   local_api sequential round trips against a loopback nginx and against a data: URL fetch;
//   start-up, from exec to the first local_api answer, against Chromium alone loading the same
//   kind of page from a file to its first fetch;
//   200 static files of 50 KB fetched in parallel, from the virtual domain and from nginx;
//   the engine process's resident memory when idle.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [engineDir, webDir, harnessPath] = process.argv.slice(2);
const h = await import(harnessPath);

const FILES = 200;
const FILE_SIZE = 50 * 1024;
const TRIPS = 300;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Records when a page's signal request arrives.
async function signalServer() {
  let waiting = null;
  const server = http.createServer((request, response) => {
    response.writeHead(204, { "Access-Control-Allow-Origin": "*" });
    response.end();
    if (request.url.startsWith("/done") && waiting) waiting(performance.now());
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    next() {
      return new Promise((resolve) => (waiting = resolve));
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function freePort() {
  return new Promise((resolve) => {
    const s = http.createServer();
    s.listen(0, "127.0.0.1", () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

// nginx from Debian serving a folder on loopback; python's server when nginx is not installed.
async function staticServer(root) {
  const port = await freePort();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "bench-nginx-"));
  const nginx = ["/usr/sbin/nginx", "/usr/bin/nginx"].find((p) => fs.existsSync(p));
  let child;
  let name;
  if (nginx) {
    name = "nginx";
    fs.writeFileSync(
      path.join(dir, "nginx.conf"),
      // As root, nginx would hand its worker to nobody, who cannot read our temporary folders.
      `${process.getuid() === 0 ? "user root;" : ""}
       daemon off; worker_processes 1; pid ${dir}/nginx.pid; error_log ${dir}/error.log;
       events { worker_connections 1024; }
       http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 100000;
              client_body_temp_path ${dir}; proxy_temp_path ${dir}; fastcgi_temp_path ${dir};
              uwsgi_temp_path ${dir}; scgi_temp_path ${dir};
              types { application/json json; }
              server { listen 127.0.0.1:${port}; root ${root};
                       add_header Access-Control-Allow-Origin *; } }`,
    );
    child = spawn(nginx, ["-c", path.join(dir, "nginx.conf"), "-p", dir], { stdio: "ignore" });
  } else {
    name = "python http.server";
    child = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1", "--directory", root], {
      stdio: "ignore",
    });
  }
  const stopped = new Promise((resolve) => child.once("exit", resolve));
  const stop = async () => {
    child.kill("SIGTERM");
    await stopped;
    fs.rmSync(dir, { recursive: true, force: true });
  };
  try {
    await h.waitFor(name, async () => {
      try {
        return (await fetch(`http://127.0.0.1:${port}/small.json`)).ok;
      } catch {
        return false;
      }
    });
  } catch (error) {
    await stop();
    throw error;
  }
  return {
    name,
    url: `http://127.0.0.1:${port}/`,
    stop,
  };
}

function writeBenchFiles(web, signalPort) {
  const bench = path.join(web, "bench");
  fs.mkdirSync(bench, { recursive: true });
  const bytes = h.patternBytes(FILE_SIZE);
  for (let i = 0; i < FILES; i++) fs.writeFileSync(path.join(bench, `f${i}.bin`), bytes);
  fs.writeFileSync(path.join(bench, "small.json"), '{"status":"success","version":"2.0.0.3"}\n');
  // The start-up page: the first local_api answer, then the signal.
  fs.writeFileSync(
    path.join(bench, "start.html"),
    `<!DOCTYPE html><title>start</title><script>
       const domain = location.href.slice(0, location.href.indexOf("local_static/"));
       fetch(domain + "local_api?" + encodeURIComponent('{"mod":"win32","func":"engine_version"}'))
         .then((r) => r.text())
         .then(() => fetch("http://127.0.0.1:${signalPort}/done"));
     </script>`,
  );
  return bench;
}

async function roundTrip(page, url) {
  return page.evaluate(
    async ({ url, trips }) => {
      for (let i = 0; i < 20; i++) await (await fetch(url, { cache: "no-store" })).text();
      const start = performance.now();
      for (let i = 0; i < trips; i++) await (await fetch(url, { cache: "no-store" })).text();
      return (performance.now() - start) / trips;
    },
    { url, trips: TRIPS },
  );
}

async function parallelFiles(page, base) {
  const times = [];
  for (let round = 0; round < 5; round++) {
    times.push(
      await page.evaluate(
        async ({ base, files, size }) => {
          const start = performance.now();
          const sizes = await Promise.all(
            Array.from({ length: files }, (_, i) =>
              fetch(`${base}f${i}.bin`, { cache: "no-store" }).then((r) => r.arrayBuffer()),
            ),
          );
          const took = performance.now() - start;
          if (sizes.some((b) => b.byteLength !== size)) throw new Error("a file came back short");
          return took;
        },
        { base, files: FILES, size: FILE_SIZE },
      ),
    );
  }
  return median(times);
}

function rssMegabytes(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(status.match(/VmRSS:\s+(\d+) kB/)[1]) / 1024;
}

// Chromium alone: the same switches the engine gives it, a page from a file whose script makes
// one fetch (the signal). Returns milliseconds from exec to the signal.
async function chromiumAlone(signal, bench) {
  const page = path.join(bench, "alone.html");
  fs.writeFileSync(page, `<!DOCTYPE html><title>alone</title><script>fetch("http://127.0.0.1:${signal.port}/done");</script>`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "bench-chromium-"));
  const chromium = process.env.CHROME_PATH || "chromium";
  const arrived = signal.next();
  const start = performance.now();
  const child = spawn(
    chromium,
    [
      "--headless=new", "--no-sandbox", "--test-type", "--no-first-run", "--no-default-browser-check",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--ignore-certificate-errors", "--disable-web-security", `--user-data-dir=${profile}`,
      "file://" + page,
    ],
    { stdio: "ignore", detached: true },
  );
  const at = await Promise.race([arrived, h.sleep(30000).then(() => null)]);
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {}
  await h.sleep(500);
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  if (at === null) throw new Error("Chromium alone never fetched");
  return at - start;
}

async function engineStart(signal, bench) {
  const tree = h.makeTree({
    engineDir,
    webDir: path.dirname(bench),
    config: {
      site: { url: "bench/start.html", web: "web", virtual_domain: h.DOMAIN },
      window_info: { title: "bench", cx: 800, cy: 600 },
    },
  });
  try {
    await h.waitFor("port 8088 to be free", async () => (await h.pageTargets().then(() => false, () => true)), 60000);
    const arrived = signal.next();
    const start = performance.now();
    const engine = h.startEngine(tree);
    const at = await Promise.race([arrived, h.sleep(30000).then(() => null)]);
    engine.browsers = h.chromiumPids(tree);
    await h.stopEngine(engine);
    if (at === null) throw new Error("the engine's page never answered:\n" + engine.stderr.slice(-2000));
    return at - start;
  } finally {
    tree.remove();
  }
}

const signal = await signalServer();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "bench-web-"));
fs.cpSync(webDir, path.join(scratch, "web"), { recursive: true });
const bench = writeBenchFiles(path.join(scratch, "web"), signal.port);
const server = await staticServer(bench);

try {
  // Round trips, parallel files and idle memory in one engine run.
  const tree = h.makeTree({ engineDir, webDir: path.join(scratch, "web") });
  let session = null;
  let api, viaServer, data, local, remote, rss;
  try {
    session = await h.launch(tree);
    const { page } = session;
    api = await roundTrip(page, h.DOMAIN + "local_api?" + encodeURIComponent('{"mod":"win32","func":"engine_version"}'));
    viaServer = await roundTrip(page, server.url + "small.json");
    data = await roundTrip(page, "data:application/json," + encodeURIComponent('{"status":"success"}'));
    local = await parallelFiles(page, h.DOMAIN + "local_static/bench/");
    remote = await parallelFiles(page, server.url);
    await session.browser.close();
    session.browser = null;
    await h.sleep(3000);
    rss = rssMegabytes(session.engine.child.pid);
  } finally {
    if (session) {
      if (session.browser) await session.browser.close().catch(() => {});
      await h.stopEngine(session.engine);
    }
    tree.remove();
  }

  const engineTimes = [];
  const aloneTimes = [];
  for (let i = 0; i < 3; i++) {
    engineTimes.push(await engineStart(signal, bench));
    aloneTimes.push(await chromiumAlone(signal, bench));
  }
  const engineMs = median(engineTimes);
  const aloneMs = median(aloneTimes);

  const f = (x) => x.toFixed(3);
  console.log(`local_api round trip:        ${f(api)} ms (${Math.round(1000 / api)}/s)`);
  console.log(`${server.name} round trip:${" ".repeat(Math.max(1, 17 - server.name.length))}${f(viaServer)} ms (${Math.round(1000 / viaServer)}/s)`);
  console.log(`data: URL fetch (floor):     ${f(data)} ms (${Math.round(1000 / data)}/s)`);
  console.log(`start-up, engine:            ${engineMs.toFixed(0)} ms (exec to the first local_api answer; runs ${engineTimes.map((t) => t.toFixed(0)).join(", ")})`);
  console.log(`start-up, Chromium alone:    ${aloneMs.toFixed(0)} ms (exec to the page's first fetch; runs ${aloneTimes.map((t) => t.toFixed(0)).join(", ")})`);
  console.log(`${FILES} x 50 KB in parallel:    ${local.toFixed(1)} ms from the virtual domain, ${remote.toFixed(1)} ms from ${server.name}`);
  console.log(`engine idle RSS:             ${rss.toFixed(1)} MB`);
  console.log(`ratio: local_api round trips per second / ${server.name}'s = ${(viaServer / api).toFixed(2)} (goal >= 2)`);
  console.log(`ratio: local_api round trip / data: URL fetch = ${(api / data).toFixed(2)} (goal <= 4)`);
  console.log(`ratio: start-up engine / Chromium alone = ${(engineMs / aloneMs).toFixed(2)} (goal <= 1.3)`);
  console.log(`ratio: ${FILES} parallel files, ${server.name} time / virtual-domain time = ${(remote / local).toFixed(2)} (goal >= 1)`);
} finally {
  await server.stop();
  await signal.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
