# Prints every atom gemmi reads from a PDB file, one line each:
# serial, residue number, residue name, atom name, x, y, z (3 decimals).
#
# usage: pdb_numbers.py model.pdb
import sys

import gemmi

structure = gemmi.read_structure(sys.argv[1])
for chain in structure[0]:
    for residue in chain:
        for atom in residue:
            print(atom.serial, residue.seqid.num, residue.name, atom.name,
                  '%.3f %.3f %.3f' % (atom.pos.x, atom.pos.y, atom.pos.z))
