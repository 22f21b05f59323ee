#!/usr/bin/env python3
"""Whole-process speed of ucv against the system iconv on the same input.

Each procedure runs ucv and its baseline in turn, A B A B ..., on one corpus
at a time, and prints the median CPU time (user + system) of each, the
median of the pairs' ratios ucv / baseline, ucv's throughput in MB of input
per CPU second and ucv's peak memory. The baseline is iconv, or ucv under
other options (the cost of a setting). Times are noisy on a shared machine:
read the ratios.

Corpora (--corpus, all by default):
  bench     one generated 30 KB block of every JIS X 0208 kanji row, repeated
  edict     the edict dictionary         (Debian package edict)
  skk       the SKK-JISYO.L dictionary   (Debian package skkdic)
  kanjidic  the kanjidic dictionary      (Debian package kanjidic)
  mixed     generated logs and mail: mostly ASCII, short Japanese runs
  prose     generated prose: long Japanese runs, a few ASCII words
  ascii     generated logs and source text, ASCII only
The dictionaries are EUC-JP; the other codes are made from them with
Python's codecs, keeping the lines every code of the benchmark holds (edict
loses about a hundred lines with JIS X 0212 letters). Every corpus is
repeated whole up to --mb megabytes (one copy at least), so --mb 0 measures
one copy of each dictionary.

detected-ascii-to-utf8 runs on the ascii corpus only. one-small-file
converts the corpus's first 1 KB in one call, against one iconv call (the
times are those of one call, 200 calls each turn, added up);
many-small-files converts 10,000 files of 1 KB cut from the corpus in one
call, against one iconv call over the same files. At the end come the
ratios again as tables, procedures down and corpora across, and the shape
of each corpus: how much of it is ASCII and how often it switches script.

Where the pair is EUC-JP -> UTF-8, a third command runs in each turn: a plain
table loop in C (an 8-byte ASCII skip, then one table step per character),
built by this script from Python's euc_jp codec with the system compiler.
The column "floor" is ucv / that loop.

The machine's cores switch between clock states. Before each pair a fixed
calibration loop is timed; when those times fall into two clear groups, the
pairs of each group are also reported on their own ("fast" and "slow"
clock lines, and fast/slow in the summary). The column "clock" is the
median calibration time of the line's pairs in ms: lines whose pairs all ran
in one state show which one it was.

usage: bench/compare_iconv.py [--ucv build/release/ucv] [--runs 3] [--mb 64] [--cpu N]
                              [--corpus bench,edict,...] [procedure ...]

--cpu N runs every measured command on processor N alone, which steadies
the ratios on a shared machine.
"""
import argparse
import collections
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

# files: 0 reads the corpus on standard input; 1 converts a 1 KB file in
# one call (CALLS calls add up to one measurement); MANY_FILES converts that
# many 1 KB files named on one command line. corpus: the only corpus the
# procedure runs on, or None for every one.
Procedure = collections.namedtuple("Procedure", "code half_width ucv base files corpus",
                                   defaults=(0, None))

EUC_TO_UTF8 = ["-f", "EUC-JP", "-t", "UTF-8"]
MANY_FILES = 10000
SMALL_FILE = 1024
CALLS = 200

