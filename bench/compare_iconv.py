#!/usr/bin/env python3
"""Whole-process speed of ucv against the system iconv on the same input.

Generates a Japanese text of about 64 MB in each input code: ASCII, hiragana,
katakana, symbols, kanji of every JIS X 0208 kanji row, and half-width
katakana where the pair's output code carries them. Each procedure runs ucv
and its baseline in turn, A B A B ..., and prints the median CPU time (user +
system) of each, the median of the pairs' ratios ucv / baseline, ucv's
throughput in MB of input per CPU second and ucv's peak memory. The
baseline is iconv, or ucv under other options (the cost of a setting).
Times are noisy on a shared machine: read the ratios.

usage: bench/compare_iconv.py [--ucv build/release/ucv] [--runs 3] [--mb 64] [--cpu N]
                              [procedure ...]

--cpu N runs every measured command on processor N alone, which steadies
the ratios on a shared machine.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

# name: (input code, half-width katakana in the text, ucv arguments,
# baseline), where the baseline is iconv's arguments or ("ucv", arguments).
PROCEDURES = {
    "euc-to-utf8": ("euc_jp", True, ["-E", "-x", "-w"], ["-f", "EUC-JP", "-t", "UTF-8"]),
    "sjis-to-utf8": ("cp932", True, ["-S", "-x", "-w"], ["-f", "CP932", "-t", "UTF-8"]),
    "utf8-to-sjis": ("utf_8", True, ["-W", "-x", "-s"], ["-f", "UTF-8", "-t", "CP932"]),
    "utf8-to-jis": ("utf_8", False, ["-W", "-x", "-j"], ["-f", "UTF-8", "-t", "ISO-2022-JP"]),
    "utf8-to-euc": ("utf_8", True, ["-W", "-x", "-e"], ["-f", "UTF-8", "-t", "EUC-JP"]),
    "utf16le-to-utf8": ("utf_16_le", True, ["-W16L", "-x", "-w"],
                        ["-f", "UTF-16LE", "-t", "UTF-8"]),
    "detected-euc-to-utf8": ("euc_jp", True, ["-x", "-w"], ["-f", "EUC-JP", "-t", "UTF-8"]),
    "detected-sjis-to-utf8": ("cp932", True, ["-w"], ["-f", "CP932", "-t", "UTF-8"]),
    "default-euc-to-utf8": ("euc_jp", True, ["-E", "-w"], ["-f", "EUC-JP", "-t", "UTF-8"]),
    "default-utf8-to-sjis": ("utf_8", True, ["-W", "-s"], ["-f", "UTF-8", "-t", "CP932"]),
    "default-vs-x-euc-to-utf8": ("euc_jp", True, ["-E", "-w"], ("ucv", ["-E", "-x", "-w"])),
    "default-vs-x-utf8-to-sjis": ("utf_8", True, ["-W", "-s"], ("ucv", ["-W", "-x", "-s"])),
}


def jis_rows(first, last):
    """The characters of JIS X 0208 rows first..last that every code of the
    benchmark holds the same way."""
    chars = []
    for row in range(first, last + 1):
        for cell in range(0x21, 0x7F):
            try:
                ch = bytes([row | 0x80, cell | 0x80]).decode("euc_jp")
                if ch.encode("cp932").decode("cp932") == ch and \
                        ch.encode("iso2022_jp").decode("iso2022_jp") == ch:
                    chars.append(ch)
            except UnicodeError:
                pass
    return "".join(chars)


def sample_text(half_width):
    """Lines mixing ASCII words, hiragana, katakana, symbols and all kanji
    rows (16-84), and half-width katakana when asked."""
    kanji = jis_rows(0x30, 0x74)
    kana = jis_rows(0x24, 0x25)
    symbols = jis_rows(0x21, 0x23)
    half = "".join(chr(c) for c in range(0xFF61, 0xFFA0)) if half_width else ""
    words = ["line", "text", "ucv", "iconv", "speed", "2024", "code", "JIS"]
    lines = []
    for n, i in enumerate(range(0, len(kanji), 24)):
        parts = [words[n % 8], kanji[i:i + 12], kana[n * 7 % 160:n * 7 % 160 + 10],
                 symbols[n * 5 % len(symbols)], words[n * 3 % 8] + ",", kanji[i + 12:i + 24]]
        if half:
            parts.append(half[n * 6 % 55:n * 6 % 55 + 6])
        lines.append("%d: %s.\n" % (i, " ".join(parts)))
    return "".join(lines)


def make_input(folder, code, half_width, megabytes):
    path = os.path.join(folder, "input.%s%s" % (code, ".half" if half_width else ""))
    if not os.path.exists(path):
        chunk = sample_text(half_width).encode(code)
        repeat = megabytes * 1024 * 1024 // len(chunk) + 1
        with open(path, "wb") as f:
            for _ in range(repeat):
                f.write(chunk)
    return path


# The processor every measured command runs on, or None for any.
PINNED_CPU = None


def pin():
    if PINNED_CPU is not None:
        os.sched_setaffinity(0, {PINNED_CPU})


def measure(command, path):
    """CPU seconds and peak memory (KB, see peak_memory) of one run."""
    with open(path, "rb") as src, open(os.devnull, "wb") as sink:
        process = subprocess.Popen(command, stdin=src, stdout=sink, preexec_fn=pin)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s failed with status %d" % (" ".join(command), process.returncode))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def peak_memory(command, path):
    """Peak memory (KB) of command alone, from /usr/bin/time: a child started
    by this script inherits the script's own high-water mark."""
    if not os.path.exists("/usr/bin/time"):
        return measure(command, path)[1]
    with open(path, "rb") as src, open(os.devnull, "wb") as sink:
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdin=src,
                                stdout=sink, stderr=subprocess.PIPE, check=True, preexec_fn=pin)
    return int(result.stderr.split()[-1])


def paired(command, baseline, path, runs):
    pairs = [(measure(command, path), measure(baseline, path)) for _ in range(runs)]
    ucv_s = statistics.median(a[0] for a, _ in pairs)
    base_s = statistics.median(b[0] for _, b in pairs)
    ratio = statistics.median(a[0] / b[0] for a, b in pairs)
    return ucv_s, base_s, ratio, peak_memory(command, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ucv", default="build/release/ucv")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mb", type=int, default=64)
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("procedures", nargs="*", default=list(PROCEDURES))
    args = parser.parse_args()
    global PINNED_CPU
    PINNED_CPU = args.cpu

    with tempfile.TemporaryDirectory() as folder:
        print("%-26s %8s %8s %7s %8s %9s" %
              ("procedure", "ucv s", "base s", "ratio", "ucv MB/s", "ucv peak"))
        for name in args.procedures:
            code, half_width, ucv_args, base = PROCEDURES[name]
            path = make_input(folder, code, half_width, args.mb)
            megabytes = os.path.getsize(path) / 1e6
            if base[0] == "ucv":
                baseline = [args.ucv] + base[1]
            else:
                baseline = ["iconv"] + base
            ucv_s, base_s, ratio, peak = paired([args.ucv] + ucv_args, baseline, path, args.runs)
            print("%-26s %8.3f %8.3f %7.2f %8.0f %7.1f MB" %
                  (name, ucv_s, base_s, ratio, megabytes / ucv_s, peak / 1024))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
