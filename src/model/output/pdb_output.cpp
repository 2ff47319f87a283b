// PDB output of the rebuilt model and the coordinate dumps of the reduced and all-atom sets.
#include <cmath>
#include <string>

#include "error.h"
#include "model/output/output_lines.h"
#include "model/reconstructor.h"
#include "output_file.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// Reduced-model labels by coordinate slot: N, CA, C, O, H, CB, centroid.
constexpr const char* reducedLabels[Reconstructor::kCoordSlots] = {"N", "CA", "C", "O", "H", "CB", "S"};

// Slots of the reduced backbone group of outputDataSC: the CB is left out
// there because the placed side chain brings its own.
constexpr int reducedBackboneWithCentroid[] = {0, 1, 2, 3, 4, 6};

// All-atom slot k >= 3 of a side chain holds template slot k - 3.
constexpr int templateToAllAtomOffset = 3;
// First template slot of a side chain proper (after N and CA).
constexpr int firstSideChainTemplateSlot = 2;

// Open-failure text shared by the three dumps; unlike createPDBfile's message, it does not name
// the path.
const std::string dumpOpenFailure = "Could not open output file\n";

// Residues are reported 1-based, so index 0 fails as "residue 1", matching the residue numbers of
// the ATOM lines.
void requireFinite(const double* xyz, int residue) {
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
        fail("Atom coordinates of residue " + std::to_string(residue + 1) +
                 " are not finite numbers; no PDB file written.\n",
             Stream::Err, 1);
    }
}

const char* outputResidueName(const Reconstructor& rc, int i) {
    // The letter is cast to unsigned char before subtracting 'A', so a byte above 127 never
    // becomes a negative index; 'C' gives 2.
    return rc.aaNames.aa123(static_cast<unsigned char>(rc.sequence[static_cast<std::size_t>(i)]) - 'A');
}

void requireFiniteEnergy(double energy) {
    if (!std::isfinite(energy)) {
        fail("Total energy is not a finite number; no PDB file written.\n", Stream::Err, 1);
    }
}

// The energy is checked before anything is written, so a non-finite energy fails with no REMARK
// line written.
void writeRemark(std::ostream& os, double energy) {
    requireFiniteEnergy(energy);
    writeEnergyRemark(os, energy);
}

void writeAllAtomLines(std::ostream& os, const Reconstructor& rc) {
    const SideChains& sc = *rc.sideChains;
    for (int i = 0; i < rc.size; ++i) {
        // aa2indexOrAlanine reports an illegal letter again on each write, but still returns
        // alanine's type.
        const int t = rc.aa2indexOrAlanine(i);
        const char* name = outputResidueName(rc, i);
        // Each residue gives refAtomCount[t] + 3 all-atom slots, numbered i + 1 in the file.
        for (int s = 0; s < sc.refAtomCount[t] + templateToAllAtomOffset; ++s) {
            const double* xyz = sc.allAtom(i, s);
            requireFinite(xyz, i);
            writeAtomLine(os, i + 1, sc.atomNames[t][s], name, xyz);
        }
    }
}

}  // namespace

// Walks the same atoms as writeAllAtomLines, so every line writeAtomLine would reject is found
// before a file is opened.
void Reconstructor::requirePdbWritable(double energy) const {
    requireFiniteEnergy(energy);
    const SideChains& sc = *sideChains;
    for (int i = 0; i < size; ++i) {
        // aaIndex already holds alanine for an illegal letter; aa2index would report
        // the letter once more.
        const int t = aaIndex[static_cast<std::size_t>(i)];
        const char* name = outputResidueName(*this, i);
        for (int s = 0; s < sc.refAtomCount[t] + templateToAllAtomOffset; ++s) {
            const double* xyz = sc.allAtom(i, s);
            requireFinite(xyz, i);
            // The atom name is viewed as exactly four characters, the width writeAtomLine uses.
            const std::string problem = atomLineProblem(i + 1, std::string_view(sc.atomNames[t][s], 4), name, xyz);
            if (!problem.empty()) fail(problem, Stream::Err, 1);
        }
    }
}

void Reconstructor::writePdbLines(std::ostream& os, double energy) const {
    // No column check happens here: writeAtomLine throws mid-stream on a bad line, so callers run
    // requirePdbWritable first.
    writeRemark(os, energy);
    writeAllAtomLines(os, *this);
}

void Reconstructor::createPDBfile(const std::string& path, double energy) {
    requirePdbWritable(energy);
    OutputFile out(path, "Could not open output file: " + path + "\n");
    writePdbLines(out.stream(), energy);
    // Commit comes only after every line is written, so a fatal error leaves the target path
    // untouched.
    out.commit();
}

void Reconstructor::outputDataSC_All(const std::string& name, double energy) {
    OutputFile out(name + ".pdb", dumpOpenFailure);
    // Only a positive flag recomputes here, while the other two dumps recompute for any non-zero
    // flag, negative included.
    if (outputFlag > 0) energy = globalCalcCostBbone();
    writeRemark(out.stream(), energy);
    writeAllAtomLines(out.stream(), *this);
    out.commit();
}

void Reconstructor::outputDataSC(const std::string& name, double energy) {
    OutputFile out(name + ".pdb", dumpOpenFailure);
    // The dumps run no column check before opening, so a bad line throws before commit.
    if (outputFlag != 0) energy = globalCalcCostBbone();
    writeRemark(out.stream(), energy);
    const SideChains& sc = *sideChains;
    for (int i = 0; i < size; ++i) {
        const int t = aa2indexOrAlanine(i);
        const char* resName = outputResidueName(*this, i);
        // Slot 5 (CB) is skipped because the placed side chain supplies its own.
        for (int slot : reducedBackboneWithCentroid) {
            const double* xyz = exp_coords(i, slot);
            requireFinite(xyz, i);
            writeReducedAtomLine(out.stream(), i + 1, reducedLabels[slot], resName, xyz);
        }
        // Template slots from 2 upwards are named by all-atom slot s + 3; for example, template
        // slot 2 takes the name at all-atom index 5.
        for (int s = firstSideChainTemplateSlot; s < sc.refAtomCount[t]; ++s) {
            const double* xyz = sc.expSC(i, s);
            requireFinite(xyz, i);
            writeAtomLine(out.stream(), i + 1, sc.atomNames[t][s + templateToAllAtomOffset], resName, xyz);
        }
    }
    out.commit();
}

void Reconstructor::outputDataBB(const std::string& name, double energy) {
    OutputFile out(name + ".pdb", dumpOpenFailure);
    if (outputFlag != 0) energy = globalCalcCostBbone();
    writeRemark(out.stream(), energy);
    for (int i = 0; i < size; ++i) {
        const char* resName = outputResidueName(*this, i);
        // All seven slots are written, including H and the centroid, each with its reduced label.
        for (int slot = 0; slot < kCoordSlots; ++slot) {
            const double* xyz = exp_coords(i, slot);
            requireFinite(xyz, i);
            writeReducedAtomLine(out.stream(), i + 1, reducedLabels[slot], resName, xyz);
        }
    }
    out.commit();
}

}  // namespace kestrelon
