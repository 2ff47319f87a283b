#!/usr/bin/env python3
"""Converts a backbone-dependent rotamer library of 17 fields a line into kestrelon's
rotamer records of thirteen numbers.

Input lines: RES phi psi count r1 r2 r3 r4 prob chi1 chi2 chi3 chi4 sig1 sig2 sig3 sig4
(as in Debian's libball1.5-data, /usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib).
Output lines: type phi_bin psi_bin rank prob chi1 chi2 chi3 chi4 sig1 sig2 sig3 sig4, where
type is the index in the one-letter order A C D E F G H I K L M N P Q R S T V W Y, a bin is
(angle + 180) / 10 on the 10-degree grid, rank is the order of falling probability within
the bin (ties keep file order), and only ranks 0..9 are kept.

Usage: convert_bbdep.py INPUT OUTPUT
The output is written to a temporary file beside OUTPUT and renamed into place, so
concurrent runs never see a partial file.
"""
import os
import sys
import tempfile

ONE_LETTER_ORDER = "ACDEFGHIKLMNPQRSTVWY"
THREE_TO_ONE = {
    "ALA": "A", "CYS": "C", "ASP": "D", "GLU": "E", "PHE": "F", "GLY": "G", "HIS": "H",
    "ILE": "I", "LYS": "K", "LEU": "L", "MET": "M", "ASN": "N", "PRO": "P", "GLN": "Q",
    "ARG": "R", "SER": "S", "THR": "T", "VAL": "V", "TRP": "W", "TYR": "Y",
}
RANKS_KEPT = 10
FIELDS = 17


def angle_bin(text):
    angle = int(round(float(text)))
    if angle % 10 != 0 or not -180 <= angle <= 180:
        raise ValueError("angle %s is not on the 10-degree grid" % text)
    return (angle + 180) // 10


def convert(lines):
    """Yields output lines in input bin order."""
    bins = {}
    order = []
    for number, line in enumerate(lines, 1):
        fields = line.split()
        if not fields:
            continue
        if len(fields) != FIELDS:
            raise ValueError("line %d has %d fields, not %d" % (number, len(fields), FIELDS))
        letter = THREE_TO_ONE.get(fields[0])
        if letter is None:
            raise ValueError("line %d: unknown residue %s" % (number, fields[0]))
        key = (ONE_LETTER_ORDER.index(letter), angle_bin(fields[1]), angle_bin(fields[2]))
        if key not in bins:
            bins[key] = []
            order.append(key)
        bins[key].append((float(fields[8]), fields[8], fields[9:13], fields[13:17]))
    for key in order:
        ranked = sorted(bins[key], key=lambda record: -record[0])  # stable: ties keep order
        for rank, (_, probability, chis, sigmas) in enumerate(ranked[:RANKS_KEPT]):
            yield "%d %d %d %d %s %s %s\n" % (key + (rank, probability, " ".join(chis),
                                                      " ".join(sigmas)))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: convert_bbdep.py INPUT OUTPUT\n")
        return 2
    source, target = argv[1], argv[2]
    with open(source) as handle:
        lines = handle.readlines()
    directory = os.path.dirname(os.path.abspath(target))
    fd, temporary = tempfile.mkstemp(dir=directory, prefix=".rotlib-")
    try:
        os.chmod(temporary, 0o644)
        with os.fdopen(fd, "w") as out:
            out.writelines(convert(lines))
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
