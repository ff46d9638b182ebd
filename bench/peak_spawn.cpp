// Runs a command and reports its own peak resident size. A process that
// execs keeps the largest size it reached before the exec, and a child made
// by the benchmark would start as large as the benchmark with its 100,000
// contacts; this small program forks it instead, so the figure is the
// command's alone.
//
// peak_spawn RESULT COMMAND [ARGS...]: writes "STATUS PEAK_KB" to RESULT,
// where STATUS is the command's exit status (-1 when it did not exit).
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_spawn RESULT COMMAND [ARGS...]\n");
        return 2;
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) < 0)
        return 2;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 2;
    std::fprintf(out, "%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss);
    return std::fclose(out) == 0 ? 0 : 2;
}
