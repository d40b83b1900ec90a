#!/usr/bin/env python3
"""Checks that the modules of app/ include one another one way only.

The order is app/module_order.txt, lowest first. A file belongs to the most specific entry that
names it: the file itself ("app.hpp"), its header and source together ("sources/records"), or a
folder ("files"). A file may include files of its own entry and of entries listed before it,
never of one listed after it.

A module names another as "app/<path>". The other spellings the compiler also finds would hide an
include from this check or from a reader, so they are refused: <app/...>, any path through "..",
and a same-folder include ("status.hpp") that reaches another module. Every entry of the order
must name a file or folder of app/, once.

Usage: module_order.py <source folder>
"""
import pathlib
import posixpath
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
ORDER_LINE = re.compile(r"^([a-z]+):\s+(.*)$")


def read_order(order_file):
    """The entries in order, and the faults of the list itself."""
    entries, faults = [], []
    for number, line in enumerate(order_file.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        match = ORDER_LINE.match(line)
        if not match:
            faults.append(f"app/module_order.txt:{number} is not a layer and its modules")
            continue
        entries += match.group(2).split()
    return entries, faults


def names_something(app, entry):
    return (app / entry).exists() or (app / f"{entry}.hpp").is_file() or (app / f"{entry}.cpp").is_file()


def entry_of(path, order):
    stem = path.rsplit(".", 1)[0]
    candidates = [path, stem]
    parts = path.split("/")
    candidates += ["/".join(parts[:n]) for n in range(len(parts) - 1, 0, -1)]
    return next((c for c in candidates if c in order), None)


def include_faults(app, path, own, order):
    """The faults of one file's includes; `path` is relative to app/."""
    faults = []
    folder = posixpath.dirname(path)
    for bracket, target in INCLUDE.findall((app / path).read_text()):
        written = bracket + target + (">" if bracket == "<" else '"')
        if ".." in target.split("/"):
            faults.append(f"app/{path} includes {written}: a module names another as \"app/<path>\"")
            continue
        if bracket == "<":
            if target.startswith("app/"):
                faults.append(f"app/{path} includes {written}: a module names another as \"app/<path>\"")
            continue
        beside = posixpath.normpath(posixpath.join(folder, target))
        if (app / beside).is_file():
            if entry_of(beside, order) != own:
                faults.append(f"app/{path} includes {written}, which is app/{beside} of another module: "
                              "name it as \"app/<path>\"")
            continue
        if not target.startswith("app/"):
            continue
        other = entry_of(target[len("app/"):], order)
        if other is None:
            faults.append(f"app/{path} includes {target}, which belongs to no module of the order")
        elif order[other] > order[own]:
            faults.append(f"app/{path} ({own}) includes {target} ({other}), a module above it")
    return faults


def check(root):
    """The faults of the tree at `root`, and the number of modules in its order."""
    app = root / "app"
    entries, faults = read_order(app / "module_order.txt")
    if not entries:
        return ["app/module_order.txt lists no module"], 0
    order = {}
    for entry in entries:
        if entry in order:
            faults.append(f"app/module_order.txt lists {entry} twice")
        elif not names_something(app, entry):
            faults.append(f"app/module_order.txt lists {entry}, which names nothing in app/")
        order.setdefault(entry, len(order))
    for file in sorted(p for p in app.rglob("*") if p.suffix in (".hpp", ".cpp")):
        path = file.relative_to(app).as_posix()
        own = entry_of(path, order)
        if own is None:
            faults.append(f"app/{path} belongs to no module of the order")
            continue
        faults += include_faults(app, path, own, order)
    return faults, len(order)


def main():
    faults, modules = check(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    print(f"{modules} modules, {len(faults)} faults against the order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
