#!/usr/bin/env python3
"""Detection of short snippets of pure Japanese text: pieces of the SKK
dictionary Debian ships (package skkdic), cut at character boundaries to at
most N bytes in each code (and at least N - 2), each piece a file of its
own. Prints, per code and length, the share of pieces whose code `ucv -g`
reports. Not run by ctest (the dictionary is not always there).

usage: dictionary_snippets.py UCV [--count N] [--bytes 8 16 ...] [--dictionary PATH]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

CODES = [("euc_jp", "EUC-JP"), ("cp932", "Shift_JIS"), ("utf_8", "UTF-8")]


def snippets(text, codec, size, count, rng):
    found = []
    while len(found) < count:
        start = rng.randrange(len(text) - 64)
        piece = ""
        for ch in text[start:start + 64]:
            if len((piece + ch).encode(codec, "ignore")) > size:
                break
            piece += ch
        data = piece.encode(codec, "ignore")
        if len(data) >= size - 2 and any(b >= 0x80 for b in data) and \
                data.decode(codec) == piece:
            found.append(data)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ucv")
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--bytes", type=int, nargs="*", default=[8, 16])
    parser.add_argument("--dictionary", default="/usr/share/skk/SKK-JISYO.L")
    parser.add_argument("--seed", type=int, default=8)
    args = parser.parse_args()
    if not os.path.exists(args.dictionary):
        print("no dictionary at %s (Debian package skkdic)" % args.dictionary)
        return 0
    with open(args.dictionary, "rb") as f:
        lines = [l for l in f.read().decode("euc_jp", "ignore").splitlines()
                 if l and not l.startswith(";")]
    text = "\n".join(lines)
    rng = random.Random(args.seed)
    print("%-10s" % "code" + "".join("%12s" % ("%d bytes" % n) for n in args.bytes))
    with tempfile.TemporaryDirectory() as folder:
        for codec, name in CODES:
            row = "%-10s" % name
            for size in args.bytes:
                paths = []
                for n, data in enumerate(snippets(text, codec, size, args.count, rng)):
                    path = os.path.join(folder, "%s-%d-%d" % (codec, size, n))
                    with open(path, "wb") as f:
                        f.write(data)
                    paths.append(path)
                out = subprocess.run([args.ucv, "-g"] + paths, capture_output=True,
                                     check=False).stdout.decode("ascii", "replace")
                guesses = dict(l.rpartition(":")[::2] for l in out.splitlines())
                right = sum(1 for p in paths if guesses.get(p) == name)
                if os.environ.get("SNIPPETS_SHOW"):
                    for p in paths:
                        if guesses.get(p) != name:
                            with open(p, "rb") as f:
                                data = f.read()
                            print("  wrong: %s %r -> %s" % (name, data.decode(codec), guesses.get(p)))
                row += "%12s" % ("%.2f%%" % (100.0 * right / len(paths)))
            print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
