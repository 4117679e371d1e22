#!/usr/bin/env python3
"""bench/page_cpu.py SITE_DIR [SECONDS]: the page's CPU while it races, in headless Chromium:
the renderer's main-thread busy time (DevTools' TaskDuration and ScriptDuration) and the CPU
time of all of Chromium's processes, over SECONDS (60 by default) of racing, given per minute."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import chromium  # noqa: E402


def process_tree_cpu(root):
    """User + system seconds of root and all its descendants (Linux /proc)."""
    ticks, children = 0, {}
    stats = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as file:
                fields = file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        stats[int(pid)] = fields
        children.setdefault(int(fields[1]), []).append(int(pid))
    todo = [root]
    while todo:
        pid = todo.pop()
        if pid in stats:
            ticks += int(stats[pid][11]) + int(stats[pid][12])
        todo += children.get(pid, [])
    return ticks / os.sysconf("SC_CLK_TCK")


def main():
    site, seconds = os.path.abspath(sys.argv[1]), float(sys.argv[2]) if len(sys.argv) > 2 else 60
    server, base = chromium.serve(site)
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
        browser = chromium.Browser(profile)
        try:
            browser.open_page()
            browser.send("Performance.enable")
            browser.send("Page.navigate", {"url": base + "index.html"})
            browser.wait_for("document.body.dataset.state === 'running'", 10, "the saver runs")
            time.sleep(3)  # past loading and compiling

            def metrics():
                values = browser.send("Performance.getMetrics")["metrics"]
                return {m["name"]: m["value"] for m in values}
            before, cpu_before = metrics(), process_tree_cpu(browser.process.pid)
            time.sleep(seconds)
            after, cpu_after = metrics(), process_tree_cpu(browser.process.pid)
            assert browser.evaluate("document.body.dataset.state") == "running"
            per_minute = 60 / seconds
            for name in ("TaskDuration", "ScriptDuration", "LayoutDuration"):
                spent = (after[name] - before[name]) * per_minute
                print(f"{name}: {spent:.2f} s per minute ({spent / 60 * 100:.2f} % of one core)")
            spent = (cpu_after - cpu_before) * per_minute
            print(f"all Chromium processes: {spent:.2f} s per minute"
                  f" ({spent / 60 * 100:.2f} % of one core)")
        finally:
            browser.close()
            server.shutdown()


if __name__ == "__main__":
    main()
