// Times the rotamer sweeps of a run (every sweep until the energy repeats) at several thread
// counts, in process, to show what the extra threads pay back: wall and CPU time per count
// and the speed-up over one thread. Each sample runs in a forked child with its own
// KESTRELON_THREADS, made exact (KESTRELON_EXACT_THREADS=1) so that each count runs whatever
// the load, or with --ceiling left a ceiling as users set it; the counts take turns, round
// after round, so a change of machine load falls on all of them alike.
//
// Usage (from the repository root):
//   bench_thread_scaling [--input PXML] [--library PATH|none] [--rounds N] [--threads 1,2,4,8] [--ceiling]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "input/pxml.h"
#include "model/reconstructor.h"

#include "bench_library.h"

namespace {

struct Sample {
    double wallMs = -1.0;
    double cpuMs = -1.0;
};

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Everything up to the side-chain sweeps untimed, then the sweeps timed.
Sample sweeps(const std::string& text, const std::string& path, const std::string& library) {
    std::ostringstream sink;
    auto* saved = std::cout.rdbuf(sink.rdbuf());
    kestrelon::PXML input(text, sink);
    kestrelon::Reconstructor engine(0, input, input.getLength(), 19, kestrelon::RunParameters{}, path, library);
    engine.copycoordsRead2Exp(input.getReadCoords_bbone().data());
    engine.copycoordsExp2Best();
    engine.calcPhiPsiExpAll();
    engine.copyExpPhiPsi2Best();
    const double cpu = cpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    engine.predictSideChains();
    Sample s;
    s.wallMs = 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.cpuMs = cpuMilliseconds() - cpu;
    std::cout.rdbuf(saved);
    return s;
}

Sample sampleInChild(const std::string& text, const std::string& path, const std::string& library, int threads,
                     bool exact) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(fds[0]);
        setenv("KESTRELON_THREADS", std::to_string(threads).c_str(), 1);
        if (exact) {
            setenv("KESTRELON_EXACT_THREADS", "1", 1);
        } else {
            unsetenv("KESTRELON_EXACT_THREADS");
        }
        Sample s;
        try {
            s = sweeps(text, path, library);
        } catch (...) {}
        [[maybe_unused]] const ssize_t n = write(fds[1], &s, sizeof s);
        _exit(0);
    }
    close(fds[1]);
    Sample s;
    const ssize_t n = read(fds[0], &s, sizeof s);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return n == ssize_t(sizeof s) ? s : Sample{};
}

double median(std::vector<double> v) {
    if (v.empty()) return -1.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input = "examples/4ZHL_U.pxml";
    std::string library;
    int rounds = 11;
    std::vector<int> counts{1, 2, 4, 8};
    bool exact = true;
    const auto usage = [] {
        std::cerr << "usage: bench_thread_scaling [--input PXML] [--library PATH|none] [--rounds N] "
                     "[--threads 1,2,4,8] [--ceiling]\n";
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ceiling") {
            exact = false;
            continue;
        }
        if (i + 1 == argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--input") {
            input = value;
        } else if (arg == "--library") {
            library = value;
        } else if (arg == "--rounds") {
            rounds = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--threads") {
            counts.clear();
            std::istringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                counts.push_back(std::max(1, std::atoi(item.c_str())));
        } else {
            return usage();
        }
    }
    std::optional<kestrelon::bench::ScratchFolder> scratch;
    if (library.empty()) {
        scratch.emplace();
        library = kestrelon::bench::convertedLibrary(scratch->path());
    }
    if (library.empty()) library = "none";
    std::ifstream in(input, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::cerr << "cannot read " << input << "\n";
        return 1;
    }
    std::vector<std::vector<Sample>> samples(counts.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t c = 0; c < counts.size(); ++c)
            samples[c].push_back(sampleInChild(text.str(), input, library, counts[c], exact));

    std::cout << "Rotamer sweeps of " << input << " (library " << library << "), median of " << rounds
              << " rounds, counts alternating, "
              << (exact ? "exact (KESTRELON_EXACT_THREADS=1)" : "ceilings (as users set them)") << "\n";
    std::cout << std::setw(8) << "threads" << std::setw(12) << "wall ms" << std::setw(12) << "cpu ms" << std::setw(10)
              << "speed-up"
              << "\n";
    double one = -1.0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        std::vector<double> wall, cpu;
        for (const Sample& s : samples[c]) {
            if (s.wallMs < 0.0) continue;
            wall.push_back(s.wallMs);
            cpu.push_back(s.cpuMs);
        }
        const double w = median(wall);
        if (counts[c] == 1) one = w;
        std::cout << std::setw(8) << counts[c] << std::setw(12) << std::fixed << std::setprecision(1) << w
                  << std::setw(12) << median(cpu) << std::setw(10) << std::setprecision(2)
                  << (one > 0.0 && w > 0.0 ? one / w : 0.0) << "\n";
    }
    return 0;
}
