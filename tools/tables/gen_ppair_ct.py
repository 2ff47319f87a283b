"""Centroid-distance pair energies Ppair_CT[class][type i][type j] (stored with types + 1).

Rule: E_k(a, b) = -ln( P(k | a, b) * P(k) / (P(k | a) * P(k | b)) ) over five classes of
the centroid distance (< 5, < 7, < 10, < 12, else, in A), with the given class shares
P(k) and per-type shares P(k | a). The pair shares P(k | a, b) come from pair counts on
real X-ray chains (structures.py: one chain per distinct protein, pairs at least 9
apart in sequence, side-chain centroids built as the engine builds them, glycine's at
its CB):

  r_k(a, b) = (n_k(a, b) + beta_k) / (e_k(a, b) + beta_k)

is the observed over the expected count of the pair in class k, the expectation taken
from the counts' own type-only shares, so a thin count shrinks towards r = 1 (the
type-only expectation). Then P(k | a, b) = w_k r_k / Z with w_k = P(k|a) P(k|b) / P(k)
and Z = sum_k w_k r_k, so E_k = -ln(r_k / Z) and the rule's normalisation holds.

Given rows and cells are kept exactly; the class extremes stay at their stated pairs
(other cells are kept strictly inside them); the last class is recomputed from the four
nearer ones by the rule's last-class formula, so every pair stays normalised; a like
pair whose last-class value would not be positive has its four nearer classes lowered
together until it is (like pairs associate at short range). Five decimals; no zero cell;
no cell smaller in magnitude than the stated smallest one.
"""
import math

from cxx_table import fmt, require
import structures

LETTERS = structures.RESIDUE_LETTERS
BOUNDS = (5.0, 7.0, 10.0, 12.0)
MIN_SEPARATION = 9
# Pseudo-counts per class: a tighter prior where true effects are small (the farther
# classes), so the counting noise of a few dozen chains does not pass for signal.
BETA_BY_CLASS = (8.0, 25.0, 100.0, 400.0, 2000.0)

