// Times the annealing searches per step on the bundled examples, with fragments made from each
// chain's own angle windows plus an ideal helix and strand, and compares one step scored through
// the range refresh with the same step scored through a whole refresh.
//
// Usage: bench_searches   (run from the repository root, as `make bench` does)
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/pxml.h"
#include "model/reconstructor.h"

namespace fs = std::filesystem;

namespace {

// Each fragment covers nine consecutive residues, so only starts with s + 9 <= L can hold
// fragments.
constexpr int kWindow = 9;
// Each search is given this many steps, and the elapsed time is divided by the same count.
constexpr int kSteps = 2000;

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The chain as read, its angles in exp/cur/best, native windows and two ideal decoys as fragments,
// the crystal chain as reference.
std::unique_ptr<kestrelon::Reconstructor> engineFor(const kestrelon::PXML& in) {
    using kestrelon::Reconstructor;
    const int L = in.getLength();
    // The constructor's output goes into this local stream, and std::cout is restored right after
    // construction, before anything else prints.
    std::ostringstream sink;  // the side-chain model's start-up messages
    auto* saved = std::cout.rdbuf(sink.rdbuf());
    auto e = std::make_unique<Reconstructor>(0, in, L, 19, kestrelon::RunParameters{}, "bench", "none");
    std::cout.rdbuf(saved);
    e->copycoordsRead2Exp(in.getReadCoords_bbone().data());
    kestrelon::Grid3<double> reference(L, Reconstructor::kTrueSlots, 3);
    // The loop takes slots[a] for every a below kTrueSlots, so kTrueSlots must not exceed the six
    // slots listed here.
    const int slots[] = {Reconstructor::N, Reconstructor::CA, Reconstructor::C,
                         Reconstructor::O, Reconstructor::CB, Reconstructor::CT};
    for (int i = 0; i < L; ++i)
        for (int a = 0; a < Reconstructor::kTrueSlots; ++a)
            for (int k = 0; k < 3; ++k) reference(i, a, k) = e->exp_coords(i, slots[a], k);
    e->setReferenceCoords(reference);
    // The fragment loop below reads exp_phipsi, so the angles must be computed from the copied
    // coordinates before it runs.
    e->calcPhiPsiExpAll();
    e->setDefaultCentroidValues();

    kestrelon::FragmentStore store;
    store.rowsPerFragment = kWindow;
    const double decoys[2][2] = {{-60.0, -40.0}, {-120.0, 130.0}};
    // Every start pushes a count, 3 if its window fits and 0 if not, and only fitting starts
    // append rows, so rows lie in start order. For L = 76, starts 0 to 67 get 3 each and 68 to 75
    // get 0, which gives 68 × 3 × 9 rows.
    for (int s = 0; s < L; ++s) {
        const bool fits = s + kWindow <= L;
        store.counts.push_back(fits ? 3 : 0);
        if (!fits) continue;
        for (int k = 0; k < 3; ++k)
            for (int t = 0; t < kWindow; ++t) {
                const double* n = e->exp_phipsi.row(s + t);
                std::vector<double> row(n, n + kestrelon::FragmentStore::kRowValues);
                // Fragment 0 keeps the native angles. Fragment 1 gets (-60, -40) and fragment 2
                // gets (-120, 130) as its first two values, and the rest of each row stays native.
                if (k > 0) row[0] = decoys[k - 1][0], row[1] = decoys[k - 1][1];
                store.rows.insert(store.rows.end(), row.begin(), row.end());
            }
    }
    e->setFragmentStore(std::move(store));
    e->growIdealSS();
    // The coordinates are rebuilt from the grown angles and copied to best and cur, so every
    // search starts from the same state.
    e->phipsi2coordinatesAll();
    e->copycoordsExp2Best();
    e->copycoordsExp2Cur();
    return e;
}

template <class F>
double millisecondsPerStep(F&& run, int steps) {
    std::ostringstream sink;
    // Anything the run prints goes into the sink, and the cout redirect is undone before the
    // result is returned.
    auto* saved = std::cout.rdbuf(sink.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(saved);
    return 1000.0 * seconds / steps;
}

}  // namespace

int main() {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A"}) {
        const fs::path p = fs::path("examples") / (std::string(stem) + ".pxml");
        // Examples that are missing are skipped without a message.
        if (fs::exists(p)) inputs.emplace_back(stem, readText(p));
    }
    // If no example is found, the program still returns 0, so a run outside the repository root
    // reports the skip instead of failing.
    if (inputs.empty()) {
        std::cout << "skipped: run from the repository root (examples/ not found)\n";
        return 0;
    }
    using Search = void (kestrelon::Reconstructor::*)(int);
    const std::pair<const char*, Search> searches[] = {
        {"adaptationBBtrue", &kestrelon::Reconstructor::adaptationBBtrue},
        {"adaptationQuick", &kestrelon::Reconstructor::adaptationQuick},
        {"adaptationBBsmall", &kestrelon::Reconstructor::adaptationBBsmall},
        {"adaptationBB", &kestrelon::Reconstructor::adaptationBB},
    };
    std::cout << std::fixed << std::setprecision(4);
    for (const auto& [name, text] : inputs) {
        std::ostringstream log;
        const kestrelon::PXML in(text, log);
        std::cout << name << " (L = " << in.getLength() << "), ms per step over " << kSteps << " steps\n";
        for (const auto& entry : searches) {
            const Search search = entry.second;
            // Each search gets a fresh engine, and the class-wide cache is reset, so every search
            // is timed from the same starting state.
            auto e = engineFor(in);
            kestrelon::Reconstructor::resetGaussianCache();
            const double ms = millisecondsPerStep([&] { ((*e).*search)(kSteps); }, kSteps);
            std::cout << "  " << std::setw(18) << std::left << entry.first << std::right << ms << "   best "
                      << e->bestEnergy << "\n";
        }
        // One fragment insertion and rebuild, scored through the range refresh or a whole one.
        auto e = engineFor(in);
        // A whole refresh comes first, so the range refresh has a complete score to update.
        e->globalCalcCostBbone();
        // The range covers five residues in the middle of the chain; for L = 76 it runs from 38 to
        // 42.
        const int first = in.getLength() / 2, last = first + 4;
        const double range = millisecondsPerStep(
            [&] {
                for (int s = 0; s < kSteps; ++s) {
                    // The second argument cycles through 0, 1 and 2, matching the three fragments
                    // stored at each start.
                    e->copyDBPhiPsi2Exp(first, s % 3, last - first + 1);
                    e->phipsi2coordinatesAll();
                    e->globalCalcCostBbone(first, last);
                }
            },
            kSteps);
        // This loop reuses the engine in whatever state the range loop left it.
        const double whole = millisecondsPerStep(
            [&] {
                for (int s = 0; s < kSteps; ++s) {
                    e->copyDBPhiPsi2Exp(first, s % 3, last - first + 1);
                    e->phipsi2coordinatesAll();
                    e->globalCalcCostBbone();
                }
            },
            kSteps);
        std::cout << "  one move, range refresh " << range << ", whole refresh " << whole << "\n";
    }
    return 0;
}
