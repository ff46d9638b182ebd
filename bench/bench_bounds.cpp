// Time and peak memory of opening files that are no contact files at all:
// 200 MB of random bytes (with NUL bytes, so the content ends early, and
// without, so all of it is read), the same behind a header announcing two
// billion contacts, a header announcing two billion contacts over a few
// bytes, and the same over 200 MB of separators alone (the most contacts a
// file of that size can give).
// Each file is opened in a fresh process (this program started again with
// --open), whose peak resident memory is taken from getrusage. Run with
// `make bench`.
#include "contactfile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr size_t bigSize = 200u << 20;

// Writes `size` bytes made by `fill` (which fills a buffer) after `header`.
template <class Fill> bool makeFile(const std::string& path, const std::string& header, size_t size, Fill fill)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(header.data(), 1, header.size(), f);
    std::string chunk(1 << 20, '\0');
    for (size_t done = 0; done < size; done += chunk.size()) {
        chunk.resize(std::min(chunk.size(), size - done));
        fill(chunk);
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    return std::fclose(f) == 0;
}

// Opens the file and prints seconds, peak resident KiB and contacts read.
int openAndReport(const char* path)
{
    const auto t0 = std::chrono::steady_clock::now();
    const FileResult result = loadContactFile(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %d\n", seconds, usage.ru_maxrss, People_size());
    return result.ok ? 0 : 1;
}

void measure(const std::string& self, const char* what, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const double fileMb = static_cast<double>(std::ftell(f)) / (1 << 20);
    std::fclose(f);

    const std::string command = "'" + self + "' --open '" + path + "'";
    FILE* child = ::popen(command.c_str(), "r");
    double seconds = 0;
    long peakKb = 0;
    int contacts = 0;
    const bool ok = child && std::fscanf(child, "%lf %ld %d", &seconds, &peakKb, &contacts) == 3;
    if (child)
        ::pclose(child);
    std::remove(path.c_str());
    if (!ok) {
        std::printf("  %-44s FAILED (no result from the child)\n", what);
        return;
    }
    const double peakMb = static_cast<double>(peakKb) / 1024;
    std::printf("  %-44s %8.1f MiB %8.2f s  peak %7.1f MiB", what, fileMb, seconds, peakMb);
    if (fileMb >= 1)
        std::printf(" = %4.2f x the file", peakMb / fileMb);
    std::printf("  %9d contacts\n", contacts);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--open")
        return openAndReport(argv[2]);

    char tmpl[] = "/tmp/dorvane-bounds-XXXXXX";
    if (!::mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl, self = argv[0];
    std::mt19937_64 rng(2026);
    auto random = [&](std::string& chunk) {
        for (char& c : chunk)
            c = static_cast<char>(rng());
    };
    auto noNul = [&](std::string& chunk) {
        for (char& c : chunk)
            c = static_cast<char>(1 + rng() % 255);
    };
    auto bars = [](std::string& chunk) { std::memset(chunk.data(), '|', chunk.size()); };
    const std::string huge = "0|1|2000000000|";

    std::printf("\nOpening files that are no contact files (each in a fresh process)\n");
    std::printf("  %-44s %12s %10s\n", "file", "size", "time");
    const std::string path = dir + "/bounds.dvn";
    if (makeFile(path, "", bigSize, random))
        measure(self, "random bytes (a NUL ends the content early)", path);
    if (makeFile(path, "", bigSize, noNul))
        measure(self, "random bytes 1-255 (no NUL)", path);
    if (makeFile(path, huge, bigSize, noNul))
        measure(self, "2,000,000,000 contacts over random 1-255", path);
    if (makeFile(path, huge + "Ann|Lee|", 0, bars))
        measure(self, "2,000,000,000 contacts over a few bytes", path);
    if (makeFile(path, huge, bigSize, bars))
        measure(self, "separators only (one contact per 16 bytes)", path);
    ::rmdir(dir.c_str());
    return 0;
}
