"""Generator of the sequence-separation pair-ratio table pp_sep_6_rat and of the
six-bin pair table P_pair_six, both from one set of whole pair counts.

Rules. n(i, j, s, b): ordered residue pairs of types i, j in separation class s and
centroid-distance bin b (symmetric; like pairs even). P_ref(b | s) = S(s, b) / S(s)
from the pooled counts; pp_sep_6_rat = ((n + 100 P_ref) / (N + 100)) / P_ref, or -1.0
where P_ref is 0. P_pair_six[i][j][b] = (m_b / M) / (S_b / T) from the counts pooled
over classes 9..16. Every value is rounded to 15 significant digits.

The counts are scaled to the quoted reference set (495,283 residues in 2,336 chains;
the quoted pooled counts S(s, b) are kept exactly). Their shape comes from pair counts
on the real X-ray chains of structures.py (centroids placed as the engine builds them):
for every type pair and class, the real distribution over the distance bins, shrunk
towards the class's type-independent distribution, times the reference distribution;
row totals follow the residue composition of the reference set. Rows that the quoted
cells determine are recovered from them exactly and pinned.
"""
import math
import pathlib
from fractions import Fraction

import structures
from cxx_table import literal, nest
from table_rules import dist_bin, largest_remainder, round15

TYPES = "ACDEFGHIKLMNPQRSTVWY"
IDX = {c: k for k, c in enumerate(TYPES)}
# Pooled pair counts S(s, b) of the reference set.
S = (
    (790848, 194040, 1006, 0), (336890, 585038, 57696, 1598),
    (335116, 318484, 240836, 82114), (247604, 253326, 160980, 309968),
    (74498, 219710, 243044, 429954), (45646, 135594, 242604, 538690),
    (37538, 130100, 216896, 573328), (32196, 81796, 129940, 709258),
    (29726, 67552, 84022, 767218), (27512, 59358, 69474, 787502),
    (28394, 52850, 60984, 796946), (26132, 49820, 59322, 799228),
    (46878, 97442, 114168, 1596500), (44844, 92272, 110496, 1588688),
    (64518, 137212, 165598, 2352082), (321320, 708992, 860392, 11903350),
    (773626, 1879534, 2503704, 121723362),
)
FAR = range(9, 17)
POOLED = tuple(sum(S[s][b] for s in FAR) for b in range(4))
POOLED_TOTAL = sum(POOLED)
# Residue composition of the reference set (its per-type totals).
COMPOSITION = (40925, 7231, 28700, 32743, 19840, 36834, 11351, 28049, 29318, 44715,
               10722, 21540, 22938, 18939, 24992, 29368, 27643, 35105, 7006, 17324)
RESIDUES = 495283
SHRINK = 30.0       # pseudo-count of real pairs towards the class distribution
SHRINK_ADJACENT = 10.0  # less at separations 1 and 2, where the real pairs are plentiful
HYDROPHOBIC = set("CFILMVW")

# Rows whose ordered counts the quoted values give in full.
FULL_ROWS = {
    ("A", "A", 0): (8158, 0, 0, 0), ("A", "A", 1): (7106, 952, 0, 0),
    ("A", "A", 2): (5328, 1960, 838, 0), ("A", "A", 16): (6110, 17628, 20346, 918806),
    ("Y", "Y", 16): (1764, 3502, 4376, 173006), ("A", "C", 2): (584, 313, 217, 2),
    ("R", "W", 0): (169, 498, 65, 0),
}
# Single quoted cells: (pair, class) -> (bin, value).
SINGLE_CELLS = {
    ("Y", "Y", 0): (2, 74.9396716562833), ("R", "Y", 0): (2, 73.5745880099463),
    ("W", "Y", 0): (2, 60.3473114071477), ("R", "R", 0): (2, 54.5630888260939),
    ("W", "W", 0): (2, 54.0418584384106), ("F", "R", 0): (2, 22.5588782619598),
    ("R", "R", 1): (3, 40.9419125267616), ("R", "W", 1): (3, 35.4577830075405),
    ("R", "Y", 1): (3, 27.1849701658899), ("W", "W", 1): (3, 19.0253441802253),
    ("K", "R", 1): (3, 17.2824752300316), ("C", "C", 11): (0, 10.615359814678),
}
# Quoted empty bins: (pair, class) -> (bin, row total N).
EMPTY_ROWS = {("C", "C", 2): (3, 702), ("G", "G", 2): (3, 5618)}
OVER_15 = {(IDX[a], IDX[b], s, bn) for (a, b, s), (bn, v) in SINGLE_CELLS.items() if v > 15}
OVER_15 |= {(j, i, s, b) for (i, j, s, b) in OVER_15} | {(14, 18, 0, 2), (18, 14, 0, 2)}

