"""Shared reader of real protein chains for the statistics behind the generated tables.

Reads the X-ray protein chains shipped in Debian packages, keeps one chain per
distinct protein, and gives every residue the reduced-model atoms that the engine
itself builds from the backbone, plus neighbour counts. The repository's examples/
are not read: they are headerless extracts of chains from these same packages, so
they would be skipped as not X-ray, and each is the same protein as a kept chain.

API (all results are deterministic: sources are read in sorted order, ties broken by name):

    load_chains() -> list[Chain]
        Every kept chain, in a fixed order. Parsed once per process and cached.
    pairs(chain, min_separation=1) -> iterator of (i, j)
        Index pairs j < i with i - j >= min_separation, i rising, then j rising.
    distance(a, b) -> float
        Euclidean distance of two 3-tuples.
    summary(chains) -> str
        One line of counts, for the generators' reports.
    RESIDUE_LETTERS
        "ACDEFGHIKLMNPQRSTVWY": the engine's residue type order (index 0..19).

Chain:   source (path), chain_id, sequence (one letter per kept residue), residues.
Residue: type (0..19), letter, n, ca, c (observed backbone), cb_atom (observed CB or
         None), cb (built as the engine builds it, glycine included), centroid (built
         as the engine builds it from its default centroid geometry; CB for glycine),
         sc_centroid (mean of the observed side-chain heavy atoms beyond CA; the built
         CB for glycine), cb_neighbours and ct_neighbours (other residues of the chain
         whose built CB, resp. built centroid, lies strictly closer than 10.0 A),
         break_before (True when the C(i-1)-N(i) distance exceeds 2.0 A or residues
         were skipped there).

Selection rules:
  - A file counts as X-ray when its header says so (EXPDTA / _exptl.method) or gives a
    resolution; the theseus ldh and trypsin sets (X-ray entries whose headers the
    superposition tool removed) count as X-ray. Anything else is skipped.
  - First model only; first alternate location of each atom; hydrogens ignored.
  - Residues of the 20 standard types with N, CA and C; any other residue is dropped
    and marks a break. Chains with fewer than MIN_CHAIN_RESIDUES kept residues are dropped.
  - Sequence separation is the difference of positions in the kept list, which never
    exceeds the true separation (missing residues only shorten it).
  - One chain per distinct protein: chains are taken longest first (ties by source and
    chain name) and a chain is dropped when its global sequence identity to an already
    kept chain is IDENTITY_LIMIT or more (gemmi's global alignment), so homologous
    families (the ldh and trypsin sets) contribute a few representatives, not hundreds.

Needs /usr/bin/python3 with python3-gemmi, and the Debian packages of REQUIRED_PACKAGES.
"""
import glob
import gzip
import math

RESIDUE_LETTERS = "ACDEFGHIKLMNPQRSTVWY"
THREE_LETTER = {
    "ALA": "A", "CYS": "C", "ASP": "D", "GLU": "E", "PHE": "F", "GLY": "G", "HIS": "H",
    "ILE": "I", "LYS": "K", "LEU": "L", "MET": "M", "ASN": "N", "PRO": "P", "GLN": "Q",
    "ARG": "R", "SER": "S", "THR": "T", "VAL": "V", "TRP": "W", "TYR": "Y",
}
NEIGHBOUR_CUTOFF = 10.0
CHAIN_BREAK = 2.0
MIN_CHAIN_RESIDUES = 30
IDENTITY_LIMIT = 40.0  # percent

# The engine's default centroid geometry: N-CA-centroid angle, CA-centroid distance,
# dihedral, in residue type order (glycine's centroid is its CB).
CENTROID_GEOMETRY = (
    (110.261, 1.524, -122.318), (107.28, 2.388, -133.502), (110.592, 2.554, -135.975),
    (113.136, 3.202, -130.901), (113.672, 3.406, -139.362), (0.0, 0.0, 0.0),
    (110.227, 3.186, -142.042), (110.464, 2.329, -136.317), (114.411, 3.576, -131.315),
    (113.843, 2.609, -143.64), (113.197, 3.163, -135.497), (108.504, 2.536, -138.398),
    (64.015, 1.871, -121.536), (112.203, 3.196, -135.012), (112.517, 4.206, -113.16),
    (107.112, 1.966, -118.3), (107.002, 1.958, -126.607), (114.996, 1.956, -131.007),
    (114.679, 3.879, -115.643), (114.818, 3.885, -140.697),
)
CB_GEOMETRY = (110.4, 1.521, -123.025)

REQUIRED_PACKAGES = ("theseus-examples", "freesasa", "tm-align", "python3-prody-tests",
                     "python-biopython-doc", "pymol-data")
