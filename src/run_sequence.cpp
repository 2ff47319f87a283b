// The scoring run of one model: builds the engine, places side chains and writes the two result files.
#include "run_sequence.h"

#include <iostream>

#include "input/pxml.h"
#include "model/reconstructor.h"
#include "output_file.h"

namespace kestrelon {

namespace {

constexpr int runOutputFlag = 0;  // the coordinate dumps stay quiet in a run
constexpr int engineSeed = 19;    // fixed, so the same input always gives the same files
constexpr int minimumStrandsForPairing = 2;

}  // namespace

void prepareForPlacement(Reconstructor& engine, const PXML& input) {
    engine.copycoordsRead2Exp(input.getReadCoords_bbone().data());
    engine.copycoordsExp2Best();
    engine.calcPhiPsiExpAll();
    engine.copyExpPhiPsi2Best();
    engine.globalGenerateDM_CB();
    engine.countNeighborsAll_CB(kNeighbourRange);
}

void runScoring(const PXML& input, const std::string& inputPath, const std::string& rotlibPath) {
    // A name the file system cannot hold, or another user's file that a sticky directory
    // keeps, would only show at the commit, after all the work, and half-way through it.
    const std::string energiesPath = inputPath + ".en";
    const std::string pdbPath = inputPath + ".pdb";
    requireWritableOutputName(energiesPath);
    requireWritableOutputName(pdbPath);
    requireReplaceableOutput(energiesPath);
    requireReplaceableOutput(pdbPath);

    RunParameters params;  // a command-line run takes the defaults
    Reconstructor engine(runOutputFlag, input, input.getLength(), engineSeed, params, inputPath, rotlibPath);

    // Strand pairing needs a partner: with fewer than two strands its five
    // weights are switched off.
    if (engine.getStrandCount() < minimumStrandsForPairing) {
        params.switchOffStrandWeights();
        engine.setParameters(params, inputPath);
    }

    prepareForPlacement(engine, input);

    std::cout << "Predicting side-chain conformations using all-atom energy function..." << std::endl;
    engine.predictSideChains();
    std::cout << "Side-chain placement finished." << std::endl << std::endl;

    engine.writeResultFiles(energiesPath, pdbPath);
}

}  // namespace kestrelon
