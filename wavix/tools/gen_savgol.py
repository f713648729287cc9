#!/usr/bin/env python3
"""Generates the Savitzky-Golay weight tables scaled by 1024: wavix/WavixTables.cpp, and with
--target fotrix the same tables for the image library, fotrix/DisplayTables.cpp.

Row r belongs to the window of 2r + 3 samples. Each weight is the exact least-squares
coefficient for the centre of the window (computed with rationals), times 1024, rounded
to the nearest integer. The rows the library has always used for the shortest windows
are checked against the computed ones, and the row sums against their known values,
so a change here cannot silently alter the family.

    gen_savgol.py            write the table next to the library sources
    gen_savgol.py --check    exit 1 when the committed table differs from the generated one
    gen_savgol.py --stdout   print the generated source
    --target wavix|fotrix    the library whose table file is written or checked (default wavix)
"""

import sys
from fractions import Fraction
from pathlib import Path

ROWS = 12
WIDTH = 25
SCALE = 1024

# table -> (polynomial term, degree per row); rows past the list use the last degree.
TABLES = {
    "m_pSmooth": (0, [0, 2, 4]),   # constant term: the smoothed value
    "m_pDeriv": (1, [1, 3]),       # linear term: first derivative per sample step
    "m_pDeriv2": (2, [2, 4]),      # quadratic term: half the second derivative
}

# The rows in use before the tables were generated; the generated rows must reproduce them.
KNOWN_ROWS = {
    "m_pSmooth": [
        [341, 341, 341],
        [-88, 351, 497, 351, -88],
        [22, -133, 332, 581, 332, -133, 22],
    ],
    "m_pDeriv": [
        [-512, 0, 512],
        [85, -683, 0, 683, -85],
    ],
    "m_pDeriv2": [
        [512, -1024, 512],
        [-43, 683, -1280, 683, -43],
        [-50, 260, -74, -272, -74, 260, -50],
    ],
}

ROOT = Path(__file__).resolve().parent.parent.parent

# Where each library keeps its copy, and the names the generated source uses there.
TARGETS = {
    "wavix": {
        "output": ROOT / "wavix" / "WavixTables.cpp",
        "include": "wavix/WavixParams.h",
        "namespace": "wavix",
        "class": "CWavixParams",
        "rows": "kRows",
        "width": "kWidth",
    },
    "fotrix": {
        "output": ROOT / "fotrix" / "DisplayTables.cpp",
        "include": "fotrix/DisplayParams.h",
        "namespace": "fotrix",
        "class": "CDisplayParams",
        "rows": "MAX_SMOOTH_COUNT",
        "width": "kSGWidth",
    },
}


def solve(matrix, rhs):
    """Solves matrix * x = rhs exactly (Gauss-Jordan over rationals)."""
    size = len(matrix)
    rows = [list(matrix[i]) + [rhs[i]] for i in range(size)]
    for col in range(size):
        pivot = next(r for r in range(col, size) if rows[r][col] != 0)
        rows[col], rows[pivot] = rows[pivot], rows[col]
        lead = rows[col][col]
        rows[col] = [v / lead for v in rows[col]]
        for r in range(size):
            if r != col and rows[r][col] != 0:
                factor = rows[r][col]
                rows[r] = [a - factor * b for a, b in zip(rows[r], rows[col])]
    return [rows[i][size] for i in range(size)]


def centre_weights(window, degree, term):
    """Exact weights w_j such that sum w_j * y_j is the given polynomial term of the fit."""
    half = window // 2
    xs = [Fraction(x) for x in range(-half, half + 1)]
    terms = degree + 1
    normal = [[sum(x ** (a + b) for x in xs) for b in range(terms)] for a in range(terms)]
    # Row `term` of (A^T A)^-1 A^T: solve (A^T A) c = e_term, then w_j = sum_p c_p x_j^p.
    unit = [Fraction(1 if p == term else 0) for p in range(terms)]
    c = solve(normal, unit)
    return [sum(c[p] * x ** p for p in range(terms)) for x in xs]


def round_scaled(weight):
    scaled = weight * SCALE
    floor = scaled.numerator // scaled.denominator
    rest = scaled - floor
    if rest == Fraction(1, 2):
        raise SystemExit(f"weight {weight} lies half-way between two integers")
    return floor + (1 if rest > Fraction(1, 2) else 0)


def build_table(term, degrees):
    table = []
    for r in range(ROWS):
        window = 2 * r + 3
        degree = degrees[min(r, len(degrees) - 1)]
        row = [round_scaled(w) for w in centre_weights(window, degree, term)]
        table.append(row)
    return table


def check(name, table):
    for r, known in enumerate(KNOWN_ROWS[name]):
        if table[r] != known:
            raise SystemExit(f"{name} row {r}: generated {table[r]}, expected {known}")
    sums = [sum(row) for row in table]
    if name == "m_pSmooth":
        if not all(1022 <= s <= 1025 for s in sums) or sums[3] != 1025:
            raise SystemExit(f"{name} row sums out of range: {sums}")
    elif name == "m_pDeriv":
        if any(sums):
            raise SystemExit(f"{name} rows do not sum to 0: {sums}")
    for r, row in enumerate(table):
        mirrored = row[::-1] if name != "m_pDeriv" else [-v for v in row[::-1]]
        if row != mirrored:
            raise SystemExit(f"{name} row {r} lost its symmetry: {row}")


def render(tables, target):
    cls = target["class"]
    lines = [
        "// Generated by wavix/tools/gen_savgol.py; do not edit, run the generator instead.",
        "",
        f'#include "{target["include"]}"',
        "",
        f"namespace {target['namespace']} {{",
        "",
    ]
    for name, table in tables.items():
        lines.append(f"const int32_t {cls}::{name}[{cls}::{target['rows']}][{cls}::{target['width']}] = {{")
        for r, row in enumerate(table):
            padded = row + [0] * (WIDTH - len(row))
            lines.append(f"    {{{', '.join(str(v) for v in padded)}}},   // {2 * r + 3} points")
        lines.append("};")
        lines.append("")
    lines.append(f"}}   // namespace {target['namespace']}")
    return "\n".join(lines) + "\n"


def main(argv):
    name = "wavix"
    if "--target" in argv:
        at = argv.index("--target")
        if at + 1 >= len(argv) or argv[at + 1] not in TARGETS:
            raise SystemExit(f"--target needs one of {', '.join(TARGETS)}")
        name = argv[at + 1]
    target = TARGETS[name]
    output = target["output"]
    tables = {}
    for table_name, (term, degrees) in TABLES.items():
        tables[table_name] = build_table(term, degrees)
        check(table_name, tables[table_name])
    text = render(tables, target)
    if "--stdout" in argv:
        sys.stdout.write(text)
    elif "--check" in argv:
        committed = output.read_text() if output.exists() else ""
        if committed != text:
            print(f"{output} differs from the generated table; rerun {Path(__file__).name}")
            return 1
    else:
        output.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
