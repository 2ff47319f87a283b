// Times loading the full converted rotamer library (about 180,000 records): the reader on
// text in memory at 1, 2, 4 and 8 threads, the whole library step of the side-chain model
// from the file at the same counts, and the model with no library (the fallback rotamers).
// Rounds alternate the settings and each figure is the best round, so that other load on
// the machine shows as little as it can.
//
// Usage: bench_rotamer_reader [converted-library [rounds]]
// Without an argument the Debian library is converted with tools/rotlib (run from the
// repository root, as `make bench` does) into a scratch folder removed at the end.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sidechains/rotamer_reader.h"
#include "sidechains/side_chains.h"

#include "bench_library.h"

namespace {

constexpr int kDefaultRounds = 15;
constexpr std::array<int, 4> kThreadCounts = {1, 2, 4, 8};
constexpr int kResidues = 9;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds to build the side-chain model with this library on this many threads; its
// library messages are dropped.
double modelSeconds(const std::string& library, int threads) {
    std::ostringstream discard;
    std::streambuf* saved = std::cout.rdbuf(discard.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    {
        kestrelon::SideChains model(kResidues, std::vector<int>(kResidues, 0), library, kestrelon::Shortcuts::All,
                                    threads);
    }
    const double elapsed = secondsSince(start);
    std::cout.rdbuf(saved);
    return elapsed;
}

std::string milliseconds(double seconds) {
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << seconds * 1000.0 << " ms";
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<kestrelon::bench::ScratchFolder> scratch;
    if (argc <= 1) scratch.emplace();
    const std::string path = argc > 1 ? argv[1] : kestrelon::bench::convertedLibrary(scratch->path());
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
    if (path.empty()) {
        std::cout << "skipped: no converted rotamer library (needs " << kestrelon::bench::kDebianLibrary
                  << " and python3)\n";
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::array<double, kThreadCounts.size()> bestRead;
    std::array<double, kThreadCounts.size()> bestModel;
    bestRead.fill(1e300);
    bestModel.fill(1e300);
    double bestFallback = 1e300;
    kestrelon::RotamerReadCounts counts;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < kThreadCounts.size(); ++i) {
            // A fresh table each time, as a run has: its pages are faulted in by the read.
            kestrelon::RotamerTable table;
            const auto start = std::chrono::steady_clock::now();
            counts = kestrelon::readRotamerRecords(text, table, kThreadCounts[i]);
            bestRead[i] = std::min(bestRead[i], secondsSince(start));
            bestModel[i] = std::min(bestModel[i], modelSeconds(path, kThreadCounts[i]));
        }
        bestFallback = std::min(bestFallback, modelSeconds(std::string(kestrelon::kNoRotamerLibrary), 1));
    }

    std::cout << "rotamer library: " << counts.stored << " records stored, " << counts.skipped << " skipped, "
              << text.size() / 1000000.0 << " MB; best of " << rounds << " rounds\n";
    for (std::size_t i = 0; i < kThreadCounts.size(); ++i) {
        std::cout << "  threads " << kThreadCounts[i] << ": read from memory " << milliseconds(bestRead[i])
                  << ", side-chain model with library " << milliseconds(bestModel[i]) << "\n";
    }
    std::cout << "  side-chain model without a library (fallback rotamers): " << milliseconds(bestFallback) << "\n";
    return 0;
}
