// Test helper: CA atoms of real chains read from PDB files into point sets.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/pstruct.h"
#include "support/files.h"

namespace kestrelon::testing {

// CA coordinates of the ATOM records of one model (0: a file without MODEL records or
// its first model), in file order. Empty when the file cannot be read.
inline std::vector<double> readCaCoordinates(const std::string& path, int model = 0) {
    std::istringstream in(testing_support::slurp(path));
    std::vector<double> xyz;
    std::string line;
    int current = 0;
    bool seenModel = false;
    while (std::getline(in, line)) {
        if (line.rfind("MODEL", 0) == 0) {
            std::istringstream(line.substr(5)) >> current;
            seenModel = true;
            continue;
        }
        const bool wanted = model == 0 ? (!seenModel || current == 1) : current == model;
        if (!wanted || line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
        if (line.compare(12, 4, " CA ") != 0) continue;
        for (int k = 0; k < 3; ++k) xyz.push_back(std::stod(line.substr(30 + 8 * k, 8)));
    }
    return xyz;
}

inline std::unique_ptr<PStruct> pointSetFrom(const std::vector<double>& xyz) {
    auto set = std::make_unique<PStruct>(static_cast<int>(xyz.size() / 3));
    set->xyz = xyz;
    return set;
}

inline std::unique_ptr<PStruct> copyOf(const PStruct& source) {
    return std::make_unique<PStruct>(source, 0, source.n - 1);
}

}  // namespace kestrelon::testing
