// Times whole command-line runs (median wall time and peak resident set of the real binary) and one
// rotamer sweep (in process) on the real examples and on longer inputs tiled from them, with
// the fallback rotamers and with the real library when the Debian file can be converted.
//
// Usage (from the repository root, as `make bench` runs it):
//   bench_full_run [--large] [--runs N] [--library PATH]   the table; --large adds L = 5000
//   bench_full_run --write-input L PATH                     writes the tiled input of length L
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "input/pxml.h"
#include "model/reconstructor.h"
#include "run_sequence.h"
#include "scaled_input.h"
#include "sidechains/side_chains.h"

namespace fs = std::filesystem;
using kestrelon::bench::Chain;

namespace {

constexpr const char* kDebianLibrary = "/usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib";
constexpr int kDefaultRuns = 5;
constexpr int kLargeLength = 1000;  // from this length on, fewer runs
constexpr int kFewRuns = 3;

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string convertedLibrary() {
    const fs::path target = fs::temp_directory_path() / "kestrelon-bench-bbdep02.rotlib";
    if (fs::exists(target)) return target.string();
    if (!fs::exists(kDebianLibrary)) return "";
    const std::string command = std::string("python3 tools/rotlib/convert_bbdep.py '") + kDebianLibrary +
                                "' '" + target.string() + "'";
    if (std::system(command.c_str()) != 0) return "";
    return target.string();
}

struct Measure {
    double seconds = 0.0;  // median wall time of the whole run
    double peakMB = 0.0;   // largest resident set over the runs
    double sweepMs = 0.0;  // one rotamer sweep, in process
    bool ok = false;
};

// Runs the binary as a child process (standard output and error discarded) and reads its
// wall time and peak resident set from wait4.
bool timedRun(const fs::path& binary, const fs::path& input, const std::string& library, double& seconds,
              double& peakMB) {
    const std::string bin = binary.string(), in = input.string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl(bin.c_str(), bin.c_str(), in.c_str(), library.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakMB = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The steps of a run up to the side-chain sweeps, then one sweep timed on its own.
double sweepMilliseconds(const std::string& text, const fs::path& path, const std::string& library) {
    std::ostringstream sink;
    auto* saved = std::cout.rdbuf(sink.rdbuf());
    kestrelon::PXML input(text, sink);
    kestrelon::Reconstructor engine(0, input, input.getLength(), 19, kestrelon::commandLineRunParameters(),
                                    path.string(), library);
    engine.copycoordsRead2Exp(input.getReadCoords_bbone().data());
    engine.copycoordsExp2Best();
    engine.calcPhiPsiExpAll();
    engine.copyExpPhiPsi2Best();
    kestrelon::SideChains& sc = *engine.sideChains;
    const std::span<const double> backbone(engine.best_coords.values());
    const std::span<const double> angles(engine.best_phipsi.values());
    for (int i = 0; i < engine.size; ++i) {
        const int t = engine.aaIndex[std::size_t(i)];
        sc.placeRef(i, t, backbone);
        const int p = kestrelon::SideChains::getPhiPsiBin(engine.best_phipsi(i, 0));
        const int q = kestrelon::SideChains::getPhiPsiBin(engine.best_phipsi(i, 1));
        std::array<double, kestrelon::SideChains::maxChiCount> chi{};
        for (int k = 0; k < sc.chiCount[t]; ++k) chi[std::size_t(k)] = sc.rotLib(t, p, q, 0, k + 1);
        sc.setChi(i, t, chi);
    }
    sc.copyBB2AllAtom(backbone);
    sc.copySC2AllAtom();
    const auto start = std::chrono::steady_clock::now();
    sc.optimizeRotamers(angles, backbone);
    const double ms = 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(saved);
    return ms;
}

Measure measure(const fs::path& binary, const std::string& text, const fs::path& path, const std::string& library,
                int runs) {
    Measure m;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        double seconds = 0.0, peak = 0.0;
        if (!timedRun(binary, path, library, seconds, peak)) return m;
        times.push_back(seconds);
        m.peakMB = std::max(m.peakMB, peak);
    }
    std::sort(times.begin(), times.end());
    m.seconds = times[times.size() / 2];
    m.sweepMs = sweepMilliseconds(text, path, library);
    m.ok = true;
    return m;
}

void printCells(const Measure& m) {
    if (!m.ok) {
        std::cout << std::setw(30) << "failed";
        return;
    }
    std::cout << std::fixed << std::setprecision(3) << std::setw(9) << m.seconds << std::setprecision(1)
              << std::setw(10) << m.peakMB << std::setw(11) << m.sweepMs;
}

}  // namespace

int main(int argc, char** argv) {
    bool large = false;
    int runs = kDefaultRuns;
    std::string library;
    int writeLength = 0;
    std::string writePath;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--large") {
            large = true;
        } else if (arg == "--runs" && a + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++a]));
        } else if (arg == "--library" && a + 1 < argc) {
            library = argv[++a];
        } else if (arg == "--write-input" && a + 2 < argc) {
            writeLength = std::atoi(argv[++a]);
            writePath = argv[++a];
        } else {
            std::cerr << "usage: bench_full_run [--large] [--runs N] [--library PATH] | --write-input L PATH\n";
            return 2;
        }
    }

    std::vector<Chain> chains;
    std::vector<std::pair<std::string, std::string>> inputs;  // name, text
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A", "4ZHL_U"}) {
        const fs::path p = fs::path("examples") / (std::string(stem) + ".pxml");
        if (!fs::exists(p)) continue;
        inputs.emplace_back(stem, readText(p));
        chains.push_back(kestrelon::bench::readChain(inputs.back().second));
    }
    if (chains.size() < 4) {
        std::cout << "skipped: run from the repository root (examples/ not complete)\n";
        return 0;
    }
    if (writeLength > 0) {
        std::ofstream(writePath, std::ios::binary) << kestrelon::bench::tiledInput(chains, writeLength);
        return 0;
    }

    // About 330 residues: the 247-residue chain beside ubiquitin.
    const int pairLength = int(chains[3].sequence.size() + chains[0].sequence.size());
    inputs.emplace_back("4ZHL_U+1ubq_A", kestrelon::bench::tiledInput({chains[3], chains[0]}, pairLength));
    std::vector<int> lengths = {300, 1000, 2000};
    if (large) lengths.push_back(5000);
    for (int L : lengths) inputs.emplace_back("tiled", kestrelon::bench::tiledInput(chains, L));

    if (library.empty()) library = convertedLibrary();
    const fs::path binary = fs::absolute(fs::path(argv[0])).parent_path() / "kestrelon";
    if (!fs::exists(binary)) {
        std::cout << "skipped: needs " << binary << "\n";
        return 0;
    }
    const fs::path work = fs::temp_directory_path() / ("kestrelon-bench-full-run-" + std::to_string(::getpid()));
    fs::create_directories(work);

    std::cout << "whole run: median of " << runs << " runs (" << kFewRuns << " from L = " << kLargeLength
              << "), peak resident MB; one sweep in process\n";
    std::cout << std::left << std::setw(15) << "input" << std::right << std::setw(6) << "L" << "  |"
              << std::setw(9) << "run s" << std::setw(10) << "peak MB" << std::setw(11) << "sweep ms" << "  |"
              << std::setw(9) << "run s" << std::setw(10) << "peak MB" << std::setw(11) << "sweep ms" << "\n";
    std::cout << std::setw(21) << "" << "  |" << std::setw(30) << "fallback rotamers" << "  |" << std::setw(30)
              << (library.empty() ? "library: skipped" : "real library") << "\n";
    for (const auto& [name, text] : inputs) {
        const int L = std::atoi(kestrelon::bench::between(text, 0, "length=\"", "\"").c_str());
        const fs::path path = work / (name + std::to_string(L) + ".pxml");
        std::ofstream(path, std::ios::binary) << text;
        const int n = L >= kLargeLength ? std::min(runs, kFewRuns) : runs;
        std::cout << std::left << std::setw(15) << name << std::right << std::setw(6) << L << "  |" << std::flush;
        printCells(measure(binary, text, path, "none", n));
        std::cout << "  |" << std::flush;
        if (!library.empty()) printCells(measure(binary, text, path, library, n));
        std::cout << std::endl;
    }
    fs::remove_all(work);
    return 0;
}
