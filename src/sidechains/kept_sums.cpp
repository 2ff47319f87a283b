// Kept values of the global near terms: the start of a keeping pass.
#include "sidechains/kept_sums.h"

namespace kestrelon {

// Stamps start at zero and the lists' at one, so that nothing kept under other lists counts
// as current.
void KeptSums::startKeeping(const PairLists& lists, std::size_t pairCount, int residues) {
    if (generation_ != lists.generation() || blockStamps_.size() != pairCount ||
        residueStamps_.size() != std::size_t(residues)) {
        generation_ = lists.generation();
        blockStamps_.assign(pairCount, 0);
        start_.assign(pairCount, 0);
        count_.assign(pairCount, 0);
        residueStamps_.assign(std::size_t(residues), 0);
        solvation_.assign(std::size_t(residues), 0.0);
        values_.reset();  // read under no other lists
    }
    carried_.resize(pairCount);
    nextStart_.resize(pairCount);
    laidOut_ = 0;
    moved_ = false;
    next_.reset();
    holds_ = true;
}

}  // namespace kestrelon
