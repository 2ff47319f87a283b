#!/usr/bin/env python3
"""Table builder: runs every generator module tools/tables/gen_*.py in name order.

Each module exposes main(out_dir) which writes its generated C++ sources under
out_dir (src/tables/data/) and raises if its output would break an invariant.
Usage: python3 tools/tables/build.py [out_dir]
"""
import importlib.util
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def main() -> int:
    out_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "src" / "tables" / "data"
    out_dir.mkdir(parents=True, exist_ok=True)
    sys.path.insert(0, str(HERE))
    for path in sorted(HERE.glob("gen_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        print(f"{path.name}:", flush=True)
        module.main(out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
