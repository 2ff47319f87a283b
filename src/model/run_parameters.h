// Run parameters: the contact cut-off and separations and the term weights, with the values a
// command-line run uses as their defaults, and the neighbour range of the burial counts.
#pragma once

namespace kestrelon {

// Å: residues whose CB atoms (centroids) lie closer than this are neighbours. The burial
// that the accessibility, environment and packing terms read is this count, so every
// refresh of the counts uses this one range.
inline constexpr double kNeighbourRange = 10.0;

struct RunParameters {
    double contactCutoff = 12.0;  // Å: the CA distance that tells a contact from none
    double weightMapFP = 0.0;
    double weightMapFN = 2.5;
    int maxContactSep = 25;  // sequence separations of the contact-map terms, both ends included
    int minContactSep = 1;
    double weightSteric = 30.0;
    double weightPair = 60.0;
    double weightEnv = 60.0;
    // The five strand weights: strand pairing needs a partner, so they are switched off when the
    // model has fewer than two strands.
    double weightStrandHydrogen = 1.5;
    double weightStrandPairR = 1.0;
    double weightStrandPairPhiTheta = 1.0;
    double weightStrandPairHb = 1.0;
    double weightStrandPairSigma = 1.0;
    double weightSSandSA = 2.0;

    void switchOffStrandWeights() {
        weightStrandHydrogen = 0.0;
        weightStrandPairR = 0.0;
        weightStrandPairPhiTheta = 0.0;
        weightStrandPairHb = 0.0;
        weightStrandPairSigma = 0.0;
    }
};

}  // namespace kestrelon
