"""Orientation-dependent pairwise contact table kolinski_pp[i][j][orientation][flag i][flag j][E, R].

No rule is stated for these values, so a smooth physical model is fitted to the given
entries, class by class (orientation 0 parallel, 1 intermediate, 2 antiparallel):

  E = mu[flags] + lam * (h_a + h_b) + kappa * q_a * q_b + nu * (f_a - f_b) * (h_a - h_b)
  R = rho[flags] + sig * (z_a + z_b) + tau * (f_a - f_b) * (z_a - z_b)

  h_a   contact propensity of type a on real chains (structures.py):
        -ln(mean centroid contacts of type a / mean over all types), a contact being
        another residue at least 3 apart whose built centroid lies within 6.5 A; so
        hydrophobic types attract and glycine, with no side chain, repels;
  q_a   charge: +1 K R, -1 D E, +0.5 H, else 0, so like charges repel and opposite ones
        attract;
  z_a   side-chain reach: the engine's CA-centroid distance (0 for glycine), so the
        contact distance grows with side-chain size;
  flags the local conformation flags; mu and rho depend on them symmetrically, and the
        nu and tau terms change sign when the residues are swapped with their flags,
        so every entry equals its swapped entry.

C with C, whose disulfide bonds no single-type scale captures, has a term of its own.
Parameters come from least squares on the given entries; the given entries are kept
exactly, every other value is rounded to one decimal and kept inside its class range,
strictly inside the stated global extremes, and each class range's end that no given
entry reaches is taken by the model's most extreme cell of that class.
"""
import math

from cxx_table import fmt, require
import structures

LETTERS = structures.RESIDUE_LETTERS
CONTACT_CUTOFF = 6.5
CONTACT_MIN_SEPARATION = 3
CHARGE = {"K": 1.0, "R": 1.0, "D": -1.0, "E": -1.0, "H": 0.5}
# Energy per unit product of charges: a fixed physical prior rather than a fitted value,
# since the one charged pair among the given entries cannot separate charge from the
# other terms.
CHARGE_REPULSION = 0.5
FLAGS = ((0, 0), (0, 1), (1, 0), (1, 1))

# Per orientation class: (E min, E max), (R min, R max).
E_RANGE = ((-1.6, 3.3), (-1.7, 2.0), (-2.6, 2.2))
R_RANGE = ((4.1, 6.9), (4.1, 7.1), (4.0, 7.3))

# (types i j, orientation, then E / R for flags 0,0  0,1  1,0  1,1)
ANCHORS = (
    ("AA", 0, ("0.6", "5.1"), ("1.4", "4.8"), ("1.4", "4.8"), ("0.5", "4.7")),
    ("AA", 1, ("0.3", "5.1"), ("0.9", "4.8"), ("0.9", "4.8"), ("0.4", "4.7")),
    ("AA", 2, ("0.0", "4.6"), ("0.0", "4.8"), ("0.0", "4.8"), ("0.9", "4.8")),
    ("CC", 0, ("-0.2", "4.7"), ("-1.2", "4.6"), ("-1.2", "4.6"), ("-0.8", "4.4")),
    ("CC", 1, ("-1.3", "4.4"), ("-1.7", "4.4"), ("-1.7", "4.4"), ("-1.4", "4.4")),
    ("CC", 2, ("-1.9", "4.1"), ("-2.6", "4.1"), ("-2.6", "4.1"), ("-2.4", "4.1")),
    ("GG", 0, ("3.3", "4.4"), ("3.3", "4.2"), ("3.3", "4.2"), ("2.6", "4.1")),
    ("GG", 1, ("2.0", "4.1"), ("2.0", "4.2"), ("2.0", "4.2"), ("1.5", "4.1")),
    ("GG", 2, ("1.5", "4.0"), ("1.2", "4.0"), ("1.2", "4.0"), ("1.0", "4.0")),
    ("LL", 0, ("-1.0", "5.6"), ("-0.4", "5.7"), ("-0.4", "5.7"), ("-1.3", "5.6")),
    ("LL", 1, ("-1.1", "6.1"), ("-0.9", "6.1"), ("-0.9", "6.1"), ("-0.8", "6.0")),
    ("LL", 2, ("-1.3", "6.0"), ("-1.3", "6.2"), ("-1.3", "6.2"), ("-0.9", "6.3")),
    ("YY", 0, ("-0.5", "6.3"), ("-0.1", "6.2"), ("-0.1", "6.2"), ("-0.9", "6.1")),
    ("YY", 1, ("-0.7", "6.4"), ("-0.8", "6.5"), ("-0.8", "6.5"), ("-0.6", "6.4")),
    ("YY", 2, ("-0.9", "6.2"), ("-0.8", "6.1"), ("-0.8", "6.1"), ("-0.7", "6.7")),
    ("KR", 0, ("-0.1", "6.2"), ("0.7", "6.2"), ("0.5", "6.7"), ("-0.1", "5.9")),
    ("KR", 1, ("0.3", "6.6"), ("0.7", "6.5"), ("0.7", "6.8"), ("0.2", "6.3")),
    ("KR", 2, ("1.4", "6.5"), ("1.7", "6.5"), ("1.2", "6.7"), ("1.0", "7.3")),
    ("RK", 0, ("-0.1", "6.2"), ("0.5", "6.7"), ("0.7", "6.2"), ("-0.1", "5.9")),
    ("RK", 1, ("0.3", "6.6"), ("0.7", "6.8"), ("0.7", "6.5"), ("0.2", "6.3")),
    ("RK", 2, ("1.4", "6.5"), ("1.2", "6.7"), ("1.7", "6.5"), ("1.0", "7.3")),
    ("AL", 0, ("0.3", "5.5"), ("1.0", "5.2"), ("0.5", "5.3"), ("-0.6", "5.2")),
    ("AL", 1, ("-0.3", "5.5"), ("0.1", "5.3"), ("0.0", "5.5"), ("-0.2", "5.4")),
    ("AL", 2, ("-0.5", "5.3"), ("-0.5", "5.5"), ("-0.5", "5.6"), ("-0.2", "5.5")),
)


