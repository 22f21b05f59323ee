#!/usr/bin/env python3
"""Tests the Windows build, ucv.exe, from Linux under wine and Xvfb.

ucv.exe must write exactly the bytes the Linux build writes for the same
arguments and input (every input code to every output code, detection, MIME,
folding, -O, --overwrite, standard input), expand wildcard arguments itself,
and show its messages in message boxes titled with its command line. Each box
is read through the window system (a small helper, box_reader.exe, reads its
caption and text with Win32 calls; xdotool finds its X window), photographed
with xwd, and answered with a key press; a box that does not show up is a
failure. Every run has a time limit, so nothing waits forever for a box.

Usage: run_windows_tests.py LINUX_UCV UCV_EXE [--shots DIR]
Needs wine, Xvfb, xdotool, xwd and x86_64-w64-mingw32-g++ (for the helper).
"""
import argparse
import base64
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
TEXT = ("Hello, world.\n日本語の文章です。漢字、ひらがな、カタカナ。\n"
        "半角ｶﾀｶﾅもあります。\n全角ＡＢＣと記号「」※\n")
# Input files by name: their bytes and the option that forces their code.
INPUTS = {
    "jis.txt": (TEXT.encode("iso2022_jp_ext"), "-J"),
    "sjis.txt": (TEXT.encode("cp932"), "-S"),
    "euc.txt": (TEXT.encode("euc_jp"), "-E"),
    "utf8.txt": (TEXT.encode("utf-8"), "-W"),
    "utf8bom.txt": (TEXT.encode("utf-8-sig"), "-W8"),
    "utf16le.txt": (b"\xff\xfe" + TEXT.encode("utf-16-le"), "-W16L"),
    "utf16be.txt": (b"\xfe\xff" + TEXT.encode("utf-16-be"), "-W16B"),
}
OUTPUTS = ["-j", "-s", "-e", "-w", "-w8", "-w16", "-w16L", "-w16B0"]
RUN_SECONDS = 60   # any one run of a program
BOX_SECONDS = 20   # for a box to show up, or to go away once answered


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"ok    {name}")
        else:
            self.failed += 1
            print(f"FAIL  {name}" + (f": {detail}" if detail else ""))
        return ok


