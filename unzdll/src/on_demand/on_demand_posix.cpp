/*
 * Looks up a function by name in a shared library that is opened once, at the first call, and ends
 * the process when either step fails.
 */
#include "on_demand.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace unz::on_demand {

void* Library::Function(const char* name)
{
    std::call_once(opened_, [this] { handle_ = dlopen(file_, RTLD_NOW | RTLD_LOCAL); });
    void* const function = handle_ ? dlsym(handle_, name) : nullptr;
    if (!function) {
        const char* why = dlerror();
        std::fprintf(stderr, "UnzDll.so: %s\n", why ? why : name);
        std::abort();
    }
    return function;
}

} // namespace unz::on_demand
