/* Several handles on several threads at once, each with its own device text,
 * values and block size: each thread's output is what the same handle gives
 * run alone on the main thread. A C99 program, so the header is checked as C
 * too; scripts/test.d/34-capi-tsan runs it under ThreadSanitizer. */
#include <corvassa/chain.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define THREADS 4
/* At the 48000 rate passed to process, this is half a second for each job. */
#define FRAMES 24000

/* Each job belongs to one run at a time. samples holds FRAMES * channels interleaved floats, is
   processed in place and is freed by main. */
struct job {
    int index;
    float *samples;
    int32_t channels;
    int32_t block;
    int status;
};

/* The same seed gives the same samples, as unsigned arithmetic wraps by definition. */
static void fill(float *s, size_t n, unsigned seed) {
    size_t i;
    unsigned state = seed * 2654435761u + 1u;
    for (i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        /* The top 24 bits fit a float exactly, giving values from -0.5 up to but not including
           0.5. The last quarter is silence: with n = 24000, zeros start at 18000. */
        s[i] = i < n * 3 / 4 ? (float)(state >> 8) / 16777216.0f - 0.5f : 0.0f;
    }
}

static int run(struct job *job) {
    static const char *devices[THREADS] = {"", "Pad", "phone", "MiPad 6"};
    float values[CORVASSA_VALUE_COUNT];
    corvassa_chain *chain = corvassa_chain_create(devices[job->index]);
    size_t frames, done;
    int i, status = CORVASSA_OK;
    if (chain == NULL) return CORVASSA_ERROR_MEMORY;
    for (i = 0; i < CORVASSA_VALUE_COUNT; ++i)
        values[i] = 0.2f + 0.1f * (float)((i + job->index) % 7);
    /* With the next test this gives four setups: job 0 only sets values, 1 does neither, 2 does
       both, 3 only prepares. */
    if (job->index % 2 == 0) status = corvassa_chain_set_values(chain, values);
    if (status == CORVASSA_OK && job->index >= 2)
        status = corvassa_chain_prepare(chain, job->channels, job->block);
    for (done = 0; status == CORVASSA_OK && done < FRAMES; done += (size_t)job->block) {
        /* The last block may be short: blocks of 264 leave 240 frames after 90 full ones. */
        frames = FRAMES - done < (size_t)job->block ? FRAMES - done : (size_t)job->block;
        status = corvassa_chain_process(chain, job->samples + done * (size_t)job->channels,
                                        (int32_t)frames, job->channels, 48000);
    }
    corvassa_chain_destroy(chain);
    return status;
}

static void *thread_main(void *arg) {
    struct job *job = (struct job *)arg;
    job->status = run(job);
    return NULL;
}

int main(void) {
    struct job threaded[THREADS], alone[THREADS];
    pthread_t threads[THREADS];
    int i, failures = 0;
    for (i = 0; i < THREADS; ++i) {
        size_t n;
        threaded[i].index = i;
        threaded[i].channels = 1 + i % 3;
        threaded[i].block = 64 + 200 * i;
        n = (size_t)FRAMES * (size_t)threaded[i].channels;
        threaded[i].samples = malloc(n * sizeof(float));
        if (threaded[i].samples == NULL) return 1;
        fill(threaded[i].samples, n, (unsigned)i);
        /* This also copies the samples pointer, so alone needs its own buffer before it runs, or
           it would overwrite the thread's input. */
        alone[i] = threaded[i];
        alone[i].samples = malloc(n * sizeof(float));
        if (alone[i].samples == NULL) return 1;
        memcpy(alone[i].samples, threaded[i].samples, n * sizeof(float));
        /* The reference runs finish here, before any thread starts. */
        alone[i].status = run(&alone[i]);
    }
    for (i = 0; i < THREADS; ++i) pthread_create(&threads[i], NULL, thread_main, &threaded[i]);
    /* Joining first makes each thread's status and samples visible to the checks below. */
    for (i = 0; i < THREADS; ++i) pthread_join(threads[i], NULL);
    for (i = 0; i < THREADS; ++i) {
        /* Outputs are compared as bytes, without tolerance: even 0.0 against -0.0 counts as a
           difference. */
        size_t n = (size_t)FRAMES * (size_t)threaded[i].channels;
        if (threaded[i].status != CORVASSA_OK || alone[i].status != CORVASSA_OK) {
            fprintf(stderr, "handle %d: %s\n", i, corvassa_status_text(threaded[i].status));
            ++failures;
        } else if (memcmp(threaded[i].samples, alone[i].samples, n * sizeof(float)) != 0) {
            fprintf(stderr, "handle %d: its thread's output differs from its run alone\n", i);
            ++failures;
        }
        free(threaded[i].samples);
        free(alone[i].samples);
    }
    if (failures == 0) printf("%d handles on %d threads: each its own bits\n", THREADS, THREADS);
    return failures == 0 ? 0 : 1;
}
