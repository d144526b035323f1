// Runs code in a child process whose address space may grow by only a
// given number of bytes beyond what it holds at the fork: what a test
// under a tight memory limit needs (POSIX).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace testutil {

// The sanitizers reserve more address space than a limit leaves, and stop
// the process on an allocation larger than any memory.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// The child's exit status from `call`, or -1 when the child could not set
// its limit or did not exit normally.  Statuses 100 and 101 are the
// child's own failures to set the limit.
inline int ExitStatusUnderAddressLimit(size_t room, const std::function<int()>& call)
{
    const pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0)
            _exit(100);
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + room;
        const rlimit both{limit, limit};
        if (setrlimit(RLIMIT_AS, &both) != 0)
            _exit(101);
        _exit(call());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    return code == 100 || code == 101 ? -1 : code;
}

} // namespace testutil
