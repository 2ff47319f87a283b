// Reports of the all-atom terms on the console: the Lennard-Jones energy of the model and of
// each residue, and each residue's solvation with its parts. A run never calls them.
#include <iostream>

#include "sidechains/side_chains.h"

namespace kestrelon {

double SideChains::scoreSideChains() {
    globalGenerateDM_All();
    std::cout << "total VDW energy: " << gccLennardJones() << std::endl;
    for (int i = 0; i < nRes; ++i) std::cout << i << " " << lccLennardJones(i) << std::endl;
    return 0.0;
}

double SideChains::lccLazaridisKarplusTest(int res) const {
    checkResidue(res);
    const SolvationSums sums = solvationFromMap(res, kSolvationReportCutoff);
    std::cout << "\t" << sums.reference << "\t" << sums.solvation << "\t";
    return sums.energy;
}

double SideChains::gccLazaridisKarplusShow() const {
    double sum = 0.0;
    for (int i = 0; i < nRes; ++i) {
        const double energy = lccLazaridisKarplusTest(i);
        std::cout << "\t" << energy << std::endl;
        sum += energy;
    }
    return sum;
}

}  // namespace kestrelon
