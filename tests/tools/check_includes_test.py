#!/usr/bin/env python3
"""tools/check_includes.py run on small trees written to a temporary folder: one that follows
the rules at every kind of include they allow, and the same with files that each break one."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "check_includes.py")

# Every include here is allowed: interface headers from the platform, relative includes, main's
# entry header, quoted includes of no project file, and include lines that are not directives.
CLEAN = {
    "win16/wintypes.h": "",
    "win16/user.h": '#include "win16/wintypes.h"\n',
    "win16/gdi.h": '#include "../win16/wintypes.h"\n',
    "shell/entry.h": '#include "win16/user.h"\n',
    "shell/entry.cpp": '#include "entry.h"\n#include "race/field.h"\n'
                       '#include "settings/settings.h"\n',
    "race/field.h": "",
    "race/field.cpp": '#include "field.h"\n#include "win16/gdi.h"\n#include "resources/resource.h"'
                      '\n// #include "platform/platform.h" was here\n',
    "resources/resource.h": "",
    "settings/settings.h": '#include "win16/wintypes.h"\n',
    "platform/platform.h": '#include "platform/backends/backend.h"\n'
                           '#include "platform/formats/resource_module.h"\n',
    "platform/formats/resource_module.h": '#include <vector>\n#include "zlib.h"\n',
    "platform/backends/backend.h": '#include "win16/wintypes.h"\n',
    "platform/backends/headless/headless.h": '#include "../backend.h"\n',
    "platform/backends/x11/shm.h": "",
    "platform/backends/sdl/sdl.cpp": '#include "platform/backends/backend.h"\n'
                                     '#include "platform/backends/x11/shm.h"\n',
    "platform/core/context.h": '#include "platform/backends/headless/headless.h"\n'
                               '#include "platform/platform.h"\n',
    "platform/user/window.h": '#include "platform/core/context.h"\n',
    "platform/user/window_internal.h": '#include "window.h"\n#include "win16/user.h"\n',
    "platform/gdi/gdi.cpp": '#include "platform/core/context.h"\n#include "win16/gdi.h"\n',
    "platform/host/launcher.h": '#include "platform/platform.h"\n',
    "app/main.cpp": '#include "shell/entry.h"\n#include "platform/host/launcher.h"\n'
                    '#include "platform/backends/sdl/sdl.cpp"\n',
    "tests/window_test.cpp": '#include "platform/user/window_internal.h"\n'
                             '#include "race/field.h"\n',
    "tools/rc.cpp": '#include "platform/formats/resource_module.h"\n#include "race/field.h"\n'
                    'const char* line = "#include \\"platform/core/context.h\\"";\n',
}

# A file that breaks one rule, and the line the check must print for it (or the lines: an
# include that climbs also closes a cycle between folders).
BROKEN = [
    ("platform/formats/bmp.cpp", '#include <cstdint>\n#include "win16/wintypes.h"\n',
     "platform/formats/bmp.cpp:2: includes win16/wintypes.h"
     " (layer platform/formats may not include layer win16)"),
    ("platform/core/input.cpp", '#include "context.h"\n#include "../user/window.h"\n',
     ("platform/core/input.cpp:2: includes platform/user/window.h"
      " (layer platform/core may not include layer platform/user)",
      "include cycle between folders: platform/core (platform/core/input.cpp:2)"
      " -> platform/user (platform/user/window.h:1) -> platform/core")),
    ("platform/gdi/paint.cpp", '#include "platform/user/window.h"\n',  # a layer above
     "platform/gdi/paint.cpp:1: includes platform/user/window.h"
     " (layer platform/gdi may not include layer platform/user)"),
    ("platform/host/launcher.cpp", '#include "win16/user.h"\n  #  include "shell/entry.h"\n',
     "platform/host/launcher.cpp:2: includes shell/entry.h"
     " (layer platform/host may not include layer shell)"),
    ("platform/backends/sdl/present.cpp", '#include "platform/core/context.h"\n',
     "platform/backends/sdl/present.cpp:1: includes platform/core/context.h"
     " (layer platform/backends/sdl may not include layer platform/core)"),
    ("win16/gdi.h", '#include "../win16/wintypes.h"\n#include "race/field.h"\n',
     ("win16/gdi.h:2: includes race/field.h (layer win16 may not include layer race)",
      "include cycle between folders: race (race/field.cpp:2) -> win16 (win16/gdi.h:2) -> race")),
    ("race/saver.cpp", '#include "race/field.h"\n\n#include "platform/platform.h"\n',
     "race/saver.cpp:3: includes platform/platform.h"
     " (layer race may not include layer platform/platform.h)"),
    ("race/cycle.cpp", '#include "shell/entry.h"\n',  # a layer above
     ("race/cycle.cpp:1: includes shell/entry.h (layer race may not include layer shell)",
      "include cycle between folders: race (race/cycle.cpp:1) -> shell (shell/entry.cpp:2)"
      " -> race")),
    ("settings/dialog.cpp", '#include "race/field.h"\n',  # a layer beside
     "settings/dialog.cpp:1: includes race/field.h (layer settings may not include layer race)"),
    ("race/load.cpp", '#include "platform/kernel/generated.h"\n',  # a file the build writes
     "race/load.cpp:1: includes platform/kernel/generated.h"
     " (layer race may not include layer platform/kernel)"),
    ("tools/render.cpp", '#include "platform/core/context.h"\n',
     "tools/render.cpp:1: includes platform/core/context.h"
     " (layer tools may not include layer platform/core)"),
    ("misc/extra.cpp", "", "misc/extra.cpp: in no row of the include rules"),
    ("platform/kernel/a.h", '#include "b.h"\n', None),
    ("platform/kernel/b.h", '#include "platform/kernel/c.h"\n', None),
    ("platform/kernel/c.h", '#include "a.h"\n',
     "include cycle: platform/kernel/a.h -> platform/kernel/b.h -> platform/kernel/c.h"
     " -> platform/kernel/a.h"),
    # Two folders that include each other, though the rules allow every include and no file
    # comes back to itself.
    ("tests/support/log.h", '#include "tests/e2e/run.h"\n', None),
    ("tests/e2e/run.h", "", None),
    ("tests/e2e/run.cpp", '#include "tests/support/log.h"\n',
     "include cycle between folders: tests/e2e (tests/e2e/run.cpp:1)"
     " -> tests/support (tests/support/log.h:1) -> tests/e2e"),
]


def expected_lines(broken):
    lines = []
    for _, _, found in broken:
        lines += [found] if isinstance(found, str) else list(found or ())
    return sorted(lines)


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)

    def write(self, files):
        for path, text in files.items():
            os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(self.root, path), "w") as out:
                out.write(text)

    def check(self):
        run = subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)
        return run.returncode, run.stdout.splitlines()

    def test_clean_tree_passes(self):
        self.write(CLEAN)
        self.assertEqual(self.check(), (0, []))

    def test_each_broken_file_is_reported_on_its_line_and_nothing_else(self):
        self.write(CLEAN)
        self.write({path: text for path, text, _ in BROKEN})
        status, lines = self.check()
        self.assertEqual(status, 1)
        self.assertEqual(sorted(lines), expected_lines(BROKEN))

    @unittest.skipUnless(shutil.which("git"), "git is not installed")
    def test_in_a_checkout_only_tracked_files_count(self):
        self.write(CLEAN)
        git = ["git", "-C", self.root, "-c", "user.name=t", "-c", "user.email=t@t"]
        subprocess.run(git + ["init", "-q"], check=True)
        subprocess.run(git + ["add", "."], check=True)
        path, text, line = BROKEN[0]
        self.write({path: text})
        self.assertEqual(self.check(), (0, []))
        subprocess.run(git + ["add", path], check=True)
        self.assertEqual(self.check(), (1, [line]))


if __name__ == "__main__":
    unittest.main()
