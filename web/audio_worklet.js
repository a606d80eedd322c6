// The page's speaker: plays the stereo 16-bit frames the program's audio sink posts, at the
// context's rate, after a cushion has built up; counts the times it ran dry while playing.
// On request it also keeps every frame it receives, so a test can hear exactly what came.
"use strict";

const CUSHION_SECONDS = 0.1;  // frames held before playing starts (or starts again)
const MOST_SECONDS = 1.0;     // more than this waiting: the oldest go (the page was away)

class QuernSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];      // Int16Array pieces, interleaved left and right
    this.offset = 0;      // frames of queue[0] already played
    this.queued = 0;      // frames waiting
    this.playing = false; // the cushion was reached
    this.running = false; // a program is on
    this.underruns = 0;
    this.played = 0;      // frames played from the queue, reported now and then
    this.reported = 0;
    this.record = null;
    this.port.onmessage = (e) => this.receive(e.data);
  }

  receive(data) {
    if (data instanceof Int16Array) {
      this.queue.push(data);
      this.queued += data.length / 2;
      if (this.record) this.record.push(data.slice());
      if (!this.record) {
        while (this.queued > MOST_SECONDS * sampleRate && this.queue.length > 1) {
          this.queued -= this.queue[0].length / 2 - this.offset;
          this.queue.shift();
          this.offset = 0;
        }
      }
      return;
    }
    if (data.cmd === "start") {
      this.running = true;
    } else if (data.cmd === "stop") {
      // What is still queued plays out; running dry after the end is no underrun.
      this.running = false;
    } else if (data.cmd === "record") {
      this.record = [];
    } else if (data.cmd === "take") {
      const pieces = this.record || [];
      let length = 0;
      for (const p of pieces) length += p.length;
      const all = new Int16Array(length);
      let at = 0;
      for (const p of pieces) { all.set(p, at); at += p.length; }
      this.port.postMessage({ recorded: all }, [all.buffer]);
      this.record = null;
    }
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1];
    const frames = left.length;
    if (!this.playing) {
      if (this.queued < CUSHION_SECONDS * sampleRate && (this.running || this.queued === 0))
        return true;
      this.playing = true;
    }
    let i = 0;
    while (i < frames && this.queue.length > 0) {
      const piece = this.queue[0];
      const n = Math.min(frames - i, piece.length / 2 - this.offset);
      for (let k = 0; k < n; ++k) {
        left[i + k] = piece[2 * (this.offset + k)] / 32768;
        right[i + k] = piece[2 * (this.offset + k) + 1] / 32768;
      }
      i += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset * 2 >= piece.length) { this.queue.shift(); this.offset = 0; }
    }
    this.played += i;
    if (i < frames) {
      this.playing = false;
      if (this.running) ++this.underruns;
    }
    if (i < frames || this.played - this.reported >= sampleRate / 4) {
      this.reported = this.played;
      this.port.postMessage({ underruns: this.underruns, played: this.played });
    }
    return true;
  }
}

registerProcessor("quern-speaker", QuernSpeaker);
