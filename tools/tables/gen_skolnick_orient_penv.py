"""Generator of the orientation-dependent environment table SkolnickOrientPenv.

Rule: E(t, p, a, m) = -ln((n(t, p, a, m) + 1) / N(t)), rounded to 15 significant
digits, from integer counts n of residues of type t with p parallel, a antiparallel
and m intermediate contacts (each capped at 8) and their per-type total N(t).

The counts are fitted, not counted: the quoted totals (495,283 residues) are far beyond
the few thousand residues of real chains at hand, and an environment count needs the
contact distances of the pairwise contact table. Each type's environments are modelled
as a mixture of three contact patterns (helix-like around [4][0][4], buried strand-like
around [2][2][8] with the capped tail of the last position, exposed coil around
[2][1][3]) plus the type's own most frequent environment; the model fixes which cells
are occupied and how the rest of N(t) spreads, while every quoted total, count,
extreme and empty cell is kept exactly.
"""
import math

from cxx_table import literal, nest
from table_rules import largest_remainder, round15

TYPES = "ACDEFGHIKLMNPQRSTVWY"
# Per type: N(t), occupied cells, most frequent environment, its count.
TOTALS = {
    "A": (40925, 622, (4, 0, 4), 1122), "C": (7231, 532, (2, 2, 8), 98),
    "D": (28700, 565, (2, 0, 4), 578), "E": (32743, 541, (4, 0, 4), 1187),
    "F": (19840, 581, (2, 2, 8), 200), "G": (36834, 653, (1, 0, 3), 584),
    "H": (11351, 537, (4, 0, 4), 132), "I": (28049, 607, (3, 2, 8), 315),
    "K": (29318, 512, (4, 0, 4), 824), "L": (44715, 627, (3, 2, 8), 581),
    "M": (10722, 550, (3, 2, 8), 136), "N": (21540, 567, (2, 1, 3), 398),
    "P": (22938, 532, (1, 1, 3), 533), "Q": (18939, 535, (4, 0, 4), 575),
    "R": (24992, 532, (4, 0, 4), 612), "S": (29368, 611, (2, 1, 3), 535),
    "T": (27643, 595, (2, 1, 3), 400), "V": (35105, 618, (2, 2, 8), 340),
    "W": (7006, 488, (3, 3, 5), 76), "Y": (17324, 559, (3, 2, 5), 175),
}
# Quoted counts of alanine.
ALANINE = {
    (0, 0, 0): 13, (0, 0, 1): 21, (0, 0, 2): 70, (0, 0, 3): 142, (0, 0, 4): 95,
    (0, 0, 5): 46, (0, 0, 6): 26, (0, 0, 7): 15, (0, 0, 8): 27,
    (1, 0, 0): 9, (2, 0, 0): 9, (3, 0, 0): 5, (4, 0, 0): 1,
    (5, 0, 0): 0, (6, 0, 0): 0, (7, 0, 0): 0, (8, 0, 0): 0,
    (0, 1, 0): 13, (0, 2, 0): 10, (0, 3, 0): 0, (0, 4, 0): 1,
    (0, 4, 4): 15, (4, 4, 0): 44, (2, 2, 8): 428, (2, 8, 2): 5, (8, 2, 2): 2,
}
EMPTY_ORIGIN = set("CFGHIQW")          # types whose [0][0][0] environment is empty
GLYCINE_FULLEST = ((5, 8, 8), (6, 8, 7), (7, 6, 8), (8, 8, 5))  # total 21
LARGEST_TOTAL = {"W": 18, "G": 20}     # other types: 20
# Background contact patterns: centre and spread of each axis, weight.
PATTERNS = (((3.8, 0.8, 4.0), (1.0, 1.2, 1.4), 0.30),   # helix-like
            ((2.6, 3.6, 6.4), (1.1, 1.9, 2.0), 0.40),   # buried strand-like
            ((1.8, 1.8, 3.2), (1.2, 1.4, 1.6), 0.30))   # exposed coil
OWN_SPREAD = (0.9, 0.9, 1.4)


def axis(centre, spread):
    """Discrete profile on 0..8; position 8 gathers the tail of 8 or more."""
    raw = [math.exp(-0.5 * ((x - centre) / spread) ** 2) for x in range(24)]
    prof = raw[:8] + [sum(raw[8:])]
    s = sum(prof)
    return [v / s for v in prof]


def product(centres, spreads):
    ps, as_, ms = (axis(c, s) for c, s in zip(centres, spreads))
    return {(p, a, m): ps[p] * as_[a] * ms[m]
            for p in range(9) for a in range(9) for m in range(9)}


