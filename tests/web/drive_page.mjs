// Drives the web page in headless chromium over the DevTools protocol (or in
// firefox-esr over WebDriver BiDi: DAWN_WEB_BROWSER=firefox) and prints what
// happened on stdout, one fact a line; the checks are the
// caller's (tests/e2e/web_page_test.cpp). It serves the site with
// `python3 -m http.server` on 127.0.0.1 and stops that server and the browser
// by their pids however it ends.
//
//   node drive_page.mjs SITE_DIR OUT_DIR show SECONDS [HIDE_AT HIDE_MS]
//       the whole show, a key at SECONDS of it; with HIDE_AT, another tab in
//       front of the page from HIDE_AT seconds of the show for HIDE_MS
//   node drive_page.mjs SITE_DIR OUT_DIR bench SECONDS  the same, the canvas read only at the ends
// After the show's end, both leave the finale open for DAWN_WEB_FINALE_MS (3000)
// and report the browser's CPU then and the cells the page drew (cellsDrawn).
//   node drive_page.mjs SITE_DIR OUT_DIR silent SECONDS [HIDE_AT HIDE_MS]
//       the show's first SECONDS with an audio context that never runs (as
//       with no sound output), hidden as in show, then a double-click on the
//       canvas
//   node drive_page.mjs SITE_DIR OUT_DIR bad-input   the page with each thing it needs broken
//   node drive_page.mjs SITE_DIR OUT_DIR fresh COUNT SECONDS [HIDE_AT HIDE_MS]
//       COUNT browsers one after another, each with a profile of its own
//       that has never played sound, clicked the moment the prompt appears;
//       each plays the show's first SECONDS (with HIDE_AT, hidden behind
//       another tab from HIDE_AT seconds of the show for HIDE_MS) and is closed
//   node drive_page.mjs DIR OUT_DIR video FILE
//       the video DIR/FILE in a <video> element, played to its end at RATE
//       (DAWN_VIDEO_RATE, 4) times its speed
//
// OUT_DIR gets the canvas (RGBA, 960x720) at the start (opening.rgba), just
// after each picture (picture-N.rgba), after the end (kept.rgba), and a
// screenshot of the finale (page.png).
// Times are on CLOCK_MONOTONIC in nanoseconds (process.hrtime), the clock the
// caller's recording of the sink is placed on.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [siteDir, outDir, mode, keyAt, hideAt, hideFor] = process.argv.slice(2);
const keyAtSeconds = Number(keyAt || 0);
const hideAtSeconds = hideAt === undefined ? null : Number(hideAt);
const hideForMs = Number(hideFor || 0);
const kDeadlineMs = Number(process.env.DAWN_WEB_DEADLINE_MS || 150000);
// How long the finale is left open after the show's end.
const kFinaleMs = Number(process.env.DAWN_WEB_FINALE_MS || 3000);
const children = [];
let browser = null;

function nowNs() {
  return Number(process.hrtime.bigint());
}
function stopChildren() {
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) {
      try { process.kill(child.pid, 'SIGKILL'); } catch { /* gone */ }
    }
  }
}
process.on('exit', stopChildren);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => { stopChildren(); process.exit(1); });
}
// What the driver was doing, for a run that does not end, and whether the
// page it was driving still answers (a page whose thread hangs answers nothing).
let step = 'starting';
let drivenPage = null;
const overall = setTimeout(async () => {
  let answers = '';
  if (drivenPage) {
    answers = await Promise.race([
      drivenPage.evaluate(() => true).then(() => '; the page answers', () => ''),
      new Promise((resolve) => setTimeout(() => resolve('; the page does not answer within 3 s'), 3000)),
    ]);
  }
  console.error(`drive_page: no end within ${kDeadlineMs} ms, while ${step}${answers}`);
  stopChildren();
  process.exit(1);
}, kDeadlineMs);

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(what, check, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`no ${what} within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Waits in the page for the show's time to reach `atSeconds` (or, with null,
// for its end): a look over the protocol every 50 ms would cost the browser
// more than the page does, and the bench counts it.
async function waitForShow(page, what, atSeconds, timeoutMs) {
  const reached = await page.evaluate((at, ms) => new Promise((resolve) => {
    const until = performance.now() + ms;
    const look = () => {
      const show = window.dawnShow;
      if (at === null ? show.state === 'ended' : show.now() >= at) return resolve(true);
      if (performance.now() > until || show.state === 'failed') return resolve(false);
      setTimeout(look, at === null ? 50 : Math.min(50, Math.max(1, (at - show.now()) * 1000)));
    };
    look();
  }), atSeconds, timeoutMs);
  if (!reached) throw new Error(`no ${what} within ${timeoutMs} ms`);
}

async function serve(dir) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, String(port)],
    { stdio: ['ignore', 'ignore', 'ignore'] });
  children.push(server);
  const url = `http://127.0.0.1:${port}/`;
  await waitFor('static server', async () => {
    try { return (await fetch(url)).ok; } catch { return false; }
  }, 10000);
  return url;
}

