#!/usr/bin/env python3
"""The layering check against small trees written for each case, with the project's own table: a
wrong include in each of the ways one is written is found, and a tree that keeps its layers passes."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import include_layering  # noqa: E402

TABLE = os.path.join(HERE, "allowed_includes.txt")

# Headers the cases include; each tree holds all of them.
HEADERS = [
    "tray/Main.h",
    "tray/tests/fake_link_library.h",
    "devlib/worker.h",
    "devlib/include/8317TR.h",
    "platform/ui.h",
    "platform/win32/win32_ui.h",
    "platform/virtual/pc/virtual_pc.h",
    "platform/virtual/cable/cable_protocol.h",
    "wire/byte_order.h",
    "cable/cable.h",
]

# name, {file: its text}, the faults expected ("file:line" and the included path, each in one fault)
CASES = [
    ("every layer keeps to its own", {
        "tray/Main.cpp": '#include "tray/Main.h"\n#include "platform/ui.h"\n#include "wire/byte_order.h"\n'
                         '#include "devlib/include/8317TR.h"\n#include <vector>\n#include "Main.h"\n',
        "devlib/worker.cpp": '#include "devlib/worker.h"\n#include "platform/ui.h"\n#include "wire/byte_order.h"\n',
        "platform/win32/win32_ui.cpp": '#include "platform/win32/win32_ui.h"\n#include <windows.h>\n',
        "platform/virtual/pc/virtual_pc.cpp": '#include "platform/virtual/cable/cable_protocol.h"\n',
        "cable/cable.cpp": '#include "cable/cable.h"\n#include "platform/virtual/cable/cable_protocol.h"\n',
    }, []),
    ("test code may include any layer", {
        "tray/tests/main_test.cpp": '#include "tray/Main.h"\n#include "platform/virtual/pc/virtual_pc.h"\n',
        "tests/two_pcs_test.cpp": '#include "cable/cable.h"\n#include "tray/tests/fake_link_library.h"\n',
        "upgrade/testing/standin.cpp": '#include "platform/virtual/cable/cable_protocol.h"\n',
    }, []),
    ("the tray includes the virtual PC", {
        "tray/Main.cpp": '#include "tray/Main.h"\n#include "platform/virtual/pc/virtual_pc.h"\n',
    }, [("tray/Main.cpp:2", "platform/virtual/pc/virtual_pc.h")]),
    ("the device library includes the tray", {
        "devlib/worker.cpp": '#include "devlib/worker.h"\n\n#include "tray/Main.h"\n',
    }, [("devlib/worker.cpp:3", "tray/Main.h")]),
    ("a backend reached by angle brackets, a relative path and a spaced directive", {
        "tray/Main.cpp": '#include <platform/win32/win32_ui.h>\n',
        "devlib/worker.cpp": '#include "../tray/Main.h"\n',
        "upgrade/Unit1.cpp": '  #  include "cable/cable.h"\n',
    }, [("tray/Main.cpp:1", "platform/win32/win32_ui.h"), ("devlib/worker.cpp:1", "tray/Main.h"),
        ("upgrade/Unit1.cpp:1", "cable/cable.h")]),
    ("a facet or a backend reaches into a backend", {
        "platform/ui_task_queue.cpp": '#include "platform/ui.h"\n#include "platform/win32/win32_ui.h"\n',
        "platform/win32/win32_files.cpp": '#include "platform/virtual/pc/virtual_pc.h"\n',
        "platform/virtual/cable/stream_socket.cpp": '#include "platform/virtual/pc/virtual_pc.h"\n',
    }, [("platform/ui_task_queue.cpp:2", "platform/win32/win32_ui.h"),
        ("platform/win32/win32_files.cpp:1", "platform/virtual/pc/virtual_pc.h"),
        ("platform/virtual/cable/stream_socket.cpp:1", "platform/virtual/pc/virtual_pc.h")]),
    ("product code includes test code of its own folder", {
        "tray/Main.cpp": '#include "tray/tests/fake_link_library.h"\n',
    }, [("tray/Main.cpp:1", "tray/tests/fake_link_library.h")]),
    ("a quoted include found only through an include path", {
        "tray/Main.cpp": '#include "8317TR.h"\n',
    }, [("tray/Main.cpp:1", '"8317TR.h"')]),
    ("a folder the table does not know", {
        "viewer/viewer.cpp": '#include "tray/Main.h"\n',
    }, [("viewer/viewer.cpp", "no rule")]),
    ("a build folder is not part of the tree", {
        "build/linux/generated.cpp": '#include "platform/virtual/pc/virtual_pc.h"\n',
    }, []),
]


def write_tree(root, files):
    for path, text in [(header, "#pragma once\n") for header in HEADERS] + list(files.items()):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class IncludeLayering(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                faults = include_layering.check(TABLE, root)
                self.assertEqual(len(faults), len(expected), "\n".join(faults))
                for where, what in expected:
                    self.assertTrue(any(where in fault and what in fault for fault in faults),
                                    f"no fault for {where} including {what}: {faults}")

    def test_the_table_reads_cleanly(self):
        rules, faults = include_layering.read_table(TABLE)
        self.assertEqual(faults, [])
        self.assertTrue(rules)


if __name__ == "__main__":
    unittest.main()