# P_pair_six rows quoted in full, and two single bin-0 cells.
SIX_ROWS = {
    "AA": (1.06221578753368, 1.23095279819879, 1.08118225035328, 0.992130606660666),
    "CC": (9.66825013195197, 2.91034631036901, 1.99077556289921, 0.849213137639776),
    "DD": (0.38508283669509, 0.647370940041001, 0.627658799762671, 1.0238336424923),
    "EE": (0.239783135765802, 0.53745937721474, 0.544976977992853, 1.02989574349852),
    "FF": (2.83937743961, 1.75576474012746, 1.52530094049647, 0.951606317493138),
    "GG": (0.989028041387007, 1.11083414483549, 0.991970624058445, 0.997917359969805),
    "HH": (1.64496537349503, 1.28094563649482, 1.06058291602845, 0.986128804237996),
    "II": (2.88608908739142, 1.95942632505741, 1.82117354440868, 0.938494098253586),
    "KK": (0.249272959979583, 0.540867676236653, 0.575209743407277, 1.02888984036738),
    "LL": (2.52890418339119, 1.69614801098543, 1.63914500054829, 0.95265460756675),
    "MM": (1.83858435359374, 1.50528919541892, 1.35557012886829, 0.971207889315358),
    "NN": (0.993401624539229, 0.811406315598618, 0.741141835892612, 1.01137541057771),
    "PP": (0.90067388805941, 0.915745105885211, 0.817412143216121, 1.00785508165798),
    "QQ": (0.649750697054841, 0.657500757180445, 0.6760220950759, 1.01977290865832),
    "RR": (0.554565267296814, 0.699581087450057, 0.676154925678022, 1.01975085405379),
    "SS": (0.837349340125276, 0.937539239660357, 0.862553214107043, 1.00671986106128),
    "TT": (1.12291824575986, 0.996029317449641, 0.997242153718856, 0.999005419553927),
    "VV": (2.76794481934773, 1.78480776490416, 1.72637288689377, 0.946044945727504),
    "WW": (1.52913923898128, 1.69117633999, 1.3830774362614, 0.969314555745987),
    "YY": (1.53938675127704, 1.25877604689608, 1.18932953822186, 0.98401779775749),
    "AY": (1.2344913875331, 1.19326826005336, 1.09895935674076, 0.990831935135386),
    "CF": (2.29565331208247, 1.95059829429714, 1.78851927574132, 0.945157183955207),
    "DK": (0.968088604755305, 0.65811666060945, 0.591250744662727, 1.01912322454511),
    "EK": (0.92653215077966, 0.630316431392792, 0.549009022517694, 1.02129610325641),
}
SIX_BIN0 = {"DE": 0.291979080815555, "KR": 0.349169975053022}
SIX_BOUNDS = ((0.239783135765802, 9.66825013195197), (0.53745937721474, 2.91034631036901),
              (0.544976977992853, 1.99077556289921), (0.849213137639776, 1.02989574349852))


def sep_class(d):
    if d <= 12:
        return d - 1
    if d <= 14:
        return 12
    if d <= 16:
        return 13
    if d <= 19:
        return 14
    if d <= 35:
        return 15
    return 16


def pp_value(n, N, s, b):
    if S[s][b] == 0:
        return -1.0
    p = S[s][b] / sum(S[s])
    return round15(((n + 100 * p) / (N + 100)) / p)


def six_value(m, M, b):
    return round15((m / M) / (POOLED[b] / POOLED_TOTAL))


