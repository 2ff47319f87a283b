"""Close-approach distances by residue pair and environment energies by neighbour count.

close_approach: the lower triangle with its diagonal, as given (row: the type with the
larger index, column: the smaller).

Penv_energy: per type, energies for neighbour counts 1..40. Each row keeps its given
flat ends (a low plateau from count 1, a high plateau up to count 40) and its given
minimum and maximum at their given first columns; between these anchors the curve
runs smoothly and monotonically (a half-cosine step from one anchor to the next,
zero slope at each anchor), so hydrophobic types fall towards many neighbours and
charged types rise, as the anchors say. Row A is given in full and kept as given.
"""
import math

from cxx_table import fmt, require

LETTERS = "ACDEFGHIKLMNPQRSTVWY"

CLOSE_APPROACH = (
    "2.65",
    "4.06 2.69",
    "4.79 4.31 3.4",
    "4.56 4.53 4.96 3.52",
    "4.95 4.45 4.74 4.21 3.72",
    "4.03 4.5 4.28 3.78 4.2 1.81",
    "4.33 3.76 4.56 4.21 4.86 3.85 3.52",
    "4.87 4.04 4.31 4.4 4.3 4.05 4.43 3.37",
    "4.06 4.4 4.41 4.27 4.9 4.68 4.82 4.04 3.53",
    "4.29 4.85 4.72 4.17 4.78 3.85 3.96 4.98 4.74 3.62",
    "3.86 4.81 4.4 4.4 4.91 4.13 4.44 4.73 4.45 4.37 3.62",
    "4.9 4.52 4.88 4.89 4.63 3.7 4.34 3.62 4.3 4.43 3.94 3.15",
    "4.66 4.94 4.37 4.04 3.96 4.04 4.75 4.34 4.88 4.8 4.15 4.61 3.56",
    "3.62 4.33 4.41 4.56 4.24 4.17 4.66 4.85 4.89 3.84 4.78 4.83 4.1 3.53",
    "4.57 4.39 3.81 3.95 3.94 3.12 4.76 4.26 4.11 4.47 4.4 4.01 4.08 3.64 3.26",
    "4.68 5.0 4.55 4.32 3.98 3.58 3.91 4.39 3.98 4.48 4.32 4.54 4.48 3.86 4.37 2.91",
    "4.45 3.59 3.9 4.0 3.74 4.03 4.18 3.61 4.09 4.5 3.57 4.75 4.54 4.0 4.63 4.99 3.17",
    "3.82 3.86 4.11 4.25 4.94 4.35 4.93 4.39 4.42 4.83 4.62 4.27 4.55 4.96 4.69 4.74 4.51 3.44",
    "4.23 4.6 3.81 4.11 4.36 4.19 3.96 4.87 4.1 4.07 4.02 4.39 4.87 4.35 4.2 3.92 4.87 3.94 3.42",
    "3.94 3.49 3.81 4.75 4.49 4.11 4.72 4.67 4.67 4.36 4.35 4.3 4.29 4.99 4.17 4.89 4.69 3.98 4.19 3.63",
)

# type: last column of the low plateau, its value, first column of the high plateau,
# its value, (minimum, its first column), (maximum, its first column)
PENV_ENERGY_SHAPE = {
    "A": (5, "0.7895", 36, "-0.8207", ("-0.8207", 36), ("0.89", 6)),
    "C": (8, "1.6892", 34, "-0.486", ("-0.7815", 32), ("1.9186", 9)),
    "D": (4, "0.1714", 31, "0.6388", ("-0.6085", 7), ("0.8513", 28)),
    "E": (3, "-0.801", 32, "1.1492", ("-1.0243", 6), ("1.2457", 30)),
    "F": (5, "0.6512", 35, "0.3859", ("-0.5415", 25), ("1.2595", 9)),
    "G": (6, "0.904", 37, "-1.5031", ("-1.5031", 37), ("0.904", 1)),
    "H": (5, "-0.107", 33, "0.0938", ("-0.1931", 18), ("0.2179", 7)),
    "I": (5, "0.965", 34, "0.1376", ("-0.5818", 26), ("1.4056", 7)),
    "K": (3, "-0.9806", 31, "2.0815", ("-1.0972", 5), ("2.0815", 31)),
    "L": (4, "0.4926", 34, "0.5061", ("-0.5308", 25), ("1.1472", 9)),
    "M": (4, "-0.4017", 32, "0.0556", ("-0.4944", 29), ("0.8022", 9)),
    "N": (4, "0.0696", 31, "0.5348", ("-0.5045", 7), ("0.5369", 26)),
    "P": (5, "0.5092", 34, "0.6481", ("-0.2978", 14), ("0.6481", 34)),
    "Q": (4, "-0.6318", 31, "0.8771", ("-0.6318", 1), ("0.8771", 31)),
    "R": (3, "-0.9497", 31, "1.205", ("-0.9497", 1), ("1.3275", 29)),
    "S": (4, "0.4247", 35, "-0.2771", ("-0.2771", 35), ("0.4247", 1)),
    "T": (5, "0.4832", 34, "-0.3161", ("-0.3161", 34), ("0.4832", 1)),
    "V": (5, "0.9433", 34, "-0.3072", ("-0.5431", 28), ("1.2476", 7)),
    "W": (7, "0.7399", 32, "0.4088", ("-0.5704", 22), ("1.1414", 9)),
    "Y": (6, "0.7893", 32, "0.5996", ("-0.4726", 21), ("0.8508", 9)),
}

