#!/usr/bin/env python3
"""Checks that includes between the source folders point down only.

api -> front -> engine -> codes, filters, mime -> stage.h; engine -> io -> platform.
A folder may always include its own headers. Prints every include that
breaks the rule and exits 1 when there is one.
"""
import pathlib
import re
import sys

ALLOWED = {
    "api": {"api", "front", "engine", "codes", "filters", "mime", "io", "platform", "stage.h"},
    "front": {"front", "engine", "codes", "filters", "mime", "io", "platform", "stage.h"},
    "engine": {"engine", "codes", "filters", "mime", "io", "platform", "stage.h"},
    "codes": {"codes", "stage.h"},
    "filters": {"filters", "stage.h"},
    "mime": {"mime", "stage.h"},
    "io": {"io", "platform"},
    "platform": {"platform"},
    "stage.h": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer(path: pathlib.PurePosixPath) -> str:
    return path.parts[0]


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    faults = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".cpp", ".h", ".inc"):
            continue
        relative = pathlib.PurePosixPath(file.relative_to(src).as_posix())
        own = layer(relative)
        if own not in ALLOWED:
            faults.append(f"{relative}: folder {own} has no place among the layers")
            continue
        for included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            target = layer(pathlib.PurePosixPath(included))
            if target not in ALLOWED and not (src / included).exists():
                continue  # not one of ours
            if target not in ALLOWED[own]:
                faults.append(f"{relative}: includes {included}, above or beside {own}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
