// Distance maps of the reduced model (global, local and range refreshes, backups) and neighbour counts.
#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"

namespace kestrelon {

namespace {

constexpr double kBackboneRefreshCA = 6.5;  // backbone pairs farther apart keep their old entries
// Maps the four BackbonePairMap atoms (N, CA, C, CB) to their coordinate slots, in that order.
constexpr int kBackboneSlots[BackbonePairMap::kAtoms] = {Reconstructor::N, Reconstructor::CA, Reconstructor::C,
                                                         Reconstructor::CB};

// Visits R(first, last): rows first..L-1 (first clamped to 0), columns 0..last below the row.
template <class F>
void forRange(int L, int first, int last, F&& f) {
    // Example: L = 5, first = 3, last = 1 visits (3,0), (3,1), (4,0), (4,1), the pairs with i ≥
    // first and j ≤ last below the diagonal. A negative last visits nothing.
    for (int i = std::max(first, 0); i < L; ++i)
        for (int j = 0; j <= last && j < i; ++j) f(i, j);
}

void copyPairBlock(const BackbonePairMap& from, PairBlockMap<double>& to, int i, int j) {
    // Reads through block, so stored blocks and snapshot distances are copied alike.
    const BackbonePairMap::Block v = from.block(i, j);
    for (int a = 0; a < BackbonePairMap::kAtoms; ++a)
        for (int b = 0; b < BackbonePairMap::kAtoms; ++b)
            to(i, a, j, b) = v[static_cast<std::size_t>(a * BackbonePairMap::kAtoms + b)];
}

void copyPairBlock(const PairBlockMap<double>& from, BackbonePairMap& to, int i, int j) {
    BackbonePairMap::Block v;
    for (int a = 0; a < BackbonePairMap::kAtoms; ++a)
        for (int b = 0; b < BackbonePairMap::kAtoms; ++b)
            v[static_cast<std::size_t>(a * BackbonePairMap::kAtoms + b)] = from(i, a, j, b);
    // setBlock drops the stored block when the values match the snapshot's, so restoring unmoved
    // pairs adds nothing to the store.
    to.setBlock(i, j, v);
}

// The backups exist for the operations that save a map and put it back (moves and searches);
// a scoring run never makes one, so each is allocated on its first save or restore. Read
// before any save it holds zeros, as one allocated with the model would.
template <class Map>
Map& allocated(Map& backup, int size) {
    // The map is recreated whenever its size differs, which discards earlier contents; at the same
    // size, whatever an earlier save left is kept.
    if (backup.size() != size) backup = Map(size);
    return backup;
}

// The atom in one slot of every residue, [size][3].
std::vector<double> slotSnapshot(const Grid3<double>& coords, int size, int slot) {
    std::vector<double> atoms;
    atoms.reserve(static_cast<std::size_t>(size) * 3);
    for (int i = 0; i < size; ++i)
        for (int k = 0; k < 3; ++k) atoms.push_back(coords(i, slot, k));
    return atoms;
}

}  // namespace

void Reconstructor::localGenerateDM_CA(int i, int j) {
    // The larger index becomes the row, because the maps hold only pairs with j < i.
    const int p = std::max(i, j), q = std::min(i, j);
    dmapCA.set(p, q, calcDistanceVO(exp_coords(p, CA), exp_coords(q, CA)));
}

void Reconstructor::localGenerateDM_CB(int i, int j) {
    const int p = std::max(i, j), q = std::min(i, j);
    dmapCB.set(p, q, calcDistanceVO(exp_coords(p, CB), exp_coords(q, CB)));
}

void Reconstructor::localGenerateDM_CT(int i, int j) {
    const int p = std::max(i, j), q = std::min(i, j);
    dmapCT.set(p, q, calcDistanceVO(exp_coords(p, CT), exp_coords(q, CT)));
}

void Reconstructor::localGenerateDM_All(int i, int j) {
    const int p = std::max(i, j), q = std::min(i, j);
    if (p == q) return;  // the diagonal block does not exist
    BackbonePairMap::Block v;
    for (int a = 0; a < BackbonePairMap::kAtoms; ++a)
        for (int b = 0; b < BackbonePairMap::kAtoms; ++b)
            v[static_cast<std::size_t>(a * BackbonePairMap::kAtoms + b)] =
                calcDistanceVO(exp_coords(p, kBackboneSlots[a]), exp_coords(q, kBackboneSlots[b]));
    dmapAll.setBlock(p, q, v);
}

// Every entry is the distance between these atoms, worked out where it is read.
void Reconstructor::globalGenerateDM_CA() { dmapCA.setAll(slotSnapshot(exp_coords, size, CA)); }

void Reconstructor::globalGenerateDM_CB() { dmapCB.setAll(slotSnapshot(exp_coords, size, CB)); }

void Reconstructor::globalGenerateDM_CT() { dmapCT.setAll(slotSnapshot(exp_coords, size, CT)); }

// Every block is the distances between these atoms, worked out where it is read.
void Reconstructor::globalGenerateDM_All() {
    // Packed as [size][4][3] in kBackboneSlots order, the layout setAll expects.
    std::vector<double> atoms(static_cast<std::size_t>(size) * BackbonePairMap::kAtoms * 3);
    double* out = atoms.data();
    for (int i = 0; i < size; ++i)
        for (int a = 0; a < BackbonePairMap::kAtoms; ++a)
            for (int k = 0; k < 3; ++k) *out++ = exp_coords(i, kBackboneSlots[a], k);
    dmapAll.setAll(std::move(atoms));
}

void Reconstructor::modifyDM_CA(int first, int last) {
    // Recomputes every pair of R(first, last) from exp_coords; entries outside the range keep
    // their values.
    forRange(size, first, last, [this](int i, int j) { localGenerateDM_CA(i, j); });
}

void Reconstructor::modifyDM_CB(int first, int last) {
    forRange(size, first, last, [this](int i, int j) { localGenerateDM_CB(i, j); });
}

void Reconstructor::modifyDM_CT(int first, int last) {
    forRange(size, first, last, [this](int i, int j) { localGenerateDM_CT(i, j); });
}

// Reads dmapCA, so the CA map of the range must already be refreshed.
void Reconstructor::modifyDM_All(int first, int last) {
    forRange(size, first, last, [this](int i, int j) {
        // The CA map decides which pairs are refreshed. A pair whose CA atoms are 7.0 apart keeps
        // the block it had before, as the BackbonePairMap header describes.
        if (dmapCA(i, j) < kBackboneRefreshCA) localGenerateDM_All(i, j);
    });
}

void Reconstructor::backupDmapCACur2Backup(int first, int last) {
    // Saves and restores cover only R(first, last); backup entries outside the range keep whatever
    // they already held.
    SingleAtomMap& backup = allocated(dmapCABackup, size);
    forRange(size, first, last, [&](int i, int j) { backup.set(i, j, dmapCA(i, j)); });
}
void Reconstructor::restoreDmapCABackup2Cur(int first, int last) {
    const SingleAtomMap& backup = allocated(dmapCABackup, size);
    forRange(size, first, last, [&](int i, int j) { dmapCA.set(i, j, backup(i, j)); });
}
void Reconstructor::backupDmapCBCur2Backup(int first, int last) {
    SingleAtomMap& backup = allocated(dmapCBBackup, size);
    forRange(size, first, last, [&](int i, int j) { backup.set(i, j, dmapCB(i, j)); });
}
void Reconstructor::restoreDmapCBBackup2Cur(int first, int last) {
    const SingleAtomMap& backup = allocated(dmapCBBackup, size);
    forRange(size, first, last, [&](int i, int j) { dmapCB.set(i, j, backup(i, j)); });
}
void Reconstructor::backupDmapCTCur2Backup(int first, int last) {
    SingleAtomMap& backup = allocated(dmapCTBackup, size);
    forRange(size, first, last, [&](int i, int j) { backup.set(i, j, dmapCT(i, j)); });
}
void Reconstructor::restoreDmapCTBackup2Cur(int first, int last) {
    const SingleAtomMap& backup = allocated(dmapCTBackup, size);
    forRange(size, first, last, [&](int i, int j) { dmapCT.set(i, j, backup(i, j)); });
}

PairBlockMap<double>& Reconstructor::dmapAllBackupAllocated() { return allocated(dmapAllBackup, size); }

void Reconstructor::backupDmapAllCur2Backup(int first, int last) {
    PairBlockMap<double>& backup = dmapAllBackupAllocated();
    forRange(size, first, last, [&](int i, int j) { copyPairBlock(dmapAll, backup, i, j); });
}
void Reconstructor::restoreDmapAllBackup2Cur(int first, int last) {
    const PairBlockMap<double>& backup = dmapAllBackupAllocated();
    forRange(size, first, last, [&](int i, int j) { copyPairBlock(backup, dmapAll, i, j); });
}
void Reconstructor::repairDmapAllCur2Temp(int first, int last) {
    // Uses the same dmapAllBackup as backupDmapAllCur2Backup, so within its range it overwrites
    // what a backup saved there. copyDmapAllTemp2Cur likewise reads the same cells as
    // restoreDmapAllBackup2Cur.
    PairBlockMap<double>& backup = dmapAllBackupAllocated();
    forRange(size, first, last, [&](int i, int j) { copyPairBlock(dmapAll, backup, i, j); });
}
void Reconstructor::copyDmapAllTemp2Cur(int first, int last) {
    const PairBlockMap<double>& backup = dmapAllBackupAllocated();
    forRange(size, first, last, [&](int i, int j) { copyPairBlock(backup, dmapAll, i, j); });
}

void Reconstructor::countNeighborsAll_CB(double cut) {
    // The counts are cleared first. Each pair strictly below cut then adds one to both residues,
    // so the counts sum to twice the number of close pairs.
    std::fill(neighborsCB.begin(), neighborsCB.end(), 0);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < i; ++j)
            if (dmapCB(i, j) < cut) {
                ++neighborsCB[static_cast<std::size_t>(i)];
                ++neighborsCB[static_cast<std::size_t>(j)];
            }
}

