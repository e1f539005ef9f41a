// The two plugins' entry points: lv2_descriptor is the shared object's only
// export. No C++ exception crosses into the host.

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <cstring>
#include <new>

#include "plugin.h"
#include "ports.h"

using corvassa::lv2::Plugin;

namespace {

// The handle is the Plugin pointer that instantiate returned.
Plugin* plugin_of(LV2_Handle handle) { return static_cast<Plugin*>(handle); }

// The channel count is a template argument because the host's call has no place for it: each
// descriptor gets its own instantiation.
template <int Channels>
LV2_Handle instantiate(const LV2_Descriptor*, double sample_rate, const char*,
                       const LV2_Feature* const* features) {
    // A rate the chain cannot take as a whole positive number of Hz.
    if (!(sample_rate >= 1.0 && sample_rate <= 2147483647.0)) return nullptr;
    // The constructor allocates the chains and the delay line; a throw becomes null, which tells
    // the host that instantiation failed.
    try {
        return new Plugin(Channels, sample_rate, features);
    } catch (...) {
        return nullptr;
    }
}

void connect_port(LV2_Handle handle, uint32_t port, void* data) {
    plugin_of(handle)->connect_port(port, data);
}

void activate(LV2_Handle handle) {
    // Renewing the used chains allocates, and this callback has no status to return, so an
    // exception ends here.
    try {
        plugin_of(handle)->activate();
    } catch (...) {
    }
}

void run(LV2_Handle handle, uint32_t frames) { plugin_of(handle)->run(frames); }

void cleanup(LV2_Handle handle) { delete plugin_of(handle); }

LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respond_handle, uint32_t size, const void* data) {
    return plugin_of(handle)->work(respond, respond_handle, size, data);
}

LV2_Worker_Status work_response(LV2_Handle handle, uint32_t size, const void* data) {
    return plugin_of(handle)->work_response(size, data);
}

// The null is end_run, which LV2 lets a plugin leave out.
const LV2_Worker_Interface kWorker = {work, work_response, nullptr};

const void* extension_data(const char* uri) {
    return std::strcmp(uri, LV2_WORKER__interface) == 0 ? &kWorker : nullptr;
}

// The null between run and cleanup is the optional deactivate. The position in this table is the
// index the host asks for.
const LV2_Descriptor kDescriptors[] = {
    {corvassa::lv2::kStereoUri, instantiate<2>, connect_port, activate, run, nullptr, cleanup,
     extension_data},
    {corvassa::lv2::kMonoUri, instantiate<1>, connect_port, activate, run, nullptr, cleanup,
     extension_data},
};

}  // namespace

// A host counts up from 0 until it gets null: 0 is stereo, 1 is mono, 2 ends the list.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}
