// The page's sound stream on the audio thread. web/dawn_page.js renders the
// stream ahead with the show's note timer (the wasm) and posts it here in
// buffers; this plays them in order and tells the page which frame of the
// stream it plays at which frame of the audio context, so that the page's
// clock is the sound's.
'use strict';

// Reports come at least this often (in render quanta of 128 frames), and
// whenever the stream starts or stops running dry.
const kReportQuanta = 8;

class DawnStream extends AudioWorkletProcessor {
  constructor() {
    super();
    this.buffers = [];
    this.offset = 0; // into buffers[0]
    this.frame = 0; // the stream's frames played (or dropped)
    this.dry = true;
    this.quanta = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'drop') {
        // What was posted will not be heard: the stream goes on after it.
        for (const buffer of this.buffers) this.frame += buffer.length;
        this.frame -= this.offset;
        this.buffers = [];
        this.offset = 0;
      } else {
        this.buffers.push(event.data);
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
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
    if (dry !== this.dry || ++this.quanta >= kReportQuanta || at < out.length) {
      this.quanta = 0;
      this.port.postMessage({ contextFrame: currentFrame, frame: first, played: at });
    }
    this.dry = dry;
    return true;
  }
}

registerProcessor('dawn-stream', DawnStream);
