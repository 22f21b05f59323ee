#!/usr/bin/env python3
"""Checks that the core library keeps no writable data below the front.

Usage: check_writable_data.py OBJDUMP LIBRARY

Every object of the library is listed with `objdump -t`; a data symbol in a
writable section (.data, .bss and their thread-local forms, but not
.data.rel.ro, which is read-only once relocated) must come from a file of
the front or the platform layer, which hold the process's own state (the
option parser's state, the output file being written, the launcher's
arguments, the message area, the signal-cleanup name, the standard output
as the process found it). Below them only these are allowed, and why:
  - a function's local static (its name ends in a function's scope): a table
    computed from a fixed function and built once, thread-safely, on first
    use (the processor's vector width);
  - the guard variable of such a static;
  - the runtime's and the sanitizers' own symbols (DW.ref.*, __odr_asan.*,
    __asan_*, __sancov_*, __tsan_*, __ubsan_*).
Prints every other symbol and exits 1 when there is one.
"""
import re
import subprocess
import sys

PROCESS_WIDE_FILES = re.compile(r"^(driver|options|output_file|loss_report|usage|messages|"
                                r"program_state|launcher|wildcards|entry|message_area|platform|"
                                r"platform_posix|platform_win32|paths|raw_io|file_layer_posix|"
                                r"file_layer_win32|standard_descriptors)\.cpp\.o(bj)?$")
RUNTIME = re.compile(r"^(DW\.ref\.|__odr_asan|_*__asan|__sancov|__tsan|__ubsan)")
WRITABLE = re.compile(r"^\.(data|bss|tdata|tbss)(\.|$)")


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 else names


def main() -> int:
    objdump, library = sys.argv[1], sys.argv[2]
    listing = subprocess.run([objdump, "-t", library], capture_output=True, text=True, check=True)
    member = ""
    found = []
    for line in listing.stdout.splitlines():
        m = re.match(r"^(\S+):\s+file format", line)
        if m:
            member = m.group(1).split("/")[-1]
            inner = re.search(r"\(([^()]+)\)$", member)  # archive(member), as some tools print it
            if inner:
                member = inner.group(1)
            continue
        fields = line.split()
        if len(fields) < 5 or "O" not in fields[1:4]:
            continue
        section = next((f for f in fields if f.startswith(".")), "")
        if not WRITABLE.match(section) or section.startswith(".data.rel.ro"):
            continue
        name = fields[-1]
        if RUNTIME.match(name) or PROCESS_WIDE_FILES.match(member):
            continue
        found.append((member, name))
    faults = []
    for (member, _), name in zip(found, demangle([n for _, n in found])):
        scoped = name.replace("(anonymous namespace)", "anonymous")
        if scoped.startswith("guard variable for ") or re.search(r"\)( const)?::[A-Za-z_]\w*$", scoped):
            continue
        faults.append(f"{member}: {name}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