CLASS_SHARES = ("0.00326", "0.00857", "0.01969", "0.02673", "0.94177")
TYPE_SHARES = {
    "A": ("0.00383", "0.00777", "0.02162", "0.02735", "0.93943"),
    "C": ("0.00622", "0.01256", "0.02978", "0.03617", "0.91527"),
    "D": ("0.00208", "0.00556", "0.01451", "0.02039", "0.95747"),
    "E": ("0.00200", "0.00504", "0.01289", "0.01916", "0.96091"),
    "F": ("0.00442", "0.01173", "0.02453", "0.03261", "0.92671"),
    "G": ("0.00267", "0.00807", "0.02031", "0.02587", "0.94308"),
    "H": ("0.00337", "0.00840", "0.01971", "0.02683", "0.94169"),
    "I": ("0.00440", "0.01266", "0.02540", "0.03499", "0.92255"),
    "K": ("0.00200", "0.00534", "0.01267", "0.01879", "0.96121"),
    "L": ("0.00429", "0.01208", "0.02353", "0.03311", "0.92698"),
    "M": ("0.00419", "0.01050", "0.02191", "0.03064", "0.93275"),
    "N": ("0.00238", "0.00678", "0.01628", "0.02259", "0.95198"),
    "P": ("0.00224", "0.00755", "0.01678", "0.02335", "0.95007"),
    "Q": ("0.00240", "0.00624", "0.01518", "0.02175", "0.95443"),
    "R": ("0.00261", "0.00725", "0.01518", "0.02183", "0.95312"),
    "S": ("0.00290", "0.00730", "0.01909", "0.02528", "0.94544"),
    "T": ("0.00290", "0.00812", "0.01953", "0.02638", "0.94307"),
    "V": ("0.00450", "0.01144", "0.02542", "0.03387", "0.92477"),
    "W": ("0.00429", "0.01003", "0.02296", "0.02958", "0.93314"),
    "Y": ("0.00432", "0.01039", "0.02252", "0.02957", "0.93320"),
}
GIVEN_ROWS = {
    ("A", "A"): ("-0.13571", "-0.02226", "-0.06711", "-0.01427", "0.00347"),
    ("C", "C"): ("-1.79243", "-0.35421", "-0.17110", "-0.03752", "0.10838"),
    ("C", "K"): ("0.73178", "0.30183", "0.10403", "0.08814", "-0.01873"),
    ("D", "K"): ("-0.90014", "-0.83773", "-0.28130", "-0.05616", "0.01640"),
    ("E", "K"): ("-0.92364", "-0.84899", "-0.32208", "-0.09281", "0.01791"),
    ("I", "I"): ("-0.31702", "-0.38531", "-0.12746", "-0.03438", "0.02696"),
    ("Y", "Y"): ("-0.01669", "0.00158", "-0.03925", "-0.05834", "0.00498"),
}
# Class 0, C with each type A..Y.
GIVEN_ROW_C_CLASS0 = (
    "0.23079 -1.79243 0.53024 0.66360 0.09641 0.20423 0.24383 0.12534 0.73178 0.10747 "
    "0.04462 0.32481 -0.04477 0.25200 0.49103 0.11283 0.27539 0.09778 0.09401 0.16464"
).split()
# Single given cells (class, type, type): the class extremes and the smallest magnitude.
GIVEN_CELLS = {
    (1, "D", "L"): "0.67107",
    (2, "H", "H"): "-0.36006",
    (2, "I", "R"): "0.19111",
    (3, "K", "K"): "-0.12343",
    (3, "I", "W"): "0.09042",
    (3, "I", "K"): "0.00004",
    (4, "T", "T"): "0.00185",
}
# Per class: (smallest value, its pair), (largest value, its pair).
CLASS_EXTREMES = (
    (("-1.79243", "CC"), ("0.73178", "CK")),
    (("-0.84899", "EK"), ("0.67107", "DL")),
    (("-0.36006", "HH"), ("0.19111", "IR")),
    (("-0.12343", "KK"), ("0.09042", "IW")),
    (("-0.01873", "CK"), ("0.10838", "CC")),
)
SMALLEST_MAGNITUDE = 0.00004
LAST_CLASS_BAND = 0.05  # every last-class cell but C with C lies strictly within +-0.05
LIKE_PAIR_FLOOR = 0.00185  # the smallest like pair of the last class (T with T)


def distance_class(d):
    for k, bound in enumerate(BOUNDS):
        if d < bound:
            return k
    return 4


def count_pairs(chains):
    n = [[[0] * 5 for _ in range(20)] for _ in range(20)]
    for chain in chains:
        res = chain.residues
        for i, j in structures.pairs(chain, MIN_SEPARATION):
            a, b = res[i].type, res[j].type
            k = distance_class(structures.distance(res[i].centroid, res[j].centroid))
            lo, hi = min(a, b), max(a, b)
            n[hi][lo][k] += 1
    return n


def observed_ratios(n):
    """r_k(a, b) for a >= b: observed over type-only expected counts, shrunk by BETA_BY_CLASS."""
    per_type = [[0] * 5 for _ in range(20)]
    total = [0] * 5
    for a in range(20):
        for b in range(a + 1):
            for k in range(5):
                per_type[a][k] += n[a][b][k]
                per_type[b][k] += n[a][b][k]
                total[k] += n[a][b][k]
    p_class = [t / sum(total) for t in total]
    p_type = [[c / sum(row) for c in row] for row in per_type]
    r = {}
    for a in range(20):
        for b in range(a + 1):
            w = [p_type[a][k] * p_type[b][k] / p_class[k] for k in range(5)]
            pairs_ab = sum(n[a][b])
            expected = [pairs_ab * w[k] / sum(w) for k in range(5)]
            r[(a, b)] = [(n[a][b][k] + BETA_BY_CLASS[k]) / (expected[k] + BETA_BY_CLASS[k]) for k in range(5)]
    return r, p_class


