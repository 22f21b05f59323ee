"""The tree converter's handling of one file, against `ucv --overwrite` on
a copy of the same file. No cluster: the conversion of a batch is called
in this process."""

import errno
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import ucv_tree

UCV_BINARY = os.environ.get("UCV_BINARY", "ucv")
TEXT = "日本語のテキスト、カタカナ。\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def overwrite(paths, *options):
    return subprocess.run([UCV_BINARY, "--overwrite", *options, *paths],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


class FileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.copies = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)
        shutil.rmtree(self.copies)

    def make(self, name, data, mode=0o644):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        # An access time after the modification and under a day old, which
        # reading does not move (relatime).
        os.utime(path, ns=(time.time_ns() - 3_600_000_000_000, 1_600_000_000_987_654_321))
        return path

    def copy(self, path):
        copied = os.path.join(self.copies, os.path.basename(path))
        shutil.copy2(path, copied)
        return copied

    def test_outcomes_and_files_equal_the_command(self):
        # name, bytes, options, lossy, outcome
        cases = [
            ("euc", TEXT.encode("euc_jp"), ["-w"], False, ucv_tree.CONVERTED),
            ("sjis", TEXT.encode("cp932"), ["-e"], False, ucv_tree.CONVERTED),
            ("utf16", b"\xfe\xff" + TEXT.encode("utf-16-be"), ["-s"], False, ucv_tree.CONVERTED),
            ("ascii", b"plain\n", ["-w"], False, ucv_tree.CONVERTED),
            ("empty", b"", ["-w"], False, ucv_tree.CONVERTED),
            ("nul", b"text\0with a NUL\n", ["-w"], False, ucv_tree.BINARY),
            ("mixed", TEXT.encode("euc_jp") + b"\n" + TEXT.encode("cp932"), ["-w"], False,
             ucv_tree.KEPT),
            ("emoji", "a\U0001F600b\n".encode(), ["-e"], False, ucv_tree.KEPT),
            ("emoji-lossy", "a\U0001F600b\n".encode(), ["-e"], True, ucv_tree.CONVERTED),
            ("broken", b"\xe6\x97\xa5\xe6\x97\n", ["-W", "-e"], False, ucv_tree.KEPT),
        ]
        for name, data, options, lossy, outcome in cases:
            with self.subTest(name=name):
                path = self.make(name, data, 0o640)
                copied = self.copy(path)
                inode = os.stat(path).st_ino
                (result,) = ucv_tree.convert_batch([path], options, lossy)
                self.assertEqual(result[1], outcome, result)
                overwrite([copied], *options, *(["--lossy"] if lossy else []))
                self.assertEqual(read(path), read(copied))
                mine, theirs = os.stat(path), os.stat(copied)
                self.assertEqual((mine.st_mode, mine.st_mtime_ns), (theirs.st_mode, theirs.st_mtime_ns))
                # Replaced by a new file, or not touched at all.
                self.assertEqual(mine.st_ino != inode, outcome == ucv_tree.CONVERTED)
        # No fresh file stays behind.
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(c[0] for c in cases))

    def test_losses_are_reported(self):
        path = self.make("emoji", "\U0001F600\U0001F601x\n".encode())
        (_, outcome, code, lost, dropped, message) = ucv_tree.convert_file(path, ["-s"], True)
        self.assertEqual((outcome, code, lost, dropped), (ucv_tree.CONVERTED, "UTF-8", 2, 0))
        summary = ucv_tree.summarise([(path, outcome, code, lost, dropped, message)])
        self.assertEqual(summary["characters_lost"], 2)

    def test_attributes_and_permissions_are_kept(self):
        path = self.make("attrs", TEXT.encode("cp932"), 0o604)
        try:
            os.setxattr(path, "user.origin", b"archive")
        except OSError as error:
            if error.errno != errno.ENOTSUP:
                raise
            self.skipTest("no user extended attributes on this file system")
        before = os.stat(path)
        (result,) = ucv_tree.convert_batch([path], ["-w"], False)
        self.assertEqual(result[1], ucv_tree.CONVERTED)
        after = os.stat(path)
        self.assertNotEqual(before.st_ino, after.st_ino)
        self.assertEqual(os.getxattr(path, "user.origin"), b"archive")
        self.assertEqual((after.st_mode, after.st_uid, after.st_gid, after.st_mtime_ns),
                         (before.st_mode, before.st_uid, before.st_gid, before.st_mtime_ns))
        self.assertEqual(read(path), TEXT.encode())

    def test_unreadable_and_irregular_files_are_skipped(self):
        missing = os.path.join(self.folder, "gone")
        link = os.path.join(self.folder, "link")
        target = self.make("target", TEXT.encode("euc_jp"))
        os.symlink("target", link)
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        outcomes = [r[1] for r in ucv_tree.convert_batch([missing, link, fifo], ["-w"], False)]
        self.assertEqual(outcomes, [ucv_tree.UNREADABLE, ucv_tree.IRREGULAR, ucv_tree.IRREGULAR])
        self.assertEqual(read(target), TEXT.encode("euc_jp"))

    def test_a_task_run_again_leaves_the_files_it_converted(self):
        # A batch run a second time (its worker was lost after it had
        # replaced files) must not convert them again: under -E a UTF-8
        # text would be read as EUC-JP.
        path = self.make("once", TEXT.encode("euc_jp"))
        files, _ = ucv_tree.list_files([self.folder])
        first = ucv_tree.convert_batch(files, ["-E", "-w"], False)
        again = ucv_tree.convert_batch(files, ["-E", "-w"], False)
        self.assertEqual([r[1] for r in first + again], [ucv_tree.CONVERTED, ucv_tree.CHANGED])
        self.assertEqual(read(path), TEXT.encode())

    def test_a_file_that_cannot_be_replaced_stays(self):
        # The folder takes no new file, as for a user who may not write it.
        path = self.make("locked", TEXT.encode("euc_jp"))
        real_mkstemp = ucv_tree.tempfile.mkstemp

        def refuse(*args, **kwargs):
            raise PermissionError(errno.EACCES, "Permission denied")

        ucv_tree.tempfile.mkstemp = refuse
        try:
            (result,) = ucv_tree.convert_batch([path], ["-w"], False)
        finally:
            ucv_tree.tempfile.mkstemp = real_mkstemp
        self.assertEqual(result[1], ucv_tree.FAILED)
        self.assertEqual(read(path), TEXT.encode("euc_jp"))

    def test_listing_takes_each_file_once_in_name_order(self):
        os.makedirs(os.path.join(self.folder, "b", "c"))
        for name in ["b/c/z", "b/a", "a", "b/c/y"]:
            self.make(name, b"x")
        os.link(os.path.join(self.folder, "a"), os.path.join(self.folder, "b", "hard"))
        os.symlink("a", os.path.join(self.folder, "sym"))
        files, problems = ucv_tree.list_files([self.folder])
        self.assertEqual([os.path.relpath(f[0], self.folder) for f in files],
                         ["a", "b/a", "b/c/y", "b/c/z"])
        self.assertEqual([(os.path.relpath(p[0], self.folder), p[1]) for p in problems],
                         [("sym", ucv_tree.IRREGULAR)])


if __name__ == "__main__":
    unittest.main()
