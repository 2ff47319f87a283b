// Times whole command-line runs of the real binary (median wall time, peak resident set from
// wait4) on the examples, a 323-residue pair and chains tiled from them up to L = 5000 (10000
// with --large, and inputs of under 1 MB made of 4000 residues of one chain stacked on itself:
// the largest example, and ubiquitin, whose residue pairs are nearly all in reach of each
// other), with the real library when the Debian file can be converted; beside an older
// binary when one is given, in paired runs, so a change reads as a ratio per row.
//
// Usage (from the repository root, as `make bench` runs it):
//   bench_full_run [--large] [--runs N] [--library PATH|none] [--baseline BINARY]
//                  [--label TEXT] [--baseline-label TEXT] [--sweep]
//   bench_full_run --write-input L PATH            writes the tiled input of length L
//   bench_full_run --write-stacked L PATH [STEM]   writes the stacked input of length L, copies of
//                                                  the example STEM (4ZHL_U unless given)
// --runs sets the number of runs (pairs) of every row; by default fewer for long chains.
// --sweep adds one rotamer sweep timed in process (this build's code only).
// The children inherit the environment, so a thread setting such as KESTRELON_THREADS reaches
// both binaries; the header says what it was.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "input/pxml.h"
#include "model/reconstructor.h"
#include "sidechains/side_chains.h"

#include "bench_library.h"
#include "scaled_input.h"

namespace fs = std::filesystem;
using kestrelon::bench::Chain;

