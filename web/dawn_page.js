// The page's host for the show's WebAssembly build (web/web_host.cpp): loads
// the program and the console font, puts the screen on the canvas, renders
// the show's sound stream ahead for the audio worklet (web/dawn_worklet.js)
// whose playing is the show's clock, and passes keys, clicks and visibility
// on. The show itself, its pictures and its sound are all in the
// .wasm; nothing here knows a scene or a note.
'use strict';

(() => {
  const kWasm = 'dawn_show.wasm';
  const kScript = 'dawn_show.js';
  const kFont = 'default8x16.psf';
  // What the show asks of the sound (web_host.cpp's PageSound).
  const kSound = { stop: 0, start: 1, pause: 2, resume: 3 };
  const kWorklet = 'dawn_worklet.js';
  // The stream is rendered in buffers of this many frames (a message to the
  // worklet each: it costs the browser's threads more than the copy), and kept
  // this far ahead of the frame the worklet plays: the page's thread may be
  // held up (the show's own work, a resize) for 3072 frames after a report
  // without a dropout. (The worklet's reports come every 1024 frames: where
  // the heard moment is found from their arrivals, half as many placed it
  // several milliseconds early.)
  const kRenderFrames = 2048;
  const kAheadFrames = 4096;
  // A fresh browser takes up to a few seconds to start its audio output; the
  // show waits this long for its sound (at the start, or after the page was
  // hidden) before it goes on silently on the page's own clock. Sound that
  // comes later takes over where the show stands.
  const kSoundWaitMs = 5000;
  // How long a start waits before it says it is starting the sound.
  const kSayWaitingMs = 300;
  // Callbacks apart by more than this (the page shown) mean the sound is held up.
  const kNoCallbackMs = 500;

  const canvas = document.getElementById('screen');
  const status = document.getElementById('status');
  const message = document.getElementById('message');
  const notice = document.getElementById('notice');
  // Desynchronized: chromium puts a few changed cells on the screen without a
  // whole new frame of the canvas for its compositor (a blink costs a third less).
  const context2d = canvas.getContext('2d', { desynchronized: true });

  // What the tests read.
  const show = (window.dawnShow = {
    state: 'loading', // loading, ready, playing, ended, failed
    mode: null, // 'audio' or 'clock'
    message: '',
    notice: '', // why there is no sound, as the page says it
    soundAfterMs: null, // from the start to its sound
    soundBackAfterMs: null, // from the page shown again to its sound, the last time
    pictures: [], // {perfMs, showSeconds} for each picture that changed the screen
    keys: 0,
    now: () => (clockMode === null ? 0 : nowSeconds()),
    sampleRateHz: 0,
    latencySamples: 0, // the output's, as the browser reports it
    stampsSayWhenMs: null, // the page's time from which its output timestamps were taken to say when
    dryQuanta: 0, // render quanta in which the worklet had nothing to play
    drawLeadMs: 0, // how far the show's clock runs ahead of what is heard
    draws: 0, // rectangles of changed cells put on the canvas
    cellsDrawn: {}, // 'row,column' (from 1): how many times that cell was put on the canvas
  });

  let module = null;
  let audio = null;
  let node = null;
  let clockMode = null;
  // The stream: frames posted to the worklet so far, and the frame heard at
  // show time sessionSeconds (since the show last went onto its sound).
  let streamFrames = 0;
  let sessionFrame = 0;
  let sessionSeconds = 0;
  // The worklet's reports, oldest first: at context frame contextFrame it
  // played the stream's frames from frame on (only `played` of them, if
  // fewer than the `length` it filled: then it ran dry).
  let reports = [];
  let perfOriginMs = 0; // the page clock's time of show time 0, less time hidden
  let hiddenSinceMs = null;
  let lastCallbackMs = 0;
  let lastNow = 0;
  let watchdog = null;
  let pictureDrawn = false;
  let wakeTimer = null;

  // The show's sleeps. Each timer is set from a message, not from the timer
  // before it: the browser holds nested timers to 4 ms at least, and the show
  // wakes shortly before its moments. A sleep until a change ends early when
  // the page next calls into the show (showChanged).
  const hop = new MessageChannel();
  let hopped = [];
  hop.port1.onmessage = () => hopped.shift()();
  let sleeper = null;
  // How late the sleeps' timers woke lately: the most, forgotten slowly; and
  // the step of the page's clock (a whole millisecond in Firefox), by which
  // that may be more.
  let timersLateMs = 0;
  const clockStepMs = (() => {
    const first = performance.now();
    let next = first;
    while (next === first) next = performance.now();
    return next - first;
  })();
  function showChanged() {
    if (sleeper) sleeper();
  }

  function fail(text) {
    if (show.state === 'failed') return;
    show.state = 'failed';
    show.message = text;
    status.hidden = true;
    canvas.hidden = true;
    message.textContent = text;
    message.hidden = false;
    if (watchdog) clearInterval(watchdog);
  }
  window.addEventListener('error', (event) => fail(`The show stopped: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) =>
    fail(`The show stopped: ${event.reason && event.reason.message ? event.reason.message : event.reason}`));

  // The moment being heard now on the audio context's clock: its output
  // timestamp carried on by the page's clock since it was taken. Some
  // browsers (Firefox) stamp the context's time less its output latency with
  // the page's time now less the same: that says only that the context runs,
  // not when. There the moment is when the worklet handed its frames over
  // (the earliest its reports arrived, over the last half second) plus the
  // latencies the context reports, which count from what it has handed over.
  // Stamps say when once a few have each stood still from one look to a
  // later one that began more than a step of the page's clock after the
  // first ended: one taken with the page's time now comes back only within
  // that step. (Counting from the page's time before each look alone took a
  // Firefox stamp for a real one whenever the page's thread was held up
  // within a look, and the show jumped to what the context had rendered, an
  // output latency ahead.)
  const kStillStamps = 3;
  let stampSeen = null; // {performanceTime, afterMs}: the last stamp that changed, and when its look ended
  let stillStamps = 0;
  let stampsSayWhen = false;
  // Firefox asks its sound server for the output latency (outputLatency, and
  // twice in each getOutputTimestamp()) until it has it, holding a lock its
  // audio callback needs: a read that met a callback held up on a busy
  // machine never returned, and the page's thread hung. Once it has the
  // latency it keeps it, and a read costs nothing. In a stream's first
  // seconds (its start, its return after the page was hidden or a stall) even
  // one read at its first report hung 2 of 32 fresh browsers, so neither is
  // asked for in a stream's first kSettleMs; then the latency is looked at
  // just after a report, every kLatencyLookMs until it reads more than 0.
  // Meanwhile the latency read last holds, and no stamp is asked for. (Read
  // before the stream first calls back, it is some 5 ms short, and kept so.)
  const kSettleMs = 4000;
  const kLatencyLookMs = 500;
  let settledFromMs = Infinity;
  let latencyLookedMs = -Infinity;
  let latencyHeld = false; // the browser has the latency: a read costs nothing
  let outputLatency = 0; // seconds, as last read more than 0
  function readLatency() {
    const reading = audio.outputLatency;
    latencyHeld = reading === undefined || reading > 0; // without one, there is nothing to wait for
    if (reading > 0) outputLatency = reading;
    show.latencySamples = Math.round((outputLatency + (audio.baseLatency || 0)) * audio.sampleRate);
  }
  // At each report of the worklet.
  function lookAtLatency() {
    const nowMs = performance.now();
    if (waitingSinceMs !== null) { // the page waits for its stream to run
      settledFromMs = nowMs + kSettleMs;
      latencyHeld = false;
    }
    if (latencyHeld || nowMs < settledFromMs || nowMs - latencyLookedMs < kLatencyLookMs) return;
    if (audio.state !== 'running' || document.hidden) return;
    latencyLookedMs = nowMs;
    readLatency();
  }
  function heardContextSeconds() {
    const nowMs = performance.now();
    if (latencyHeld) readLatency();
    const latencySeconds = outputLatency + (audio.baseLatency || 0);
    const stamp = latencyHeld && audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (stamp && !stampsSayWhen && stamp.contextTime > 0) {
      const afterMs = performance.now();
      if (stampSeen === null || stamp.performanceTime !== stampSeen.performanceTime) {
        stampSeen = { performanceTime: stamp.performanceTime, afterMs };
      } else if (nowMs > stampSeen.afterMs + clockStepMs) {
        stampSeen.afterMs = Infinity; // counted
        stampsSayWhen = ++stillStamps >= kStillStamps;
        if (stampsSayWhen) show.stampsSayWhenMs = nowMs;
      }
    }
    if (stampsSayWhen && stamp && stamp.contextTime > 0 && audio.state === 'running') {
      const sinceMs = Math.min(Math.max(nowMs - stamp.performanceTime, 0), 50);
      return stamp.contextTime + sinceMs / 1000;
    }
    // Never past what the context has rendered: it may have been suspended since.
    if (renderedAtMs !== null) {
      return Math.max(Math.min((nowMs - renderedAtMs) / 1000 - latencySeconds, audio.currentTime), 0);
    }
    return Math.max(audio.currentTime - latencySeconds, 0);
  }
  // The page's time of the context's time 0 as the worklet's reports place
  // it: the least of arrival less context time (a report can only arrive
  // late), but of those within kEarlyMs of the lower quarter: now and then
  // the audio thread renders a block a whole block early to catch up.
  const kEarlyMs = 8;
  let renderedAtMs = null;
  let arrivals = []; // {nowMs, originMs}
  function noteArrival(contextFrame) {
    const nowMs = performance.now();
    const contextMs = (contextFrame / audio.sampleRate) * 1000;
    arrivals.push({ nowMs, originMs: nowMs - contextMs });
    // Half a second: where the output stalls and goes on later, the reports
    // come that much later from then on, and the least of them follows soon.
    while (arrivals.length > 1 && arrivals[0].nowMs < nowMs - 500) arrivals.shift();
    {
      const origins = arrivals.map((a) => a.originMs).sort((a, b) => a - b);
      const quarter = origins[Math.floor(origins.length / 4)];
      renderedAtMs = origins.find((origin) => origin >= quarter - kEarlyMs);
    }
  }
  // The frame of the stream being heard now, or null before any is.
  function heardStreamFrame() {
    const contextFrame = heardContextSeconds() * audio.sampleRate;
    let i = reports.length - 1;
    while (i >= 0 && reports[i].contextFrame > contextFrame) --i;
    if (i < 0) return null;
    const report = reports[i];
    let frame = report.frame + Math.min(contextFrame - report.contextFrame, report.played < report.length ? report.played : Infinity);
    if (i + 1 < reports.length) frame = Math.min(frame, reports[i + 1].frame);
    return frame;
  }
  // The show's moment being heard now (or, on the page's own clock, now).
  function heardSeconds() {
    if (clockMode === 'audio') {
      const frame = heardStreamFrame();
      return sessionSeconds + (frame === null ? 0 : Math.max(0, frame - sessionFrame) / audio.sampleRate);
    }
    const pausedMs = hiddenSinceMs === null ? 0 : performance.now() - hiddenSinceMs;
    return (performance.now() - perfOriginMs - pausedMs) / 1000;
  }
  // A picture reaches the canvas a while after the show presents it (its
  // cells rasterized, then put on the canvas): the show's clock runs that
  // much ahead of what is heard, the upper quarter of the last few pictures'
  // times (a picture of many cells takes longest), so that the canvas has
  // each one by its note.
  const kDrawTimes = 9;
  let drawTimesMs = [];
  let drawLeadSeconds = 0;
  let picturesTimed = 0;
  // Before any picture has been timed: how long the browser takes to put a
  // change on the canvas it shows, from a corner of the picture put back as
  // it is, a few times, more than a frame apart. One (Firefox) copies the
  // whole canvas first when its compositor still holds it, which it does
  // by a picture seconds after the last.
  const kCalibrations = 5;
  const kCalibrationGapMs = 200;
  function calibrateDraw(left) {
    if (left === 0 || picturesTimed > 0 || !lastBlit || show.state === 'failed') return;
    if (canvas.width === lastBlit.width && canvas.height === lastBlit.height) {
      const pixels = windowImage();
      const fromMs = performance.now();
      context2d.putImageData(pixels, 0, 0, 0, 0, 1, 1);
      noteDrawTime(performance.now() - fromMs);
    }
    setTimeout(() => calibrateDraw(left - 1), kCalibrationGapMs);
  }
  function noteDrawTime(ms) {
    drawTimesMs.push(ms);
    if (drawTimesMs.length > kDrawTimes) drawTimesMs.shift();
    const sorted = [...drawTimesMs].sort((a, b) => a - b);
    drawLeadSeconds = sorted[Math.round((sorted.length - 1) * 0.75)] / 1000;
    show.drawLeadMs = drawLeadSeconds * 1000;
  }
  function nowSeconds() {
    lastNow = Math.max(lastNow, heardSeconds() + drawLeadSeconds);
    return lastNow;
  }

  // The show's window of pixels (web_host.cpp's), as the last draw gave it.
  let lastBlit = null;
  function windowImage() {
    const { pointer, width, height } = lastBlit;
    return new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, pointer, width * height * 4), width, height);
  }

  const page = {
    nowSeconds,
    keyCount: () => show.keys,
    // The window's pixels, and `count` updates of 8 ints each: x, y, width,
    // height on the canvas, then column, row, columns, rows of the cells.
    blit(pointer, width, height, updates, count) {
      if (canvas.width !== width || canvas.height !== height) return;
      lastBlit = { pointer, width, height };
      const pixels = windowImage();
      const rects = new Int32Array(module.HEAPU8.buffer, updates, count * 8);
      for (let i = 0; i < rects.length; i += 8) {
        context2d.putImageData(pixels, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
        show.draws += 1;
        for (let row = rects[i + 5]; row < rects[i + 5] + rects[i + 7]; ++row) {
          for (let column = rects[i + 4]; column < rects[i + 4] + rects[i + 6]; ++column) {
            const cell = `${row + 1},${column + 1}`;
            show.cellsDrawn[cell] = (show.cellsDrawn[cell] || 0) + 1;
          }
        }
      }
      if (pictureDrawn) {
        const picture = show.pictures[show.pictures.length - 1];
        picture.drawnMs = performance.now();
        if (picturesTimed++ === 0) drawTimesMs = [];
        noteDrawTime(picture.drawnMs - picture.perfMs);
        if (show.onPictureDrawn) show.onPictureDrawn();
        pictureDrawn = false;
      }
    },
    // The next moment the picture changes by itself (a blink, the cursor), in
    // `ms`; below 0, never. Until then the page does nothing.
    wakeIn(ms) {
      if (wakeTimer !== null) clearTimeout(wakeTimer);
      wakeTimer = null;
      if (ms < 0 || show.state === 'failed') return;
      wakeTimer = setTimeout(() => {
        wakeTimer = null;
        if (show.state !== 'failed') module._dawn_web_wake();
      }, Math.max(1, Math.ceil(ms)));
    },
    timersLateMs: () => timersLateMs + clockStepMs,
    sleep(ms, untilChange) {
      return new Promise((resolve) => {
        let timer = null;
        let done = false;
        const wake = () => {
          if (done) return;
          done = true;
          if (timer !== null) clearTimeout(timer);
          if (sleeper === wake) sleeper = null;
          resolve();
        };
        if (untilChange) sleeper = wake;
        hopped.push(() => {
          if (done) return;
          const dueMs = performance.now() + ms;
          timer = setTimeout(() => {
            timer = null;
            timersLateMs = Math.max(performance.now() - dueMs, timersLateMs * 0.99);
            wake();
          }, ms);
        });
        hop.port2.postMessage(0);
      });
    },
    picture(changed) {
      if (changed) show.pictures.push({ perfMs: performance.now(), showSeconds: nowSeconds() });
      pictureDrawn = changed;
    },
    sound(what) {
      if (!audio) return;
      if (what === kSound.pause) holdSound();
      if (what === kSound.resume) goOnWithSound();
      if (what === kSound.stop) {
        // The tone stops where the show ends, not where the stream rendered
        // ahead of it would have stopped it; the context once that is heard.
        if (clockMode === 'audio' && node) {
          node.port.postMessage({ stopAt: streamFrameAt(nowSeconds()), cut: true });
        }
        setTimeout(() => audio.suspend(), 500);
      }
    },
    end() {
      show.state = 'ended';
      if (watchdog) clearInterval(watchdog);
    },
  };

  function resize() {
    if (!module || show.state === 'failed') return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    module._dawn_web_resize(width, height);
  }
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  function runShow() {
    show.state = 'playing';
    module.ccall('dawn_web_run', null, [], [], { async: true });
  }

  function useClock(fromSeconds) {
    clockMode = 'clock';
    show.mode = 'clock';
    perfOriginMs = performance.now() - fromSeconds * 1000;
    hiddenSinceMs = document.hidden ? performance.now() : null;
    lastNow = Math.max(lastNow, fromSeconds);
  }

  // Says on the page why there is no sound (or, with null, that it came).
  function sayNoSound(why, forGood) {
    show.notice = why ? `No sound: ${why} The show plays silently${forGood ? '' : '; the sound joins in if it starts'}.` : '';
    notice.textContent = show.notice;
    notice.hidden = !why;
  }

  // The sound cannot come (yet): the show goes on, or starts, on the page's
  // own clock, where it is.
  function goSilent(why, forGood = false) {
    if (show.state === 'failed' || show.state === 'ended') return;
    sayNoSound(why, forGood);
    if (clockMode === 'clock') return;
    status.hidden = true;
    if (clockMode === null) {
      useClock(0);
      runShow();
    } else {
      useClock(nowSeconds() - drawLeadSeconds);
      module._dawn_web_lose_device();
      if (node) node.port.postMessage('drop');
      showChanged();
    }
  }

  // The sound runs: the show starts on its clock, or goes back onto it where
  // it stands (which holds until the stream rendered from now on is heard).
  function useSound() {
    const starting = clockMode === null;
    sessionSeconds = starting ? 0 : nowSeconds() - drawLeadSeconds;
    sessionFrame = streamFrames;
    show.sampleRateHz = audio.sampleRate;
    clockMode = 'audio';
    show.mode = 'audio';
    // A render call is given the moment its first frame is heard less
    // kAheadFrames: the note timer's device is that far ahead of its sound.
    module._dawn_web_use_device(audio.sampleRate, kAheadFrames);
    showChanged();
    status.hidden = true;
    sayNoSound(null);
    if (starting) {
      show.soundAfterMs = performance.now() - startedMs;
      setTimeout(runShow, 0);
    }
  }

  // The frame of the stream heard at show time `seconds`.
  function streamFrameAt(seconds) {
    return sessionFrame + Math.round((seconds - sessionSeconds) * audio.sampleRate);
  }

  // Hidden, the stream holds where it stands (faded out, what is rendered
  // kept) and the context is suspended once the silence after it is heard:
  // a context suspended at once drops what its output still holds (in both
  // browsers at PulseAudio, a tone ending 50 ms before the page was hidden
  // was heard 18 to 29 ms short). Shown again, the stream goes on from there.
  // Null, or since when the worklet holds ({contextFrame}, null until it says).
  let holding = null;
  let holdSuspended = false;
  // The heard moment is an estimate: the context is suspended this far past it.
  const kHoldMarginFrames = 2048;
  function holdSound() {
    if (clockMode !== 'audio' || !node) {
      audio.suspend();
      return;
    }
    holding = { contextFrame: null };
    holdSuspended = false;
    node.port.postMessage({ stopAt: streamFrameAt(nowSeconds()) });
  }
  function goOnWithSound() {
    audio.resume();
    if (holding && node) node.port.postMessage('go');
    holding = null;
  }
  function noteHeld(report) {
    if (!holding || holdSuspended || !report.held) return;
    if (holding.contextFrame === null) holding.contextFrame = report.contextFrame + report.played;
    // A second of the context's own frames, should the heard moment not move.
    if (heardContextSeconds() * audio.sampleRate >= holding.contextFrame + kHoldMarginFrames
      || report.contextFrame >= holding.contextFrame + audio.sampleRate) {
      holdSuspended = true;
      audio.suspend();
    }
  }

  // Renders the stream up to kAheadFrames past the frame the worklet plays.
  function renderAhead(playingFrame) {
    while (streamFrames < playingFrame + kAheadFrames) {
      const atSeconds = sessionSeconds + (streamFrames - sessionFrame - kAheadFrames) / audio.sampleRate;
      const pointer = module._dawn_web_render(kRenderFrames, atSeconds);
      const buffer = new Float32Array(module.HEAPU8.buffer, pointer, kRenderFrames).slice();
      node.port.postMessage(buffer, [buffer.buffer]);
      streamFrames += kRenderFrames;
      showChanged();
    }
  }

  function onWorklet(event) {
    const report = event.data;
    if (show.state === 'failed' || show.state === 'ended') return;
    if (report.played < report.length && !report.held) show.dryQuanta += 1;
    lookAtLatency();
    reports.push(report);
    noteHeld(report);
    // A report arrives once its quantum has been handed over, to its end.
    if (audio.state === 'running' && !document.hidden) noteArrival(report.contextFrame + report.length);
    // A second of reports is enough to find the frame heard now.
    while (reports.length > 2 && reports[1].contextFrame < report.contextFrame - audio.sampleRate) reports.shift();
    // What the context plays is rendered, hidden or not: it plays on until
    // its suspension takes hold, and again before the page hears it resumed.
    if (clockMode === 'audio') renderAhead(report.frame + report.played);
    if (audio.state !== 'running' || document.hidden) return;
    lastCallbackMs = performance.now();
    if (shownAtMs !== null) show.soundBackAfterMs = lastCallbackMs - shownAtMs;
    shownAtMs = null;
    waitingSinceMs = null;
    if (clockMode !== 'audio') useSound();
    renderAhead(report.frame + report.played);
  }

  // Without audio worklets (a page served over plain http from another
  // computer), the worklet's queue runs on the page's thread.
  async function startScriptProcessor() {
    try {
      await loadScript(kWorklet);
      const processor = audio.createScriptProcessor(kRenderFrames, 0, 1);
      const queue = new window.DawnStreamQueue((report) => onWorklet({ data: report }),
        audio.sampleRate / 1000);
      processor.onaudioprocess = (event) => queue.play(event.outputBuffer.getChannelData(0),
        Math.round(event.playbackTime * audio.sampleRate));
      node = { port: { postMessage: (data) => queue.post(data) } };
      processor.connect(audio.destination);
    } catch (error) {
      goSilent(`the browser could not load the page's sound (${kWorklet}: ${error.message}).`);
    }
  }

  async function startWorklet() {
    try {
      await audio.audioWorklet.addModule(kWorklet);
      node = new AudioWorkletNode(audio, 'dawn-stream', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
    } catch (error) {
      goSilent(`the browser could not load the page's sound (${kWorklet}: ${error.message}).`);
      return;
    }
    node.port.onmessage = onWorklet;
    node.onprocessorerror = () => goSilent('the page\'s sound stopped with an error.');
    node.connect(audio.destination);
  }

  // Since when the page has waited for its sound to run (to start, or to go
  // on after the page was shown again), or null.
  let waitingSinceMs = null;
  let startedMs = 0;
  let shownAtMs = null;

  function start() {
    if (show.state !== 'ready') return;
    show.state = 'starting';
    startedMs = performance.now();
    status.hidden = true;
    status.textContent = 'Starting the sound\u2026';
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      goSilent('this browser has no Web Audio.', true);
      return;
    }
    try {
      audio = new Context({ latencyHint: 'interactive' });
    } catch (error) {
      audio = null;
      goSilent(`the browser could not open its audio output (${error.message}).`);
      return;
    }
    waitingSinceMs = startedMs;
    calibrateDraw(kCalibrations);
    audio.resume().catch((error) => goSilent(`the browser could not start its audio output (${error.message}).`));
    if (audio.audioWorklet) {
      startWorklet();
    } else {
      startScriptProcessor();
    }
    // A start that takes a moment says so.
    setTimeout(() => { if (clockMode === null && show.state === 'starting') status.hidden = false; }, kSayWaitingMs);
    watchdog = setInterval(() => {
      if (document.hidden || show.state === 'ended' || show.state === 'failed' || clockMode === 'clock') return;
      const nowMs = performance.now();
      if (waitingSinceMs === null && clockMode === 'audio' && nowMs - lastCallbackMs > kNoCallbackMs) {
        waitingSinceMs = lastCallbackMs;
      }
      if (waitingSinceMs !== null && nowMs - waitingSinceMs > kSoundWaitMs) {
        goSilent(audio.state === 'running' ? 'the browser\'s audio output has stopped.'
          : 'the browser has not started its audio output.');
      }
    }, 100);
  }

  function onKey(event) {
    if (event.key === 'F11') {
      event.preventDefault();
      toggleFullScreen();
      return;
    }
    if (show.state === 'ready') {
      start();
    } else if (show.state === 'playing') {
      show.keys += 1;
      showChanged();
    }
  }
  // The second click of a double-click (the browser's own count, by which it
  // fires dblclick) asks for full screen, not for one more press: it is not
  // counted. The first cannot be told from a single click without waiting out
  // the double-click time, and a click that shortens a pause is not delayed.
  function onPress(event) {
    if (event.detail > 1) return;
    if (show.state === 'ready') {
      start();
    } else if (show.state === 'playing') {
      show.keys += 1;
      showChanged();
    }
  }

  document.addEventListener('visibilitychange', () => {
    if (show.state === 'starting' && !document.hidden) waitingSinceMs = performance.now();
    if (!module || show.state !== 'playing') return;
    if (document.hidden) {
      if (clockMode === 'clock') hiddenSinceMs = performance.now();
      module._dawn_web_hidden(1);
      showChanged();
    } else {
      if (clockMode === 'clock' && hiddenSinceMs !== null) {
        perfOriginMs += performance.now() - hiddenSinceMs;
        hiddenSinceMs = null;
      }
      // The sound may take a while to run again after a long time hidden:
      // the show holds on its clock meanwhile.
      waitingSinceMs = performance.now();
      lastCallbackMs = waitingSinceMs;
      arrivals = []; // the context's time stood still meanwhile
      renderedAtMs = null;
      shownAtMs = clockMode === 'audio' ? waitingSinceMs : null;
      module._dawn_web_hidden(0);
      showChanged();
    }
  });

  async function fetchBytes(name, what) {
    let response;
    try {
      response = await fetch(name);
    } catch (error) {
      if (location.protocol === 'file:') {
        throw new Error(`This browser does not let a page opened as a file load ${what.replace(/^The/, 'the')} (${name}): `
          + 'the page must be served. In the source folder, ./web.sh --serve serves it; or run a static server '
          + 'in its folder, for example: python3 -m http.server --bind 127.0.0.1');
      }
      throw new Error(`${what} (${name}) could not be loaded: ${error.message}`);
    }
    if (!response.ok) {
      throw new Error(`${what} (${name}) is missing: the server answered ${response.status} ${response.statusText}`.trim());
    }
    return new Uint8Array(await response.arrayBuffer());
  }

  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`The show's script (${name}) is missing or could not be loaded.`));
      document.head.appendChild(script);
    });
  }

  async function load() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      throw new Error('This browser cannot run WebAssembly, which the show is built as. A current Firefox, Chromium, Safari or Edge can.');
    }
    const wasmBytes = await fetchBytes(kWasm, "The show's program");
    let compiled;
    try {
      compiled = await WebAssembly.compile(wasmBytes);
    } catch (error) {
      throw new Error(`The show's program (${kWasm}) is damaged: ${error.message}`);
    }
    const fontBytes = await fetchBytes(kFont, 'The console font');
    await loadScript(kScript);
    module = await new Promise((resolve, reject) => {
      createDawnShow({
        dawnPage: page,
        instantiateWasm(imports, ready) {
          WebAssembly.instantiate(compiled, imports).then(
            (instance) => ready(instance),
            (error) => reject(new Error(`The show's program (${kWasm}) cannot start: ${error.message}`)));
          return {};
        },
        onAbort: (what) => reject(new Error(`The show's program stopped: ${what}`)),
      }).then(resolve, reject);
    });
    const pointer = module._dawn_web_alloc(fontBytes.length);
    module.HEAPU8.set(fontBytes, pointer);
    const error = module._dawn_web_load_font(pointer, fontBytes.length);
    module._dawn_web_free(pointer);
    if (error !== 0) {
      throw new Error(`The console font (${kFont}) is damaged: ${module.UTF8ToString(error)}.`);
    }
    resize();
    module._dawn_web_show_opening();
    show.state = 'ready';
    status.textContent = window.matchMedia && window.matchMedia('(pointer: coarse)').matches
      ? 'Tap to start' : 'Click or press a key to start';
    status.hidden = false;
    new ResizeObserver(resize).observe(canvas);
    window.addEventListener('resize', resize);
  }

  document.addEventListener('keydown', onKey);
  canvas.addEventListener('mousedown', onPress);
  status.addEventListener('mousedown', onPress);
  canvas.addEventListener('dblclick', toggleFullScreen);
  load().catch((error) => fail(error.message));
})();