# ------------------------------------------------------------------ real counts
def real_counts():
    """c[s][i][j][b]: ordered pair counts on the real chains (both orders)."""
    c = [[[[0] * 4 for _ in range(20)] for _ in range(20)] for _ in range(17)]
    for chain in structures.load_chains():
        res = chain.residues
        for i in range(len(res)):
            ri = res[i]
            for j in range(i):
                rj = res[j]
                s = sep_class(i - j)
                b = dist_bin(structures.distance(ri.centroid, rj.centroid))
                c[s][ri.type][rj.type][b] += 1
                c[s][rj.type][ri.type][b] += 1
    return c


def propensities(c):
    """rho[s][i][j][b]: real bin propensity of a type pair against its class, shrunk.
    The far classes share one propensity pooled over them."""
    def shrunk(rows, ref, pseudo=SHRINK):
        tot = sum(ref)
        q = [r / tot for r in ref]
        out = [[None] * 20 for _ in range(20)]
        for i in range(20):
            for j in range(20):
                row = rows[i][j]
                n = sum(row)
                out[i][j] = [((row[b] + pseudo * q[b]) / (n + pseudo)) / q[b] if q[b] > 0 else 1.0
                             for b in range(4)]
        return out
    rho = []
    for s in range(9):
        ref = [sum(c[s][i][j][b] for i in range(20) for j in range(20)) for b in range(4)]
        rho.append(shrunk(c[s], ref, SHRINK_ADJACENT if s <= 1 else SHRINK))
    far = [[[sum(c[s][i][j][b] for s in FAR) for b in range(4)] for j in range(20)] for i in range(20)]
    ref = [sum(far[i][j][b] for i in range(20) for j in range(20)) for b in range(4)]
    rfar = shrunk(far, ref)
    # Keep the pooled ratios inside the bands the six-bin table must respect: only
    # hydrophobic pairs may be strongly enriched at contact distance.
    for i in range(20):
        for j in range(20):
            r = rfar[i][j]
            both = TYPES[i] in HYDROPHOBIC and TYPES[j] in HYDROPHOBIC
            r[0] = min(max(r[0], 0.40), 5.0 if both else 1.85)
            r[1] = min(max(r[1], 0.60), 1.85)
            r[2] = min(max(r[2], 0.60), 1.85)
    rho.extend([rfar] * len(FAR))
    return rho


