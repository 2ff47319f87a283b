"""Generator of the joint pair-probability table Ppair and the class-dependent pair-ratio
table P_pair.

Ppair[i][j][k][l]: for each both-buried flag k and CB-distance bin l, a joint
distribution over ordered type pairs (symmetric, summing to 1). The model is
w_i w_j rho_ij: w the block's type marginal (Psep's buried column for k = 1, a blend
leaning on the exposed column for k = 0) and rho_ij the pair propensity counted on the
real X-ray chains of structures.py (built CB atoms, burial = more than 16 CB
neighbours within 10 A, every pair of distinct residues), shrunk towards 1 where
counts are thin. The quoted rows and cells are kept exactly; the free cells are
scaled so that each block sums to 1, bounded so the quoted extremes stay extreme.

P_pair[i][j][a][b][l] = J / (m_i,a m_j,b) in form: class (0, 0) and (1, 1) cells are
the Ppair blocks over the product of Psep's class columns, anchored on the quoted
cells; the mixed-class cells follow the class factor rule from the (0, 0) cells and
per-type factors f[t][l] (below 1 for A C F G I L M V W Y, above 1 for the rest).
"""
import math
from fractions import Fraction

import structures
from cxx_table import literal, nest
from table_rules import dist_bin, round15

TYPES = "ACDEFGHIKLMNPQRSTVWY"
IDX = {c: k for k, c in enumerate(TYPES)}
# Psep[t][class][bin], as the single-residue table holds it.
PSEP = (
    (0.0726028885694226, 0.0681399048365797, 0.0672656422234859, 0.0711484360218668, 0.100667882782158, 0.0973354832197424, 0.0937478954898476, 0.0934836694582402),
    (0.00415936325384355, 0.0042423415812176, 0.00429676268129434, 0.00336841857065572, 0.0148819127813612, 0.0147157123936216, 0.0144993123748287, 0.0127092139310835),
    (0.086983049714152, 0.08923913865534, 0.0900741921499251, 0.0950616641277668, 0.0405845326813638, 0.0398728471760699, 0.0390525778536048, 0.0441676882071503),
    (0.106237194152175, 0.10112713256364, 0.103619943646912, 0.108214343186591, 0.0398691473651042, 0.0379987232935597, 0.0378689023081039, 0.0422884348706514),
    (0.0230129145035032, 0.0239815439072334, 0.0253722060808661, 0.0214006551844692, 0.0499749437182763, 0.0515794300165265, 0.0532888512183222, 0.0494612403255768),
    (0.0823687654326884, 0.0849483168640673, 0.0792864178009867, 0.0891900058990739, 0.0733330454391873, 0.0749904964267789, 0.0690517015850953, 0.0737608620022599),
    (0.0222845632519331, 0.0228076764211004, 0.0233604412763437, 0.0217605898983581, 0.0225556363346456, 0.0233295447329212, 0.0230130611545099, 0.0235359887007648),
    (0.0293782268348481, 0.0285677717784416, 0.0302016252928994, 0.0251375982576563, 0.0745092195727524, 0.0761101074459206, 0.0822752747608841, 0.0703402312280968),
    (0.0893973550103402, 0.0861260627670048, 0.0857236706150654, 0.0888942357114741, 0.0400487648392032, 0.0377125227267916, 0.0357843973815893, 0.0421419596306413),
    (0.0522383069773662, 0.0514491381188256, 0.0538791944852294, 0.0455044385243497, 0.10859264370347, 0.112070788806199, 0.118919619556855, 0.105872945931958),
    (0.0153091074950926, 0.0152260179712907, 0.0157385208818622, 0.0142419226745633, 0.0252574912587744, 0.025943836462617, 0.0268573921330103, 0.0258684685921453),
    (0.0572567665025289, 0.0575123963897111, 0.0568053530008537, 0.058847208145435, 0.03595861157828, 0.035225061932858, 0.034080823648031, 0.0387114342924109),
    (0.0519499515228511, 0.0619906749931966, 0.0556606346602564, 0.0604659385473244, 0.0363223547589851, 0.0409856355655636, 0.0362713364647652, 0.0422734575278481),
    (0.0514938364767859, 0.0484188017889844, 0.0496559186771574, 0.0491607278633745, 0.0288099784743762, 0.027849099526597, 0.0273484511042964, 0.0306306951783895),
    (0.0578525817066822, 0.0554529570665724, 0.0571658825600854, 0.0546552983535632, 0.0425743241447646, 0.0410097771781639, 0.0403408351742103, 0.0457075454379103),
    (0.0683665111258639, 0.0708282940848326, 0.0683043224584269, 0.0699173613210155, 0.0539844233448618, 0.0530800586606198, 0.0513338058528081, 0.0542085688841605),
    (0.0576872101520224, 0.0587625394063307, 0.0591544669415109, 0.058180550267702, 0.0555997942347774, 0.05439647630422, 0.0544622270435477, 0.055647887561796),
    (0.0388115695611266, 0.0376736480323822, 0.0391532142122626, 0.0344227216611223, 0.0954843645005638, 0.0939815484605261, 0.0995265139360761, 0.0862230753593992),
    (0.00909364447861991, 0.00935861974902765, 0.00981616938083117, 0.00836625499274827, 0.0176554248748135, 0.0182771250698226, 0.0184417283817983, 0.0187258491586597),
    (0.0235161932781538, 0.0241470230242214, 0.0254654209737455, 0.02206163079089, 0.0433355036122806, 0.0435357246008805, 0.0438352925778156, 0.0442407837208578),
)


