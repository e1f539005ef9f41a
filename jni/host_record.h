#pragma once

#include <string>

#include "../core/audio_params.h"
#include "../core/audio_processor.h"

namespace corvassa {

// What the host's parameter calls do with the process-wide record
// current_params. The record outlives every processor, so a processor built
// later starts from it; processor may be null.

// updateAudioParams: params become current_params and, with a processor, pass
// through its effects' mappings.
void update_params(AudioProcessor* processor, const AudioParams& params);

// loadConfig: the file is read into current_params (keys it does not name
// keep their values); when it could be read, all sixteen values pass through
// the processor's mappings. False, with the log line, when it cannot be read.
bool load_config(AudioProcessor* processor, const std::string& path);

}  // namespace corvassa