# --------------------------------------------------------- recovery of quoted rows
def recover_single(s, b, value, expected, like):
    """Row total N and bin count n reproducing one quoted cell, N nearest the expectation."""
    p = S[s][b] / sum(S[s])
    best = None
    for N in range(max(1, expected // 4), expected * 4):
        if like and N % 2:
            continue
        n = round(value * p * (N + 100) - 100 * p)
        if n < 0 or n > N or (like and n % 2):
            continue
        if pp_value(n, N, s, b) == value:
            key = (abs(N - expected), N)
            if best is None or key < best[0]:
                best = (key, N, n)
    if best is None:
        raise ValueError("no counts reproduce %r" % value)
    return best[1], best[2]


def recover_six(values, expected, like):
    """Ordered pooled counts m_b reproducing quoted P_pair_six values (None = free)."""
    dens = []
    for b, v in enumerate(values):
        if v is not None:
            x = Fraction(v) * POOLED[b] / POOLED_TOTAL
            dens.append(x.limit_denominator(10 ** 8).denominator)
    base = math.lcm(*dens)
    best = None
    for k in range(1, 64):
        M = base * k
        m = [None if v is None else round(v * POOLED[b] / POOLED_TOTAL * M)
             for b, v in enumerate(values)]
        if all(v is not None for v in values):
            m[3] = M - m[0] - m[1] - m[2]
        if any(x is not None and (x < 0 or (like and x % 2)) for x in m) or (like and M % 2):
            continue
        if all(v is None or six_value(m[b], M, b) == v for b, v in enumerate(values)):
            key = abs(M - expected)
            if best is None or key < best[0]:
                best = (key, M, m)
    if best is None:
        raise ValueError("no pooled counts reproduce %r" % (values,))
    return best[1], best[2]


# ---------------------------------------------------------------- construction
def build():
    f = [n / RESIDUES for n in COMPOSITION]
    rho = propensities(real_counts())
    pairs = [(i, j) for i in range(20) for j in range(i, 20)]
    tot = [sum(S[s]) for s in range(17)]
    pref = [[S[s][b] / tot[s] for b in range(4)] for s in range(17)]

    def shape(i, j, s):
        w = [pref[s][b] * rho[s][i][j][b] for b in range(4)]
        z = sum(w)
        return [x / z for x in w]

    def expected_units(i, j, s):
        # Unordered units: a like pair's ordered count is twice its units.
        return tot[s] * f[i] * f[j] * (0.5 if i == j else 1.0)

    # units[s][(i, j)] = [u_b]; ordered count n = u (i != j) or 2u (i == j).
    pinned = [dict() for _ in range(17)]

    def to_units(i, j, row):
        if i == j:
            if any(x % 2 for x in row):
                raise ValueError("odd like-pair count")
            return [x // 2 for x in row]
        return list(row)

    for (a, b_, s), row in FULL_ROWS.items():
        i, j = sorted((IDX[a], IDX[b_]))
        pinned[s][(i, j)] = to_units(i, j, row)

    def fill_row(i, j, s, N, fixed):
        """Whole row of ordered counts with total N, given bins fixed, the rest by shape."""
        like = i == j
        unit = 2 if like else 1
        free = [b for b in range(4) if b not in fixed]
        sh = shape(i, j, s)
        rest = (N - sum(fixed.values())) // unit
        # Only the bins that hold almost no pairs at separations 1 and 2 may be empty.
        mins = [1 if S[s][b] > 0 and not (s <= 1 and b >= 1 + s) else 0 for b in free]
        got = largest_remainder([sh[b] for b in free], rest, mins)
        row = [0] * 4
        for b, v in fixed.items():
            row[b] = v
        for b, v in zip(free, got):
            row[b] = v * unit
        return row

    for (a, b_, s), (bn, v) in SINGLE_CELLS.items():
        i, j = sorted((IDX[a], IDX[b_]))
        e = int(round(expected_units(i, j, s) * (2 if i == j else 1)))
        N, n = recover_single(s, bn, v, e, i == j)
        pinned[s][(i, j)] = to_units(i, j, fill_row(i, j, s, N, {bn: n}))
    for (a, b_, s), (bn, N) in EMPTY_ROWS.items():
        i, j = sorted((IDX[a], IDX[b_]))
        pinned[s][(i, j)] = to_units(i, j, fill_row(i, j, s, N, {bn: 0}))

    # Pooled far counts fixed by the quoted six-bin rows: units per bin over classes 9..16.
    pooled_pin = {}
    for key, values in list(SIX_ROWS.items()) + [(k, (v, None, None, None)) for k, v in SIX_BIN0.items()]:
        i, j = sorted((IDX[key[0]], IDX[key[1]]))
        like = i == j
        exp_m = int(POOLED_TOTAL * f[i] * f[j])
        M, m = recover_six(values, exp_m, like)
        if m[1] is None:
            sh = [sum(pref[s][b] * rho[s][i][j][b] * tot[s] for s in FAR) for b in range(4)]
            unit = 2 if like else 1
            got = largest_remainder(sh[1:], (M - m[0]) // unit, [1, 1, 1])
            m = [m[0]] + [g * unit for g in got]
        pooled_pin[(i, j)] = to_units(i, j, m)
    for (i, j), mu in pooled_pin.items():
        fixed_s = [s for s in FAR if (i, j) in pinned[s]]
        open_s = [s for s in FAR if s not in fixed_s]
        for b in range(4):
            left = mu[b] - sum(pinned[s][(i, j)][b] for s in fixed_s)
            w = [expected_units(i, j, s) * shape(i, j, s)[b] for s in open_s]
            got = largest_remainder(w, left, [1] * len(open_s))
            for s, g in zip(open_s, got):
                pinned[s].setdefault((i, j), [0] * 4)[b] = g

    units = [dict() for _ in range(17)]
    for s in range(17):
        free = [p for p in pairs if p not in pinned[s]]
        for b in range(4):
            target = S[s][b] // 2 - sum(r[b] for r in pinned[s].values())
            if S[s][b] == 0:
                got = [0] * len(free)
            else:
                may_be_empty = (s == 0 and b >= 1) or (s == 1 and b >= 2)
                mins = [0 if may_be_empty else 1] * len(free)
                w = [expected_units(i, j, s) * shape(i, j, s)[b] for (i, j) in free]
                got = largest_remainder(w, target, mins)
            for p, g in zip(free, got):
                units[s].setdefault(p, [0] * 4)[b] = g
        for p, row in pinned[s].items():
            units[s][p] = list(row)
        repair_high_ratios(units[s], s, set(pinned[s]))
    return units


def ordered(units, i, j):
    u = units[(min(i, j), max(i, j))]
    return [2 * x for x in u] if i == j else list(u)


def repair_high_ratios(us, s, pinned_keys):
    """Classes 0 and 1 hold ratios above 15 only in the quoted cells: a free cell that
    rounding pushes past 15 gives pairs to the lowest-ratio free cell of its bin."""
    if s > 1:
        return
    for b in range(4):
        if S[s][b] == 0:
            continue
        for _ in range(100000):
            def ratio(p):
                o = ordered(us, *p)
                return pp_value(o[b], sum(o), s, b)
            over = [p for p in sorted(us) if p not in pinned_keys and ratio(p) > 14.0]
            if not over:
                break
            donors = [p for p in sorted(us) if p not in pinned_keys]
            low = min(donors, key=lambda p: (ratio(p), p))
            us[over[0]][b] -= 1
            us[low][b] += 1
        else:
            raise ValueError("cannot bring class %d bin %d below 15" % (s, b))


# ------------------------------------------------------------------- checks
def check(pp, six, units):
    for (a, b_, s), row in FULL_ROWS.items():
        i, j = IDX[a], IDX[b_]
        if ordered(units[s], i, j) != list(row):
            raise ValueError("quoted row %s%s class %d not kept" % (a, b_, s))
    for (a, b_, s), (bn, v) in SINGLE_CELLS.items():
        if pp[IDX[a]][IDX[b_]][s][bn] != v:
            raise ValueError("quoted cell %s%s class %d not kept" % (a, b_, s))
    for key, values in SIX_ROWS.items():
        if six[IDX[key[0]]][IDX[key[1]]] != list(values):
            raise ValueError("quoted P_pair_six row %s not kept" % key)
    for s in range(17):
        for b in range(4):
            tot = sum(ordered(units[s], i, j)[b] for i in range(20) for j in range(20))
            if tot != S[s][b]:
                raise ValueError("class %d bin %d pools %d" % (s, b, tot))
    over = set()
    empties = 0
    for i in range(20):
        for j in range(20):
            for s in range(17):
                for b in range(4):
                    v = pp[i][j][s][b]
                    if v != pp[j][i][s][b]:
                        raise ValueError("asymmetric")
                    if (v == -1.0) != (s == 0 and b == 3):
                        raise ValueError("sentinel misplaced")
                    if v != -1.0 and (v <= 0 or v == 1.0):
                        raise ValueError("value %r" % v)
                    if v > 15:
                        over.add((i, j, s, b))
                    if 2 <= s and not (0.012156576707999 <= v <= 10.615359814678):
                        raise ValueError("class %d value %r out of range" % (s, v))
                    if v != -1.0 and v < 0.0121094696052313:
                        raise ValueError("value below the table minimum")
    if over != OVER_15:
        raise ValueError("cells above 15: %s" % sorted(over ^ OVER_15))
    for s in range(3, 17):
        for row in units[s].values():
            if 0 in row:
                raise ValueError("empty bin in class %d" % s)
    for p, row in units[2].items():
        if 0 in row and p not in ((0, 0), (1, 1), (5, 5)):
            raise ValueError("empty bin in class 2 for %s" % (p,))
    flat6 = [six[i][j][b] for i in range(20) for j in range(20) for b in range(4)]
    for i in range(20):
        for j in range(20):
            for b in range(4):
                v = six[i][j][b]
                lo, hi = SIX_BOUNDS[b]
                if not (lo <= v <= hi) or v != six[j][i][b]:
                    raise ValueError("P_pair_six %s%s bin %d = %r" % (TYPES[i], TYPES[j], b, v))
                strong = b == 0 and TYPES[i] in HYDROPHOBIC and TYPES[j] in HYDROPHOBIC
                if v > 2 and not (strong or (i == j == 1 and b == 1)):
                    raise ValueError("P_pair_six %s%s bin %d above 2" % (TYPES[i], TYPES[j], b))
    lowest = sorted(set(flat6))[:4]
    if lowest != [0.239783135765802, 0.249272959979583, 0.291979080815555, 0.349169975053022]:
        raise ValueError("lowest P_pair_six cells %r" % lowest)
    if max(flat6) != 9.66825013195197:
        raise ValueError("largest P_pair_six cell")
    for p, row in units[0].items():
        empties += (2 if p[0] != p[1] else 1) * sum(1 for b in range(3) if row[b] == 0)
    for s in (1, 2):
        for p, row in units[s].items():
            empties += (2 if p[0] != p[1] else 1) * sum(1 for b in range(4) if row[b] == 0)
    return empties


def main(out):
    units = build()
    pp = [[[None] * 17 for _ in range(20)] for _ in range(20)]
    for i in range(20):
        for j in range(20):
            for s in range(17):
                row = ordered(units[s], i, j)
                pp[i][j][s] = [pp_value(row[b], sum(row), s, b) for b in range(4)]
    six = []
    for i in range(20):
        six.append([])
        for j in range(20):
            m = [sum(ordered(units[s], i, j)[b] for s in FAR) for b in range(4)]
            six[i].append([six_value(m[b], sum(m), b) for b in range(4)])
    empties = check(pp, six, units)
    flat = [pp[i][j][s][b] for i in range(20) for j in range(20) for s in range(17) for b in range(4)]
    out.add("centroid_pair", "pp_sep_6_rat", (20, 20, 17, 4), nest([literal(v) for v in flat], (20, 20, 17, 4)),
            "pp_sep_6_rat[type i][type j][separation class][centroid bin]: sequence-separation pair ratios.")
    out.add("centroid_pair", "P_pair_six", (20, 20, 4),
            [[[literal(v) for v in six[i][j]] for j in range(20)] for i in range(20)],
            "P_pair_six[type i][type j][centroid bin]: six-bin centroid pair ratios, pooled over\n"
            "separations of 10 or more.")
    write_counts(out.out_dir, units)
    print("  real chains: %s" % structures.summary(structures.load_chains()))
    print("  pp_sep_6_rat: pooled counts, quoted rows and cells, sentinels, the 19 cells above 15,"
          " class 2-16 range exact; empty cells %d (quoted 793)" % empties)
    print("  P_pair_six: quoted rows and lowest cells exact, bin ranges and the above-2 rule kept;"
          " distinct values %d" % len(set(x for r in six for c in r for x in c)))


def write_counts(out_dir, units):
    """The whole counts behind both tables, for the tests that check the rule."""
    # Beside the repository's generated sources the counts go to the test data; a
    # build into another directory keeps them there.
    repo = pathlib.Path(__file__).resolve().parents[2]
    out = pathlib.Path(out_dir).resolve()
    root = repo / "tests" / "data" / "tables" if out == repo / "src" / "tables" / "data" else out
    root.mkdir(parents=True, exist_ok=True)
    lines = ["# Generated by `python3 tools/tables/build.py` (gen_pp_sep_6_rat.py): do not edit.",
             "# Ordered pair counts n(i, j, s, b) with i <= j: i j s n0 n1 n2 n3"]
    for s in range(17):
        for (i, j) in sorted(units[s]):
            lines.append("%d %d %d %s" % (i, j, s, " ".join(str(x) for x in ordered(units[s], i, j))))
    (root / "pp_sep_counts.txt").write_text("\n".join(lines) + "\n")
