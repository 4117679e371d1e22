#!/usr/bin/env python3
"""node_equivalence.py NATIVE_FENDASH FENDASH_NODE_JS: the web build's program under Node runs
headless like the native one. For each case both run on a Windows directory of their own, fresh
and then resumed on what the first run left; the exit codes, vell.dat and control.ini bytes and
the screenshots' pixels (the Node build writes uncompressed PNGs) and the recordings' bytes must
be the same."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngread import read_png  # noqa: E402

PROTECTED = "[ScreenSaver.Vell]\r\nPWProtected=1\r\n"

# name, control.ini at the start (or None), then the runs on the same directory in turn:
# (command line, options, input script or None). "{out}" in an option or a script is the run's
# output folder. Every run but the configure dialog's ends the saver and so writes vell.dat.
CASES = [
    ("races through an intermission, resumed", None, [
        ("/s", ["--screen", "640x480", "--clock", "1000000", "--ticks", "700"], None),
        ("/s", ["--screen", "640x480", "--clock", "1003600", "--ticks", "400"], None),
    ]),
    ("a small screen, then resumed on a larger one", None, [
        ("/s", ["--screen", "320x240", "--clock", "5", "--ticks", "150"], None),
        ("/s", ["--screen", "800x600", "--clock", "77777", "--ticks", "250"], None),
    ]),
    ("the password dialogs over the race", PROTECTED, [
        ("/s", ["--clock", "424242", "--max-seconds", "120"],
         "ticks 30\nkey space\nwait 400\nshot {out}/asked.png\ntype nonsense\nkey enter\n"
         "wait 400\nshot {out}/refused.png\nkey enter\nticks 20\nshot {out}/raced-on.png\n"
         # No password is stored: the empty one lets the saver close.
         "key space\nwait 400\nkey enter\n"),
    ]),
    ("a recording", None, [
        ("/s", ["--clock", "1700000000", "--ticks", "200", "--record", "{out}/race.gif"], None),
    ]),
    ("the configure dialog", None, [
        ("/c", ["--clock", "99"], "wait 500\nshot {out}/configure.png\nkey esc\n"),
    ]),
]


def run(command, windir, out, command_line, options, script):
    args = [*command, "--headless", "--windir", windir, "--screenshot", out + "/end.png",
            *(option.format(out=out) for option in options)]
    if script is not None:
        path = out + "/input.txt"
        with open(path, "w") as file:
            file.write(script.format(out=out))
        args += ["--input", path]
    result = subprocess.run([*args, command_line], capture_output=True, timeout=120)
    seen = {"exit": result.returncode}
    for name in ("vell.dat", "control.ini"):
        path = os.path.join(windir, name)
        seen[name] = open(path, "rb").read() if os.path.exists(path) else None
    for name in sorted(os.listdir(out)):
        if name.endswith(".png"):
            with open(os.path.join(out, name), "rb") as file:
                seen[name] = read_png(file.read())
        elif name.endswith(".gif"):
            with open(os.path.join(out, name), "rb") as file:
                seen[name] = file.read()
    return seen


def main():
    native, node_script = sys.argv[1], sys.argv[2]
    programs = {"native": [native], "node": ["node", node_script]}
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        for index, (name, ini, runs) in enumerate(CASES):
            results = {}
            for which, command in programs.items():
                windir = os.path.join(root, f"{index}-{which}", "windows")
                os.makedirs(windir)
                if ini is not None:
                    with open(os.path.join(windir, "control.ini"), "w", newline="") as file:
                        file.write(ini)
                results[which] = []
                for turn, (command_line, options, script) in enumerate(runs):
                    out = os.path.join(root, f"{index}-{which}", f"run{turn}")
                    os.makedirs(out)
                    results[which].append(
                        run(command, windir, out, command_line, options, script))
            for turn, (mine, theirs) in enumerate(zip(results["native"], results["node"])):
                differ = [key for key in mine if mine[key] != theirs.get(key)]
                differ += [key for key in theirs if key not in mine]
                shots = sum(key.endswith(".png") for key in mine)
                recordings = sum(key.endswith(".gif") for key in mine)
                if differ:
                    failures += 1
                    print(f"FAIL {name}, run {turn + 1}: {', '.join(differ)} differ"
                          f" (exit {mine['exit']} / {theirs['exit']})")
                elif ((mine["vell.dat"] is None) != (runs[turn][0] == "/c") or mine["exit"] > 1
                      or recordings != int("--record" in runs[turn][1])):
                    failures += 1
                    print(f"FAIL {name}, run {turn + 1}: exit {mine['exit']}, vell.dat"
                          f" {'missing' if mine['vell.dat'] is None else 'written'}")
                else:
                    print(f"ok   {name}, run {turn + 1}: exit {mine['exit']}, "
                          f"vell.dat {len(mine['vell.dat'] or b'')} bytes, {shots} screenshots, "
                          f"{recordings} recordings")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
