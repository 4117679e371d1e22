#!/usr/bin/env python3
"""tools/check_includes.py [ROOT]: checks the quoted includes of every tracked .cpp and .h file
under ROOT (by default the repository this script is in) against the table below, and looks for
include cycles, between files and between folders (a folder includes another when one of its
files includes one of the other's). Exits 0 when clean, else 1 with one line per forbidden
include and per cycle."""
import os
import re
import subprocess
import sys

# One row per folder (ending in "/") or single file: what it may include besides itself. An
# entry is a folder, a file or "*" (anything). A file takes the row of the longest key covering
# it, so a file's own row overrides its folder's.
INTERFACE = "win16/"  # the Windows-shaped headers the program calls and the platform implements
# The numbers the resource script shares with the program.
RESOURCE_IDS = "resources/resource.h"
RACE, SETTINGS, SHELL = "race/", "settings/", "shell/"
PLATFORM_H, BACKEND = "platform/platform.h", "platform/backends/backend.h"
CORE, FORMATS, OS = "platform/core/", "platform/formats/", "platform/os/"
KERNEL, GDI, USER = "platform/kernel/", "platform/gdi/", "platform/user/"
DIALOGS, HELP = "platform/dialogs/", "platform/help/"
# A backend sees the interface it implements, the X11 code two of them share, and the types.
BACKEND_SEES = [BACKEND, "platform/backends/x11/", "win16/wintypes.h"]

RULES = {
    INTERFACE: [],
    FORMATS: [],  # the resource compiler and the sprite tool link it alone
    OS: [],
    # The context owns the backend, and starts on the headless one until the host picks another.
    CORE: [BACKEND, "platform/backends/headless/", "win16/wintypes.h", PLATFORM_H],
    # Above core, every part may name the backend interface's plain types (Rect, InputEvent).
    KERNEL: [CORE, FORMATS, OS, BACKEND, INTERFACE, PLATFORM_H],
    GDI: [CORE, KERNEL, FORMATS, OS, BACKEND, INTERFACE, PLATFORM_H],
    USER: [CORE, KERNEL, FORMATS, OS, GDI, BACKEND, INTERFACE, PLATFORM_H],
    DIALOGS: [USER, GDI, KERNEL, FORMATS, CORE, OS, BACKEND, INTERFACE, PLATFORM_H],
    HELP: [DIALOGS, USER, GDI, KERNEL, FORMATS, CORE, OS, BACKEND, INTERFACE, PLATFORM_H],
    # The host puts the platform together and sees the program only through its interface.
    "platform/host/": ["platform/", INTERFACE],
    BACKEND: BACKEND_SEES,
    "platform/backends/headless/": BACKEND_SEES,
    "platform/backends/sdl/": BACKEND_SEES,
    "platform/backends/x11embed/": BACKEND_SEES,
    "platform/backends/canvas/": BACKEND_SEES,
    "platform/backends/win32/": BACKEND_SEES,
    "platform/backends/x11/": [],
    PLATFORM_H: [BACKEND, "platform/formats/resource_module.h", "win16/wintypes.h"],
    RESOURCE_IDS: [],
    # The program reaches the platform only through the interface, in three layers: the race
    # engine and the settings side by side, the shell over both.
    RACE: [INTERFACE, RESOURCE_IDS],
    SETTINGS: [INTERFACE, RESOURCE_IDS],
    SHELL: [RACE, SETTINGS, INTERFACE, RESOURCE_IDS],
    # main, where the program and the platform meet: the program's entry point handed to the
    # launcher with the backends that were built.
    "app/": ["shell/entry.h", "platform/", INTERFACE],
    "tests/": ["*"],
    "bench/": ["*"],
    # Of the platform, the build-time tools see the file formats alone...
    "tools/": [RACE, SETTINGS, SHELL, INTERFACE, RESOURCE_IDS, FORMATS, "tests/", "bench/"],
    # ...but the race renderer, which runs the program on the headless platform.
    "tools/render_race/": ["*"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def covers(entry, path):
    return entry == "*" or path == entry or (entry.endswith("/") and path.startswith(entry))


def layer_of(path):
    return max((key for key in RULES if covers(key, path)), key=len, default=None)


def source_files(root):
    """The tracked sources; every source under root when it is not a git checkout."""
    if os.path.exists(os.path.join(root, ".git")):
        try:
            return subprocess.run(["git", "-C", root, "ls-files", "*.cpp", "*.h"], check=True,
                                  capture_output=True, text=True).stdout.split()
        except (OSError, subprocess.CalledProcessError):
            pass
    found = []
    for top, dirs, names in os.walk(root):  # hidden folders and build trees are not sources
        dirs[:] = [d for d in dirs if not d.startswith(".")
                   and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
        found += [os.path.relpath(os.path.join(top, n), root).replace(os.sep, "/")
                  for n in names if n.endswith((".cpp", ".h"))]
    return found


def includes(root, path, files):
    """(line, path) of each quoted include of a project file, looked up as the compiler does:
    beside the including file, then from the root. A missing file counts if a row covers it."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            if match := INCLUDE.match(line):
                target = os.path.normpath(os.path.join(os.path.dirname(path), match[1]))
                if target not in files:
                    target = os.path.normpath(match[1])
                if target in files or layer_of(target):
                    yield number, target


def cycles(graph):
    found, state, stack = set(), {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for next_node in graph.get(node, ()):
            if state.get(next_node) == "open":
                cycle = stack[stack.index(next_node):]
                start = cycle.index(min(cycle))  # one rotation, so each cycle is reported once
                found.add(tuple(cycle[start:] + cycle[:start]))
            elif next_node not in state:
                visit(next_node)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return sorted(found)


def folder_cycle(cycle, witness):
    """A cycle of folders as one line, each step with the first include that makes it."""
    steps = zip(cycle, cycle[1:] + cycle[:1])
    return "include cycle between folders: " + " -> ".join(
        f"{a} ({witness[a, b]})" for a, b in steps) + f" -> {cycle[0]}"


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = sorted(source_files(root))
    known, problems, graph = set(files), [], {}
    folders, witness = {}, {}  # folder -> the folders it includes; (a, b) -> "file:line"
    for path in files:
        layer = layer_of(path)
        if layer is None:
            problems.append(f"{path}: in no row of the include rules")
            continue
        for number, target in includes(root, path, known):
            if target in known:
                graph.setdefault(path, []).append(target)
                here, there = os.path.dirname(path), os.path.dirname(target)
                if here != there and (here, there) not in witness:
                    folders.setdefault(here, []).append(there)
                    witness[here, there] = f"{path}:{number}"
            other = layer_of(target)
            if other != layer and not any(covers(entry, target) for entry in RULES[layer]):
                problems.append(f"{path}:{number}: includes {target} (layer {layer.rstrip('/')} "
                                f"may not include layer {(other or target).rstrip('/')})")
    problems += ["include cycle: " + " -> ".join(c + (c[0],)) for c in cycles(graph)]
    problems += [folder_cycle(list(c), witness) for c in cycles(folders)]
    print("\n".join(problems), end="\n" if problems else "")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