def psep(t, c, l):
    return PSEP[t][4 * c + l]


# Quoted Ppair rows: (i, j, k) -> four bins.
PPAIR_ROWS = {
    ("A", "A", 0): (0.00786959104657898, 0.00678200767317078, 0.0064685837834769, 0.00683862032700319),
    ("A", "A", 1): (0.0124850890038444, 0.0106386472543947, 0.00990206878185186, 0.00925890352012341),
    ("A", "C", 0): (0.000453999022789762, 0.000562512722577116, 0.000558268704662845, 0.000546464398837674),
    ("A", "C", 1): (0.00149615419053148, 0.00139748738038826, 0.00134307399920106, 0.00114960244897943),
    ("C", "C", 0): (0.000252954083478143, 0.000226869772089113, 0.000107632313822709, 6.38379872723093e-5),
    ("C", "C", 1): (0.000658538910118104, 0.000469596705572249, 0.000366384615074225, 0.000230479716077873),
    ("L", "L", 0): (0.00523376005945657, 0.00590871444088255, 0.00652358271306763, 0.0044658682020804),
    ("L", "L", 1): (0.012349915227557, 0.0147136035895785, 0.015133540736078, 0.0113855331496586),
}
# Further quoted single cells: (i, j, k, l) -> value.
PPAIR_CELLS = {("Y", "Y", 0, 0): 0.000971442555116388, ("Y", "Y", 1, 3): 0.002151294451867}
# Quoted cells that two type pairs of one block share: (k, l) -> (pairs, value).
PPAIR_SHARED = (
    (0, 0, ("FG", "QQ"), 0.00238122899430565), (0, 1, ("IM", "MQ"), 0.000851538596608452),
    (0, 2, ("HY", "TW"), 0.000808129433179849), (1, 0, ("DT", "SY"), 0.00238142689207183),
    (1, 0, ("IP", "MV"), 0.00241406500472242), (1, 1, ("CE", "CN"), 0.00052248498122253),
    (1, 1, ("CL", "DK"), 0.00161799736838177),
)
PPAIR_MIN, PPAIR_MAX = 6.38379872723093e-5, 0.015133540736078
SHRINK = 40.0


# ------------------------------------------------------------------- Ppair
def real_block_counts():
    c = [[[[0] * 20 for _ in range(20)] for _ in range(4)] for _ in range(2)]
    for chain in structures.load_chains():
        res = chain.residues
        for i in range(len(res)):
            ri = res[i]
            bi = ri.cb_neighbours > 16
            for j in range(i):
                rj = res[j]
                k = 1 if bi and rj.cb_neighbours > 16 else 0
                l = dist_bin(structures.distance(ri.cb, rj.cb))
                c[k][l][ri.type][rj.type] += 1
                c[k][l][rj.type][ri.type] += 1
    return c


def propensity(block):
    total = sum(map(sum, block))
    marg = [sum(row) / total for row in block]
    return [[(block[i][j] + SHRINK) / (total * marg[i] * marg[j] + SHRINK)
             for j in range(20)] for i in range(20)]


