// The scoring run of one model: builds the engine, places side chains and writes the two result files.
#pragma once

#include <string>

namespace kestrelon {

class PXML;
class Reconstructor;

// The steps of a run before side-chain placement: the input backbone into the working
// and best sets, phi/psi, the CB distance map and the CB neighbour counts.
void prepareForPlacement(Reconstructor& engine, const PXML& input);

// The second half of main: everything after the input file has been read.
// Writes inputPath + ".en" and inputPath + ".pdb" together: both are written in
// full to temporaries before either final name changes. An output name the file
// system cannot hold is refused before any work. A failure throws FatalError and
// leaves any earlier outputs as they were.
void runScoring(const PXML& input, const std::string& inputPath, const std::string& rotlibPath);

}  // namespace kestrelon
