// All-atom slots and distance cut-offs that several parts of the side-chain model share.
#pragma once

namespace kestrelon {

// All-atom slots of a residue: 0 N, 1 CA, 2 C, 3 O, 4 H, 5 CB, then the side chain beyond CB.
inline constexpr int kAllAtomSlotCount = 15;
inline constexpr int kSlotCA = 1;
inline constexpr int kSlotCB = 5;
// N, CA, C, O and H: never scored against each other.
inline constexpr int kBackboneAtomCount = 5;
// A rotamer moves the atoms from this slot on; the others come from the backbone.
inline constexpr int kFirstMovingSlot = 6;
// The solvation sums start here: the backbone atoms are never desolvated.
inline constexpr int kFirstDesolvatedSlot = kSlotCB;

// Cut-offs of the near terms (Å).
inline constexpr double kLennardJonesCutoff = 10.0;
inline constexpr double kSolvationCutoff = 7.0;
inline constexpr double kSolvationReportCutoff = 10.0;
// The largest cut-off of any term: the map measures every atom pair of the residues that
// can come this close.
inline constexpr double kLargestCutoff = 10.0;
static_assert(kLennardJonesCutoff <= kLargestCutoff && kSolvationCutoff <= kLargestCutoff &&
              kSolvationReportCutoff <= kLargestCutoff);
// Residue pairs are culled beyond a term's cut-off plus this margin (Å), far above any
// rounding of the distances compared.
inline constexpr double kNearPairMargin = 0.5;

}  // namespace kestrelon
