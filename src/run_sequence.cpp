// The scoring run of one model: builds the engine, places side chains and writes the two result files.
#include "run_sequence.h"

#include <iostream>

#include "input/pxml.h"

namespace kestrelon {

namespace {

constexpr int runOutputFlag = 0;   // the coordinate dumps stay quiet in a run
constexpr int engineSeed = 19;     // fixed, so the same input always gives the same files
constexpr double neighbourCutoff = 10.0;
constexpr int minimumStrandsForPairing = 2;

}  // namespace

RunParameters commandLineRunParameters() {
    RunParameters p;
    p.contactCutoff = 12.0;
    p.weightMapFP = 0.0;
    p.weightMapFN = 2.5;
    p.maxContactSep = 25;
    p.minContactSep = 1;
    p.weightSteric = 30.0;
    p.weightPair = 60.0;
    p.weightEnv = 60.0;
    p.weightStrandHydrogen = 1.5;
    p.weightStrandPairR = 1.0;
    p.weightStrandPairPhiTheta = 1.0;
    p.weightStrandPairHb = 1.0;
    p.weightStrandPairSigma = 1.0;
    p.weightSSandSA = 2.0;
    return p;
}

void runScoring(const PXML& input, const std::string& inputPath, const std::string& rotlibPath) {
    RunParameters params = commandLineRunParameters();
    Reconstructor engine(runOutputFlag, input, input.getLength(), engineSeed, params, inputPath, rotlibPath);

    // Strand pairing needs a partner: with fewer than two strands its five
    // weights are switched off.
    if (engine.getStrandCount() < minimumStrandsForPairing) {
        params.weightStrandHydrogen = 0.0;
        params.weightStrandPairR = 0.0;
        params.weightStrandPairPhiTheta = 0.0;
        params.weightStrandPairHb = 0.0;
        params.weightStrandPairSigma = 0.0;
        engine.setParameters(params, inputPath);
    }

    engine.copycoordsRead2Exp(input.getReadCoords_bbone().data());
    engine.copycoordsExp2Best();
    engine.calcPhiPsiExpAll();
    engine.copyExpPhiPsi2Best();
    engine.globalGenerateDM_CB();
    engine.countNeighborsAll_CB(neighbourCutoff);

    std::cout << "Predicting side-chain conformations using all-atom energy function..." << std::endl;
    engine.predictSideChains();
    std::cout << "Side-chain placement finished." << std::endl << std::endl;

    engine.writeResultFiles(inputPath + ".en", inputPath + ".pdb");
}

}  // namespace kestrelon