SOURCE_GLOBS = (
    "/usr/share/doc/theseus/examples/ldh/*.pdb.gz",
    "/usr/share/doc/theseus/examples/trypsins/*.pdb.gz",
    "/usr/share/doc/theseus/examples/*.pdb.gz",
    "/usr/share/freesasa/test-data/*.pdb",
    "/usr/share/doc/tm-align/examples/*.pdb.gz",
    "/usr/lib/python3/dist-packages/prody/tests/datafiles/*.pdb",
    "/usr/lib/python3/dist-packages/prody/tests/datafiles/*.cif",
    "/usr/share/doc/python-biopython-doc/Tests/PDB/*.pdb.gz",
    "/usr/share/doc/python-biopython-doc/Tests/PDB/*.cif.gz",
    "/usr/share/pymol/data/tut/*.pdb",
    "/usr/share/pymol/data/demo/*.pdb",
    "/usr/share/pymol/test/dat/*.pdb",
)
HEADERLESS_XRAY_DIRS = ("/usr/share/doc/theseus/examples/ldh/",
                        "/usr/share/doc/theseus/examples/trypsins/")


def _gemmi():
    """Debian's python3-gemmi, also when another interpreter of the same version runs us."""
    try:
        import gemmi
    except ImportError:
        import sys
        if "/usr/lib/python3/dist-packages" in sys.path:
            raise
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import gemmi
        except ImportError as e:
            raise RuntimeError("python3-gemmi is needed: apt-get install python3-gemmi, "
                               "then run with /usr/bin/python3") from e
    return gemmi


# ----------------------------------------------------------------- vector helpers
def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def _scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _norm(a):
    return math.sqrt(_dot(a, a))