function chromiumPath() {
  if (process.env.DAWN_CHROMIUM) return process.env.DAWN_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return '/usr/bin/chromium';
}

// DAWN_WEB_BROWSER: chromium (the default, over the DevTools protocol) or
// firefox (Debian's firefox-esr, over WebDriver BiDi).
const kBrowser = process.env.DAWN_WEB_BROWSER || 'chromium';

async function launch() {
  if (kBrowser === 'firefox') {
    // puppeteer gives each launch a new profile of its own.
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: process.env.DAWN_FIREFOX || '/usr/bin/firefox-esr', headless: true,
      protocolTimeout: kDeadlineMs,
    });
    const proc = browser.process();
    if (proc) children.push(proc);
    return browser;
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dawn-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args,
    ignoreDefaultArgs: ['--mute-audio'], protocolTimeout: kDeadlineMs,
  });
  const proc = browser.process();
  if (proc) children.push(proc);
  process.on('exit', () => fs.rmSync(profile, { recursive: true, force: true }));
  return browser;
}

// The page's performance.now() on CLOCK_MONOTONIC: the middle of the
// shortest of a few round trips.
async function pageClockOffsetNs(page) {
  let best = null;
  for (let i = 0; i < 15; ++i) {
    const before = nowNs();
    const pageMs = await page.evaluate(() => performance.now());
    const after = nowNs();
    if (!best || after - before < best.trip) best = { trip: after - before, offset: (before + after) / 2 - pageMs * 1e6 };
  }
  return { offsetNs: best.offset, tripNs: best.trip };
}

async function canvasRgba(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return [canvas.width, canvas.height, btoa(text)];
  });
  return { width: base64[0], height: base64[1], bytes: Buffer.from(base64[2], 'base64') };
}

// When the page saw itself hidden and shown, and the show's time then.
async function noteVisibility(page) {
  await page.evaluateOnNewDocument(() => {
    window.dawnTestVisibility = [];
    document.addEventListener('visibilitychange', () => window.dawnTestVisibility.push({
      hidden: document.hidden, perfMs: performance.now(), showSeconds: window.dawnShow ? window.dawnShow.now() : null,
    }));
  });
}
async function visibility(page, offsetNs) {
  return (await page.evaluate(() => window.dawnTestVisibility)).map(
    (v) => ({ hidden: v.hidden, ns: v.perfMs * 1e6 + offsetNs, showSeconds: v.showSeconds }));
}
// Another tab in front of the page from HIDE_AT seconds of the show for HIDE_MS.
async function hideBehind(page, other) {
  await waitForShow(page, 'the moment to hide the page', hideAtSeconds, 60000);
  const hide = { beforeNs: nowNs() };
  await other.bringToFront();
  hide.afterNs = nowNs();
  await new Promise((resolve) => setTimeout(resolve, hideForMs));
  hide.showBeforeNs = nowNs();
  await page.bringToFront();
  hide.showAfterNs = nowNs();
  return hide;
}

