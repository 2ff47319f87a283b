// libFuzzer target for the PXML reader: any input either reads into a consistent object or
// fails with the one fatal error type; nothing else may happen.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "error.h"
#include "input/pxml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ostream discard(nullptr);  // progress messages go nowhere
    try {
        const kestrelon::PXML p(text, discard);
        const std::size_t L = static_cast<std::size_t>(p.getLength());
        if (p.getLength() < 9) std::abort();
        if (p.getAminoAcids().size() < L || p.getSecondaryStructure().size() < L || p.getSolventAcc().size() < L)
            std::abort();
        if (p.getReadCoords_bbone().size() != 9 * L || p.getContactMap().size() != L * L ||
            p.getStrandPairs().size() != 2 * L)
            std::abort();
        for (double v : p.getReadCoords_bbone())
            if (!std::isfinite(v)) std::abort();
        const int first = p.getContactMap()[0];
        for (int v : p.getContactMap()) {
            if (v < -1 || v > 1) std::abort();
            if ((v == -1) != (first == -1)) std::abort();  // -1 only as a whole missing map
        }
        for (int v : p.getStrandPairs())
            if (v != -1) std::abort();
    } catch (const kestrelon::FatalError& e) {
        if (e.status() != 1 || e.text().empty()) std::abort();
    }
    return 0;
}
