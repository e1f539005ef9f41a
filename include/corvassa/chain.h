/* The Corvassa chain for native hosts: one handle per chain, each with its
 * own sixteen values, filter states and block memory. libcorvassa_chain (.so
 * and .a) runs the same code as the Android library and gives the same bits
 * as its JNI path for every call both accept.
 *
 * Threads: different handles may be used at the same time on different
 * threads; one handle is used by one thread at a time (the library takes no
 * lock). Nothing but corvassa_chain_load_config touches a file.
 *
 * Real time: after corvassa_chain_prepare(chain, C, F), a call to
 * corvassa_chain_process with at most C channels and F frames allocates
 * nothing, takes no lock and makes no system call. Without prepare, process
 * may allocate (its reusable block grows to the largest block seen).
 *
 * Floating point: every call that computes sets the default mode the chain's
 * bits assume (round to nearest, subnormals kept) and restores the caller's
 * mode before it returns, so a host's flush-to-zero audio thread gets the
 * same bits as any other.
 *
 * No C++ exception leaves the library; out of memory is a status. The ABI is
 * CORVASSA_VALUE_COUNT and these functions: a new value would be a new major
 * version of the library (libcorvassa_chain.so.1 now).
 */
#ifndef CORVASSA_CHAIN_H
#define CORVASSA_CHAIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden symbols; these are its interface. */
#if defined(__GNUC__)
#define CORVASSA_API __attribute__((visibility("default")))
#else
#define CORVASSA_API
#endif

typedef struct corvassa_chain corvassa_chain;

/* bass_boost, treble_boost, spatial_width, clarity, volume_boost,
 * dynamic_range, eq1 .. eq10 (32 Hz .. 16 kHz), in this order. */
#define CORVASSA_VALUE_COUNT 16

enum {
    CORVASSA_OK = 0,
    CORVASSA_ERROR_ARGUMENT = -1, /* refused; nothing changed */
    CORVASSA_ERROR_MEMORY = -2,   /* out of memory; nothing changed */
    CORVASSA_ERROR_FILE = -3      /* the configuration file cannot be read */
};

/* A chain with the raw defaults (every value 2.0, unmapped), as a processor
 * whose configuration file did not open. device_text: the device's model
 * name; "Pad" anywhere in it selects the tablet factors; NULL is "". NULL
 * if out of memory. */
CORVASSA_API corvassa_chain *corvassa_chain_create(const char *device_text);

/* NULL is allowed. */
CORVASSA_API void corvassa_chain_destroy(corvassa_chain *chain);

/* Reads the configuration file as loadConfig does: keys it does not name
 * keep their values, and all sixteen then pass through the mappings.
 * CORVASSA_ERROR_FILE if it cannot be read (missing, not a regular file,
 * over 64 KiB, a read error): the library's log line is written and nothing
 * is applied. A NULL path or one of PATH_MAX bytes or more:
 * CORVASSA_ERROR_ARGUMENT. */
CORVASSA_API int corvassa_chain_load_config(corvassa_chain *chain, const char *path);

/* Sets all sixteen values and passes them through the mappings, as
 * updateAudioParams does. Any float is taken (NaN included). */
CORVASSA_API int corvassa_chain_set_values(corvassa_chain *chain,
                                           const float values[CORVASSA_VALUE_COUNT]);

/* The sixteen values the chain holds (as set or read, before mapping). */
CORVASSA_API int corvassa_chain_get_values(const corvassa_chain *chain,
                                           float values[CORVASSA_VALUE_COUNT]);

/* Reserves everything blocks of up to channels channels and max_frames
 * frames need (channels >= 1, max_frames >= 1, at most INT32_MAX samples).
 * Afterwards process refuses larger blocks with CORVASSA_ERROR_ARGUMENT.
 * Each call sets the bounds anew. The output does not depend on it. */
CORVASSA_API int corvassa_chain_prepare(corvassa_chain *chain, int32_t channels,
                                        int32_t max_frames);

/* Runs one block of frames frames of channels interleaved channels through
 * the chain in place, as processAudio does with an array of
 * frames * channels samples. channels >= 1 (above 32 only the volume
 * stage's clip applies, as in the JNI path), frames >= 0 (samples may be
 * NULL when it is 0), sample_rate >= 1, at most INT32_MAX samples.
 * CORVASSA_ERROR_MEMORY (the samples as they were, the library's log line
 * written) when an unprepared chain cannot grow its block. */
CORVASSA_API int corvassa_chain_process(corvassa_chain *chain, float *samples, int32_t frames,
                                        int32_t channels, int32_t sample_rate);

/* "bass_boost" .. "eq10" for 0 .. CORVASSA_VALUE_COUNT - 1; NULL otherwise. */
CORVASSA_API const char *corvassa_value_key(int index);

/* The index of a key (case-sensitive, exact); -1 if unknown or NULL. */
CORVASSA_API int corvassa_value_index(const char *key);

/* A short English text for a status; "unknown status" for other numbers. */
CORVASSA_API const char *corvassa_status_text(int status);

/* The library's version, "MAJOR.MINOR.PATCH". */
CORVASSA_API const char *corvassa_version(void);

#ifdef __cplusplus
}
#endif

#endif /* CORVASSA_CHAIN_H */