PENV_ENERGY_ROW_A = (
    "0.7895 0.7895 0.7895 0.7895 0.7895 0.89 0.7714 0.5847 0.4103 0.2816 0.2036 0.1656 "
    "0.1516 0.1456 0.1351 0.1133 0.0783 0.0326 -0.0183 -0.0682 -0.1113 -0.1439 -0.1649 "
    "-0.1767 -0.1843 -0.1951 -0.2169 -0.2568 -0.3191 -0.4037 -0.5052 -0.6129 -0.7114 "
    "-0.7845 -0.8204 -0.8207 -0.8207 -0.8207 -0.8207 -0.8207"
).split()


def penv_energy_row(letter):
    lo_end, lo, hi_start, hi, (vmin, cmin), (vmax, cmax) = PENV_ENERGY_SHAPE[letter]
    anchors = {lo_end: float(lo), hi_start: float(hi)}
    for value, col in ((vmin, cmin), (vmax, cmax)):
        if lo_end < col < hi_start:
            anchors[col] = float(value)
    cols = sorted(anchors)
    row = {}
    for c in range(1, lo_end + 1):
        row[c] = float(lo)
    for c in range(hi_start, 41):
        row[c] = float(hi)
    for a, b in zip(cols, cols[1:]):
        for c in range(a + 1, b):
            t = (c - a) / (b - a)
            ease = (1.0 - math.cos(math.pi * t)) / 2.0
            row[c] = anchors[a] + (anchors[b] - anchors[a]) * ease
        row[b] = anchors[b]
    return [fmt(row[c], 4) for c in range(1, 41)]


def check_penv_energy_row(letter, texts):
    lo_end, lo, hi_start, hi, (vmin, cmin), (vmax, cmax) = PENV_ENERGY_SHAPE[letter]
    v = [float(x) for x in texts]
    tag = "Penv_energy row " + letter
    require(all(v[c - 1] == float(lo) for c in range(1, lo_end + 1)) and v[lo_end] != float(lo),
            tag + ": low plateau")
    require(all(v[c - 1] == float(hi) for c in range(hi_start, 41)) and v[hi_start - 2] != float(hi),
            tag + ": high plateau")
    require(min(v) == float(vmin) and v.index(min(v)) + 1 == cmin, tag + ": minimum")
    require(max(v) == float(vmax) and v.index(max(v)) + 1 == cmax, tag + ": maximum")
    require(all(-1.5031 <= x <= 2.0815 for x in v), tag + ": range")


def main(out):
    rows = [r.split() for r in CLOSE_APPROACH]
    for i, r in enumerate(rows):
        require(len(r) == i + 1, "close_approach triangle")
        vals = [float(x) for x in r]
        require(1.81 <= min(vals) and max(vals) <= 5.0, "close_approach range")
        require(all(3.12 <= x for x in vals[:-1]), "close_approach off-diagonal range")
    out.add("environment", "close_approach", (20, 20), rows,
            "close_approach[larger type][smaller type] in A: the lower triangle with its diagonal;\n"
            "the cells above the diagonal stay 0.", triangle=True)

    table = []
    for letter in LETTERS:
        texts = list(PENV_ENERGY_ROW_A) if letter == "A" else penv_energy_row(letter)
        check_penv_energy_row(letter, texts)
        table.append(texts)
    flat = [float(x) for r in table for x in r]
    require(min(flat) == -1.5031 and max(flat) == 2.0815, "Penv_energy extremes")
    out.add("environment", "Penv_energy", (20, 40), table,
            "Penv_energy[type][neighbour count - 1] for counts 1..40 (column 0 of the store is unused).")
