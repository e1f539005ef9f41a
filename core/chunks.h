#pragma once

#include <cstdint>

namespace corvassa {

// Frames per chunk, for every effect that works a block in chunks: the bass
// boost checks its states for NaN and infinity once a chunk, the compressor
// works out a chunk's targets at once, and the pipelined chain stages a
// chunk between its two stages. Small enough for a chunk's copies to stay in
// the first-level cache, large enough to spread the per-chunk work.
constexpr int64_t kChunkFrames = 64;

}  // namespace corvassa
