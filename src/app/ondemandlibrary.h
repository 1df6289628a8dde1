// Shared libraries that the program calls through functions of its own
// (libpqondemand.cpp, xlsxwriterondemand.cpp), each with the library's
// prototype, which load the library on the first call and forward to it.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tallyon::ondemand {

/// dlopen of soname; null, said on the standard error, when it cannot be
/// loaded. Callers keep the handle in a static of their own.
inline void *openLibrary(const char *soname)
{
    void *h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        std::fprintf(stderr, "tallyon: %s\n", dlerror());
    return h;
}

/// A function of the library, or null when the library is missing.
template <typename F>
F optionalEntry(void *library, const char *name)
{
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

/// A function reached only through an object the library made, so the
/// library is loaded: missing, it is another version than the one built
/// against, and nothing sensible can go on.
template <typename F>
F requiredEntry(void *library, const char *soname, const char *name)
{
    const F f = optionalEntry<F>(library, name);
    if (!f) {
        std::fprintf(stderr, "tallyon: %s lacks %s\n", soname, name);
        std::abort();
    }
    return f;
}

/// The library named Soname (an array of static storage), opened on first
/// use; each program file that forwards to a library names it once.
template <const char *Soname>
struct Library {
    static void *handle()
    {
        static void *const h = openLibrary(Soname);
        return h;
    }
    template <typename F>
    static F optional(const char *name)
    {
        return optionalEntry<F>(handle(), name);
    }
    template <typename F>
    static F required(const char *name)
    {
        return requiredEntry<F>(handle(), Soname, name);
    }
};

} // namespace tallyon::ondemand

/// Defines the C function name, with the library's prototype (params), as
/// forwarding its arguments (args) to the function of the library Lib (a
/// Library<…>): for functions reached only through an object the library
/// made.
#define TALLYON_ONDEMAND_FORWARD(Lib, Ret, name, params, args)                                                         \
    extern "C" Ret name params                                                                                         \
    {                                                                                                                  \
        static const auto fn = Lib::required<decltype(&name)>(#name);                                                  \
        return fn args;                                                                                                \
    }
