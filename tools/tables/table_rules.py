"""Shared helpers of the count-based table generators: 15-digit rounding, the four-way
distance bin and whole counts shared out in proportion.

Every value these generators store is the double nearest to a decimal of at most
15 significant digits, produced the way the tables' rules state it.
"""


def round15(x):
    """The double nearest to x rounded to 15 significant decimal digits."""
    return float("%.14e" % x)


def dist_bin(d):
    """Four-way distance bin: below 7, below 10, below 12 and from 12 A on; strict bounds."""
    if d < 7.0:
        return 0
    if d < 10.0:
        return 1
    if d < 12.0:
        return 2
    return 3


def largest_remainder(weights, total, minimum=None):
    """Integers n_k >= minimum_k, summing to total, proportional to weights beyond the
    minimum; remainders go to the largest fractions, ties to the lower index."""
    k = len(weights)
    base = list(minimum) if minimum is not None else [0] * k
    rest = total - sum(base)
    if rest < 0:
        raise ValueError("minimum exceeds total")
    wsum = float(sum(weights))
    if wsum <= 0:
        if rest:
            raise ValueError("no weight for a positive total")
        return base
    shares = [rest * w / wsum for w in weights]
    out = [base[i] + int(shares[i]) for i in range(k)]
    left = total - sum(out)
    order = sorted(range(k), key=lambda i: (-(shares[i] - int(shares[i])), i))
    for i in order[:left]:
        out[i] += 1
    return out
