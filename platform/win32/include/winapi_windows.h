/* winapi_windows.h - the window calls of user32 this project makes, with
   the message-box constants.  On POSIX the component layer (platform/vcl),
   which owns the windows, implements them; on Windows they are the
   system's. */
#ifndef WINAPI_WINDOWS_H
#define WINAPI_WINDOWS_H

#include "winapi_public.h"

#ifndef _WIN32

#ifdef __cplusplus
extern "C" {
#endif

#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_ABORTRETRYIGNORE 0x00000002
#define MB_YESNOCANCEL 0x00000003
#define MB_YESNO 0x00000004
#define MB_RETRYCANCEL 0x00000005
#define MB_ICONHAND 0x00000010
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020
#define MB_ICONEXCLAMATION 0x00000030
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000
#define MB_DEFBUTTON2 0x00000100
#define MB_DEFBUTTON3 0x00000200
#define MB_TYPEMASK 0x0000000F
#define MB_ICONMASK 0x000000F0
#define MB_DEFMASK 0x00000F00
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define SPI_GETWORKAREA 0x0030
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
WIN32_IMPORT BOOL WINAPI GetWindowRect(HWND hwnd, RECT* rect);
WIN32_IMPORT BOOL WINAPI SystemParametersInfoA(UINT action, UINT param, void* pv, UINT winIni);
WIN32_IMPORT BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */
#endif /* WINAPI_WINDOWS_H */
