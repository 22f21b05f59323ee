#!/usr/bin/env python3
"""Detection of short modern text: lines of one to four words from a small
Japanese word list, mixed with ASCII words and with characters of one group
(emoji, symbols, accented Latin, Hangul, simplified Chinese, the cp932
circled numbers and company marks, IBM kanji), each line written in every
code that holds it exactly (as Python's codecs decide) and in UTF-16LE and
UTF-16BE without a byte-order mark (which must also convert as with the byte
order given). Each line is a file of its own; the
lines of a code are at least MIN_BYTES long in it.

usage: modern_text.py UCV [--lines N] [--min-bytes N] [--uchardet]

Prints the table of group x code, the share of lines whose code `ucv -g`
reports (for UTF-16 also converted as with the order given), and exits 1 when a
cell is below 99%. --uchardet adds the same figures of the system's
uchardet, for comparison only (it is not needed otherwise).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

JAPANESE = """東京 会議 資料 確認 お願いします ありがとう よろしく 今日 明日 予定 写真
新しい 映画 音楽 旅行 天気 電車 週末 仕事 連絡 カレー ラーメン コーヒー パソコン
メール スマホ テスト ファイル 会社 学校 先生 友達 猫 犬 桜 夏休み 誕生日 おめでとう
最高 大丈夫 本当に 楽しい 美味しい 届きました 送ります 見てね 了解 参加 返信
打ち合わせ 駅前 駐車場 お疲れさま 新幹線 改札 可愛い すごい まじで 草 笑 日本語
インストール ダウンロード 問題ない 請求書 見積もり 来週 締め切り グンバイヒルガオ
パフェ ウサギ コラーン 髪型 さん 様 です ます。 ね！ よ～""".split()

ASCII = """OK PDF Re: Fw: version 2026 v2 file meeting lol www test update iPhone Zoom
URL ID No.5 10:30 #tag @user https://example.com/a?b=1 (draft) [info] 3.14 x2 ok!
Subject: TODO README.md""".split()

GROUPS = {
    "plain": [],
    "emoji": ["😎", "😯", "😂", "👍", "🎉", "🙏", "😊", "🔥", "✨", "🍣", "🐱", "🥺"],
    "symbols": ["♥", "★", "€", "™", "©", "®", "☆", "♪", "→", "✓", "❤", "•", "…", "€100",
                "©2026", "★★★"],
    "accented Latin": ["é", "ä", "ū", "café", "naïve", "Müller", "résumé", "piñata", "Zoë",
                       "Tōkyō", "São", "crème", "Ōsaka", "façade", "über"],
    "Hangul": ["합", "한국", "사랑", "안녕", "감사합니다", "서울", "김치", "대박", "네"],
    "simplified Chinese": ["这个", "我们", "谢谢", "电脑", "说话", "时间", "们", "这", "东西",
                           "问题", "发送"],
    "cp932 marks": ["①", "②", "③", "⑩", "㈱", "㈲", "㈹", "№", "℡", "㍉", "㌔", "Ⅰ", "Ⅱ",
                    "①②"],
    "IBM kanji": ["髙", "﨑", "髙橋", "山﨑", "德永", "栁田", "髙島屋", "黑田", "﨑山"],
}

# Python codec, ucv's name for it, whether it is written without a mark.
CODES = [
    ("utf_8", "UTF-8"),
    ("euc_jp", "EUC-JP"),
    ("cp932", "Shift_JIS"),
    ("iso2022_jp", "ISO-2022-JP"),
    ("utf_16_le", "UTF-16"),
    ("utf_16_be", "UTF-16"),
]
CODE_LABELS = {"utf_8": "UTF-8", "euc_jp": "EUC-JP", "cp932": "Shift_JIS",
               "iso2022_jp": "ISO-2022-JP", "utf_16_le": "UTF-16LE", "utf_16_be": "UTF-16BE"}

# uchardet's names for the same codes.
UCHARDET_NAMES = {"utf_8": {"UTF-8"}, "euc_jp": {"EUC-JP"}, "cp932": {"SHIFT_JIS", "CP932"},
                  "iso2022_jp": {"ISO-2022-JP"}, "utf_16_le": {"UTF-16LE", "UTF-16"},
                  "utf_16_be": {"UTF-16BE", "UTF-16"}}


def make_line(rng, group):
    items = GROUPS[group]
    count = rng.randint(1, 4)
    words = [rng.choice(JAPANESE)]
    if items:
        words.append(rng.choice(items))
    while len(words) < count:
        words.append(rng.choice(JAPANESE + ASCII))
    rng.shuffle(words)
    line = ""
    for word in words:
        # Japanese is mostly written without spaces between words.
        joined = line and (ord(word[0]) > 0x2000 and ord(line[-1]) > 0x2000) and rng.random() < 0.5
        line += word if not line or joined else " " + word
    return line + "\n"


def holds(text, codec):
    try:
        return text.encode(codec).decode(codec) == text
    except UnicodeError:
        return False


def run_ucv_guesses(ucv, paths):
    out = subprocess.run([ucv, "-g"] + paths, capture_output=True, check=False).stdout
    guesses = {}
    for line in out.decode("ascii", "replace").splitlines():
        path, _, name = line.rpartition(":")
        guesses[path] = name
    return guesses


def run_uchardet(paths):
    out = subprocess.run(["uchardet"] + paths, capture_output=True, check=False).stdout
    guesses = {}
    for line in out.decode("ascii", "replace").splitlines():
        path, _, name = line.rpartition(": ")
        guesses[path] = name.strip().upper()
    return guesses


def utf16_converts(ucv, paths, codec):
    """Which UTF-16 files ucv -w converts as it does with their byte order
    given."""
    forced = "-W16L" if codec == "utf_16_le" else "-W16B"
    def convert(options, files):
        return subprocess.run([ucv] + options + files, capture_output=True, check=False).stdout
    if convert(["-w"], paths) == convert([forced, "-w"], paths):
        return set(paths)
    return {p for p in paths if convert(["-w"], [p]) == convert([forced, "-w"], [p])}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ucv")
    parser.add_argument("--lines", type=int, default=300)
    parser.add_argument("--min-bytes", type=int, default=16)
    parser.add_argument("--uchardet", action="store_true")
    parser.add_argument("--seed", type=int, default=22)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    with tempfile.TemporaryDirectory() as folder:
        cells = {}  # (group, codec) -> [(path, text)]
        for group in GROUPS:
            lines = set()
            while len(lines) < args.lines:
                lines.add(make_line(rng, group))
            for codec, _ in CODES:
                files = []
                for n, text in enumerate(sorted(lines)):
                    if not holds(text, codec):
                        continue
                    data = text.encode(codec)
                    if len(data) < args.min_bytes:
                        continue
                    path = os.path.join(folder, "%s-%s-%d" % (group.replace(" ", "_"), codec, n))
                    with open(path, "wb") as f:
                        f.write(data)
                    files.append((path, text))
                if files:
                    cells[(group, codec)] = files

        paths = [p for files in cells.values() for p, _ in files]
        guesses = run_ucv_guesses(args.ucv, paths)
        others = run_uchardet(paths) if args.uchardet else {}

        worst = 100.0
        header = "%-20s" % "group" + "".join("%16s" % CODE_LABELS[c] for c, _ in CODES)
        print(header + ("    (ucv / uchardet)" if args.uchardet else "    (ucv)"))
        for group in GROUPS:
            row = "%-20s" % group
            for codec, name in CODES:
                files = cells.get((group, codec))
                if not files:
                    row += "%16s" % "-"
                    continue
                right = {p for p, _ in files if guesses.get(p) == name}
                if name == "UTF-16":
                    right &= utf16_converts(args.ucv, [p for p, _ in files], codec)
                share = 100.0 * len(right) / len(files)
                worst = min(worst, share)
                cell = "%.1f" % share
                if args.uchardet:
                    theirs = sum(1 for p, _ in files if others.get(p) in UCHARDET_NAMES[codec])
                    cell += "/%.1f" % (100.0 * theirs / len(files))
                row += "%16s" % cell
                for p, t in files:
                    if p not in right and os.environ.get("MODERN_TEXT_SHOW"):
                        print("  wrong: %s %r -> %s" % (codec, t, guesses.get(p)))
            print(row)
        print("lines per cell (at least %d bytes each):" % args.min_bytes)
        for group in GROUPS:
            print("%-20s" % group + "".join("%16s" % len(cells.get((group, c), []))
                                            for c, _ in CODES))
    if worst < 99.0:
        print("a cell is below 99%%: %.1f%%" % worst)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