async function runShow(url, capture) {
  step = 'launching the browser';
  const page = drivenPage = await (await launch()).newPage();
  await page.setViewport({ width: 960, height: 720, deviceScaleFactor: 1 });
  // Each picture as the canvas holds it just after the page drew it.
  if (capture) await page.evaluateOnNewDocument(() => {
    window.dawnTestPictures = [];
    const keep = () => {
      const canvas = document.getElementById('screen');
      window.dawnTestPictures.push(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height));
    };
    Object.defineProperty(window, 'dawnShow', {
      configurable: true,
      set(show) {
        show.onPictureDrawn = keep;
        Object.defineProperty(window, 'dawnShow', { value: show, writable: true, configurable: true });
      },
    });
  });
  await noteVisibility(page);
  const other = hideAtSeconds === null ? null : await browser.newPage();
  // What the browser logs as an error or a warning, and any request that
  // fails, from the load to the show's first second (later, the capture's
  // own readbacks of the canvas draw a warning of their own).
  const problems = [];
  page.on('console', (m) => { if (['error', 'warn', 'warning'].includes(m.type())) problems.push(`${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()}: ${r.url()}`); });
  step = 'loading the page';
  await page.goto(url);
  await page.bringToFront();
  await waitFor('"click or press a key to start"', () => page.evaluate(() => window.dawnShow.state === 'ready'), 20000);
  const result = { opening: null, pictures: [], keyNs: null, hide: null, problems: [] };
  const opening = await canvasRgba(page);
  fs.writeFileSync(path.join(outDir, 'opening.rgba'), opening.bytes);
  result.canvasSize = `${opening.width} ${opening.height}`;
  result.startText = await page.evaluate(() => document.getElementById('status').textContent);
  result.startTextShown = await page.evaluate(() => !document.getElementById('status').hidden);
  const clock = await pageClockOffsetNs(page);
  result.pageClockTripNs = clock.tripNs;
  // Where the renderer's time goes (the bench prints it).
  const cdp = capture || kBrowser !== 'chromium' ? null : await page.createCDPSession();
  if (cdp) await cdp.send('Performance.enable');
  // The show's CPU from the click on; the launch and the load before it apart.
  result.loadCpu = browserCpuSeconds();
  result.startNs = nowNs();
  step = 'starting the show';
  await page.keyboard.press('Enter');
  await waitForShow(page, 'the show\'s first second', 1, 30000);
  result.problems = [...problems];
  step = 'playing the show';
  if (other) result.hide = await hideBehind(page, other);
  // A key in the pause before the finale, at the show's time given.
  await waitForShow(page, 'the pause before the finale', keyAtSeconds, 100000);
  result.keyNs = nowNs();
  await page.keyboard.press('Space');
  step = 'waiting for the show\'s end';
  await waitForShow(page, 'the show\'s end', null, 60000);
  step = 'reading the show back';
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const page_ = await page.evaluate(() => JSON.parse(JSON.stringify(window.dawnShow)));
  result.mode = page_.mode;
  result.state = page_.state;
  result.sampleRateHz = page_.sampleRateHz;
  result.latencySamples = page_.latencySamples;
  result.stampsSayWhenMs = page_.stampsSayWhenMs;
  const offset = (await pageClockOffsetNs(page)).offsetNs;
  result.pictures = page_.pictures.map((p) => ({ ns: p.perfMs * 1e6 + offset, drawnNs: p.drawnMs * 1e6 + offset, showSeconds: p.showSeconds }));
  result.visibility = await visibility(page, offset);
  const count = capture ? await page.evaluate(() => window.dawnTestPictures.length) : 0;
  for (let i = 0; i < count; ++i) {
    const bytes = await page.evaluate((n) => {
      const data = window.dawnTestPictures[n].data;
      let text = '';
      for (let j = 0; j < data.length; j += 0x8000) text += String.fromCharCode(...data.subarray(j, j + 0x8000));
      return btoa(text);
    }, i);
    fs.writeFileSync(path.join(outDir, `picture-${i}.rgba`), Buffer.from(bytes, 'base64'));
  }
  result.pictureFiles = count;
  const cpu = browserCpuSeconds();
  result.cpu = Object.fromEntries(Object.keys(cpu).map((type) => [type, cpu[type] - (result.loadCpu[type] || 0)]));
  if (cdp) {
    const wanted = ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration', 'TaskOtherDuration'];
    result.metrics = (await cdp.send('Performance.getMetrics')).metrics.filter((m) => wanted.includes(m.name));
    await cdp.send('Performance.disable');
  }
  result.wallSeconds = (nowNs() - result.startNs) / 1e9;
  // The finale left open: what the browser spends, and the cells the page draws.
  const cellsDrawn = () => page.evaluate(() => ({ ...(window.dawnShow.cellsDrawn || {}) }));
  const finaleFrom = { cells: await cellsDrawn(), cpu: browserCpuSeconds(), ns: nowNs() };
  await new Promise((resolve) => setTimeout(resolve, kFinaleMs));
  const finaleCpu = browserCpuSeconds();
  const finaleWallSeconds = (nowNs() - finaleFrom.ns) / 1e9;
  const finaleCells = await cellsDrawn();
  result.finale = {
    wallSeconds: finaleWallSeconds,
    cpu: Object.fromEntries(Object.keys(finaleCpu).map((type) => [type, finaleCpu[type] - (finaleFrom.cpu[type] || 0)])),
    cells: Object.entries(finaleCells).map(([cell, count]) => [cell, count - (finaleFrom.cells[cell] || 0)])
      .filter(([, count]) => count > 0),
  };
  const kept = await canvasRgba(page);
  fs.writeFileSync(path.join(outDir, 'kept.rgba'), kept.bytes);
  await page.screenshot({ path: path.join(outDir, 'page.png') });
  return result;
}

