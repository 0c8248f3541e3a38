#!/usr/bin/env python3
"""Checks that the libraries stack one way.

Reads every CMakeLists.txt of a source tree: `velmora_library(NAME DEPS ...)` makes a library of
the folder's sources (less subfolders with a CMakeLists.txt of their own), `velmora_test(NAME DEPS
...)` a test executable, and `target_link_libraries(NAME ...)` adds links to either. It then reads
the `#include` lines of every library's sources and fails (exit 1, one line per fault) on:

  - a cycle among the libraries' links;
  - a library missing from the layer file, or a link to a library that is not in a lower layer;
  - an include of a file of another library that the includer does not link (directly or through
    the libraries it links);
  - a test executable linking a library above the subsystem it tests (the library of its folder,
    or of the nearest folder above it that has one). Suites that host the whole server (folders
    named e2e or inprocess) and suites of a folder no library owns may link anything.

The layer file (cmake/layers.txt) lists the layers bottom-up, one per line; the libraries of one
line are one layer and must not link each other. Test-support libraries (defined under tests/)
take the layer of the highest library they link directly.

  scripts/check_layers.py [--root DIR] [--layers FILE]
"""
import argparse
import os
import re
import sys

CALL = re.compile(r"\b(velmora_library|velmora_test|target_link_libraries)\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
KEYWORDS = {"DEPS", "PUBLIC", "PRIVATE", "INTERFACE", "CONCURRENCY", "FIXTURE"}
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".inc")
SKIP_DIRS = {"build", ".git", ".ci"}


class Target:
    def __init__(self, name, folder, kind):
        self.name = name
        self.folder = folder  # relative to the root, "" for the root itself
        self.kind = kind      # "library" or "test"
        self.links = []


def read_targets(root):
    targets = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
        if "CMakeLists.txt" not in filenames:
            continue
        folder = os.path.relpath(dirpath, root)
        folder = "" if folder == "." else folder
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for call, body in CALL.findall(text):
            words = body.split()
            if not words:
                continue
            name, rest = words[0], words[1:]
            if call == "target_link_libraries":
                if name in targets:
                    targets[name].links += [w for w in rest if w not in KEYWORDS]
                continue
            kind = "library" if call == "velmora_library" else "test"
            target = Target(name, folder, kind)
            if "DEPS" in rest:
                deps = rest[rest.index("DEPS") + 1:]
                for i, w in enumerate(deps):
                    if w in KEYWORDS:
                        deps = deps[:i]
                        break
                target.links += deps
            targets[name] = target
    libraries = {n: t for n, t in targets.items() if t.kind == "library"}
    for t in targets.values():
        # Links to things that are not ours (juce, Threads::Threads, ${CMAKE_DL_LIBS}) are not checked.
        t.links = sorted({w for w in t.links if w in libraries and w != t.name})
    return targets, libraries


def owner_folders(libraries):
    """Folder -> library, for every folder that holds a library."""
    return {t.folder: t.name for t in libraries.values()}


def library_of(path, folders):
    """The library owning a file or folder: the nearest enclosing folder that holds one."""
    d = os.path.dirname(path) if os.path.splitext(path)[1] else path
    while True:
        if d in folders:
            return folders[d]
        if not d:
            return None
        d = os.path.dirname(d)


def closure(name, libraries):
    seen, stack = set(), [name]
    while stack:
        for dep in libraries[stack.pop()].links:
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def find_cycles(libraries):
    """Each cycle once, as a list of library names, found by depth-first search."""
    cycles, state, path = [], {}, []

    def visit(n):
        state[n] = 1
        path.append(n)
        for dep in libraries[n].links:
            if state.get(dep) == 1:
                ring = path[path.index(dep):]
                first = ring.index(min(ring))
                ring = ring[first:] + ring[:first]
                cycles.append(ring + [ring[0]])
            elif dep not in state:
                visit(dep)
        path.pop()
        state[n] = 2

    for n in sorted(libraries):
        if n not in state:
            visit(n)
    return cycles


def read_layers(path):
    ranks = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                rank = len({r for r in ranks.values()})
                for name in line:
                    ranks[name] = rank
    return ranks


def library_sources(root, lib, folders):
    base = os.path.join(root, lib.folder)
    for dirpath, dirnames, filenames in os.walk(base):
        rel = os.path.relpath(dirpath, root)
        rel = "" if rel == "." else rel
        if rel != lib.folder and rel in folders:
            dirnames[:] = []
            continue
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
        for fn in sorted(filenames):
            # A folder's main.cpp is an executable's entry, never part of its library.
            if fn.endswith(SOURCE_SUFFIXES) and fn != "main.cpp":
                yield os.path.join(rel, fn) if rel else fn


def check(root, layers_path):
    targets, libraries = read_targets(root)
    folders = owner_folders(libraries)
    faults = []

    for cycle in find_cycles(libraries):
        faults.append("cycle: " + " -> ".join(cycle))

    ranks = read_layers(layers_path)
    support = {n for n, t in libraries.items() if t.folder.split(os.sep)[0] == "tests"}
    for n in sorted(support):
        below = [ranks[d] for d in libraries[n].links if d in ranks]
        ranks.setdefault(n, max(below) if below else 0)
    for n in sorted(libraries):
        if n not in ranks:
            faults.append(f"layer: {n} is in no layer of {os.path.relpath(layers_path, root)}")
    for n in sorted(libraries):
        for dep in libraries[n].links:
            if n not in support and n in ranks and dep in ranks and ranks[dep] >= ranks[n]:
                faults.append(f"order: {n} links {dep}, which is not in a lower layer")

    for n in sorted(libraries):
        if n in support:
            continue
        reach = closure(n, libraries) | {n}
        for src in library_sources(root, libraries[n], folders):
            with open(os.path.join(root, src), encoding="utf-8", errors="replace") as f:
                includes = INCLUDE.findall(f.read())
            for inc in includes:
                for candidate in (os.path.normpath(os.path.join(os.path.dirname(src), inc)), inc):
                    if os.path.isfile(os.path.join(root, candidate)):
                        owner = library_of(candidate, folders)
                        if owner and owner not in reach:
                            faults.append(f"include: {src} includes {candidate} of {owner}, "
                                          f"which {n} does not link")
                        break

    for t in sorted((t for t in targets.values() if t.kind == "test"), key=lambda t: t.name):
        parts = t.folder.split(os.sep)
        # Suites that host the whole server (end-to-end, in process) link the executable's libraries.
        if parts[0] != "tests" or "e2e" in parts or "inprocess" in parts:
            continue
        tested = library_of(os.sep.join(parts[1:]), {f: n for f, n in folders.items()
                                                   if f.split(os.sep)[0] != "tests"})
        if tested is None or tested not in ranks:
            continue
        for dep in t.links:
            if dep in ranks and ranks[dep] > ranks[tested]:
                faults.append(f"test: {t.name} in {t.folder} tests {tested} but links {dep}, "
                              "which is above it")
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--layers")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    layers = args.layers or os.path.join(root, "cmake", "layers.txt")
    faults = check(root, layers)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering fault(s)", file=sys.stderr)
        return 1
    print("libraries stack one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