def pinned_ppair():
    pin = [[dict() for _ in range(4)] for _ in range(2)]
    for (a, b, k), row in PPAIR_ROWS.items():
        for l in range(4):
            pin[k][l][(IDX[a], IDX[b])] = row[l]
            pin[k][l][(IDX[b], IDX[a])] = row[l]
    for (a, b, k, l), v in PPAIR_CELLS.items():
        pin[k][l][(IDX[a], IDX[b])] = v
    for k, l, pairs, v in PPAIR_SHARED:
        for p in pairs:
            pin[k][l][(IDX[p[0]], IDX[p[1]])] = v
            pin[k][l][(IDX[p[1]], IDX[p[0]])] = v
    return pin


def exact_sum(block):
    return sum((Fraction(block[i][j]) for i in range(20) for j in range(20)), Fraction(0))


def build_ppair(counts):
    pin = pinned_ppair()
    table = [[None] * 4 for _ in range(2)]
    for k in range(2):
        for l in range(4):
            rho = propensity(counts[k][l])
            if k == 1:
                w = [psep(t, 1, l) for t in range(20)]
            else:
                w = [0.7 * psep(t, 0, l) + 0.3 * psep(t, 1, l) for t in range(20)]
            model = [[w[i] * w[j] * rho[i][j] for j in range(20)] for i in range(20)]
            # Row targets near the marginal but deliberately off it by up to 1%.
            target = [w[t] * (1.0 + 0.01 * math.cos(1.0 + 2.0 * t + l)) for t in range(20)]
            z = sum(target)
            target = [x / z for x in target]
            free = [(i, j) for i in range(20) for j in range(20) if (i, j) not in pin[k][l]]
            fixed = sum(pin[k][l].values())
            pinned_row = [sum(v for (i, _j), v in pin[k][l].items() if i == t) for t in range(20)]
            floor, ceil = PPAIR_MIN * 1.05, PPAIR_MAX * 0.97
            vals = {p: model[p[0]][p[1]] for p in free}

            def fit(vals, sweeps):
                for _ in range(sweeps):
                    rows = [0.0] * 20
                    for (i, _j), v in vals.items():
                        rows[i] += v
                    g = [max(target[t] - pinned_row[t], 1e-6) / rows[t] for t in range(20)]
                    vals = {(i, j): v * math.sqrt(g[i] * g[j]) for (i, j), v in vals.items()}
                return vals

            for _ in range(8):
                vals = fit(vals, 20)
                # Soft bounds keep the quoted extremes the only extremes.
                vals = {p: math.sqrt(v * v + floor * floor) if v < 3 * floor else v
                        for p, v in vals.items()}
                vals = {p: ceil * math.tanh(v / ceil) if v > 0.5 * ceil else v
                        for p, v in vals.items()}
            scale = (1.0 - fixed) / sum(vals.values())
            block = [[None] * 20 for _ in range(20)]
            for (i, j), v in pin[k][l].items():
                block[i][j] = v
            for (i, j) in free:
                if i <= j:
                    v = round15(vals[(i, j)] * scale)
                    block[i][j] = block[j][i] = v
            settle_block(block, pin[k][l], k, l)
            table[k][l] = block
    return table


def settle_block(block, pinned, k, l):
    """Removes accidental equal values and makes the exact sum 1 by adjusting the
    largest free diagonal cell in its last digits."""
    seen = {}
    for i in range(20):
        for j in range(i, 20):
            v = block[i][j]
            while (i, j) not in pinned and v in seen and seen[v] != (i, j):
                v = float("%.14e" % v)
                v = round15(v * (1 + 1e-13))
                block[i][j] = block[j][i] = v
            seen.setdefault(v, (i, j))
    diag = max((t for t in range(20) if (t, t) not in pinned), key=lambda t: (block[t][t], -t))
    for _ in range(4):
        err = exact_sum(block) - 1
        block[diag][diag] = round15(block[diag][diag] - float(err))
    values = [block[i][j] for i in range(20) for j in range(i, 20)]
    if abs(float(exact_sum(block) - 1)) > 3e-16:
        raise ValueError("Ppair block %d %d does not sum to 1" % (k, l))
    if len(set(values)) + sum(1 for *_k, _p, _v in PPAIR_SHARED if (_k[0], _k[1]) == (k, l)) != 210:
        raise ValueError("Ppair block %d %d has unplanned equal values" % (k, l))


