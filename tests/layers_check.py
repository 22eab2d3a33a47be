#!/usr/bin/env python3
"""The plug-in's folders use each other one way only, as docs/architecture.md draws
them: reads every include of the product's sources and compares the folders they
reach with the drawing, and the drawing with the order of the layers."""
import os
import re
import sys

# Bottom first; resources stands beside the layers and uses none of them.
LAYERS = ["player", "platform", "settings", "nowplaying", "overlay", "presence", "dialogs", "window", "host"]
BESIDE = ["resources"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z_]+)/')
DRAWN = re.compile(r"^(\w+)\s+->\s+(.*)$")


def includes_by_folder(root):
    found = {folder: set() for folder in LAYERS + BESIDE}
    for folder in found:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".rc", ".in")):
                    continue
                with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if match and match.group(1) in found and match.group(1) != folder:
                            found[folder].add(match.group(1))
    return found


def drawing(root):
    with open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8") as text:
        block = text.read().split("```")[1]
    drawn = {}
    for line in block.strip().splitlines():
        match = DRAWN.match(line.strip())
        if not match:
            continue
        targets = match.group(2).strip()
        drawn[match.group(1)] = set() if targets == "(nothing)" else {t.strip() for t in targets.split(",")}
    return drawn


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = includes_by_folder(root)
    drawn = drawing(root)
    faults = []
    for folder, used in sorted(found.items()):
        if drawn.get(folder) != used:
            faults.append(f"{folder}: includes {sorted(used)}, the drawing says {sorted(drawn.get(folder, []))}")
        for target in used:
            if target in BESIDE or folder in BESIDE:
                if folder in BESIDE:
                    faults.append(f"{folder} stands beside the layers but uses {target}")
                continue
            if LAYERS.index(target) >= LAYERS.index(folder):
                faults.append(f"{folder} uses {target}, which is not below it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
