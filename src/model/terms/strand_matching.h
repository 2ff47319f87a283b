// Greedy one-to-one matching of the residues of two strands over a table of bond energies,
// as the strand hydrogen-bond term scores a paired couple of strands.
#pragma once

#include <vector>

namespace kestrelon {

struct MatchPick {
    int row;
    int col;
    double value;
};

// `table` holds rows × cols energies row-major (row: residue of the first strand). Takes
// min(rows, cols) picks; each pick scans the free columns (ascending, outer) and free rows
// (ascending, inner) and keeps the first entry strictly below the best so far (start
// 100000.0), so equal minima go to the lowest column, then the lowest row. A pick that finds
// nothing (only NaN left) retires the first free row and column at `fallbackValue`. When
// rows > cols, (rows − cols) times the largest entry seen adds a penalty for the unmatched
// residues. Returns the sum; `picks`, when given, receives the picks in order.
double greedyStrandMatching(const std::vector<double>& table, int rows, int cols, double fallbackValue,
                            std::vector<MatchPick>* picks = nullptr);

}  // namespace kestrelon
