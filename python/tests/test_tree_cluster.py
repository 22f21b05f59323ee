"""The tree converter on a LocalCluster of 4 workers over a generated tree
of 2,000 files in several codes, against one `ucv --overwrite` process over
a copy of the same tree, file by file; prints the time of both."""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import dask.distributed  # noqa: F401
    DASK = True
except ImportError:
    DASK = False
    # ctest takes this line as the test's skip.
    print("SKIPPED: dask is missing (apt-get install python3-dask python3-distributed)")

UCV_BINARY = os.environ.get("UCV_BINARY", "ucv")
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ucv_tree.py")
FILES = 2000
OPTIONS = ["-w"]


def _characters():
    """JIS X 0208 symbols, kana and kanji, which every code here carries."""
    chars = []
    for row in list(range(0xA1, 0xA6)) + list(range(0xB0, 0xF4)):
        for cell in range(0xA1, 0xFF):
            try:
                chars.append(bytes([row, cell]).decode("euc_jp"))
            except UnicodeDecodeError:
                pass
    return chars


CHARACTERS = _characters()
WORDS = ["From: a@b.example\n", "ascii words ", "\n", "\r\n", "12:34 "]


def japanese_text(rng, size):
    out, length = [], 0
    while length < size:
        part = (rng.choice(WORDS) if rng.random() < 0.3
                else "".join(rng.choices(CHARACTERS, k=rng.randint(1, 20))))
        out.append(part)
        length += len(part)
    return "".join(out)


def make_tree(root, seed=2027, count=None):
    """FILES files in folders of up to 50, in every input code, with a few
    that are not text or would lose bytes; returns how many of each kind."""
    rng = random.Random(seed)
    kinds = {"text": 0, "binary": 0, "lossy": 0}
    codecs = [("euc_jp", b""), ("cp932", b""), ("iso2022_jp", b""), ("utf-8", b""),
              ("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff"), ("ascii", b"")]
    for i in range(count or FILES):
        folder = os.path.join(root, f"d{i // 200:02d}", f"e{(i // 50) % 4}")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"f{i:04d}.txt")
        size = rng.choice([20, 150, 700, 2000, 2000, 6000, 30000])
        if i % 97 == 13:
            data = rng.randbytes(size) + b"\0"
            kinds["binary"] += 1
        elif i % 101 == 7:
            data = japanese_text(rng, size).encode("euc_jp") + b"\x8e\n"  # a cut katakana
            kinds["lossy"] += 1
        else:
            codec, mark = codecs[i % len(codecs)]
            text = (japanese_text(rng, size) if codec != "ascii"
                    else "plain ascii line\n" * (size // 17 + 1))
            data = mark + text.encode(codec)
            kinds["text"] += 1
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, rng.choice([0o644, 0o600, 0o640]))
        os.utime(path, ns=(1_600_000_000_000_000_000 + i, 1_600_000_000_000_000_000 + 7 * i))
    return kinds


def files_under(root):
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        found.extend(os.path.join(folder, n) for n in sorted(names))
    return found


@unittest.skipUnless(DASK, "dask is missing (apt-get install python3-dask python3-distributed)")
class ClusterTest(unittest.TestCase):
    def test_local_cluster_equals_one_overwrite_process(self):
        with tempfile.TemporaryDirectory() as work:
            tree, copy = os.path.join(work, "tree"), os.path.join(work, "copy")
            kinds = make_tree(tree)
            shutil.copytree(tree, copy, copy_function=shutil.copy2)
            size = sum(os.path.getsize(p) for p in files_under(tree))

            started = time.monotonic()
            done = subprocess.run([sys.executable, SCRIPT, "--workers", "4", "--batch", "50",
                                   "--json", "--quiet", tree, "--", *OPTIONS],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            cluster_seconds = time.monotonic() - started
            self.assertIn(done.returncode, (0, 2), done.stderr)
            summary = json.loads(done.stdout.strip().splitlines()[-1])

            started = time.monotonic()
            subprocess.run([UCV_BINARY, "--overwrite", *OPTIONS, *files_under(copy)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            command_seconds = time.monotonic() - started

            self.assertEqual(summary["files"], FILES)
            self.assertEqual(summary["converted"], kinds["text"])
            self.assertEqual(summary["binary"], kinds["binary"])
            self.assertEqual(summary["kept"], kinds["lossy"])
            self.assertEqual(summary["unreadable"] + summary["failed"], 0)
            mine, theirs = files_under(tree), files_under(copy)
            self.assertEqual([os.path.relpath(p, tree) for p in mine],
                             [os.path.relpath(p, copy) for p in theirs])
            for a, b in zip(mine, theirs):
                with open(a, "rb") as fa, open(b, "rb") as fb:
                    self.assertEqual(fa.read(), fb.read(), a)
                sa, sb = os.stat(a), os.stat(b)
                self.assertEqual((sa.st_mode, sa.st_mtime_ns), (sb.st_mode, sb.st_mtime_ns), a)
            print(f"\n{FILES} files, {size / 1e6:.1f} MB: ucv_tree.py on a LocalCluster of 4 "
                  f"workers {cluster_seconds:.2f} s (converting {summary['seconds']:.2f} s of "
                  f"it); one ucv --overwrite process {command_seconds:.2f} s")


    def test_a_cluster_given_by_its_scheduler_address(self):
        # A scheduler and two worker processes of their own, talking TCP,
        # as on machines of a real cluster.
        with tempfile.TemporaryDirectory() as work:
            tree, copy = os.path.join(work, "tree"), os.path.join(work, "copy")
            make_tree(tree, seed=8786, count=200)
            shutil.copytree(tree, copy, copy_function=shutil.copy2)
            address_file = os.path.join(work, "scheduler.json")
            quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            scheduler = subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                 "--port", "0", "--no-dashboard", "--scheduler-file", address_file], **quiet)
            workers = None
            try:
                deadline = time.monotonic() + 60
                while not os.path.exists(address_file) and time.monotonic() < deadline:
                    time.sleep(0.1)
                time.sleep(0.2)
                with open(address_file) as f:
                    address = json.load(f)["address"]
                workers = subprocess.Popen(
                    [sys.executable, "-m", "distributed.cli.dask_worker", address, "--nworkers",
                     "2", "--nthreads", "2", "--no-dashboard", "--local-directory", work],
                    **quiet)
                done = subprocess.run([sys.executable, SCRIPT, "--scheduler", address, "--batch",
                                       "16", "--json", "--quiet", tree, "--", *OPTIONS],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      timeout=120)
            finally:
                for process in (workers, scheduler):
                    if process:
                        process.terminate()
                        process.wait(timeout=30)
            self.assertIn(done.returncode, (0, 2), done.stderr)
            summary = json.loads(done.stdout.strip().splitlines()[-1])
            self.assertEqual(summary["files"], 200)
            subprocess.run([UCV_BINARY, "--overwrite", *OPTIONS, *files_under(copy)], **quiet)
            for a, b in zip(files_under(tree), files_under(copy)):
                with open(a, "rb") as fa, open(b, "rb") as fb:
                    self.assertEqual(fa.read(), fb.read(), a)


if __name__ == "__main__":
    unittest.main()
