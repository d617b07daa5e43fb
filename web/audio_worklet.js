// The page's sound output: plays the program's mixed 16-bit stereo frames.
// The threaded program's come from the ring it writes
// (platform/web/audio_output_web.cpp) in its shared memory. Layout at the
// ring's address: written, read, running, capacity, dropped, underruns
// (32-bit words, frame counts that wrap at 2^32), then the samples. The
// single-threaded program's memory is not shared: the page posts each period
// to the worklet's port, and the worklet keeps up to a ring's worth.
//
// An underrun is a call for frames that are not there after playing has
// started (a click or a gap): counted into the ring's header, or posted to
// the page, which writes it there.
const PRIME_FRAMES = 2048;  // buffered before playing starts, and again after running dry

class WumblezOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { memory, ring, capacity } = options.processorOptions;
    this.primed = false;
    this.underruns = 0;
    if (memory) {
      this.words = new Int32Array(memory, ring, 6);
      this.capacity = this.words[3];
      this.samples = new Int16Array(memory, ring + 24, 2 * this.capacity);
    } else {
      this.capacity = capacity;
      this.queue = [];  // posted periods, Int16Array of interleaved frames
      this.queued = 0;  // frames in the queue
      this.offset = 0;  // frames of the queue's first period already played
      this.port.onmessage = (event) => {
        const frames = event.data.length / 2;
        if (this.queued + frames > this.capacity) return;  // the clocks drifted: dropped
        this.queue.push(event.data);
        this.queued += frames;
      };
    }
  }

  available() {
    if (!this.words) return this.queued;
    return ((Atomics.load(this.words, 0) >>> 0) - (Atomics.load(this.words, 1) >>> 0)) >>> 0;
  }

  countUnderrun() {
    this.underruns++;
    if (this.words) Atomics.store(this.words, 5, this.underruns);
    else this.port.postMessage({ underruns: this.underruns });
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const frames = left.length;
    const available = this.available();
    if (!this.primed && available >= PRIME_FRAMES) this.primed = true;
    if (!this.primed || available < frames) {
      if (this.primed) this.countUnderrun();
      this.primed = false;
      left.fill(0);
      right.fill(0);
      return true;
    }
    if (this.words) {
      const read = Atomics.load(this.words, 1) >>> 0;
      for (let i = 0; i < frames; i++) {
        const at = ((read + i) >>> 0) % this.capacity;
        left[i] = this.samples[2 * at] / 32768;
        right[i] = this.samples[2 * at + 1] / 32768;
      }
      Atomics.store(this.words, 1, (read + frames) | 0);
      return true;
    }
    for (let i = 0; i < frames; i++) {
      const period = this.queue[0];
      left[i] = period[2 * this.offset] / 32768;
      right[i] = period[2 * this.offset + 1] / 32768;
      if (++this.offset * 2 === period.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.queued -= frames;
    return true;
  }
}

registerProcessor('wumblez-output', WumblezOutput);
