"""What kind of native file a package carries, from the first bytes of its
PE or ELF header: "PE32+ x86-64 DLL", "ELF32 little-endian arm hard-float
shared object", ..., the words the package tests expect."""
import struct


def pe_kind(data):
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        return "not a PE file"
    machine, = struct.unpack_from("<H", data, header + 4)
    characteristics, magic = struct.unpack_from("<HH", data, header + 22)
    return " ".join([
        {0x10B: "PE32", 0x20B: "PE32+"}.get(magic, f"magic {magic:#x}"),
        {0x14C: "i386", 0x8664: "x86-64"}.get(machine, f"machine {machine:#x}"),
        "DLL" if characteristics & 0x2000 else "EXE",
    ])


def elf_kind(data):
    if data[:4] != b"\x7fELF":
        return "not an ELF file"
    is64, order = data[4] == 2, "<" if data[5] == 1 else ">"
    kind, machine = struct.unpack_from(order + "HH", data, 16)
    flags, = struct.unpack_from(order + "I", data, 48 if is64 else 36)
    name = {62: "x86-64", 183: "aarch64", 40: "arm", 22: "s390"}.get(machine, f"machine {machine}")
    if machine == 40:
        name += " hard-float" if flags & 0x400 else " soft-float"  # EF_ARM_ABI_FLOAT_HARD
    return " ".join([
        "ELF64" if is64 else "ELF32",
        "little-endian" if order == "<" else "big-endian",
        name,
        "shared object" if kind == 3 else f"type {kind}",
    ])


def native_kind(name, data):
    return pe_kind(data) if name.endswith(".dll") else elf_kind(data)
