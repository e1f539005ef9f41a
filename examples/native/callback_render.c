/* A native host in miniature: renders a 32-bit float WAV file through the
 * chain the way an audio callback runs it. The chain is built and prepared
 * once, outside the audio path; then the "device" hands over one buffer at
 * a time and the callback processes it in place, allocating nothing.
 *
 *   callback_render [--config FILE] [--device TEXT] [--block FRAMES] IN.wav OUT.wav
 *
 * The output is corvassa-render's with the same options, bit for bit. */
#include <corvassa/chain.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* What the callback needs, set up before the stream starts. */
struct stream {
    corvassa_chain *chain;
    int32_t channels;
    int32_t sample_rate;
};

/* The audio callback: one host buffer of frames frames, interleaved. It
 * only calls process, which after prepare allocates nothing, takes no lock
 * and makes no system call. */
static int audio_callback(void *user, float *buffer, int32_t frames) {
    struct stream *s = (struct stream *)user;
    return corvassa_chain_process(s->chain, buffer, frames, s->channels, s->sample_rate);
}

/* --- a minimal WAV reader and writer (32-bit float only) ------------------ */

static uint32_t le32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

/* Reads the whole file; returns the samples (malloc'ed) or NULL. */
static float *read_wav(const char *path, int32_t *channels, int32_t *rate, size_t *frames) {
    FILE *f = fopen(path, "rb");
    unsigned char head[12], chunk[8], fmt[40];
    float *samples = NULL;
    int have_fmt = 0;
    if (f == NULL || fread(head, 1, 12, f) != 12 || memcmp(head, "RIFF", 4) ||
        memcmp(head + 8, "WAVE", 4))
        goto fail;
    while (fread(chunk, 1, 8, f) == 8) {
        uint32_t size = le32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= sizeof fmt) {
            uint16_t code;
            if (fread(fmt, 1, size, f) != size) goto fail;
            code = le16(fmt);
            if (code == 0xFFFE && size >= 26) code = le16(fmt + 24);
            if (code != 3 || le16(fmt + 14) != 32) {
                fprintf(stderr, "%s: not 32-bit float\n", path);
                goto fail;
            }
            *channels = le16(fmt + 2);
            *rate = (int32_t)le32(fmt + 4);
            have_fmt = 1;
            if (size & 1) fseek(f, 1, SEEK_CUR);
        } else if (memcmp(chunk, "data", 4) == 0 && have_fmt && *channels > 0) {
            size_t count = size / 4, i;
            unsigned char *bytes = malloc(size ? size : 1);
            samples = malloc((count ? count : 1) * sizeof *samples);
            if (bytes == NULL || samples == NULL || fread(bytes, 1, size, f) != size) {
                free(bytes);
                goto fail;
            }
            for (i = 0; i < count; ++i) {
                uint32_t word = le32(bytes + 4 * i);
                memcpy(&samples[i], &word, sizeof word);
            }
            free(bytes);
            *frames = count / (size_t)*channels;
            fclose(f);
            return samples;
        } else if (fseek(f, (long)size + (size & 1), SEEK_CUR) != 0) {
            goto fail;
        }
    }
fail:
    if (f != NULL) fclose(f);
    free(samples);
    return NULL;
}

static void put32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}
static void put16(unsigned char *p, uint16_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

static int write_wav(const char *path, const float *samples, int32_t channels, int32_t rate,
                     size_t frames) {
    unsigned char head[44];
    size_t count = frames * (size_t)channels, i;
    uint32_t bytes = (uint32_t)(count * 4);
    FILE *f = fopen(path, "wb");
    if (f == NULL) return -1;
    memcpy(head, "RIFF", 4);
    put32(head + 4, 36 + bytes);
    memcpy(head + 8, "WAVEfmt ", 8);
    put32(head + 16, 16);
    put16(head + 20, 3);
    put16(head + 22, (uint16_t)channels);
    put32(head + 24, (uint32_t)rate);
    put32(head + 28, (uint32_t)rate * (uint32_t)channels * 4);
    put16(head + 32, (uint16_t)(channels * 4));
    put16(head + 34, 32);
    memcpy(head + 36, "data", 4);
    put32(head + 40, bytes);
    fwrite(head, 1, sizeof head, f);
    for (i = 0; i < count; ++i) {
        unsigned char word[4];
        uint32_t bits;
        memcpy(&bits, &samples[i], sizeof bits);
        put32(word, bits);
        fwrite(word, 1, 4, f);
    }
    return fclose(f) == 0 ? 0 : -1;
}

/* --- the host ------------------------------------------------------------- */

int main(int argc, char **argv) {
    const char *config = NULL, *device = "", *in_path = NULL, *out_path = NULL;
    int32_t block = 480, channels = 0, rate = 0;
    size_t frames = 0, done;
    float *samples;
    struct stream stream;
    int status, i;

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            config = argv[++i];
        else if (strcmp(argv[i], "--device") == 0 && i + 1 < argc)
            device = argv[++i];
        else if (strcmp(argv[i], "--block") == 0 && i + 1 < argc)
            block = (int32_t)atoi(argv[++i]);
        else if (in_path == NULL)
            in_path = argv[i];
        else if (out_path == NULL)
            out_path = argv[i];
        else
            in_path = NULL;
    }
    if (in_path == NULL || out_path == NULL || block < 1) {
        fprintf(stderr,
                "usage: %s [--config FILE] [--device TEXT] [--block FRAMES] IN.wav OUT.wav\n",
                argv[0]);
        return 2;
    }
    samples = read_wav(in_path, &channels, &rate, &frames);
    if (samples == NULL) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], in_path);
        return 1;
    }

    /* Before the stream starts: build, configure and prepare the chain. */
    stream.chain = corvassa_chain_create(device);
    stream.channels = channels;
    stream.sample_rate = rate;
    if (stream.chain == NULL) return 1;
    if (config != NULL &&
        (status = corvassa_chain_load_config(stream.chain, config)) != CORVASSA_OK) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], config, corvassa_status_text(status));
        return 1;
    }
    status = corvassa_chain_prepare(stream.chain, channels, block);
    if (status != CORVASSA_OK) {
        fprintf(stderr, "%s: prepare: %s\n", argv[0], corvassa_status_text(status));
        return 1;
    }

    /* The stream: the device hands over one buffer of block frames at a
     * time (the last one shorter). */
    for (done = 0; done < frames; done += (size_t)block) {
        size_t n = frames - done < (size_t)block ? frames - done : (size_t)block;
        status = audio_callback(&stream, samples + done * (size_t)channels, (int32_t)n);
        if (status != CORVASSA_OK) {
            fprintf(stderr, "%s: process: %s\n", argv[0], corvassa_status_text(status));
            return 1;
        }
    }

    corvassa_chain_destroy(stream.chain);
    status = write_wav(out_path, samples, channels, rate, frames);
    free(samples);
    if (status != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], out_path);
        return 1;
    }
    return 0;
}
