// The predicted contact map of a chain in one byte a cell, in the layout the input file gave it.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kestrelon {

// Cell (i, j) is 1 for a predicted contact, 0 for none and -1 when there is no map. A file gives
// either the whole L × L square (read as given, not mirrored) or its lower triangle with the
// diagonal (read in either order); no map stores no cells. Copies share their cells, so the
// reader and the engine hold one map; a write through a reference first gives the written copy
// cells of its own.
class ContactMap {
public:
    ContactMap() = default;  // no map
    // No map (every cell -1) for a chain of `length` residues.
    explicit ContactMap(int length) : length_(length) {}
    // Row-major L × L values (tests and tools); empty means no map. Throws std::invalid_argument
    // when the count is not a square or a value is not -1, 0 or 1.
    ContactMap(const std::vector<int>& rowMajor);  // NOLINT: implicit, as the plain form of a map
    // The file's characters with whitespace removed: '1' is a contact, anything else none.
    // Exactly L × L characters are the square; any other count is the triangle row by row,
    // with missing cells read as no contact and cells past it ignored.
    static ContactMap fromText(int length, std::string cells);

    bool present() const { return layout_ != Layout::None; }
    // True when both hold the same cells (a copy that has not been written to).
    bool sharesCellsWith(const ContactMap& other) const { return cells_ != nullptr && cells_ == other.cells_; }
    int length() const { return length_; }

    int operator()(int i, int j) const {
        switch (layout_) {
            case Layout::Square:
                return static_cast<signed char>((*cells_)[squareIndex(i, j)]);
            case Layout::Lower:
                return static_cast<signed char>((*cells_)[lowerIndex(i, j)]);
            case Layout::None:
                break;
        }
        assert(i >= 0 && i < length_ && j >= 0 && j < length_);
        return -1;
    }
    // A writable cell (tests and tools): in a square only (i, j) itself, in a triangle the one
    // cell of (i, j) and (j, i); without a map, one of -1 cells is made first. Holds the value
    // as a char: assign -1, 0 or 1.
    char& operator()(int i, int j);

    // Every cell of a present map of `length` residues set to `value` (tests).
    static ContactMap filled(int length, int value);
    // The L × L values, row-major.
    std::vector<int> rowMajor() const;

private:
    enum class Layout { None, Square, Lower };
    std::size_t squareIndex(int i, int j) const {
        assert(i >= 0 && i < length_ && j >= 0 && j < length_);
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(length_) + static_cast<std::size_t>(j);
    }
    std::size_t lowerIndex(int i, int j) const {
        assert(i >= 0 && i < length_ && j >= 0 && j < length_);
        const auto p = static_cast<std::size_t>(i > j ? i : j), q = static_cast<std::size_t>(i > j ? j : i);
        return p * (p + 1) / 2 + q;
    }

    int length_ = 0;
    Layout layout_ = Layout::None;
    std::shared_ptr<std::string> cells_;  // one value a char
};

}  // namespace kestrelon