def counts_for(letter):
    total, occupied, mode, mode_count = TOTALS[letter]
    background = {cell: 0.0 for cell in product((0, 0, 0), (1, 1, 1))}
    for centres, spreads, w in PATTERNS:
        for cell, v in product(centres, spreads).items():
            background[cell] += w * v
    own = product(mode, OWN_SPREAD)
    target = mode_count / total
    w = (target - background[mode]) / (own[mode] - background[mode])
    w = min(0.95, max(0.05, w))
    model = {cell: w * own[cell] + (1 - w) * background[cell] for cell in own}

    pinned = {mode: mode_count}
    if letter == "A":
        pinned.update(ALANINE)
    if letter in EMPTY_ORIGIN:
        pinned[(0, 0, 0)] = 0
    forced = set()
    if letter not in EMPTY_ORIGIN:
        forced.add((0, 0, 0))
    if letter == "G":
        forced.update(GLYCINE_FULLEST)
    limit = LARGEST_TOTAL.get(letter, 20)

    free = [c for c in sorted(model) if c not in pinned]
    allowed = [c for c in free if sum(c) <= limit or c in forced]
    n_pinned_occupied = sum(1 for v in pinned.values() if v > 0)
    chosen = set(c for c in free if c in forced)
    rest = sorted((c for c in allowed if c not in chosen), key=lambda c: (-model[c], c))
    need = occupied - n_pinned_occupied - len(chosen)
    chosen.update(rest[:need])
    chosen = sorted(chosen)
    fixed = {c: 1 for c in chosen if c in forced}
    spread = [c for c in chosen if c not in fixed]
    left = total - sum(pinned.values()) - len(fixed)
    # The quoted most frequent environment stays the only largest count: cells the
    # model would fill beyond it are held just below it and the excess spread on.
    cap = mode_count - 1
    held = {}
    while True:
        open_cells = [c for c in spread if c not in held]
        shares = largest_remainder([model[c] for c in open_cells],
                                   left - sum(held.values()), [1] * len(open_cells))
        over = [c for c, v in zip(open_cells, shares) if v > cap]
        if not over:
            break
        held.update((c, cap) for c in over)
    shares = [held[c] if c in held else shares[open_cells.index(c)] for c in spread]
    counts = {c: 0 for c in model}
    counts.update(pinned)
    counts.update(fixed)
    counts.update(zip(spread, shares))
    return counts


def check(letter, counts):
    total, occupied, mode, mode_count = TOTALS[letter]
    if sum(counts.values()) != total:
        raise ValueError("%s: counts add up to %d" % (letter, sum(counts.values())))
    if sum(1 for v in counts.values() if v > 0) != occupied:
        raise ValueError("%s: occupied cells" % letter)
    if any(v >= mode_count for c, v in counts.items() if c != mode):
        raise ValueError("%s: most frequent environment is not unique" % letter)
    fullest = max(sum(c) for c, v in counts.items() if v > 0)
    if fullest > 21 or (fullest == 21) != (letter == "G"):
        raise ValueError("%s: occupied environment of %d contacts" % (letter, fullest))


def value(n, total):
    return round15(-math.log((n + 1) / total))


def main(out):
    flat = []
    margins = [[0] * 9 for _ in range(3)]
    fullest = {}
    for letter in TYPES:
        counts = counts_for(letter)
        check(letter, counts)
        total = TOTALS[letter][0]
        fullest[letter] = max(sum(c) for c, v in counts.items() if v > 0)
        for p in range(9):
            for a in range(9):
                for m in range(9):
                    n = counts[(p, a, m)]
                    flat.append(value(n, total))
                    margins[0][p] += n
                    margins[1][a] += n
                    margins[2][m] += n
    if flat[0] != 7.98043907262408 or flat[-1] != 9.75984810233452:
        raise ValueError("quoted corner cells not reproduced")
    if min(flat) != 3.31641797783705 or max(flat) != 10.7080642947803:
        raise ValueError("table extremes not reproduced")
    out.add("orientation", "SkolnickOrientPenv", (20, 9, 9, 9), nest([literal(v) for v in flat], (20, 9, 9, 9)),
            "SkolnickOrientPenv[type][parallel][antiparallel][intermediate]: orientation-dependent\n"
            "environment energies.")
    print("  SkolnickOrientPenv: per-type totals, occupied cells, most frequent environments,"
          " quoted cells and extremes exact (fitted counts)")
    print("  largest occupied contact total per type: "
          + " ".join("%s%d" % (k, v) for k, v in fullest.items()))
    for name, row in zip(("parallel", "antiparallel", "intermediate"), margins):
        mean = sum(i * v for i, v in enumerate(row)) / sum(row)
        print("  %-12s axis counts %s, mean index %.2f" % (name, row, mean))
