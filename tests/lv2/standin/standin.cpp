// A stand-in LV2 plugin for measuring a host's cost per run() call: mono in,
// mono out, PORTS - 2 control ports (the first one a gain, the others read
// by nobody, the last an output). With PORTS 22 it has the port kinds of
// urn:corvassa:mono in the same order; with PORTS 3 it is the smallest
// useful plugin. Its run() is one multiplication per frame.
#include <lv2/core/lv2.h>

struct Standin {
    const float* gain;
    const float* in;
    float* out;
};

namespace {

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    return new Standin{};
}

void connect_port(LV2_Handle handle, uint32_t port, void* data) {
    Standin* s = static_cast<Standin*>(handle);
    if (port == 0) s->gain = static_cast<const float*>(data);
    else if (port == PORTS - 2) s->in = static_cast<const float*>(data);
    else if (port == PORTS - 1) s->out = static_cast<float*>(data);
}

void run(LV2_Handle handle, uint32_t frames) {
    Standin* s = static_cast<Standin*>(handle);
    for (uint32_t i = 0; i < frames; ++i) s->out[i] = s->in[i] * *s->gain;
}

void cleanup(LV2_Handle handle) { delete static_cast<Standin*>(handle); }

const LV2_Descriptor descriptor = {PLUGIN_URI, instantiate, connect_port, nullptr, run, nullptr, cleanup, nullptr};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