void Reconstructor::countNeighborsAll_CT(double cut) {
    // Reads dmapCT, so the counts reflect the CT map as of its last refresh.
    std::fill(neighborsCT.begin(), neighborsCT.end(), 0);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < i; ++j)
            if (dmapCT(i, j) < cut) {
                ++neighborsCT[static_cast<std::size_t>(i)];
                ++neighborsCT[static_cast<std::size_t>(j)];
            }
}

int Reconstructor::countNeighbors_CT(int i, double cut) const {
    int n = 0;
    // Works from exp_coords directly, not from dmapCT, so the count reflects the current
    // coordinates even where the map is stale. The residue itself is excluded.
    for (int j = 0; j < size; ++j)
        if (j != i && calcDistanceVO(exp_coords(i, CT), exp_coords(j, CT)) < cut) ++n;
    return n;
}

int Reconstructor::countNeighbors_CB(int i, double cut) const {
    int n = 0, front = 0;
    double axis[3];
    // axis points from CA to CB of residue i. A neighbour counts as in front when its CB lies on
    // the CB side of the plane through CA perpendicular to axis.
    for (int k = 0; k < 3; ++k) axis[k] = exp_coords(i, CB, k) - exp_coords(i, CA, k);
    for (int j = 0; j < size; ++j) {
        // Written as a negated test, so a NaN distance is skipped too.
        if (j == i || !(calcDistanceVO(exp_coords(i, CB), exp_coords(j, CB)) < cut)) continue;
        ++n;
        double toJ[3];
        for (int k = 0; k < 3; ++k) toJ[k] = exp_coords(j, CB, k) - exp_coords(i, CA, k);
        if (dotProduct(axis, toJ) > 0.0) ++front;
    }
    // front is only printed, one line on standard output per call; the return value is the total
    // count n.
    std::cout << "buried test " << i << "\t" << n << "\t" << front << std::endl;
    return n;
}

double Reconstructor::coordinationNumberCB() const {
    int sum = 0;
    for (int n : neighborsCB) sum += n;
    // Mean count per residue; every close pair adds two, so L = 4 with one close pair gives 2 / 4
    // = 0.5. Uses the counts from the last countNeighborsAll_CB.
    return static_cast<double>(sum) / static_cast<double>(size);
}

double Reconstructor::coordinationNumberCT() const {
    int sum = 0;
    for (int n : neighborsCT) sum += n;
    // The same mean, taken over the CT counts from the last countNeighborsAll_CT.
    return static_cast<double>(sum) / static_cast<double>(size);
}

}  // namespace kestrelon
