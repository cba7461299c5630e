#!/usr/bin/env python3
"""Checks the layers of the host tool.

    check_layers.py <tools folder> <layer>=<level>...

Every source and header in <tools folder>/<layer>/ may include the headers of
its own layer and of layers of a lower level, never those of a layer of its
own level or above.  A header and its source file count as one unit, and the
includes between units must form no cycle.  Prints each fault and exits 1 if
there is any.
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = Path(argv[1])
    levels = {}
    for arg in argv[2:]:
        name, _, level = arg.partition('=')
        levels[name] = int(level)

    files = {}  # path -> layer
    for layer in levels:
        for path in sorted((root / layer).glob('*')):
            if path.suffix in ('.h', '.cpp'):
                files[path] = layer
    headers = {}  # bare name -> path
    for path, layer in files.items():
        if path.suffix == '.h':
            if path.name in headers:
                print(f'{path}: header name also used by {headers[path.name]}')
                return 1
            headers[path.name] = path

    def unit(path):
        return f'{files[path]}/{path.stem}'

    faults = []
    edges = {}
    for path, layer in files.items():
        text = path.read_text(encoding='utf-8')
        for line, name in ((text.count('\n', 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
            target = path.parent / name
            if target not in files:
                target = headers.get(name)
            if target is None:
                continue  # not a file of the tool
            other = files[target]
            if other != layer and levels[other] >= levels[layer]:
                faults.append(f'{path}:{line}: includes {name} of layer {other} (level {levels[other]}); '
                              f'layer {layer} (level {levels[layer]}) uses only layers below it')
            if unit(target) != unit(path):
                edges.setdefault(unit(path), set()).add(unit(target))

    # Cycles between units: depth-first search, reporting each cycle found.
    state = {}
    stack = []

    def visit(u):
        state[u] = 'open'
        stack.append(u)
        for v in sorted(edges.get(u, ())):
            if state.get(v) == 'open':
                cycle = stack[stack.index(v):] + [v]
                faults.append('include cycle: ' + ' -> '.join(cycle))
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 'done'

    for u in sorted({unit(p) for p in files}):
        if u not in state:
            visit(u)

    for fault in faults:
        print(fault)
    if not faults:
        print(f'{len(files)} files in {len(levels)} layers: every include points down or within its layer, '
              'and no cycle')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
