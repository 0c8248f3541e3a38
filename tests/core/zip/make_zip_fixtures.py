#!/usr/bin/env python3
"""Writes the zip archives the ZipFile tests read, into the folder given as the only argument.

Every archive is assembled byte by byte from the zip format (local file header, entry data,
central directory, end-of-central-directory record; all numbers little-endian), so that headers
can be damaged on purpose. Compressed entries are raw deflate streams from zlib (window bits -15),
the form zip method 8 stores. All entries carry the DOS date and time 2020-01-02 03:04:06.

The entry contents are rules the tests rebuild on their own:
  text.txt       "line %05d\\n" for 0..5999 (66000 bytes, no zero byte)
  numbers.bin    int32 42, float32 1.5, float64 -2.25, little-endian
  strings.bin    b"abc\\0def"
"""

import os
import struct
import sys
import zlib

DOS_TIME = (3 << 11) | (4 << 5) | (6 // 2)
DOS_DATE = ((2020 - 1980) << 9) | (1 << 5) | 2

LOCAL_SIGNATURE = 0x04034B50
CENTRAL_SIGNATURE = 0x02014B50
END_SIGNATURE = 0x06054B50

STORED = 0
DEFLATED = 8

TEXT = "".join("line %05d\n" % i for i in range(6000)).encode("ascii")
NUMBERS = struct.pack("<ifd", 42, 1.5, -2.25)
STRINGS = b"abc\0def"


def deflate(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def entry(name, data, method=STORED, payload=None, declared_size=None, local_signature=LOCAL_SIGNATURE):
    """One entry. payload: the bytes stored (default: data, deflated for method 8);
    declared_size: the uncompressed length the headers claim (default: len(data))."""
    if payload is None:
        payload = deflate(data) if method == DEFLATED else data
    return {
        "name": name.encode("utf-8"),
        "method": method,
        "crc": zlib.crc32(data) & 0xFFFFFFFF,
        "payload": payload,
        "size": len(data) if declared_size is None else declared_size,
        "local_signature": local_signature,
    }


def archive(entries, directory_offset=None, entry_count=None):
    body = b""
    central = b""
    for e in entries:
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", e["local_signature"], 20, 0, e["method"], DOS_TIME, DOS_DATE,
                            e["crc"], len(e["payload"]), e["size"], len(e["name"]), 0)
        body += e["name"] + e["payload"]
        central += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL_SIGNATURE, 20, 20, 0, e["method"], DOS_TIME,
                               DOS_DATE, e["crc"], len(e["payload"]), e["size"], len(e["name"]), 0, 0, 0, 0,
                               0, offset)
        central += e["name"]
    count = len(entries) if entry_count is None else entry_count
    start = len(body) if directory_offset is None else directory_offset
    end = struct.pack("<IHHHHIIH", END_SIGNATURE, 0, 0, count, count, len(central), start, 0)
    return body + central + end


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    text_deflated = deflate(TEXT)
    files = {
        "archive.zip": archive([
            entry("Main.xml", b'<main kind="upper"/>'),
            entry("main.xml", b'<main kind="lower"/>' * 3, DEFLATED),
            entry("strings.bin", STRINGS),
            entry("numbers.bin", NUMBERS, DEFLATED),
            entry("empty.txt", b""),
            entry("folder/text.txt", TEXT, DEFLATED),
        ]),
        # The first entry's local header does not begin with the local header signature.
        "bad_local_header.zip": archive([
            entry("Main.xml", b'<main kind="upper"/>', local_signature=0x04034B51),
            entry("ok.txt", b"still readable"),
        ]),
        # text.txt keeps only the first half of its deflate stream, but claims its full length;
        # garbage.bin claims to be deflated but holds bytes that are no deflate stream.
        "truncated_deflate.zip": archive([
            entry("text.txt", TEXT, DEFLATED, payload=text_deflated[: len(text_deflated) // 2]),
            entry("garbage.bin", b"x" * 100, DEFLATED, payload=bytes([0xFF] * 64)),
        ]),
        # Lengths far beyond what the archive holds.
        "forged_size.zip": archive([
            entry("stored.bin", b"0123456789", declared_size=0x7FFFFFF0),
            entry("deflated.bin", b"0123456789", DEFLATED, declared_size=0xFFFFFFFF),
        ]),
        # An end record that claims 65535 entries in a directory of garbage, and one that points
        # past the end of the file.
        "bad_directory.zip": b"\xAB" * 300 + struct.pack("<IHHHHIIH", END_SIGNATURE, 0, 0, 65535, 65535, 300, 4, 0),
        "directory_past_end.zip": b"\x00" * 64 + struct.pack("<IHHHHIIH", END_SIGNATURE, 0, 0, 1, 1, 46,
                                                             0xFFFFFFF0, 0),
        "not_a_zip.zip": b"this is not a zip archive\n" * 20,
        "empty.zip": b"",
        "tiny.zip": b"PK\x05\x06",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
