// Each residue's scored ranks, kept across sweeps with what they assume, so that a later
// sweep takes a rank's near-term energies again while no atom near it has moved. Part of
// the speed layer: speed_layer.h states the rules that keep it exact.
#pragma once

#include <span>
#include <vector>

#include "sidechains/all_atom_distance_map.h"
#include "sidechains/rank_trials.h"
#include "sidechains/rotamer_library.h"
#include "sidechains/slot_coordinates.h"

namespace kestrelon {

struct KeptRank {
    RankTrial trial;
    NearTermEnergies near;
    bool valid = false;  // the energies hold for the atoms around it now
};

class KeptTrials {
public:
    // Whether trials are kept for this many residues, placed on this very backbone.
    bool placedOn(int residues, std::span<const double> backbone) const;
    // Whether the atoms no rotamer moves are where the kept trials assume them.
    bool sameFixedAtoms(int res, ResidueAtoms atoms, int count) const;
    // Drops every kept trial; later ones are placed on this backbone.
    void startAfresh(int residues, std::span<const double> backbone);
    // Drops the trials of res unless they were kept for this type and these bins.
    void checkKeys(int res, int type, int phiBin, int psiBin);
    // Compares the atoms of res with those the kept trials assume; where they moved, the
    // trials of the residues in reach (`partners`) that lie near a moved atom are dropped,
    // and all of res's own when `self`.
    void noteResidueAtoms(int res, ResidueAtoms atoms, int count, bool self,
                          std::span<const AllAtomDistanceMap::Partner> partners, const AllAtomCoordinates& all);
    // The `count` ranks of res, still valid only if kept for this type and these bins with
    // the very chi angles the library gives now (the library is public state).
    std::span<KeptRank> open(int res, int type, int phiBin, int psiBin, int count, const RotamerTable& library,
                             int chis);
    // After a rank of res has been scored: kept unless its sphere cannot be measured (NaN).
    void keep(int res, KeptRank& rank);

    void countReused() { ++reusedResidues_; }
    long reusedResidues() const { return reusedResidues_; }

private:
    struct Keys {
        bool valid = false;  // the ranks' keys; each rank says whether its values hold
        int type = -1;
        int phiBin = -1;
        int psiBin = -1;
        int count = 0;
        double reach = 0.0;  // largest distance of any rank's atom from the CA
    };
    std::vector<Keys> keys_;
    std::vector<KeptRank> ranks_;   // [L][RotamerTable::rankCount]
    std::vector<double> atoms_;     // [L][15][3] atoms the kept trials assume
    std::vector<double> backbone_;  // the backbone set they were placed on
    long reusedResidues_ = 0;
};

}  // namespace kestrelon
