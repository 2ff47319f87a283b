// The scoring run of one model: builds the engine, places side chains and writes the two result files.
#pragma once

#include <string>

#include "model/reconstructor.h"

namespace kestrelon {

class PXML;

// The fourteen run parameters of a command-line run, with the five strand
// weights as compiled (the strand-count rule is applied by runScoring).
RunParameters commandLineRunParameters();

// The second half of main: everything after the input file has been read.
// Writes inputPath + ".en" and inputPath + ".pdb" together: both are written in
// full to temporaries before either final name changes. A failure throws
// FatalError and leaves any earlier outputs as they were.
void runScoring(const PXML& input, const std::string& inputPath, const std::string& rotlibPath);

}  // namespace kestrelon