def distance(a, b):
    return math.sqrt((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2)


def place_atom(a, b, c, bond, angle, dihedral):
    """The engine's atom builder: X bonded to B at `bond`, angle(A, B, X) = `angle`,
    turned by `dihedral` about A->B from the plane of A, B, C (projection base B)."""
    pi = 3.1415
    v1 = _sub(b, a)
    v2 = _sub(c, b)
    theta = (180.0 - angle) * pi / 180.0
    q = _add(b, _scale(v1, bond * math.cos(theta) / _norm(v1)))
    w = _cross(_cross(v1, v2), v1)
    r = _scale(w, bond * math.sin(theta) / _norm(w))
    x0 = _add(q, r)
    p = _scale(v1, _dot(_sub(x0, b), v1) / _dot(v1, v1))
    u = p
    if (v1[0] < 0 and p[0] > 0) or (v1[0] > 0 and p[0] < 0):
        u = _scale(p, -1.0)
    r1 = _sub(x0, q)
    s = _cross(u, r1)
    ns = _norm(s)
    if ns > 0:
        s = _scale(s, _norm(r1) / ns)
    t = dihedral * pi / 180.0
    return _add(q, _add(_scale(s, math.sin(t)), _scale(r1, math.cos(t))))


# ----------------------------------------------------------------------- records
class Residue:
    __slots__ = ("type", "letter", "n", "ca", "c", "cb_atom", "cb", "centroid",
                 "sc_centroid", "cb_neighbours", "ct_neighbours", "break_before")


class Chain:
    __slots__ = ("source", "chain_id", "sequence", "residues")

    def __init__(self, source, chain_id, residues):
        self.source = source
        self.chain_id = chain_id
        self.residues = residues
        self.sequence = "".join(r.letter for r in residues)


# ----------------------------------------------------------------------- parsing
def _open_text(path):
    if path.endswith(".gz"):
        return gzip.open(path, "rt", errors="replace")
    return open(path, "r", errors="replace")


def _read_pdb(path):
    """Returns (is_xray, {chain: [(resname, resid, {atom: xyz})]}) of the first model."""
    method = None
    resolution = False
    chains = {}
    order = []
    with _open_text(path) as f:
        for line in f:
            rec = line[:6]
            if rec == "EXPDTA":
                method = line[10:].strip().upper()
            elif rec == "REMARK" and line[6:10] == "   2" and "RESOLUTION." in line:
                try:
                    float(line.split("RESOLUTION.")[1].split()[0])
                    resolution = True
                except (ValueError, IndexError):
                    pass
            elif rec == "ENDMDL":
                break
            elif rec == "ATOM  " or rec == "HETATM":
                name = line[12:16].strip()
                resname = line[17:20].strip()
                chain_id = line[21]
                resid = line[22:27]
                element = line[76:78].strip() if len(line) >= 78 else ""
                if element in ("H", "D") or (not element and name[:1] in ("H", "D")):
                    continue
                try:
                    xyz = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
                except ValueError:
                    continue
                if chain_id not in chains:
                    chains[chain_id] = []
                    order.append(chain_id)
                residues = chains[chain_id]
                if not residues or residues[-1][1] != resid or residues[-1][0] != resname:
                    residues.append((resname, resid, {}))
                atoms = residues[-1][2]
                if name not in atoms:  # the first alternate location wins
                    atoms[name] = xyz
    is_xray = (method is not None and "X-RAY" in method) or (method is None and resolution)
    return is_xray, [(c, chains[c]) for c in order]


def _read_cif(path):
    gemmi = _gemmi()
    st = gemmi.read_structure(path)
    method = st.info["_exptl.method"] if "_exptl.method" in st.info else ""
    is_xray = "X-RAY" in method.upper()
    out = []
    if len(st) == 0:
        return False, out
    for ch in st[0]:
        residues = []
        for res in ch:
            atoms = {}
            for atom in res:
                if atom.is_hydrogen():
                    continue
                if atom.name not in atoms:
                    p = atom.pos
                    atoms[atom.name] = (p.x, p.y, p.z)
            residues.append((res.name, str(res.seqid), atoms))
        out.append((ch.name, residues))
    return is_xray, out


def _build_chain(source, chain_id, raw):
    residues = []
    pending_break = False
    for resname, _resid, atoms in raw:
        letter = THREE_LETTER.get(resname)
        if letter is None or not all(k in atoms for k in ("N", "CA", "C")):
            if residues:
                pending_break = True
            continue
        r = Residue()
        r.letter = letter
        r.type = RESIDUE_LETTERS.index(letter)
        r.n, r.ca, r.c = atoms["N"], atoms["CA"], atoms["C"]
        r.cb_atom = atoms.get("CB")
        r.break_before = pending_break or (bool(residues) and distance(residues[-1].c, r.n) > CHAIN_BREAK)
        pending_break = False
        angle, bond, dihedral = CB_GEOMETRY[0], CB_GEOMETRY[1], CB_GEOMETRY[2]
        r.cb = place_atom(r.n, r.ca, r.c, bond, angle, dihedral)
        if letter == "G":
            r.centroid = r.cb
            r.sc_centroid = r.cb
        else:
            g = CENTROID_GEOMETRY[r.type]
            r.centroid = place_atom(r.n, r.ca, r.c, g[1], g[0], g[2])
            side = [xyz for name, xyz in sorted(atoms.items())
                    if name not in ("N", "CA", "C", "O", "OXT")]
            if side:
                k = len(side)
                r.sc_centroid = (sum(p[0] for p in side) / k, sum(p[1] for p in side) / k,
                                 sum(p[2] for p in side) / k)
            else:
                r.sc_centroid = r.cb
        residues.append(r)
    if len(residues) < MIN_CHAIN_RESIDUES:
        return None
    for r in residues:
        r.cb_neighbours = 0
        r.ct_neighbours = 0
    for i in range(len(residues)):
        a = residues[i]
        for j in range(i):
            b = residues[j]
            if distance(a.cb, b.cb) < NEIGHBOUR_CUTOFF:
                a.cb_neighbours += 1
                b.cb_neighbours += 1
            if distance(a.centroid, b.centroid) < NEIGHBOUR_CUTOFF:
                a.ct_neighbours += 1
                b.ct_neighbours += 1
    return Chain(source, chain_id, residues)


def source_files():
    """Every candidate file, sorted; raises naming the packages to install when one is missing."""
    missing = [g for g in SOURCE_GLOBS if not glob.glob(g)]
    if missing:
        raise RuntimeError("structure sources missing (%s); install: apt-get install %s"
                           % (", ".join(missing), " ".join(REQUIRED_PACKAGES)))
    files = set()
    for g in SOURCE_GLOBS:
        files.update(glob.glob(g))
    return sorted(files)


def _identity(a, b):
    gemmi = _gemmi()
    scoring = gemmi.AlignmentScoring()
    # Costly gap opening keeps unrelated sequences from aligning at a high identity.
    scoring.gapo = -10
    scoring.gape = -1
    result = gemmi.align_string_sequences(list(a), list(b), [], scoring)
    # Identical positions over the shorter sequence, so a fragment of a kept chain counts as it.
    return 100.0 * result.match_count / min(len(a), len(b))


_CACHE = None


def load_chains():
    global _CACHE
    if _CACHE is not None:
        return _CACHE
    candidates = []
    for path in source_files():
        is_cif = path.endswith(".cif") or path.endswith(".cif.gz")
        try:
            is_xray, raw_chains = _read_cif(path) if is_cif else _read_pdb(path)
        except (OSError, RuntimeError, ValueError):
            continue
        if not is_xray and not path.startswith(HEADERLESS_XRAY_DIRS):
            continue
        for chain_id, raw in raw_chains:
            chain = _build_chain(path, chain_id, raw)
            if chain is not None:
                candidates.append(chain)
    candidates.sort(key=lambda ch: (-len(ch.residues), ch.source, ch.chain_id))
    kept = []
    seen = set()
    for ch in candidates:
        if ch.sequence in seen:
            continue
        seen.add(ch.sequence)
        if any(_identity(ch.sequence, k.sequence) >= IDENTITY_LIMIT for k in kept):
            continue
        kept.append(ch)
    _CACHE = kept
    return kept


def pairs(chain, min_separation=1):
    n = len(chain.residues)
    for i in range(n):
        for j in range(0, i - min_separation + 1):
            yield i, j


def summary(chains):
    residues = sum(len(c.residues) for c in chains)
    return "%d chains, %d residues" % (len(chains), residues)


if __name__ == "__main__":
    chains = load_chains()
    for c in chains:
        print(c.source, c.chain_id, len(c.residues))
    print(summary(chains))
