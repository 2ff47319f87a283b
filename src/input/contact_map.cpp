// The predicted contact map: the reader's two layouts, the plain row-major form and writes.
#include "input/contact_map.h"

#include <stdexcept>
#include <utility>

namespace kestrelon {

ContactMap::ContactMap(const std::vector<int>& rowMajor) {
    // An empty vector keeps the default no-map state of length 0.
    if (rowMajor.empty()) return;
    std::size_t n = 0;
    while (n * n < rowMajor.size()) ++n;
    if (n * n != rowMajor.size()) throw std::invalid_argument("ContactMap: the values are not L x L");
    std::string cells(rowMajor.size(), '\0');
    for (std::size_t k = 0; k < rowMajor.size(); ++k) {
        const int v = rowMajor[k];
        if (v < -1 || v > 1) throw std::invalid_argument("ContactMap: a value is not -1, 0 or 1");
        cells[k] = static_cast<char>(v);
    }
    length_ = static_cast<int>(n);
    layout_ = Layout::Square;
    cells_ = std::make_shared<std::string>(std::move(cells));
}

ContactMap ContactMap::fromText(int length, std::string cells) {
    ContactMap map(length);
    const auto L = static_cast<std::size_t>(length);
    // Cells become 1 or 0 in place before the layout is chosen by count.
    for (char& c : cells) c = c == '1' ? 1 : 0;
    if (cells.size() == L * L) {
        map.layout_ = Layout::Square;
    } else {
        // The triangle is padded with no-contact cells or cut to L(L+1)/2 cells; L = 9 gives 45.
        cells.resize(L * (L + 1) / 2, 0);
        map.layout_ = Layout::Lower;
    }
    map.cells_ = std::make_shared<std::string>(std::move(cells));
    return map;
}

ContactMap ContactMap::filled(int length, int value) {
    ContactMap map(length);
    const auto L = static_cast<std::size_t>(length);
    map.layout_ = Layout::Lower;
    map.cells_ = std::make_shared<std::string>(L * (L + 1) / 2, static_cast<char>(value));
    return map;
}

char& ContactMap::operator()(int i, int j) {
    // With no map there is no cell to hand out, so an all -1 triangle of this length is made
    // first.
    if (!present()) *this = filled(length_, -1);
    // A use count above 1 means another map holds these cells; cloning first keeps the write out
    // of that map.
    if (cells_.use_count() > 1) cells_ = std::make_shared<std::string>(*cells_);
    return (*cells_)[layout_ == Layout::Square ? squareIndex(i, j) : lowerIndex(i, j)];
}

std::vector<int> ContactMap::rowMajor() const {
    const auto L = static_cast<std::size_t>(length_);
    std::vector<int> out(L * L);
    for (int i = 0; i < length_; ++i)
        for (int j = 0; j < length_; ++j)
            out[static_cast<std::size_t>(i) * L + static_cast<std::size_t>(j)] = (*this)(i, j);
    return out;
}

}  // namespace kestrelon
