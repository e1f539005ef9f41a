/*
 * Both calls change the shared record first and then hand the processor that record, not the
 * caller's argument.
 */
#include "host_record.h"

#include "../core/config_loader.h"

namespace corvassa {

void update_params(AudioProcessor* processor, const AudioParams& params) {
    // Passing current_params itself skips the copy but still applies the record.
    if (&params != &current_params) current_params = params;
    if (processor != nullptr) processor->apply(current_params);
}

bool load_config(AudioProcessor* processor, const std::string& path) {
    if (!read_config_file(path, current_params)) return false;
    if (processor != nullptr) processor->apply(current_params);
    return true;
}

}  // namespace corvassa
