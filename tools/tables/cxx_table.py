"""Writes the generated tables as C++: one source per table family under
src/tables/data/ and one header, table_data.h, that declares every array with its
exact type. Each source includes the header, so a definition whose shape differs
from its declaration does not compile, and the fillers copy through the declared
types.

Cells arrive as decimal text, so a given constant is written exactly as it was
given. One innermost row per line; every file's first line names the command that
made it. Output is byte-identical for identical input.
"""
import pathlib

COMMAND = "python3 tools/tables/build.py (make tables)"
HEADER = "table_data.h"
NAMESPACE = "kestrelon::table_data"

# Table family -> (source file, what its tables are). Sources and the header list the
# families in this order; within a family, tables come in the order they were added.
FAMILIES = {
    "environment": ("environment_data.cpp",
                    "Environment tables: neighbour-count fractions and energies, close-approach\n"
                    "distances and radial shell energies."),
    "burial": ("burial_data.cpp",
               "Burial-dependent tables: single-residue and pair probabilities by burial and\n"
               "CB distance, and the class-dependent pair ratios."),
    "centroid_pair": ("centroid_pair_data.cpp",
                      "Pair tables by side-chain centroid distance: by sequence separation, pooled\n"
                      "over far separations, and the pair energies by distance class."),
    "strand_pair": ("strand_pair_data.cpp",
                    "Strand-pair probability tables by strand distance bin and gap class."),
    "orientation": ("orientation_data.cpp",
                    "Orientation-dependent tables: pairwise contacts and environments by contact\n"
                    "orientation."),
}


def fmt(value, decimals):
    """Fixed-point text with the given number of decimals; never '-0'."""
    text = "%.*f" % (decimals, value)
    if float(text) == 0.0:
        text = "%.*f" % (decimals, 0.0)
    return text


def fmt15(value):
    """Shortest text of at most 15 significant digits, always with a decimal point."""
    text = "%.15g" % value
    if "e" not in text and "." not in text:
        text += ".0"
    return text


def literal(x):
    """Shortest C++ literal that reads back as exactly x."""
    text = repr(float(x))
    if "e" not in text and "." not in text:
        text += ".0"
    return text


def nest(flat, shape):
    """Row-major flat cells as nested lists of the given shape."""
    size = 1
    for n in shape:
        size *= n
    require(len(flat) == size, "%d cells for shape %s" % (len(flat), list(shape)))
    if len(shape) == 1:
        return list(flat)
    step = size // shape[0]
    return [nest(flat[k * step:(k + 1) * step], shape[1:]) for k in range(shape[0])]


def require(condition, message):
    """Refuses to go on when an invariant is broken."""
    if not condition:
        raise SystemExit("table invariant broken: " + message)


def _check_shape(name, cells, shape, triangle):
    """Nested cells must fill the shape exactly; a triangle gives row k its first k + 1 cells."""
    require(isinstance(cells, list), name + ": a row that is not a list")
    if triangle:
        require(len(shape) == 2 and shape[0] == shape[1] and len(cells) == shape[0]
                and all(len(row) == k + 1 for k, row in enumerate(cells)), name + ": lower triangle")
        return
    require(len(cells) == shape[0], "%s: %d entries where %d belong" % (name, len(cells), shape[0]))
    for child in cells:
        if len(shape) > 1:
            _check_shape(name, child, shape[1:], False)
        else:
            require(isinstance(child, str), name + ": a cell that is not decimal text")


def _lines(nested, depth):
    pad = "  " * depth
    if nested and isinstance(nested[0], list):
        out = [pad + "{"]
        for child in nested:
            out.extend(_lines(child, depth + 1))
        out.append(pad + "},")
        return out
    return [pad + "{" + ", ".join(nested) + "},"]


def _comment(text):
    return ["// " + line if line else "//" for line in text.strip().splitlines()]


class TableSources:
    """Collects every generated table, then writes the family sources and the header."""

    def __init__(self, out_dir):
        self.out_dir = pathlib.Path(out_dir)
        self._tables = []

    def generator(self, name):
        """The adder a generator module uses; every table it adds is marked as its own."""
        return _Generator(self, name)

    def _add(self, generator, family, name, shape, cells, description, triangle):
        require(family in FAMILIES, name + ": unknown family " + family)
        require(all(t["name"] != name for t in self._tables), name + ": added twice")
        _check_shape(name, cells, list(shape), triangle)
        self._tables.append({"family": family, "name": name, "shape": list(shape), "cells": cells,
                             "description": description, "generator": generator})

    def write(self):
        """Writes the header and one source per family that has tables."""
        self.out_dir.mkdir(parents=True, exist_ok=True)
        header = ["// Generated by %s; do not edit." % COMMAND,
                  "// The generated table data: every array with its exact type, defined in the",
                  "// family sources beside this header.",
                  "#pragma once", "", "namespace %s {" % NAMESPACE]
        for family, (source, purpose) in FAMILIES.items():
            tables = [t for t in self._tables if t["family"] == family]
            if not tables:
                continue
            header += ["", "// %s" % source]
            text = ["// Generated by %s; do not edit." % COMMAND] + _comment(purpose)
            text += ['#include "tables/data/%s"' % HEADER, "", "namespace %s {" % NAMESPACE]
            for t in tables:
                declaration = "const double %s%s" % (t["name"], "".join("[%d]" % n for n in t["shape"]))
                header += _comment(t["description"]) + ["extern %s;" % declaration]
                text += [""] + _comment(t["description"])
                text += ["// From tools/tables/%s." % t["generator"], declaration + " ="]
                body = _lines(t["cells"], 0)
                body[-1] = body[-1][:-1] + ";"
                text += body
            text += ["", "}  // namespace %s" % NAMESPACE]
            self._write(source, text)
        header += ["", "}  // namespace %s" % NAMESPACE]
        self._write(HEADER, header)

    def _write(self, name, lines):
        path = self.out_dir / name
        path.write_text("\n".join(lines) + "\n")
        print("  wrote %s" % path.name)


class _Generator:
    def __init__(self, sources, name):
        self._sources = sources
        self.name = name
        self.out_dir = sources.out_dir

    def add(self, family, name, shape, cells, description, triangle=False):
        """Adds table `name` of `family`: nested lists of decimal text filling `shape`
        (with triangle=True, row k of a square holds only its first k + 1 cells)."""
        self._sources._add(self.name, family, name, shape, cells, description, triangle)