// The page with an audio context that stays suspended, as one with no sound
// output does: its stream never calls back. The show's first SECONDS, then a
// double-click on the canvas.
async function runSilent(url) {
  const page = await (await launch()).newPage();
  await page.setViewport({ width: 960, height: 720, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(() => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(options) {
        super(options);
        super.suspend();
      }
      resume() { return new Promise(() => {}); }
    };
    delete window.webkitAudioContext;
  });
  await noteVisibility(page);
  const other = hideAtSeconds === null ? null : await browser.newPage();
  await page.goto(url);
  await page.bringToFront();
  await waitFor('"click or press a key to start"', () => page.evaluate(() => window.dawnShow.state === 'ready'), 20000);
  const result = { pictures: [] };
  result.startNs = nowNs();
  await page.keyboard.press('Enter');
  if (other) result.hide = await hideBehind(page, other);
  await waitForShow(page, `${keyAtSeconds} s of the show`, keyAtSeconds, keyAtSeconds * 1000 + 20000);
  const before = await page.evaluate(() => window.dawnShow.keys);
  await page.mouse.click(480, 360, { count: 2 });
  await new Promise((resolve) => setTimeout(resolve, 500));
  const after = await page.evaluate(() => window.dawnShow.keys);
  result.keys = { before, after, fullScreen: await page.evaluate(() => document.fullscreenElement !== null) };
  const page_ = await page.evaluate(() => JSON.parse(JSON.stringify(window.dawnShow)));
  result.mode = page_.mode;
  result.state = page_.state;
  result.sampleRateHz = page_.sampleRateHz;
  result.latencySamples = page_.latencySamples;
  const clock = await pageClockOffsetNs(page);
  result.pageClockTripNs = clock.tripNs;
  result.pictures = page_.pictures.map((p) => ({ ns: p.perfMs * 1e6 + clock.offsetNs, drawnNs: p.drawnMs * 1e6 + clock.offsetNs, showSeconds: p.showSeconds }));
  result.visibility = await visibility(page, clock.offsetNs);
  result.notice = page_.notice;
  result.noticeShown = await page.evaluate(() => !document.getElementById('notice').hidden);
  result.wallSeconds = (nowNs() - result.startNs) / 1e9;
  return result;
}

// Each launch with a new profile (launch() makes one), its page clicked as
// soon as it says it is ready: the first sound such a browser plays takes it
// longest to start.
async function runFresh(url, count, seconds, hideAtText, hideMs) {
  const launches = [];
  for (let i = 0; i < count; ++i) {
    step = `launching browser ${i + 1}`;
    const page = drivenPage = await (await launch()).newPage();
    const other = hideAtText === undefined ? null : await browser.newPage();
    step = `bringing page ${i + 1} to the front`;
    await page.bringToFront();
    await page.setViewport({ width: 960, height: 720, deviceScaleFactor: 1 });
    step = `loading page ${i + 1}`;
    await page.goto(url);
    await page.waitForFunction(() => window.dawnShow && window.dawnShow.state !== 'loading',
      { polling: 5, timeout: 20000 });
    const readyNs = nowNs();
    step = `clicking page ${i + 1}`;
    await page.mouse.click(480, 360);
    const clickNs = nowNs();
    if (other) {
      step = `playing page ${i + 1} until the moment to hide it`;
      await waitForShow(page, 'the moment to hide the page', Number(hideAtText), 60000);
      step = 'hiding the page';
      await other.bringToFront();
      await new Promise((resolve) => setTimeout(resolve, hideMs));
      step = 'showing the page again';
      await page.bringToFront();
    }
    step = `playing page ${i + 1}`;
    await waitForShow(page, `${seconds} s of the show`, seconds, seconds * 1000 + 30000);
    const endNs = nowNs();
    const shown = await page.evaluate(() => ({
      mode: window.dawnShow.mode, notice: window.dawnShow.notice, soundAfterMs: window.dawnShow.soundAfterMs,
      soundBackAfterMs: window.dawnShow.soundBackAfterMs,
    }));
    launches.push({ clickNs, endNs, readyToClickMs: (clickNs - readyNs) / 1e6, ...shown });
    step = `closing browser ${i + 1}`;
    drivenPage = null;
    await browser.close();
    browser = null;
  }
  return { launches };
}

