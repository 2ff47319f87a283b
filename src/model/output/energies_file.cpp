// The energies file of a run, and the two result files committed together.
#include "error.h"
#include "model/energy_columns.h"
#include "model/output/output_lines.h"
#include "model/reconstructor.h"
#include "output_file.h"

namespace kestrelon {

double Reconstructor::createEnergiesFile(const std::string& path) {
    const EnergyColumns e = computeEnergyColumns();
    const double total = energyTotal(e);

    // A degenerate model the reader let through must not yield a result file
    // holding nan or inf: stop before anything is written.
    const int bad = firstNonFiniteColumn(e);
    if (bad >= 0) fail(nonFiniteEnergyText(bad, e[bad]), Stream::Err, 1);

    OutputFile out(path, "Could not open output file\n");
    writeEnergiesLine(out.stream(), e);
    out.commit();
    return total;
}

void Reconstructor::writeResultFiles(const std::string& energiesPath, const std::string& pdbPath) {
    const EnergyColumns e = computeEnergyColumns();
    const int bad = firstNonFiniteColumn(e);
    if (bad >= 0) fail(nonFiniteEnergyText(bad, e[bad]), Stream::Err, 1);
    const double total = energyTotal(e);
    // Everything that could stop the PDB half-way is found before either file exists.
    requirePdbWritable(total);

    OutputFile energies(energiesPath, "Could not open output file\n");
    writeEnergiesLine(energies.stream(), e);
    energies.finish();
    OutputFile pdb(pdbPath, "Could not open output file: " + pdbPath + "\n");
    writePdbLines(pdb.stream(), total);
    pdb.finish();
    // Energies file first, while other runs writing this pair wait: the two files come
    // from one run, save after a SIGKILL between the renames (new energies, earlier model).
    commitTogether(energies, pdb);
}

}  // namespace kestrelon
