"""Cumulative neighbour-count fractions Penv[type][count 0..50].

Penv[t][n] is the fraction of residues of type t with at most n neighbours. Each row is
anchored at its given points: 0 up to the column before its first non-zero column, the
given fractions at counts 10 and 20 (and, for A, at counts 3 to 5), and exactly 1 from
its given first column holding 1. Between anchors the row follows the shape of the same
distribution counted on real X-ray chains (structures.py: CB neighbours strictly within
10.0 A, CBs built as the engine builds them), rescaled piecewise so that it passes
through the anchors:

  F(n) = F(a) + (F(b) - F(a)) * (G(n) - G(a)) / (G(b) - G(a))   for anchors a < n < b,

G being the type's counted cumulative distribution, shrunk towards the all-type one by
PRIOR_WEIGHT residues where a type's counts are thin, and mixed with a little of a uniform
one (UNIFORM_SHARE) so that it rises at every count, also past the largest count seen.
So every row is non-decreasing and strictly increasing between its first non-zero
column and its first 1. Values to 15 significant digits.
"""
from cxx_table import fmt15, require
import structures

LETTERS = structures.RESIDUE_LETTERS
COUNTS = 51
UNIFORM_SHARE = 0.01
PRIOR_WEIGHT = 100.0  # residues' worth of the all-type distribution added to each type's counts

# type: first non-zero column, first column holding 1, value at 10, value at 20
PENV_ANCHORS = {
    "A": (3, 43, "0.0535785051914084", "0.506158357771261"),
    "C": (3, 42, "0.0176345796870857", "0.354547865287722"),
    "D": (3, 37, "0.101892450644069", "0.785673716972988"),
    "E": (3, 37, "0.100095825347888", "0.828618448462628"),
    "F": (3, 39, "0.0255483086073468", "0.469906390456558"),
    "G": (3, 43, "0.100797947131609", "0.609568335208099"),
    "H": (3, 37, "0.056941816461684", "0.622220908230842"),
    "I": (3, 41, "0.0223422126229902", "0.419054475641949"),
    "K": (3, 39, "0.088138782441084", "0.818031620734758"),
    "L": (3, 40, "0.0262974600275512", "0.476326094695621"),
    "M": (3, 41, "0.0463790153963125", "0.495406449977824"),
    "N": (3, 38, "0.0885243906150148", "0.722558656157755"),
    "P": (3, 40, "0.0912145382300523", "0.699184854062582"),
    "Q": (3, 37, "0.0729219972220192", "0.752101761824695"),
    "R": (3, 40, "0.059217908438061", "0.713953096947935"),
    "S": (3, 42, "0.087007829343016", "0.659548394417338"),
    "T": (3, 41, "0.0631540872920183", "0.635230286954425"),
    "V": (3, 41, "0.0259906182067808", "0.419663628389459"),
    "W": (3, 37, "0.0256481739615277", "0.493634420592882"),
    "Y": (4, 37, "0.0256012118916872", "0.505283090323802"),
}
# Row A begins with these columns 0..5.
PENV_ROW_A_START = ("0", "0", "0", "0.000206071173813109", "0.0010462074978204", "0.00206071173813109")


def counted_cdf(chains):
    counts = [[0] * COUNTS for _ in range(20)]
    for chain in chains:
        for r in chain.residues:
            counts[r.type][min(r.cb_neighbours, COUNTS - 1)] += 1
    overall = [sum(counts[t][n] for t in range(20)) for n in range(COUNTS)]
    everyone = sum(overall)
    cdfs = []
    for row in counts:
        total = sum(row)
        shrunk = [(c + PRIOR_WEIGHT * o / everyone) / (total + PRIOR_WEIGHT) for c, o in zip(row, overall)]
        p = [(1.0 - UNIFORM_SHARE) * c + UNIFORM_SHARE / COUNTS for c in shrunk]
        acc, cdf = 0.0, []
        for v in p:
            acc += v
            cdf.append(acc)
        cdfs.append(cdf)
    return cdfs


def penv_row(letter, g):
    first, one, at10, at20 = PENV_ANCHORS[letter]
    anchors = {first - 1: 0.0, 10: float(at10), 20: float(at20), one: 1.0}
    texts = {n: "0.0" for n in range(first)}
    texts.update({n: "1.0" for n in range(one, COUNTS)})
    texts[10] = at10
    texts[20] = at20
    if letter == "A":
        for n, v in enumerate(PENV_ROW_A_START):
            anchors[n] = float(v)
            texts[n] = v if "." in v else v + ".0"
    cols = sorted(anchors)
    for a, b in zip(cols, cols[1:]):
        for n in range(a + 1, b):
            f = anchors[a] + (anchors[b] - anchors[a]) * (g[n] - g[a]) / (g[b] - g[a])
            texts[n] = fmt15(f)
    return [texts[n] for n in range(COUNTS)]


def check_row(letter, texts):
    first, one, at10, at20 = PENV_ANCHORS[letter]
    v = [float(x) for x in texts]
    tag = "Penv row " + letter
    require(all(x == 0.0 for x in v[:first]) and v[first] > 0.0, tag + ": first non-zero column")
    require(all(x == 1.0 for x in v[one:]) and v[one - 1] < 1.0, tag + ": first column holding 1")
    require(all(v[n] < v[n + 1] for n in range(first - 1, one)), tag + ": rises between its ends")
    require(texts[10] == at10 and texts[20] == at20, tag + ": anchors")
    require(all(float("%.15g" % float(x)) == float(x) for x in texts), tag + ": 15 significant digits")


def main(out):
    chains = structures.load_chains()
    g = counted_cdf(chains)
    table = []
    for t, letter in enumerate(LETTERS):
        texts = penv_row(letter, g[t])
        check_row(letter, texts)
        table.append(texts)
    require(table[0][:6] == ["0.0", "0.0", "0.0"] + list(PENV_ROW_A_START[3:]), "Penv row A start")
    print("  shaped by CB neighbour counts on %s" % structures.summary(chains))
    out.add("environment", "Penv", (20, 51), table,
            "Penv[type][count 0..50]: cumulative fraction of residues with at most that many neighbours.")
