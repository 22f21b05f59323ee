#!/usr/bin/env python3
"""The other side of the MIME interoperation tests: Python's standard
email.header module. Several items go in and out at once, each ended by a
NUL byte, so that one run serves a whole table of cases.

  email_header.py encode CHARSET METHOD
      reads items of UTF-8 chunks, one a line, and writes for each "Subject: "
      and the header that email.header makes of them, folded, with LF line
      ends; an ASCII chunk goes as us-ascii, any other in CHARSET by METHOD
      (B or Q)
  email_header.py decode
      reads headers and writes the text email.header decodes from each, UTF-8,
      after unfolding them as a mail reader does (RFC 5322: a line break
      before white space is taken out, the white space stays)
  email_header.py decode-words
      the same, but each word's bytes decoded by Python's codec for its
      charset and joined as decode_header split them (make_header would
      write EUC-JP text out again as ISO-2022-JP, which lacks JIS X 0212)
  email_header.py qp-decode
      reads Q text (quoted-printable with "_" for a space) and writes its bytes
"""
import quopri
import re
import sys
from email import charset as email_charset
from email.header import Header, decode_header, make_header


def items():
    return sys.stdin.buffer.read().split(b"\0")[:-1]


def encode(charset_name, method):
    charset = email_charset.Charset(charset_name)
    # By default Python sends Shift_JIS and EUC-JP text as ISO-2022-JP.
    charset.output_charset = charset_name
    charset.output_codec = charset_name
    charset.header_encoding = email_charset.BASE64 if method == "B" else email_charset.QP
    for item in items():
        header = Header(header_name="Subject")
        for chunk in item.decode("utf-8").splitlines():
            header.append(chunk, "us-ascii" if chunk.isascii() else charset)
        sys.stdout.buffer.write(b"Subject: " + header.encode(linesep="\n").encode("ascii") + b"\n\0")


def decode(by_codecs):
    for item in items():
        unfolded = re.sub(r"\r?\n(?=[ \t])", "", item.decode("ascii")).rstrip("\r\n")
        words = decode_header(unfolded)
        if by_codecs:
            text = "".join(
                w.decode(charset or "ascii") if isinstance(w, bytes) else w for w, charset in words
            )
        else:
            text = str(make_header(words))
        sys.stdout.buffer.write(text.encode("utf-8") + b"\0")


if __name__ == "__main__":
    if sys.argv[1] == "encode":
        encode(sys.argv[2], sys.argv[3])
    elif sys.argv[1] in ("decode", "decode-words"):
        decode(sys.argv[1] == "decode-words")
    else:
        sys.stdout.buffer.write(quopri.decodestring(sys.stdin.buffer.read(), header=True))
