// Times reading the full converted rotamer library (about 180,000 records): the parser
// on text in memory, and the whole library step of the side-chain model from the file.
//
// Usage: bench_rotamer_reader [converted-library]
// Without an argument the Debian library is converted with tools/rotlib (run from the
// repository root, as `make bench` does) into a scratch folder removed at the end.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sidechains/rotamer_library.h"
#include "sidechains/side_chains.h"

#include "bench_library.h"

namespace {

constexpr int kRepeats = 5;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<kestrelon::bench::ScratchFolder> scratch;
    if (argc <= 1) scratch.emplace();
    const std::string path = argc > 1 ? argv[1] : kestrelon::bench::convertedLibrary(scratch->path());
    if (path.empty()) {
        std::cout << "skipped: no converted rotamer library (needs " << kestrelon::bench::kDebianLibrary
                  << " and python3)\n";
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    double bestParse = 1e300;
    kestrelon::RotamerReadCounts counts;
    for (int r = 0; r < kRepeats; ++r) {
        kestrelon::RotamerTable table;
        const auto start = std::chrono::steady_clock::now();
        counts = kestrelon::readRotamerRecords(text, table);
        bestParse = std::min(bestParse, secondsSince(start));
    }

    double bestLoad = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        std::ostringstream discard;
        std::streambuf* saved = std::cout.rdbuf(discard.rdbuf());
        const auto start = std::chrono::steady_clock::now();
        kestrelon::SideChains model(9, std::vector<int>(9, 0), path);
        const double elapsed = secondsSince(start);
        std::cout.rdbuf(saved);
        bestLoad = std::min(bestLoad, elapsed);
    }

    std::cout << "rotamer library: " << counts.stored << " records stored, " << counts.skipped
              << " skipped, " << text.size() / 1000000.0 << " MB\n"
              << "  parse from memory (best of " << kRepeats << "): " << bestParse << " s\n"
              << "  side-chain model construction with library (best of " << kRepeats
              << "): " << bestLoad << " s\n";
    return 0;
}
