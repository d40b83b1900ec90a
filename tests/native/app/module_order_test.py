#!/usr/bin/env python3
"""The module order check on a small tree: each way of writing an include, and faults of the
order list itself."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import module_order  # noqa: E402

ORDER = """# lowest first
records:  url sources/records
services: sources tray
commands: run
"""
FILES = ["url.hpp", "sources/records.hpp", "sources/status.hpp", "sources/live.cpp", "tray.hpp", "run.cpp"]


def tree(folder, order=ORDER, extra_files=()):
    app = pathlib.Path(folder) / "app"
    for name in [*FILES, *extra_files]:
        (app / name).parent.mkdir(parents=True, exist_ok=True)
        (app / name).write_text("#pragma once\n")
    (app / "module_order.txt").write_text(order)
    return app


class IncludeForms(unittest.TestCase):
    def test_each_way_of_writing_an_include(self):
        # (the including file, its include line, a piece of the fault or None when it is allowed)
        cases = [
            ("sources/live.cpp", '#include "app/url.hpp"', None),
            ("sources/live.cpp", '#include "app/tray.hpp"', "a module above it"),
            ("sources/live.cpp", '#include "../tray.hpp"', 'names another as "app/<path>"'),
            ("sources/live.cpp", '#include "../url.hpp"', 'names another as "app/<path>"'),
            ("sources/live.cpp", "#include <app/tray.hpp>", 'names another as "app/<path>"'),
            ("sources/live.cpp", "#include <app/url.hpp>", 'names another as "app/<path>"'),
            ("tray.hpp", '#include "app/sources/../tray.hpp"', 'names another as "app/<path>"'),
            ("sources/live.cpp", '#include "status.hpp"', None),
            ("sources/live.cpp", '#  include "./status.hpp"', None),
            ("sources/live.cpp", '#include "records.hpp"', "app/sources/records.hpp of another module"),
            ("sources/records.hpp", '#include "status.hpp"', "app/sources/status.hpp of another module"),
            ("run.cpp", '#include "sources/status.hpp"', "app/sources/status.hpp of another module"),
            ("sources/live.cpp", '#include "app/nowhere.hpp"', "belongs to no module"),
            ("sources/live.cpp", '#include "common/json.hpp"', None),
            ("sources/live.cpp", "#include <vector>", None),
        ]
        for file, line, fault in cases:
            with self.subTest(file=file, line=line), tempfile.TemporaryDirectory() as folder:
                app = tree(folder)
                (app / file).write_text(line + "\n")
                faults, _ = module_order.check(pathlib.Path(folder))
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn(f"app/{file}", faults[0])
                    self.assertIn(fault, faults[0])


class OrderList(unittest.TestCase):
    def test_faults_of_the_list_itself(self):
        # (the order's text, files beside the fixture's, a piece of the one fault)
        cases = [
            (ORDER.replace("url ", "url durable "), [], "lists durable, which names nothing in app/"),
            (ORDER.replace("tray", "tray url"), [], "lists url twice"),
            (ORDER + "not a layer\n", [], "module_order.txt:5 is not a layer"),
            (ORDER, ["aside.cpp"], "app/aside.cpp belongs to no module of the order"),
        ]
        for order, extra, fault in cases:
            with self.subTest(fault=fault), tempfile.TemporaryDirectory() as folder:
                tree(folder, order, extra)
                faults, _ = module_order.check(pathlib.Path(folder))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(fault, faults[0])

    def test_the_fixture_itself_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            tree(folder)
            self.assertEqual(module_order.check(pathlib.Path(folder)), ([], 5))


if __name__ == "__main__":
    unittest.main()
