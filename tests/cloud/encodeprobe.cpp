// A test-only shared library standing in for the report driver: it finds
// encode in the main program the way the driver does, by name at run time.
#include <dlfcn.h>

extern "C" {

typedef const char *(*EncodeFn)(const char *, const char *);

/// Looks encode up in the main program; null when it is not exported.
__attribute__((visibility("default"))) EncodeFn probeFindEncode()
{
    void *self = dlopen(nullptr, RTLD_NOW);
    if (!self)
        return nullptr;
    void *sym = dlsym(self, "encode");
    dlclose(self);
    return reinterpret_cast<EncodeFn>(sym);
}

/// Calls the looked-up encode; null when it was not found.
__attribute__((visibility("default"))) const char *probeEncode(const char *data, const char *key)
{
    const EncodeFn fn = probeFindEncode();
    return fn ? fn(data, key) : nullptr;
}
}
