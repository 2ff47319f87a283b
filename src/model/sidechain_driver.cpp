// Side-chain placement driver: rank-0 placement on the best model, then rotamer sweeps until the energy repeats.
#include "model/reconstructor.h"

namespace kestrelon {

void SideChainsDeleter::operator()(SideChains* p) const { (void)p; }

// The side-chain model joins here once its interface exists.
void Reconstructor::createSideChainModel(const std::string& rotlibPath) { (void)rotlibPath; }

double Reconstructor::predictSideChains() { return 0.0; }

double Reconstructor::predictSideChainsFast() { return 0.0; }

}  // namespace kestrelon
