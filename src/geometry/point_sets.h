// Free helpers of the point-set operations: point distance and the point-set sampler's
// normal deviates (drawn from the C library's rand, with one process-wide cache).
#pragma once

namespace kestrelon {

// Euclidean distance of two 3-vectors.
double Distance(const double* a, const double* b);

// Normal deviate by the polar method. Every second call returns the deviate cached by
// the call before, scaled by its own mean and sd. This cache is separate from the
// engine's sampler.
double gaussian(double mean, double sd);

// Clears the cached deviate, so that a caller (a test) starts from a known state.
void resetPointSetGaussian();

}  // namespace kestrelon
