/* A host's view of libtintora.so: a process whose threads already run
   loads the library with dlopen(RTLD_NOW), finds the developed-frame
   conversion by name, runs it on a small frame from one of those threads,
   unloads the library and loads it again. Plain C on purpose: a host need
   not be C++. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The conversion takes its C++ parameter record by reference; the record
   is standard-layout and the reference is passed as a pointer, so this
   mirror of its fields is what the function reads. */
struct SPixelFormat {
    uint32_t code, properties;
};
struct SDevelopedFrameConversion {
    const void* pSource;
    uint32_t uSourceStride, uWidth, uHeight;
    const float* pMatrix;
    const float* pLookupTable;
    float fLow, fHigh, fBlack, fWhite, fScaleA, fScaleB;
    void* pOutput;
    uint32_t uOutputStride;
    struct SPixelFormat format;
    uint32_t uBands;
    bool bOnePass;
};
typedef bool (*PFConvert)(const struct SDevelopedFrameConversion*);

enum { kW = 5, kH = 3 };

struct SWorker {
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t wake;
    PFConvert convert; /* set by main once the library is loaded */
    bool quit;
    bool done;
    bool ok;
};

static float* g_lut;

static int Expected(uint16_t v) { return (int)(v / 65535.0 * 255.0 + 0.5); }

static bool ConvertAndCheck(PFConvert convert) {
    uint16_t src[kH][kW][4];
    uint8_t out[kH][kW][4];
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) src[y][x][c] = (uint16_t)((y * kW + x) * 4099u + c * 16411u);
    memset(out, 0x5A, sizeof out);
    struct SDevelopedFrameConversion c;
    memset(&c, 0, sizeof c);
    c.pSource = src;
    c.uSourceStride = sizeof src[0];
    c.uWidth = kW;
    c.uHeight = kH;
    c.pLookupTable = g_lut;
    c.fLow = 0.0f;
    c.fHigh = 1.0f;
    c.fBlack = 0.0f;
    c.fWhite = 65535.0f;
    c.fScaleA = 1.0f;
    c.fScaleB = 1.0f;
    c.pOutput = out;
    c.uOutputStride = sizeof out[0];
    c.format.code = 0x61726762u; /* 8-bit BGRA */
    c.format.properties = 0x00040101u;
    c.uBands = 0;
    c.bOnePass = true;
    if (!convert(&c)) {
        fprintf(stderr, "the conversion refused the frame\n");
        return false;
    }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = out[y][x];
            const int want[4] = {Expected(src[y][x][2]), Expected(src[y][x][1]), Expected(src[y][x][0]), 255};
            for (int k = 0; k < 4; ++k)
                if (abs(p[k] - want[k]) > 1) {
                    fprintf(stderr, "pixel %d,%d sample %d: %d, expected %d\n", x, y, k, p[k], want[k]);
                    return false;
                }
        }
    return true;
}

static void* WorkerMain(void* arg) {
    struct SWorker* w = arg;
    pthread_mutex_lock(&w->lock);
    for (;;) {
        while (!w->quit && w->convert == NULL) pthread_cond_wait(&w->wake, &w->lock);
        if (w->quit) break;
        PFConvert convert = w->convert;
        w->convert = NULL;
        pthread_mutex_unlock(&w->lock);
        const bool ok = ConvertAndCheck(convert);
        pthread_mutex_lock(&w->lock);
        w->ok = ok;
        w->done = true;
        pthread_cond_broadcast(&w->wake);
    }
    pthread_mutex_unlock(&w->lock);
    return NULL;
}

/* Runs the conversion on a thread that existed before the library. */
static bool RunOn(struct SWorker* w, PFConvert convert) {
    pthread_mutex_lock(&w->lock);
    w->done = false;
    w->convert = convert;
    pthread_cond_broadcast(&w->wake);
    while (!w->done) pthread_cond_wait(&w->wake, &w->lock);
    const bool ok = w->ok;
    pthread_mutex_unlock(&w->lock);
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s path/to/libtintora.so mangled-conversion-name\n", argv[0]);
        return 2;
    }
    g_lut = malloc(65536 * sizeof *g_lut);
    for (int i = 0; i < 65536; ++i) g_lut[i] = (float)(i / 65535.0);

    struct SWorker workers[2];
    for (int i = 0; i < 2; ++i) {
        memset(&workers[i], 0, sizeof workers[i]);
        pthread_mutex_init(&workers[i].lock, NULL);
        pthread_cond_init(&workers[i].wake, NULL);
        if (pthread_create(&workers[i].thread, NULL, WorkerMain, &workers[i]) != 0) return 1;
    }

    int failures = 0;
    for (int round = 0; round < 2; ++round) {
        void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        if (lib == NULL) {
            fprintf(stderr, "dlopen: %s\n", dlerror());
            return 1;
        }
        PFConvert convert = (PFConvert)dlsym(lib, argv[2]);
        if (convert == NULL) {
            fprintf(stderr, "dlsym %s: %s\n", argv[2], dlerror());
            return 1;
        }
        for (int i = 0; i < 2; ++i)
            if (!RunOn(&workers[i], convert)) ++failures;
        if (!ConvertAndCheck(convert)) ++failures;
        if (dlclose(lib) != 0) {
            fprintf(stderr, "dlclose: %s\n", dlerror());
            return 1;
        }
        void* still = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
        printf("round %d: converted; library %s after dlclose\n", round + 1, still ? "still loaded" : "unloaded");
        if (still) dlclose(still);
    }

    for (int i = 0; i < 2; ++i) {
        pthread_mutex_lock(&workers[i].lock);
        workers[i].quit = true;
        pthread_cond_broadcast(&workers[i].wake);
        pthread_mutex_unlock(&workers[i].lock);
        pthread_join(workers[i].thread, NULL);
        pthread_mutex_destroy(&workers[i].lock);
        pthread_cond_destroy(&workers[i].wake);
    }
    free(g_lut);
    if (failures) fprintf(stderr, "%d conversions failed\n", failures);
    return failures ? 1 : 0;
}
