// Stored backbone fragments for the fragment-insertion moves: per start residue a number of fragments,
// each a fixed number of rows in the layout of an internal-coordinate row.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace kestrelon {

struct FragmentStore {
    static constexpr int kRowValues = 7;  // phi, psi, cis flag, centroid angle, distance, dihedral, type

    int rowsPerFragment = 0;   // 9 for the fragment store, 3 for the trimer store
    std::vector<int> counts;   // per start residue, the number of fragments (0 for none)
    std::vector<double> rows;  // fragments of start 0, then start 1, ...; each rowsPerFragment rows of 7

    bool empty() const { return counts.empty(); }
    int count(int start) const { return counts[static_cast<std::size_t>(start)]; }
    // Row t of fragment k starting at residue start: 7 doubles.
    const double* row(int start, int k, int t) const {
        assert(start >= 0 && start < static_cast<int>(counts.size()) && k >= 0 && k < count(start) && t >= 0 &&
               t < rowsPerFragment);
        return rows.data() + ((firstFragment[static_cast<std::size_t>(start)] + static_cast<std::size_t>(k)) *
                                  static_cast<std::size_t>(rowsPerFragment) +
                              static_cast<std::size_t>(t)) *
                                 kRowValues;
    }

    // Filled by the engine's setter once the store is validated.
    std::vector<std::size_t> firstFragment;
};

}  // namespace kestrelon
