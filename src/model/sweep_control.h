// Stop rule of the rotamer sweeps: repeat until a sweep returns exactly the energy of the one before.
#pragma once

namespace kestrelon {

constexpr int kMaxRotamerSweeps = 15;

// Runs sweep() until it returns exactly the previous sweep's energy (a NaN equals nothing) or
// kMaxRotamerSweeps sweeps are done; saveBest() is called after the first sweep and after every
// sweep strictly below all earlier ones. Returns the number of sweeps.
template <class Sweep, class SaveBest>
int runRotamerSweeps(Sweep&& sweep, SaveBest&& saveBest) {
    double energy = -1.0;
    double previous = 10000.0;
    double lowest = 0.0;
    int sweeps = 0;
    while (!(energy == previous) && sweeps < kMaxRotamerSweeps) {
        previous = energy;
        energy = sweep();
        ++sweeps;
        if (sweeps == 1 || energy < lowest) {
            lowest = energy;
            saveBest();
        }
    }
    return sweeps;
}

}  // namespace kestrelon
