#!/usr/bin/env python3
"""Writes the seed files of the chunk, preset-file, legacy-bank, sound-dump and
parameter-definition fuzzers into fuzz/corpus/<fuzzer>/ (run from the repository root)."""
import os
import struct

ID = b"Q7M4"
VERSION = 0x00010800
PARAMS = 2010


def write(fuzzer, name, data):
    folder = os.path.join("fuzz", "corpus", fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def values(count, value=0.5):
    return b"".join(struct.pack(">f", value) for _ in range(count))


def name28(text):
    return text.encode()[:27].ljust(28, b"\0")


def fpch(name, body):
    header = b"CcnK" + struct.pack(">I", 60 + len(body) - 8) + b"FPCh" + struct.pack(">IIII", 1, 0x51374D34, VERSION, PARAMS)
    return header + name28(name) + struct.pack(">I", len(body)) + body


def fxck(name, vals):
    return (b"CcnK" + struct.pack(">I", 56 + len(vals) - 8) + b"FxCk"
            + struct.pack(">IIII", 1, 0x51374D34, VERSION, len(vals) // 4) + name28(name) + vals)


def bank_header(magic, version, programs, current, chunk_size=None):
    h = b"CcnK" + struct.pack(">I", 0) + magic + struct.pack(">IIIII", version, 0x51374D34, VERSION, programs, current)
    h += b"\0" * 124
    if chunk_size is not None:
        h += struct.pack(">I", chunk_size)
    return h


program_chunk = values(PARAMS) + b"\x03"
write("plugin_chunk_fuzz", "program_headerless", b"\x01" + program_chunk)
write("plugin_chunk_fuzz", "program_with_header", b"\x01" + fpch("Named", values(PARAMS)))
write("plugin_chunk_fuzz", "bank_cut_short", b"\x00" + fpch("First", values(PARAMS)) + fpch("Second", values(PARAMS)))
write("plugin_chunk_fuzz", "bank_foreign_blocks",
      b"\x00" + (b"CcnK" + struct.pack(">I", 52) + b"FPCh" + struct.pack(">IIII", 1, 0x41424344, 1, 0) + name28("x")
                 + struct.pack(">I", 0)) * 4)

write("preset_file_fuzz", "program_file", fpch("Program", program_chunk))
write("preset_file_fuzz", "parameter_program", fxck("Small", values(12, 0.25)))
write("preset_file_fuzz", "parameter_bank",
      bank_header(b"FxBk", 2, 2, 1) + fxck("One", values(8)) + fxck("Two", values(8, 1.0)))
write("preset_file_fuzz", "chunk_bank_cut_short", bank_header(b"FBCh", 2, 128, 0, 1036873) + fpch("A", values(PARAMS)))

legacy = b""
for p in range(2):
    vals = b"".join(struct.pack("<f", 0.25 * (i % 4)) for i in range(24))
    legacy += struct.pack("<i", len(vals)) + vals + b"\0" * len(vals)
legacy += b"Old One\0Old Two\0"
write("legacy_bank_fuzz", "two_programs", b"\x00" + legacy)
write("legacy_bank_fuzz", "current_only", b"\x01" + legacy)

dump = bytearray(400)
dump[0], dump[1], dump[2], dump[3] = 0x7D, 0x10, 0x00, 0x10
for i in range(6, 389):
    dump[i] = (i * 7) % 128
dump[14], dump[134], dump[150], dump[159], dump[162], dump[202], dump[317] = 2, 3, 7, 1, 24, 0x25, 2
dump[369:385] = b"Dump Sound\r     "
raw = b"\xF0" + bytes(dump) + b"\xF7"
write("sound_dump_fuzz", "raw_one_dump", b"\x7D" + raw)


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


track = b"\x00\xF0" + varlen(len(dump) + 1) + bytes(dump) + b"\xF7" + b"\x00\x90\x3C\x40\x00\xFF\x2F\x00"
smf = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(track)) + track
write("sound_dump_fuzz", "midi_file_one_dump", smf)

write("parameter_xml_fuzz", "definitions.xml", b"""<Device Name="Zarvo">
  <Lists>
    <List Name="Shapes"><Entry Name="Pulse" Index="0"/><Entry Name="Saw"/><Entry Name="Sine" Value="3"/></List>
  </Lists>
  <Parameters>
    <Part Name="P1" IndexOffset="0">
      <Section Name="Osc" IndexOffset="2">
        <Parameter Index="8" Name="Shape" Min="0" Max="3" Step="4" Default="1" List="Shapes"/>
        <Parameter Index="3+4" Name="Level" Label="dB" ShortName="Lvl"/>
      </Section>
    </Part>
    <Part Name="P2" IndexOffset="501" Uses="P1"/>
    <Parameter Index="2004" Name="Part"/>
  </Parameters>
</Device>
""")
