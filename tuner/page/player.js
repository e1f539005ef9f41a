// The player: dry and processed run side by side, the A/B switch only moves the gains.
import { $ } from "./state.js";

export const player = {
  context: null,
  buffers: null,      // { dry, processed } AudioBuffers
  gains: [1, 1],      // loudness-matching gains of dry and processed
  sources: [],
  nodes: null,        // { dry, processed } GainNodes
  startedAt: 0,       // context time at which position 0 would have played
  offset: 0,          // the position while paused
  playing: false,

  ensureContext() {
    if (!this.context) {
      this.context = new AudioContext();
      this.nodes = { dry: this.context.createGain(), processed: this.context.createGain() };
      this.nodes.dry.connect(this.context.destination);
      this.nodes.processed.connect(this.context.destination);
    }
    return this.context;
  },

  load(input, dry, processed, gains) {
    const context = this.ensureContext();
    const make = (samples) => {
      const frames = samples.length / input.channels;
      const buffer = context.createBuffer(input.channels, frames, input.rate);
      for (let c = 0; c < input.channels; c++) {
        const channel = buffer.getChannelData(c);
        for (let f = 0; f < frames; f++) channel[f] = samples[f * input.channels + c];
      }
      return buffer;
    };
    const position = this.position();
    const wasPlaying = this.playing;
    if (wasPlaying) this.stopSources();
    this.buffers = { dry: make(dry), processed: make(processed) };
    this.gains = gains;
    this.offset = Math.min(position, this.duration());
    this.applyGains();
    $("play").disabled = false;
    if (wasPlaying) this.start();
  },

  duration() {
    return this.buffers ? this.buffers.dry.duration : 0;
  },

  selected() {
    return document.querySelector("input[name=ab]:checked").value;
  },

  // The gain each version plays at: the one not selected is silent.
  playbackGains() {
    const matched = $("matched").checked;
    const g = matched ? this.gains : [1, 1];
    const sel = this.selected();
    return { dry: sel === "dry" ? g[0] : 0, processed: sel === "processed" ? g[1] : 0 };
  },

  applyGains() {
    if (!this.nodes) return;
    const g = this.playbackGains();
    this.nodes.dry.gain.value = g.dry;
    this.nodes.processed.gain.value = g.processed;
  },

  position() {
    if (!this.playing) return this.offset;
    return Math.min(this.context.currentTime - this.startedAt, this.duration());
  },

  start() {
    const context = this.ensureContext();
    const at = context.currentTime + 0.05;  // both sources start on the same sample
    this.sources = ["dry", "processed"].map((which) => {
      const source = context.createBufferSource();
      source.buffer = this.buffers[which];
      source.connect(this.nodes[which]);
      source.start(at, this.offset);
      return source;
    });
    this.sources[1].onended = () => {
      if (this.playing && this.position() >= this.duration() - 0.01) this.pause(0);
    };
    this.startedAt = at - this.offset;
    this.playing = true;
    $("play").textContent = "Pause";
  },

  stopSources() {
    for (const s of this.sources) {
      s.onended = null;
      s.stop();
    }
    this.sources = [];
  },

  pause(at) {
    const position = at === undefined ? this.position() : at;
    this.stopSources();
    this.playing = false;
    this.offset = position;
    $("play").textContent = "Play";
  },

  // Plays on (or waits, when paused) from position seconds.
  seek(position) {
    if (!this.buffers) return;
    const wasPlaying = this.playing;
    if (wasPlaying) this.pause();
    this.offset = Math.max(0, Math.min(position, this.duration()));
    if (wasPlaying) this.start();
  },

  async toggle() {
    if (!this.buffers) return;
    await this.ensureContext().resume();
    if (this.playing) this.pause();
    else this.start();
  },
};

export function showPosition() {
  $("position").textContent = `${player.position().toFixed(2)} s / ${player.duration().toFixed(2)} s`;
  requestAnimationFrame(showPosition);
}
