// The page's sound stream on the audio thread. web/dawn_page.js renders the
// stream ahead with the show's note timer (the wasm) and posts it here in
// buffers; this plays them in order and tells the page which frame of the
// stream it plays at which frame of the audio context, so that the page's
// clock is the sound's. Where a page has no audio worklets (one served over
// plain http from another computer), the page runs the same queue on its own
// thread behind a ScriptProcessorNode.
'use strict';

// Reports come at least this often (in render quanta of 128 frames), and
// whenever the stream starts or stops running dry or being held.
const kReportQuanta = 8;

class DawnStreamQueue {
  constructor(report, fadeFrames) {
    // ({contextFrame, frame, played, length, held}): from the context's frame
    // contextFrame on, `played` of the `length` frames filled came from the
    // stream's frame `frame` on (fewer: it ran dry after them, or is held).
    this.report = report;
    this.fadeFrames = Math.max(1, Math.round(fadeFrames));
    this.buffers = [];
    this.offset = 0; // into buffers[0]
    this.frame = 0; // the stream's frames played (or dropped)
    this.dry = true;
    this.quanta = 0;
    // Where the stream stops, faded out over the frames before it: held there
    // (silence, the rest kept) until it goes on, faded in; or cut there (the
    // rest dropped, what is posted later played).
    this.stopFrame = null;
    this.cut = false;
    this.held = false;
    this.wasHeld = false;
    this.fadeIn = 0; // frames of the fade in still to play
  }

  post(data) {
    if (data === 'drop') {
      this.dropQueued();
    } else if (data === 'go') {
      if (this.held) this.fadeIn = this.fadeFrames;
      this.held = false;
      this.stopFrame = null;
    } else if (data instanceof Float32Array) {
      this.buffers.push(data);
    } else {
      // Never before the frames it can still fade out.
      this.stopFrame = Math.max(data.stopAt, this.frame + this.fadeFrames);
      this.cut = data.cut === true;
    }
  }

  // What was posted will not be heard: the stream goes on after it.
  dropQueued() {
    for (const buffer of this.buffers) this.frame += buffer.length;
    this.frame -= this.offset;
    this.buffers = [];
    this.offset = 0;
  }

  // Fills `out`, to be played from the context's frame `contextFrame`.
  play(out, contextFrame) {
    const first = this.frame;
    let most = this.held ? 0 : out.length;
    if (this.stopFrame !== null) most = Math.min(most, this.stopFrame - this.frame);
    let at = 0;
    while (at < most && this.buffers.length > 0) {
      const buffer = this.buffers[0];
      const count = Math.min(most - at, buffer.length - this.offset);
      out.set(buffer.subarray(this.offset, this.offset + count), at);
      at += count;
      this.offset += count;
      if (this.offset === buffer.length) {
        this.buffers.shift();
        this.offset = 0;
      }
    }
    this.frame += at;
    if (at < out.length) out.fill(0, at);
    for (let i = 0; i < at && this.fadeIn > 0; ++i, --this.fadeIn) {
      out[i] *= 1 - this.fadeIn / this.fadeFrames;
    }
    if (this.stopFrame !== null) {
      for (let i = Math.max(0, this.stopFrame - this.fadeFrames - first); i < at; ++i) {
        out[i] *= Math.min(1, (this.stopFrame - (first + i)) / this.fadeFrames);
      }
      if (this.frame === this.stopFrame) {
        this.stopFrame = null;
        if (this.cut) {
          this.dropQueued();
        } else {
          this.held = true;
        }
      }
    }
    const held = this.held;
    const dry = at === 0 && !held;
    this.quanta += Math.ceil(out.length / 128);
    if (dry !== this.dry || held !== this.wasHeld || this.quanta >= kReportQuanta || (at < out.length && !held)) {
      this.quanta = 0;
      this.report({ contextFrame, frame: first, played: at, length: out.length, held });
    }
    this.dry = dry;
    this.wasHeld = held;
  }
}

if (typeof registerProcessor === 'function') {
  class DawnStream extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new DawnStreamQueue((report) => this.port.postMessage(report), sampleRate / 1000);
      this.port.onmessage = (event) => this.queue.post(event.data);
    }

    process(inputs, outputs) {
      this.queue.play(outputs[0][0], currentFrame);
      return true;
    }
  }
  registerProcessor('dawn-stream', DawnStream);
} else {
  window.DawnStreamQueue = DawnStreamQueue;
}