class Windows:
    """wine in a fresh prefix and a virtual display, and the two builds."""

    def __init__(self, root, linux_ucv, exe, shots):
        self.root = root
        self.linux_ucv = linux_ucv
        self.exe = exe
        self.shots = shots
        self.shot_files = []
        self.env = dict(os.environ, WINEPREFIX=str(root / "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("DISPLAY", None)
        self.xvfb = None
        self.holder = None
        self.reader = root / "box_reader.exe"

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x2048x24",
             "-nolisten", "tcp"], pass_fds=[write_end],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            number = displayfd.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        # One server for all runs, instead of one started and stopped for each.
        Path(self.env["WINEPREFIX"]).mkdir()
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=30, check=True)
        subprocess.run(["wineboot", "-i"], env=self.env, timeout=240, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["x86_64-w64-mingw32-g++", "-O1", "-Wall", "-Wextra", "-static", "-o",
                        str(self.reader), str(HERE / "box_reader.cpp"), "-lgdi32"],
                       timeout=120, check=True)
        # Sets up wine's desktop and fonts before any box is timed, and keeps
        # the desktop for the whole run.
        self.holder = subprocess.Popen(["wine", str(self.reader), "--hold"], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if self.holder.stdout.readline().strip() != b"ready":
            raise RuntimeError("wine cannot show windows on the virtual display")

    def stop(self):
        if self.holder:
            self.holder.kill()
            self.holder.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=30)

    def run_linux(self, args, cwd, stdin=None, env=None):
        return subprocess.run([str(self.linux_ucv)] + args, cwd=cwd, input=stdin,
                              capture_output=True, timeout=RUN_SECONDS, env=env)

    def run_exe(self, args, cwd, stdin=None, env=None):
        """A run that shows no box; one that does ends in a time-out."""
        return subprocess.run(["wine", str(self.exe)] + args, cwd=cwd, input=stdin,
                              capture_output=True, timeout=RUN_SECONDS, env=env or self.env)

    def x_window(self):
        found = subprocess.run(["xdotool", "search", "--name", r"ucv\.exe"], env=self.env,
                               capture_output=True, text=True, timeout=BOX_SECONDS)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def read_box(self, env):
        """The caption and text of the box on show, or None."""
        read = subprocess.run(["wine", str(self.reader), "ucv.exe", str(BOX_SECONDS)],
                              env=env, capture_output=True, timeout=BOX_SECONDS + 30)
        if read.returncode != 0 or b"\0" not in read.stdout:
            return None
        caption, text = read.stdout.split(b"\0", 1)
        return caption, text

    def run_with_boxes(self, args, cwd, keys, env=None):
        """Runs ucv.exe, reads each box it shows and answers it with the next
        key. Returns (status, boxes, stdout, stderr, problem); problem says
        what went wrong, or is empty."""
        env = env or self.env
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.Popen(["wine", str(self.exe)] + args, cwd=cwd, env=env,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            problem, boxes = self.answer_boxes(process, keys, env)
            out.seek(0)
            err.seek(0)
            return process.returncode, boxes, out.read(), err.read(), problem

    def answer_boxes(self, process, keys, env):
        """Reads and answers the running process's boxes, one key each, and
        waits for it to end; returns (problem, boxes)."""
        boxes, problem = [], ""
        try:
            for key in keys:
                box = self.read_box(env)
                if box is None:
                    problem = f"no box showed up for key {key} (box {len(boxes) + 1})"
                    break
                window = self.x_window()
                if window is None:
                    problem = "the box has no X window named after the program"
                    break
                title = subprocess.run(["xdotool", "getwindowname", window], env=env,
                                       capture_output=True, timeout=BOX_SECONDS).stdout
                boxes.append((box[0], box[1], title.rstrip(b"\n")))
                self.screenshot(window, env)
                subprocess.run(["xdotool", "mousemove", "--window", window, "5", "5",
                                "key", key], env=env, timeout=BOX_SECONDS, check=True)
                if not self.wait_gone(window, process):
                    problem = f"the box did not close on {key}"
                    break
            if not problem:
                try:
                    process.wait(timeout=RUN_SECONDS)
                except subprocess.TimeoutExpired:
                    extra = self.read_box(env)
                    problem = "the program did not end" + (
                        f"; a further box says {extra[1]!r}" if extra else "")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return problem, boxes

    def wait_gone(self, window, process):
        deadline = time.monotonic() + BOX_SECONDS
        while time.monotonic() < deadline:
            if process.poll() is not None or self.x_window() != window:
                return True
            time.sleep(0.05)
        return False

    def screenshot(self, window, env):
        target = self.shots / f"box-{len(self.shot_files) + 1:02d}.xwd"
        subprocess.run(["xwd", "-silent", "-id", window, "-out", str(target)], env=env,
                       timeout=BOX_SECONDS)
        self.shot_files.append(target)


def write_inputs(folder):
    for name, (data, _) in INPUTS.items():
        (folder / name).write_bytes(data)


def same_run(results, name, win, cwd, args, stdin=None):
    """ucv.exe and the Linux build give the same bytes, status and messages
    (standard error is a text stream on Windows: its lines end in CR LF)."""
    linux = win.run_linux(args, cwd, stdin)
    exe = win.run_exe(args, cwd, stdin)
    if exe.stdout != linux.stdout:
        detail = f"stdout {exe.stdout[:60]!r} instead of {linux.stdout[:60]!r}"
    elif exe.returncode != linux.returncode:
        detail = f"status {exe.returncode} instead of {linux.returncode}"
    elif exe.stderr != linux.stderr.replace(b"\n", b"\r\n"):
        detail = f"stderr {exe.stderr!r} instead of {linux.stderr!r}"
    else:
        detail = ""
    return results.check(name, not detail, detail)


def test_conversions(results, win, work):
    write_inputs(work)
    for name in INPUTS:
        for option in OUTPUTS:
            same_run(results, f"convert {name} {option}", win, work, [option, name])
    for name, (_, forced) in INPUTS.items():
        same_run(results, f"convert {name} {forced} -s", win, work, [forced, "-s", name])
    long_line = ("長い行を六十桁で折り返します。" * 12 + "\n").encode("utf-8")
    (work / "long.txt").write_bytes(long_line)
    word = TEXT.splitlines()[1].encode("iso2022_jp")
    header = b"Subject: =?ISO-2022-JP?B?" + base64.b64encode(word) + b"?= end\n"
    (work / "mime.txt").write_bytes(header)
    for name, args in [("fold -f60", ["-w", "-f60", "long.txt"]),
                       ("MIME encode -M", ["-M", "sjis.txt"]),
                       ("MIME encode -MB", ["-MB", "euc.txt"]),
                       ("MIME decode", ["-w", "mime.txt"]),
                       ("two files", ["-e", "jis.txt", "utf16le.txt"]),
                       ("copy -t", ["-t", "sjis.txt"])]:
        same_run(results, name, win, work, args)
    same_run(results, "standard input", win, work, ["-w"], stdin=INPUTS["sjis.txt"][0])
    (work / "my file.txt").write_bytes(INPUTS["euc.txt"][0])
    same_run(results, "a quoted name with a space", win, work, ["-w", "my file.txt"])
    same_run(results, "a missing file", win, work, ["-w", "missing.txt"])
    same_run(results, "a missing file between two", win, work,
             ["-w", "euc.txt", "missing.txt", "sjis.txt"])
    same_run(results, "- among the files", win, work, ["-w", "euc.txt", "-", "sjis.txt"],
             stdin=INPUTS["jis.txt"][0])
    same_run(results, "an unknown long option", win, work, ["--utf-8", "euc.txt"])


def test_text_mode(results, win, work):
    (work / "crlf.txt").write_bytes(b"a\r\nb\n")
    linux = win.run_linux(["-w", "crlf.txt"], work)
    exe = win.run_exe(["-T", "-w", "crlf.txt"], work)
    # -T: CR LF is read as LF, and LF is written as CR LF.
    expected = linux.stdout.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    results.check("-T reads and writes text mode", exe.stdout == expected,
                  f"{exe.stdout!r} instead of {expected!r}")


def test_output_files(results, win, work):
    linux_dir, exe_dir = work / "linux", work / "exe"
    for folder in (linux_dir, exe_dir):
        folder.mkdir()
        write_inputs(folder)
    for name, args, output in [("-O to a named file", ["-w", "-O", "sjis.txt", "out.txt"],
                                "out.txt"),
                               ("-O to ucv.out", ["-e", "-O", "utf16be.txt"], "ucv.out")]:
        linux = win.run_linux(args, linux_dir)
        exe = win.run_exe(args, exe_dir)
        got, want = (exe_dir / output).read_bytes(), (linux_dir / output).read_bytes()
        results.check(name, exe.returncode == linux.returncode == 0 and got == want,
                      f"status {exe.returncode}, {got[:40]!r} instead of {want[:40]!r}")
    same_run(results, "-O refuses an input as output", win, exe_dir,
             ["-O", "euc.txt", "euc.txt"])
    # The output is appended to the input it reads.
    for folder in (linux_dir, exe_dir):
        (folder / "self.txt").write_bytes(INPUTS["euc.txt"][0])
    with open(linux_dir / "self.txt", "ab") as target:
        linux = subprocess.run([str(win.linux_ucv), "-w", "self.txt"], cwd=linux_dir,
                               stdout=target, stderr=subprocess.PIPE, timeout=RUN_SECONDS)
    with open(exe_dir / "self.txt", "ab") as target:
        exe = subprocess.run(["wine", str(win.exe), "-w", "self.txt"], cwd=exe_dir,
                             env=win.env, stdout=target, stderr=subprocess.PIPE,
                             timeout=RUN_SECONDS)
    results.check("reading its own output is refused",
                  exe.returncode == linux.returncode == 255 and
                  exe.stderr == linux.stderr.replace(b"\n", b"\r\n") and
                  (exe_dir / "self.txt").read_bytes() == INPUTS["euc.txt"][0],
                  f"status {exe.returncode}, stderr {exe.stderr!r}")


def test_full_disk(results, win, work):
    """A write that fails is reported and ends the run with a failure."""
    (work / "euc.txt").write_bytes(INPUTS["euc.txt"][0])
    runs = []
    for command, env in (([str(win.linux_ucv)], None), (["wine", str(win.exe)], win.env)):
        with open("/dev/full", "wb") as full:
            runs.append(subprocess.run(command + ["-w", "euc.txt"], cwd=work, env=env,
                                       stdout=full, stderr=subprocess.PIPE,
                                       timeout=RUN_SECONDS))
    linux, exe = runs
    results.check("a full disk fails the run",
                  exe.returncode == linux.returncode == 255 and
                  exe.stderr == linux.stderr.replace(b"\n", b"\r\n"),
                  f"status {exe.returncode}, stderr {exe.stderr!r}")


def test_overwrite(results, win, work):
    # Under wine the C library's open of the input moves its access time when
    # the file system's relatime rule allows: an access time ahead of the
    # clock keeps it where the test put it.
    modified, accessed = 981173106, int(time.time()) + 3600  # 2001-02-03; in an hour
    for name, (data, _) in INPUTS.items():
        folder = work / ("overwrite-" + name)
        folder.mkdir()
        (folder / name).write_bytes(data)
        want = win.run_linux(["-e", name], folder).stdout
        os.utime(folder / name, (accessed, modified))
        exe = win.run_exe(["-e", "--overwrite", name], folder)
        left = sorted(p.name for p in folder.iterdir())
        times = int((folder / name).stat().st_mtime), int((folder / name).stat().st_atime)
        got = (folder / name).read_bytes()  # after the times: reading moves the access time
        results.check(f"--overwrite {name}",
                      exe.returncode == 0 and got == want and left == [name] and
                      times == (modified, accessed),
                      f"status {exe.returncode}, files {left}, times {times}, {got[:40]!r}")
    folder = work / "overwrite-readonly"
    folder.mkdir()
    data = INPUTS["sjis.txt"][0]
    (folder / "ro.txt").write_bytes(data)
    (folder / "ro.txt").chmod(0o444)
    want = win.run_linux(["-e", "ro.txt"], folder).stdout
    exe = win.run_exe(["-e", "--overwrite", "ro.txt"], folder)
    left = sorted(p.name for p in folder.iterdir())
    mode = (folder / "ro.txt").stat().st_mode & 0o777
    # Windows refuses to replace a read-only file; wine replaces it. Either
    # way the result is read-only and no fresh file stays behind.
    converted = exe.returncode == 0 and (folder / "ro.txt").read_bytes() == want
    refused = exe.returncode == 255 and (folder / "ro.txt").read_bytes() == data
    results.check("--overwrite of a read-only input keeps it read-only",
                  (converted or refused) and left == ["ro.txt"] and mode & 0o222 == 0,
                  f"status {exe.returncode}, files {left}, mode {mode:o}, "
                  f"stderr {exe.stderr!r}")


def caption_ok(caption, title, args):
    """The caption is the command line: the quoted program, then the
    arguments; the X window carries it as its name."""
    return (caption.startswith(b'"') and b'ucv.exe" ' in caption and
            caption.endswith(b" " + " ".join(args).encode()) and title == caption)


def test_boxes(results, win, work):
    write_inputs(work)
    linux_guess = win.run_linux(["-g", "euc.txt"], work)
    for key, status in [("Return", 0), ("Escape", 1)]:
        args = ["-g", "euc.txt"]
        code, boxes, out, err, problem = win.run_with_boxes(args, work, [key])
        ok = (not problem and code == status and len(boxes) == 1 and
              boxes[0][1] == linux_guess.stdout and caption_ok(boxes[0][0], boxes[0][2], args))
        results.check(f"-g shows the guess in an OK/Cancel box, {key} gives {status}", ok,
                      problem or f"status {code}, boxes {boxes}")
    # The launcher answers a lone /?, --help or --version itself; a later -v
    # is the option parser's, and --list too: each shows its text (the Linux
    # build's standard output) in one box and ends with status 0.
    for args in (["/?"], ["--version"], ["-j", "-v"], ["--list"]):
        want = win.run_linux(["--help"] if args == ["/?"] else args, work)
        code, boxes, out, err, problem = win.run_with_boxes(args, work, ["Return"])
        text = want.stdout.replace(b" for Linux\n", b" for Windows\n")
        ok = (not problem and code == 0 == want.returncode and len(boxes) == 1 and
              boxes[0][1] == text and caption_ok(boxes[0][0], boxes[0][2], args))
        results.check(f"{' '.join(args)} shows the text in an OK box", ok,
                      problem or f"status {code}, boxes {[b[1][:80] for b in boxes]}")


def guess_lines(win, cwd, names, env=None):
    """The Linux build's report for these files, one line per file."""
    report = win.run_linux(["-g"] + names, cwd, env=env)
    return report.stdout.splitlines(keepends=True)


def test_wildcards(results, win, work):
    (work / "sub").mkdir()
    (work / "a.txt").write_bytes(b"plain ASCII\n")
    (work / "b.txt").write_bytes(INPUTS["euc.txt"][0])
    (work / "c.dat").write_bytes(INPUTS["sjis.txt"][0])
    (work / "sub" / "d.txt").write_bytes(INPUTS["sjis.txt"][0])
    (work / "sub" / "e.txt").write_bytes(INPUTS["jis.txt"][0])
    cases = [
        (["-g", "*.txt"], {"a.txt", "b.txt"}),
        (["-g", "sub\\*.txt"], {"sub\\d.txt", "sub\\e.txt"}),
        (["-g", "sub/?.txt"], {"sub\\d.txt", "sub\\e.txt"}),
    ]
    for args, names in cases:
        # Two boxes for each file: its name, then its code.
        code, boxes, out, err, problem = win.run_with_boxes(args, work,
                                                            ["Return"] * 2 * len(names))
        texts = b"".join(b[1] for b in boxes).splitlines(keepends=True)
        # The files come in the order of the directory search, whatever it is.
        shown = [t.split(b":")[0].decode() for t in texts]
        want = guess_lines(win, work, [n.replace("\\", "/") for n in shown])
        ok = (not problem and code == 0 and set(shown) == names and len(shown) == len(names)
              and [t.replace(b"\\", b"/") for t in texts] == want)
        results.check(f"{' '.join(args)} names each match", ok,
                      problem or f"status {code}, boxes {texts}")
    # A pattern without matches is passed on as it is: no such file.
    exe = win.run_exe(["-w", "*.none"], work)
    results.check("a pattern without matches stays as it is",
                  exe.returncode == 255 and exe.stderr.startswith(b"ucv: *.none: "),
                  f"status {exe.returncode}, stderr {exe.stderr!r}")
    exe = win.run_exe(["-w", "*.txt"], work)
    want = [win.run_linux(["-w"] + order, work).stdout
            for order in (["a.txt", "b.txt"], ["b.txt", "a.txt"])]
    results.check("-w *.txt converts every match", exe.returncode == 0 and exe.stdout in want,
                  f"status {exe.returncode}, {exe.stdout[:60]!r}")


def test_double_byte_names(results, win, work):
    """With a Japanese ANSI code page (932), a name whose second byte is 0x5C,
    the backslash, is neither cut there nor taken apart."""
    env = dict(win.env, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
    locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
    if not results.check("the ja_JP.UTF-8 locale is there for the code page 932 case",
                         "ja_JP.utf8" in locales.split()):
        return
    folder = work / "表"  # 0x95 0x5C in Shift_JIS
    folder.mkdir()
    (folder / "表a.txt").write_bytes(b"ASCII\n")
    (folder / "表b.txt").write_bytes(INPUTS["euc.txt"][0])
    codes = {name: win.run_linux(["-g", name], folder).stdout.decode().strip()
             for name in ("表a.txt", "表b.txt")}
    for args, cwd, directory in [(["-g", "表*.txt"], folder, ""),
                                 (["-g", "表\\表*.txt"], work, "表\\")]:
        code, boxes, out, err, problem = win.run_with_boxes(args, cwd, ["Return"] * 4, env)
        texts = b"".join(b[1] for b in boxes).decode("cp932", "replace").splitlines()
        want = {directory + name + ":" + guess for name, guess in codes.items()}
        ok = not problem and code == 0 and set(texts) == want and len(texts) == 2
        results.check(f"code page 932: {' '.join(args)} names each match", ok,
                      problem or f"status {code}, boxes {texts}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("linux_ucv", type=Path)
    parser.add_argument("exe", type=Path)
    parser.add_argument("--shots", type=Path, help="keep the box screenshots (xwd) here")
    parser.add_argument("--only", help="run only the groups whose name holds this text")
    options = parser.parse_args()
    started = time.monotonic()
    results = Results()
    with tempfile.TemporaryDirectory(prefix="ucv-windows-") as temp:
        root = Path(temp)
        shots = options.shots or root / "shots"
        shots.mkdir(parents=True, exist_ok=True)
        win = Windows(root, options.linux_ucv.resolve(), options.exe.resolve(), shots)
        try:
            win.start()
            for test in (test_conversions, test_text_mode, test_output_files, test_full_disk,
                         test_overwrite, test_boxes, test_wildcards, test_double_byte_names):
                if options.only and options.only not in test.__name__:
                    continue
                work = root / test.__name__
                work.mkdir()
                try:
                    test(results, win, work)
                except (subprocess.TimeoutExpired, subprocess.CalledProcessError, OSError) as e:
                    results.check(test.__name__, False, f"{type(e).__name__}: {e}")
        except (RuntimeError, subprocess.SubprocessError, OSError) as e:
            results.check("wine and Xvfb start", False, str(e))
        finally:
            win.stop()
        if win.shot_files:
            missing = [s.name for s in win.shot_files if not s.exists() or not s.stat().st_size]
            results.check("every box was photographed", not missing, f"missing: {missing}")
    print(f"Windows tests took {time.monotonic() - started:.0f} s")
    print(f"{results.passed} passed, {results.failed} failed")
    return 1 if results.failed else 0


if __name__ == "__main__":
    sys.exit(main())