async function main() {
  fs.mkdirSync(outDir, { recursive: true });
  let result;
  if (mode === 'show' || mode === 'bench') {
    result = await runShow(await serve(siteDir), mode === 'show');
  } else if (mode === 'silent') {
    result = await runSilent(await serve(siteDir));
  } else if (mode === 'fresh') {
    result = await runFresh(await serve(siteDir), Number(keyAt), Number(hideAt), process.argv[7], Number(process.argv[8] || 0));
  } else if (mode === 'bad-input') {
    // The server serves the copies, each broken in its own way.
    const siteAbs = path.resolve(siteDir);
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dawn-serve-'));
    process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
    const url = await serveDir(work);
    result = await badInputIn(url, siteAbs, work);
  } else if (mode === 'video') {
    console.log(await playVideo(await serve(siteDir), keyAt));
    return;
  } else {
    throw new Error(`unknown mode ${mode}`);
  }
  if (mode === 'fresh') {
    console.log(result.launches.map((l) => `launch ${l.clickNs} ${l.endNs} ${l.mode} ${l.readyToClickMs.toFixed(1)} `
      + `${l.soundAfterMs == null ? -1 : l.soundAfterMs.toFixed(1)} `
      + `${l.soundBackAfterMs == null ? -1 : l.soundBackAfterMs.toFixed(1)} ${l.notice || '-'}`).join('\n'));
    return;
  }
  console.log(mode !== 'bad-input' ? showLines(result) : result.cases.map(
    (c) => `case ${c.name}|${c.canvasHidden ? 1 : 0}|${(c.text || c.problem || '').replace(/\n/g, ' ')}`).join('\n'));
}

// A file in a <video> element as a page plays it: whether the browser can
// play its type, and what the element says once it has played to the end.
async function playVideo(url, file) {
  const page = await (await launch()).newPage();
  await page.goto(url);
  const type = 'video/mp4; codecs="avc1.64001e, mp4a.40.2"';
  const canPlay = await page.evaluate((t) => document.createElement('video').canPlayType(t), type);
  const lines = [`can_play ${canPlay || 'no'}`];
  if (!canPlay) return lines.join('\n');
  // A click: the autoplay policy lets a gesture start it.
  await page.evaluate(() => {
    document.body.innerHTML = '<video id="video" playsinline></video>';
  });
  await page.mouse.click(10, 10);
  const rate = Number(process.env.DAWN_VIDEO_RATE || 4);
  const played = await page.evaluate((src, playbackRate, ms) => new Promise((resolve) => {
    const video = document.getElementById('video');
    const done = (how) => {
      const quality = video.getVideoPlaybackQuality ? video.getVideoPlaybackQuality() : {};
      resolve({
        how, duration: video.duration, currentTime: video.currentTime, ended: video.ended,
        width: video.videoWidth, height: video.videoHeight, error: video.error ? video.error.code : 0,
        frames: quality.totalVideoFrames || 0, dropped: quality.droppedVideoFrames || 0,
        audioBytes: video.webkitAudioDecodedByteCount || 0,
      });
    };
    setTimeout(() => done('timeout'), ms);
    video.addEventListener('ended', () => done('ended'));
    video.addEventListener('error', () => done('error'));
    video.src = src;
    video.playbackRate = playbackRate;
    video.defaultPlaybackRate = playbackRate;
    video.play().catch((error) => done(`play refused: ${error.name}`));
  }), file, rate, kDeadlineMs - 10000);
  lines.push(`how ${played.how}`, `duration ${played.duration}`, `current_time ${played.currentTime}`,
    `ended ${played.ended ? 1 : 0}`, `video_size ${played.width}x${played.height}`, `error ${played.error}`,
    `frames ${played.frames}`, `dropped ${played.dropped}`, `audio_bytes ${played.audioBytes}`);
  return lines.join('\n');
}

