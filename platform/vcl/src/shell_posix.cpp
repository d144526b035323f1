// The shell's "open" on POSIX is libwin32's stand-in, which waits for the
// desktop opener's verdict: it serves the windows through the pump.
#include "platform.h"

#include "winapi_hooks.h"

namespace vcl {
namespace platform {

void PumpWhileShellOpens(void (*pump)())
{
    Win32SetShellPump(pump);
}

} // namespace platform
} // namespace vcl
