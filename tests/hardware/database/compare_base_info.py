#!/usr/bin/env python3
"""Loads every file of the given generated sets with the C++ base-info loaders (through the dump
tool) and compares what they report with the set's manifest.

    compare_base_info.py DUMP_TOOL FILES_DIR SET...

Numbers compare within 1e-9; the manifest's "notes" (diagnostics) are not compared. The option
part of a file is compared only when every option type its tree uses has a builder in this build
(the dump lists them); the other files' option differences are printed as pending.
"""

KNOWN_TYPES = {"assemblyorientation", "cardioidorientation", "clusterconfig", "spmfile", "horncert"}


def option_types(base_info):
    tree = (base_info.get("options") or {}).get("tree") or []
    return {node["datatype"] for node in tree if node["datatype"] in KNOWN_TYPES}

import json
import math
import subprocess
import sys

IGNORED = {"notes", "active", "active_pending_dependencies"}


def canonical(value):
    return json.dumps(value, sort_keys=True)


def same_options(expected, actual, where, problems):
    """Active options: every expected one, and beyond them only those waiting on dependencies
    (the manifest does not model dependency validity); in any order."""
    active = set(actual.get("active", []))
    must = set(expected.get("active", []))
    may = must | set(expected.get("active_pending_dependencies", []))
    if not must <= active or not active <= may:
        problems.append(f"{where}.active: expected {sorted(must)} (+ maybe {sorted(may - must)}), got {sorted(active)}")


def same(expected, actual, where, problems):
    if where.endswith(".dependencies") and isinstance(expected, list) and isinstance(actual, list):
        # A set of dependencies: order does not count.
        if sorted(map(canonical, expected)) != sorted(map(canonical, actual)):
            problems.append(f"{where}: expected {expected!r}, got {actual!r}")
        return
    if where.endswith(".options") and isinstance(expected, dict) and isinstance(actual, dict):
        same_options(expected, actual, where, problems)
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            problems.append(f"{where}: expected an object, got {actual!r}")
            return
        for key, value in expected.items():
            if key in IGNORED:
                continue
            if key not in actual:
                problems.append(f"{where}.{key}: missing")
                continue
            same(value, actual[key], f"{where}.{key}", problems)
    elif isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            problems.append(f"{where}: expected {expected!r}, got {actual!r}")
            return
        for i, (e, a) in enumerate(zip(expected, actual)):
            same(e, a, f"{where}[{i}]", problems)
    elif isinstance(expected, float) or (isinstance(expected, int) and not isinstance(expected, bool)
                                         and isinstance(actual, float)):
        if not isinstance(actual, (int, float)) or isinstance(actual, bool) \
                or not math.isclose(expected, actual, rel_tol=1e-9, abs_tol=1e-9):
            problems.append(f"{where}: expected {expected!r}, got {actual!r}")
    elif expected != actual:
        problems.append(f"{where}: expected {expected!r}, got {actual!r}")


def main():
    tool, folder, sets = sys.argv[1], sys.argv[2], sys.argv[3:]
    problems = []
    pending = []
    for name in sets:
        with open(f"{folder}/{name}.json", encoding="utf-8") as f:
            manifest = json.load(f)
        files = list(manifest.get("load_order", []))
        files += sorted(f for f in manifest["files"] if f not in files)
        run = subprocess.run([tool, f"{folder}/{name}"] + files, capture_output=True, text=True, check=True)
        dumped = json.loads(run.stdout)
        built_types = set(dumped["option_types"])
        errors = 0
        for file in files:
            actual = dumped[file]
            where = f"{name}/{file}"
            if "error" in actual:
                errors += 1
                if actual["error"] != manifest.get("error"):
                    problems.append(f"{where}: unexpected error {actual['error']!r}")
                continue
            expected = manifest["files"][file].get("base_info")
            if expected is None:
                continue
            if option_types(expected) <= built_types:
                same(expected, actual, where, problems)
            else:
                expected = dict(expected)
                expected_options = expected.pop("options", None)
                same(expected, actual, where, problems)
                waiting = []
                same(expected_options, actual.get("options"), where + ".options", waiting)
                pending.extend(f"{p} (types without a builder: "
                               f"{sorted(option_types(manifest['files'][file]['base_info']) - built_types)})"
                               for p in waiting)
        if "error" in manifest and errors == 0:
            problems.append(f"{name}: no file raised {manifest['error']!r}")
        print(f"{name}: {len(files)} files compared")
    for line in pending:
        print("pending:", line[:400])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
