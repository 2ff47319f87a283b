// One rank of a residue tried in a buffer of its own, and the values every rank of that
// residue shares. Part of the speed layer: speed_layer.h states the rules that keep it exact.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "sidechains/distance_block.h"
#include "sidechains/pair_lists.h"

namespace kestrelon {

// A rank placed on its own: the chi angles placed (0 beyond the type's chi count), the
// atoms it moves and the sphere of all the residue's atoms. Scoring reads the residue's
// other atoms from the model and nothing from another trial, so ranks never share a buffer.
struct RankTrial {
    std::array<double, 4> chi{};
    std::array<double, (kAllAtomSlotCount - kFirstMovingSlot) * 3> moving{};
    ResidueSphere sphere;
};

// The terms of a trial that read only atoms near it.
struct NearTermEnergies {
    double lennardJones = 0.0;
    double solvation = 0.0;
};

// What every rank of the residue being tried shares, listed once and replayed into each
// trial's sums: the Lennard-Jones values of its fixed rows (the atoms before
// kFirstMovingSlot) per partner in list order, and the solvation sum of its CB; and the
// partners a trial the lists cover can come near, with their atoms laid out for the distance
// blocks. Built before any rank of the residue is scored and only read while they are: the
// partners do not move in between.
struct TrialRows {
    int residue = -1;
    int generation = -1;             // of the pair lists they were listed under
    std::vector<std::size_t> start;  // per partner into energies, then one past the last
    std::vector<double> energies;
    std::optional<double> cbSolvation;  // when the residue has a CB
    std::vector<int> reachable;         // indices into the partners, ascending
    std::vector<PartnerLanes> lanes;    // of each reachable partner

    // The lanes copy the partners' atoms as they stood when the rows were made: a caller
    // that moved a partner since must make the rows again (every sweep batch does).
    bool currentFor(int res, const PairLists& lists) const {
        return res == residue && generation == lists.generation();
    }
};

}  // namespace kestrelon
