#!/usr/bin/env python3
"""Checks that the modules of app/ include one another one way only.

The order is the one written at the top of app/CMakeLists.txt, lowest first. A file belongs to
the most specific entry that names it: the file itself ("app.hpp"), its header and source
together ("sources/records"), or a folder ("files"). A file may include files of its own entry
and of entries listed before it, never of one listed after it.

Usage: module_order.py <source folder>
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"app/([^"]+)"', re.M)
ORDER_LINE = re.compile(r"^#\s+[a-z]+:\s+(.*)$")


def read_order(cmake_file):
    entries, inside = [], False
    for line in cmake_file.read_text().splitlines():
        if line.startswith("# Module order"):
            inside = True
        elif inside and not line.startswith("#"):
            break
        elif inside and (match := ORDER_LINE.match(line)):
            entries += match.group(1).split()
    return {entry: rank for rank, entry in enumerate(entries)}


def entry_of(path, order):
    stem = path.rsplit(".", 1)[0]
    candidates = [path, stem]
    parts = path.split("/")
    candidates += ["/".join(parts[:n]) for n in range(len(parts) - 1, 0, -1)]
    return next((c for c in candidates if c in order), None)


def main():
    root = pathlib.Path(sys.argv[1])
    app = root / "app"
    order = read_order(app / "CMakeLists.txt")
    if not order:
        print("app/CMakeLists.txt has no module order")
        return 1
    faults = []
    for file in sorted(p for p in app.rglob("*") if p.suffix in (".hpp", ".cpp")):
        path = file.relative_to(app).as_posix()
        own = entry_of(path, order)
        if own is None:
            faults.append(f"app/{path} belongs to no module of the order")
            continue
        for target in INCLUDE.findall(file.read_text()):
            other = entry_of(target, order)
            if other is None:
                faults.append(f"app/{path} includes app/{target}, which belongs to no module of the order")
            elif order[other] > order[own]:
                faults.append(f"app/{path} ({own}) includes app/{target} ({other}), a module above it")
    for fault in faults:
        print(fault)
    print(f"{len(order)} modules, {len(faults)} includes against the order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
