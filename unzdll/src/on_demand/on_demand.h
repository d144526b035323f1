// The decoder and crypto libraries, opened at the first call of one of
// their functions rather than with UnzDll.so: an archive of a few deflated
// files needs none but libdeflate, and opening them all (libcrypto above
// all) took longer than extracting such an archive.
//
// Each on_demand_<library>.cpp defines, in UnzDll.so and hidden in it, the
// functions of its library the unzip library calls, each forwarding to
// the library's own, found at its first call.  The code that calls them
// is the same as when linked to the library (the tests and the Windows
// build still are).  UnzDll.so is linked with -z defs (but in sanitized
// builds), so a function called and not forwarded here fails the link,
// not a run.
#pragma once

#include <mutex>

namespace unz::on_demand {

// One system library by its file name (its SONAME), opened once, by
// whichever thread comes first, and kept open.
class Library {
public:
    explicit constexpr Library(const char* file) : file_(file) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The library's function `name`.  A library or function that can't be
    // had stops the process, saying which: the package depends on the
    // library, so this is the system's loader refusing to start the
    // program, come late.
    void* Function(const char* name);

private:
    const char* const file_;
    std::once_flag opened_;
    void* handle_ = nullptr;
};

} // namespace unz::on_demand

// Defines `name`, of the library's header, as a call of the library's own:
// UNZ_ON_DEMAND(bzip2, int, BZ2_bzDecompressEnd, (bz_stream* s), (s))
#define UNZ_ON_DEMAND(library, result, name, parameters, arguments)                                                    \
    extern "C" result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto forwarded = reinterpret_cast<decltype(&name)>(library.Function(#name));                      \
        return forwarded arguments;                                                                                    \
    }
