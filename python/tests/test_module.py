"""The Python module against the ucv command on the same bytes.

Run by ctest with the built module on PYTHONPATH and the command in
UCV_BINARY.
"""

import os
import random
import subprocess
import threading
import unittest

import ucv

UCV_BINARY = os.environ.get("UCV_BINARY", "ucv")


def command(data, *options, files=None):
    """The command's output on data (or on files), as bytes."""
    args = [UCV_BINARY, *options, *(files or [])]
    done = subprocess.run(args, input=None if files else data, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=False)
    return done.stdout


def japanese_text(seed, size):
    """Text every code here can carry: ASCII words and lines, kana,
    JIS X 0208 symbols and level 1 and 2 kanji, in a random mix."""
    rng = random.Random(seed)
    rows = list(range(0xA1, 0xA9)) + list(range(0xB0, 0xF5))
    parts = []
    length = 0
    while length < size:
        kind = rng.random()
        if kind < 0.3:
            part = rng.choice(["mail ", "log 42 ", "Subject: ", "a-b_c ", "\n", "\r\n", "\t"])
        else:
            chars = []
            for _ in range(rng.randint(1, 12)):
                while True:
                    pair = bytes([rng.choice(rows), rng.randint(0xA1, 0xFE)])
                    try:
                        chars.append(pair.decode("euc_jp"))
                        break
                    except UnicodeDecodeError:
                        continue
            part = "".join(chars)
        parts.append(part)
        length += len(part)
    return "".join(parts)


TEXT = "日本語のテキスト、カタカナとひらがな。全角ＡＢＣ and ASCII.\n第２行：漢字「変換」\n"
LONG_TEXT = japanese_text(1, 6000)

# Input code: the bytes, and the option that fixes it.
INPUTS = {
    "ISO-2022-JP": ("iso2022_jp", "-J"),
    "Shift_JIS": ("cp932", "-S"),
    "EUC-JP": ("euc_jp", "-E"),
    "UTF-8": ("utf-8", "-W"),
    "UTF-16": ("utf-16-le", "-W16L"),
}
OUTPUTS = ["-j", "-s", "-e", "-w", "-w16L"]


def encoded(text, code):
    codec = INPUTS[code][0]
    data = text.encode(codec)
    # UTF-16 with its byte-order mark, so that detection finds it.
    return b"\xff\xfe" + data if code == "UTF-16" else data


