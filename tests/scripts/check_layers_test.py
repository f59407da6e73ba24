#!/usr/bin/env python3
"""scripts/check-layers.py on a small tree of its own: every way of writing an include
that reaches a layer it may not, and every link of a CMake target to one, is caught; a
tree that keeps to the table passes.

Usage: tests/scripts/check_layers_test.py [unittest options]
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

# A tree that keeps to the table: each layer includes and links only those below it.
TREE = {
    "src/base/failure.h": "",
    "src/config/ini.cc": '#include "base/failure.h"\n',
    "src/Vellox/Vellox.h": "#include <base/failure.h>\n",
    "src/emulator/emulator.h": '#include "Vellox/Vellox.h"\n#include "../config/ini.h"\n',
    "src/config/ini.h": "",
    "src/app/app_core.h": '#include "config/ini.h"\n#include <string>\n',
    "src/app/app_qt.h": '#include "app/app_core.h"\n#include <QWidget>\n',
    "src/driver.h": '#include "app/app_core.h"\n',
    "src/driver.cc": '#include "driver.h"\n#include "emulator/emulator.h"\n',
    "src/programs/main_qt.cc": '#include "app/app_qt.h"\n#include "driver.h"\n',
    "tools/cli/cli_main.cc": '#include "emulator/emulator.h"\n#include "cli_commands.h"\n',
    "tools/cli/cli_commands.h": "",
    "src/CMakeLists.txt": (
        "add_library(corvane_base STATIC base/failure.h)\n"
        "add_library(corvane_config STATIC config/ini.cc)\n"
        "target_link_libraries(corvane_config PUBLIC corvane_base)\n"
        "add_library(corvane_emulator STATIC emulator/emulator.h)\n"
        "target_link_libraries(corvane_emulator PUBLIC corvane_config)\n"
        "add_library(corvane_app_core STATIC app/app_core.h)\n"
        "add_library(corvane_qt STATIC app/app_qt.h)\n"
        "target_link_libraries(corvane_qt PUBLIC corvane_app_core Qt6::Widgets)\n"
        "add_library(corvane_driver STATIC driver.cc)\n"
        "# Linking corvane_qt here would be a fault; a comment is not a link.\n"
        "target_link_libraries(corvane_driver\n  PUBLIC corvane_emulator corvane_app_core)\n"
        "add_executable(corvane programs/main_qt.cc)\n"
        "target_link_libraries(corvane PRIVATE corvane_qt corvane_driver)\n"),
}


def run_check(changes):
    """Runs the check on TREE with `changes` (path: text added at its end, or a new file)."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name in {**TREE, **changes}:
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            text = TREE.get(name, "") + changes.get(name, "")
            (root / name).write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, str(CHECK), str(root)],
                              capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_to_the_table_passes(self):
        result = run_check({})
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("every include and every link runs downward", result.stdout)

    def test_each_way_to_reach_a_forbidden_layer_is_caught(self):
        cases = [
            ("src/app/app_core.h", "#include <emulator/emulator.h>\n",
             "src/app/app_core.h: includes emulator/emulator.h (src/emulator)"),
            ("src/config/ini.cc", '#include "../emulator/emulator.h"\n',
             "src/config/ini.cc: includes ../emulator/emulator.h (src/emulator)"),
            ("src/config/ini.cc", '#  include   "./../app/app_core.h"\n',
             "src/config/ini.cc: includes ./../app/app_core.h (src/app)"),
            ("src/driver.cc", '#include "app/app_qt.h"\n',
             "src/driver.cc: includes app/app_qt.h (src/app front end)"),
            ("src/app/app_core.h", '#include "app/app_qt.h"\n',
             "src/app/app_core.h: includes app/app_qt.h (src/app front end)"),
            ("src/base/failure.h", '#include "config/ini.h"\n',
             "src/base/failure.h: includes config/ini.h (src/config)"),
            ("tools/cli/cli_main.cc", '#include "driver.h"\n',
             "tools/cli/cli_main.cc: includes driver.h (src/driver)"),
            ("src/emulator/emulator.h", "#define HEADER <x.h>\n#include HEADER\n",
             "src/emulator/emulator.h: an include this check cannot follow: HEADER"),
            ("src/CMakeLists.txt", "target_link_libraries(corvane_driver PRIVATE corvane_qt)\n",
             "CMake target corvane_driver (src/driver): links corvane_qt (src/app front end)"),
            ("src/CMakeLists.txt",
             "target_link_libraries(corvane_app_core\n  PUBLIC $<$<BOOL:ON>:corvane_emulator>)\n",
             "CMake target corvane_app_core (src/app): links corvane_emulator (src/emulator)"),
            ("src/CMakeLists.txt", "target_sources(corvane_emulator PRIVATE app/app_core.h)\n",
             "CMake target corvane_emulator: sources of several layers: src/app, src/emulator"),
        ]
        for path, added, fault in cases:
            with self.subTest(fault=fault):
                result = run_check({path: added})
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(fault + "\n", result.stdout)

    def test_a_folder_the_table_lacks_is_named(self):
        result = run_check({"src/extras/extra.h": ""})
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("src/extras/extra.h: a folder the layers do not name\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
