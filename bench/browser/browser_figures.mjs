// Measures the engine in a real headless Chromium against plain alternatives and prints ratios.
// The peers run in a plain Chromium with the engine's switches, each in its best ordinary set-up:
//   - local_api sequential round trips in the engine, against the route's floor: the same
//     answer given by a minimal interception client (Fetch.enable and Fetch.fulfillRequest over
//     the pipe, nothing else), and against nginx same-origin and a data: URL;
//   - one static file fetched again and again: 50 KB (inside the protocol message) from the
//     virtual domain, from nginx same-origin and through the bare interception client; 1 MiB
//     (through the engine's body server) from the virtual domain and from nginx;
//   - 200 static files of 50 KB fetched in parallel, from the virtual domain, from nginx
//     same-origin and through the bare interception client, which also answers them empty (what
//     interception alone costs);
//   - a 200 MiB file from the virtual domain: the engine's peak memory above idle, and local_api
//     round trips made while it transfers;
//   - start-up, from exec to the first local_api answer, against Chromium alone loading the same
//     kind of page from a file to its first fetch; the engine's resident memory when idle.
// The pages are driven over bare DevTools connections (cdp.mjs) that enable nothing, so neither
// side pays for a test driver's event traffic.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [engineDir, webDir, harnessPath] = process.argv.slice(2);
const h = await import(harnessPath);
const cdp = await import(new URL("./cdp.mjs", import.meta.url));

const FILES = 200;
const FILE_SIZE = 50 * 1024;
// Above the size that goes inside one protocol message: the body server's way.
const STREAMED_SIZE = 1024 * 1024;
// Rounds of each figure, taking turns; the median round counts.
const ROUNDS = 5;
const TRIPS = 200;
const LARGE_FILE = 200 * 1024 * 1024;
const API_REPLY = '{"status":"success","version":"2.0.0.3"}\n';
const API_QUERY = encodeURIComponent('{"mod":"win32","func":"engine_version"}');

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
    root,
    url: `http://127.0.0.1:${port}/`,
    stop,
  };
}

