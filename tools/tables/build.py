#!/usr/bin/env python3
"""Table builder: runs every generator module tools/tables/gen_*.py in name order.

Each module exposes main(out), adds its tables through out.add (cxx_table.py) and
raises if a table would break an invariant. When all have run, the builder writes
one C++ source per table family and the header declaring them all under out_dir
(src/tables/data/).
Usage: python3 tools/tables/build.py [out_dir]
"""
import importlib.util
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def main() -> int:
    out_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "src" / "tables" / "data"
    sys.path.insert(0, str(HERE))
    from cxx_table import TableSources

    sources = TableSources(out_dir)
    for path in sorted(HERE.glob("gen_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        print(f"{path.name}:", flush=True)
        module.main(sources.generator(path.name))
    sources.write()
    return 0


if __name__ == "__main__":
    sys.exit(main())
