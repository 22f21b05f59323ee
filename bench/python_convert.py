#!/usr/bin/env python3
"""Times ucv.convert on a whole file against the ucv command on the same
file (to /dev/null and to a file), the median of paired runs.

    PYTHONPATH=build/release/python/site /usr/bin/python3 bench/python_convert.py \
        build/release/ucv FILE [RUNS] [OPTIONS...]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import ucv


def main():
    binary, path = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    options = sys.argv[4:] or ["-E", "-w"]
    with open(path, "rb") as f:
        data = f.read()
    out_file = tempfile.NamedTemporaryFile(delete=False)
    out_file.close()

    def command(dest):
        started = time.perf_counter()
        with open(path, "rb") as f, open(dest, "wb") as o:
            subprocess.run([binary, *options], stdin=f, stdout=o, check=True)
        return time.perf_counter() - started

    def module():
        started = time.perf_counter()
        ucv.convert(data, *options)
        return time.perf_counter() - started

    null, written, called = [], [], []
    for _ in range(runs):
        null.append(command(os.devnull))
        written.append(command(out_file.name))
        called.append(module())
    os.unlink(out_file.name)
    m = statistics.median
    print(f"{len(data) / 1e6:.0f} MB, {' '.join(options)}, {runs} runs, medians: "
          f"command to /dev/null {m(null):.3f} s, to a file {m(written):.3f} s; "
          f"ucv.convert {m(called):.3f} s = {m(called) / m(null):.2f} of /dev/null, "
          f"{m(called) / m(written):.2f} of the file")


if __name__ == "__main__":
    main()
