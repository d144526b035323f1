/* winapi_hooks.h - libwin32's own calls beyond the Windows API, on POSIX
   only: the tests put other volumes in place, and the component layer
   serves its windows while the shell's "open" waits.  Never installed. */
#ifndef WINAPI_HOOKS_H
#define WINAPI_HOOKS_H

#include "winapi_public.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tagWIN32_VOLUME_HOOKS {
    UINT (*driveType)(void* context, LPCSTR root);
    /* Fills label (NUL-terminated, at most size bytes); FALSE when the
       volume does not answer. */
    BOOL (*volumeLabel)(void* context, LPCSTR root, LPSTR label, DWORD size);
    void* context;
} WIN32_VOLUME_HOOKS;
/* Replaces the volume queries (null restores the built-in rule).  Test
   support: not part of the Windows API. */
WIN32_IMPORT void WINAPI Win32SetVolumeHooks(const WIN32_VOLUME_HOOKS* hooks);

/* Called on the calling thread about every 10 ms while ShellExecuteA waits,
   so that the caller's windows stay responsive: the component layer
   installs its message pump (null: none).  Not part of the Windows API. */
typedef void (*WIN32_SHELL_PUMP)(void);
WIN32_IMPORT void WINAPI Win32SetShellPump(WIN32_SHELL_PUMP pump);

#ifdef __cplusplus
}
#endif

#endif /* WINAPI_HOOKS_H */
