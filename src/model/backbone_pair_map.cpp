// The backbone pair map: snapshot distances computed where read, plus the blocks written since.
#include "model/backbone_pair_map.h"

#include <utility>

#include "geometry/vec_operations.h"
#include "same_bits.h"

namespace kestrelon {

// Takes ownership of an [n][4][3] atom array. Every stored block is dropped because each pair now
// reads back as distances between the new snapshot's atoms.
void BackbonePairMap::setAll(std::vector<double> atoms) {
    assert(atoms.size() == static_cast<std::size_t>(n_) * kAtoms * 3);
    atoms_ = std::move(atoms);
    fromSnapshot_ = true;
    stored_.clear();
}

// After this no distance is computed: every unstored entry reads as v, and the snapshot's memory
// is released.
void BackbonePairMap::fill(double v) {
    atoms_ = std::vector<double>();
    fromSnapshot_ = false;
    fill_ = v;
    stored_.clear();
}

double BackbonePairMap::baseValue(int i, int a, int j, int b) const {
    if (!fromSnapshot_) return fill_;
    // Offset of atom a of residue i in the snapshot. For i = 2, a = 1 it is (2·4 + 1)·3 = 27.
    const std::size_t p = (static_cast<std::size_t>(i) * kAtoms + static_cast<std::size_t>(a)) * 3;
    const std::size_t q = (static_cast<std::size_t>(j) * kAtoms + static_cast<std::size_t>(b)) * 3;
    return calcDistanceVO(atoms_.data() + p, atoms_.data() + q);
}

BackbonePairMap::Block BackbonePairMap::baseBlock(int i, int j) const {
    Block out;
    for (int a = 0; a < kAtoms; ++a)
        for (int b = 0; b < kAtoms; ++b) out[static_cast<std::size_t>(a * kAtoms + b)] = baseValue(i, a, j, b);
    return out;
}

BackbonePairMap::Block BackbonePairMap::block(int i, int j) const {
    // A stored block takes precedence over the snapshot. The emptiness test skips the hash lookup
    // in a scoring run, which stores none.
    if (!stored_.empty()) {
        const auto it = stored_.find(key(i, j));
        if (it != stored_.end()) return it->second;
    }
    assert(i >= 0 && i < n_ && j >= 0 && j < i);
    return baseBlock(i, j);
}

void BackbonePairMap::setBlock(int i, int j, const Block& values) {
    const std::uint64_t k = key(i, j);
    // Bit patterns, not ==: a block equal to the snapshot's is one that reads back the same.
    const Block base = baseBlock(i, j);
    // Matching the base removes any earlier stored block for the pair, so writing snapshot values
    // back shrinks the store.
    if (sameBits(base, values))
        stored_.erase(k);
    else
        stored_[k] = values;
}

double BackbonePairMap::operator()(int i, int a, int j, int b) const {
    assert(a >= 0 && a < kAtoms && b >= 0 && b < kAtoms);
    if (!stored_.empty()) {
        const auto it = stored_.find(key(i, j));
        if (it != stored_.end()) return it->second[static_cast<std::size_t>(a * kAtoms + b)];
    }
    assert(i >= 0 && i < n_ && j >= 0 && j < i);
    return baseValue(i, a, j, b);
}

double& BackbonePairMap::operator()(int i, int a, int j, int b) {
    assert(a >= 0 && a < kAtoms && b >= 0 && b < kAtoms);
    const std::uint64_t k = key(i, j);
    auto it = stored_.find(k);
    // The whole block is stored before the reference is handed out, even if the caller never
    // changes the entry, so storedBlocks grows by one for each new pair touched.
    if (it == stored_.end()) it = stored_.emplace(k, baseBlock(i, j)).first;
    return it->second[static_cast<std::size_t>(a * kAtoms + b)];
}

const std::vector<double> BackbonePairMap::values() const {
    PairBlockMap<double> dense = *this;
    return std::move(dense.values());
}

BackbonePairMap::operator PairBlockMap<double>() const {
    PairBlockMap<double> dense(n_);
    // Only pairs with j < i are copied. Each goes through block, so stored blocks and snapshot
    // distances land in the dense map alike.
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < i; ++j) {
            const Block v = block(i, j);
            for (int a = 0; a < kAtoms; ++a)
                for (int b = 0; b < kAtoms; ++b) dense(i, a, j, b) = v[static_cast<std::size_t>(a * kAtoms + b)];
        }
    return dense;
}

}  // namespace kestrelon
