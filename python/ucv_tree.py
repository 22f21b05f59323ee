#!/usr/bin/env python3
"""Converts every file of directory trees in place, in parallel on Dask.

    ucv_tree.py [--scheduler tcp://host:8786 | --workers N] [--batch N]
                [--lossy] [--quiet] [--json] DIR... [-- UCV_OPTIONS...]

Each task converts one batch of files with the Python module ucv and
replaces each file as `ucv --overwrite` does: the text goes to a fresh file
in the same folder (owner-only until it takes the input's owner, extended
attributes and ACL, file flags, permissions and times), which is synced and
then renamed over the input. A file is left as it was when it is not text
(ucv.guess would say BINARY, or a NUL byte outside UTF-16), when its
conversion would lose characters or ill-formed bytes (unless --lossy), when
its owner or attributes cannot be kept, or when it changed while it was
converted. Without --scheduler a LocalCluster on this machine does the
work; with it, the workers of that cluster, which must see the trees at the
same paths and have the module installed.

Exit status as `ucv --overwrite`: 0 when every file was converted, 2 when
some were kept on purpose, 255 when one could not be read or replaced.
"""

import argparse
import errno
import fcntl
import json
import os
import stat
import struct
import sys
import tempfile
import time

import ucv

# Outcome of one file.
CONVERTED = "converted"
BINARY = "binary"  # skipped: not text
UNREADABLE = "unreadable"  # skipped: could not be opened or read
IRREGULAR = "irregular"  # skipped: not a regular file (a link, a device, ...)
KEPT = "kept"  # left unchanged: it would lose text, or its owner cannot be kept
FAILED = "failed"  # left unchanged: the fresh file could not be made or put in place
CHANGED = "changed"  # left as it is: not the file that was listed (or converted already)

# chattr flags that any owner may set and that a new file can take (not
# immutable or append-only, which the rename could not pass).
_FS_IOC_GETFLAGS = 0x80086601
_FS_IOC_SETFLAGS = 0x40086602
_COPIED_FLAGS = (0x1 | 0x2 | 0x4 | 0x8 | 0x40 | 0x80 | 0x10000 | 0x8000 | 0x4000 | 0x800000
                 | 0x400 | 0x20000000)


class Kept(Exception):
    """The input must stay as it is; the message says why."""


def _copy_extended_attributes(source_fd, fresh_fd):
    # The ACL is one of them (system.posix_acl_access). trusted.* and
    # security.* are copied where the process may; the rest must be.
    try:
        names = os.listxattr(source_fd)
    except OSError as error:
        if error.errno in (errno.ENOTSUP, errno.ENOSYS):
            return
        raise Kept("its ACL or extended attributes cannot be copied") from error
    for name in names:
        optional = name.startswith(("trusted.", "security."))
        try:
            os.setxattr(fresh_fd, name, os.getxattr(source_fd, name))
        except OSError as error:
            if optional and error.errno in (errno.EPERM, errno.EACCES, errno.ENOTSUP,
                                            errno.ENODATA):
                continue
            raise Kept("its ACL or extended attributes cannot be copied") from error


def _copy_file_flags(source_fd, fresh_fd):
    try:
        flags = struct.unpack("i", fcntl.ioctl(source_fd, _FS_IOC_GETFLAGS, b"\0" * 4))[0]
    except OSError:
        return  # a file system without flags has none to copy
    if flags & _COPIED_FLAGS == 0:
        return
    try:
        fresh = struct.unpack("i", fcntl.ioctl(fresh_fd, _FS_IOC_GETFLAGS, b"\0" * 4))[0]
        fresh = (fresh & ~_COPIED_FLAGS) | (flags & _COPIED_FLAGS)
        fcntl.ioctl(fresh_fd, _FS_IOC_SETFLAGS, struct.pack("i", fresh))
    except OSError as error:
        raise Kept("its file flags cannot be copied") from error


def _keep_metadata(source_fd, fresh_fd, before):
    """Gives the fresh file the input's owner, attributes, flags,
    permissions and, last, times."""
    try:
        os.fchown(fresh_fd, before.st_uid, before.st_gid)
    except OSError:
        try:  # whoever may not give a file away may still keep its group
            os.fchown(fresh_fd, -1, before.st_gid)
        except OSError:
            pass
    now = os.fstat(fresh_fd)
    if now.st_uid != before.st_uid or now.st_gid != before.st_gid:
        raise Kept("its owner or group cannot be kept")
    # After the owner: a change of owner clears security.capability.
    _copy_extended_attributes(source_fd, fresh_fd)
    _copy_file_flags(source_fd, fresh_fd)
    os.fchmod(fresh_fd, stat.S_IMODE(before.st_mode))
    os.utime(fresh_fd, ns=(before.st_atime_ns, before.st_mtime_ns))


def identity(record):
    """What must stay the same for a file to be the one seen before."""
    return (record.st_dev, record.st_ino, record.st_size, record.st_mtime_ns,
            record.st_ctime_ns)


def _unchanged(before, path):
    return identity(os.lstat(path)) == identity(before)


def _write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


CHUNK = 1 << 20


