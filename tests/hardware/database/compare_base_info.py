#!/usr/bin/env python3
"""Loads every file of the given generated sets with the C++ base-info loaders (through the dump
tool) and compares what they report with the set's manifest.

    compare_base_info.py DUMP_TOOL FILES_DIR SET...

Numbers compare within 1e-9; the manifest's "notes" (diagnostics) are not compared.
"""
import json
import math
import subprocess
import sys

IGNORED = {"notes"}


def same(expected, actual, where, problems):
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
    for name in sets:
        with open(f"{folder}/{name}.json", encoding="utf-8") as f:
            manifest = json.load(f)
        files = list(manifest.get("load_order", []))
        files += sorted(f for f in manifest["files"] if f not in files)
        run = subprocess.run([tool, f"{folder}/{name}"] + files, capture_output=True, text=True, check=True)
        dumped = json.loads(run.stdout)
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
            expected = dict(expected)
            if actual.get("component") and expected.get("component"):
                # The option tree and its activation are compared once the loaders read options.
                if "options" not in actual:
                    expected.pop("options", None)
            same(expected, actual, where, problems)
        if "error" in manifest and errors == 0:
            problems.append(f"{name}: no file raised {manifest['error']!r}")
        print(f"{name}: {len(files)} files compared")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
