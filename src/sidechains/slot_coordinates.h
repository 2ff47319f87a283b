// Atom coordinates by residue and slot in one block, and a view of one residue's atoms.
#pragma once

#include <cstddef>
#include <vector>

#include "sidechains/atom_slots.h"

namespace kestrelon {

// Coordinates [residue][slot][x, y, z] in one block; a point is three doubles.
template <int Slots>
class SlotCoordinates {
public:
    static constexpr int slotCount = Slots;

    SlotCoordinates() = default;
    SlotCoordinates(const SlotCoordinates&) = delete;
    SlotCoordinates& operator=(const SlotCoordinates&) = delete;

    void assign(int residues, double value) {
        residues_ = residues;
        data_.assign(std::size_t(residues) * Slots * 3, value);
    }
    int residues() const { return residues_; }

    double* operator()(int res, int slot) { return &data_[(std::size_t(res) * Slots + slot) * 3]; }
    const double* operator()(int res, int slot) const { return &data_[(std::size_t(res) * Slots + slot) * 3]; }

private:
    int residues_ = 0;
    std::vector<double> data_;
};

using AllAtomCoordinates = SlotCoordinates<kAllAtomSlotCount>;

// The all-atom slots of one residue: those a rotamer leaves in place and those it moves
// may lie in different blocks, so that a rank can be tried in a buffer of its own.
struct ResidueAtoms {
    const double* fixed;   // slots 0 .. kFirstMovingSlot - 1
    const double* moving;  // slots kFirstMovingSlot on

    const double* operator()(int slot) const {
        return slot < kFirstMovingSlot ? fixed + slot * 3 : moving + (slot - kFirstMovingSlot) * 3;
    }
};

// The atoms of a residue as the coordinate set holds them.
inline ResidueAtoms residueAtoms(const AllAtomCoordinates& atoms, int res) {
    return {atoms(res, 0), atoms(res, kFirstMovingSlot)};
}

}  // namespace kestrelon