# name: (input code, half-width katakana in the text, ucv arguments,
# baseline), where the baseline is iconv's arguments or ("ucv", arguments).
PROCEDURES = {
    "euc-to-utf8": Procedure("euc_jp", True, ["-E", "-x", "-w"], EUC_TO_UTF8),
    "sjis-to-utf8": Procedure("cp932", True, ["-S", "-x", "-w"], ["-f", "CP932", "-t", "UTF-8"]),
    "utf8-to-sjis": Procedure("utf_8", True, ["-W", "-x", "-s"], ["-f", "UTF-8", "-t", "CP932"]),
    "utf8-to-jis": Procedure("utf_8", False, ["-W", "-x", "-j"],
                             ["-f", "UTF-8", "-t", "ISO-2022-JP"]),
    "utf8-to-euc": Procedure("utf_8", True, ["-W", "-x", "-e"], ["-f", "UTF-8", "-t", "EUC-JP"]),
    "utf16le-to-utf8": Procedure("utf_16_le", True, ["-W16L", "-x", "-w"],
                                 ["-f", "UTF-16LE", "-t", "UTF-8"]),
    "detected-euc-to-utf8": Procedure("euc_jp", True, ["-x", "-w"], EUC_TO_UTF8),
    "detected-sjis-to-utf8": Procedure("cp932", True, ["-w"], ["-f", "CP932", "-t", "UTF-8"]),
    "detected-utf8-to-sjis": Procedure("utf_8", True, ["-x", "-s"],
                                       ["-f", "UTF-8", "-t", "CP932"]),
    "detected-euc-to-utf8-m0": Procedure("euc_jp", True, ["-m0", "-x", "-w"], EUC_TO_UTF8),
    "detected-ascii-to-utf8": Procedure("euc_jp", True, ["-w"], EUC_TO_UTF8, corpus="ascii"),
    "default-euc-to-utf8": Procedure("euc_jp", True, ["-E", "-w"], EUC_TO_UTF8),
    "default-utf8-to-sjis": Procedure("utf_8", True, ["-W", "-s"], ["-f", "UTF-8", "-t", "CP932"]),
    "default-vs-x-euc-to-utf8": Procedure("euc_jp", True, ["-E", "-w"], ("ucv", ["-E", "-x", "-w"])),
    "default-vs-x-utf8-to-sjis": Procedure("utf_8", True, ["-W", "-s"],
                                           ("ucv", ["-W", "-x", "-s"])),
    "one-small-file": Procedure("euc_jp", True, ["-E", "-x", "-w"], EUC_TO_UTF8, files=1),
    "one-small-file-detected": Procedure("euc_jp", True, ["-w"], EUC_TO_UTF8, files=1),
    "many-small-files": Procedure("euc_jp", True, ["-E", "-x", "-w"], EUC_TO_UTF8,
                                  files=MANY_FILES),
    "many-small-files-detected": Procedure("euc_jp", True, ["-w"], EUC_TO_UTF8, files=MANY_FILES),
}

DICTIONARIES = {
    "edict": ("/usr/share/edict/edict", "edict"),
    "skk": ("/usr/share/skk/SKK-JISYO.L", "skkdic"),
    "kanjidic": ("/usr/share/edict/kanjidic", "kanjidic"),
}
CORPORA = ["bench", "edict", "skk", "kanjidic", "mixed", "prose", "ascii"]
INSTALL = "apt-get install -y edict skkdic kanjidic"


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


# Generated text. The words and the run lengths are drawn with a fixed seed,
# so every run of the script measures the same bytes.
ASCII_WORDS = ("the of to and a in is it you that he was for on are with as his they be at one "
               "have this from or had by not word but what some we can out other were all there "
               "when up use your how said an each she which do their time if will way about many "
               "then them write would like so these her long make thing see him two has look more "
               "day could go come did number sound no most people my over know water than call "
               "first who may down side been now find any new work part take get place made live "
               "where after back little only round man year came show every good me give our "
               "under name very through just form sentence great think say help low line differ "
               "server request user config error warning connect timeout retry status cache "
               "buffer queue socket thread process file path token session handler response").split()
LOG_LEVELS = ["INFO", "DEBUG", "WARN", "ERROR", "NOTICE"]
CODE_WORDS = ["if", "for", "return", "int", "const", "static", "void", "char", "size_t",
              "while", "else", "break", "struct", "auto", "bool", "true", "false", "nullptr"]
PUNCT = "、。「」（）・？！"


def common_kanji():
    # JIS X 0208 level 1 (rows 16-47) is ordered by reading, not frequency:
    # draw from it with a skew, so a few hundred kanji make most of the text.
    return jis_rows(0x30, 0x4F)


