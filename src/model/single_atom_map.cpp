// The single-atom distance map: snapshot distances computed where read, plus the row prefixes written since.
#include "model/single_atom_map.h"

#include <utility>

#include "same_bits.h"

namespace kestrelon {

void SingleAtomMap::setAll(std::vector<double> atoms) {
    assert(atoms.size() == static_cast<std::size_t>(n_) * 3);
    atoms_ = std::move(atoms);
    fromSnapshot_ = true;
    stored_ = std::vector<std::vector<double>>();
}

void SingleAtomMap::fill(double v) {
    atoms_ = std::vector<double>();
    fromSnapshot_ = false;
    fill_ = v;
    stored_ = std::vector<std::vector<double>>();
}

void SingleAtomMap::set(int i, int j, double value) {
    assert(i >= 0 && i < n_ && j >= 0 && j <= i);
    const std::size_t column = static_cast<std::size_t>(j);
    if (!stored_.empty() && column < stored_[static_cast<std::size_t>(i)].size()) {
        stored_[static_cast<std::size_t>(i)][column] = value;
        return;
    }
    // Bit patterns, not ==: a value equal to the base one reads back the same (and a NaN is kept).
    const double base = baseValue(i, j);
    if (sameBits(base, value)) return;
    if (stored_.empty()) stored_.resize(static_cast<std::size_t>(n_));
    std::vector<double>& row = stored_[static_cast<std::size_t>(i)];
    for (int k = static_cast<int>(row.size()); k < j; ++k) row.push_back(baseValue(i, k));
    row.push_back(value);
}

std::size_t SingleAtomMap::storedEntries() const {
    std::size_t n = 0;
    for (const std::vector<double>& row : stored_) n += row.size();
    return n;
}

std::vector<double> SingleAtomMap::values() const {
    LowerTriangle<double> dense = *this;
    return std::move(dense.values());
}

SingleAtomMap::operator LowerTriangle<double>() const {
    LowerTriangle<double> dense(n_);
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j <= i; ++j) dense(i, j) = (*this)(i, j);
    return dense;
}

}  // namespace kestrelon