def weights(a, b):
    pa = [float(x) for x in TYPE_SHARES[LETTERS[a]]]
    pb = [float(x) for x in TYPE_SHARES[LETTERS[b]]]
    pk = [float(x) for x in CLASS_SHARES]
    return [pa[k] * pb[k] / pk[k] for k in range(5)]


def last_class(a, b, near):
    w = weights(a, b)
    s = sum(w[k] * math.exp(-near[k]) for k in range(4))
    require(s < 1.0, "Ppair_CT: nearer classes leave no share for the last class")
    return -math.log((1.0 - s) / w[4])


def normalisation(a, b, values):
    w = weights(a, b)
    return sum(w[k] * math.exp(-values[k]) for k in range(5))


def round5(x):
    return float(fmt(x, 5))


def keep_magnitude(x):
    """Five decimals, never zero and never below the stated smallest magnitude."""
    x = round5(x)
    if abs(x) <= SMALLEST_MAGNITUDE:
        x = 0.00005 if x >= 0 else -0.00005
    return x


def fit_nearer_classes(near, free, w, last):
    """Moves the free nearer classes together so that the pair is normalised with the
    last class at `last` (to the precision of five decimals)."""
    target = 1.0 - w[4] * math.exp(-last)
    for _ in range(60):
        s = sum(w[k] * math.exp(-near[k]) for k in range(4))
        fixed = sum(w[k] * math.exp(-near[k]) for k in range(4) if k not in free)
        if abs(s - target) < 1e-12 or not free:
            break
        delta = -math.log((target - fixed) / (s - fixed))
        if abs(delta) < 5e-6:
            break
        for k in free:
            near[k] = keep_magnitude(near[k] + delta)


def build_table(r):
    lo = [float(e[0][0]) for e in CLASS_EXTREMES]
    hi = [float(e[1][0]) for e in CLASS_EXTREMES]
    given = {}
    for (x, y), row in GIVEN_ROWS.items():
        a, b = sorted((LETTERS.index(x), LETTERS.index(y)), reverse=True)
        for k in range(5):
            given[(k, a, b)] = float(row[k])
    c = LETTERS.index("C")
    for t, v in enumerate(GIVEN_ROW_C_CLASS0):
        given[(0, max(c, t), min(c, t))] = float(v)
    for (k, x, y), v in GIVEN_CELLS.items():
        a, b = sorted((LETTERS.index(x), LETTERS.index(y)), reverse=True)
        given[(k, a, b)] = float(v)

    table = {}
    for a in range(20):
        for b in range(a + 1):
            w = weights(a, b)
            ratios = r[(a, b)]
            z = sum(w[k] * ratios[k] for k in range(5))
            raw = [-math.log(ratios[k] / z) for k in range(5)]
            near = []
            for k in range(4):
                if (k, a, b) in given:
                    near.append(given[(k, a, b)])
                else:
                    v = min(max(raw[k], lo[k] + 0.00001), hi[k] - 0.00001)
                    near.append(keep_magnitude(v))
            free = [k for k in range(4) if (k, a, b) not in given]
            if (4, a, b) in given:
                last = given[(4, a, b)]
                fit_nearer_classes(near, free, w, last)
            else:
                last = last_class(a, b, near)
                if a == b and last <= LIKE_PAIR_FLOOR and free:
                    last = LIKE_PAIR_FLOOR + 0.0001
                    fit_nearer_classes(near, free, w, last)
                elif abs(round5(last)) <= SMALLEST_MAGNITUDE and free:
                    last = 0.00005 if last >= 0 else -0.00005
                    fit_nearer_classes(near, free, w, last)
                else:
                    last = keep_magnitude(last)
            for k in range(4):
                table[(k, a, b)] = near[k]
            table[(4, a, b)] = last
    return table, given