class ConvertTest(unittest.TestCase):
    def test_every_code_pair_equals_the_command(self):
        for code in INPUTS:
            data = encoded(LONG_TEXT, code)
            for out in OUTPUTS:
                for options in ([out], [INPUTS[code][1], out]):
                    with self.subTest(code=code, options=options):
                        expected = command(data, *options)
                        self.assertGreater(len(expected), len(LONG_TEXT) // 2)
                        self.assertEqual(ucv.convert(data, *options), expected)
            # Not merely equal to the command: the text itself.
            self.assertEqual(ucv.convert(data, "-w").decode("utf-8"), LONG_TEXT)

    def test_filters_and_losses_equal_the_command(self):
        # Half-width katakana, cp932 extensions, MIME words, folding.
        cases = [
            ("ﾊﾝｶｸ ｶﾀｶﾅ①㈱".encode("cp932"), ["-e"]),
            ("ﾊﾝｶｸ ｶﾀｶﾅ".encode("cp932"), ["-x", "-w"]),
            (b"Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\n", ["-w"]),
            (TEXT.encode("utf-8"), ["-f20", "-s"]),
            ("emoji \U0001F600 and 髙".encode("utf-8"), ["-e"]),
            (b"\x88\x9f\xff\xfe broken \x81", ["-w"]),
        ]
        for data, options in cases:
            with self.subTest(options=options, data=data):
                self.assertEqual(ucv.convert(data, *options), command(data, *options))

    def test_a_large_output_equals_the_command(self):
        # Megabytes of output take the path that copies without the lock.
        data = encoded(japanese_text(3, 200000), "EUC-JP") * 12
        out = ucv.convert(data, "-w")
        self.assertGreater(len(out), 5 << 20)
        self.assertEqual(out, command(data, "-w"))
        converter = ucv.Converter("-E", "-w16L")
        self.assertEqual(converter.feed(data) + converter.finish(), command(data, "-E", "-w16L"))

    def test_takes_any_bytes_like_object(self):
        data = encoded(TEXT, "EUC-JP")
        expected = ucv.convert(data, "-w")
        self.assertEqual(ucv.convert(bytearray(data), "-w"), expected)
        self.assertEqual(ucv.convert(memoryview(data), "-w"), expected)
        self.assertEqual(ucv.convert(b""), b"")


class StreamTest(unittest.TestCase):
    def feed_in_chunks(self, converter, data, rng):
        out = []
        at = 0
        while at < len(data):
            size = rng.choice([0, 1, 1, 2, 3, rng.randint(1, 64), rng.randint(1, 5000)])
            out.append(converter.feed(data[at:at + size]))
            at += size
        out.append(converter.finish())
        return b"".join(out)

    def test_random_chunks_equal_one_call(self):
        rng = random.Random(27)
        # Each code, also behind a long ASCII start that delays detection
        # past the first chunks, and with a fixed input code.
        for code in INPUTS:
            for text in (LONG_TEXT, "plain ascii " * 300 + TEXT):
                data = encoded(text, code)
                for options in (["-w"], ["-s"], [INPUTS[code][1], "-e"]):
                    expected = ucv.convert(data, *options)
                    for _ in range(3):
                        with self.subTest(code=code, options=options, start=text[:5]):
                            converter = ucv.Converter(*options)
                            self.assertEqual(self.feed_in_chunks(converter, data, rng), expected)
                            self.assertEqual(converter.input_code, ucv.guess(data, *options))

    def test_a_converter_takes_one_input_after_another_as_the_command_does(self):
        inputs = [encoded(TEXT, "EUC-JP"), encoded(TEXT, "Shift_JIS"), b"ascii\n",
                  encoded(TEXT, "UTF-16")]
        converter = ucv.Converter("-w16B")
        outputs = []
        codes = []
        for data in inputs:
            outputs.append(converter.feed(data) + converter.finish())
            codes.append(converter.input_code)
        self.assertEqual(codes, ["EUC-JP", "Shift_JIS", "ASCII", "UTF-16"])
        # The command over the same inputs as files: one run, one output.
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            names = []
            for i, data in enumerate(inputs):
                names.append(os.path.join(folder, f"in{i}"))
                with open(names[-1], "wb") as f:
                    f.write(data)
            self.assertEqual(b"".join(outputs), command(None, "-w16B", files=names))

    def test_losses_are_counted_per_input(self):
        converter = ucv.Converter("-s")
        converter.feed("a\U0001F600b\U0001F601".encode("utf-8"))
        converter.finish()
        self.assertEqual(converter.losses.unwritable, 2)
        self.assertTrue(converter.losses)
        converter.feed(b"plain")
        converter.finish()
        self.assertEqual((converter.losses.unwritable, converter.losses.ill_formed), (0, 0))
        self.assertFalse(converter.losses)


class GuessTest(unittest.TestCase):
    def test_codes_as_the_command_names_them(self):
        cases = [
            (b"plain ascii\n", "ASCII"),
            (b"", "ASCII"),
            (encoded(TEXT, "ISO-2022-JP"), "ISO-2022-JP"),
            (encoded(TEXT, "Shift_JIS"), "Shift_JIS"),
            (encoded(TEXT, "EUC-JP"), "EUC-JP"),
            (encoded(TEXT, "UTF-8"), "UTF-8"),
            (encoded(TEXT, "UTF-16"), "UTF-16"),
            (bytes(range(256)) * 4, None),
            (encoded(TEXT, "EUC-JP") + b"\x1b$B" + encoded(TEXT, "ISO-2022-JP"), None),
        ]
        for data, expected in cases:
            with self.subTest(expected=expected, data=data[:16]):
                got = ucv.guess(data)
                self.assertEqual(got + "\n", command(data, "-g").decode())
                if expected:
                    self.assertEqual(got, expected)

    def test_options_that_fix_the_code(self):
        data = encoded(TEXT, "EUC-JP")
        self.assertEqual(ucv.guess(data, "-S") + "\n", command(data, "-S", "-g").decode())


class ErrorTest(unittest.TestCase):
    def test_options_the_library_does_not_take(self):
        for option in ["--utf-8", "--bogus", "-O", "--overwrite", "--output=x", "-g", "-t",
                       "--help", "x"]:
            with self.subTest(option=option):
                with self.assertRaises(ValueError):
                    ucv.convert(b"abc", option)
                with self.assertRaises(ucv.OptionError):
                    ucv.Converter("-w", option)
                with self.assertRaises(ValueError):
                    ucv.guess(b"abc", option)

    def test_wrong_types(self):
        with self.assertRaises(TypeError):
            ucv.convert("text is not bytes")
        with self.assertRaises(TypeError):
            ucv.convert(b"abc", b"-w")
        with self.assertRaises(TypeError):
            ucv.Converter("-w").feed("text")
        with self.assertRaises(TypeError):
            ucv.guess(42)

    def test_exception_classes(self):
        self.assertTrue(issubclass(ucv.OptionError, ValueError))
        self.assertTrue(issubclass(ucv.ConversionError, RuntimeError))


class ThreadTest(unittest.TestCase):
    def test_eight_threads_at_once_equal_one_at_a_time(self):
        jobs = []
        for i, code in enumerate(list(INPUTS) * 2):
            data = encoded(japanese_text(100 + i, 40000), code)
            options = [OUTPUTS[i % len(OUTPUTS)]] + (["-Z1"] if i % 2 else [])
            jobs.append((data, options))
        jobs = jobs[:8]
        expected = [ucv.convert(data, *options) for data, options in jobs]
        results = [[None] * 4 for _ in jobs]
        start = threading.Barrier(len(jobs))

        def work(index):
            data, options = jobs[index]
            start.wait()
            for round_ in range(4):
                if round_ % 2:
                    converter = ucv.Converter(*options)
                    step = 7919
                    out = b"".join(converter.feed(data[at:at + step])
                                   for at in range(0, len(data), step))
                    results[index][round_] = out + converter.finish()
                else:
                    results[index][round_] = ucv.convert(data, *options)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for index, want in enumerate(expected):
            for round_ in range(4):
                self.assertEqual(results[index][round_], want, f"job {index} round {round_}")

    def test_the_interpreter_runs_on_while_converting(self):
        data = encoded(japanese_text(7, 200000), "EUC-JP") * 16
        worker = threading.Thread(target=ucv.convert, args=(data, "-w"))
        spins = 0
        worker.start()
        while worker.is_alive():
            spins += 1
        worker.join()
        # Had the call kept the interpreter lock, this thread could not have
        # run until it returned.
        self.assertGreater(spins, 1000)

    def test_one_converter_shared_by_threads_takes_one_call_at_a_time(self):
        converter = ucv.Converter("-E", "-w")
        piece = encoded("漢字かな", "EUC-JP")
        outputs = []

        def work():
            for _ in range(2000):
                outputs.append(converter.feed(piece))

        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        # The pieces are alike and whole, so any order of the calls gives
        # the output of one call.
        self.assertEqual(b"".join(outputs) + converter.finish(),
                         ucv.convert(piece * 8000, "-E", "-w"))

if __name__ == "__main__":
    unittest.main()
