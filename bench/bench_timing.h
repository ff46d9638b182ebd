// Timing helpers: the minimum and the median of several runs, since these
// machines are shared and one run tells little.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// The times of the runs of one thing, in seconds.
class Runs {
public:
    void add(double seconds) { seconds_.push_back(seconds); }
    double min() const { return seconds_.empty() ? 0 : *std::min_element(seconds_.begin(), seconds_.end()); }
    double median() const
    {
        if (seconds_.empty())
            return 0;
        std::vector<double> sorted = seconds_;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    size_t count() const { return seconds_.size(); }

private:
    std::vector<double> seconds_;
};

template <class F> double timeOnce(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// `runs` runs of `f`, at least three.
template <class F> Runs timeRuns(int runs, F&& f)
{
    Runs result;
    for (int r = 0; r < std::max(runs, 3); ++r)
        result.add(timeOnce(f));
    return result;
}

// The best of exactly `runs` runs (1: one timed run, for loops that set up each run).
template <class F> double bestSeconds(int runs, F&& f)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r)
        best = std::min(best, timeOnce(f));
    return best;
}

// One line of results: sizes, ours and the floor as min / median of their
// runs, and the ratio of the minimums (of the medians in brackets). The
// target, where there is one (0: none), is judged on the minimums; a median
// that misses it is said too, as a figure that needs a quiet machine.
inline void report(const char* what, int n, const Runs& ours, const Runs& floor, double target)
{
    const double ratio = ours.min() / floor.min(), medianRatio = ours.median() / floor.median();
    std::printf("%-34s %7d  ours %8.2f / %8.2f ms  floor %8.2f / %8.2f ms  ratio %5.2f (%5.2f)", what, n,
                ours.min() * 1e3, ours.median() * 1e3, floor.min() * 1e3, floor.median() * 1e3, ratio, medianRatio);
    if (target > 0)
        std::printf("  (target <= %.1f%s)", target,
                    ratio > target         ? ", MISSED"
                    : medianRatio > target ? ", median missed"
                                           : "");
    std::printf("  [min / median of %zu runs]\n", std::min(ours.count(), floor.count()));
}

// A figure that one run measures, as its state cannot be had again cheaply (a first upload).
inline void report(const char* what, int n, double ours, double floor, double target)
{
    Runs o, f;
    o.add(ours);
    f.add(floor);
    report(what, n, o, f, target);
}

// A time against a target of its own, in milliseconds, judged as above.
inline void reportTarget(const char* what, const Runs& ours, double targetMs)
{
    std::printf("    %s: %.1f / %.1f ms (target < %.0f ms%s)\n", what, ours.min() * 1e3, ours.median() * 1e3, targetMs,
                ours.min() * 1e3 >= targetMs      ? ", MISSED"
                : ours.median() * 1e3 >= targetMs ? ", median missed"
                                                  : "");
}

// The sizes a bench runs at: `usual`, or with "--large" as the first
// argument 100,000 and 1,000,000 (make bench-large), so that each figure's
// ratio to its floor can be seen at both.
inline std::vector<int> benchSizes(int argc, char** argv, std::vector<int> usual)
{
    if (argc > 1 && std::string(argv[1]) == "--large")
        return {100000, 1000000};
    return usual;
}
