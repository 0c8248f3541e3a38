#!/usr/bin/env python3
"""Checks the hardware test-file generator: two runs give the same bytes, every archive meant
valid reads with Python's zipfile, the binary builders give the sizes of the formats, and the
manifests agree with what the reference reader finds in the files as written (XML parsed back
from the archives).

    test_hardware_files.py OUT    (OUT: a scratch folder in the build tree)
"""

import filecmp
import importlib.util
import json
import math
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "make_hardware_files.py")
OUT = None


def load_generator():
    spec = importlib.util.spec_from_file_location("make_hardware_files", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


gen = load_generator()


def generate(folder):
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([sys.executable, SCRIPT, folder], check=True)


def all_files(folder):
    out = []
    for base, _, names in os.walk(folder):
        out += [os.path.relpath(os.path.join(base, n), folder) for n in names]
    return sorted(out)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def manifests(folder):
    return {n[:-5]: read_json(os.path.join(folder, n)) for n in sorted(os.listdir(folder)) if n.endswith(".json")}


class Generator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.first = os.path.join(OUT, "first")
        cls.second = os.path.join(OUT, "second")
        generate(cls.first)
        generate(cls.second)
        cls.manifests = manifests(cls.first)

    def test_two_runs_give_identical_bytes(self):
        files = all_files(self.first)
        self.assertEqual(files, all_files(self.second))
        match, mismatch, errors = filecmp.cmpfiles(self.first, self.second, files, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def test_every_set_has_its_folder_and_manifest(self):
        made = sorted(n for n in gen.SETS if n not in gen.ON_REQUEST)
        self.assertEqual(sorted(self.manifests), made)
        for name in made:
            self.assertTrue(os.path.isdir(os.path.join(self.first, name)), name)

    def test_archives_meant_valid_read_with_zipfile(self):
        checked = 0
        for set_name, manifest in self.manifests.items():
            for path, record in manifest["files"].items():
                if not record.get("valid_zip"):
                    continue
                with zipfile.ZipFile(os.path.join(self.first, set_name, path)) as archive:
                    self.assertIsNone(archive.testzip(), path)
                    for entry in archive.infolist():
                        self.assertEqual(entry.date_time, (2020, 1, 2, 3, 4, 6), path)
                checked += 1
        self.assertGreater(checked, 0)

    def test_forged_lengths_are_not_valid_archives(self):
        for path in ("oversize-inflated.bsf", "not-a-zip.bsf", "truncated.bsf"):
            with self.assertRaises((zipfile.BadZipFile, EOFError, OSError, zlib_error()), msg=path):
                with zipfile.ZipFile(os.path.join(self.first, "damaged", path)) as archive:
                    for entry in archive.infolist():
                        archive.read(entry)

    def test_base_info_matches_the_files_as_written(self):
        for set_name, manifest in self.manifests.items():
            catalogue = gen.Catalogue()
            order = manifest.get("load_order", [])
            for path in order:
                record = manifest["files"][path]
                if "base_info" not in record or not record.get("valid_zip"):
                    continue
                root = self.parsed_main(set_name, path)
                got = gen.read_base_info(root, catalogue) if root is not None else {"component": False}
                self.assertEqual(json.loads(json.dumps(got)), record["base_info"], "%s/%s" % (set_name, path))

    def test_full_load_sections_match_the_files_as_written(self):
        checked = 0
        for set_name, manifest in self.manifests.items():
            for path, record in manifest["files"].items():
                if "full_load" not in record:
                    continue
                with zipfile.ZipFile(os.path.join(self.first, set_name, path)) as archive:
                    entries = {n: archive.read(n) for n in archive.namelist()}
                root = gen.parse_xml(entries["Main.xml"])
                expected = record["full_load"]
                stopped = expected["stopped"] is not None
                for key, reader in (("views", gen.read_views), ("presets", gen.read_presets),
                                    ("beams", gen.read_beams)):
                    got = None if stopped else reader(root, entries)
                    self.assertEqual(json.loads(json.dumps(got)), expected[key], "%s %s" % (path, key))
                got = None if stopped else gen.read_mechanical(root)
                self.assertEqual(json.loads(json.dumps(got)), expected["mechanical"], path)
                sections = gen.read_sections(root, record["base_info"]["type"])
                for key, value in sections.items():
                    self.assertEqual(json.loads(json.dumps(value)), expected[key], "%s %s" % (path, key))
                checked += 1
        self.assertGreater(checked, 20)

    def test_element_tables_match_the_files_as_written(self):
        for path, record in self.manifests["reading-rules"]["files"].items():
            for row in record.get("elements", []):
                chain = [self.parsed_main("reading-rules", path)]
                for tag in filter(None, row["element"].split("/")):
                    chain.append(gen.child(chain[-1], tag))
                if "build_path" in row:
                    self.assertEqual(gen.build_path(chain), row["build_path"], "%s %s" % (path, row["element"]))
                if "read_vec" in row:
                    self.assertEqual([gen.number(gen.text(gen.child(chain[-1], k))) for k in "XYZ"], row["read_vec"])

    def test_transfer_function_points_match_the_entry_bytes(self):
        import struct
        with zipfile.ZipFile(os.path.join(self.first, "binary", "tf-cases.bsf")) as archive:
            data = archive.read("pattern.tf")
        self.assertEqual(struct.unpack_from("<ii", data), (4097, 1))
        for point in self.manifests["binary"]["files"]["tf-cases.bsf"]["cases"]["pattern.tf"]["points"]:
            k = point["index"]
            re_, im = struct.unpack_from("<d", data, 8 + 8 * k)[0], struct.unpack_from("<d", data, 8 + 8 * (4097 + k))[0]
            magnitude = math.hypot(re_, im) or 2.0 ** -126
            self.assertAlmostEqual(20 * math.log10(magnitude), point["magnitude_db"], places=9)
            self.assertAlmostEqual(math.degrees(math.atan2(im, re_)), point["phase_deg"], places=9)
            self.assertEqual(point["frequency"], k * 24000.0 / 4096)

    def parsed_main(self, set_name, path):
        with zipfile.ZipFile(os.path.join(self.first, set_name, path)) as archive:
            if "Main.xml" not in archive.namelist():
                return None
            return gen.parse_xml(archive.read("Main.xml"))


def zlib_error():
    import zlib
    return zlib.error


class OnRequest(unittest.TestCase):
    def test_a_set_parameter_sizes_the_benchmark_library(self):
        folder = os.path.join(OUT, "on-request")
        shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([sys.executable, SCRIPT, folder, "--sets", "bench-library", "--param", "count=12"], check=True)
        manifest = read_json(os.path.join(folder, "bench-library.json"))
        self.assertEqual(len(manifest["files"]), 12)
        self.assertEqual(len(all_files(os.path.join(folder, "bench-library"))), 12)


class Builders(unittest.TestCase):
    def test_sizes_of_the_formats(self):
        self.assertEqual(len(gen.spm_header(7)), 96)
        self.assertEqual(len(gen.polar(7, resolution=90.0, delay_flag=0)), 2372)
        self.assertEqual(len(gen.transfer_function()), 65560)
        self.assertEqual(len(gen.bxf_face(1)), 4 + 64)
        self.assertEqual([len(gen.bxf_record(k)) for k in (0, 1, 3, 4, 5)], [4, 4, 15, 31, 16])
        self.assertEqual(len(gen.str_("")), 4)
        self.assertEqual(len(gen.vec3()) + len(gen.box()), 12 + 24)

    def test_revisions_select_the_optional_fields(self):
        self.assertEqual(len(gen.spm_header(3)), 96 - 8 - 12)
        self.assertEqual(len(gen.spm_header(5)), 96 - 12)
        base = len(gen.polar(3, resolution=90.0))
        self.assertEqual(len(gen.polar(4, resolution=90.0)), base + 8)
        self.assertEqual(len(gen.polar(5, resolution=90.0)), base + 8 + 20)
        self.assertEqual(len(gen.polar(5, resolution=90.0, delay_flag=1)), base + 8 + 20 + 3 * 4 * 28 * 4)
        self.assertEqual(len(gen.polar(6, resolution=90.0)), base + 8 + 20 + 12 + 112)

    def test_one_parameter_damages(self):
        self.assertEqual(gen.str_("abc", length=0x7FFFFFFF)[:4], b"\xff\xff\xff\x7f")
        self.assertEqual(gen.bxf_block([gen.bxf_face(1)], count=-1)[:4], b"\xff\xff\xff\xff")
        self.assertEqual(len(gen.cut(gen.transfer_function(), 100)), 100)
        self.assertEqual(len(gen.polar(7, balloon_values=0)), 2372 - 3 * 4 * 28 * 4)

    def test_grid_sizes(self):
        table = {90: (3, 4), 45: (5, 8), 30: (7, 12), 10: (19, 36), 7: (26, 51), 6: (30, 59), 5: (37, 72),
                 3: (60, 119), 0.1: (1800, 3599)}
        for resolution, sizes in table.items():
            self.assertEqual(gen.grid(resolution), sizes, resolution)
        self.assertEqual(gen.grid(5)[0] * gen.grid(5)[1] * 28, 74592)
        self.assertEqual(gen.grid(3)[0] * gen.grid(3)[1] * 28, 199920)

    def test_resolution_check(self):
        self.assertTrue(gen.polar_valid(0.1))
        self.assertTrue(gen.polar_valid(90.0))
        for bad in (0.09, 0.0, -5.0, 91.0, float("nan")):
            self.assertFalse(gen.polar_valid(bad), bad)

    def test_number_rules(self):
        cases = {"12.5x": 12.5, "  -3e2": -300.0, "+.5": 0.5, "1e": 1.0, "nan": 0.0, "inf": 0.0, "": 0.0,
                 "x1": 0.0, "7.": 7.0}
        for value, expected in cases.items():
            self.assertEqual(gen.number(value), expected, value)
        self.assertEqual([gen.integer(v) for v in ("12.7", " -4x", "x", "")], [12, -4, 0, 0])
        self.assertEqual([gen.yes_no(v, False) for v in (" yes", "True", "1", "no", "", " ")],
                         [True, True, True, False, False, False])
        self.assertEqual([gen.component_type(t) for t in (" linearray", "LineArray", "QUILLBOX", "")], [0, 1, 11, 0])


class ManifestNumbers(unittest.TestCase):
    """Figures the readers' tests rely on, as the manifests give them."""

    @classmethod
    def setUpClass(cls):
        cls.binary = read_json(os.path.join(OUT, "first", "binary.json"))
        cls.cases = cls.binary["files"]["spm-cases.bsf"]["cases"]

    def polar(self, entry):
        return self.cases["spm/" + entry]["polars"][0]

    def test_levels_scales_and_masks(self):
        level = self.polar("level.spm")
        self.assertAlmostEqual(level["samples"][0]["gain"], 0.50238, places=5)
        self.assertAlmostEqual(level["scale"], math.sqrt(2), places=12)
        self.assertEqual(self.polar("scale-zero.spm")["scale"], 0.0)
        self.assertEqual(self.polar("mask-v6-positive.spm")["mask"], 0xFFFFFFFF)
        self.assertEqual(self.polar("mask-v6-zero.spm")["mask"], 0xF0000000)
        self.assertEqual(self.polar("v7.spm")["mask"], 0x0000ABCD)

    def test_transformer_kinds_and_links(self):
        kinds = self.cases["spm/kinds.spm"]
        self.assertEqual([t["line_voltage"] for t in kinds["transformers"]], [0, 25, 70, 100, -1, -1])
        self.assertEqual([t["linked"] for t in kinds["transducers"]], [True, False, False])

    def test_polar_errors(self):
        for name in ("0.09", "0", "-5", "91", "nan"):
            self.assertEqual(self.cases["spm/resolution-%s.spm" % name]["outcome"], "polar-error", name)

    def test_all_zero_transfer_function(self):
        zero = self.binary["files"]["tf-cases.bsf"]["cases"]["zero.tf"]
        self.assertAlmostEqual(zero["magnitude_db"], -758.596, places=3)

    def test_polar_size_in_an_entry(self):
        layout = self.cases["spm/grid-90.spm"]["layout"]
        self.assertEqual(layout["header"], 96)
        self.assertEqual(layout["polars"], [2372])


if __name__ == "__main__":
    OUT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(HERE, "generated")
    unittest.main(verbosity=1)