def contact_propensity(chains):
    contacts = [0] * 20
    residues = [0] * 20
    for chain in chains:
        res = chain.residues
        for r in res:
            residues[r.type] += 1
        for i, j in structures.pairs(chain, CONTACT_MIN_SEPARATION):
            if structures.distance(res[i].centroid, res[j].centroid) < CONTACT_CUTOFF:
                contacts[res[i].type] += 1
                contacts[res[j].type] += 1
    overall = sum(contacts) / sum(residues)
    return [-math.log((contacts[t] / residues[t]) / overall) for t in range(20)]


def side_chain_reach():
    return [0.0 if t == LETTERS.index("G") else structures.CENTROID_GEOMETRY[t][1] for t in range(20)]


def solve_least_squares(rows, targets):
    """Normal equations, Gaussian elimination with partial pivoting."""
    n = len(rows[0])
    m = [[sum(r[i] * r[j] for r in rows) for j in range(n)] for i in range(n)]
    v = [sum(r[i] * t for r, t in zip(rows, targets)) for i in range(n)]
    for col in range(n):
        piv = max(range(col, n), key=lambda k: abs(m[k][col]))
        require(abs(m[piv][col]) > 1e-12, "kolinski_pp: singular fit")
        m[col], m[piv] = m[piv], m[col]
        v[col], v[piv] = v[piv], v[col]
        for k in range(col + 1, n):
            f = m[k][col] / m[col][col]
            for j in range(col, n):
                m[k][j] -= f * m[col][j]
            v[k] -= f * v[col]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        x[i] = (v[i] - sum(m[i][j] * x[j] for j in range(i + 1, n))) / m[i][i]
    return x


def energy_features(a, b, fa, fb, h, z):
    c = LETTERS.index("C")
    return [float(fa == 0 and fb == 0), float(fa != fb), float(fa == 1 and fb == 1),
            h[a] + h[b], z[a] + z[b], (fa - fb) * (h[a] - h[b]), float(a == c and b == c)]


def charge_energy(a, b):
    return CHARGE_REPULSION * CHARGE.get(LETTERS[a], 0.0) * CHARGE.get(LETTERS[b], 0.0)


def distance_features(a, b, fa, fb, z):
    c = LETTERS.index("C")
    return [float(fa == 0 and fb == 0), float(fa != fb), float(fa == 1 and fb == 1),
            z[a] + z[b], (fa - fb) * (z[a] - z[b]), float(a == c and b == c)]


def given_cells():
    given = {}
    for pair, o, *cells in ANCHORS:
        a, b = LETTERS.index(pair[0]), LETTERS.index(pair[1])
        for (fa, fb), (e, r) in zip(FLAGS, cells):
            for key in ((a, b, o, fa, fb), (b, a, o, fb, fa)):
                require(given.get(key, (e, r)) == (e, r), "kolinski_pp: given entries disagree at %r" % (key,))
                given[key] = (e, r)
    return given


def round1(x):
    return float(fmt(x, 1))