def _discard(fresh_fd, fresh):
    if fresh_fd is not None:
        os.close(fresh_fd)
    try:
        os.unlink(fresh)
    except OSError:
        pass


def convert_file(path, options, lossy, listed=None):
    """Converts one file in place; returns (path, outcome, input code,
    characters lost, ill-formed bytes dropped, message). With listed (its
    identity when it was listed) a file that is no longer that one is
    left alone: a task run again after a worker was lost must not convert
    a file it already replaced a second time."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY
                     | os.O_CLOEXEC)
    except OSError as error:
        if error.errno == errno.ELOOP:
            return (path, IRREGULAR, "", 0, 0, "a symbolic link; it is left unchanged")
        return (path, UNREADABLE, "", 0, 0, error.strerror)
    try:
        # Taken before the input is read: reading may move its access time.
        before = os.fstat(fd)
        if not stat.S_ISREG(before.st_mode):
            return (path, IRREGULAR, "", 0, 0, "not a regular file; it is left unchanged")
        if listed is not None and identity(before) != tuple(listed):
            return (path, CHANGED, "", 0, 0,
                    "changed since it was listed (or converted already); it is left as it is")
        # A fresh converter for each file, so that a file's text never
        # depends on the batch it came in.
        converter = ucv.Converter(*options)
        try:
            fresh_fd, fresh = tempfile.mkstemp(prefix="nt", dir=os.path.dirname(path) or ".")
        except OSError as error:
            return (path, FAILED, "", 0, 0, f"{error.strerror}; it is left unchanged")
        try:
            # The input in pieces, so that a file of any size converts in
            # little memory, as the command does.
            nul = False
            while True:
                try:
                    piece = os.read(fd, CHUNK)
                except OSError as error:
                    _discard(fresh_fd, fresh)
                    return (path, UNREADABLE, "", 0, 0, error.strerror)
                if not piece:
                    break
                nul = nul or b"\0" in piece
                _write_all(fresh_fd, converter.feed(piece))
            _write_all(fresh_fd, converter.finish())
            code = converter.input_code
            losses = converter.losses
            counts = (code, losses.unwritable, losses.ill_formed)
            if code == "BINARY" or (nul and code != "UTF-16"):
                _discard(fresh_fd, fresh)
                return (path, BINARY, code, 0, 0, "it is not text; it is left unchanged")
            if losses and not lossy:
                _discard(fresh_fd, fresh)
                return (path, KEPT, *counts,
                        "its conversion would lose text (--lossy allows it); it is left unchanged")
            _keep_metadata(fd, fresh_fd, before)
            # On the disk before its name replaces the input's.
            os.fsync(fresh_fd)
            closing, fresh_fd = fresh_fd, None
            os.close(closing)  # a delayed write error shows here
            if not _unchanged(before, path):
                raise Kept("changed during conversion")
            os.rename(fresh, path)
        except Kept as why:
            _discard(fresh_fd, fresh)
            return (path, KEPT, *counts, f"{why}; it is left unchanged")
        except OSError as error:
            _discard(fresh_fd, fresh)
            return (path, FAILED, "", 0, 0, f"{error.strerror}; it is left unchanged")
        except RuntimeError as error:  # ucv.ConversionError
            _discard(fresh_fd, fresh)
            return (path, FAILED, "", 0, 0, f"{error}; it is left unchanged")
        except BaseException:
            _discard(fresh_fd, fresh)
            raise
        return (path, CONVERTED, *counts, "")
    finally:
        os.close(fd)


def convert_batch(files, options, lossy):
    """One task: the files of one batch, one after another; each a path,
    or a path and its identity when it was listed."""
    return [convert_file(f, options, lossy) if isinstance(f, str)
            else convert_file(f[0], options, lossy, f[1]) for f in files]


def list_files(roots):
    """Every file under roots, in name order, each once (a file named twice,
    through another path or a hard link, is converted once, as
    `ucv --overwrite` does), with its identity; and what could not be
    listed."""
    files, problems, seen = [], [], set()
    for root in roots:
        if not os.path.isdir(root):
            problems.append((root, UNREADABLE, "", 0, 0, "not a directory"))
            continue

        def unlisted(error):
            problems.append((error.filename, UNREADABLE, "", 0, 0, error.strerror))

        for folder, dirs, names in os.walk(root, onerror=unlisted):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                try:
                    record = os.lstat(path)
                except OSError as error:
                    problems.append((path, UNREADABLE, "", 0, 0, error.strerror))
                    continue
                if not stat.S_ISREG(record.st_mode):
                    problems.append((path, IRREGULAR, "", 0, 0,
                                     "not a regular file; it is left unchanged"))
                    continue
                key = (record.st_dev, record.st_ino)
                if key not in seen:
                    seen.add(key)
                    files.append((path, identity(record)))
    return files, problems


def batches_of(files, size):
    return [files[i:i + size] for i in range(0, len(files), size)]


class Progress:
    """A bar on standard error: redrawn in place on a terminal, a line
    every tenth of the way elsewhere."""

    def __init__(self, total, quiet):
        self.total, self.done, self.quiet = total, 0, quiet
        self.terminal = sys.stderr.isatty()
        self.shown = -1
        self.started = time.monotonic()

    def advance(self, count):
        self.done += count
        if self.quiet or self.total == 0:
            return
        fraction = self.done / self.total
        width = 40
        bar = "#" * int(fraction * width)
        line = (f"[{bar:<{width}}] {self.done}/{self.total} files"
                f" {time.monotonic() - self.started:6.1f} s")
        if self.terminal:
            sys.stderr.write("\r" + line + ("\n" if self.done >= self.total else ""))
            sys.stderr.flush()
        elif int(fraction * 10) != self.shown:
            self.shown = int(fraction * 10)
            print(line, file=sys.stderr, flush=True)


def summarise(results):
    counts = {outcome: 0 for outcome in (CONVERTED, BINARY, UNREADABLE, IRREGULAR, KEPT, FAILED,
                                         CHANGED)}
    lost = ill_formed = kept_lost = 0
    for _, outcome, _, unwritable, dropped, _ in results:
        counts[outcome] += 1
        if outcome == CONVERTED:
            lost += unwritable
            ill_formed += dropped
        elif outcome == KEPT:
            kept_lost += unwritable
    return {"files": len(results), **counts, "characters_lost": lost,
            "ill_formed_bytes_dropped": ill_formed, "characters_kept_from_loss": kept_lost}


def parse_arguments(argv):
    # Everything after the first "--" is ucv's options.
    ucv_options = []
    if "--" in argv:
        at = argv.index("--")
        argv, ucv_options = argv[:at], argv[at + 1:]
    parser = argparse.ArgumentParser(
        prog="ucv_tree.py", description="Convert the files of directory trees in place with "
        "ucv, in parallel on a Dask cluster.",
        epilog="Options after -- are ucv's (default: none, ISO-2022-JP output), "
        "for example: ucv_tree.py docs -- -w")
    parser.add_argument("roots", nargs="+", metavar="DIR", help="trees to convert")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running cluster's scheduler (tcp://host:8786); "
                        "default: a LocalCluster on this machine")
    parser.add_argument("--workers", type=int, default=0,
                        help="LocalCluster workers (default: one per processor)")
    parser.add_argument("--batch", type=int, default=64, metavar="N",
                        help="files per task (default 64)")
    parser.add_argument("--lossy", action="store_true",
                        help="replace a file although its conversion drops characters")
    parser.add_argument("--quiet", action="store_true", help="no progress bar")
    parser.add_argument("--json", action="store_true", help="the summary as JSON")
    args = parser.parse_args(argv)
    if "--lossy" in ucv_options:
        ucv_options.remove("--lossy")
        args.lossy = True
    args.ucv_options = ucv_options
    if args.batch < 1:
        parser.error("--batch must be at least 1")
    return args


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    try:
        ucv.Converter(*args.ucv_options)
    except ValueError as error:
        print(f"ucv_tree.py: {error}", file=sys.stderr)
        return 1
    files, results = list_files(args.roots)
    from dask.distributed import Client, LocalCluster, as_completed

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers or os.cpu_count() or 1,
                               threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    progress = Progress(len(files), args.quiet)
    started = time.monotonic()
    try:
        batches = batches_of(files, args.batch)
        futures = client.map(convert_batch, batches, options=args.ucv_options,
                             lossy=args.lossy, pure=False)
        batch_of = {future.key: batch for future, batch in zip(futures, batches)}
        for future in as_completed(futures):
            batch = batch_of[future.key]
            try:
                done = future.result()
            except Exception as error:  # the task itself failed
                done = [(path, FAILED, "", 0, 0,
                         f"its task failed ({error!r}); it is as it was or wholly converted")
                        for path, _ in batch]
            results.extend(done)
            progress.advance(len(batch))
    finally:
        client.close()
        if cluster:
            cluster.close()
    seconds = time.monotonic() - started
    results.sort()
    for path, outcome, _, _, _, message in results:
        if message and outcome != IRREGULAR or outcome == IRREGULAR and not args.quiet:
            print(f"ucv_tree.py: {path}: {message}", file=sys.stderr)
    summary = summarise(results)
    summary["seconds"] = round(seconds, 3)
    if args.json:
        print(json.dumps(summary))
    else:
        print(f"{summary['files']} files: {summary[CONVERTED]} converted, "
              f"{summary[BINARY]} skipped (binary), {summary[UNREADABLE]} skipped (unreadable), "
              f"{summary[IRREGULAR]} skipped (not regular files), "
              f"{summary[KEPT]} kept unchanged, {summary[CHANGED]} changed since listed, "
              f"{summary[FAILED]} failed, in {seconds:.1f} s")
        print(f"characters lost: {summary['characters_lost']}, "
              f"ill-formed bytes dropped: {summary['ill_formed_bytes_dropped']}"
              + (f"; the files kept would have lost {summary['characters_kept_from_loss']}"
                 " characters (--lossy converts them)" if summary[KEPT] else ""))
    if summary[UNREADABLE] or summary[FAILED]:
        return 255
    return 2 if summary[KEPT] or summary[BINARY] or summary[CHANGED] else 0


if __name__ == "__main__":
    sys.exit(main())
