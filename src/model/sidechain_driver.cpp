// Side-chain placement driver: rank-0 placement on the best model, then rotamer sweeps until the energy repeats.
#include <array>
#include <iostream>
#include <memory>
#include <span>

#include "model/reconstructor.h"
#include "model/sweep_control.h"
#include "parallel.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

// When plainRunRequested() holds, the side-chain model is built with no shortcuts and a last
// argument of 1; otherwise it gets every shortcut and 0. It takes the chain length and the
// per-residue type indices from aaIndex.
void Reconstructor::createSideChainModel(const std::string& rotlibPath) {
    const bool plain = plainRunRequested();
    sideChains = std::make_unique<SideChains>(size, std::span<const int>(aaIndex), rotlibPath,
                                              plain ? Shortcuts::None : Shortcuts::All, plain ? 1 : 0);
}

// Placement runs in two passes: every residue gets its reference placement first, and only then
// are chi angles set. Each residue uses its type, or alanine through aa2indexOrAlanine, and the
// rotamer-library entry for its phi and psi bins.
void Reconstructor::placeStartingRotamers(const Grid3<double>& coords, const Grid2<double>& phipsi) {
    SideChains& sc = *sideChains;
    const std::span<const double> backbone(coords.values());
    for (int i = 0; i < size; ++i) sc.placeRef(i, aa2indexOrAlanine(i), backbone);
    for (int i = 0; i < size; ++i) {
        const int t = aa2indexOrAlanine(i);
        const int p = SideChains::getPhiPsiBin(phipsi(i, 0));
        const int q = SideChains::getPhiPsiBin(phipsi(i, 1));
        std::array<double, SideChains::maxChiCount> chi{};
        // Chi k comes from column k + 1 of rotamer 0 in that entry. Slots at or beyond chiCount[t]
        // stay 0 from the value-initialised array.
        for (int k = 0; k < sc.chiCount[t]; ++k) chi[static_cast<std::size_t>(k)] = sc.rotLib(t, p, q, 0, k + 1);
        sc.setChi(i, t, chi);
    }
    // The all-atom model is refreshed from the backbone and the side chains only after every
    // residue has been set.
    sc.copyBB2AllAtom(backbone);
    sc.copySC2AllAtom();
}

double Reconstructor::predictSideChains() {
    SideChains& sc = *sideChains;
    placeStartingRotamers(best_coords, best_phipsi);
    const std::span<const double> backbone(best_coords.values());
    const std::span<const double> angles(best_phipsi.values());
    // Each sweep that reaches a new lowest energy is saved with copyAllAtom2Best. Restoring it
    // afterwards means the returned energy belongs to the best sweep's state, not the last one.
    runRotamerSweeps([&] { return sc.optimizeRotamers(angles, backbone); }, [&] { sc.copyAllAtom2Best(); });
    sc.copyBest2AllAtom();
    sc.globalGenerateDM_All();
    return sc.gccAllAtom();
}

// This path runs no sweeps and starts from exp_coords rather than the best model. The energy it
// returns is that of the starting rotamers alone.
double Reconstructor::predictSideChainsFast() {
    SideChains& sc = *sideChains;
    placeStartingRotamers(exp_coords, exp_phipsi);
    sc.globalGenerateDM_All();
    const double e = sc.gccAllAtomFast();
    std::cout << "Fast all atom energy: " << e << std::endl;
    return e;
}

}  // namespace kestrelon