class Japanese:
    """Draws Japanese runs: hiragana most, kanji next, katakana words, some
    symbols; half-width katakana now and then where asked."""

    def __init__(self, rng, half_width):
        self.rng = rng
        self.kanji = common_kanji()
        self.rare = jis_rows(0x50, 0x74)
        self.hira = "".join(chr(c) for c in range(0x3041, 0x3094))
        self.kata = "".join(chr(c) for c in range(0x30A1, 0x30F7)) + "ー"
        self.half = "".join(chr(c) for c in range(0xFF61, 0xFFA0)) if half_width else ""
        self.symbols = jis_rows(0x21, 0x22)

    def kanji_char(self):
        rng = self.rng
        if rng.random() < 0.04:
            return rng.choice(self.rare)
        return self.kanji[int(len(self.kanji) * rng.random() ** 3)]

    def run(self, length):
        """length characters of Japanese, in words of mixed script."""
        rng = self.rng
        out = []
        while len(out) < length:
            r = rng.random()
            if r < 0.45:
                out.extend(rng.choice(self.hira) for _ in range(rng.randint(1, 5)))
            elif r < 0.80:
                out.extend(self.kanji_char() for _ in range(rng.randint(1, 3)))
            elif r < 0.92:
                out.extend(rng.choice(self.kata) for _ in range(rng.randint(2, 6)))
            elif r < 0.97 or not self.half:
                out.append(rng.choice(PUNCT if rng.random() < 0.7 else self.symbols))
            else:
                out.extend(rng.choice(self.half) for _ in range(rng.randint(2, 8)))
        return "".join(out[:length])


def ascii_phrase(rng, words):
    return " ".join(rng.choice(ASCII_WORDS) for _ in range(words))


def mixed_line(rng, ja):
    """A log line or a mail line: ASCII with a few short Japanese runs."""
    r = rng.random()
    if r < 0.5:
        parts = ["2026-12-%02d %02d:%02d:%02d.%03d" % (rng.randint(1, 28), rng.randint(0, 23),
                                                      rng.randint(0, 59), rng.randint(0, 59),
                                                      rng.randint(0, 999)),
                 rng.choice(LOG_LEVELS), "[%s]" % rng.choice(ASCII_WORDS)]
        for _ in range(rng.randint(1, 6)):
            if rng.random() < 0.35:
                parts.append(ja.run(rng.randint(1, 8)))
            elif rng.random() < 0.5:
                parts.append("%s=%d" % (rng.choice(ASCII_WORDS), rng.randint(0, 99999)))
            else:
                parts.append(ascii_phrase(rng, rng.randint(1, 6)))
        return " ".join(parts) + "\n"
    if r < 0.6:
        return "%s: %s %s\n" % (rng.choice(["Subject", "From", "To", "Date", "Cc"]),
                                ascii_phrase(rng, rng.randint(1, 4)), ja.run(rng.randint(0, 10)))
    if r < 0.68:
        return "\n"
    prefix = "> " if rng.random() < 0.3 else ""
    pieces = []
    for _ in range(rng.randint(1, 5)):
        pieces.append(ascii_phrase(rng, rng.randint(1, 9)))
        if rng.random() < 0.3:
            pieces.append(ja.run(rng.randint(1, 12)))
    return prefix + " ".join(pieces) + "\n"


def prose_line(rng, ja):
    """A paragraph of prose: long Japanese runs broken by punctuation, with
    an ASCII word or number now and then."""
    if rng.random() < 0.08:
        return "\n"
    parts = []
    for _ in range(rng.randint(1, 8)):
        parts.append(ja.run(rng.randint(8, 120)))
        parts.append("。" if rng.random() < 0.6 else "、")
        if rng.random() < 0.12:
            parts.append(rng.choice([str(rng.randint(1, 2026)), rng.choice(ASCII_WORDS).upper(),
                                     " %s " % rng.choice(ASCII_WORDS)]))
    return "　" + "".join(parts) + "\n"


def ascii_line(rng, _ja):
    """Log lines and source lines, with indentation by spaces and by tabs."""
    r = rng.random()
    if r < 0.5:
        return "2026-12-%02d %02d:%02d:%02d %s %s: %s (%d ms)\n" % (
            rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59),
            rng.choice(LOG_LEVELS), rng.choice(ASCII_WORDS), ascii_phrase(rng, rng.randint(2, 12)),
            rng.randint(0, 5000))
    if r < 0.9:
        indent = ("\t" if rng.random() < 0.5 else "    ") * rng.randint(0, 3)
        body = " ".join(rng.choice(CODE_WORDS + ASCII_WORDS) for _ in range(rng.randint(1, 8)))
        return "%s%s(%s);\n" % (indent, body, rng.choice(ASCII_WORDS))
    return "\n"


GENERATED = {"mixed": (mixed_line, 1), "prose": (prose_line, 2), "ascii": (ascii_line, 3)}


