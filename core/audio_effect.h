#pragma once

#include "audio_buffer.h"

namespace corvassa {

// The interface of every effect in the chain.
class AudioEffect {
public:
    // Transforms the block in place.
    virtual void process(AudioBuffer& buffer) = 0;
    // Maps the effect's one user parameter onto its internal setting,
    // including the device factor.
    virtual void update_param(float value) = 0;
    virtual ~AudioEffect() = default;
};

}  // namespace corvassa
