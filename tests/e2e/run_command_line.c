/* Starts a program with an exact Windows command line, as an installer's
 * CreateProcess does, and ends with its exit status:
 *     run_command_line.exe FILE
 * FILE holds the command line (ANSI, one line).  Going through a file keeps
 * the line from being quoted again on its way in. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 100;
    char line[32768];
    FILE* f = fopen(argv[1], "rb");
    if (!f)
        return 101;
    const size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = '\0';
    line[strcspn(line, "\r\n")] = '\0';

    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 102;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 103;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}