// CPU time (user + system, seconds) of the browser's processes so far, by
// their --type (renderer, utility: the audio service, gpu-process; browser).
function browserCpuSeconds() {
  const root = browser.process() ? browser.process().pid : null;
  const byType = {};
  if (!root) return byType;
  const tickHz = 100;
  const parents = new Map();
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      stats.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / tickHz);
    } catch { /* gone */ }
  }
  for (const [pid, seconds] of stats) {
    let up = pid;
    while (up && up !== root && parents.has(up)) up = parents.get(up);
    if (up !== root) continue;
    let type = 'browser';
    try {
      const match = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
      if (match) type = match[1];
      if (type === 'utility' && /--utility-sub-type=audio/.test(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'))) type = 'audio';
    } catch { /* gone */ }
    byType[type] = (byType[type] || 0) + seconds;
  }
  return byType;
}

// One fact a line, as the caller reads them.
function showLines(result) {
  const lines = [
    `mode ${result.mode}`, `state ${result.state}`, `sample_rate_hz ${result.sampleRateHz}`,
    `latency_samples ${result.latencySamples}`, `stamps_say_when_ms ${result.stampsSayWhenMs == null ? 'never' : Math.round(result.stampsSayWhenMs)}`,
    `page_clock_trip_ns ${result.pageClockTripNs}`,
    `start_text_shown ${result.startTextShown ? 1 : 0}`, `start_text ${result.startText}`,
    `start_ns ${result.startNs}`, `canvas_size ${result.canvasSize}`, `key_ns ${result.keyNs}`, `picture_files ${result.pictureFiles}`,
  ];
  lines.push(`wall_seconds ${result.wallSeconds}`);
  for (const problem of result.problems || []) lines.push(`logged ${problem.replace(/\n/g, ' ')}`);
  for (const [type, seconds] of Object.entries(result.loadCpu || {})) lines.push(`load_cpu_seconds ${type} ${seconds}`);
  for (const [type, seconds] of Object.entries(result.cpu || {})) lines.push(`cpu_seconds ${type} ${seconds}`);
  for (const m of result.metrics || []) lines.push(`renderer_seconds ${m.name} ${m.value}`);
  for (const p of result.pictures) lines.push(`picture ${Math.round(p.ns)} ${Math.round(p.drawnNs)} ${p.showSeconds}`);
  if (result.hide) {
    const h = result.hide;
    lines.push(`hidden_ns ${h.beforeNs} ${h.afterNs}`, `shown_ns ${h.showBeforeNs} ${h.showAfterNs}`);
  }
  for (const v of result.visibility || []) lines.push(`visibility ${v.hidden ? 'hidden' : 'shown'} ${Math.round(v.ns)} ${v.showSeconds}`);
  if (result.notice !== undefined) lines.push(`notice_shown ${result.noticeShown ? 1 : 0}`, `notice ${result.notice}`);
  if (result.finale) {
    const f = result.finale;
    lines.push(`finale_wall_seconds ${f.wallSeconds}`);
    for (const [type, seconds] of Object.entries(f.cpu)) lines.push(`finale_cpu_seconds ${type} ${seconds}`);
    for (const [cell, count] of f.cells) lines.push(`finale_cell_drawn ${cell} ${count}`);
  }
  if (result.keys) lines.push(`keys_by_double_click ${result.keys.after - result.keys.before}`, `full_screen ${result.keys.fullScreen ? 1 : 0}`);
  return lines.join('\n');
}

async function serveDir(dir) {
  return serve(dir);
}
async function badInputIn(url, siteAbs, work) {
  const results = [];
  const cases = [
    { name: 'no wasm', broken: { 'dawn_show.wasm': null } },
    { name: 'damaged wasm', broken: { 'dawn_show.wasm': Buffer.from('this is not a WebAssembly module') } },
    { name: 'no font', broken: { 'default8x16.psf': null } },
    { name: 'damaged font', broken: { 'default8x16.psf': Buffer.from([0x36, 0x04, 0x00, 0x10, 1, 2, 3]) } },
    { name: 'no script', broken: { 'dawn_show.js': null } },
    { name: 'no WebAssembly', script: () => { delete window.WebAssembly; } },
    // Not an error: the show plays silently, and says why.
    { name: 'no Web Audio', script: () => { delete window.AudioContext; delete window.webkitAudioContext; }, click: true },
    // Chromium lets a page opened as a file fetch nothing.
    { name: 'opened as a file', file: true },
    // Not an error: a page without audio worklets (served over plain http
    // from another computer) plays through a ScriptProcessorNode.
    { name: 'no audio worklets', script: () => { delete BaseAudioContext.prototype.audioWorklet; }, plays: true },
    // A phone: the prompt, and whether it leaves the picture above it.
    { name: 'touch screen', touch: true },
  ];
  const browser_ = await launch();
  for (const c of cases) {
    const name = c.name.replace(/ /g, '-');
    const dir = path.join(work, name);
    fs.cpSync(siteAbs, dir, { recursive: true });
    for (const [file, bytes] of Object.entries(c.broken || {})) {
      if (bytes === null) fs.rmSync(path.join(dir, file)); else fs.writeFileSync(path.join(dir, file), bytes);
    }
    const page = await browser_.newPage();
    if (c.script) await page.evaluateOnNewDocument(c.script);
    if (c.touch) {
      if (kBrowser !== 'chromium') continue; // touch is emulated over the DevTools protocol only
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    }
    await page.goto(c.file ? `file://${dir}/index.html` : `${url}${name}/`);
    let shown;
    try {
      if (c.plays || (c.file && kBrowser === 'firefox')) {
        // Firefox lets a page opened as a file load its files: it plays.
        await page.waitForFunction(() => window.dawnShow.state !== 'loading', { polling: 10, timeout: 15000 });
        await page.mouse.click(480, 360);
        await page.waitForFunction(() => window.dawnShow.mode !== null, { polling: 10, timeout: 15000 });
        shown = await page.evaluate(() => ({
          text: `mode ${window.dawnShow.mode} ${window.dawnShow.notice}`, canvasHidden: document.getElementById('screen').hidden,
        }));
        results.push({ name: c.name, ...shown });
        await page.close();
        continue;
      }
      if (c.touch) {
        await page.waitForFunction(() => window.dawnShow.state !== 'loading', { polling: 10, timeout: 15000 });
        shown = await page.evaluate(() => {
          const status = document.getElementById('status');
          const box = status.getBoundingClientRect();
          const picture = document.getElementById('screen').getBoundingClientRect();
          // The canvas letterboxes the 4:3 picture in the middle of its box.
          const pictureBottom = picture.top + (picture.height + Math.min(picture.height, picture.width * 0.75)) / 2;
          return {
            text: `${status.textContent}; over the picture: ${!status.hidden && box.top < pictureBottom ? 'yes' : 'no'}`,
            canvasHidden: document.getElementById('screen').hidden,
          };
        });
        results.push({ name: c.name, ...shown });
        await page.close();
        continue;
      }
      if (c.click) {
        await page.waitForFunction(() => window.dawnShow.state !== 'loading', { polling: 10, timeout: 15000 });
        await page.mouse.click(480, 360);
      }
      shown = await waitFor('a message', () => page.evaluate((id) => {
        const message = document.getElementById(id);
        return !message.hidden && message.textContent ? {
          text: message.textContent, canvasHidden: document.getElementById('screen').hidden,
        } : null;
      }, c.click ? 'notice' : 'message'), 15000);
    } catch (error) {
      shown = { text: '', problem: error.message };
    }
    results.push({ name: c.name, ...shown });
    await page.close();
  }
  return { cases: results };
}

main().then(async () => {
  clearTimeout(overall);
  if (browser) await browser.close().catch(() => {});
  stopChildren();
  process.exit(0);
}, async (error) => {
  console.error(`drive_page: ${error.stack || error}`);
  stopChildren();
  process.exit(1);
});
