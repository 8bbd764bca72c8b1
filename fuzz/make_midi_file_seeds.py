#!/usr/bin/env python3
"""Writes the seed files of the IFF, MIDI file and SoundDiver fuzzers into fuzz/corpus/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(cid, body, little=False):
    return cid + struct.pack("<I" if little else ">I", len(body)) + body


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events):
    return chunk(b"MTrk", b"".join(events))


END = b"\x00\xff\x2f\x00"


def midi_seeds():
    first = track([b"\x00\xff\x03\x04Lead", b"\x00\xff\x51\x03\x07\xa1\x20", b"\x00\xc0\x05",
                   b"\x83\x60\x90\x3c\x64", b"\x10\x3e\x64",  # running status
                   b"\x81\x48\x80\x3c\x00", b"\x00\xf0\x05\x7e\x7f\x09\x01\xf7", END])
    second = track([b"\x00\xb1\x07\x64", b"\x00\xf7\x02\xf8\xfa", b"\x60\x91\x40\x40"])  # no end of track
    return {
        "format0.mid": chunk(b"MThd", struct.pack(">hhh", 0, 1, 480)) + first,
        "format1.mid": chunk(b"MThd", struct.pack(">hhh", 1, 3, 96)) + first + chunk(b"XTRA", b"\x01\x02") + second,
    }


def sounddiver(little):
    def num(value):
        return struct.pack("<I" if little else ">I", value)

    def entry(b1, number, records):
        body = bytes([0x10, b1, 0x12, 0x13]) + num(number) + b"\x14\x15\x16\x17"
        for tag, data in records:
            body += bytes([tag]) + varlen(len(data)) + data
        if len(body) % 2:
            body += b"\x00"
        return chunk(b"ITEM", body, little)

    numbers = b"\xaa\xbb" + num(1000) + b"\xcc\xdd" + num(7)
    header = chunk(b"LHDR", num(1) + num(2) + num(3) + bytes(range(42)), little)
    content = (b"BLSS" if little else b"SSLB") + header + chunk(b"WSEQ", b"\x09\x08\x07", little)
    content += entry(0xFF, 77, [(1, b"Piano"), (3, b"abc\x00\x01\x02\x03"), (2, b"Bank A"), (6, b"six"),
                                (4, numbers), (5, b"five")])
    content += entry(0x00, 78, [(3, b"\x42\x43"), (7, b"")])
    return chunk(b"MROF" if little else b"FORM", content, little)


def write(folder, files):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    midi = midi_seeds()
    write("midi_file_fuzz", midi)
    write("iff_chunk_fuzz", {
        "unknown_chunk": chunk(b"WSEQ", b"\x01\x02\x03"),
        "track": midi["format0.mid"][14:],
        "header": midi["format1.mid"][:14],
    })
    write("sounddiver_fuzz", {"big_endian.lib": sounddiver(False), "little_endian.lib": sounddiver(True)})