def check(table, given):
    for key, v in given.items():
        require(table[key] == v, "Ppair_CT given cell %r" % (key,))
    for k, ((vmin, pmin), (vmax, pmax)) in enumerate(CLASS_EXTREMES):
        cells = {(a, b): table[(k, a, b)] for a in range(20) for b in range(a + 1)}
        amin = tuple(sorted((LETTERS.index(pmin[0]), LETTERS.index(pmin[1])), reverse=True))
        amax = tuple(sorted((LETTERS.index(pmax[0]), LETTERS.index(pmax[1])), reverse=True))
        require(cells[amin] == float(vmin) and cells[amax] == float(vmax), "Ppair_CT extremes %d" % k)
        for ab, v in cells.items():
            require(ab == amin or v > float(vmin), "Ppair_CT class %d minimum at %r" % (k, ab))
            require(ab == amax or v < float(vmax), "Ppair_CT class %d maximum at %r" % (k, ab))
    for key, v in table.items():
        require(v != 0.0, "Ppair_CT zero cell %r" % (key,))
        require(abs(v) >= SMALLEST_MAGNITUDE, "Ppair_CT magnitude %r" % (key,))
        require(abs(v) > SMALLEST_MAGNITUDE or key == (3, 8, 7), "Ppair_CT smallest magnitude %r" % (key,))
    cc = LETTERS.index("C")
    for a in range(20):
        require(table[(4, a, a)] > 0, "Ppair_CT like pair %s in the last class" % LETTERS[a])
        for b in range(a + 1):
            if (a, b) != (cc, cc):
                require(abs(table[(4, a, b)]) < LAST_CLASS_BAND, "Ppair_CT last class band %r" % ((a, b),))
            total = normalisation(a, b, [table[(k, a, b)] for k in range(5)])
            require(0.99989 <= total <= 1.00002, "Ppair_CT normalisation %r: %f" % ((a, b), total))


def report(table):
    lines = []
    stated = ((0.229, 177, 15), (0.180, 211, 17), (0.076, 195, 19), (0.028, 191, 19), (0.006, 204, 0))
    means = []
    for k in range(5):
        full = [table[(k, max(a, b), min(a, b))] for a in range(20) for b in range(20)]
        mean = sum(abs(v) for v in full) / 400
        means.append(mean)
        neg = sum(v < 0 for v in full)
        neg_like = sum(table[(k, a, a)] < 0 for a in range(20))
        lines.append("  class %d: mean |E| %.3f (stated %.3f), negative cells %d (stated %d), "
                     "negative like pairs %d (stated %d)" % (k, mean, stated[k][0], neg, stated[k][1],
                                                            neg_like, stated[k][2]))
    require(all(means[k] > means[k + 1] for k in range(4)), "Ppair_CT mean magnitude must fall by class")
    full4 = [table[(4, max(a, b), min(a, b))] for a in range(20) for b in range(20)]
    lines.append("  last class: %d of 400 cells within +-0.01 (stated 319)" % sum(abs(v) < 0.01 for v in full4))
    for k, stated_opp in zip(range(4), (170, 180, 185, 151)):
        opp = sum((table[(k, a, b)] > 0) != (table[(4, a, b)] > 0) for a in range(20) for b in range(a + 1))
        lines.append("  class %d: %d of 210 pairs of opposite sign to the last class (stated %d)" % (k, opp, stated_opp))
    print("\n".join(lines))


def main(out):
    chains = structures.load_chains()
    n = count_pairs(chains)
    r, p_class = observed_ratios(n)
    print("  counted on %s; class shares %s" % (structures.summary(chains),
                                               " ".join("%.5f" % p for p in p_class)))
    table, given = build_table(r)
    check(table, given)
    report(table)
    nested = [[[fmt(table[(k, max(a, b), min(a, b))], 5) for b in range(20)] for a in range(20)]
              for k in range(5)]
    out.add("centroid_pair", "Ppair_CT", (5, 20, 20), nested,
            "Ppair_CT[centroid distance class][type i][type j] (the store adds 1 to both type indices).\n"
            "Classes: < 5, < 7, < 10, < 12, else (A). Symmetric; five decimals.")
