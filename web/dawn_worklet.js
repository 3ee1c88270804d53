// The page's sound stream on the audio thread. web/dawn_page.js renders the
// stream ahead with the show's note timer (the wasm) and posts it here in
// buffers; this plays them in order and tells the page which frame of the
// stream it plays at which frame of the audio context, so that the page's
// clock is the sound's. Where a page has no audio worklets (one served over
// plain http from another computer), the page runs the same queue on its own
// thread behind a ScriptProcessorNode.
'use strict';

// Reports come at least this often (in render quanta of 128 frames), and
// whenever the stream starts or stops running dry.
const kReportQuanta = 8;

class DawnStreamQueue {
  constructor(report) {
    // ({contextFrame, frame, played, length}): from the context's frame
    // contextFrame on, `played` of the `length` frames filled came from the
    // stream's frame `frame` on (fewer: it ran dry after them).
    this.report = report;
    this.buffers = [];
    this.offset = 0; // into buffers[0]
    this.frame = 0; // the stream's frames played (or dropped)
    this.dry = true;
    this.quanta = 0;
  }

  post(data) {
    if (data === 'drop') {
      // What was posted will not be heard: the stream goes on after it.
      for (const buffer of this.buffers) this.frame += buffer.length;
      this.frame -= this.offset;
      this.buffers = [];
      this.offset = 0;
    } else {
      this.buffers.push(data);
    }
  }

  // Fills `out`, to be played from the context's frame `contextFrame`.
  play(out, contextFrame) {
    const first = this.frame;
    let at = 0;
    while (at < out.length && this.buffers.length > 0) {
      const buffer = this.buffers[0];
      const count = Math.min(out.length - at, buffer.length - this.offset);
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
    const dry = at === 0;
    this.quanta += Math.ceil(out.length / 128);
    if (dry !== this.dry || this.quanta >= kReportQuanta || at < out.length) {
      this.quanta = 0;
      this.report({ contextFrame, frame: first, played: at, length: out.length });
    }
    this.dry = dry;
  }
}

if (typeof registerProcessor === 'function') {
  class DawnStream extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new DawnStreamQueue((report) => this.port.postMessage(report));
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
