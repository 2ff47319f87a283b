// Small engines for the energy-term tests: built from plain strings, with distance maps,
// counts and atoms set by hand so that each term can be worked out on paper.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/reconstructor.h"

namespace kestrelon::testing {

inline std::unique_ptr<Reconstructor> makeEngine(const std::string& sequence, const std::string& ss,
                                                 const std::string& sa, const RunParameters& params = {},
                                                 std::vector<int> contacts = {}) {
    const int L = static_cast<int>(sequence.size());
    return std::make_unique<Reconstructor>(0, ModelInput{sequence, ss, sa, std::move(contacts)}, L, 19, params,
                                           "term-test", "none");
}

inline std::unique_ptr<Reconstructor> makeEngine(int L, char letter = 'A', const RunParameters& params = {}) {
    return makeEngine(std::string(L, letter), std::string(L, 'C'), std::string(L, 'e'), params);
}

// Every entry of the three single-atom maps and of the backbone map set to `d`.
inline void fillMaps(Reconstructor& e, double d) {
    for (auto* m : {&e.dmapCA, &e.dmapCB, &e.dmapCT}) m->fill(d);
    e.dmapAll.fill(d);
}

inline void setAtom(Reconstructor& e, int residue, int slot, double x, double y, double z) {
    double* p = e.exp_coords(residue, slot);
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

inline void refreshMapsAndCounts(Reconstructor& e) {
    e.globalGenerateDM_CA();
    e.globalGenerateDM_CB();
    e.globalGenerateDM_CT();
    e.globalGenerateDM_All();
    e.countNeighborsAll_CB(kNeighbourRange);
    e.countNeighborsAll_CT(kNeighbourRange);
}

}  // namespace kestrelon::testing
