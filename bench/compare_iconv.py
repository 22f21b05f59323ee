#!/usr/bin/env python3
"""Whole-process throughput of ucv against the system iconv on the same input.

Generates a Japanese text of at least 20 MB in each input code (ASCII, kana,
kanji from the level-1 rows; half-width katakana too in Shift_JIS), then
times each procedure several times and prints the median seconds and the
ratio ucv / iconv. Some procedures compare ucv with ucv under other options
instead (the cost of a filter). The two commands run in turn, A B A B ...,
and the ratio is the median of the pairs' ratios. Times are noisy on a
shared machine: read the ratios, not the seconds.

usage: bench/compare_iconv.py [--ucv build/release/ucv] [--runs 7] [--mb 20] [procedure ...]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

# name: (input code for the generated file, ucv arguments, baseline), where
# the baseline is iconv's arguments, or ("ucv", arguments) for another ucv run.
PROCEDURES = {
    "euc-to-jis": ("euc_jp", ["-E"], ["-f", "EUC-JP", "-t", "ISO-2022-JP"]),
    "sjis-to-utf8": ("cp932", ["-S", "-x", "-w"], ["-f", "CP932", "-t", "UTF-8"]),
    "utf8-to-sjis": ("utf_8", ["-W", "-x", "-s"], ["-f", "UTF-8", "-t", "CP932"]),
    "euc-to-utf8": ("euc_jp", ["-E", "-x", "-w"], ["-f", "EUC-JP", "-t", "UTF-8"]),
    "euc-to-utf8-mime-off": ("euc_jp", ["-E", "-x", "-w", "-m0"], ["-f", "EUC-JP", "-t", "UTF-8"]),
    "euc-to-mime-words": ("euc_jp", ["-E", "-M"], ["-f", "EUC-JP", "-t", "ISO-2022-JP"]),
    "detected-sjis-to-utf8": ("cp932", ["-x", "-w"], ["-f", "CP932", "-t", "UTF-8"]),
    "detected-euc-to-utf8": ("euc_jp", ["-x", "-w"], ["-f", "EUC-JP", "-t", "UTF-8"]),
    "sjis-width-vs-x": ("cp932", ["-S", "-w"], ("ucv", ["-S", "-x", "-w"])),
    "sjis-fold-vs-x": ("cp932", ["-S", "-w", "-f60"], ("ucv", ["-S", "-x", "-w"])),
    "sjis-crlf-vs-x": ("cp932", ["-S", "-w", "-Lw"], ("ucv", ["-S", "-x", "-w"])),
}


def sample_text(half_width):
    """One paragraph mixing ASCII, hiragana, katakana and level-1 kanji, and
    half-width katakana when asked (ISO-2022-JP, iconv's target for EUC-JP,
    has none)."""
    kanji = bytes(b for row in range(0xB0, 0xB8) for cell in range(0xA1, 0xFF, 7)
                  for b in (row, cell)).decode("euc_jp")
    hira = "".join(chr(c) for c in range(0x3041, 0x3094))
    kata = "".join(chr(c) for c in range(0x30A1, 0x30F7))
    half = "".join(chr(c) for c in range(0xFF66, 0xFFA0)) if half_width else ""
    lines = []
    for i in range(0, len(kanji), 20):
        lines.append("Line %d: %s %s, %s%s.\n" % (i, kanji[i:i + 20], hira[i % 60:i % 60 + 12],
                                                 kata[i % 70:i % 70 + 8], half[i % 50:i % 50 + 6]))
    return "".join(lines)


def make_input(folder, code, megabytes):
    path = os.path.join(folder, "input." + code)
    if not os.path.exists(path):
        chunk = sample_text(code == "cp932").encode(code)
        repeat = megabytes * 1024 * 1024 // len(chunk) + 1
        with open(path, "wb") as f:
            for _ in range(repeat):
                f.write(chunk)
    return path


def seconds(command, path):
    with open(path, "rb") as src, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        subprocess.run(command, stdin=src, stdout=sink, check=True)
        return time.perf_counter() - start


def paired_medians(command, baseline, path, runs):
    """Median seconds of each command and the median ratio of the pairs."""
    pairs = [(seconds(command, path), seconds(baseline, path)) for _ in range(runs)]
    return (statistics.median(a for a, _ in pairs), statistics.median(b for _, b in pairs),
            statistics.median(a / b for a, b in pairs))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ucv", default="build/release/ucv")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--mb", type=int, default=20)
    parser.add_argument("procedures", nargs="*", default=list(PROCEDURES))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        print("%-24s %10s %10s %8s" % ("procedure", "ucv s", "base s", "ratio"))
        for name in args.procedures:
            code, ucv_args, base = PROCEDURES[name]
            path = make_input(folder, code, args.mb)
            if base[0] == "ucv":
                baseline = [args.ucv] + base[1]
            else:
                baseline = ["iconv"] + base
            ucv_s, base_s, ratio = paired_medians([args.ucv] + ucv_args, baseline, path, args.runs)
            print("%-24s %10.3f %10.3f %8.2f" % (name, ucv_s, base_s, ratio))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
