"""A generated C file's views beside universal-ctags, in one run.

    generated_c.py [VESK] [--file sqlite3.c] [--runs 3] [--modes signatures,structure,...]

Without --file it writes a C file of about 110,000 lines in an amalgamation's shapes
(prototypes, tables whose elements sit in conditionals, functions whose conditionals open a
brace in each branch) to a temporary folder. Each run times `vesk FILE -m MODE --no-cache`
and `ctags -x` alternately and keeps their wall time and peak memory; the medians and their
ratios are printed. A measure to read, never a test.
"""

import argparse
import pathlib
import statistics
import subprocess
import tempfile
import time


def generated_source(functions=6000):
    parts = ["#define SQLITE_PRIVATE static\n"]
    # Half the functions have a prototype: a signature each more would pass the view's limit
    # of 10,000, and the run would time its refusal.
    parts += [f"SQLITE_PRIVATE int fn{n}(int);\n" for n in range(0, functions, 2)]
    for n in range(40):
        rows = "".join("   " + "".join(f" {r * 16 + c}," for c in range(16)) + "\n" for r in range(16))
        parts.append(f"static const unsigned char aTable{n}[] = {{\n#ifdef SQLITE_ASCII\n{rows}"
                     "#endif\n};\n\n")
    for n in range(functions):
        parts.append(
            f"/*\n** Function {n}.\n*/\nSQLITE_PRIVATE int fn{n}(int a){{\n  int rc = 0;\n"
            "#if defined(SQLITE_OS_WINCE)\n  rc = a;\n  if( rc==0 ){\n#else\n  {\n#endif\n"
            "    while( a>0 ){\n      rc += a--;\n    }\n  }\n  return rc;\n}\n\n")
    return "".join(parts)


def timed(command):
    """Wall seconds of one child process."""
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def peak_of(command):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=False).stderr.strip()
    try:
        return int(out.splitlines()[-1]) / 1024
    except (ValueError, IndexError):
        return float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vesk", nargs="?", default="build/release/cli/vesk")
    parser.add_argument("--file")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--modes", default="signatures,structure,types,minimal,pseudo")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(args.file) if args.file else pathlib.Path(folder) / "generated.c"
        if not args.file:
            path.write_text(generated_source())
        lines = path.read_bytes().count(b"\n")
        print(f"{path.name}: {lines} lines, {path.stat().st_size / 1e6:.1f} MB")
        ctags = ["ctags", "-x", "--language-force=C", "-o", "-", str(path)]
        for mode in args.modes.split(","):
            vesk = [args.vesk, str(path), "-m", mode, "--no-cache", "--disable-analytics"]
            vesk_times, ctags_times = [], []
            for _ in range(args.runs):
                vesk_times.append(timed(vesk))
                ctags_times.append(timed(ctags))
            v, c = statistics.median(vesk_times), statistics.median(ctags_times)
            vm, cm = peak_of(vesk), peak_of(ctags)
            print(f"{mode:<11} vesk {v:6.2f} s {vm:6.0f} MB   ctags {c:6.2f} s {cm:5.0f} MB"
                  f"   time x{v / c:.2f}  memory x{vm / cm:.1f}")


if __name__ == "__main__":
    main()
