#!/usr/bin/env python3
"""Prints the export names of a 32-bit PE image, one a line, after checking
that every "_A_<name>@<bytes>" alias points at the same function as <name>."""
import struct
import sys


def exports(path):
    data = open(path, 'rb').read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        sys.exit('not a PE image')
    nsec = struct.unpack_from('<H', data, pe + 6)[0]
    optsize = struct.unpack_from('<H', data, pe + 20)[0]
    opt = pe + 24
    if struct.unpack_from('<H', data, opt)[0] != 0x10B:
        sys.exit('not a 32-bit image')
    export_rva = struct.unpack_from('<I', data, opt + 96)[0]
    sections = []
    for i in range(nsec):
        s = opt + optsize + 40 * i
        vsize, va, rsize, rptr = struct.unpack_from('<IIII', data, s + 8)
        sections.append((va, max(vsize, rsize), rptr))

    def off(rva):
        for va, size, ptr in sections:
            if va <= rva < va + size:
                return rva - va + ptr
        sys.exit('address outside the sections')

    e = off(export_rva)
    nfunc, nnames, afuncs, anames, aords = struct.unpack_from('<IIIII', data, e + 20)
    funcs = struct.unpack_from('<%dI' % nfunc, data, off(afuncs))
    table = {}
    for i in range(nnames):
        name_rva = struct.unpack_from('<I', data, off(anames) + 4 * i)[0]
        ordinal = struct.unpack_from('<H', data, off(aords) + 2 * i)[0]
        start = off(name_rva)
        table[data[start:data.index(b'\0', start)].decode()] = funcs[ordinal]
    return table


table = exports(sys.argv[1])
for name, rva in table.items():
    if name.startswith('_A_'):
        plain = name[3:name.index('@')]
        if table.get(plain) != rva:
            sys.exit('%s does not lead to %s' % (name, plain))
for name in sorted(table):
    print(name)
