// The weights of the all-atom terms in every total that combines them: the side-chain energies the
// sweeps minimise and the four all-atom columns of the energies file apply the same values.
#pragma once

namespace kestrelon {

inline constexpr double kSolvationWeight = 20.0;
inline constexpr double kHydrogenBondWeight = 2.0;
inline constexpr double kChargeWeight = 10.0;
inline constexpr double kAttractWeight = 10.0;

}  // namespace kestrelon
