#!/usr/bin/env python3
"""The include graph of the program's own sources, and whether it has a circle.

    tools/include_graph.py            # folder -> folder, with the number of includes
    tools/include_graph.py --files    # module -> module (a header and its sources are one)
    tools/include_graph.py --dot      # the module graph for Graphviz's dot

A module is a header with the sources of the same name (run_engine.h,
run_engine.cpp, run_engine_windows.cpp): a source that includes another module's
header, whose own header includes it back, closes a circle even where no file
includes itself. The libraries' folders are read; tests/, bench/ and fuzz/ are
clients and stay out. Exits with status 1 when there is a circle or an include
from a lower folder to a higher one.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))

# The folders from the lowest layer to the highest; a folder may include only
# folders before it (and itself).
LAYERS = ['threads', 'numbers', 'numerics', 'formulas', 'output', 'files', 'engine', 'exercise',
          'batch', 'window', 'dialog', 'window_qt', 'dialog_qt', 'app']

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def module_of(path):
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0]
    stem = re.sub(r'_(windows|points)$', '', stem)
    return folder + '/' + stem


def read_sources():
    files = {}
    for folder in LAYERS:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if name.endswith(('.h', '.cpp')):
                files[folder + '/' + name] = open(os.path.join(ROOT, folder, name), encoding='utf-8').read()
    return files


def edges_of(files):
    by_name = defaultdict(list)
    for path in files:
        by_name[os.path.basename(path)].append(path)
    edges = []
    for path, text in files.items():
        for included in INCLUDE.findall(text):
            targets = [p for p in files if p == included or p.endswith('/' + included)]
            if not targets:
                targets = by_name.get(os.path.basename(included), [])
            for target in targets:
                edges.append((path, target))
    return edges


def circles(nodes, graph):
    """The strongly connected components of more than one node (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for next_node in sorted(graph[node]):
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return found


def main():
    files = read_sources()
    edges = edges_of(files)
    modules = defaultdict(set)
    for source, target in edges:
        a, b = module_of(source), module_of(target)
        if a != b:
            modules[a].add(b)
    module_nodes = {module_of(p) for p in files}
    for node in module_nodes:
        modules.setdefault(node, set())

    if '--dot' in sys.argv:
        print('digraph includes {')
        for a in sorted(modules):
            for b in sorted(modules[a]):
                print(f'  "{a}" -> "{b}";')
        print('}')
        return 0

    failed = False
    if '--files' in sys.argv:
        for a in sorted(modules):
            if modules[a]:
                print(f'{a} -> {", ".join(sorted(modules[a]))}')
    else:
        counts = defaultdict(int)
        for source, target in edges:
            a, b = source.split('/')[0], target.split('/')[0]
            if a != b:
                counts[(a, b)] += 1
        for (a, b), count in sorted(counts.items(), key=lambda e: (LAYERS.index(e[0][0]), LAYERS.index(e[0][1]))):
            print(f'{a} -> {b} ({count})')

    for source, target in edges:
        a, b = source.split('/')[0], target.split('/')[0]
        if LAYERS.index(b) > LAYERS.index(a):
            print(f'upwards: {source} includes {target}')
            failed = True
    for component in circles(module_nodes, modules):
        print('circle: ' + ' <-> '.join(component))
        failed = True
    if not failed:
        print(f'{len(files)} files in {len(LAYERS)} folders: no circle, no include upwards')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
