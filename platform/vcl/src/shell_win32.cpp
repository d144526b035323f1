// Windows' own ShellExecute returns once the program is created, without
// holding the caller's message loop: nothing to pump.
#include "platform.h"

namespace vcl {
namespace platform {

void PumpWhileShellOpens(void (*)())
{
}

} // namespace platform
} // namespace vcl