def check_ppair(table):
    flat = []
    for k in range(2):
        for l in range(4):
            b = table[k][l]
            run = 0.0
            for i in range(20):
                for j in range(20):
                    v = b[i][j]
                    if v != b[j][i] or not v > 0:
                        raise ValueError("Ppair cell %d %d %d %d" % (i, j, k, l))
                    run += v
                    flat.append(v)
            if abs(run - 1.0) > 2e-15:
                raise ValueError("Ppair block %d %d running sum %r" % (k, l, run))
            for i in range(20):
                row = sum(b[i])
                if k == 1 and not (abs(row - psep(i, 1, l)) < 0.005 and row != psep(i, 1, l)):
                    raise ValueError("Ppair row %s k1 l%d sums to %r" % (TYPES[i], l, row))
    if min(flat) != PPAIR_MIN or flat.count(PPAIR_MIN) != 1:
        raise ValueError("Ppair minimum")
    if max(flat) != PPAIR_MAX or flat.count(PPAIR_MAX) != 1:
        raise ValueError("Ppair maximum")
    distinct = len(set(flat))
    if distinct != 1673:
        raise ValueError("Ppair has %d distinct values" % distinct)


# ------------------------------------------------------------------ P_pair
P_PAIR_QUOTED = {
    # (i, j, a, b) -> four bins
    ("A", "A", 0, 0): (1.77669049006821, 1.32481696576889, 1.58972654354114, 1.53151657370052),
    ("A", "A", 0, 1): (1.23042913260915, 0.827962354553236, 1.00593265931744, 0.988173683532086),
    ("A", "A", 1, 1): (1.26358912158709, 1.09751092693935, 1.14853279389895, 1.07010837081647),
    ("A", "C", 0, 0): (1.59179864713467, 2.20882805379237, 2.26797322209811, 2.54111938797195),
    ("A", "C", 0, 1): (0.438541552324744, 0.514439915625039, 0.554913283481255, 0.548301176848365),
    ("A", "C", 1, 0): (1.10238414604625, 1.38043708940561, 1.43510740500312, 1.63959525416018),
    ("A", "C", 1, 1): (0.891678080708327, 0.887484811922408, 0.901352065353117, 0.928354451517092),
    ("C", "C", 0, 0): (18.6670338566334, 8.03116915455043, 7.4851392271328, 6.33067653811734),
    ("C", "C", 0, 1): (5.14277984814369, 1.87047333772487, 1.83141632598294, 1.36597965940764),
    ("C", "C", 1, 1): (3.9147821385099, 1.9175845056535, 1.54720734757706, 1.39182998588666),
    ("C", "K", 0, 1): (5.46531646173528, 8.03925155509119, 8.20528197518849, 8.40642860876835),
    ("E", "F", 0, 1): (0.32998508546581, 0.504389206578269, 0.529971342780542, 0.498079810617299),
    ("E", "F", 1, 0): (3.55235504800529, 5.62456280805202, 6.09408931968057, 5.30863707691375),
    ("Y", "Y", 1, 1): (1.03635554748337, 1.01098708462888, 1.07330018107215, 1.09627458432444),
}
BLOCK_BOUNDS = {0: (0.407655481755768, 18.6670338566334), 1: (0.32998508546581, 8.40642860876835),
                2: (0.592528143930871, 3.9147821385099)}
KR00_BIN0, KR11_BIN0 = 0.407655481755768, 0.592528143930871
BELOW_ONE = set("ACFGILMVWY")


def squash(v, lo, hi):
    """Monotone soft bounds: values well inside (lo, hi) stay, values near or beyond
    a bound are drawn inside it, and distinct inputs stay distinct."""
    if v < 3 * lo:
        v = math.sqrt(v * v + lo * lo)
    if v > 0.5 * hi:
        v = hi * math.tanh(v / hi)
    return v


def exact_ratio(a, b, c):
    """round15 of a * b / c computed exactly from the three doubles."""
    return round15(float(Fraction(a) * Fraction(b) / Fraction(c)))


