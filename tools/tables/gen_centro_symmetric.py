"""Centro-symmetric shell energies centro_symmetric[type][radial shell], as given.

Shells 0..3 by the CA's distance from the CA centre in units of the expected radius of
gyration (< 0.5, < 1, < 1.5, else). Hydrophobic types are negative in the inner two
shells and positive outside; charged and polar types the other way round.
"""
from cxx_table import require

LETTERS = "ACDEFGHIKLMNPQRSTVWY"

# Rows: type A..Y; columns: shell 0..3.
CENTRO_SYMMETRIC = (
    "-0.09 -0.06 0.07 0.16",
    "-0.44 -0.2 0.34 1.23",
    "0.56 0.27 -0.23 -0.53",
    "0.72 0.31 -0.26 -0.58",
    "-0.41 -0.21 0.37 1.0",
    "-0.1 0.07 0.01 -0.09",
    "-0.17 0.02 0.05 0.08",
    "-0.35 -0.23 0.32 1.08",
    "1.28 0.37 -0.38 -0.56",
    "-0.38 -0.18 0.29 0.95",
    "-0.45 -0.16 0.35 0.82",
    "0.33 0.13 -0.15 -0.28",
    "0.27 0.08 -0.12 -0.19",
    "0.46 0.16 -0.19 -0.35",
    "0.35 0.06 -0.14 -0.16",
    "0.09 0.1 -0.06 -0.26",
    "0 0.03 -0.01 -0.06",
    "-0.29 -0.19 0.27 0.73",
    "-0.2 -0.28 0.37 0.65",
    "-0.15 -0.19 0.16 0.76",
)


def main(out):
    rows = [r.split() for r in CENTRO_SYMMETRIC]
    values = [[float(v) for v in r] for r in rows]
    flat = [v for r in values for v in r]
    require(min(flat) == -0.58 and values[LETTERS.index("E")][3] == -0.58, "centro_symmetric minimum")
    require(max(flat) == 1.28 and values[LETTERS.index("K")][0] == 1.28, "centro_symmetric maximum")
    for t in "CFILMVWY":
        v = values[LETTERS.index(t)]
        require(v[0] < 0 and v[1] < 0 and v[2] > 0 and v[3] > 0, "centro_symmetric sign pattern " + t)
    for t in "DEKNPQRS":
        v = values[LETTERS.index(t)]
        require(v[0] > 0 and v[1] > 0 and v[2] < 0 and v[3] < 0, "centro_symmetric sign pattern " + t)
    out.add("environment", "centro_symmetric", (20, 4), [[v if "." in v else v + ".0" for v in r] for r in rows],
            "centro_symmetric[type][radial shell 0..3].")
