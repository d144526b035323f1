/* Started by korrin.exe as the PROGRAM of the end-to-end test under Wine:
 * writes the folder it was started in, as UTF-8, to started-in.txt in that
 * folder.  Plain Win32 and no C run-time start-up beyond mingw's, so it
 * needs no DLL beside it. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show)
{
    (void)instance;
    (void)previous;
    (void)command;
    (void)show;
    WCHAR folder[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(sizeof folder / sizeof folder[0], folder);
    if (n == 0 || n >= sizeof folder / sizeof folder[0])
        return 1;
    char utf8[sizeof folder / sizeof folder[0] * 3];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, folder, (int)n, utf8, (int)sizeof utf8, NULL, NULL);
    if (bytes <= 0)
        return 1;
    /* Written whole under a temporary name, then renamed, so the test never
     * reads half a line. */
    const HANDLE f = CreateFileW(L"started-in.tmp", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, utf8, (DWORD)bytes, &written, NULL) && written == (DWORD)bytes;
    CloseHandle(f);
    if (!ok || !MoveFileExW(L"started-in.tmp", L"started-in.txt", MOVEFILE_REPLACE_EXISTING))
        return 1;
    return 0;
}