function writeBenchFiles(web, signalPort) {
  const bench = path.join(web, "bench");
  fs.mkdirSync(bench, { recursive: true });
  const bytes = h.patternBytes(FILE_SIZE);
  for (let i = 0; i < FILES; i++) fs.writeFileSync(path.join(bench, `f${i}.bin`), bytes);
  fs.writeFileSync(path.join(bench, "streamed.bin"), h.patternBytes(STREAMED_SIZE));
  fs.writeFileSync(path.join(bench, "small.json"), API_REPLY);
  fs.writeFileSync(path.join(bench, "index.html"), "<!DOCTYPE html><title>same origin</title>");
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

// Run in the page: sequential fetches of url after a warm-up; milliseconds per round trip.
async function roundTripInPage({ url, trips }) {
  for (let i = 0; i < 20; i++) await (await fetch(url, { cache: "no-store" })).arrayBuffer();
  const start = performance.now();
  for (let i = 0; i < trips; i++) await (await fetch(url, { cache: "no-store" })).arrayBuffer();
  return (performance.now() - start) / trips;
}

// Run in the page: the median of three rounds of every file fetched at once.
async function parallelFilesInPage({ base, files, size, ext = ".bin" }) {
  const times = [];
  for (let round = 0; round < 3; round++) {
    const start = performance.now();
    const bodies = await Promise.all(
      Array.from({ length: files }, (_, i) =>
        fetch(`${base}f${i}${ext}`, { cache: "no-store" }).then((r) => r.arrayBuffer()),
      ),
    );
    times.push(performance.now() - start);
    if (bodies.some((b) => b.byteLength !== size)) throw new Error("a file came back short");
  }
  times.sort((a, b) => a - b);
  return times[1];
}

// Run in the page: takes a large file in as a blob (Chromium keeps it outside the page's own
// thread, which a script reading the body piece by piece would keep busy) while local_api round
// trips go on; the median round trip during the transfer.
async function largeFileInPage({ url, api, size }) {
  const response = await fetch(url, { cache: "no-store" });
  let bytes = 0;
  let done = false;
  const reading = response.blob().then((blob) => {
    bytes = blob.size;
    done = true;
  });
  const trips = [];
  while (!done) {
    const start = performance.now();
    await (await fetch(api, { cache: "no-store" })).text();
    if (!done) trips.push(performance.now() - start);
  }
  await reading;
  if (bytes !== size) throw new Error(`the large file came back with ${bytes} bytes`);
  trips.sort((a, b) => a - b);
  return { trips: trips.length, median: trips.length ? trips[Math.floor(trips.length / 2)] : NaN };
}

function memoryMegabytes(pid, field) {
  const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(status.match(new RegExp(field + ":\\s+(\\d+) kB"))[1]) / 1024;
}
const rssMegabytes = (pid) => memoryMegabytes(pid, "VmRSS");

// The route's floor: a page of a plain Chromium whose requests a minimal client answers with
// Fetch.fulfillRequest, the same answers as the engine's (the files from memory), built ahead.
async function floorPage(chromium) {
  const page = await chromium.newPage();
  const base = "http://floor.local/";
  const reply = Buffer.from(API_REPLY);
  const answers = {
    page: {
      headers: [{ name: "Content-Type", value: "text/html" }],
      body: Buffer.from("<!DOCTYPE html><title>floor</title>").toString("base64"),
    },
    api: {
      headers: [
        { name: "Content-Length", value: String(reply.length) },
        { name: "Content-Type", value: "application/json;charset=UTF-8" },
      ],
      body: reply.toString("base64"),
    },
    file: {
      headers: [{ name: "Content-Type", value: "*/*" }],
      body: h.patternBytes(FILE_SIZE).toString("base64"),
    },
    empty: { headers: [{ name: "Content-Type", value: "*/*" }], body: "" },
  };
  chromium.on("Fetch.requestPaused", (params, sessionId) => {
    const url = params.request.url;
    const a = url.startsWith(base + "local_api")
      ? answers.api
      : url.endsWith(".bin")
        ? answers.file
        : url.endsWith(".empty")
          ? answers.empty
          : answers.page;
    chromium.sendText(
      JSON.stringify({
        id: chromium.nextCallId(),
        method: "Fetch.fulfillRequest",
        sessionId,
        params: { requestId: params.requestId, responseCode: 200, responsePhrase: "ok", responseHeaders: a.headers, body: a.body },
      }),
    );
  });
  await chromium.call("Fetch.enable", { patterns: [{ urlPattern: "*" }] }, page);
  await chromium.load(page, base + "index.html");
  return { page, api: base + "local_api?" + API_QUERY, files: base };
}

// A page of the same plain Chromium on nginx's origin, nothing intercepted.
async function serverPage(chromium, server) {
  const page = await chromium.newPage();
  await chromium.load(page, server.url + "index.html");
  return page;
}

// The same large-file figure for the peer: small.json round trips while nginx sends a file of the
// same size to the same page code.
async function largeFromServer(chromium, page, server) {
  const big = path.join(server.root, "big.bin");
  fs.writeFileSync(big, Buffer.alloc(0));
  fs.truncateSync(big, LARGE_FILE);
  try {
    return await chromium.evaluate(page, largeFileInPage, {
      url: server.url + "big.bin",
      api: server.url + "small.json",
      size: LARGE_FILE,
    });
  } finally {
    fs.rmSync(big);
  }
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
  // The peers run in a plain Chromium beside the engine, and every figure is taken in rounds
  // that take turns, so that the load of a shared machine falls on every side alike.
  const chromium = await cdp.startPipeChromium();
  const tree = h.makeTree({ engineDir, webDir: path.join(scratch, "web") });
  let session = null;
  let engine = null;
  const api = [], floorTrips = [], serverTrips = [], dataTrips = [];
  const local = [], floorFiles = [], serverFiles = [], floorEmpty = [];
  const fileTrips = { local: [], floor: [], server: [], localStreamed: [], serverStreamed: [] };
  let rss, large, peerLarge, peak;
  try {
    const floor = await floorPage(chromium);
    const plain = await serverPage(chromium, server);
    session = await h.launch(tree);
    // Playwright only finds the page; the figures are taken over a bare connection.
    await session.browser.close();
    session.browser = null;
    engine = await cdp.attachToPage(8088, h.DOMAIN);
    const trips = (on, page, url) => on.evaluate(page, roundTripInPage, { url, trips: TRIPS });
    const files = (on, page, base, ext = ".bin", size = FILE_SIZE) =>
      on.evaluate(page, parallelFilesInPage, { base, files: FILES, size, ext });
    for (let round = 0; round < ROUNDS; round++) {
      api.push(await trips(engine, engine.page, h.DOMAIN + "local_api?" + API_QUERY));
      floorTrips.push(await trips(chromium, floor.page, floor.api));
      serverTrips.push(await trips(chromium, plain, server.url + "small.json"));
      dataTrips.push(await trips(chromium, plain, "data:application/json," + encodeURIComponent(API_REPLY)));
      fileTrips.local.push(await trips(engine, engine.page, h.DOMAIN + "local_static/bench/f0.bin"));
      fileTrips.floor.push(await trips(chromium, floor.page, floor.files + "f0.bin"));
      fileTrips.server.push(await trips(chromium, plain, server.url + "f0.bin"));
      fileTrips.localStreamed.push(await trips(engine, engine.page, h.DOMAIN + "local_static/bench/streamed.bin"));
      fileTrips.serverStreamed.push(await trips(chromium, plain, server.url + "streamed.bin"));
      local.push(await files(engine, engine.page, h.DOMAIN + "local_static/bench/"));
      floorFiles.push(await files(chromium, floor.page, floor.files));
      serverFiles.push(await files(chromium, plain, server.url));
      floorEmpty.push(await files(chromium, floor.page, floor.files, ".empty", 0));
    }
    await h.sleep(3000);
    rss = rssMegabytes(session.engine.child.pid);
    const big = path.join(tree.root, "web", "bench", "big.bin");
    fs.writeFileSync(big, Buffer.alloc(0));
    fs.truncateSync(big, LARGE_FILE);
    large = await engine.evaluate(engine.page, largeFileInPage, {
      url: h.DOMAIN + "local_static/bench/big.bin",
      api: h.DOMAIN + "local_api?" + API_QUERY,
      size: LARGE_FILE,
    });
    peak = memoryMegabytes(session.engine.child.pid, "VmHWM");
    fs.rmSync(big);
    peerLarge = await largeFromServer(chromium, plain, server);
  } finally {
    if (engine) await engine.close();
    if (session) {
      if (session.browser) await session.browser.close().catch(() => {});
      await h.stopEngine(session.engine);
    }
    tree.remove();
    await chromium.close();
  }
  const floor = { trip: median(floorTrips), files: median(floorFiles), empty: median(floorEmpty), file: median(fileTrips.floor) };
  const file = {
    local: median(fileTrips.local),
    server: median(fileTrips.server),
    localStreamed: median(fileTrips.localStreamed),
    serverStreamed: median(fileTrips.serverStreamed),
  };
  const plain = { trip: median(serverTrips), data: median(dataTrips), files: median(serverFiles), large: peerLarge };
  const apiMs = median(api);
  const localMs = median(local);

  const engineTimes = [];
  const aloneTimes = [];
  for (let i = 0; i < 3; i++) {
    engineTimes.push(await engineStart(signal, bench));
    aloneTimes.push(await chromiumAlone(signal, bench));
  }
  const engineMs = median(engineTimes);
  const aloneMs = median(aloneTimes);

  const f = (x) => x.toFixed(3);
  const perSecond = (ms) => `${f(ms)} ms (${Math.round(1000 / ms)}/s)`;
  const largeMb = LARGE_FILE / 1048576;
  console.log(`local_api round trip, engine:          ${perSecond(apiMs)}`);
  console.log(`same answer, bare interception (floor): ${perSecond(floor.trip)}`);
  console.log(`${server.name} same-origin round trip:${" ".repeat(Math.max(1, 18 - server.name.length))}${perSecond(plain.trip)}`);
  console.log(`data: URL fetch:                       ${perSecond(plain.data)}`);
  console.log(`one 50 KB file, sequential:            ${f(file.local)} ms from the virtual domain, ${f(file.server)} ms from ${server.name} same-origin, ${f(floor.file)} ms through bare interception`);
  console.log(`one 1 MiB file, sequential:            ${f(file.localStreamed)} ms from the virtual domain (body server), ${f(file.serverStreamed)} ms from ${server.name} same-origin`);
  console.log(`${FILES} x 50 KB in parallel:              ${localMs.toFixed(1)} ms from the virtual domain, ${plain.files.toFixed(1)} ms from ${server.name} same-origin, ${floor.files.toFixed(1)} ms through bare interception (${floor.empty.toFixed(1)} ms answered empty)`);
  console.log(`${largeMb} MiB file: engine RSS idle ${rss.toFixed(1)} MB, peak ${peak.toFixed(1)} MB`);
  console.log(`round trip during a ${largeMb} MiB transfer to the page: local_api ${f(large.median)} ms (median of ${large.trips}), ${server.name} same-origin ${f(plain.large.median)} ms (median of ${plain.large.trips})`);
  console.log(`start-up, engine:                      ${engineMs.toFixed(0)} ms (exec to the first local_api answer; runs ${engineTimes.map((t) => t.toFixed(0)).join(", ")})`);
  console.log(`start-up, Chromium alone:              ${aloneMs.toFixed(0)} ms (exec to the page's first fetch; runs ${aloneTimes.map((t) => t.toFixed(0)).join(", ")})`);
  console.log(`engine idle RSS:                       ${rss.toFixed(1)} MB`);
  console.log(`ratio: local_api round trip / bare interception (the floor) = ${(apiMs / floor.trip).toFixed(3)} (goal <= 1.05)`);
  console.log(`ratio: local_api round trip / ${server.name} same-origin = ${(apiMs / plain.trip).toFixed(2)}`);
  console.log(`ratio: local_api round trip / data: URL fetch = ${(apiMs / plain.data).toFixed(2)}`);
  console.log(`ratio: one 50 KB file sequential, virtual domain / ${server.name} same-origin = ${(file.local / file.server).toFixed(2)} (goal <= 1.3; floor, bare interception / ${server.name}: ${(floor.file / file.server).toFixed(2)})`);
  console.log(`ratio: one 50 KB file sequential, virtual domain / bare interception = ${(file.local / floor.file).toFixed(2)}`);
  console.log(`ratio: one 1 MiB file sequential, virtual domain / ${server.name} same-origin = ${(file.localStreamed / file.serverStreamed).toFixed(2)}`);
  console.log(`ratio: ${FILES} parallel files, ${server.name} same-origin time / virtual-domain time = ${(plain.files / localMs).toFixed(2)} (goal >= 0.8; floor, ${server.name} / bare interception: ${(plain.files / floor.files).toFixed(2)}, answered empty: ${(plain.files / floor.empty).toFixed(2)})`);
  console.log(`ratio: ${FILES} parallel files, bare interception time / virtual-domain time = ${(floor.files / localMs).toFixed(2)}`);
  console.log(`ratio: ${largeMb} MiB file, engine peak RSS above idle / file size = ${((peak - rss) / largeMb).toFixed(2)} (goal <= 1.2)`);
  console.log(`ratio: local_api round trip during the ${largeMb} MiB transfer / usual = ${(large.median / apiMs).toFixed(2)} (goal <= 2)`);
  console.log(`ratio: ${server.name} round trip during the ${largeMb} MiB transfer / usual = ${(plain.large.median / plain.trip).toFixed(2)} (the peer, same page code)`);
  console.log(`ratio: start-up engine / Chromium alone = ${(engineMs / aloneMs).toFixed(2)} (goal <= 1.3)`);
} finally {
  await server.stop();
  await signal.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