def build_p_pair(ppair):
    q = {k: v for k, v in P_PAIR_QUOTED.items()}
    A, C, E, F, K, R, Y = (IDX[x] for x in "ACEFKRY")
    x00 = [[[None] * 4 for _ in range(20)] for _ in range(20)]
    x11 = [[[None] * 4 for _ in range(20)] for _ in range(20)]
    diag01 = [[None] * 4 for _ in range(20)]
    # Smooth model: the Ppair blocks over the product of Psep's class columns, with
    # each block's scale set by its alanine anchor.
    for c, x in ((0, x00), (1, x11)):
        for l in range(4):
            raw = [[ppair[c][l][i][j] / (psep(i, c, l) * psep(j, c, l)) for j in range(20)] for i in range(20)]
            anchor = q[("A", "A", c, c)][l] / raw[A][A]
            lo, hi = BLOCK_BOUNDS[0 if c == 0 else 2]
            for i in range(20):
                for j in range(i, 20):
                    x[i][j][l] = x[j][i][l] = round15(squash(raw[i][j] * anchor, lo * 1.05, hi * 0.9))
    # Class factors: Psep's class ratio, pushed to the stated side of 1.
    target_f = [[None] * 4 for _ in range(20)]
    for t in range(20):
        for l in range(4):
            r = psep(t, 0, l) / psep(t, 1, l)
            if TYPES[t] in BELOW_ONE:
                r = min(r, 0.93 - 0.01 * l)
            else:
                r = max(r, 1.07 + 0.01 * l)
            target_f[t][l] = r
    for l in range(4):
        # Quoted anchors of the (0, 0) and (1, 1) cells.
        for (a, b, ca, cb), vals in q.items():
            i, j = IDX[a], IDX[b]
            if ca == cb == 0:
                x00[i][j][l] = x00[j][i][l] = vals[l]
            elif ca == cb == 1:
                x11[i][j][l] = x11[j][i][l] = vals[l]
        x00[K][R][l] = x00[R][K][l] = KR00_BIN0 if l == 0 else x00[K][R][l]
        x11[K][R][l] = x11[R][K][l] = KR11_BIN0 if l == 0 else x11[K][R][l]
        # Diagonal mixed cells, which define the class factors.
        for t in range(20):
            diag01[t][l] = round15(x00[t][t][l] * target_f[t][l])
        diag01[A][l] = q[("A", "A", 0, 1)][l]
        diag01[C][l] = q[("C", "C", 0, 1)][l]
        # C with K: (0, 1) quoted, so the (0, 0) cell follows from K's factor.
        x00[C][K][l] = x00[K][C][l] = exact_ratio(q[("C", "K", 0, 1)][l], x00[K][K][l], diag01[K][l])
        # E with F: both mixed cells quoted; the (0, 0) cell sits between the two
        # factor estimates and E's factor follows.
        ef01, ef10 = q[("E", "F", 0, 1)][l], q[("E", "F", 1, 0)][l]
        est = math.sqrt(ef01 / target_f[F][l] * ef10 / target_f[E][l])
        diag01[F][l] = round15(x00[F][F][l] * ef01 / est)
        x00[E][F][l] = x00[F][E][l] = exact_ratio(ef01, x00[F][F][l], diag01[F][l])
        diag01[E][l] = exact_ratio(x00[E][E][l], ef10, x00[E][F][l])
    fac = [[diag01[t][l] / x00[t][t][l] for l in range(4)] for t in range(20)]
    # Keep every mixed cell inside its block's bounds by bounding its (0, 0) cell.
    lo01, hi01 = BLOCK_BOUNDS[1]
    fixed00 = {(A, A), (A, C), (C, A), (C, C), (C, K), (K, C), (E, F), (F, E)}
    for i in range(20):
        for j in range(20):
            if (i, j) in fixed00 or i >= j:
                continue
            for l in range(4):
                if (i, j) in ((K, R), (R, K)) and l == 0:
                    continue
                big, small = max(fac[i][l], fac[j][l]), min(fac[i][l], fac[j][l])
                v = squash(x00[i][j][l], lo01 * 1.03 / small, hi01 * 0.97 / big)
                x00[i][j][l] = x00[j][i][l] = round15(v)
    free00 = {(i, j) for i in range(20) for j in range(i + 1, 20)} - fixed00
    quoted11 = {(min(IDX[a], IDX[b]), max(IDX[a], IDX[b])) for (a, b, ca, cb) in q if ca == cb == 1}
    for _ in range(200):
        cells = assemble(x00, x11, diag01, q)
        clash = find_clash(cells)
        if clash is None:
            return cells
        i, j, a, b, l = clash
        pair = (min(i, j), max(i, j))
        if a == b == 1 and pair not in quoted11 and not (pair == (K, R) and l == 0):
            src = x11
        elif pair in free00 and not (pair == (K, R) and l == 0):
            src = x00
        else:
            raise ValueError("P_pair: equal values tied by the rule at %s" % (clash,))
        v = round15(src[i][j][l] * (1 + 3e-14))
        src[i][j][l] = src[j][i][l] = v
    raise ValueError("P_pair: equal values remain")


