// Timing helpers: the best of several runs, since these machines are shared.
#pragma once

#include <chrono>
#include <cstdio>

template <class F> double bestSeconds(int runs, F&& f)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best)
            best = s;
    }
    return best;
}

// One line of results; `target` is printed beside the ratio where it applies (0: nowhere).
inline void report(const char* what, int n, double ours, double floor, double target)
{
    const double ratio = ours / floor;
    std::printf("%-34s %7d  ours %9.2f ms  floor %9.2f ms  ratio %5.2f", what, n, ours * 1e3, floor * 1e3, ratio);
    if (target > 0)
        std::printf("  (target <= %.1f%s)", target, ratio <= target ? "" : ", MISSED");
    std::printf("\n");
}