namespace {

// The library's own cost is the difference between runs on the shortest legal chain with and
// without it: everything else in such a run is a few milliseconds.
constexpr int kLoadLength = 9;
// The stacked rows: 4000 residues make an input of just under 1 MB.
constexpr int kStackedLength = 4000;
// The chains the long inputs are made from, fixed so that the rows mean the same across revisions.
constexpr const char* kChainStems[] = {"1ubq_A", "1hpv_A", "5eep_A", "4ZHL_U"};
constexpr std::size_t kLargestChain = 3;

// Pairs per row by default: enough for a stable median on a shared machine while the default
// table (up to L = 5000, with a baseline) stays within a few minutes.
int defaultRuns(int length) {
    if (length < 1000) return 11;
    if (length < 2000) return 5;
    if (length < 10000) return 3;
    return 1;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Binary {
    fs::path path;
    std::string label;
};

// One run of a binary as a child process: standard output and error go to files in the work
// folder (kept for the output comparison and for the failure message).
struct RunResult {
    double seconds = 0.0;
    double peakMB = 0.0;
    std::string failure;  // empty when the run exited with status 0
};

RunResult timedRun(const Binary& binary, const fs::path& input, const std::string& library, const fs::path& work) {
    RunResult r;
    const std::string bin = binary.path.string(), in = input.string();
    const std::string out = (work / "stdout").string(), err = (work / "stderr").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        r.failure = "fork failed";
        return r;
    }
    if (child == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        if (library.empty())
            execl(bin.c_str(), bin.c_str(), in.c_str(), static_cast<char*>(nullptr));
        else
            execl(bin.c_str(), bin.c_str(), in.c_str(), library.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) {
        r.failure = "wait failed";
        return r;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMB = double(usage.ru_maxrss) / 1024.0;
    if (WIFSIGNALED(status)) {
        r.failure = "signal " + std::to_string(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.failure = "exit " + std::to_string(WEXITSTATUS(status));
        std::istringstream lines(readText(err));
        for (std::string l; std::getline(lines, l);)
            if (!l.empty()) {
                r.failure += ": " + l.substr(0, 60);
                break;
            }
    }
    return r;
}

// Everything a run leaves behind that must not change: both output files and standard output.
std::string runOutputs(const fs::path& input, const fs::path& work) {
    return readText(input.string() + ".en") + '\0' + readText(input.string() + ".pdb") + '\0' +
           readText(work / "stdout");
}

// The steps of a run up to the side-chain sweeps, then one sweep timed on its own.
double sweepMilliseconds(const std::string& text, const fs::path& path, const std::string& library) {
    std::ostringstream sink;
    auto* saved = std::cout.rdbuf(sink.rdbuf());
    kestrelon::PXML input(text, sink);
    kestrelon::Reconstructor engine(0, input, input.getLength(), 19, kestrelon::RunParameters{}, path.string(),
                                    library);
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

// The in-process sweep runs in a child of its own: a forked child starts with its parent's
// resident-set high-water mark, so this process must stay small for the peaks it reports.
std::optional<double> sweepInChild(const std::string& text, const fs::path& path, const std::string& library) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        close(fds[0]);
        double ms = -1.0;
        try {
            ms = sweepMilliseconds(text, path, library.empty() ? "none" : library);
        } catch (...) {}
        [[maybe_unused]] const ssize_t n = write(fds[1], &ms, sizeof ms);
        _exit(0);
    }
    close(fds[1]);
    double ms = -1.0;
    const ssize_t n = read(fds[0], &ms, sizeof ms);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (n != ssize_t(sizeof ms) || ms < 0.0) return std::nullopt;
    return ms;
}

// The figures of one binary on one row.
struct Series {
    std::vector<double> seconds;
    double peakMB = 0.0;
    std::string failure;
    bool ok() const { return failure.empty() && !seconds.empty(); }
};

struct Row {
    std::string name;
    int length = 0;
    int runs = 0;
    std::vector<Series> series;  // per binary
    std::vector<double> ratios;  // new/old time per pair
    std::string outputs;         // "same", "DIFFER", or "-" when not compared
    std::optional<double> sweepMs;
};

// Runs `runs` pairs, alternating which binary goes first so that a drift of the machine's load
// falls on both alike. `one(b)` runs binary b once and gives its time and peak.
Row pairedRows(const std::string& name, int length, int runs, std::size_t binaries,
               const std::function<RunResult(std::size_t)>& one) {
    Row row{name, length, runs, std::vector<Series>(binaries), {}, "-", std::nullopt};
    for (int r = 0; r < runs; ++r) {
        std::vector<double> pair(binaries, 0.0);
        for (std::size_t k = 0; k < binaries; ++k) {
            const std::size_t b = r % 2 ? binaries - 1 - k : k;
            Series& s = row.series[b];
            if (!s.failure.empty()) continue;
            const RunResult result = one(b);
            if (!result.failure.empty()) {
                s.failure = result.failure;
                continue;
            }
            s.seconds.push_back(result.seconds);
            s.peakMB = std::max(s.peakMB, result.peakMB);
            pair[b] = result.seconds;
        }
        if (binaries == 2 && row.series[0].ok() && row.series[1].ok() && pair[1] > 0.0)
            row.ratios.push_back(pair[0] / pair[1]);
    }
    return row;
}

std::string fixed(double v, int digits) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << v;
    return s.str();
}

void printHeader(bool baseline, bool sweep) {
    std::cout << std::left << std::setw(16) << "input" << std::right << std::setw(6) << "L" << std::setw(5) << "runs"
              << " |";
    if (baseline)
        std::cout << std::setw(8) << "new s" << std::setw(8) << "old s" << std::setw(8) << "new/old" << std::setw(13)
                  << "(pair range)"
                  << " |" << std::setw(8) << "new MB" << std::setw(8) << "old MB" << std::setw(8) << "new/old"
                  << " | " << std::left << std::setw(7) << "outputs" << std::right;
    else
        std::cout << std::setw(8) << "run s" << std::setw(13) << "(range)"
                  << " |" << std::setw(8) << "peak MB";
    if (sweep) std::cout << " |" << std::setw(9) << "sweep ms";
    std::cout << "\n";
}

// `timeDigits` 3 for seconds; the library-load row prints milliseconds with 1.
void printRow(const Row& row, bool baseline, bool sweep, double timeScale = 1.0, int timeDigits = 3) {
    std::cout << std::left << std::setw(16) << row.name << std::right << std::setw(6) << row.length << std::setw(5)
              << row.runs << " |";
    auto timeCell = [&](const Series& s) { return s.ok() ? fixed(timeScale * median(s.seconds), timeDigits) : "-"; };
    auto peakCell = [&](const Series& s) { return s.ok() ? fixed(s.peakMB, 1) : "-"; };
    if (baseline) {
        const Series &n = row.series[0], &o = row.series[1];
        const bool both = n.ok() && o.ok() && !row.ratios.empty();
        std::string range;
        if (both && row.ratios.size() > 1)
            range = "(" + fixed(*std::min_element(row.ratios.begin(), row.ratios.end()), 2) + "-" +
                    fixed(*std::max_element(row.ratios.begin(), row.ratios.end()), 2) + ")";
        std::cout << std::setw(8) << timeCell(n) << std::setw(8) << timeCell(o) << std::setw(8)
                  << (both ? fixed(median(row.ratios), 2) : "-") << std::setw(13) << range << " |" << std::setw(8)
                  << peakCell(n) << std::setw(8) << peakCell(o) << std::setw(8)
                  << (both && o.peakMB > 0.0 ? fixed(n.peakMB / o.peakMB, 2) : "-") << " | " << std::left
                  << std::setw(7) << row.outputs << std::right;
    } else {
        const Series& n = row.series[0];
        std::string range;
        if (n.ok() && n.seconds.size() > 1)
            range = "(" + fixed(timeScale * *std::min_element(n.seconds.begin(), n.seconds.end()), timeDigits) + "-" +
                    fixed(timeScale * *std::max_element(n.seconds.begin(), n.seconds.end()), timeDigits) + ")";
        std::cout << std::setw(8) << timeCell(n) << std::setw(13) << range << " |" << std::setw(8) << peakCell(n);
    }
    if (sweep) std::cout << " |" << std::setw(9) << (row.sweepMs ? fixed(*row.sweepMs, 1) : "-");
    for (std::size_t b = 0; b < row.series.size(); ++b)
        if (!row.series[b].failure.empty())
            std::cout << "  [" << (b == 0 ? "new" : "old") << " failed: " << row.series[b].failure << "]";
    std::cout << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    bool large = false, sweep = false;
    int runs = 0;  // 0: by length
    std::string library, label = "this build", baselineLabel;
    std::optional<fs::path> baselinePath;
    int writeLength = 0;
    bool writeStacked = false;
    std::string writePath, stackedStem = kChainStems[kLargestChain];
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool value = a + 1 < argc;
        if (arg == "--large") {
            large = true;
        } else if (arg == "--sweep") {
            sweep = true;
        } else if (arg == "--runs" && value) {
            runs = std::max(1, std::atoi(argv[++a]));
        } else if (arg == "--library" && value) {
            library = argv[++a];
        } else if (arg == "--baseline" && value) {
            baselinePath = argv[++a];
        } else if (arg == "--label" && value) {
            label = argv[++a];
        } else if (arg == "--baseline-label" && value) {
            baselineLabel = argv[++a];
        } else if ((arg == "--write-input" || arg == "--write-stacked") && a + 2 < argc) {
            writeStacked = arg == "--write-stacked";
            writeLength = std::atoi(argv[++a]);
            writePath = argv[++a];
            if (writeStacked && a + 1 < argc && std::string(argv[a + 1]).rfind("--", 0) != 0) stackedStem = argv[++a];
        } else {
            std::cerr << "usage: bench_full_run [--large] [--runs N] [--library PATH|none] [--baseline BINARY]\n"
                         "                      [--label TEXT] [--baseline-label TEXT] [--sweep]\n"
                         "       bench_full_run --write-input L PATH\n"
                         "       bench_full_run --write-stacked L PATH [STEM]\n";
            return 2;
        }
    }

    // The chains the long inputs are made from; every example gets a row of its own.
    std::vector<Chain> chains;
    for (const char* stem : kChainStems) {
        const fs::path p = fs::path("examples") / (std::string(stem) + ".pxml");
        if (fs::exists(p)) chains.push_back(kestrelon::bench::readChain(readText(p)));
    }
    if (chains.size() < 4) {
        std::cout << "skipped: run from the repository root (examples/ not complete)\n";
        return 0;
    }
    if (writeLength > 0) {
        std::size_t k = 0;
        while (k < chains.size() && stackedStem != kChainStems[k]) ++k;
        if (writeStacked && k == chains.size()) {
            std::cerr << "no example chain " << stackedStem << "\n";
            return 2;
        }
        std::ofstream(writePath, std::ios::binary)
            << (writeStacked ? kestrelon::bench::stackedInput(chains[k], writeLength)
                             : kestrelon::bench::tiledInput(chains, writeLength));
        return 0;
    }

    std::vector<std::pair<std::string, std::string>> inputs;  // row name, text
    std::vector<fs::path> examples;
    for (const auto& entry : fs::directory_iterator("examples"))
        if (entry.path().extension() == ".pxml") examples.push_back(entry.path());
    std::sort(examples.begin(), examples.end());
    for (const fs::path& p : examples) inputs.emplace_back(p.stem().string(), readText(p));
    // 323 residues: the 247-residue chain beside ubiquitin.
    const int pairLength = int(chains[3].sequence.size() + chains[0].sequence.size());
    inputs.emplace_back("4ZHL_U+1ubq_A", kestrelon::bench::tiledInput({chains[3], chains[0]}, pairLength));
    std::vector<int> lengths = {1000, 2000, 5000};
    if (large) lengths.push_back(10000);
    for (int L : lengths) inputs.emplace_back("tiled", kestrelon::bench::tiledInput(chains, L));
    if (large) {
        for (std::size_t k : {kLargestChain, std::size_t(0)})
            inputs.emplace_back(std::string("stacked ") + kChainStems[k],
                                kestrelon::bench::stackedInput(chains[k], kStackedLength));
    }

    // Inputs, outputs and a converted library all live here, and go with it.
    const kestrelon::bench::ScratchFolder scratch;
    const fs::path& work = scratch.path();
    if (library == "none") {
        library.clear();
    } else if (library.empty()) {
        library = kestrelon::bench::convertedLibrary(work);
    } else if (!fs::exists(library)) {
        std::cerr << "no library at " << library << "\n";
        return 2;
    }
    std::vector<Binary> binaries{
        {(fs::absolute(fs::path(argv[0])).parent_path() / "kestrelon").lexically_normal(), label}};
    if (!fs::exists(binaries[0].path)) {
        std::cout << "skipped: needs " << binaries[0].path.string() << "\n";
        return 0;
    }
    if (baselinePath) {
        if (access(baselinePath->c_str(), X_OK) != 0) {
            std::cerr << "baseline binary not executable: " << baselinePath->string() << "\n";
            return 2;
        }
        binaries.push_back({fs::absolute(*baselinePath).lexically_normal(),
                            baselineLabel.empty() ? baselinePath->string() : baselineLabel});
    }
    const bool baseline = binaries.size() == 2;

    auto writeInput = [&](const std::string& name, const std::string& text, int L) {
        const fs::path path = work / (name + "-" + std::to_string(L) + ".pxml");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };

    const char* threads = std::getenv("KESTRELON_THREADS");
    std::cout << "whole runs of the binary, "
              << (library.empty() ? "fallback rotamers (no library)" : "library " + library)
              << "\n  new: " << binaries[0].path.string() << " (" << binaries[0].label << ")\n";
    if (baseline) std::cout << "  old: " << binaries[1].path.string() << " (" << binaries[1].label << ")\n";
    std::cout << "  threads: KESTRELON_THREADS=" << (threads ? threads : "unset (each binary's default)") << ", "
              << std::thread::hardware_concurrency() << " cores\n";
    const RunResult floor = timedRun({"/bin/true", ""}, "", "", work);
    std::cout << "  time: median wall seconds over the runs; MB: largest peak resident set (wait4 max RSS; "
              << fixed(floor.peakMB, 1) << " MB for a child that only runs /bin/true)\n";
    if (baseline)
        std::cout << "  runs alternate new and old; time new/old: median of the paired ratios (their range "
                     "beside it); outputs: both files and standard output byte-identical\n";

    // One untimed run of each binary so that neither pays for a cold page cache in its first row.
    const fs::path loadInput = writeInput("load", kestrelon::bench::tiledInput(chains, kLoadLength), kLoadLength);
    for (const Binary& b : binaries) timedRun(b, loadInput, library, work);

    printHeader(baseline, sweep);

    if (!library.empty()) {
        // Per run: with the library minus without it, back to back, same binary.
        const int n = runs > 0 ? runs : 15;
        std::vector<double> peakWith(binaries.size(), 0.0), peakWithout(binaries.size(), 0.0);
        Row row = pairedRows("library load ms", kLoadLength, n, binaries.size(), [&](std::size_t k) {
            RunResult with = timedRun(binaries[k], loadInput, library, work);
            const RunResult without = timedRun(binaries[k], loadInput, "", work);
            if (with.failure.empty()) with.failure = without.failure;
            peakWith[k] = std::max(peakWith[k], with.peakMB);
            peakWithout[k] = std::max(peakWithout[k], without.peakMB);
            with.seconds = std::max(1e-6, with.seconds - without.seconds);
            with.peakMB = 0.0;
            return with;
        });
        // The MB column holds what the library adds to the peak.
        for (std::size_t k = 0; k < binaries.size(); ++k) row.series[k].peakMB = peakWith[k] - peakWithout[k];
        printRow(row, baseline, false, 1000.0, 1);
    }

    for (const auto& [name, text] : inputs) {
        const int L = std::atoi(kestrelon::bench::between(text, 0, "length=\"", "\"").c_str());
        const fs::path path = writeInput(name, text, L);
        // The first successful run of one binary against the first of the other.
        std::string firstOutputs;
        std::optional<std::size_t> firstBinary;
        bool compared = false, same = true;
        Row row = pairedRows(name, L, runs > 0 ? runs : defaultRuns(L), binaries.size(), [&](std::size_t k) {
            const RunResult r = timedRun(binaries[k], path, library, work);
            if (baseline && r.failure.empty() && !compared) {
                if (!firstBinary) {
                    firstOutputs = runOutputs(path, work);
                    firstBinary = k;
                } else if (k != *firstBinary) {
                    same = runOutputs(path, work) == firstOutputs;
                    compared = true;
                }
            }
            return r;
        });
        if (compared) row.outputs = same ? "same" : "DIFFER";
        if (sweep) row.sweepMs = sweepInChild(text, path, library);
        printRow(row, baseline, sweep);
    }
    return 0;
}