def generated_text(name, half_width, size):
    """About size bytes (counted as EUC-JP) of the generated corpus name."""
    make_line, seed = GENERATED[name]
    rng = random.Random(seed)
    ja = Japanese(rng, half_width)
    lines = []
    total = 0
    while total < size:
        line = make_line(rng, ja)
        lines.append(line)
        total += len(line.encode("euc_jp"))
    return "".join(lines)


def holds(line, half_width):
    """Whether every input code of the benchmark holds the line (and, for the
    ISO-2022-JP pair, the line has no half-width katakana)."""
    codes = ("euc_jp", "cp932") if half_width else ("euc_jp", "cp932", "iso2022_jp")
    try:
        for code in codes:
            if line.encode(code).decode(code) != line:
                return False
    except UnicodeError:
        return False
    return half_width or not any(0xFF61 <= ord(c) <= 0xFF9F for c in line)


def dictionary_text(path, half_width):
    with open(path, "rb") as f:
        lines = f.read().decode("euc_jp", errors="replace").splitlines(keepends=True)
    return "".join(line for line in lines if "\ufffd" not in line and holds(line, half_width))


class Corpus:
    """One corpus: its text (one copy) for each half-width setting, and its
    input files in each code, made on first use."""

    def __init__(self, name, folder, megabytes):
        self.name = name
        self.folder = folder
        self.megabytes = megabytes
        self.texts = {}
        self.paths = {}
        self.sizes = {}

    @staticmethod
    def missing(name):
        """The install hint when the corpus cannot be built here, or None."""
        if name in DICTIONARIES and not os.path.exists(DICTIONARIES[name][0]):
            return "%s is missing; install the dictionaries with: %s" % (
                DICTIONARIES[name][0], INSTALL)
        return None

    def text(self, half_width):
        if half_width not in self.texts:
            if self.name == "bench":
                text = sample_text(half_width)
            elif self.name in DICTIONARIES:
                text = dictionary_text(DICTIONARIES[self.name][0], half_width)
            else:
                size = min(4, max(self.megabytes, 1)) * 1024 * 1024
                text = generated_text(self.name, half_width, size)
            self.texts[half_width] = text
        return self.texts[half_width]

    def repeat(self, half_width):
        one = len(self.text(half_width).encode("euc_jp"))
        if self.name == "bench":  # as the benchmark always made it
            return self.megabytes * 1024 * 1024 // one + 1
        return max(1, -(-self.megabytes * 1024 * 1024 // one))

    def path(self, code, half_width):
        key = (code, half_width)
        if key not in self.paths:
            path = os.path.join(self.folder, "%s.%s%s" % (self.name, code,
                                                         ".half" if half_width else ""))
            chunk = self.text(half_width).encode(code)
            with open(path, "wb") as f:
                for _ in range(self.repeat(half_width)):
                    f.write(chunk)
            self.paths[key] = path
        return self.paths[key]

    def small_files(self, code, half_width, count):
        """count files of at most SMALL_FILE bytes each, cut from the corpus
        at character boundaries; their paths relative to self.folder."""
        key = ("files", code, half_width, count)
        if key not in self.paths:
            text = self.text(half_width)
            sub = "%s.%s.%d" % (self.name, code, count)
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
            names = []
            at = 0
            for n in range(count):
                if at + SMALL_FILE > len(text):
                    at = 0
                low, high = 0, SMALL_FILE  # the longest slice that fits
                while low < high:
                    mid = (low + high + 1) // 2
                    if len(text[at:at + mid].encode(code)) <= SMALL_FILE:
                        low = mid
                    else:
                        high = mid - 1
                name = os.path.join(sub, "%05d" % n)
                with open(os.path.join(self.folder, name), "wb") as f:
                    f.write(text[at:at + low].encode(code))
                names.append(name)
                at += low
            self.paths[key] = names
        return self.paths[key]


# The table loop in C that ucv is held against on EUC-JP -> UTF-8: what a
# plain converter gets from one table step per character and an 8-byte
# ASCII skip. Ill-formed bytes become U+FFFD one by one.
FLOOR_C = r"""
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

/* UTF-8 bytes, low byte first, and their count in the top byte; 0 where
   the code has no character. */
static const uint32_t jis0208[94 * 94] = {%(jis0208)s};
static const uint32_t jis0212[94 * 94] = {%(jis0212)s};
static const uint32_t kana[63] = {%(kana)s};

enum { IN = 1 << 16 };
static unsigned char in[IN + 4];
static unsigned char out[3 * IN + 16];

static int flush(unsigned char *end) {
    const unsigned char *p = out;
    while (p < end) {
        ssize_t n = write(1, p, (size_t)(end - p));
        if (n <= 0) return -1;
        p += n;
    }
    return 0;
}

static unsigned char *put(unsigned char *o, uint32_t v) {
    o[0] = (unsigned char)v;
    o[1] = (unsigned char)(v >> 8);
    o[2] = (unsigned char)(v >> 16);
    return o + (v >> 24);
}

/* Converts in[0..n) to out, keeping an incomplete character at the end
   unless at_end; returns the bytes used. */
static size_t convert(size_t n, int at_end, unsigned char **o_end) {
    const unsigned char *p = in, *end = in + n;
    unsigned char *o = out;
    while (p < end) {
        if (end - p >= 8) {
            uint64_t w;
            memcpy(&w, p, 8);
            if (!(w & 0x8080808080808080ull)) {
                memcpy(o, p, 8);
                o += 8;
                p += 8;
                continue;
            }
        }
        unsigned b = p[0];
        if (b < 0x80) {
            *o++ = (unsigned char)b;
            p++;
            continue;
        }
        long need = b == 0x8F ? 3 : 2, have = end - p;
        if (have < need && !at_end) break;
        uint32_t v = 0;
        if (b >= 0xA1 && b <= 0xFE && have >= 2 && p[1] >= 0xA1 && p[1] <= 0xFE)
            v = jis0208[(b - 0xA1) * 94 + p[1] - 0xA1];
        else if (b == 0x8E && have >= 2 && p[1] >= 0xA1 && p[1] <= 0xDF)
            v = kana[p[1] - 0xA1];
        else if (b == 0x8F && have >= 3 && p[1] >= 0xA1 && p[1] <= 0xFE && p[2] >= 0xA1 &&
                 p[2] <= 0xFE)
            v = jis0212[(p[1] - 0xA1) * 94 + p[2] - 0xA1];
        if (v) {
            o = put(o, v);
            p += need;
        } else {
            o = put(o, 0x03BDBFEFu);
            p++;
        }
    }
    *o_end = o;
    return (size_t)(p - in);
}

static int run(int fd) {
    size_t kept = 0;
    for (;;) {
        ssize_t got = read(fd, in + kept, IN - kept);
        if (got < 0) return -1;
        size_t n = kept + (size_t)got;
        unsigned char *o;
        size_t used = convert(n, got == 0, &o);
        if (flush(o) != 0) return -1;
        kept = n - used;
        memmove(in, in + used, kept);
        if (got == 0) return 0;
    }
}

int main(int argc, char **argv) {
    if (argc < 2) return run(0) != 0;
    for (int i = 1; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0 || run(fd) != 0) return 1;
        close(fd);
    }
    return 0;
}
"""

# A fixed amount of work whose CPU time tells the clock state of the core.
CALIBRATION_C = r"""
int main(void) {
    volatile unsigned sink;
    unsigned a = 1;
    for (unsigned long n = 0; n < 20000000UL; n++) a = (a * 1103515245u + 12345u) ^ (a >> 7);
    sink = a;
    (void)sink;
    return 0;
}
"""


def packed(ch):
    data = ch.encode("utf-8")
    return sum(b << (8 * i) for i, b in enumerate(data)) | len(data) << 24


def floor_tables():
    """The C tables of the floor, from Python's euc_jp codec."""
    def table(prefix):
        cells = []
        for lead in range(0xA1, 0xFF):
            for trail in range(0xA1, 0xFF):
                try:
                    cells.append("0x%x" % packed(bytes(prefix + [lead, trail]).decode("euc_jp")))
                except UnicodeError:
                    cells.append("0")
        return ",".join(cells)
    kana = ",".join("0x%x" % packed(bytes([0x8E, c]).decode("euc_jp")) for c in range(0xA1, 0xE0))
    return {"jis0208": table([]), "jis0212": table([0x8F]), "kana": kana}


def build_tools(folder):
    """The floor and the calibration loop built with the system compiler, or
    None for each where there is no compiler."""
    compiler = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    tools = {"floor": None, "calibration": None}
    if not compiler:
        print("no C compiler (cc): no floor, and the clock calibration runs in Python",
              file=sys.stderr)
        return tools
    sources = {"floor": FLOOR_C % floor_tables(), "calibration": CALIBRATION_C}
    for name, source in sources.items():
        c_path = os.path.join(folder, name + ".c")
        with open(c_path, "w") as f:
            f.write(source)
        binary = os.path.join(folder, name)
        flags = ["-O2"] if name == "floor" else ["-O1"]
        result = subprocess.run([compiler] + flags + ["-o", binary, c_path],
                                stderr=subprocess.PIPE, text=True)
        if result.returncode == 0:
            tools[name] = binary
        else:
            print("building the %s failed:\n%s" % (name, result.stderr), file=sys.stderr)
    return tools


# The processor every measured command runs on, or None for any.
PINNED_CPU = None


def pin():
    if PINNED_CPU is not None:
        os.sched_setaffinity(0, {PINNED_CPU})


def measure(command, path, files=None, calls=1, cwd=None):
    """CPU seconds and peak memory (KB, see peak_memory) of calls runs of
    command, on path as standard input or on the files named after it."""
    seconds = 0.0
    peak = 0
    for _ in range(calls):
        with open(path if files is None else os.devnull, "rb") as src, \
                open(os.devnull, "wb") as sink:
            process = subprocess.Popen(command + (files or []), stdin=src, stdout=sink,
                                       preexec_fn=pin, cwd=cwd)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            sys.exit("%s failed with status %d" % (" ".join(command), process.returncode))
        seconds += usage.ru_utime + usage.ru_stime
        peak = max(peak, usage.ru_maxrss)
    return seconds, peak


def peak_memory(command, path, files=None, cwd=None):
    """Peak memory (KB) of command alone, from /usr/bin/time: a child started
    by this script inherits the script's own high-water mark."""
    if not os.path.exists("/usr/bin/time"):
        return measure(command, path, files, cwd=cwd)[1]
    with open(path if files is None else os.devnull, "rb") as src, \
            open(os.devnull, "wb") as sink:
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command + (files or []),
                                stdin=src, stdout=sink, stderr=subprocess.PIPE, check=True,
                                preexec_fn=pin, cwd=cwd)
    return int(result.stderr.split()[-1])


def calibrate(program):
    """CPU seconds of the fixed calibration loop on the measuring processor."""
    if program:
        return measure([program], os.devnull)[0]
    import time
    saved = os.sched_getaffinity(0)
    pin()
    try:
        start = time.thread_time()
        x = 0
        for i in range(400000):
            x += i * i & 7
        return time.thread_time() - start
    finally:
        os.sched_setaffinity(0, saved)


def clock_states(times, gap=1.08):
    """Splits calibration times into the fast and the slow clock state.

    Returns one label per time, 0 for fast and 1 for slow, when the sorted
    times fall into two groups of two or more each with a gap between them
    of at least `gap` (as a ratio) and wider than the spread of either
    group; otherwise None (one state, or no clear split). For example
    [10, 10.2, 15, 10.1, 15.3] gives [0, 0, 1, 0, 1].
    """
    if len(times) < 4:
        return None
    ordered = sorted(times)
    best = None
    for k in range(2, len(ordered) - 1):
        low, high = ordered[:k], ordered[k:]
        if low[-1] <= 0:
            continue
        ratio = high[0] / low[-1]
        width = high[0] - low[-1]
        if ratio >= gap and width > low[-1] - low[0] and width > high[-1] - high[0]:
            if best is None or ratio > best[0]:
                best = (ratio, low[-1])
    if best is None:
        return None
    return [0 if t <= best[1] else 1 for t in times]


Result = collections.namedtuple("Result", "ucv_s base_s ratio floor pairs clock")


def summarise(rows, times):
    """Medians of rows of (ucv s, base s, floor s or None) and of their
    calibration times."""
    ucv_s = statistics.median(r[0] for r in rows)
    base_s = statistics.median(r[1] for r in rows)
    ratio = statistics.median(r[0] / r[1] for r in rows)
    floor = statistics.median(r[0] / r[2] for r in rows) if rows[0][2] else None
    return Result(ucv_s, base_s, ratio, floor, len(rows), statistics.median(times))


# Every calibration time of this run of the script.
CALIBRATIONS = []


def paired(command, baseline, floor, runs, calibration, **where):
    """Runs calibration, command, baseline (and floor) in turn runs times.
    Returns the result over all pairs, the results per clock state (fast,
    slow) or None, and the peak memory of command."""
    rows, times = [], []
    for _ in range(runs):
        times.append(calibrate(calibration))
        CALIBRATIONS.append(times[-1])
        ucv_s = measure(command, **where)[0]
        base_s = measure(baseline, **where)[0]
        floor_s = measure(floor, **where)[0] if floor else None
        rows.append((ucv_s, base_s, floor_s))
    states = clock_states(times)
    split = None
    if states:
        split = [summarise([r for r, s in zip(rows, states) if s == state],
                           [t for t, s in zip(times, states) if s == state]) for state in (0, 1)]
    where.pop("calls", None)
    return summarise(rows, times), split, peak_memory(command, **where)


def per_call(result):
    return result._replace(ucv_s=result.ucv_s / CALLS, base_s=result.base_s / CALLS)


def has_floor(procedure):
    return procedure.code == "euc_jp" and list(procedure.base) == EUC_TO_UTF8


def check_floor(floor, corpus, procedure):
    """Says so when the floor's output is not the corpus's UTF-8 text."""
    path = corpus.path(procedure.code, procedure.half_width)
    with open(path, "rb") as src:
        got = subprocess.run([floor], stdin=src, stdout=subprocess.PIPE, check=True).stdout
    want = corpus.text(procedure.half_width).encode("utf-8") * corpus.repeat(procedure.half_width)
    if got != want:
        print("note: the floor's output differs from Python's on %s" % corpus.name,
              file=sys.stderr)


HEADER = "%-26s %-9s %8s %8s %6s %6s %6s %9s %9s" % (
    "procedure", "corpus", "ucv s", "base s", "ratio", "floor", "clock", "ucv MB/s", "ucv peak")


def row(label, corpus, result, megabytes, peak):
    floor = "%6.2f" % result.floor if result.floor else "%6s" % "-"
    speed = megabytes / result.ucv_s
    tail = (" %9.*f %6.1f MB" % (0 if speed >= 10 else 2, speed, peak / 1024)) if peak else ""
    return "%-26s %-9s %8.4f %8.4f %6.2f %s %6.1f%s" % (
        label, corpus, result.ucv_s, result.base_s, result.ratio, floor, 1000 * result.clock, tail)


def cell(result, split, attribute):
    value = getattr(result, attribute)
    if value is None:
        return "-"
    if split:
        return "%.2f/%.2f" % (getattr(split[0], attribute), getattr(split[1], attribute))
    return "%.2f" % value


def shape(corpus):
    """One copy of the corpus in EUC-JP: its size, the copies measured, the
    share of ASCII bytes, the switches between ASCII and Japanese per KB,
    the share of ASCII runs shorter than 8 bytes and the median length of a
    Japanese run in characters."""
    data = corpus.text(True).encode("euc_jp")
    ascii_runs = re.findall(rb"[\x00-\x7f]+", data)
    japanese = re.findall(rb"[^\x00-\x7f]+", data)
    ascii_share = sum(map(len, ascii_runs)) / len(data)
    short = sum(1 for r in ascii_runs if len(r) < 8) / max(len(ascii_runs), 1)
    run = statistics.median(len(r.decode("euc_jp")) for r in japanese) if japanese else 0
    return "%-9s %9.2f %7d %6.0f%% %11.0f %12.0f%% %14s" % (
        corpus.name, len(data) / 1e6, corpus.repeat(True), 100 * ascii_share,
        2 * len(japanese) / (len(data) / 1024), 100 * short,
        "%g chars" % run if japanese else "-")


def print_summary(results, corpora, procedures):
    """The ratios as one table per figure: procedures down, corpora across."""
    for attribute, title in (("ratio", "ratio ucv/baseline"), ("floor", "ratio ucv/floor")):
        names = [p for p in procedures if any(getattr(results[(p, c)][0], attribute)
                                              for c in corpora if (p, c) in results)]
        if not names:
            continue
        print("\n%s (fast/slow clock where both were seen)" % title)
        print("%-26s" % "procedure" + "".join(" %11s" % c for c in corpora))
        for p in names:
            print("%-26s" % p + "".join(
                " %11s" % (cell(*results[(p, c)], attribute) if (p, c) in results else "")
                for c in corpora))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ucv", default="build/release/ucv")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mb", type=int, default=64)
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("--corpus", default=",".join(CORPORA),
                        help="comma-separated, from: " + ",".join(CORPORA))
    parser.add_argument("procedures", nargs="*", default=list(PROCEDURES))
    args = parser.parse_args()
    global PINNED_CPU
    PINNED_CPU = args.cpu
    corpora = [c for c in args.corpus.split(",") if c]
    for name in corpora + args.procedures:
        if name not in CORPORA and name not in PROCEDURES:
            parser.error("unknown corpus or procedure: %s" % name)
    for name in args.procedures:
        bound = PROCEDURES[name].corpus
        if bound and bound not in corpora and name in sys.argv:
            print("%s runs on the %s corpus only: add it to --corpus" % (name, bound),
                  file=sys.stderr)
    ucv = os.path.abspath(args.ucv)

    with tempfile.TemporaryDirectory() as folder:
        tools = build_tools(folder)
        results = {}
        shown = []
        shapes = []
        print(HEADER)
        for corpus_name in corpora:
            hint = Corpus.missing(corpus_name)
            if hint:
                print("%s: skipped, %s" % (corpus_name, hint), file=sys.stderr)
                continue
            shown.append(corpus_name)
            corpus_folder = os.path.join(folder, corpus_name)
            os.makedirs(corpus_folder)
            corpus = Corpus(corpus_name, corpus_folder, args.mb)
            checked = False
            for name in args.procedures:
                procedure = PROCEDURES[name]
                if procedure.corpus not in (None, corpus_name):
                    continue
                if procedure.base[0] == "ucv":
                    baseline = [ucv] + procedure.base[1]
                else:
                    baseline = ["iconv"] + list(procedure.base)
                floor = [tools["floor"]] if tools["floor"] and has_floor(procedure) else None
                if procedure.files:
                    count = procedure.files
                    files = corpus.small_files(procedure.code, procedure.half_width, count)
                    calls = CALLS if count == 1 else 1
                    where = {"path": os.devnull, "files": files, "calls": calls,
                             "cwd": corpus_folder}
                    megabytes = calls * sum(os.path.getsize(os.path.join(corpus_folder, f))
                                            for f in files) / 1e6
                else:
                    path = corpus.path(procedure.code, procedure.half_width)
                    where = {"path": path}
                    megabytes = os.path.getsize(path) / 1e6
                    if floor and not checked:
                        check_floor(floor[0], corpus, procedure)
                        checked = True
                result, split, peak = paired([ucv] + procedure.ucv, baseline, floor, args.runs,
                                             tools["calibration"], **where)
                if procedure.files == 1:  # the seconds of one call
                    megabytes /= CALLS
                    result, split = per_call(result), split and [per_call(s) for s in split]
                results[(name, corpus_name)] = (result, split)
                print(row(name, corpus_name, result, megabytes, peak))
                if split:
                    for state, part in zip(("fast", "slow"), split):
                        label = "  %s clock, %d pair%s" % (state, part.pairs,
                                                           "" if part.pairs == 1 else "s")
                        print(row(label, "", part, megabytes, 0))
                sys.stdout.flush()
            shutil.rmtree(corpus_folder)
            shapes.append(shape(corpus))
        print_summary(results, shown, args.procedures)
        print("\n%-9s %9s %7s %7s %11s %13s %14s" % (
            "corpus", "MB", "copies", "ASCII", "switches/KB", "ASCII run < 8",
            "Japanese run"))
        for line in shapes:
            print(line)
        if CALIBRATIONS:
            split = sum(1 for _, states in results.values() if states)
            print("\nclock calibration: %.1f / %.1f / %.1f ms (min / median / max) over %d pairs;"
                  " two clock states on %d of %d lines" % (
                      1000 * min(CALIBRATIONS), 1000 * statistics.median(CALIBRATIONS),
                      1000 * max(CALIBRATIONS), len(CALIBRATIONS), split, len(results)))


if __name__ == "__main__":
    main()
