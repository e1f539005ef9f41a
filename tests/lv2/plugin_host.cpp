// A small LV2 host for the plugin's tests: it loads the bundle's shared
// object with dlopen and drives it the way hosts do, with run() calls of
// uneven lengths, control changes between them and, when asked, a worker
// (prompt, or slow to answer).
//
//   corvassa_lv2_host PLUGIN.so blocks    outputs against the chain run as an app runs it
//   corvassa_lv2_host PLUGIN.so heap      no allocation, free or lock inside run()
//   corvassa_lv2_host PLUGIN.so threads   two instances in two threads at once
//
// The expected output comes from the library's processor driven block by
// block as a phone app drives it: a fresh processor from the default record
// for each new device text or block size, all sixteen values through apply()
// whenever one changed, each block processed when it is complete and heard
// during the next one.

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>
#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "../counting_allocator.h"
#include "core/audio_processor.h"
#include "lv2/ports.h"

using namespace corvassa;
using namespace corvassa::lv2;

namespace {

int g_failures = 0;

#define CHECK(cond, ...)                                              \
    do {                                                              \
        if (!(cond)) {                                                \
            std::fprintf(stderr, "%s:%d: failed: %s: ", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                        \
            std::fprintf(stderr, "\n");                               \
            ++g_failures;                                             \
        }                                                             \
    } while (0)

// What the audio thread may not do, counted while it is inside the plugin.
using corvassa_test::g_heap_calls;
using corvassa_test::g_lock_calls;

}  // namespace


namespace {

// The controls of one run() call.
struct Controls {
    float values[kValuePortCount];
    bool pad = false;
    int32_t block = kDefaultBlock;
    bool enabled = true;
};

Controls defaults() {
    Controls c;
    for (float& v : c.values) v = kDefaultValue;
    return c;
}

// The sixteen values of examples/warm.conf, the 2.0 defaults and a few more.
Controls with_values(std::vector<float> v, int32_t block, bool pad = false) {
    Controls c = defaults();
    for (size_t i = 0; i < v.size() && i < kValuePortCount; ++i) c.values[i] = v[i];
    c.block = block;
    c.pad = pad;
    return c;
}
const std::vector<float> kWarm = {0.5f, 0.25f, 0.6f, 0.15f, 0.3f, 2.0f, 0.6f, 0.6f,
                                  0.55f, 0.5f, 0.5f, 0.5f, 0.5f, 0.45f, 0.45f, 0.4f};
const std::vector<float> kFlat = {0, 0, 0.25f, 0, 0.6666667f, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// One run() call: its length and the controls the host holds during it.
struct Call {
    uint32_t frames;
    Controls controls;
};

// A deterministic test signal: tones and noise with a loud stretch, then
// silence long enough for the filters' states to decay to subnormals.
std::vector<float> signal(int channels, size_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(frames * static_cast<size_t>(channels));
    const size_t silent_from = frames - frames / 3;
    for (size_t f = 0; f < silent_from; ++f) {
        const float level = f < silent_from / 2 ? 0.05f : 0.9f;
        for (int c = 0; c < channels; ++c) {
            const float tone = std::sin(0.01f * static_cast<float>(f) * static_cast<float>(c + 1));
            x[f * channels + c] = level * (0.7f * tone + 0.3f * noise(rng));
        }
    }
    return x;
}

// The worker of a host that runs the jobs outside run(): right after it, or,
// for a slow worker, `delay` run() calls after the job was scheduled. Its
// queues are fixed arrays, as a real host's ring buffer is reserved
// beforehand, so scheduling allocates nothing.
struct Worker {
    struct Job {
        uint32_t size;
        uint8_t data[64];
        long due;  // the run() call after which the worker takes it
    };
    static constexpr int kJobs = 64;
    Job requests[kJobs], responses[kJobs];
    int request_count = 0, response_count = 0;
    int delay = 0;
    long runs = 0;
    LV2_Worker_Schedule schedule{this, &Worker::schedule_work};
    LV2_Feature feature{LV2_WORKER__schedule, &schedule};

    static LV2_Worker_Status push(Job* queue, int& count, uint32_t size, const void* data, long due = 0) {
        if (count == kJobs || size > sizeof queue[0].data) return LV2_WORKER_ERR_NO_SPACE;
        queue[count].size = size;
        std::memcpy(queue[count].data, data, size);
        queue[count].due = due;
        ++count;
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status schedule_work(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                           const void* data) {
        auto* self = static_cast<Worker*>(handle);
        return push(self->requests, self->request_count, size, data, self->runs + self->delay);
    }
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
        auto* self = static_cast<Worker*>(handle);
        return push(self->responses, self->response_count, size, data);
    }
};

class Instance {
public:
    Instance(const LV2_Descriptor* descriptor, int channels, double rate, Worker* worker)
        : descriptor_(descriptor), channels_(channels), worker_(worker) {
        const LV2_Feature* features[2] = {worker != nullptr ? &worker->feature : nullptr, nullptr};
        handle_ = descriptor->instantiate(descriptor, rate, "", features);
        if (worker != nullptr)
            iface_ = static_cast<const LV2_Worker_Interface*>(descriptor->extension_data(LV2_WORKER__interface));
        in_.assign(static_cast<size_t>(channels), std::vector<float>(kMaxRun));
        out_.assign(static_cast<size_t>(channels), std::vector<float>(kMaxRun));
        for (uint32_t i = 0; i < kValuePortCount; ++i) descriptor->connect_port(handle_, i, &controls_.values[i]);
        descriptor->connect_port(handle_, kPadPort, &pad_);
        descriptor->connect_port(handle_, kBlockPort, &block_);
        descriptor->connect_port(handle_, kEnabledPort, &enabled_);
        descriptor->connect_port(handle_, kLatencyPort, &latency_);
        for (int c = 0; c < channels; ++c) {
            descriptor->connect_port(handle_, input_port(c), in_[c].data());
            descriptor->connect_port(handle_, output_port(c, channels), out_[c].data());
        }
        descriptor->activate(handle_);
    }
    ~Instance() {
        if (handle_ == nullptr) return;
        if (descriptor_->deactivate != nullptr) descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    bool ok() const { return handle_ != nullptr; }
    void activate() { descriptor_->activate(handle_); }

    // Runs the calls over the interleaved input; returns the interleaved output.
    std::vector<float> run(const std::vector<float>& x, const std::vector<Call>& calls) {
        std::vector<float> y(x.size());
        size_t frame = 0;
        const size_t frames = x.size() / channels_;
        for (size_t k = 0; frame < frames; ++k) {
            const Call& call = calls[k < calls.size() ? k : calls.size() - 1];
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(call.frames, frames - frame));
            controls_ = call.controls;
            pad_ = call.controls.pad ? 1.0f : 0.0f;
            block_ = static_cast<float>(call.controls.block);
            enabled_ = call.controls.enabled ? 1.0f : 0.0f;
            for (uint32_t f = 0; f < n; ++f)
                for (int c = 0; c < channels_; ++c) in_[c][f] = x[(frame + f) * channels_ + c];
            corvassa_test::t_counting = true;
            descriptor_->run(handle_, n);
            corvassa_test::t_counting = false;
            serve_worker();
            for (uint32_t f = 0; f < n; ++f)
                for (int c = 0; c < channels_; ++c) y[(frame + f) * channels_ + c] = out_[c][f];
            frame += n;
        }
        return y;
    }
    float latency() const { return latency_; }

    static constexpr uint32_t kMaxRun = 8192;

private:
    void serve_worker() {
        if (worker_ == nullptr) return;
        // The jobs that are due, in order; the others wait for later calls.
        int waiting = 0;
        for (int i = 0; i < worker_->request_count; ++i) {
            const Worker::Job& job = worker_->requests[i];
            if (job.due <= worker_->runs)
                iface_->work(handle_, &Worker::respond, worker_, job.size, job.data);
            else
                worker_->requests[waiting++] = job;
        }
        worker_->request_count = waiting;
        ++worker_->runs;
        corvassa_test::t_counting = true;  // responses arrive in the audio thread's context
        for (int i = 0; i < worker_->response_count; ++i)
            iface_->work_response(handle_, worker_->responses[i].size, worker_->responses[i].data);
        corvassa_test::t_counting = false;
        worker_->response_count = 0;
    }

    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    int channels_;
    Worker* worker_;
    const LV2_Worker_Interface* iface_ = nullptr;
    Controls controls_ = defaults();
    float pad_ = 0, block_ = 0, enabled_ = 1, latency_ = -1;
    std::vector<std::vector<float>> in_, out_;
};

AudioParams params_of(const Controls& c) {
    AudioParams p;
    p.bass_boost = c.values[0];
    p.treble_boost = c.values[1];
    p.spatial_width = c.values[2];
    p.clarity = c.values[3];
    p.volume_boost = c.values[4];
    p.dynamic_range = c.values[5];
    for (int b = 0; b < kBandCount; ++b) p.eq_gains[b] = c.values[6 + b];
    return p;
}

// The app's side: block k spans [start, start + length) of the input and is
// processed when its last frame has arrived, with the controls of the call
// that brought that frame; it is heard from the end of the block on, for as
// many frames as the next block is long (silence past its own end). A block
// marked in `waiting` found no chain of its device text ready (a slow
// worker): it passes through dry and the next block starts a fresh chain.
std::vector<float> expected(const std::vector<float>& x, int channels, int32_t rate,
                            const std::vector<Call>& calls, const std::vector<bool>& waiting = {}) {
    const size_t frames = x.size() / channels;
    std::vector<float> y(x.size(), 0.0f);
    // The controls in effect at each input frame.
    std::vector<const Controls*> at(frames);
    for (size_t frame = 0, k = 0; frame < frames; ++k) {
        const Call& call = calls[k < calls.size() ? k : calls.size() - 1];
        for (uint32_t f = 0; f < call.frames && frame < frames; ++f) at[frame++] = &call.controls;
    }
    std::unique_ptr<AudioProcessor> chain;
    bool chain_pad = false;
    std::vector<float> applied;
    size_t start = 0;
    int32_t length = at[0]->block;
    for (size_t k = 0; start + static_cast<size_t>(length) <= frames; ++k) {
        const size_t end = start + static_cast<size_t>(length);
        const Controls& c = *at[end - 1];
        const bool dry = k < waiting.size() && waiting[k];
        if (dry) {
            chain.reset();
        } else {
            if (!chain || c.pad != chain_pad || c.block != length) {
                chain = std::make_unique<AudioProcessor>(AudioParams(), c.pad ? "Pad" : "");
                chain_pad = c.pad;
                applied.clear();
            }
            const std::vector<float> values(c.values, c.values + kValuePortCount);
            if (applied.empty() || std::memcmp(applied.data(), values.data(), sizeof c.values) != 0) {
                chain->apply(params_of(c));
                applied = values;
            }
        }
        AudioBuffer block;
        block.samples.assign(x.begin() + start * channels, x.begin() + end * channels);
        block.channels = channels;
        block.sample_rate = rate;
        if (c.enabled && !dry) chain->process(block);
        const int32_t next = c.block;
        for (size_t f = 0; f < static_cast<size_t>(next) && end + f < frames; ++f)
            for (int ch = 0; ch < channels; ++ch)
                y[(end + f) * channels + ch] =
                    f < static_cast<size_t>(length) ? block.samples[f * channels + ch] : 0.0f;
        start = end;
        length = next;
    }
    return y;
}

// The blocks (as expected() counts them, block size fixed) that came out
// dry: heard as their input, bit for bit.
std::vector<bool> dry_blocks(const std::vector<float>& x, const std::vector<float>& y, int channels,
                             int32_t block) {
    std::vector<bool> dry;
    const size_t n = static_cast<size_t>(block) * channels;
    for (size_t start = 0; start + 2 * n <= x.size(); start += n)
        dry.push_back(std::memcmp(&x[start], &y[start + n], n * sizeof(float)) == 0);
    return dry;
}

// The first sample that differs, or -1.
long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

// Run lengths as hosts choose them: single frames, odd counts, large chunks.
std::vector<Call> uneven(const Controls& c, uint32_t seed, uint32_t most = 3000) {
    std::mt19937 rng(seed);
    std::vector<Call> calls;
    const uint32_t picks[] = {1, 2, 7, 64, 127, 480, 1000, most};
    for (int i = 0; i < 400; ++i) calls.push_back({std::min(picks[rng() % 8], most), c});
    return calls;
}

const LV2_Descriptor* descriptor_of(void* library, const char* uri) {
    auto get = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    for (uint32_t i = 0; const LV2_Descriptor* d = get(i); ++i)
        if (std::strcmp(d->URI, uri) == 0) return d;
    return nullptr;
}

struct Case {
    const char* name;
    int channels;
    int32_t rate;
    std::vector<Call> calls;
    bool worker;
};

void check_case(void* library, const Case& test, size_t frames) {
    const LV2_Descriptor* descriptor = descriptor_of(library, test.channels == 2 ? kStereoUri : kMonoUri);
    Worker worker;
    Instance instance(descriptor, test.channels, test.rate, test.worker ? &worker : nullptr);
    CHECK(instance.ok(), "%s: instantiate", test.name);
    const std::vector<float> x = signal(test.channels, frames, 7);
    const std::vector<float> got = instance.run(x, test.calls);
    const std::vector<float> want = expected(x, test.channels, test.rate, test.calls);
    const long at = first_difference(got, want);
    CHECK(at < 0, "%s: frame %ld channel %ld differs", test.name, at / test.channels, at % test.channels);
    CHECK(instance.latency() == static_cast<float>(test.calls.back().controls.block), "%s: latency %g",
          test.name, instance.latency());
}

// Controls that change at run() call `from` of every `every`.
std::vector<Call> changing(std::vector<Call> calls, size_t from, size_t every,
                           void (*change)(Controls&, size_t)) {
    for (size_t k = from, n = 0; k < calls.size(); k += every, ++n)
        for (size_t j = k; j < calls.size(); ++j) change(calls[j].controls, n);
    return calls;
}

void test_blocks(void* library) {
    const Controls warm = with_values(kWarm, 480);
    const Controls flat_pad = with_values(kFlat, 256, true);
    std::vector<Case> cases = {
        {"stereo, defaults, uneven runs", 2, 48000, uneven(defaults(), 1), false},
        {"mono, warm, block 16", 1, 44100, uneven(with_values(kWarm, 16), 2), false},
        {"stereo, flat with pad, block 256", 2, 96000, uneven(flat_pad, 3), false},
        {"stereo, block 8192 in runs of one frame and more", 2, 48000,
         uneven(with_values(kWarm, 8192), 4, 5000), false},
        // The sixteen values change between runs: each block takes those of
        // the run that completes it.
        {"stereo, values change", 2, 48000,
         changing(uneven(warm, 5), 3, 7,
                  [](Controls& c, size_t n) { c.values[n % kValuePortCount] *= 1.25f; }),
         false},
        // Bypass: the block stays dry and the chain does not run on it.
        {"mono, bypass on and off", 1, 48000,
         changing(uneven(warm, 6), 5, 11, [](Controls& c, size_t) { c.enabled = !c.enabled; }), false},
        // Pad and block changes bring in a fresh chain, built by the worker.
        {"stereo, pad toggles, worker", 2, 48000,
         changing(uneven(warm, 7, 400), 9, 23, [](Controls& c, size_t) { c.pad = !c.pad; }), true},
        {"mono, block changes, worker", 1, 32000,
         changing(uneven(warm, 8, 300), 4, 31,
                  [](Controls& c, size_t n) {
                      const int32_t sizes[] = {1000, 17, 480, 333};
                      c.block = sizes[n % 4];
                  }),
         true},
    };
    for (const Case& test : cases) check_case(library, test, 120000);

    // Activation starts again: the same input gives the same output as a
    // new instance, after another stream ran.
    const LV2_Descriptor* stereo = descriptor_of(library, kStereoUri);
    Instance instance(stereo, 2, 48000, nullptr);
    const std::vector<Call> calls = uneven(warm, 9);
    const std::vector<float> x = signal(2, 30000, 3);
    const std::vector<float> first = instance.run(x, calls);
    instance.run(signal(2, 10000, 4), uneven(with_values(kWarm, 300, true), 10));
    instance.activate();
    CHECK(first_difference(instance.run(x, calls), first) < 0, "activate does not start afresh");
    CHECK(first_difference(first, expected(x, 2, 48000, calls)) < 0, "stereo, warm");
}

// A slow worker: pad toggles faster than the worker hands chains back, so
// at times every chain of the wanted device text is being rebuilt. Those
// blocks pass through dry, delayed by the latency, never through the other
// device text's chain; once a chain is back it starts fresh.
void test_slow_worker(void* library) {
    struct SlowCase {
        const char* name;
        int channels;
        int32_t block;
        std::vector<Call> calls;
        int delay;  // run() calls the worker takes to answer
    };
    const auto toggles_then_rests = [](Controls& c, size_t n) {
        if (n < 12) c.pad = !c.pad;
    };
    const std::vector<Call> even(400, Call{160, with_values(kWarm, 480)});
    const SlowCase cases[] = {
        {"stereo, runs of 160, block 480", 2, 480, changing(even, 6, 4, toggles_then_rests), 30},
        {"mono, uneven runs, block 256", 1, 256,
         changing(uneven(with_values(kWarm, 256), 31, 400), 5, 7, toggles_then_rests), 40},
    };
    for (const SlowCase& test : cases) {
        const size_t frames = static_cast<size_t>(test.block) * 120;
        std::vector<float> x = signal(test.channels, 3 * frames, 17);  // no silent tail
        x.resize(frames * test.channels);
        Worker worker;
        worker.delay = test.delay;
        Instance instance(descriptor_of(library, test.channels == 2 ? kStereoUri : kMonoUri),
                          test.channels, 48000, &worker);
        const std::vector<float> got = instance.run(x, test.calls);
        const std::vector<bool> dry = dry_blocks(x, got, test.channels, test.block);
        // The device text of each block: that of the run that completes it.
        std::vector<bool> pad;
        for (size_t k = 0, frame = 0, call = 0; k < dry.size(); ++k) {
            const size_t last = (k + 1) * static_cast<size_t>(test.block) - 1;
            while (frame + test.calls[call].frames <= last) frame += test.calls[call++].frames;
            pad.push_back(test.calls[call].controls.pad);
        }
        // Dry blocks only where the device text changed and no chain came
        // back since; and chains come back after waiting.
        size_t dry_count = 0, resumed = 0;
        for (size_t k = 0; k < dry.size(); ++k) {
            if (!dry[k]) {
                resumed += k > 0 && dry[k - 1];
                continue;
            }
            ++dry_count;
            size_t j = k;
            while (j > 0 && dry[j - 1] && pad[j - 1] == pad[k]) --j;
            CHECK(j > 0 && pad[j - 1] != pad[k], "%s: block %zu dry without a change of pad", test.name, k);
        }
        CHECK(dry_count > 0 && resumed > 0, "%s: %zu dry blocks, %zu stretches resumed: the case shows nothing",
              test.name, dry_count, resumed);
        const long at = first_difference(got, expected(x, test.channels, 48000, test.calls, dry));
        CHECK(at < 0, "%s: frame %ld channel %ld differs", test.name, at / test.channels, at % test.channels);
    }
}

// A host that flushes subnormals to zero on its audio thread gets the same
// bits: the plugin runs the chain in the default mode.
void test_float_mode(void* library) {
#if defined(__x86_64__)
    const std::vector<Call> calls = uneven(with_values(kWarm, 480), 11);
    const std::vector<float> x = signal(2, 150000, 5);  // the equalizer's states reach subnormals
    const std::vector<float> want = expected(x, 2, 48000, calls);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040);  // flush to zero, denormals are zero
    const std::vector<float> flushed = expected(x, 2, 48000, calls);
    Instance instance(descriptor_of(library, kStereoUri), 2, 48000, nullptr);
    const std::vector<float> got = instance.run(x, calls);
    const unsigned after = _mm_getcsr() & 0xFFC0;  // the mode, not the flags
    _mm_setcsr(saved);
    CHECK(first_difference(flushed, want) >= 0, "the signal reaches no subnormal: the case shows nothing");
    CHECK(first_difference(got, want) < 0, "output differs under the host's flush-to-zero mode");
    CHECK(after == ((saved | 0x8040) & 0xFFC0), "the host's mode was not handed back");
#else
    (void)library;
#endif
}

void test_heap(void* library) {
#if defined(__SANITIZE_THREAD__)
    (void)library;
#else
    // Every kind of change, without a worker, with a prompt one and with a
    // slow one (-1, 0 and 40 run() calls); controls move at many runs so
    // that each path through run() is taken.
    for (int channels = 1; channels <= 2; ++channels) {
        for (int delay : {-1, 0, 40}) {
            std::vector<Call> calls = uneven(with_values(kWarm, 480), 12 + channels, 2000);
            calls = changing(calls, 2, 5, [](Controls& c, size_t n) { c.values[n % kValuePortCount] += 0.01f; });
            calls = changing(calls, 3, 17, [](Controls& c, size_t) { c.pad = !c.pad; });
            calls = changing(calls, 4, 29, [](Controls& c, size_t n) {
                const int32_t sizes[] = {8192, 16, 1000, 480};
                c.block = sizes[n % 4];
            });
            calls = changing(calls, 6, 13, [](Controls& c, size_t) { c.enabled = !c.enabled; });
            Worker worker;
            worker.delay = delay;
            Instance instance(descriptor_of(library, channels == 2 ? kStereoUri : kMonoUri), channels,
                              48000, delay >= 0 ? &worker : nullptr);
            g_heap_calls = g_lock_calls = 0;
            instance.run(signal(channels, 200000, 8), calls);
            CHECK(g_heap_calls == 0, "%d channel(s), worker delay %d: %ld heap calls in run()", channels,
                  delay, g_heap_calls);
            CHECK(g_lock_calls == 0, "%d channel(s), worker delay %d: %ld mutex locks in run()", channels,
                  delay, g_lock_calls);
        }
    }
    // The counters count: the same flag around a heap call shows it.
    corvassa_test::t_counting = true;
    void* p = std::malloc(16);
    std::free(p);
    corvassa_test::t_counting = false;
    CHECK(g_heap_calls == 2, "the counting allocator saw %ld calls", g_heap_calls);
#endif
}

// Two instances with their own values, at once in two threads: each gives
// the bits it gives alone.
void test_threads(void* library) {
    const LV2_Descriptor* stereo = descriptor_of(library, kStereoUri);
    const std::vector<float> x = signal(2, 96000, 6);
    const std::vector<Call> a_calls = uneven(with_values(kWarm, 480), 20);
    const std::vector<Call> b_calls = uneven(with_values(kFlat, 256, true), 21);
    std::vector<float> a_out, b_out;
    {
        Instance a(stereo, 2, 48000, nullptr);
        Instance b(stereo, 2, 48000, nullptr);
        std::thread ta([&] { a_out = a.run(x, a_calls); });
        std::thread tb([&] { b_out = b.run(x, b_calls); });
        ta.join();
        tb.join();
    }
    CHECK(first_difference(a_out, expected(x, 2, 48000, a_calls)) < 0, "first instance's bits");
    CHECK(first_difference(b_out, expected(x, 2, 48000, b_calls)) < 0, "second instance's bits");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN.so blocks|heap|threads\n", argv[0]);
        return 2;
    }
#if !defined(__SANITIZE_THREAD__)
    real_mutex_lock();
#endif
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const std::string what = argv[2];
    if (what == "blocks") {
        test_blocks(library);
        test_slow_worker(library);
        test_float_mode(library);
    } else if (what == "heap") {
        test_heap(library);
    } else if (what == "threads") {
        test_threads(library);
    } else {
        std::fprintf(stderr, "unknown test %s\n", what.c_str());
        return 2;
    }
    dlclose(library);
    if (g_failures == 0) std::printf("%s: passed\n", what.c_str());
    return g_failures == 0 ? 0 : 1;
}