def assemble(x00, x11, diag01, q):
    cells = {}
    for i in range(20):
        for j in range(20):
            for l in range(4):
                cells[(i, j, 0, 0, l)] = x00[i][j][l]
                cells[(i, j, 1, 1, l)] = x11[i][j][l]
                if i == j:
                    cells[(i, j, 0, 1, l)] = cells[(i, j, 1, 0, l)] = diag01[i][l]
                else:
                    cells[(i, j, 0, 1, l)] = exact_ratio(x00[i][j][l], diag01[j][l], x00[j][j][l])
    for i in range(20):
        for j in range(20):
            if i != j:
                for l in range(4):
                    cells[(i, j, 1, 0, l)] = cells[(j, i, 0, 1, l)]
    for (a, b, ca, cb), vals in q.items():
        for l in range(4):
            cells[(IDX[a], IDX[b], ca, cb, l)] = vals[l]
            cells[(IDX[b], IDX[a], cb, ca, l)] = vals[l]
    return cells


def find_clash(cells):
    """The first cell whose value another mirror set holds too (the later of the two,
    as the source cell to nudge: its (0, 0) or (1, 1) cell)."""
    owner = {}
    for key in sorted(cells):
        i, j, a, b, l = key
        rep = min(key, (j, i, b, a, l))
        v = cells[key]
        if v in owner and owner[v] != rep:
            if a + b == 1:
                return (i, j, 0, 0, l)
            return key
        owner[v] = rep
    return None


def check_p_pair(cells):
    ranges = {0: [], 1: [], 2: []}
    for (i, j, a, b, l), v in cells.items():
        if v != cells[(j, i, b, a, l)] or not v > 0 or v == 1.0 or math.isinf(v):
            raise ValueError("P_pair cell %s" % ((i, j, a, b, l),))
        ranges[a + b].append(v)
        f_j = cells[(j, j, 0, 1, l)] / cells[(j, j, 0, 0, l)]
        if (TYPES[j] in BELOW_ONE) != (f_j < 1):
            raise ValueError("class factor of %s on the wrong side of 1" % TYPES[j])
        lhs = Fraction(cells[(i, j, 0, 1, l)]) * Fraction(cells[(j, j, 0, 0, l)])
        rhs = Fraction(cells[(i, j, 0, 0, l)]) * Fraction(cells[(j, j, 0, 1, l)])
        if abs(float((lhs - rhs) / rhs)) >= 1e-14:
            raise ValueError("class factor rule fails at %s" % ((i, j, l),))
    for c, (lo, hi) in BLOCK_BOUNDS.items():
        if min(ranges[c]) != lo or max(ranges[c]) != hi:
            raise ValueError("P_pair block %d bounds %r %r" % (c, min(ranges[c]), max(ranges[c])))
    distinct = len(set(cells.values()))
    if distinct != 3280:
        raise ValueError("P_pair has %d distinct values" % distinct)
    return sum(1 for v in cells.values() if v > 1)


def main(out):
    counts = real_block_counts()
    ppair = build_ppair(counts)
    check_ppair(ppair)
    flat = [ppair[k][l][i][j] for i in range(20) for j in range(20) for k in range(2) for l in range(4)]
    out.add("burial", "Ppair", (20, 20, 2, 4), nest([literal(v) for v in flat], (20, 20, 2, 4)),
            "Ppair[type i][type j][both-buried flag][CB distance bin]: joint pair probabilities.")
    cells = build_p_pair(ppair)
    above = check_p_pair(cells)
    flat = [cells[(i, j, a, b, l)] for i in range(20) for j in range(20)
            for a in range(2) for b in range(2) for l in range(4)]
    out.add("burial", "P_pair", (20, 20, 2, 2, 4), nest([literal(v) for v in flat], (20, 20, 2, 2, 4)),
            "P_pair[type i][type j][class i][class j][bin]: class-dependent pair ratios.")
    print("  Ppair: quoted rows and shared cells exact, symmetric, blocks sum to 1, extremes unique,"
          " 1673 distinct values, buried rows within 0.005 of Psep")
    print("  P_pair: quoted cells, mirror symmetry, class factor rule, block bounds, 3280 distinct"
          " values; %d cells above 1 (quoted 3544)" % above)
