// The page's sound output: plays the program's mixed 16-bit stereo frames
// from the ring the program writes (platform/web/audio_output_web.cpp) in its
// shared memory. Layout at the ring's address: written, read, running,
// capacity, dropped (32-bit words, frame counts that wrap at 2^32), then the
// samples.
const PRIME_FRAMES = 2048;  // buffered before playing starts, and again after running dry

class WumblezOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { memory, ring } = options.processorOptions;
    this.words = new Int32Array(memory, ring, 5);
    this.capacity = this.words[3];
    this.samples = new Int16Array(memory, ring + 20, 2 * this.capacity);
    this.primed = false;
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const frames = left.length;
    const written = Atomics.load(this.words, 0) >>> 0;
    let read = Atomics.load(this.words, 1) >>> 0;
    let available = (written - read) >>> 0;
    if (!this.primed && available >= PRIME_FRAMES) this.primed = true;
    if (!this.primed || available < frames) {
      this.primed = false;
      left.fill(0);
      right.fill(0);
      return true;
    }
    for (let i = 0; i < frames; i++) {
      const at = ((read + i) >>> 0) % this.capacity;
      left[i] = this.samples[2 * at] / 32768;
      right[i] = this.samples[2 * at + 1] / 32768;
    }
    Atomics.store(this.words, 1, (read + frames) | 0);
    return true;
  }
}

registerProcessor('wumblez-output', WumblezOutput);