def build(h, z):
    given = given_cells()
    model = {}
    for o in range(3):
        erows, etargets, rrows, rtargets = [], [], [], []
        for (a, b, oo, fa, fb), (e, r) in sorted(given.items()):
            if oo != o:
                continue
            erows.append(energy_features(a, b, fa, fb, h, z))
            etargets.append(float(e) - charge_energy(a, b))
            rrows.append(distance_features(a, b, fa, fb, z))
            rtargets.append(float(r))
        pe = solve_least_squares(erows, etargets)
        pr = solve_least_squares(rrows, rtargets)
        print("  class %d: E fit %s; R fit %s" % (o, " ".join("%.3f" % x for x in pe),
                                                 " ".join("%.3f" % x for x in pr)))
        for a in range(20):
            for b in range(20):
                for fa, fb in FLAGS:
                    e = sum(p * f for p, f in zip(pe, energy_features(a, b, fa, fb, h, z))) + charge_energy(a, b)
                    r = sum(p * f for p, f in zip(pr, distance_features(a, b, fa, fb, z)))
                    model[(a, b, o, fa, fb)] = (e, r)
    table = {}
    for key, (e, r) in model.items():
        if key in given:
            table[key] = [float(given[key][0]), float(given[key][1])]
            continue
        o = key[2]
        # Strictly inside the stated global extremes, within the class ranges.
        e_lo = max(E_RANGE[o][0], -2.5)
        e_hi = min(E_RANGE[o][1], 3.2)
        r_lo = max(R_RANGE[o][0], 4.1)
        r_hi = min(R_RANGE[o][1], 7.2)
        table[key] = [min(max(round1(e), e_lo), e_hi), min(max(round1(r), r_lo), r_hi)]
    # A class end that no given entry holds goes to the model's most extreme free cell.
    for o in range(3):
        for v, (lo, hi) in ((0, E_RANGE[o]), (1, R_RANGE[o])):
            cells = [k for k in table if k[2] == o]
            values = [table[k][v] for k in cells]
            for end, pick in ((lo, min), (hi, max)):
                if end in values:
                    continue
                free = [k for k in cells if k not in given]
                best = pick(free, key=lambda k: (model[k][v], k) if pick is max else (model[k][v], tuple(-x for x in k)))
                a, b, _, fa, fb = best
                for k in ((a, b, o, fa, fb), (b, a, o, fb, fa)):
                    table[k][v] = end
                print("  class %d %s end %.1f taken by %s%s flags %d,%d" % (
                    o, "E" if v == 0 else "R", end, LETTERS[a], LETTERS[b], fa, fb))
    return table, given


def check(table, given):
    for key, (e, r) in given.items():
        require(table[key] == [float(e), float(r)], "kolinski_pp given entry %r" % (key,))
    for (a, b, o, fa, fb), (e, r) in table.items():
        require(table[(b, a, o, fb, fa)] == [e, r], "kolinski_pp symmetry")
        require(E_RANGE[o][0] <= e <= E_RANGE[o][1], "kolinski_pp E range")
        require(R_RANGE[o][0] <= r <= R_RANGE[o][1], "kolinski_pp R range")
        require(abs(e * 10 - round(e * 10)) < 1e-9 and abs(r * 10 - round(r * 10)) < 1e-9,
                "kolinski_pp one decimal")
    c, g, k, rr = (LETTERS.index(x) for x in "CGKR")
    for key, (e, r) in table.items():
        a, b, o, fa, fb = key
        if e == -2.6:
            require(a == b == c and o == 2 and fa != fb, "kolinski_pp lowest E at %r" % (key,))
        if e == 3.3:
            require(a == b == g and o == 0 and (fa == 0 or fb == 0), "kolinski_pp highest E at %r" % (key,))
        if r == 4.0:
            require(a == b == g and o == 2, "kolinski_pp lowest R at %r" % (key,))
        if r == 7.3:
            require({a, b} == {k, rr} and o == 2 and fa == fb == 1, "kolinski_pp highest R at %r" % (key,))
    for o in range(3):
        es = [v[0] for key, v in table.items() if key[2] == o]
        rs = [v[1] for key, v in table.items() if key[2] == o]
        require((min(es), max(es)) == E_RANGE[o] and (min(rs), max(rs)) == R_RANGE[o], "kolinski_pp class %d ends" % o)
    n_e = len({v[0] for v in table.values()})
    n_r = len({v[1] for v in table.values()})
    print("  distinct values: E %d (stated 47), R %d (stated 33)" % (n_e, n_r))


def main(out):
    chains = structures.load_chains()
    h = contact_propensity(chains)
    z = side_chain_reach()
    print("  contact propensity on %s: %s" % (structures.summary(chains),
                                             " ".join("%s%.2f" % (LETTERS[t], h[t]) for t in range(20))))
    table, given = build(h, z)
    check(table, given)
    nested = [[[[[[fmt(v, 1) for v in table[(a, b, o, fa, fb)]] for fb in range(2)] for fa in range(2)]
                for o in range(3)] for b in range(20)] for a in range(20)]
    out.add("orientation", "kolinski_pp", (20, 20, 3, 2, 2, 2), nested,
            "kolinski_pp[type i][type j][orientation][flag i][flag j][contact energy, contact distance (A)].\n"
            "Symmetric under swapping the residues together with their flags; one decimal.")
