#!/usr/bin/env python3
"""Writes the hardware component files and predefined-cluster files that the database tests read,
and beside each folder a JSON manifest of what a correct reader must report.

    make_hardware_files.py OUT [--sets NAME,NAME...] [--list]

writes OUT/<set>/ (the files) and OUT/<set>.json (the manifest) for every set named, or for all
sets. The output is the same, byte for byte, on every run: archives are assembled by hand with one
fixed time stamp (2020-01-02 03:04:06) on every entry, XML is serialised by our own writer with
attributes in the order given, and no random numbers or clocks are used.

How the formats were derived
- Archive: a zip file (stored and deflated entries) whose description is the entry "Main.xml".
  The archive writer is the one of tests/core/zip/make_zip_fixtures.py, which takes a forged
  uncompressed length per entry; a damaged archive is one parameter (a forged length, a cut
  offset, a renamed entry).
- Main.xml: the element names are the format's words (Root, Info, Mechanical, Connections,
  Options, Acoustical, Resources ...). The manifest is computed by a small reference reader in
  this script that applies the reading rules to the very element tree that is serialised: the
  first child whose tag matches ignoring case, exact attribute names, the whole text of an element
  (its own and its descendants'), the leading-number rule (sign, digits, point, exponent; no
  "nan"/"inf"), yes/no attributes (first non-blank character 1, t, T, y or Y). So a case variant
  in a tag or a blank before a keyword changes the manifest by the rules, not by hand.
- Binary entries are little-endian and unpadded: int32, float32, ver (0x10000000 + revision),
  str (int32 length then the bytes), vec3 (three float32), box (six float32). The builders below
  take a forced count or length where a damaged variant needs one; cut() truncates any entry.
  * SPM entry: header (with the two optional strings from revision 4 and a vec3 from revision
    6), header extensions 5 and 6, transformer, polar and transducer lists, then a BXF block.
    A polar carries seven tables of 28 band values, a level balloon of nθ·nφ·28 float32, from
    revision 5 16 skipped bytes, a delay flag and an optional delay balloon, from revision 6 a
    vec3 and an eighth table, after revision 6 a band mask. The grid is nθ = floor(180/r) + 1,
    nφ = floor(360/r) with r recomputed in double precision from the float32 resolution.
  * BXF block: int32 record count, records of an int32 kind and a body (0: none, 2: 64-byte
    face, 3/4/5: 11/27/12 skipped bytes, 1 and any other kind: stop).
  * Transfer function: int32 4097, int32 1, 4097 float64 real parts, 4097 float64 imaginary
    parts (65,560 bytes).
  * Beam EQ data files and views are XML or text entries named from the elements' path prefixes.
- Predefined-cluster files: XML documents with Info, Cluster and Composition.

Expected numbers (basis gains, grid sizes, radians, newtons, scale factors, sequence numbers,
face ids) are computed here from the values written, in double precision, from the float32 values
as they are stored.

The sets (`--list` prints them)
- reading-rules: base information edge cases of Main.xml, connections and options, loaded one by
  one in load_order (the option catalogue carries over, so a repeated component name shows).
- library: a joined library (line arrays with aliases and self-stacking connections, a sub with
  cardioid options, a point source with a hidden horn group, a grid, a strap, a pullback, a
  wedge, sliders named B, ab and b, a box without points, a ".BSF" file, a non-component file)
  with full-load data, and
  the catalogue answers (names in byte order, families, aliases, the two built-in amplifiers).
- full-load: one rule per file for data sets, views, factory filters, beams, HwcInfo, points,
  feet, bill of materials, controls, resolution, coverage and strap values.
- damaged: archives the scan refuses one by one (no, empty or lower-case Main.xml, not XML, a
  Cluster root, not a zip, truncated, nested too deep, longer than the text limit).
- costly: files of a few kB that cost a reader minutes or gigabytes unless it bounds its work (entity
  declarations in lower case, one picture named by 40 views, 3000 presets of one cut transfer
  function, 3000 Filter elements), each loaded beside a valid file.
- error-*: one folder per reader error that ends the scan, with its text.
- same-name, hostile-library: folders where the walk order decides, and loudspeakers whose SPM
  entries are hostile or fail the polar check.
- binary: SPM, BXF and transfer-function cases, one entry each, with the sizes of the formats.
- predefined: predefined-cluster files naming components of the library set.
- predefined-copies: flown predefined clusters of 2, 100, 300 and 1000 copies over the library set,
  and that set again with a line array whose assembly offset follows the bounds of its stack.
- auto-splay: a line-array cabinet with corner points, a hard-pin table of numeric splay names,
  near-field presets "-1" ... "-10" and one flat omnidirectional transducer; a grid taking 24 of
  them; a point source.
- bench-library (--param count=N), bench-loudspeaker: made only when named.

Manifests: <set>.json holds "files" (path -> record: valid_zip, base_info, full_load, cases,
refused ...), "load_order", and set-specific keys. Angles are radians, forces newtons, positions
bit values (Above 1, Below 2, Left 0x10, Right 0x20, Front 0x100, Back 0x200, All 0x333); null
means "left as the component had it". Option trees list every node in pre-order with its path.

How tests use it
- CTest runs tests/hardware/database/test_hardware_files.py, which runs this script twice and
  checks the bytes, the archives, the builder sizes and that every manifest agrees with the
  reference reader applied to the files as written (Main.xml parsed back from the archives).
- A C++ test runs `python3 <source>/tests/hardware/database/make_hardware_files.py <dir>
  --sets <names>` once per process (as the zip reader's tests do with their fixtures) and reads
  <dir>/<set>.json with the expected values.
- A later case is one call: add a function decorated with @file_set("name") that returns a
  FileSet, or add a file to an existing set with Component(...).add_to(set, path) or
  FileSet.raw(path, bytes, **record); the binary builders take the damage as a parameter.
"""

import argparse
import array
import functools
import importlib.util
import json
import math
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def _load_zip_writer():
    path = os.path.join(HERE, "..", "..", "core", "zip", "make_zip_fixtures.py")
    spec = importlib.util.spec_from_file_location("make_zip_fixtures", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


zipw = _load_zip_writer()

DEG = 0.017453292519943295
RAD_TO_DEG = 57.29577951308232
KGF = 9.80665
BANDS = 28
VERSION_BASE = 0x10000000
TEXT_LIMIT = 64 * 1024 * 1024
DEPTH_LIMIT = 256

POSITIONS = {"above": 0x1, "below": 0x2, "left": 0x10, "right": 0x20, "front": 0x100, "back": 0x200,
             "all": 0x333}
COMPONENT_TYPES = ["linearray", "sub", "pointsource", "topgrid", "pullback", "compressionstrap", "slider",
                   "groundstackwedge", "amp", "amprack", "quillbox"]


# ---------------------------------------------------------------------------------------------
# Binary builders
# ---------------------------------------------------------------------------------------------

def i32(value):
    """Signed 32-bit; values outside the range wrap, so a forced count of 0xFFFFFFFF is -1."""
    return struct.pack("<I", value & 0xFFFFFFFF)


def f32(value):
    return struct.pack("<f", value)


def f64(value):
    return struct.pack("<d", value)


def as_f32(value):
    """The double that a float32 field holding value widens to."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def ver(revision):
    return struct.pack("<I", VERSION_BASE + revision)


def str_(text, length=None):
    """str: int32 byte count, then the bytes. length forces the recorded count (damage)."""
    data = text.encode("utf-8") if isinstance(text, str) else text
    return i32(len(data) if length is None else length) + data


def vec3(v=(0.0, 0.0, 0.0)):
    return struct.pack("<3f", *v)


def box(lo=(0.0, 0.0, 0.0), hi=(0.0, 0.0, 0.0)):
    return struct.pack("<6f", *lo, *hi)


def floats(values):
    a = array.array("f", values)
    if sys.byteorder != "little":
        a.byteswap()
    return a.tobytes()


def cut(data, offset):
    """The first offset bytes of an entry (a negative offset cuts from the end)."""
    return data[:offset]


def counted(records, count=None):
    return i32(len(records) if count is None else count) + b"".join(records)


def grid(resolution_deg):
    """(nθ, nφ) for a polar whose float32 resolution field holds resolution_deg."""
    r = as_f32(resolution_deg)
    rdeg = (r * DEG) * RAD_TO_DEG
    if not rdeg > 0:
        return 0, 0
    return int(180.0 / rdeg) + 1, int(360.0 / rdeg)


def polar_valid(resolution_deg):
    r = as_f32(resolution_deg)
    rad = r * DEG
    n_theta, n_phi = grid(resolution_deg)
    return n_theta > 0 and n_phi > 0 and 0.0017453292519943296 <= rad <= 1.5707963267948966


def band_table(value=0.0):
    return [value] * BANDS if not isinstance(value, (list, tuple)) else list(value)


def polar(rev=7, name="", text3="", text4=("", ""), text5="", resolution=90.0, polar_id=0, label="",
          tables=None, level=0.0, delay_flag=0, delay=0.0, vector=(0.0, 0.0, 0.0), table8=None,
          mask=0xFFFFFFFF, balloon_values=None):
    """One polar record. tables: seven 28-value tables (default all zero, table 5 starts at 8 so
    the scale factor is 1). level and delay: a constant or a function (a, e, k) -> value.
    balloon_values forces how many values each balloon holds (damage)."""
    if tables is None:
        tables = [band_table() for _ in range(7)]
        tables[4] = band_table(8.0)
    out = ver(rev) + str_(name) + str_(text3)
    if rev >= 4:
        out += str_(text4[0]) + str_(text4[1])
    out += str_(text5) + f32(resolution) + box() + i32(0) + f32(0.0) + vec3() + i32(polar_id) + vec3()
    out += str_(label) + i32(0)
    for t in tables:
        out += floats(t)
    n_theta, n_phi = grid(resolution)
    if balloon_values is None:
        # A polar that fails the resolution check ends the reading before its balloons.
        balloon_values = n_theta * n_phi * BANDS if polar_valid(resolution) else 0
    n = balloon_values
    out += balloon(level, n_theta, n_phi, n)
    if rev >= 5:
        out += bytes(16) + i32(delay_flag)
        if delay_flag:
            out += balloon(delay, n_theta, n_phi, n)
    if rev >= 6:
        out += vec3(vector) + floats(band_table() if table8 is None else table8)
    if rev > 6:
        out += struct.pack("<I", mask & 0xFFFFFFFF)
    return out


def balloon(value, n_theta, n_phi, count):
    if not callable(value):
        return floats([value]) * count
    values = [value(a, e, k) for a in range(n_phi) for e in range(n_theta) for k in range(BANDS)]
    return floats(values[:count] + [0.0] * max(0, count - len(values)))


def transformer(rev=1, name="", kind=0, index=0):
    out = ver(rev) + str_(name) + i32(kind) + i32(index)
    if rev >= 1:
        out += i32(0) * 3
    return out


def transducer(name="", orientation=(0.0, 0.0, 0.0), position=(0.0, 0.0, 0.0), gain=1.0,
               transformer_index=0, polar_id=0):
    return i32(0) + str_(name) + vec3(orientation) + vec3(position) + f32(gain) + i32(transformer_index) + \
        i32(polar_id)


def spm_header(rev=7, name="", text3="", desc="", text5="", weight=0.0):
    out = ver(rev) + str_(name) + str_(text3)
    if rev >= 4:
        out += str_(desc) + str_(text5)
    out += box() + i32(0) + f32(weight) + vec3() + i32(0) + vec3() + i32(0)
    if rev >= 6:
        out += vec3()
    return out


def spm_ext5(flag=0, points1=(), points2=(), count1=None):
    if not flag:
        return i32(0)
    return i32(flag) + i32(0) + counted([vec3(p) for p in points1], count1) + counted([vec3(p) for p in points2])


def spm_ext6(flag=0, sizes=(0, 0, 0), values=None):
    """values: the grid values written (default: as many as a·b·c asks, when that fits 32 bits)."""
    if not flag:
        return i32(0)
    out = i32(flag) + i32(0) + f32(0.0) + b"".join(i32(s) for s in sizes) + i32(0)
    if values is None:
        product = wrap32(sizes[0] * sizes[1] * sizes[2])
        values = [0.0] * max(0, product)
    return out + floats(values)


def wrap32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def spm_entry(rev=7, header=None, transformers=(), polars=(), transducers=(), bxf=None, ext5=None, ext6=None,
              counts=(None, None, None)):
    out = spm_header(rev) if header is None else header
    if rev >= 5:
        out += spm_ext5() if ext5 is None else ext5
    if rev >= 6:
        out += spm_ext6() if ext6 is None else ext6
    out += counted(list(transformers), counts[0]) + counted(list(polars), counts[1])
    out += counted(list(transducers), counts[2])
    out += bxf_block([]) if bxf is None else bxf
    return out


def bxf_face(face_id, corners=((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0))):
    return i32(2) + i32(0) + i32(face_id) + b"".join(vec3(c) for c in corners) + i32(0) + i32(0)


BXF_SKIP = {3: 11, 4: 27, 5: 12}


def bxf_record(kind):
    """A record other than a face: kind 0 (empty), 3/4/5 (skipped body), 1 or any other (stop)."""
    return i32(kind) + bytes(BXF_SKIP.get(kind, 0))


def bxf_block(records, count=None):
    return counted(list(records), count)


TF_POINTS = 4097
TF_STEP = 24000.0 / 4096


def transfer_function(real=1.0, imag=0.0, points=TF_POINTS, second=1, values=TF_POINTS):
    """A transfer-function entry: real and imag are constants or functions of the point index."""
    def column(v):
        return b"".join(f64(v(k) if callable(v) else v) for k in range(values))
    return i32(points) + i32(second) + column(real) + column(imag)


# ---------------------------------------------------------------------------------------------
# XML tree, serialiser and the reference reader of the reading rules
# ---------------------------------------------------------------------------------------------

class E:
    """An element: tag, attributes in order, children (elements or text pieces)."""

    def __init__(self, tag, attrs=None, *children, text=None):
        self.tag = tag
        self.attrs = {k: str(v) for k, v in (attrs or {}).items()}
        self.children = []
        if text is not None:
            self.children.append(str(text))
        for c in children:
            self.add(c)

    def add(self, child):
        if child is None:
            return self
        if isinstance(child, (list, tuple)):
            for c in child:
                self.add(c)
        else:
            self.children.append(child if isinstance(child, E) else str(child))
        return self

    def elements(self):
        return [c for c in self.children if isinstance(c, E)]


def escape(text, quote=False):
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return text.replace('"', "&quot;") if quote else text


def serialise(element, indent=0):
    pad = "  " * indent
    attrs = "".join(' %s="%s"' % (k, escape(str(v), True)) for k, v in element.attrs.items())
    if not element.children:
        return "%s<%s%s/>\n" % (pad, element.tag, attrs)
    mixed = any(isinstance(c, str) for c in element.children)
    if mixed:
        # Text and elements are written without added white space, so the text a reader sees
        # is exactly the text of the tree.
        return "%s<%s%s>%s</%s>\n" % (pad, element.tag, attrs, inline(element.children), element.tag)
    inner = "".join(serialise(c, indent + 1) for c in element.children)
    return "%s<%s%s>\n%s%s</%s>\n" % (pad, element.tag, attrs, inner, pad, element.tag)


def inline(children):
    out = ""
    for c in children:
        if isinstance(c, str):
            out += escape(c)
        else:
            out += serialise(c).strip("\n").lstrip(" ")
    return out


def document(root):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + serialise(root)).encode("utf-8")


def child(element, name):
    if element is None:
        return None
    for c in element.elements():
        if c.tag.lower() == name.lower():
            return c
    return None


def each(element, name):
    """The first child of that name and every later sibling of the same name."""
    if element is None:
        return []
    return [c for c in element.elements() if c.tag.lower() == name.lower()]


def attr(element, name):
    return None if element is None else element.attrs.get(name)


def text(element):
    if element is None:
        return ""
    return "".join(c if isinstance(c, str) else text(c) for c in element.children)


def number(value):
    """Leading decimal number after leading white space; 0 when there is none."""
    m = re.match(r"\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)", value or "")
    return float(m.group(1)) if m else 0.0


def integer(value):
    m = re.match(r"\s*([+-]?\d+)", value or "")
    return int(m.group(1)) if m else 0


def yes_no(value, default):
    if value is None:
        return default
    value = value.lstrip()
    return bool(value) and value[0] in "1tTyY"


def word_true(value):
    return value is not None and value.lower() == "true"


def component_type(value):
    value = "".join(c.lower() if c.isascii() else c for c in value)
    return COMPONENT_TYPES.index(value) + 1 if value in COMPONENT_TYPES else 0


def build_path(chain):
    """Path prefix of the last element of chain (the elements from Root down to it)."""
    result = ""
    for element in chain:
        result += element.attrs.get("path", "")
        if result and not result.endswith("/"):
            result += "/"
    return result


# ---------------------------------------------------------------------------------------------
# Main.xml section builders
# ---------------------------------------------------------------------------------------------

def info(type_text, name, family="", desc="", aliases=None):
    el = E("Info", None, E("Type", text=type_text), E("Name", text=name), E("Family", text=family),
           E("Desc", text=desc))
    if aliases is not None:
        el.add(E("Aliases", None, [E("Alias", text=a) if a else E("Alias") for a in aliases]))
    return el


def offset_children(offset):
    """offset: dict of X, Y, Z, Roll, Pitch, Yaw and 'pivot' (dict X, Y, Z)."""
    out = []
    for key in ("Roll", "Pitch", "Yaw", "X", "Y", "Z"):
        if key in offset:
            out.append(E(key, text=offset[key]))
    if "pivot" in offset:
        out.append(E("PivotOffset", None, [E(k, text=v) for k, v in offset["pivot"].items()]))
    return out


def connection_option(name=None, position=None, friendly=None, offset=None, pick_override=None, masked=None,
                      point_overrides=None):
    attrs = {}
    if name is not None:
        attrs["name"] = name
    if position is not None:
        attrs["position"] = position
    if friendly is not None:
        attrs["friendlyname"] = friendly
    el = E("ConnectionOption", attrs, offset_children(offset or {}))
    if pick_override is not None:
        el.add(E("DefaultPickPointsOverride", text=pick_override) if pick_override else
               E("DefaultPickPointsOverride"))
    if masked is not None:
        el.add(E("MaskedPickPoints", None, [E("PickPoint", {} if n is None else {"name": n}) for n in masked]))
    if point_overrides is not None:
        el.add(E("ConnectionPointOverrides", None,
                 [E("ConnectionPoint", text=t) if t else E("ConnectionPoint") for t in point_overrides]))
    return el


def connection(name, position, conn_id="", friendly=None, yaw=None, roll=None, pitch=None, xyz=None,
               can_splay=None, required=None, default=None, allowed=None):
    name_el = E("Name", {} if friendly is None else {"friendlyname": friendly}, text=name)
    el = E("Connection", None, E("Id", text=conn_id), name_el, E("Position", text=position))
    for key, value in (("Yaw", yaw), ("Roll", roll), ("Pitch", pitch)):
        if value is not None:
            el.add(E(key, text=value))
    for key, value in zip(("X", "Y", "Z"), xyz or ()):
        el.add(E(key, text=value))
    if can_splay is not None:
        el.add(E("CanSplay", text=can_splay) if can_splay else E("CanSplay"))
    if required is not None or default is not None:
        el.add(E("ConnectionOptionRequired", {} if default is None else {"default": default},
                 text=required if required else None))
    if allowed is not None:
        el.add(E("AllowedConnectionOptions", None, allowed))
    return el


def option_group(name=None, datatype=None, default=None, required=None, hide=None, children=(), attrs=None):
    a = {}
    for key, value in (("name", name), ("datatype", datatype), ("default", default), ("required", required),
                       ("hideApi", hide)):
        if value is not None:
            a[key] = value
    a.update(attrs or {})
    return E("OptionGroup", a, list(children))


def option(name, body=(), dependencies=None):
    el = E("Option", {"name": name} if name is not None else {}, list(body))
    if dependencies is not None:
        el.add(E("Dependencies", None, [E("Dependency", None, [E("Option", d) for d in dep]) for dep in dependencies]))
    return el


def spm_option(name, spm):
    return option(name, [E("SPM", text=spm)])


def standard_options(spm_names, default, extra_groups=()):
    """hardware/spmfile with one option per data set, plus extra top-level or hardware groups."""
    hardware = option_group("hardware", children=[
        option_group("spmfile", "spmfile", default, children=[spm_option(n, n) for n in spm_names])])
    return E("Options", None, hardware, list(extra_groups))


# ---------------------------------------------------------------------------------------------
# Reference reader: base information (identity, connections, options)
# ---------------------------------------------------------------------------------------------

class ReaderError(Exception):
    pass


def read_info(root, info_el):
    aliases_el = child(info_el, "Aliases")
    return {
        "type": component_type(text(child(info_el, "Type"))),
        "name": text(child(info_el, "Name")),
        "family": text(child(info_el, "Family")),
        "description": text(child(info_el, "Desc")),
        "version": number(attr(root, "version")) if attr(root, "version") is not None else 0.0,
        "aliases": [text(a) for a in each(aliases_el, "Alias")],
    }


def read_offset(el):
    keys = ("Roll", "Pitch", "Yaw", "X", "Y", "Z")
    pivot = child(el, "PivotOffset")
    present = any(child(el, k) is not None for k in keys) or any(child(pivot, k) is not None for k in "XYZ")
    if not present:
        return None
    return {"location": [number(text(child(el, k))) for k in "XYZ"],
            "orientation": [number(text(child(el, k))) * DEG for k in ("Roll", "Pitch", "Yaw")],
            "pivot": [number(text(child(pivot, k))) for k in "XYZ"]}


def read_option_body(el):
    body = {}
    friendly = attr(el, "friendlyname")
    body["friendly_name"] = friendly if friendly else None
    body["offset"] = read_offset(el)
    override = child(el, "DefaultPickPointsOverride")
    pieces = text(override).split(",") if override is not None and text(override) else []
    body["default_pick_points_override"] = pieces
    body["masked_pick_points"] = [attr(p, "name") for p in each(child(el, "MaskedPickPoints"), "PickPoint")
                                  if attr(p, "name")]
    body["connection_point_overrides"] = [text(p) for p in each(child(el, "ConnectionPointOverrides"),
                                                                 "ConnectionPoint")]
    return body


def position_of(word):
    return POSITIONS.get((word or "").lower(), 0)


def read_connection_options(el):
    out = []
    for o in each(el, "ConnectionOption"):
        d = {"name": attr(o, "name") or "", "position": position_of(attr(o, "position"))}
        d.update(read_option_body(o))
        out.append(d)
    return out


def read_connections(el, defined):
    """Returns the connections; appends to defined. Raises ReaderError with the two fixed texts."""
    result = []
    for c in each(el, "Connection"):
        name_el = child(c, "Name")
        conn_id = text(child(c, "Id")).strip()
        name = text(name_el).strip()
        friendly = attr(name_el, "friendlyname")
        word = text(child(c, "Position")).strip().lower()
        if word not in POSITIONS or word == "all":
            continue
        if not name:
            continue
        position = POSITIONS[word]
        yaw, roll, pitch = (number(text(child(c, k))) * DEG for k in ("Yaw", "Roll", "Pitch"))
        if abs(yaw) > math.pi or abs(roll) > math.pi or abs(pitch) > math.pi / 2:
            break
        splay_text = text(child(c, "CanSplay"))
        required_el = child(c, "ConnectionOptionRequired")
        default = attr(required_el, "default") if required_el is not None else None
        required = required_el is not None and text(required_el).lower() == "true"
        allowed = []
        created = []
        for o in each(child(c, "AllowedConnectionOptions"), "ConnectionOption"):
            oname = attr(o, "name")
            if oname is None:
                raise ReaderError("A Connection Option must have a name.")
            if oname == "":
                raise ReaderError("A Connection Option must have name that is not empty.")
            parent = next((i for i, d in enumerate(defined) if d["name"] == oname and d["position"] & position),
                          None)
            if parent is None:
                defined_new = {"name": oname, "position": position, "friendly_name": None, "offset": None,
                               "default_pick_points_override": [], "masked_pick_points": [],
                               "connection_point_overrides": []}
                created.append(defined_new)
                parent = len(defined) + len(created) - 1
            # An allowed option reports what its getters give: its parent's name and position, and
            # its parent's friendly name, offset and lists where its own element has none.
            parent_option = (defined + created)[parent]
            a = {"parent": parent, "name": oname, "position": parent_option["position"]}
            a.update(read_option_body(o))
            for key in ("friendly_name", "offset", "default_pick_points_override", "masked_pick_points",
                        "connection_point_overrides"):
                if not a[key]:
                    a[key] = parent_option[key]
            a["is_default"] = default is not None and oname == default
            allowed.append(a)
        defined.extend(created)
        result.append({
            "id": conn_id, "name": name, "position": position,
            "location": [number(text(child(c, k))) for k in "XYZ"],
            "orientation": [roll, pitch, yaw],
            "can_splay": True if splay_text == "" else splay_text.lower() == "true",
            "required": required, "default_option": default, "friendly_name": friendly,
            "allowed_options": allowed,
        })
    return result


OPTION_TYPES = {"assemblyorientation", "cardioidorientation", "clusterconfig", "spmfile", "horncert"}


def parse_option_ok(datatype, el):
    if datatype == "spmfile":
        spm = child(el, "SPM")
        return spm is not None and text(spm) != ""
    if datatype == "horncert":
        return child(el, "VerticalAngle") is not None or child(el, "HorizontalAngle") is not None
    return True


class OptionNode:
    def __init__(self, name, datatype="", required=False, default="", hidden=False):
        self.name = name.lower()
        self.datatype = datatype.lower()
        self.required = required
        self.default = default.lower()
        self.hidden = hidden
        self.is_default = False
        self.children = []
        self.parent = None
        self.dependencies = []
        self.catalogue = False

    def add(self, node):
        if any(c.name == node.name for c in self.children):
            return False
        node.parent = self
        node.required = node.required or self.required
        node.hidden = node.hidden or self.hidden
        # Two empty names are equal, so an unnamed child is the default of a group without one;
        # a child that does not match keeps what it had.
        node.is_default = node.is_default or node.name == self.default
        self.children.append(node)
        return True

    def path(self):
        """From the component root down (the catalogue's unnamed root is not part of it); unnamed
        options give no segment."""
        names = []
        node = self
        while node is not None and not node.catalogue:
            if node.name:
                names.append(node.name)
            node = node.parent
        return "/".join(reversed(names))

    def find(self, path):
        node = self
        for segment in path.lower().split("/"):
            node = next((c for c in node.children if c.name == segment), None)
            if node is None:
                return None
        return node

    def walk(self):
        for c in self.children:
            yield c
            yield from c.walk()


def dependency_key(dep):
    return tuple((e["path"].lower(), e["name"].lower()) for e in dep)


def read_option_groups(el, parent, component_name, notes):
    result = False
    for g in each(el, "OptionGroup"):
        node = OptionNode(attr(g, "name") or "", attr(g, "datatype") or "", yes_no(attr(g, "required"), False),
                          attr(g, "default") or "", yes_no(attr(g, "hideApi"), False))
        options = each(g, "Option")
        if node.datatype not in OPTION_TYPES and options:
            # No builder for this type: the group keeps its node, none of its options.
            notes.append("no builder for datatype '%s'; its options are dropped" % node.datatype)
            options = []
        for x in options:
            if not parse_option_ok(node.datatype, x):
                continue
            leaf = OptionNode(attr(x, "name") or "", node.datatype)
            for d in each(child(x, "Dependencies"), "Dependency"):
                elements = [{"component": component_name, "path": attr(y, "path"), "name": attr(y, "name"),
                             "isActive": yes_no(attr(y, "isActive"), True)}
                            for y in each(d, "Option") if attr(y, "path") is not None and attr(y, "name") is not None]
                if elements and not any(dependency_key(held) == dependency_key(elements)
                                        and same_dependency(held, elements) for held in leaf.dependencies):
                    leaf.dependencies.append(elements)
            node.add(leaf)
        read_option_groups(g, node, component_name, notes)
        if node.default and not any(c.name == node.default for c in node.children):
            notes.append("The given default option name, '%s' is not defined for BSF '%s'." % (node.default,
                                                                                             component_name))
        result = parent.add(node)
    return result


def same_dependency(a, b):
    """Equality of two dependencies: same size, every element of a matched in b (case ignored)."""
    if len(a) != len(b):
        return False
    keys_b = {(e["component"].lower(), e["path"].lower(), e["name"].lower()) for e in b}
    return all((e["component"].lower(), e["path"].lower(), e["name"].lower()) in keys_b for e in a)


class Catalogue:
    """The option factory's catalogue: one tree per component name (key ignoring case)."""

    def __init__(self):
        self.root = OptionNode("")
        self.root.catalogue = True

    def read_options(self, options_el, component_name, notes):
        tree = OptionNode(component_name)
        if not read_option_groups(options_el, tree, component_name, notes):
            return None, None
        registered = self.root.add(tree)
        if not registered:
            notes.append("component name already in the catalogue: defaults come from the first tree")
        return tree, registered

    def lookup(self, path):
        return self.root.find(path)


def option_manifest(tree, catalogue):
    if tree is None:
        return {"tree": None, "default_paths": [], "active": [], "ready": False}
    nodes = []
    for n in tree.walk():
        nodes.append({"path": n.path(), "datatype": n.datatype, "required": n.required, "hidden": n.hidden,
                      "default_name": n.default, "is_default": n.is_default, "leaf": not n.children,
                      "dependencies": [[{"path": e["path"], "name": e["name"], "isActive": e["isActive"]}
                                        for e in d] for d in n.dependencies]})
    defaults = [n.path() + "/" + n.default for n in [tree] + list(tree.walk()) if n.default]
    active, pending = [], []
    if tree.children:
        for p in defaults:
            node = catalogue.lookup(p)
            if node is None:
                continue
            (pending if node.dependencies else active).append(p)
    return {"tree": nodes, "default_paths": defaults, "active": active,
            "active_pending_dependencies": pending, "ready": bool(active)}


def read_base_info(root, catalogue):
    """What a base-info loader reports for a parsed Main.xml (root is the document element)."""
    result = {"component": True, "notes": []}
    if root is None or root.tag.lower() != "root":
        return {"component": False}
    result.update(read_info(root, child(root, "Info")) if child(root, "Info") is not None else
                  {"type": 0, "name": "", "family": "", "description": "",
                   "version": read_info(root, None)["version"], "aliases": []})
    mechanical = child(root, "Mechanical")
    defined = read_connection_options(child(mechanical, "ConnectionOptions")) \
        if child(mechanical, "ConnectionOptions") is not None else []
    try:
        connections = read_connections(child(mechanical, "Connections"), defined) \
            if child(mechanical, "Connections") is not None else []
    except ReaderError as error:
        return {"component": False, "error": str(error)}
    result["connection_options"] = defined
    result["connections"] = connections
    options_el = child(root, "Options")
    tree = None
    if options_el is not None:
        tree, registered = catalogue.read_options(options_el, result["name"], result["notes"])
    result["options"] = option_manifest(tree, catalogue)
    return result


# ---------------------------------------------------------------------------------------------
# Reference reader: full-load sections that the manifests describe
# ---------------------------------------------------------------------------------------------

def read_views(root, archive_entries):
    """The views a full load adds. A loudspeaker's entry prefix starts at Root, an accessory's or a
    strap's at Resources (a path on Root counts for loudspeakers only)."""
    resources = child(root, "Resources")
    views = child(resources, "Views")
    if views is None:
        return []
    speaker = component_type(text(child(child(root, "Info"), "Type"))) in (1, 2, 3)
    prefix = build_path(([root] if speaker else []) + [resources, views]).strip()
    out = []
    for v in each(views, "View"):
        if child(v, "Position") is None or child(v, "Name") is None or not prefix:
            continue
        sides, entry, ok = 0, None, True
        for c in v.elements():
            if len(c.children) != 1 or not isinstance(c.children[0], str) or c.tag not in ("Position", "Name"):
                ok = False
                break
            if c.tag == "Position":
                sides |= {k: b for k, b in POSITIONS.items() if k != "all"}.get(c.children[0].strip().lower(), 0)
            elif entry is not None:
                ok = False
                break
            else:
                entry = prefix + c.children[0].strip()
        data = archive_entries.get(entry) if ok else None
        if not ok or not data or not sides or (b"\0" in data[:-1]):
            continue
        out.append({"entry": entry, "sides": sides, "data": data.split(b"\0")[0].decode("utf-8")})
    return out


def read_presets(root, archive_entries):
    """The filed factory presets in document order with their sequence numbers."""
    ff = child(child(root, "Acoustical"), "FactoryFilters")
    if ff is None:
        return []
    prefix = build_path([root, child(root, "Acoustical"), ff])
    scopes = {"system": 0, "cluster": 1, "loudspeaker": 2, "ampchannel": 3}
    out, sequence = [], 0
    for s in each(child(ff, "Scopes"), "Scope"):
        scope = scopes.get((attr(s, "name") or "").strip().lower(), -1)
        for f in each(child(s, "Filters"), "Filter"):
            for p in each(child(f, "Presets"), "Preset"):
                if scope < 0:
                    continue
                entry = prefix + (attr(p, "transferFnFile") or "").strip()
                data = archive_entries.get(entry)
                if not data:
                    continue
                # An integer the entry cannot deliver in full reads as 0.
                head = tuple(struct.unpack_from("<i", data, at)[0] if len(data) >= at + 4 else 0 for at in (0, 4))
                if head != (4097, 1):
                    continue
                lo = integer(attr(p, "minsize")) if attr(p, "minsize") is not None else -1
                size_range = None
                if attr(p, "maxsize") is not None and integer(attr(p, "maxsize")) >= 0:
                    small, large = sorted((lo, integer(attr(p, "maxsize"))))
                    if small > 0:
                        size_range = [small, large]

                def value(tag, default):
                    el = child(p, tag)
                    return text(el) if el is not None else default
                gain_db = min(60.0, max(-60.0, 20 * math.log10(abs(number(value("Gain", "1.0"))))
                                        if number(value("Gain", "1.0")) != 0 else -60.0))
                out.append({
                    "sequence": sequence, "scope": scope, "type": (attr(f, "name") or "").strip(),
                    "name": (attr(p, "name") or "").strip(), "entry": entry,
                    "default": word_true(attr(p, "default")), "cardioid": word_true(attr(p, "isCardioid")),
                    "cardioid_toggle": attr(p, "cardioidToggleFilterName") or "",
                    "size_range": size_range, "gain": 10 ** (gain_db / 20),
                    "delay": min(10.0, max(0.0, number(value("Delay", "0.0")))),
                    "polarity_inverted": integer(value("PolarityInvert", "0")) != 0,
                    "miv": number(value("MIV", "1.0")), "amp_gain_db": number(value("AmpGaindB", "0.0")),
                })
                sequence += 1
    return out


FORCE_TYPES = {"RCN": 0, "RDK": 1, "BoltCircle": 2}
SPLAY_MODES = {"hardpin": 1, "groundstack": 2}


def present_number(el, name):
    c = child(el, name)
    return None if c is None else number(text(c))


def read_hwc_info(h):
    """What readHwcInfo stores; None where the component keeps what it had."""
    out = {}
    weight = present_number(h, "Weight")
    out["weight"] = weight if weight is not None and weight >= 0 else None
    lone = child(h, "CanProvideLonePickPoint")
    out["can_provide_lone_pick_point"] = True if lone is not None and text(lone).lower() == "true" else None
    cog = child(h, "CenterOfGravity")
    out["center_of_gravity"] = None if cog is None else [number(text(child(cog, k))) for k in "XYZ"]
    out["depth"] = present_number(h, "Depth")
    force = child(h, "ForceCalcType")
    out["force_calc_type"] = FORCE_TYPES.get(text(force), 1) if force is not None else 1
    picks = child(h, "DefaultPickpoints")
    out["default_pick_points"] = None if picks is None else (text(picks).split(",") if text(picks) else [])
    flown = {"maxUniqueCount": 1, "maxTotalCount": 1, "maxCoverage": 260 * DEG, "minPitchLimit": -145 * DEG,
             "maxPitchLimit": 45 * DEG, "secondMinPitchLimit": -145 * DEG, "secondMaxPitchLimit": 45 * DEG}
    for key, tag, scale in (("maxTotalCount", "MaxTotal", None), ("maxCoverage", "MaxCoverage", DEG),
                            ("maxUniqueCount", "MaxUnique", None), ("minPitchLimit", "MinPitchLimit", DEG),
                            ("maxPitchLimit", "MaxPitchLimit", DEG)):
        c = child(h, tag)
        if c is not None:
            flown[key] = integer(text(c)) * scale if scale else integer(text(c))
    overrides = {}
    for p in each(child(h, "MaxSpeakerCountOverride"), "PickPoint"):
        if not attr(p, "Category") or not attr(p, "name"):
            break
        overrides[(attr(p, "Category"), attr(p, "name"))] = integer(text(p))
    flown["speakerCountOverrides"] = [[c, n, v] for (c, n), v in sorted(overrides.items())]
    out["flown"] = flown
    ground = {"maxTipAngleForward": 10 * DEG, "maxTipAngleBackward": 10 * DEG, "maxTipAngleLeft": 10 * DEG,
              "maxTipAngleRight": 10 * DEG, "groundstackPitchMax": 0.0, "groundstackPitchMin": 0.0,
              "groundstackPitches": [], "maxStack": 1}
    tip = child(h, "MaxTipAngle")
    if tip is not None and text(tip):
        angles = [number(p) * DEG for p in text(tip).split(",")]
        angles = angles if len(angles) == 4 else [angles[0]] * 4
        for key, value in zip(("maxTipAngleForward", "maxTipAngleBackward", "maxTipAngleLeft", "maxTipAngleRight"),
                              angles):
            ground[key] = value
    if child(h, "MaxStack") is not None:
        ground["maxStack"] = integer(text(child(h, "MaxStack")))
    for key, tag in (("groundstackPitchMin", "GroundstackPitchMin"), ("groundstackPitchMax", "GroundstackPitchMax")):
        if child(h, tag) is not None:
            ground[key] = number(text(child(h, tag))) * DEG
    pitches = {}
    for p in each(child(h, "GroundstackPitch"), "Pitch"):
        pitches[attr(p, "name") or ""] = number(attr(p, "value") or "0") * DEG
    ground["groundstackPitches"] = sorted([n, v] for n, v in pitches.items())
    out["groundstack"] = ground
    out["dual_opt_max_inner_yaw"] = present_number(h, "DualOptMaxInnerYaw")
    modes_el = child(h, "SplayModes")
    if modes_el is None:
        out["splay_options"] = None
    else:
        maps = [{}, {}, {}]
        for m in each(modes_el, "SplayMode"):
            index = SPLAY_MODES.get((attr(m, "name") or "").lower(), 0)
            for sp in each(m, "Splay"):
                maps[index][attr(sp, "name") or ""] = number(attr(sp, "value") or "0") * DEG
        out["splay_options"] = [sorted([n, v] for n, v in m.items()) for m in maps]
    return out


def read_points(mechanical):
    out = {}
    full, default = {}, {}
    for p in each(child(mechanical, "ConnectionPoints"), "ConnectionPoint"):
        position = POSITIONS.get(text(child(p, "Position")).lower(), 0)
        if bin(position).count("1") != 1:
            continue
        name = text(child(p, "Name"))
        value = {"location": [number(text(child(p, k))) for k in "XYZ"], "wll": number(text(child(p, "WLL"))) * KGF}
        full.setdefault((position, name), value)
        if yes_no(attr(p, "default"), True):
            default.setdefault((position, name), value)
    if child(mechanical, "ConnectionPoints") is not None:
        out["connection_points"] = [[pos, n, v] for (pos, n), v in sorted(full.items())]
        out["default_connection_points"] = [[pos, n, v] for (pos, n), v in sorted(default.items())]
    if child(mechanical, "CornerPoints") is not None:
        corners = {}
        for p in each(child(mechanical, "CornerPoints"), "CornerPoint"):
            name = text(child(p, "Name"))
            if name in ("UpperRear", "LowerRear", "UpperFront", "LowerFront"):
                corners[name] = [number(text(child(p, k))) for k in "XYZ"]
        out["corner_points"] = sorted([n, v] for n, v in corners.items())
    if child(mechanical, "PickPoints") is not None:
        picks = {}
        for p in each(child(mechanical, "PickPoints"), "PickPoint"):
            picks[text(child(p, "Name"))] = {"category": text(child(p, "Category")),
                                              "location": [number(text(child(p, k))) for k in "XYZ"],
                                              "wll": number(text(child(p, "WLL"))) * KGF}
        out["pick_points"] = sorted([n, v] for n, v in picks.items())
    if child(mechanical, "Feet") is not None:
        feet = {}
        for f in each(child(mechanical, "Feet"), "Foot"):
            name = text(child(f, "Name"))
            if name in ("Front", "Rear"):
                feet[name] = {"location": [number(text(child(f, k))) for k in "XYZ"],
                              "width": number(text(child(f, "Width")))}
        out["feet"] = feet
    return out


def read_mechanical(root):
    mechanical = child(root, "Mechanical")
    if mechanical is None:
        return None
    out = {"hwc_info": read_hwc_info(child(mechanical, "HwcInfo")) if child(mechanical, "HwcInfo") is not None
           else None}
    out.update(read_points(mechanical))
    return out


BEAM_ALGORITHMS = {"symmetricalspreadsteer": 1, "asymmetricalsteer": 2, "asymmetricalspiral": 3}


def spread_table(root):
    out = {}
    for key, tag in (("on", "ShadingOn"), ("off", "ShadingOff")):
        rows = {}
        for m in each(child(root, tag), "Modules"):
            count = integer(attr(m, "count") if attr(m, "count") is not None else "1")
            for a in each(m, "Angle"):
                rows[(count, float(integer(attr(a, "deg") or "0")))] = [
                    number(text(child(a, k)).strip()) for k in ("LowCutFreq", "Tilt", "BoostOrCut")]
        out[key] = [list(k) + v for k, v in sorted(rows.items())]
    return out


def read_beams(root, archive_entries):
    """maximum beams, the sorted algorithm list and each algorithm's table (None: empty pointer)."""
    beams = child(child(root, "Acoustical"), "Beams")
    if beams is None:
        return None
    out = {"max_beams": integer(text(child(beams, "MaxBeams")).strip() or "0")}
    algorithms_el = child(beams, "Algorithms")
    if algorithms_el is None:
        out["algorithms_unchanged"] = True
        return out
    algorithms, tables = [], {}
    for a in each(algorithms_el, "Algorithm"):
        value = BEAM_ALGORITHMS.get(text(child(a, "Name")).strip().lower())
        if value is not None:
            algorithms.append(value)
        eq = child(a, "EQData")
        data_file = child(eq, "DataFile")
        if eq is None or data_file is None or value not in (1, 3):
            continue
        chain = [root, child(root, "Acoustical"), beams, algorithms_el, a, eq]
        data = archive_entries.get(build_path(chain) + text(data_file))
        table = None
        if data:
            parsed = parse_xml(data)
            if parsed is not None and parsed.tag.lower() == "root":
                table = {"kind": "spread", "rows": spread_table(parsed)} if value == 1 else \
                    {"kind": "spiral", "rows": spiral_table(parsed)}
        tables.setdefault(str(value), table)
    out["algorithms"] = sorted(algorithms)
    out["tables"] = tables
    return out


def parse_xml(data):
    """Our element tree from XML bytes (up to the first zero byte), white-space-only text dropped;
    None when not well-formed, nested deeper than the limit or longer than the text limit."""
    import io
    import xml.etree.ElementTree as ElementTree
    text_bytes = data.split(b"\0")[0]
    if len(data) > TEXT_LIMIT:
        return None
    try:
        depth = 0
        for event, _ in ElementTree.iterparse(io.BytesIO(text_bytes), events=("start", "end")):
            depth += 1 if event == "start" else -1
            if depth > DEPTH_LIMIT:
                return None
        parsed = ElementTree.fromstring(text_bytes)
    except ElementTree.ParseError:
        return None

    def convert(node):
        el = E(node.tag, node.attrib)
        if node.text and node.text.strip():
            el.add(node.text)
        for c in node:
            el.add(convert(c))
            if c.tail and c.tail.strip():
                el.add(c.tail)
        return el
    return convert(parsed)


def spiral_table(root):
    table = []
    for m in each(root, "Modules"):
        count = integer(attr(m, "count") if attr(m, "count") is not None else "1")
        for ia in each(m, "IncidentAngle"):
            for oa in each(ia, "OpenAngle"):
                for d in each(oa, "Distance"):
                    key = [count, float(integer(text(ia))), float(integer(text(oa))),
                           float(integer(attr(d, "meter") or "0"))]
                    values = [number(text(child(d, k)).strip() or "0") for k in ("LowCutFreq", "Tilt", "BoostOrCut")]
                    table = [row for row in table if row[:4] != key] + [key + values]
    return sorted(table)


# ---------------------------------------------------------------------------------------------
# SPM expectations
# ---------------------------------------------------------------------------------------------

VOLTAGES = {0: 0, 1: 25, 2: 70, 3: 100}


def polar_expectation(rev, resolution, tables, level, delay_flag, delay, mask, polar_id, name, label,
                      samples=((0, 0, 0),)):
    n_theta, n_phi = grid(resolution)
    if not polar_valid(resolution):
        return {"error": "Invalid arguments Polar::ctor"}
    t4 = [as_f32(v) for v in tables[3]]
    derived = 0xF0000000 | sum(1 << k for k in range(BANDS) if t4[k] > 0.0)
    z = as_f32(tables[4][0])
    scale = math.sqrt(8.0 / z) if z > 0 else 0.0
    gains = []
    for a, e, k in samples:
        lvl = as_f32(level(a, e, k) if callable(level) else level)
        on_axis = 2e-5 * math.exp(as_f32(tables[1][k]) * 0.11512925464970229)
        t = as_f32(delay(a, e, k) if callable(delay) else delay) if rev >= 5 and delay_flag else 0.0
        gains.append({"phi": a, "theta": e, "band": k, "gain": 10 ** (-lvl / 20) * on_axis, "time": t})
    return {"id": polar_id, "name": name, "label": label, "resolution": as_f32(resolution) * DEG,
            "n_theta": n_theta, "n_phi": n_phi, "values_per_balloon": n_theta * n_phi * BANDS,
            "mask": mask & 0xFFFFFFFF if rev > 6 else derived, "scale": scale, "samples": gains}


class Polar:
    """Parameters of one polar record; bytes() writes it, expect() tells what a reader stores."""

    def __init__(self, rev=7, resolution=90.0, polar_id=0, name="", label="", tables=None, level=0.0,
                 delay_flag=0, delay=0.0, mask=0xFFFFFFFF, samples=((0, 0, 0),), **damage):
        self.rev, self.resolution, self.polar_id, self.name, self.label = rev, resolution, polar_id, name, label
        if tables is None:
            tables = [band_table() for _ in range(7)]
            tables[4] = band_table(8.0)
        self.tables, self.level, self.delay_flag, self.delay, self.mask = tables, level, delay_flag, delay, mask
        self.samples, self.damage = samples, damage

    def bytes(self):
        return polar(self.rev, self.name, resolution=self.resolution, polar_id=self.polar_id, label=self.label,
                     tables=self.tables, level=self.level, delay_flag=self.delay_flag, delay=self.delay,
                     mask=self.mask, **self.damage)

    def expect(self):
        return polar_expectation(self.rev, self.resolution, self.tables, self.level, self.delay_flag, self.delay,
                                 self.mask, self.polar_id, self.name, self.label, self.samples)


def spm_case(rev=7, name="", desc="", weight=0.0, transformers=((1, "amp", 0, 0),), polars=None,
             transducers=(("hf", 0, 0),), faces=(), ext5=None, ext6=None):
    """An SPM entry and what readSPM reports. transformers: (rev, name, kind, index);
    transducers: (name, transformer index, polar id)."""
    polars = [Polar()] if polars is None else polars
    header = spm_header(rev, name, desc=desc, weight=weight)
    extensions = ((spm_ext5() if ext5 is None else ext5) if rev >= 5 else b"") + \
        ((spm_ext6() if ext6 is None else ext6) if rev >= 6 else b"")
    records = ([transformer(*t) for t in transformers], [p.bytes() for p in polars],
               [transducer(n, transformer_index=ti, polar_id=pi) for n, ti, pi in transducers])
    bxf = bxf_block([bxf_face(f) for f in faces])
    data = spm_entry(rev, header, *records, bxf, ext5=ext5, ext6=ext6)
    layout = {"header": len(header), "extensions": len(extensions),
              "transformers": 4 + sum(map(len, records[0])), "polars": [len(p) for p in records[1]],
              "transducers": 4 + sum(map(len, records[2])), "bxf": len(bxf), "total": len(data)}
    expected_polars = [p.expect() for p in polars]
    error = next((p["error"] for p in expected_polars if "error" in p), None)
    expect = {"error": error} if error else {
        "name": name, "description": desc if rev >= 4 else "", "weight": as_f32(weight) if weight >= 0 else None,
        "transformers": [{"name": t[1], "line_voltage": VOLTAGES.get(t[2], -1), "index": t[3]}
                         for t in transformers],
        "polars": expected_polars,
        "transducers": [{"name": n, "sequence": i, "transformer_index": ti, "polar_id": pi,
                         "linked": any(p.polar_id == pi for p in polars) and any(t[3] == ti for t in transformers)}
                        for i, (n, ti, pi) in enumerate(transducers)],
        "empty_data_set": not (transformers and polars and transducers),
        "faces": list(faces),
    }
    expect["layout"] = layout
    return data, expect


# ---------------------------------------------------------------------------------------------
# Archives and file sets
# ---------------------------------------------------------------------------------------------

def bsf(entries, main_name="Main.xml", deflate=True, forged=None):
    """A component archive. entries: list of (name, bytes) with Main.xml first (its bytes, or an
    E tree). forged: {entry name: recorded uncompressed length}."""
    forged = forged or {}
    out = []
    for name, data in entries:
        if isinstance(data, E):
            data = document(data)
        if name == "Main.xml":
            name = main_name
        method = zipw.DEFLATED if deflate and len(data) > 64 else zipw.STORED
        out.append(zipw.entry(name, data, method, declared_size=forged.get(name)))
    return zipw.archive(out)


class FileSet:
    def __init__(self, description):
        self.files = {}
        self.manifest = {"description": description, "files": {}}
        self.catalogue = Catalogue()

    def component(self, path, root, extra=(), load=True, **expect):
        """Adds a component archive whose Main.xml is root; the manifest entry is what the
        base-info loader reports (read in the order of the calls), plus full-load facts."""
        entries = [("Main.xml", root)] + list(extra)
        self.files[path] = bsf(entries)
        record = {"valid_zip": True}
        if load:
            record["base_info"] = read_base_info(root, self.catalogue)
            self.manifest.setdefault("load_order", []).append(path)
        record.update(expect)
        self.manifest["files"][path] = record
        return record

    def raw(self, path, data, **record):
        self.files[path] = data
        self.manifest["files"][path] = record

    def write(self, out, name):
        folder = os.path.join(out, name)
        for path, data in sorted(self.files.items()):
            full = os.path.join(folder, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(self.manifest, f, indent=1, sort_keys=True, ensure_ascii=False, allow_nan=False)
            f.write("\n")


SETS = {}
ON_REQUEST = set()
PARAMS = {}


def file_set(name, on_request=False):
    """Registers a set. A set made on request only is left out when no set is named (the
    benchmark libraries, which are large)."""
    def register(function):
        SETS[name] = function
        if on_request:
            ON_REQUEST.add(name)
        return function
    return register


def param(name, default):
    """A set parameter given on the command line as --param name=value (an integer)."""
    return int(PARAMS.get(name, default))


def root_of(*sections, version="1.0", tag="Root", path=None):
    attrs = {"version": version} if version is not None else {}
    if path is not None:
        attrs["path"] = path
    return E(tag, attrs, list(sections))


def element_table(root, describe):
    """describe(chain, element) for every element below Root but Info's subtree, keyed by the
    tags that lead to it ("Resources/Views"); Root itself is ""."""
    out = []

    def visit(chain):
        el = chain[-1]
        out.append(dict(describe(chain, el), element="/".join(e.tag for e in chain[1:])))
        for c in el.elements():
            if c.tag != "Info" and child(el, c.tag) is c:
                visit(chain + [c])
    visit([root])
    return out


# ---------------------------------------------------------------------------------------------
# Set: reading rules of Main.xml, connections and options (base information)
# ---------------------------------------------------------------------------------------------

def simple(name, type_text="topgrid", family="Rules", *sections, **kw):
    return root_of(info(type_text, name, family), *sections, **kw)


@file_set("reading-rules")
def reading_rules():
    s = FileSet("Base information edge cases; each file is loaded on its own, in the order listed "
                "under load_order (the catalogue of options carries over between loads in that order).")
    s.manifest["note"] = ("options: tree lists every node in pre-order with its path from the component root; "
                          "default_paths are in that order; active holds the defaults that resolve in the "
                          "catalogue and have no dependencies; active_pending_dependencies those whose "
                          "activation depends on their dependencies holding.")
    add = s.component

    # Tags in any case; attributes only under their exact name.
    add("tag-case.bsf", E("root", {"Version": "7"}, E("INFO", None, E("type", text="LineArray"),
                                                        E("NAME", text="TagCase"), E("family", text="Rules"),
                                                        E("DESC", text=" spaced desc "),
                                                        E("aliases", None, E("ALIAS", text="tc")))))
    add("version.bsf", simple("Versioned", "sub", version="2.5e1xyz"))
    for i, type_text in enumerate([" linearray", "LineArray", "QUILLBOX", "", "sub ", "PointSource", "amprack"]):
        add("type-%d.bsf" % i, simple("Type%d" % i, type_text))
    add("two-info.bsf", root_of(info("sub", "FirstInfo", "Rules"), info("linearray", "SecondInfo", "Other")))
    add("aliases.bsf", root_of(info("slider", "Aliased", "Rules", aliases=["x1", "x1", "", "x2"])))
    add("no-aliases.bsf", root_of(info("slider", "NoAliases", "Rules", aliases=[])))
    add("no-info.bsf", root_of(E("Mechanical")))

    # Entry path prefixes and the vector readers: "elements" names each element by the tags that
    # lead to it from Root (first child of each name, ignoring case).
    for path, root in (("paths-a.bsf", root_of(info("sub", "PathsA", "Rules"), E("Resources", {"path": "B"},
                                                   E("Views")), E("Acoustical"), E("Mechanical", {"Path": "X"},
                                                   E("Connections", {"path": "C/"})), path="A")),
                       ("paths-slash.bsf", root_of(info("sub", "PathsSlash", "Rules"), E("Resources", {"path": "C/"}),
                                                   path="A/")),
                       ("paths-none.bsf", root_of(info("sub", "PathsNone", "Rules"), E("Resources", None,
                                                  E("Views", {"path": ""}))))):
        record = add(path, root)
        record["elements"] = element_table(root, lambda chain, el: {"build_path": build_path(chain)})
    vectors = root_of(info("sub", "Vectors", "Rules"),
                      E("V1", None, E("X", text="1.5")), E("V2", None, E("x", text="-2"), E("Y"), E("Z", text="3e1")),
                      E("O1", None, E("Yaw", text="90")), E("O2", None, E("Roll", text="-45"), E("pitch", text="x"),
                                                            E("Yaw", text="180.5")))
    add("vectors.bsf", vectors)["elements"] = element_table(vectors, lambda chain, el: {
        "read_vec": [number(text(child(el, k))) for k in "XYZ"],
        "read_orientation": [number(text(child(el, k))) * DEG for k in ("Roll", "Pitch", "Yaw")]})

    # Connections: position words, angle limit, CanSplay, required and default.
    mech = E("Mechanical", None, E("Connections", None, [
        connection("Peer", "  BELOW  ", "c1", xyz=(0.5, "-1.25", "2e-1")),
        connection("Peer", "All", "skipped-all"),
        connection("Peer", "sideways", "skipped-word"),
        connection("", "Above", "skipped-name"),
        connection("Peer", "left", "c2", yaw=180, pitch=-90, roll=-180),
        connection("Peer", "Right", "c3", yaw=-45.5, roll=10, pitch=90),
        connection("Peer", "Front", "stop", pitch=90.5),
        connection("Peer", "Back", "after-stop"),
    ]))
    add("positions-and-limits.bsf", simple("Positions", "topgrid", "Rules", mech))
    mech = E("Mechanical", None, E("Connections", None, [
        connection("Peer", "Above", "absent"),
        connection("Peer", "Above", "caps", can_splay="TRUE"),
        connection("Peer", "Above", "spaced", can_splay=" true"),
        connection("Peer", "Above", "false", can_splay="no"),
        connection("Peer", "Above", "empty", can_splay=""),
        connection("Peer", "Below", "required", required="true"),
        connection("Peer", "Below", "default-not-required", required="false", default="OptD",
                   allowed=[connection_option("OptD"), connection_option("OptE")]),
        connection("Peer", "Below", "required-caps", required="TRUE", default="none"),
        connection("Peer", "Below", "required-spaced", required=" true"),
        connection("Peer", " left ", "friendly-empty", friendly=""),
        connection("Peer", "RIGHT", "friendly", friendly="Right side"),
    ]))
    add("cansplay-required.bsf", simple("Splay", "topgrid", "Rules", mech))

    # Defined options: parent at All, no position, created after the connection, option bodies.
    mech = E("Mechanical", None,
             E("ConnectionOptions", None, [
                 connection_option("OptA", "Above", "Above A", {"X": 1, "Yaw": 90}),
                 connection_option("OptA", "All", "All A", {"pivot": {"Z": 2.5}}),
                 connection_option("Loose"),
                 connection_option("Lists", "below", pick_override="P1,,P2", masked=["M1", "", None, "M2"],
                                   point_overrides=["C1", "", " C2 "]),
                 connection_option("", "Left"),
                 connection_option("Dup", "Front"),
                 connection_option("Dup", "Front"),
             ]),
             E("Connections", None, [
                 connection("Peer", "Below", "b1", allowed=[
                     connection_option("OptA", friendly="Own", offset={"Z": -1}),
                     connection_option("Loose"),
                     connection_option("New"),
                     connection_option("New"),
                     connection_option("Lists")]),
                 connection("Peer", "Below", "b2", allowed=[connection_option("New", pick_override="")]),
             ]))
    add("defined-options.bsf", simple("Defined", "pullback", "Rules", mech))

    # Options: default activation, case of group attributes, dependencies, unknown datatype,
    # required and hidden inheritance, a repeated option or group name, nested groups.
    deps_same = [[{"path": "hardware/horncert", "name": "wide"}, {"path": "cluster/clusterconfig", "name": "a"}],
                 [{"path": "HARDWARE/HornCert", "name": "WIDE"}, {"path": "cluster/clusterconfig", "name": "A"}],
                 [{"path": "cluster/clusterconfig", "name": "a"}, {"path": "hardware/horncert", "name": "wide"}],
                 [{"path": "hardware/horncert"}],
                 [{"path": "hardware/horncert", "name": "narrow", "isActive": "no"}]]
    options = E("Options", None,
                option_group("hardware", required="yes", children=[
                    option_group("horncert", "HornCert", "Wide", children=[
                        option("wide", [E("VerticalAngle", text=10)]),
                        option("narrow", [E("HorizontalAngle", text=20)]),
                        option("nobody"),
                        option("wide", [E("VerticalAngle", text=30)])]),
                    option_group("spmfile", "spmfile", "std", children=[
                        spm_option("std", "std"), option("empty", [E("SPM")]),
                        option("dependent", [E("SPM", text="dep")], deps_same)]),
                    option_group("mystery", "unknowntype", "x", children=[option("x")]),
                ]),
                option_group("cluster", hide="true", children=[
                    option_group("clusterconfig", "clusterconfig", "b", children=[option("a"), option("b")]),
                    option_group("nested", None, "inner", children=[option_group("inner", "clusterconfig")]),
                ]),
                option_group(attrs={"Name": "casecheck", "Default": "one"}, datatype="clusterconfig",
                             children=[option("one")]),
                option_group("nodefault", "assemblyorientation", children=[option("up")]),
                option_group("baddefault", "assemblyorientation", "missing", children=[option("up")]))
    add("options.bsf", simple("Optioned", "linearray", "Rules", options))
    # A group datatype with no builder but no Option elements keeps its node.
    add("options-mechanical.bsf", simple("MechOptions", "sub", "Rules", E("Mechanical", None, standard_options(["a"], "a"))))
    add("options-no-defaults.bsf", simple("NoDefaults", "sub", "Rules", E("Options", None, option_group(
        "hardware", children=[option_group("spmfile", "spmfile", children=[spm_option("a", "a")])]))))
    add("options-no-groups.bsf", simple("NoGroups", "sub", "Rules", E("Options", None, E("Option", {"name": "x"}))))
    # The last top-level group repeats an earlier name: the whole tree is dropped.
    add("options-repeat-last.bsf", simple("RepeatLast", "sub", "Rules", E("Options", None,
        option_group("hardware", children=[option_group("spmfile", "spmfile", "a", children=[spm_option("a", "a")])]),
        option_group("Hardware"))))
    # A repeated group that is not the last is refused alone.
    add("options-repeat-middle.bsf", simple("RepeatMiddle", "sub", "Rules", E("Options", None,
        option_group("hardware", children=[option_group("spmfile", "spmfile", "a", children=[spm_option("a", "a")])]),
        option_group("hardware"), option_group("cluster"))))
    # Two files of one component name: the catalogue keeps the first tree; the second file's
    # defaults are nodes of the first tree.
    add("same-name-1.bsf", simple("Twin", "sub", "Rules", standard_options(["a", "b"], "a")))
    add("same-name-2.bsf", simple("twin", "sub", "Rules", standard_options(["b", "c"], "c")))
    add("same-name-3.bsf", simple("Twin", "sub", "Rules", standard_options(["a", "b"], "b")))
    return s


# ---------------------------------------------------------------------------------------------
# Full component files: acoustics, filters, beams, mechanics, outline, views
# ---------------------------------------------------------------------------------------------

def spread_file(rows_on, rows_off):
    """A spread EQ data file; rows: (modules, degrees, low cut, tilt, boost or cut)."""
    def section(tag, rows):
        return E(tag, None, [E("Modules", {"count": m}, E("Angle", {"deg": d}, E("LowCutFreq", text=lc),
                                                           E("Tilt", text=t), E("BoostOrCut", text=b)))
                             for m, d, lc, t, b in rows])
    return E("Root", None, section("ShadingOn", rows_on), section("ShadingOff", rows_off))


def spiral_file(rows):
    """A spiral EQ data file; rows: (modules, incident, open, meter, low cut, tilt, boost or cut).
    The angle texts are followed by a line break, as the format asks."""
    return E("Root", None, [E("Modules", {"count": m}, E("IncidentAngle", None, "%s\n" % ia, E(
        "OpenAngle", None, "%s\n" % oa, E("Distance", {"meter": d}, E("LowCutFreq", text=lc), E("Tilt", text=t),
                                            E("BoostOrCut", text=b)))))
                            for m, ia, oa, d, lc, t, b in rows])


def preset(name, tf_file, default=None, cardioid=None, toggle=None, minsize=None, maxsize=None, **values):
    attrs = {"name": name}
    for key, value in (("default", default), ("isCardioid", cardioid), ("cardioidToggleFilterName", toggle),
                       ("transferFnFile", tf_file), ("minsize", minsize), ("maxsize", maxsize)):
        if value is not None:
            attrs[key] = value
    return E("Preset", attrs, [E(k, text=v) for k, v in values.items()])


def factory_filters(scopes, path="filters"):
    """scopes: {scope name: {filter name: [Preset elements]}}."""
    return E("FactoryFilters", {"path": path}, E("Scopes", None, [
        E("Scope", {"name": s}, E("Filters", None, [E("Filter", {"name": f}, E("Presets", None, ps))
                                                    for f, ps in filters.items()]))
        for s, filters in scopes.items()]))


def hwc_info(weight=None, cog=None, depth=None, force=None, pick_points=None, extra=()):
    el = E("HwcInfo")
    if weight is not None:
        el.add(E("Weight", text=weight))
    if cog is not None:
        el.add(E("CenterOfGravity", None, [E(k, text=v) for k, v in zip("XYZ", cog)]))
    if depth is not None:
        el.add(E("Depth", text=depth))
    if force is not None:
        el.add(E("ForceCalcType", text=force))
    if pick_points is not None:
        el.add(E("DefaultPickpoints", text=pick_points))
    return el.add(list(extra))


def splay_modes(modes):
    """modes: {mode name: [(splay name, degrees)]}."""
    return E("SplayModes", None, [E("SplayMode", {"name": m}, [E("Splay", {"name": n, "value": v}) for n, v in s])
                                  for m, s in modes.items()])


def point(tag, name, xyz, wll=None, category=None, position=None, attrs=None):
    el = E(tag, attrs, E("Name", text=name))
    if category is not None:
        el.add(E("Category", text=category))
    if position is not None:
        el.add(E("Position", text=position))
    el.add([E(k, text=v) for k, v in zip("XYZ", xyz)])
    if wll is not None:
        el.add(E("WLL", text=wll))
    return el


def views(entries, path="views"):
    """entries: [(entry name, [side words])]."""
    return E("Views", {"path": path}, [E("View", None, [E("Position", text=p) for p in sides], E("Name", text=n))
                                       for n, sides in entries])


def svg(label):
    return ('<svg xmlns="http://www.w3.org/2000/svg"><text>%s</text></svg>' % label).encode("utf-8")


class Component:
    """One component file under construction: its Main.xml sections, its other entries and the
    full-load facts the manifest gives beside the base information."""

    def __init__(self, type_text, name, family, aliases=None, desc=""):
        self.info = info(type_text, name, family, desc, aliases)
        self.name = name
        self.mechanical = E("Mechanical")
        self.acoustical = None
        self.resources = None
        self.options = None
        self.sections = []
        self.entries = []
        self.spm_expect = {}
        self.full = {}
        self.root_path = None

    def connections(self, defined=(), connections=()):
        if defined:
            self.mechanical.add(E("ConnectionOptions", None, list(defined)))
        self.mechanical.add(E("Connections", None, list(connections)))
        return self

    def data_sets(self, sets, path="acoustic", loose=()):
        """sets: [(data-set name, default word, spec)] where spec is spm_case keyword arguments,
        (entry bytes, expectation), or None for an element whose entry is missing. loose: SPM
        elements written directly under Acoustical, [(text, spec)]."""
        self.acoustical = self.acoustical or E("Acoustical")
        if sets is not None:
            spms = E("SPMs", {"path": path})
            self.acoustical.add(spms)
        for set_name, default, spec in sets or ():
            file_name = "%s.spm" % (set_name or "unnamed")
            if any(e.endswith("/" + file_name) for e in self.spm_expect):
                file_name = "%s-%d.spm" % (set_name or "unnamed", len(self.spm_expect))
            self.add_spm_entry("%s/%s" % (path, file_name), spec)
            attrs = {"name": set_name} if set_name is not None else {}
            if default is not None:
                attrs["default"] = default
            spms.add(E("SPM", attrs, text=file_name))
        for file_name, spec in loose:
            self.add_spm_entry(file_name, spec)
            self.acoustical.add(E("SPM", text=file_name))
        return self

    def add_spm_entry(self, entry, spec):
        if spec is None:
            return
        data, expect = spm_case(**spec) if isinstance(spec, dict) else spec
        if entry not in self.spm_expect:
            self.entries.append((entry, data))
            self.spm_expect[entry] = expect

    def filters(self, scopes, transfer_functions, path="filters"):
        self.acoustical = self.acoustical or E("Acoustical")
        self.acoustical.add(factory_filters(scopes, path))
        self.entries += [(path + "/" + n, d) for n, d in transfer_functions]
        return self

    def beams(self, max_beams, algorithms, files):
        """algorithms: [(name text, data file or None)]; files: [(entry name, E)]."""
        self.acoustical = self.acoustical or E("Acoustical")
        beams = E("Beams", None, E("MaxBeams", text=max_beams))
        if algorithms is not None:
            beams.add(E("Algorithms", None, [
                E("Algorithm", None, E("Name", text=n), E("EQData", {"path": "eq"}, E("DataFile", text=f))
                  if f is not None else None) for n, f in algorithms]))
        self.acoustical.add(beams)
        self.entries += [("eq/" + n, document(d) if isinstance(d, E) else d) for n, d in files]
        return self

    def outline(self, faces, path="outline", name="shape.bxf"):
        self.resources = self.resources or E("Resources", {"path": "res"})
        self.resources.add(E("BXF", {"path": path}, text=name))
        self.entries.append(("res/%s/%s" % (path, name), bxf_block([bxf_face(f) for f in faces])))
        self.full["outline_faces"] = list(faces)
        return self

    def pictures(self, entries):
        self.resources = self.resources or E("Resources", {"path": "res"})
        self.resources.add(views(entries))
        for n, _ in entries:
            self.entries.append(("res/views/" + n, svg(n)))
        return self

    def root(self):
        return root_of(self.info, self.sections, self.acoustical, self.mechanical, self.options, self.resources,
                       path=self.root_path)

    def add_to(self, file_set, path):
        root = self.root()
        entries = dict(self.entries)
        self.full.update(read_sections(root, component_type(text(child(self.info, "Type")))))
        self.full.update(read_data_sets(root, entries, self.spm_expect))
        stopped = self.full["stopped"]
        # A failed data set stops the filling: nothing after the SPM entries is applied.
        self.full["presets"] = None if stopped else read_presets(root, entries)
        self.full["beams"] = None if stopped else read_beams(root, entries)
        self.full["mechanical"] = None if stopped else read_mechanical(root)
        self.full["views"] = None if stopped else read_views(root, entries)
        if not stopped and "outline_faces" in self.full:
            self.full["faces"] = self.full["outline_faces"]
        file_set.component(path, root, self.entries, full_load=self.full)
        return root


def read_data_sets(root, entries, spm_expect):
    """The SPM elements in the order the full load reads them, what each read gives, the data
    sets filed (first of a name wins), the current set and where the filling stopped."""
    acoustical = child(root, "Acoustical")
    spms = child(acoustical, "SPMs")
    if spms is not None:
        elements = [(el, [root, acoustical, spms, el], attr(el, "name") or "", yes_no(attr(el, "default"), False))
                    for el in each(spms, "SPM")]
    elif child(acoustical, "SPM") is not None:
        el = child(acoustical, "SPM")
        elements = [(el, [root, acoustical, el], "default", True)]
    else:
        elements = []
    reads, filed, current, faces, stopped = [], [], None, None, None
    for el, chain, name, default in elements:
        if spms is not None and not name:
            continue
        entry = build_path(chain) + text(el)
        expect = spm_expect.get(entry) if entry in entries else None
        outcome = "missing" if expect is None else expect.get("outcome", "polar-error" if "error" in expect else "ok")
        reads.append({"entry": entry, "name": name, "default": default, "outcome": outcome})
        if outcome != "ok":
            stopped = entry
            break
        own_name = "" if expect.get("empty_data_set") else name
        if own_name not in filed:
            filed.append(own_name)
        if default and name in filed:
            current = name
        faces = expect.get("faces", faces)
    return {"spm_reads": reads, "data_sets_filed": sorted(filed, key=lambda n: n.encode()), "current": current,
            "faces": faces, "stopped": stopped,
            "data_sets": {r["name"]: spm_expect[r["entry"]] for r in reads if r["outcome"] == "ok"}}


def split_outside_quotes(value):
    pieces, current, quoted = [], "", False
    for c in value:
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            pieces.append(current)
            current = ""
        else:
            current += c
    return pieces + [current]


def read_sections(root, component_type_number):
    """Bill of materials, control permissions, speaker-amp resolution, coverage and strap values
    as the full loads store them; None where the component keeps what it had."""
    out = {}
    bom = child(root, "BOM")
    if bom is not None:
        lines = []
        for item in each(bom, "Item"):
            key = [text(child(item, k)) for k in ("Name", "SKU", "Desc")]
            line = next((l for l in lines if l[:3] == key), None)
            if line:
                line[3] += 1
            else:
                lines.append(key + [1])
        out["bom"] = lines
    controls = child(root, "Controls")
    if controls is not None:
        speaker = component_type_number in (1, 2, 3)
        out["controls"] = [speaker and word_true(text(child(controls, k)) if child(controls, k) is not None else None)
                           for k in ("Gain", "Delay", "Polarity")]
    resolution = child(root, "SpeakerAmpResolution")
    if resolution is not None:
        value = (attr(resolution, "value") or "").strip()
        out["speaker_amp_resolution"] = [integer(p) for p in split_outside_quotes(value)] if value else None
    info_el = child(child(root, "Mechanical"), "SpeakerInfo")
    if info_el is not None:
        out["coverage"] = [None if child(info_el, k) is None else
                           min(math.pi, max(0.0, number(text(child(info_el, k))) * DEG))
                           for k in ("VerticalAngle", "HorizontalAngle")]
    strap = child(child(root, "Mechanical"), "CsInfo")
    if strap is not None:
        values = {}
        for key, tag, scale in (("max_force", "MaxForce", KGF), ("cog_length", "CogLength", 1.0),
                                ("exp_force_fraction", "ExpForceFraction", 1.0),
                                ("exp_force_adder", "ExpForceAdder", KGF)):
            values[key] = None if child(strap, tag) is None else number(text(child(strap, tag))) * scale
        out["strap"] = values
    return out


def tf_entries(names, real=1.0, imag=0.0):
    return [(n, transfer_function(real, imag)) for n in names]


# ---------------------------------------------------------------------------------------------
# Set: a small joined library for the folder scan, the catalogue and the full loads
# ---------------------------------------------------------------------------------------------

def level_pattern(a, e, k):
    """Attenuation in dB: grows with the angle from the axis and with the band."""
    return 0.5 * e + 0.01 * k + 0.1 * (a % 4)


def box_polars(resolution, count=1):
    tables = [band_table() for _ in range(7)]
    tables[1] = [94.0 + 0.25 * k for k in range(BANDS)]
    tables[3] = [1.0] * 20 + [0.0] * 8
    tables[4] = band_table(4.0)
    return [Polar(7, resolution, polar_id=i + 1, name="p%d" % (i + 1), label="label%d" % (i + 1), tables=tables,
                  level=level_pattern, delay_flag=1, delay=0.001, samples=((0, 0, 0), (1, 2, 5), (3, 1, 27)))
            for i in range(count)]


def box_data_set(resolution=10.0, name="", desc="", weight=42.5, polars=1):
    ps = box_polars(resolution, polars)
    return {"rev": 7, "name": name, "desc": desc, "weight": weight, "polars": ps,
            "transformers": [(1, "LF", 0, 0), (1, "HF", 3, 1)],
            "transducers": [("lf", 0, p.polar_id) for p in ps] + [("hf", 1, ps[-1].polar_id)]}


def line_array(name, aliases, below_options=True):
    c = Component("LineArray", name, "Lumo", aliases, "Line array element " + name)
    allowed = [connection_option("Splay0", friendly="0 deg", offset={"Pitch": 0}),
               connection_option("Splay5", friendly="5 deg", offset={"Pitch": -5, "pivot": {"Z": -0.1}})]
    c.connections(
        defined=[connection_option("Splay0", "All"), connection_option("Splay5", "Below"),
                 connection_option("Rigid", "Above", "Rigid link", {"Z": 0.01}, pick_override="B,a",
                                   masked=["a"], point_overrides=["Z1"])],
        connections=[connection(name, "Below", "stack", friendly="Stack", xyz=(0, 0, -0.35), can_splay="true",
                                required="true", default="Splay0", allowed=allowed if below_options else None),
                     connection("Grid-L", "Above", "grid", xyz=(0, 0, 0.02), can_splay="false",
                                allowed=[connection_option("Rigid")])])
    c.options = standard_options(["standard", "wide"], "standard", [option_group("cluster", children=[
        option_group("clusterconfig", "clusterconfig", "standard", children=[
            option("standard", [E("MaxSpeakerCount", text=24)]), option("short", [E("MaxSpeakerCount", text=8)])]),
        option_group("assemblyorientation", "assemblyorientation", children=[
            option("column", [E("PlacementOffset", None, E("Z", text=0.1))])])])])
    c.mechanical.add(hwc_info(41.5, (0.0, 0.1, -0.2), 0.05, "RCN", "B,a", [
        E("MaxTotal", text=24), E("MaxPitchLimit", text=30), splay_modes({"compression": [("0", 0), ("5", 5)],
                                                                           "HardPin": [("1", 1), ("2", 2)]})]))
    c.mechanical.add(E("SpeakerInfo", None, E("VerticalAngle", text=90), E("HorizontalAngle", text=180)))
    c.mechanical.add(E("ConnectionPoints", None, [point("ConnectionPoint", "Z1", (0, 0, 0.1), 500, position="Above"),
                                                  point("ConnectionPoint", "Z2", (0, 0, -0.1), 500, position="Below")]))
    c.mechanical.add(E("CornerPoints", None, [point("CornerPoint", n, (i, 0, 0))
                                              for i, n in enumerate(["UpperRear", "LowerRear", "UpperFront", "LowerFront"])]))
    c.mechanical.add(E("PickPoints", None, [point("PickPoint", "B", (0, -0.2, 0.1), 1000, "front"),
                                            point("PickPoint", "a", (0, 0.2, 0.1), 750, "rear")]))
    c.sections = [E("BOM", None, [E("Item", None, E("Name", text=n), E("SKU", text=s), E("Desc", text=d))
                                  for n, s, d in [("Box", "S1", "cabinet"), ("Box", "S1", "cabinet"), ("Pin", "P", "")]]),
                  E("Controls", None, E("Gain", text="true"), E("Delay", text="false"), E("Polarity", text="TRUE")),
                  E("SpeakerAmpResolution", {"value": "2,4,8"})]
    return c


def aliases_first(infos):
    """Alias to name; where two components give one alias, the one read first wins."""
    out = {}
    for i in infos:
        for a in i["aliases"]:
            out.setdefault(a, i["name"])
    return out


def hidden_service_horns():
    """A horn-coverage group kept from the API ("hideApi"), its options hidden with it: no catalogue
    command may show them. Not a default, so loading the component activates none of them."""
    return option_group("servicehorn", "horncert", hide="yes", children=[
        option("h120", [E("HorizontalAngle", text=120)]), option("v40", [E("VerticalAngle", text=40)])])


@file_set("library")
def library():
    s = FileSet("A joined library: line arrays with aliases, a sub with cardioid options, a point source "
                "with a hidden horn group, "
                "a grid, a strap, a pullback, a wedge, three sliders named B, ab and b, and a box without "
                "points; full-load data on the loudspeakers and the grid.")
    a1 = line_array("Lumo-A1", ["LA1"])
    a1.data_sets([("standard", "true", box_data_set(10.0, "Lumo-A1 spm", "standard set")),
                  ("wide", "no", box_data_set(5.0, polars=2))])
    amp_presets = [preset("Flat", "flat.tf", default="true", Gain=-2, Delay=-1),
                   preset("Boost", "boost.tf", default="TRUE", Gain=5000, Delay=12, PolarityInvert=2),
                   preset("Missing", "missing.tf", default="true")]
    a1.filters({"AmpChannel": {"HF": amp_presets, "LF": [preset("Flat", "flat.tf", default="true", MIV=0.5)]},
                "cluster": {"Array": [preset("Long", "flat.tf", minsize=8, maxsize=4, cardioid="true",
                                             toggle=" Short "),
                                      preset("Short", "flat.tf", minsize=0, maxsize=4),
                                      preset("Zero", "zero.tf", minsize=2, maxsize=-1, AmpGaindB=-3)]},
                "Array": {"X": [preset("Ignored", "flat.tf")]},
                "Loudspeaker": {"": [preset("Header", "bad-header.tf"), preset("Tilt", "flat.tf", Gain=0)]}},
               tf_entries(["flat.tf", "boost.tf"]) + [("zero.tf", transfer_function(0.0, 0.0)),
                                                      ("bad-header.tf", transfer_function(second=2))])
    a1.beams(2, [(" AsymmetricalSpiral ", "spiral.xml"), ("symmetricalspreadsteer", "spread.xml"),
                 ("asymmetricalspiral", "spread.xml"), ("asymmetricalsteer", "spiral.xml")],
             [("spiral.xml", spiral_file([(4, 30, 20, 10, 100.0, -1.5, 2.0), (4, 30, 20, 10, 120.0, -2.5, 3.0),
                                          (8, 45, 10, 20, 90.0, 0.5, -1.0)])),
              ("spread.xml", spread_file([(4, 10, 80.0, 1.0, 2.0)], [(4, 10, 70.0, 0.5, 1.0)]))])
    a1.outline([7, 9, 11])
    a1.pictures([("front.svg", ["front"]), ("side.svg", [" Front ", "left"]), ("top.svg", ["top"])])
    a1.add_to(s, "Lumo/Lumo-A1.bsf")

    for name, alias in (("Lumo-A2", "LA2"), ("Lumo-A3", None)):
        c = line_array(name, [alias] if alias else [], below_options=False)
        c.data_sets([("standard", "1", box_data_set(10.0))])
        c.add_to(s, "Lumo/%s.bsf" % name)

    sub = Component("sub", "Fenn-A", "Fenn", ["FA"])
    sub.connections(connections=[connection("Fenn-A", "Above", "stack", xyz=(0, 0, 0.6))])
    sub.options = E("Options", None, option_group("hardware", children=[
        option_group("spmfile", "spmfile", "std", children=[spm_option("std", "std")]),
        option_group("cardioidorientation", "cardioidorientation", "forward", children=[
            option("forward"), option("backward", [E("RotationOffset", None, E("Yaw", text=180))])])]))
    sub.data_sets([("std", "true", box_data_set(30.0))])
    sub.mechanical.add(E("Feet", None, [point("Foot", "Front", (0.3, 0, 0), attrs=None).add(E("Width", text=0.5)),
                                        point("Foot", "Rear", (-0.3, 0, 0))]))
    sub.add_to(s, "Fenn/Fenn-A.bsf")

    ps = Component("PointSource", "Brask-S", "Brask")
    ps.options = E("Options", None, option_group("hardware", children=[
        option_group("horncert", "horncert", "h90", children=[
            option("h90", [E("HorizontalAngle", text=90)]), option("h60", [E("HorizontalAngle", text=60)])]),
        hidden_service_horns()]))
    ps.data_sets([("default", "true", box_data_set(15.0))])
    ps.add_to(s, "Brask-S.BSF")

    grid = Component("TopGrid", "Grid-L", "Lumo")
    grid.connections(connections=[connection("Lumo-A1", "Below", "box", xyz=(0, 0, -0.05), friendly="Lumo box")])
    grid.mechanical.add(hwc_info(55, extra=[E("MaxTotal", text=16), E("MaxUnique", text=2),
                                            E("MaxCoverage", text="90.9"), E("MinPitchLimit", text=-20)]))
    grid.mechanical.add(E("PickPoints", None, [point("PickPoint", "Front", (0.5, 0, 0), 1000, "Single"),
                                               point("PickPoint", "Rear", (-0.5, 0, 0), 1000, "Single")]))
    grid.outline([1])
    grid.pictures([("grid-front.svg", ["front"])])
    grid.add_to(s, "Grid-L.bsf")

    strap = Component("compressionstrap", "Strap-C", "Lumo")
    strap.mechanical.add(E("CsInfo", None, E("MaxForce", text=100), E("ExpForceAdder", text=10),
                           E("ExpForceFraction", text=0.5), E("CogLength", text=1.2)))
    strap.add_to(s, "Strap-C.bsf")
    Component("Pullback", "Pullback-P", "Lumo").add_to(s, "Pullback-P.bsf")
    wedge = Component("GroundStackWedge", "Wedge-G", "Fenn")
    wedge.mechanical.add(hwc_info(extra=[E("MaxStack", text=3), E("MaxTipAngle", text="5,6,7,8"),
                                         E("GroundstackPitch", None, E("Pitch", {"name": "up", "value": 5}))]))
    wedge.add_to(s, "Wedge-G.bsf")
    for name, ext in (("B", "bsf"), ("ab", "Bsf"), ("b", "bsf")):
        Component("slider", name, "Sliders").add_to(s, "sliders/%s.%s" % (name if name != "b" else "b-lower", ext))
    Component("quillbox", "NoPoints", "Quill").add_to(s, "NoPoints.bsf")
    s.raw("readme.txt", b"not a component file\n", note="ignored by the scan: not .bsf")

    files = s.manifest["files"].values()
    infos = [f["base_info"] for f in files if "base_info" in f]
    speakers = sorted((i["name"] for i in infos if i["type"] in (1, 2, 3)), key=lambda n: n.encode())
    s.manifest["catalogue"] = {
        "loudspeakers": speakers,
        "accessories": sorted((i["name"] for i in infos if i["type"] not in (1, 2, 3)), key=lambda n: n.encode()),
        "families": sorted({i["family"] for i in infos}, key=lambda n: n.encode()),
        "aliases": aliases_first(infos),
        "amplifiers": ["Orvel-M", "Orvel-N"],
    }
    return s


# ---------------------------------------------------------------------------------------------
# Set: rigging components for the cluster commands over TCP
# ---------------------------------------------------------------------------------------------

RIG_BOX_COG = (0.05, 0.0, -0.2)
RIG_UPPER_POINTS = [("UF", (0.4, 0.0, 0.0)), ("UR", (-0.2, 0.0, 0.0))]
RIG_BOLT_POINTS = [("N", (0.05, 0.2, 0.0)), ("S", (0.05, -0.2, 0.0)), ("E", (0.35, 0.0, 0.0)), ("W", (-0.15, 0.0, 0.0))]
RIG_BELOW = ["Rig-Box", "Rig-Dry", "Rig-Twin", "Rig-Bolt"]
RIG_PULL_COG = (-0.1, 0.0, -0.05)
# A grid whose pick points all share one height: "F", "M" and "R" on the centre plane, and "S"
# beside "M" (same x and z), so that "S" with its mirror is a lateral pair with "M" in its row.
RIG_WIDE_PICKS = [("F", (0.3, 0.0, 0.1)), ("M", (0.0, 0.0, 0.1)), ("R", (-0.3, 0.0, 0.1)), ("S", (0.0, 0.25, 0.1))]
# A module whose centre of gravity lies beside the centre line and ahead of "M": a stack hung from
# a centre point rolls as well as pitches.
RIG_SIDE_COG = (0.08, 0.04, -0.2)


def rig_module(type_text, name, weight, force, upper_points, data_set=True, bom=(("Rig module", "RM-1", "module"),),
               assemblies=True, cog=RIG_BOX_COG, below=RIG_BELOW, strap=True):
    """A flown module: straight joints (no offset in x, no angle) below to the modules named in
    below, to the pullback and (with strap) to the strap, upper connection points, the centre of
    gravity cog."""
    c = Component(type_text, name, "Rig", desc="rigging module " + name)
    c.connections(connections=[connection(n, "Below", "stack", xyz=(0, 0, -0.5)) for n in below] +
                  ([connection("Rig-Strap", "Below", "strap", xyz=(0, 0, -0.5))] if strap else []) +
                  [connection("Rig-Pull", "Below", "pull", xyz=(0, 0, -0.5))])
    c.mechanical.add(hwc_info(weight, cog, None, force, extra=[
        splay_modes({"compression": [("0", 0)], "hardpin": [("0", 0), ("2", 2)]})]))
    c.mechanical.add(E("ConnectionPoints", None, [point("ConnectionPoint", n, xyz, 500, position="Above")
                                                  for n, xyz in upper_points] +
                       [point("ConnectionPoint", "LowerCSPoint", (-0.2, 0.0, -0.5), 500, position="Below")]))
    if assemblies:
        c.options = E("Options", None, option_group("cluster", children=[
            option_group("assemblyorientation", "assemblyorientation", "flownrow", children=[
                option("flownrow"), option("flowncolumn", [E("PlacementOffset", None, E("Z", text=0.1))])])]))
    if data_set:
        c.data_sets([("std", "true", box_data_set(30.0))])
    c.sections = [E("BOM", None, [E("Item", None, E("Name", text=n), E("SKU", text=k), E("Desc", text=d))
                                  for n, k, d in bom])]
    return c


RIG_GRID_PICKS = [("B", (0.35, 0.0, 0.1)), ("A", (0.05, 0.0, 0.1)), ("c", (-0.25, 0.0, 0.1))]


def rig_grid(name, limits=True, hook=False, below=RIG_BELOW, picks=RIG_GRID_PICKS, default_pick="A"):
    g = Component("TopGrid", name, "Rig")
    g.connections(connections=[connection(n, "Below", "box", xyz=(0, 0, -0.05)) for n in below])
    extra = [E("CanProvideLonePickPoint", text="TRUE")]
    if limits:
        extra += [E("MaxTotal", text=8), E("MaxUnique", text=2), E("MinPitchLimit", text=-20),
                  E("MaxPitchLimit", text=30)]
    g.mechanical.add(hwc_info(40, (0.05, 0.0, 0.0), None, None, default_pick, extra))
    g.mechanical.add(E("PickPoints", None, [point("PickPoint", n, xyz, 2000, "Single") for n, xyz in picks]))
    if hook:
        g.mechanical.add(E("ConnectionPoints", None,
                           [point("ConnectionPoint", "HookPoint", (0.3, 0.0, 0.0), 500, position="Above")]))
    return g


@file_set("cluster-commands")
def cluster_commands():
    s = FileSet("Rigging components for the cluster commands: grids with and without flown limits (one "
                "with a strap hook), modules hanging straight below them (with and without amp channels, "
                "one listing a BOM item twice, one of force type BoltCircle), a pullback bar, a "
                "compression strap and a ground-stack wedge. Every centre of gravity and the grid's pick "
                "point \"A\" share x = 0.05, so a cluster hung from \"A\" keeps pitch 0. Apart from "
                "these, a wide grid with pick points at one height (three on the centre plane, one beside "
                "the middle one) and a module whose centre of gravity lies ahead and to the side, which "
                "hangs below that grid, below itself and above the pullback bar.")
    rig_grid("Rig-Grid").add_to(s, "Rig-Grid.bsf")
    rig_grid("Rig-Plain", limits=False).add_to(s, "Rig-Plain.bsf")
    rig_grid("Rig-Hook", hook=True).add_to(s, "Rig-Hook.bsf")
    rig_module("LineArray", "Rig-Box", 30, "RCN", RIG_UPPER_POINTS).add_to(s, "Rig-Box.bsf")
    rig_module("LineArray", "Rig-Dry", 25, "RDK", RIG_UPPER_POINTS, data_set=False).add_to(s, "Rig-Dry.bsf")
    rig_module("LineArray", "Rig-Twin", 30, "RCN", RIG_UPPER_POINTS,
               bom=[("Twin item", "TW-2", "pair")] * 2).add_to(s, "Rig-Twin.bsf")
    rig_module("sub", "Rig-Bolt", 20, "BoltCircle", RIG_BOLT_POINTS, assemblies=False).add_to(s, "Rig-Bolt.bsf")
    # The grid and the off-centre module of the stacks that must come to rest under their pick
    # points; they join no other component but the pullback bar, so the others' files stay as
    # they were.
    rig_grid("Rig-Wide", below=["Rig-Side"], picks=RIG_WIDE_PICKS, default_pick="M").add_to(s, "Rig-Wide.bsf")
    rig_module("LineArray", "Rig-Side", 30, "RCN", RIG_UPPER_POINTS, bom=[("Side module", "RS-1", "module")],
               cog=RIG_SIDE_COG, below=["Rig-Side"], strap=False).add_to(s, "Rig-Side.bsf")

    # A pullback hangs below a module and the strap below the pullback, from the bar's
    # "LowerCSPoint" up to the hook of "Rig-Hook".
    strap = Component("compressionstrap", "Rig-Strap", "Rig")
    strap.connections(connections=[connection("Rig-Pull", "Above", "strap")])
    strap.mechanical.add(E("CsInfo", None, E("MaxForce", text=100), E("ExpForceAdder", text=10),
                           E("ExpForceFraction", text=0.5), E("CogLength", text=1.0)))
    strap.mechanical.add(hwc_info(2))
    strap.add_to(s, "Rig-Strap.bsf")
    pull = Component("Pullback", "Rig-Pull", "Rig")
    pull.connections(connections=[connection(n, "Above", "pull") for n in RIG_BELOW] +
                     [connection("Rig-Strap", "Below", "strap", xyz=(0, 0, -0.1))])
    pull.mechanical.add(hwc_info(5, RIG_PULL_COG))
    pull.mechanical.add(E("ConnectionPoints", None,
                          [point("ConnectionPoint", "LowerCSPoint", (-0.3, 0.0, -0.1), 500, position="Below")]))
    pull.mechanical.add(E("PickPoints", None, [point("PickPoint", "P", (-0.3, 0.0, -0.1), 1000, "Single")]))
    pull.add_to(s, "Rig-Pull.bsf")

    wedge = Component("GroundStackWedge", "Rig-Wedge", "Rig")
    wedge.connections(connections=[connection("Rig-Box", "Above", "box", xyz=(0, 0, 0.1))])
    wedge.mechanical.add(hwc_info(15, extra=[E("MaxStack", text=3), E("MaxTipAngle", text="5,6,7,8")]))
    wedge.add_to(s, "Rig-Wedge.bsf")
    s.manifest["rig"] = {"box_cog": list(RIG_BOX_COG), "upper_points": [[n, list(p)] for n, p in RIG_UPPER_POINTS],
                         "bolt_points": [[n, list(p)] for n, p in RIG_BOLT_POINTS],
                         "pull_cog": list(RIG_PULL_COG),
                         "wide_picks": [[n, list(p)] for n, p in RIG_WIDE_PICKS], "side_cog": list(RIG_SIDE_COG),
                         "weights": {"Rig-Grid": 40, "Rig-Box": 30, "Rig-Dry": 25, "Rig-Twin": 30, "Rig-Bolt": 20,
                                     "Rig-Wide": 40, "Rig-Side": 30}}
    return s


# ---------------------------------------------------------------------------------------------
# Set: loudspeakers whose arrivals the calculation sums over TCP
# ---------------------------------------------------------------------------------------------

CALC_BELOW = ["Calc-Box"]


def calc_tables(sensitivity):
    """Polar tables: on-axis level per band (dB at 1 m), every band in the mask, scale factor 1."""
    tables = [band_table() for _ in range(7)]
    tables[1] = [sensitivity(k) for k in range(BANDS)]
    tables[3] = [1.0] * BANDS
    tables[4] = band_table(8.0)
    return tables


# Per transducer of the three-way box: on-axis level, attenuation (dB) and extra delay (s) over
# the balloon's azimuth a, polar angle e and band k.
CALC_WAYS = [
    ("lf", "LF", lambda k: 104.0 - 0.4 * k, lambda a, e, k: 0.15 * e + 0.03 * k + 0.05 * (a % 3),
     lambda a, e, k: 0.0009 + 0.00001 * e + 0.000004 * k),
    ("mf", "MF", lambda k: 98.0 + 0.1 * k, lambda a, e, k: 0.3 * e + 0.05 * k + 0.1 * (a % 5),
     lambda a, e, k: 0.0004 + 0.00002 * e),
    ("hf", "HF", lambda k: 90.0 + 0.5 * k, lambda a, e, k: 0.6 * e + 0.02 * k + 0.2 * (a % 4),
     lambda a, e, k: 0.0001 + 0.00001 * (e + a % 2)),
]


@file_set("calculation")
def calculation():
    s = FileSet("Loudspeakers for the calculations over TCP: \"Calc-Box\", a three-way line-array box whose "
                "polars vary by angle and band and which hangs straight below itself and the grid; "
                "\"Calc-Flat\", one transducer radiating 94 dB at 1 m in every direction and band with no "
                "delay; \"Calc-Grid\", a top grid without a cabinet limit.")
    box = Component("LineArray", "Calc-Box", "Calc", desc="three-way box for the calculation tests")
    box.connections(connections=[connection(n, "Below", "stack", xyz=(0, 0, -0.4)) for n in CALC_BELOW])
    box.mechanical.add(hwc_info(30, (0.05, 0.0, -0.2), None, "RCN", extra=[
        splay_modes({"compression": [("0", 0)], "hardpin": [("0", 0)]})]))
    box.mechanical.add(E("ConnectionPoints", None, [point("ConnectionPoint", n, xyz, 500, position="Above")
                                                    for n, xyz in RIG_UPPER_POINTS]))
    polars = [Polar(7, 10.0, polar_id=i + 1, name=way, label=way, tables=calc_tables(level), level=pattern,
                    delay_flag=1, delay=delay, samples=((0, 0, 0), (1, 3, 7), (2, 9, 27)))
              for i, (way, _, level, pattern, delay) in enumerate(CALC_WAYS)]
    box.data_sets([("calc", "true", {"rev": 7, "name": "calc", "weight": 30.0, "polars": polars,
                                     "transformers": [(1, channel, 0, i) for i, (_, channel, _, _, _) in
                                                      enumerate(CALC_WAYS)],
                                     "transducers": [(way, i, i + 1) for i, (way, _, _, _, _) in
                                                     enumerate(CALC_WAYS)]})])
    box.add_to(s, "Calc-Box.bsf")

    flat = Component("LineArray", "Calc-Flat", "Calc", desc="omnidirectional point for the calculation tests")
    flat.connections(connections=[])
    flat.mechanical.add(hwc_info(10, (0.0, 0.0, 0.0), None, "RCN"))
    flat.data_sets([("flat", "true", {"rev": 7, "name": "flat", "weight": 10.0,
                                      "polars": [Polar(7, 10.0, polar_id=1, name="flat", label="flat",
                                                       tables=calc_tables(lambda k: 94.0), level=0.0,
                                                       delay_flag=1, delay=0.0)],
                                      "transformers": [(1, "FLAT", 0, 0)], "transducers": [("flat", 0, 1)]})])
    flat.add_to(s, "Calc-Flat.bsf")

    grid = Component("TopGrid", "Calc-Grid", "Calc")
    grid.connections(connections=[connection(n, "Below", "box", xyz=(0, 0, -0.05)) for n in CALC_BELOW])
    grid.mechanical.add(hwc_info(40, (0.05, 0.0, 0.0), None, None, "A", [E("CanProvideLonePickPoint", text="TRUE")]))
    grid.mechanical.add(E("PickPoints", None, [point("PickPoint", "A", (0.05, 0.0, 0.1), 20000, "Single")]))
    grid.add_to(s, "Calc-Grid.bsf")
    return s


# ---------------------------------------------------------------------------------------------
# Set: full-load edge cases (data sets, views, filters, beams, mechanics, sections)
# ---------------------------------------------------------------------------------------------

def speaker(name, family="Full"):
    return Component("LineArray", name, family)


@file_set("full-load")
def full_load():
    s = FileSet("Loudspeakers and accessories whose full loads show one rule each; full_load gives what "
                "the load stores (null: left as the component had it; stopped: the SPM entry at which the "
                "filling stopped, after which nothing is applied).")
    c = speaker("DataSets")
    c.data_sets([("first", "true", {"name": "first header", "weight": 12.0}), ("", "true", {}),
                 ("first", "no", {"name": "second header", "faces": (5,)}),
                 ("second", "yes", {"faces": (6,)}), ("third", None, {"transducers": ()})],
                loose=[("loose.spm", {})])
    c.add_to(s, "data-sets.bsf")
    c = speaker("LooseSpm")
    c.data_sets(None, loose=[("only.spm", {"faces": (2,)}), ("second-loose.spm", {})])
    c.add_to(s, "loose-spm.bsf")
    c = speaker("StopsAtMissing")
    c.data_sets([("a", "true", {}), ("b", "true", None), ("c", "true", {})])
    c.mechanical.add(hwc_info(10))
    c.pictures([("front.svg", ["front"])])
    c.add_to(s, "stops-at-missing.bsf")
    c = speaker("PolarError")
    c.data_sets([("ok", "true", {}), ("bad", "true", {"polars": [polar_with(7, 91.0)]})])
    c.add_to(s, "polar-error.bsf")
    c = speaker("TailFaces")
    c.data_sets([("s", "true", {"faces": ()})])
    c.outline([7, 9])
    c.add_to(s, "tail-faces.bsf")

    c = speaker("Views")
    c.resources = E("Resources", {"path": "res"}, E("Views", {"path": "views"}, [
        E("View", None, E("Position", text="front"), E("Position", text="left"), E("Name", text="a.svg")),
        E("View", None, E("Position", text=" Front "), E("Name", text=" b.svg ")),
        E("View", None, E("Position", text="top"), E("Name", text="a.svg")),
        E("View", None, E("position", text="front"), E("name", text="a.svg")),
        E("View", None, E("Position", text="front"), E("Name", text="a.svg"), E("Extra", text="x")),
        E("View", None, E("Position", text="front"), E("Name")),
        E("View", None, E("Position", text="back"), E("Name", text="zero-end.svg")),
        E("View", None, E("Position", text="back"), E("Name", text="zero-middle.svg")),
        E("View", None, E("Position", text="back"), E("Name", text="missing.svg")),
        E("View", None, E("Position", text="back"), E("Name", text="empty.svg")),
        E("View", None, E("Position", text="above"), E("Name", text="a.svg"), E("Name", text="b.svg")),
        E("View", None, E("Position", text="below"), E("Name", text="a.svg")),
        E("View", None, E("Position", text="below"), E("Name", text="b.svg"))]))
    c.entries += [("res/views/a.svg", svg("a")), ("res/views/b.svg", svg("b")),
                  ("res/views/zero-end.svg", svg("z") + b"\0"), ("res/views/zero-middle.svg", b"ab\0cd"),
                  ("res/views/empty.svg", b"")]
    c.add_to(s, "views.bsf")
    c = Component("topgrid", "ViewsNoPrefix", "Full")
    c.resources = E("Resources", None, E("Views", None, E("View", None, E("Position", text="front"),
                                                             E("Name", text="a.svg"))))
    c.entries.append(("a.svg", svg("a")))
    c.add_to(s, "views-no-prefix.bsf")

    c = speaker("ViewsRootPath")
    c.pictures([("front.svg", ["front"])])
    c.entries = [("top/" + n if n.startswith("res/") else n, d) for n, d in c.entries]
    c.root_path = "top"
    c.add_to(s, "views-root-path-speaker.bsf")
    c = Component("topgrid", "ViewsRootPathAccessory", "Full")
    c.pictures([("front.svg", ["front"])])
    c.root_path = "top"
    c.add_to(s, "views-root-path-accessory.bsf")

    c = speaker("Filters")
    c.filters({"CLUSTER": {"T": [preset("One", "f.tf"), preset("Gone", "missing.tf"), preset("Two", "f.tf")]},
               "cluster": {"T": [preset("One", "f.tf", PolarityInvert="x", Delay=3.5, MIV=0.25)]},
               "Array": {"T": [preset("No", "f.tf")]},
               "AmpChannel": {"HF": [preset("Header", "h2.tf", default="true"), preset("Zero", "zero.tf")]}},
              [("f.tf", transfer_function(0.5, 0.5)), ("h2.tf", transfer_function(second=2)),
               ("zero.tf", transfer_function(0.0, 0.0))])
    c.data_sets([("s", "true", {})])
    c.add_to(s, "filters.bsf")

    c = speaker("BeamsMaxOnly")
    c.beams(2, None, [])
    c.add_to(s, "beams-max-only.bsf")
    c = speaker("BeamsEmpty")
    c.beams(" 3 ", [], [])
    c.add_to(s, "beams-empty.bsf")
    c = speaker("BeamsBadFiles")
    c.beams("x", [("asymmetricalspiral", "missing.xml"), ("symmetricalspreadsteer", "not-xml.xml"),
                  ("SymmetricalSpreadSteer", "good-spread.xml"), ("asymmetricalsteer", "good-spread.xml"),
                  ("unknown", "good-spread.xml")],
            [("not-xml.xml", b"<Root>"), ("good-spread.xml", spread_file([(1, 0, 1, 2, 3)], []))])
    c.add_to(s, "beams-bad-files.bsf")
    c = speaker("BeamsClusterRoot")
    c.beams(1, [("asymmetricalspiral", "cluster.xml")],
            [("cluster.xml", E("Cluster", None, E("Modules", {"count": 2})))])
    c.add_to(s, "beams-cluster-root.bsf")

    c = Component("topgrid", "HwcEmpty", "Full")
    c.mechanical.add([E("HwcInfo"), E("CornerPoints"), E("PickPoints")])
    c.add_to(s, "hwc-empty.bsf")
    c = Component("topgrid", "HwcEdges", "Full")
    c.mechanical.add(hwc_info("-3", force="rcn", pick_points="A, B", extra=[
        E("CanProvideLonePickPoint", text="TRUE"), E("MaxCoverage", text="90.9"), E("MinPitchLimit", text="-20"),
        E("MaxPitchLimit", text="-12.5"), E("MaxTipAngle", text="5,6"), E("DualOptMaxInnerYaw", text="15"),
        E("MaxSpeakerCountOverride", None, E("PickPoint", {"Category": "X", "name": "P1"}, text="4"),
                                           E("PickPoint", {"name": "P2"}, text="5"),
                                           E("PickPoint", {"Category": "Y", "name": "P3"}, text="6")),
        E("GroundstackPitchMin", text="-5"), E("GroundstackPitchMax", text="7.5"),
        E("GroundstackPitch", None, E("Pitch", {"name": "a", "value": "1"}), E("Pitch", {"name": "a", "value": "2"}),
          E("Pitch", {"name": "b"})),
        splay_modes({"hardpin": [("x", 1), ("x", 2)], "GroundStack": [("g", 3)], "compression": [("c", 4)],
                     "other": [("o", 5)]})]))
    c.mechanical.add(E("ConnectionPoints", None, [
        point("ConnectionPoint", "All", (0, 0, 0), 1, position="All"),
        point("ConnectionPoint", "P", (1, 0, 0), 2, position="above", attrs={"default": "false"}),
        point("ConnectionPoint", "P", (2, 0, 0), 3, position="Above"),
        point("ConnectionPoint", "Q", (3, 0, 0), 4, position="Below", attrs={"default": "yes"}),
        point("ConnectionPoint", "R", (4, 0, 0), None, position="nowhere")]))
    c.mechanical.add(E("CornerPoints", None, [point("CornerPoint", "upperrear", (1, 1, 1)),
                                              point("CornerPoint", "UpperRear", (2, 2, 2)),
                                              point("CornerPoint", "UpperRear", (3, 3, 3))]))
    c.mechanical.add(E("PickPoints", None, [point("PickPoint", "", (0, 0, 0), 1), point("PickPoint", "S", (1, 0, 0), 1),
                                            point("PickPoint", "S", (2, 0, 0), 2, "later")]))
    c.mechanical.add(E("Feet", None, [point("Foot", "Side", (9, 9, 9)), point("Foot", "Front", (1, 0, 0)),
                                      point("Foot", "Rear", (2, 0, 0)).add(E("Width", text="0.25")),
                                      point("Foot", "Rear", (3, 0, 0)).add(E("Width", text="0.75"))]))
    c.add_to(s, "hwc-edges.bsf")
    c = Component("topgrid", "TipFour", "Full")
    c.mechanical.add(hwc_info(0, extra=[E("MaxTipAngle", text="5,6,7,8"), E("ForceCalcType", text="BoltCircle")]))
    c.add_to(s, "tip-four.bsf")
    c = Component("topgrid", "TipEmpty", "Full")
    c.mechanical.add(hwc_info("x", extra=[E("MaxTipAngle"), E("ForceCalcType", text="RCN"), E("DefaultPickpoints")]))
    c.add_to(s, "tip-empty.bsf")

    c = speaker("Sections")
    c.sections = [E("BOM", None, [E("Item", None, E("Name", text=n), E("SKU", text=k), E("Desc", text=d))
                                  for n, k, d in [("A", "1", ""), ("B", "2", ""), ("A", "1", "")]]),
                  E("Controls", None, E("Gain", text="True"), E("Delay", text=" true"), E("Polarity")),
                  E("SpeakerAmpResolution", {"value": " 1, 2,4 "})]
    c.mechanical.add(E("SpeakerInfo", None, E("HorizontalAngle", text=200)))
    c.add_to(s, "sections.bsf")
    c = speaker("TrailingComma")
    c.sections = [E("SpeakerAmpResolution", {"value": "8,"})]
    c.add_to(s, "trailing-comma.bsf")
    c = Component("topgrid", "AccessoryControls", "Full")
    c.sections = [E("Controls", None, E("Gain", text="true"))]
    c.add_to(s, "accessory-controls.bsf")
    c = Component("compressionstrap", "StrapNoCog", "Full")
    c.mechanical.add(E("CsInfo", None, E("MaxForce", text=100), E("ExpForceAdder", text=10),
                       E("ExpForceFraction", text=0.5)))
    c.add_to(s, "strap-no-cog.bsf")
    return s


# ---------------------------------------------------------------------------------------------
# Sets: one folder each where the walk order decides, hostile data sets, benchmark libraries
# ---------------------------------------------------------------------------------------------

@file_set("same-name")
def same_name():
    s = FileSet("Two files of one component name with different families, and one alias given by two "
                "components. The walk order decides which file the factory keeps: the one kept loads "
                "fully; a full load from the other file fails the identity check "
                "(\"Mismatching bsf file to speaker\").")
    for folder, family in (("one", "First"), ("two", "Second")):
        c = Component("LineArray", "Twin-L", family, ["TL"])
        c.data_sets([("s", "true", {})])
        c.add_to(s, "%s/twin.bsf" % folder)
    Component("LineArray", "Alias-A", "Aliases", ["Shared"]).add_to(s, "alias-a.bsf")
    Component("LineArray", "Alias-B", "Aliases", ["Shared", "OwnB"]).add_to(s, "alias-b.bsf")
    s.manifest["either"] = {"Twin-L": ["one/twin.bsf", "two/twin.bsf"], "Shared": ["Alias-A", "Alias-B"]}
    return s


@file_set("hostile-library")
def hostile_library():
    s = FileSet("Loudspeakers whose SPM entries are hostile or fail the polar check; a full load must "
                "answer within bounded memory and time, and the connection serve on. Calm-L is normal.")
    cases = binary()
    binary_cases = cases.manifest["files"]["spm-cases.bsf"]["cases"]
    with_entries = dict(cases.spm_entries)
    for i, entry in enumerate(sorted(e for e in binary_cases if "hostile" in e or "resolution-" in e)):
        c = Component("LineArray", "Hostile-%02d" % i, "Hostile")
        c.data_sets([("s", "true", (with_entries[entry], binary_cases[entry]))])
        c.full["case"] = entry
        c.add_to(s, "hostile-%02d.bsf" % i)
    c = Component("LineArray", "Calm-L", "Hostile")
    c.data_sets([("s", "true", {})])
    c.add_to(s, "calm.bsf")
    return s


@file_set("full-load-commands")
def full_load_commands():
    s = FileSet("A folder for the commands that fully load a model: a grid whose pick point name holds a "
                "comma, and two files each of one loudspeaker name and one accessory name with different "
                "families (the full load of the one kept by name meets the other file).")
    c = Component("TopGrid", "Comma-G", "Commas")
    c.connections(connections=[connection("Comma-G", "Below", "stack", xyz=(0, 0, -0.1))])
    c.mechanical.add(hwc_info(20, pick_points="P,1"))
    c.mechanical.add(E("PickPoints", None, [point("PickPoint", "P,1", (0.5, 0, 0), 1000, "Single"),
                                            point("PickPoint", "Q", (-0.5, 0, 0), 1000, "Single")]))
    c.add_to(s, "Comma-G.bsf")
    for folder, family in (("one", "First"), ("two", "Second")):
        speaker_twin = Component("LineArray", "Twin-L", family)
        speaker_twin.data_sets([("s", "true", {})])
        speaker_twin.add_to(s, "%s/twin-l.bsf" % folder)
        Component("TopGrid", "Twin-G", family).add_to(s, "%s/twin-g.bsf" % folder)
    c = Component("LineArray", "Excess-L", "Sections")
    c.sections = [E("ExcessPhase", {"StartIndex": " 12 ", "StopIndex": "-3x", "TransducerName": " hf "})]
    c.data_sets([("s", "true", {})])
    c.acoustical.add(E("EffectiveEQPowerRatio", text="0.25"))
    c.add_to(s, "excess-phase.bsf")
    c = Component("LineArray", "NoActive-L", "Sections")
    c.sections = [E("ExcessPhase")]
    c.data_sets([("s", "no", {})])
    c.acoustical.add(E("EffectiveEQPowerRatio", text="0.25"))
    c.add_to(s, "no-active.bsf")
    return s


# ---------------------------------------------------------------------------------------------
# Set: the component and loudspeaker commands
# ---------------------------------------------------------------------------------------------

def joint_on(component, position):
    """The Connection element of the component at that side (the first one)."""
    for c in child(component.mechanical, "Connections").elements():
        if text(child(c, "Position")) == position:
            return c
    return None


@file_set("component-commands")
def component_commands():
    s = FileSet("A folder for the commands on single components: the line array Lumo-A1 (aliases LA1 and "
                "Lumo one, which the built-in amplifier Orvel-M drives) with a corner and a connection point "
                "both named UpperFront, connection points Z1 and Z2, pick points B and a (a masked by the "
                "free option Rigid above), the option OptX beside the required splay options below, splay tables, coverage 90 and 180 degrees, "
                "gain and polarity control, resolution 2,4,8, a required option type and a hidden one; its "
                "grid Grid-L; and NoPoints, a component without any point.")
    box = line_array("Lumo-A1", ["LA1", "Lumo one"])
    child(box.mechanical, "ConnectionOptions").add(connection_option("OptX", "Below", "Option X", {"Z": 0.0}))
    child(joint_on(box, "Below"), "AllowedConnectionOptions").add(connection_option("OptX"))
    # Corners keep only the four outline names, so the name shared by a corner and a connection
    # point is one of those.
    child(box.mechanical, "ConnectionPoints").add(point("ConnectionPoint", "UpperFront", (0.5, 0, 0.1), 300,
                                                        position="Above"))
    child(child(child(box.mechanical, "HwcInfo"), "SplayModes"), "SplayMode").add(E("Splay", {"name": "Wide", "value": 7}))
    child(box.options, "OptionGroup").add([
        option_group("cardioid", "cardioidorientation", "forward", required="yes", children=[
            option("forward"), option("backward", [E("RotationOffset", None, E("Yaw", text=180))])]),
        hidden_service_horns()])
    box.data_sets([("standard", "true", box_data_set(10.0)), ("wide", "no", box_data_set(10.0))])
    box.add_to(s, "Lumo-A1.bsf")

    grid = Component("TopGrid", "Grid-L", "Lumo")
    grid.connections(connections=[connection("Lumo-A1", "Below", "box", xyz=(0, 0, -0.05))])
    grid.mechanical.add(hwc_info(55, extra=[E("MaxTotal", text=16)]))
    grid.mechanical.add(E("PickPoints", None, [point("PickPoint", "Front", (0.5, 0, 0), 1000, "Single"),
                                               point("PickPoint", "Rear", (-0.5, 0, 0), 1000, "Single")]))
    grid.add_to(s, "Grid-L.bsf")

    Component("quillbox", "NoPoints", "Quill").add_to(s, "NoPoints.bsf")
    return s


@file_set("bench-library", on_request=True)
def bench_library():
    count = param("count", 300)
    s = FileSet("%d joined line-array files with option trees, for the scan benchmark (--param count=N)." % count)
    for i in range(count):
        name = "Bench-%04d" % i
        c = Component("LineArray", name, "Bench%d" % (i % 10), ["B%04d" % i])
        c.connections(defined=[connection_option("Splay0", "All"), connection_option("Splay5", "Below")],
                      connections=[connection(name, "Below", "stack", xyz=(0, 0, -0.3), default="Splay0",
                                              allowed=[connection_option("Splay0"), connection_option("Splay5")]),
                                   connection("Bench-%04d" % ((i + 1) % count), "Above", "next")])
        c.options = standard_options(["a", "b", "c"], "a", [option_group("cluster", children=[
            option_group("clusterconfig", "clusterconfig", "n", children=[option("n"), option("m")])])])
        c.add_to(s, "%02d/%s.bsf" % (i % 16, name))
    return s


@file_set("bench-loudspeaker", on_request=True)
def bench_loudspeaker():
    s = FileSet("Loudspeakers with three polars at 5 and at 1 degree, twenty presets and two views, for the "
                "full-load benchmark.")
    for resolution in (5, 1):
        c = Component("LineArray", "Bench-%d" % resolution, "Bench")
        polars = [Polar(7, float(resolution), polar_id=i + 1, level=3.0, delay_flag=1, delay=0.001) for i in range(3)]
        c.data_sets([("s", "true", {"polars": polars, "transducers": [("t%d" % i, 0, i + 1) for i in range(3)]})])
        c.filters({"Loudspeaker": {"": [preset("P%02d" % i, "p.tf") for i in range(20)]}},
                  [("p.tf", transfer_function(lambda k: math.cos(k / 100.0), lambda k: math.sin(k / 100.0)))])
        c.pictures([("front.svg", ["front"]), ("left.svg", ["left"])])
        c.add_to(s, "bench-%d.bsf" % resolution)
    return s


# ---------------------------------------------------------------------------------------------
# Set: an array for the auto-splay optimiser and its level probe
# ---------------------------------------------------------------------------------------------

AUTO_CABINET = "Auto-LA"
AUTO_SPLAYS = [("0", 0), ("1", 1), ("2", 2), ("3", 3), ("5", 5), ("7.5", 7.5), ("10", 10)]
AUTO_CORNERS = [("UpperFront", (0.25, 0.0, 0.0)), ("LowerFront", (0.25, 0.0, -0.3)),
                ("LowerRear", (-0.25, 0.0, -0.3)), ("UpperRear", (-0.25, 0.0, 0.0))]
AUTO_SENSITIVITY = 100.0  # dB in every band, the same in every direction
AUTO_NFC_STEPS = range(1, 11)


def nfc_shelf_db(step, frequency):
    """The gain of near-field preset -step at a frequency: 0 dB up to 250 Hz, -step dB from 1 kHz,
    linear in log frequency between."""
    if frequency <= 250.0:
        return 0.0
    if frequency >= 1000.0:
        return -float(step)
    return -float(step) * math.log(frequency / 250.0) / math.log(4.0)


def omni_data_set():
    """One flat omnidirectional transducer on one amp channel: the on-axis table holds the
    sensitivity in every band and the level balloon no attenuation anywhere."""
    tables = [band_table() for _ in range(7)]
    tables[1] = band_table(AUTO_SENSITIVITY)
    tables[3] = band_table(1.0)
    tables[4] = band_table(8.0)
    return {"rev": 7, "name": "omni", "weight": 40.0, "polars": [Polar(7, 30.0, polar_id=1, tables=tables, level=0.0)],
            "transformers": [(1, "LF", 0, 0)], "transducers": [("omni", 0, 1)]}


@file_set("auto-splay")
def auto_splay():
    s = FileSet("An array for the auto-splay optimiser: a line-array cabinet with the four corner points, a "
                "hard-pin splay table of numeric names, near-field presets \"-1\" ... \"-10\" (high shelves "
                "of that many dB from 1 kHz) and one flat omnidirectional transducer on an amp channel; a top "
                "grid taking 24 of them; a point source with the same transducer.")
    c = Component("LineArray", AUTO_CABINET, "Auto", desc="auto-splay cabinet")
    c.connections(
        defined=[connection_option("Hinge", "Below"), connection_option("Grid", "Above")],
        connections=[connection(AUTO_CABINET, "Below", "stack", xyz=(0, 0, -0.3), can_splay="true", required="true",
                                default="Hinge", allowed=[connection_option("Hinge", friendly="hinge",
                                                                            offset={"Pitch": 0})]),
                     connection("Auto-Grid", "Above", "grid", xyz=(0, 0, 0.0), can_splay="false",
                                allowed=[connection_option("Grid")])])
    c.mechanical.add(hwc_info(40.0, (0.0, 0.0, -0.15), 0.5, "RCN", extra=[
        E("MaxTotal", text=24), splay_modes({"HardPin": AUTO_SPLAYS})]))
    c.mechanical.add(E("CornerPoints", None, [point("CornerPoint", n, xyz) for n, xyz in AUTO_CORNERS]))
    c.data_sets([("omni", "true", omni_data_set())])
    c.filters({"Loudspeaker": {"NearFieldCorrection": [preset(str(-n), "nfc%d.tf" % n) for n in AUTO_NFC_STEPS]}},
              [("nfc%d.tf" % n, transfer_function(lambda k, n=n: 10.0 ** (nfc_shelf_db(n, k * TF_STEP) / 20.0)))
               for n in AUTO_NFC_STEPS])
    c.add_to(s, "Auto-LA.bsf")

    grid = Component("TopGrid", "Auto-Grid", "Auto")
    grid.connections(connections=[connection(AUTO_CABINET, "Below", "box", xyz=(0, 0, -0.05))])
    grid.mechanical.add(hwc_info(50.0, (0.0, 0.0, 0.0), extra=[E("MaxTotal", text=24)]))
    grid.mechanical.add(E("PickPoints", None, [point("PickPoint", "Front", (0.3, 0, 0.05), 2000, "Single"),
                                               point("PickPoint", "Rear", (-0.3, 0, 0.05), 2000, "Single")]))
    grid.add_to(s, "Auto-Grid.bsf")

    ps = Component("PointSource", "Auto-PS", "Auto")
    ps.data_sets([("omni", "true", omni_data_set())])
    ps.add_to(s, "Auto-PS.bsf")
    s.manifest["auto_splay"] = {"cabinet": AUTO_CABINET, "grid": "Auto-Grid", "point_source": "Auto-PS",
                                "splays": [n for n, _ in AUTO_SPLAYS], "corners": [n for n, _ in AUTO_CORNERS],
                                "sensitivity": AUTO_SENSITIVITY,
                                "nfc_presets": [str(-n) for n in AUTO_NFC_STEPS],
                                "nfc_shelf_db_at_1k": {str(-n): nfc_shelf_db(n, 1000.0) for n in AUTO_NFC_STEPS}}
    return s


# ---------------------------------------------------------------------------------------------
# Set: damaged archives for the folder scan (each refused with the bad-file line, scan goes on)
# ---------------------------------------------------------------------------------------------

def deep_xml(depth):
    return b"<Root><Info><Type>sub</Type><Name>Deep</Name></Info>" + b"<a>" * depth + b"</a>" * depth + b"</Root>"


def bsf_root_deep(depth):
    """A valid component whose Main.xml holds depth nested elements under Root (depth + 1 levels)."""
    root = root_of(info("sub", "DeepOk", "Damaged"))
    inner = root
    for _ in range(depth):
        nested = E("a")
        inner.add(nested)
        inner = nested
    return root


def inflating_bomb(size):
    """A deflate stream of size blanks inside a valid Main.xml, built without holding size bytes."""
    head = document(root_of(info("sub", "Bomb", "Damaged")))[:-len(b"</Root>\n")]
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = b" " * (1 << 20)
    stream = compressor.compress(head)
    for _ in range(size >> 20):
        stream += compressor.compress(chunk)
    tail = b"</Root>\n"
    stream += compressor.compress(tail) + compressor.flush()
    return stream, len(head) + (size >> 20 << 20) + len(tail)


@file_set("damaged")
def damaged():
    s = FileSet("Archives the scan must refuse one by one (no component, one bad-file line each) while it "
                "goes on with the valid files. Each record says why it is refused.")
    valid = root_of(info("sub", "Valid", "Damaged"))
    s.component("valid.bsf", valid)
    s.component("valid-too.bsf", root_of(info("linearray", "ValidToo", "Damaged")))

    def refused(path, data, why, valid_zip=False):
        s.raw(path, data, valid_zip=valid_zip, base_info={"component": False}, refused=why)

    main = document(root_of(info("sub", "Named", "Damaged")))
    refused("no-main.bsf", bsf([("Other.xml", main)]), "no entry named Main.xml", True)
    refused("empty-main.bsf", zipw.archive([zipw.entry("Main.xml", b"")]), "Main.xml is empty", True)
    refused("lower-main.bsf", bsf([("Main.xml", main)], main_name="main.xml"), "entry is main.xml", True)
    refused("not-xml.bsf", bsf([("Main.xml", b"<Root><Info><Name>x</Name></Info>")]), "not well-formed", True)
    refused("text-only.bsf", bsf([("Main.xml", b"just text")]), "no document element", True)
    refused("root-cluster.bsf", bsf([("Main.xml", root_of(info("sub", "Cluster", "Damaged"), tag="Cluster"))]),
            "document element is Cluster", True)
    refused("zero-first.bsf", bsf([("Main.xml", b"\0" + main)]), "text ends at the first zero byte", True)
    refused("not-a-zip.bsf", b"PK this is not a zip archive\n" * 10, "not a zip archive")
    refused("empty-file.bsf", b"", "empty file")
    whole = bsf([("Main.xml", main)])
    refused("truncated.bsf", cut(whole, len(whole) // 2), "archive cut in the middle")
    refused("truncated-directory.bsf", cut(whole, -10), "end record cut")
    refused("too-deep.bsf", bsf([("Main.xml", deep_xml(100000))]),
            "Main.xml nested 100,000 levels (limit %d)" % DEPTH_LIMIT, True)
    refused("deep-limit.bsf", bsf([("Main.xml", deep_xml(DEPTH_LIMIT))]),
            "Root holding %d nested levels: %d levels in all, past the limit" % (DEPTH_LIMIT, DEPTH_LIMIT + 1), True)
    s.component("deep-ok.bsf", bsf_root_deep(100))
    oversize = zipw.archive([zipw.entry("Main.xml", main, declared_size=TEXT_LIMIT + 1)])
    refused("oversize-recorded.bsf", oversize, "recorded length above 64 MiB")
    stream, size = inflating_bomb(TEXT_LIMIT + (1 << 20))
    refused("oversize-inflated.bsf", zipw.archive([{
        "name": b"Main.xml", "method": zipw.DEFLATED, "crc": 0, "payload": stream, "size": 4096,
        "local_signature": zipw.LOCAL_SIGNATURE}]),
        "records 4096 bytes but inflates to %d; reading must stop at the limit" % size)
    refused("no-info-name.bsf", bsf([("Main.xml", root_of(E("Info", None, E("Type", text="sub"))))]),
            "component without a name (the factory refuses it before the loader)", True)
    s.manifest["files"]["no-info-name.bsf"]["base_info"] = read_base_info(
        root_of(E("Info", None, E("Type", text="sub"))), Catalogue())
    s.manifest["files"]["no-info-name.bsf"]["loader_returns_component"] = True
    s.manifest["accepted"] = ["deep-ok.bsf", "valid.bsf", "valid-too.bsf"]
    s.manifest["depth_limit"] = DEPTH_LIMIT
    s.manifest["text_limit"] = TEXT_LIMIT
    return s


# ---------------------------------------------------------------------------------------------
# Set: small files that cost a reader out of proportion (each beside a valid one)
# ---------------------------------------------------------------------------------------------

COSTLY_PICTURE = 6 << 20
COSTLY_VIEWS = 40
COSTLY_VIEW_LIMIT = 64 << 20
COSTLY_TAIL_PRESETS = 3000
COSTLY_FILTERS = 3000


def entity_loop(root_tag, inner, word="entity"):
    """A document whose DTD declares one entity, spelled with the given declaration word (the
    parser takes any case), and whose "@" in inner refers to it. The value holds a ';' before its
    '&': the parser's expansion of such a value never ends."""
    return ('<!DOCTYPE %s [<!%s e "xx;&a">]>\n<%s>%s</%s>\n'
            % (root_tag, word, root_tag, inner.replace("@", "&e;"), root_tag)).encode("utf-8")


def costly_picture(size):
    """A text picture of size bytes that deflates to about a thousandth of that."""
    head, tail = b"<svg>", b"</svg>"
    return head + b" " * (size - len(head) - len(tail)) + tail


@file_set("costly")
def costly():
    s = FileSet("Files of a few kB that cost a reader minutes or gigabytes unless it bounds its work: each is "
                "loaded beside valid.bsf, which must load whatever the other file does. The no-zip case (a "
                "3 GiB file of zeros) is made sparse by the tests that need it, not here.")
    valid = Component("LineArray", "Calm-C", "Costly")
    valid.data_sets([("s", "true", {})])
    valid.pictures([("front.svg", ["front"])])
    valid.add_to(s, "valid.bsf")

    # Lower-case and mixed-case entity declarations: the scan refuses the file, the beams reader
    # the table.
    for path, word in (("entity-main.bsf", "entity"), ("entity-mixed.bsf", "EnTiTy")):
        s.raw(path, bsf([("Main.xml", entity_loop("Root", "<Info><Type>sub</Type><Name>@</Name></Info>", word))]),
              valid_zip=True, base_info={"component": False}, refused="declares entities (%s)" % word)
    c = Component("LineArray", "Entity-Beams", "Costly")
    c.data_sets([("s", "true", {})])
    c.beams(2, [("symmetricalspreadsteer", "spread.xml")],
            [("spread.xml", entity_loop("Root", "<ShadingOn><Modules count='1'><Angle deg='@'/></Modules></ShadingOn>"))])
    s.component("entity-beams.bsf", c.root(), c.entries, costly={"algorithms": 1, "table": None})

    # One picture named by many views.
    c = Component("TopGrid", "Many-Views", "Costly")
    c.resources = E("Resources", {"path": "res"}, views([("big.svg", ["front"])] * COSTLY_VIEWS))
    c.entries.append(("res/views/big.svg", costly_picture(COSTLY_PICTURE)))
    s.component("many-views.bsf", c.root(), c.entries,
                costly={"views": COSTLY_VIEW_LIMIT // COSTLY_PICTURE, "picture_bytes": COSTLY_PICTURE})

    # Many presets naming one transfer function cut after its header and a few values.
    c = Component("LineArray", "Tail-Presets", "Costly")
    c.data_sets([("s", "true", {})])
    c.filters({"Loudspeaker": {"T": [preset("P%d" % i, "cut.tf") for i in range(COSTLY_TAIL_PRESETS)]}},
              [("cut.tf", cut(transfer_function(), 8 + 8 * 16))])
    s.component("transfer-tail.bsf", c.root(), c.entries, costly={"presets": COSTLY_TAIL_PRESETS})

    # Many Filter elements, each one preset of one complete transfer function.
    c = Component("LineArray", "Many-Filters", "Costly")
    c.data_sets([("s", "true", {})])
    c.acoustical = c.acoustical or E("Acoustical")
    scope = E("Scope", {"name": "Loudspeaker"}, E("Filters", None, [
        E("Filter", {"name": "F"}, E("Presets", None, preset("P", "one.tf"))) for _ in range(COSTLY_FILTERS)]))
    c.acoustical.add(E("FactoryFilters", {"path": "filters"}, E("Scopes", None, scope)))
    c.entries.append(("filters/one.tf", transfer_function()))
    s.component("many-filters.bsf", c.root(), c.entries, costly={"presets": COSTLY_FILTERS})

    s.manifest["valid"] = {"file": "valid.bsf", "name": "Calm-C"}
    s.manifest["view_limit"] = COSTLY_VIEW_LIMIT
    return s


# ---------------------------------------------------------------------------------------------
# Sets: reader errors that end the scan (one folder each)
# ---------------------------------------------------------------------------------------------

def error_set(description, components, error):
    s = FileSet(description)
    for path, root in components:
        s.component(path, root, load=False)
    s.manifest["error"] = error
    return s


@file_set("error-unnamed-option")
def error_unnamed_option():
    return error_set("An allowed option without a name attribute.", [
        ("ok.bsf", simple("Fine", "sub")),
        ("unnamed.bsf", simple("Unnamed", "sub", "Errors", E("Mechanical", None, E("Connections", None, [
            connection("Fine", "Above", "first"),
            connection("Fine", "Below", "second", allowed=[connection_option(None)])]))))],
        "A Connection Option must have a name.")


@file_set("error-empty-option-name")
def error_empty_option_name():
    return error_set("An allowed option whose name is empty.", [
        ("empty.bsf", simple("EmptyName", "sub", "Errors", E("Mechanical", None, E("Connections", None, [
            connection("EmptyName", "Below", "first", allowed=[connection_option("")])]))))],
        "A Connection Option must have name that is not empty.")


@file_set("error-friendly-names")
def error_friendly_names():
    return error_set("Both sides of one joint name it with different friendly names.", [
        ("a.bsf", simple("JointA", "topgrid", "Errors", E("Mechanical", None, E("Connections", None, [
            connection("JointB", "Above", "ab", friendly="From A")])))),
        ("b.bsf", simple("JointB", "linearray", "Errors", E("Mechanical", None, E("Connections", None, [
            connection("JointA", "Below", "ba", friendly="From B")]))))],
        "Inverse connections have friendly names that are defined, but not equal. This is caused by malFormed "
        "BSF's.")


@file_set("error-duplicate-connection")
def error_duplicate_connection():
    return error_set("One side describes the joint twice at the opposite position.", [
        ("a.bsf", simple("DupA", "topgrid", "Errors", E("Mechanical", None, E("Connections", None, [
            connection("DupB", "Above", "ab")])))),
        ("b.bsf", simple("DupB", "linearray", "Errors", E("Mechanical", None, E("Connections", None, [
            connection("DupA", "Below", "ba1"), connection("DupA", "Below", "ba2")]))))],
        "The same connection is defined more than once in the same bsf file.")


# ---------------------------------------------------------------------------------------------
# Set: binary readers (SPM, BXF, transfer functions) and the full-load sections around them
# ---------------------------------------------------------------------------------------------

def polar_with(rev=7, resolution=90.0, table2=0.0, table4=1.0, table5=8.0, level=0.0, **kw):
    tables = [band_table() for _ in range(7)]
    tables[1], tables[3], tables[4] = band_table(table2), band_table(table4), band_table(table5)
    return Polar(rev, resolution, tables=tables, level=level, **kw)


def tf_real(k):
    return 0.5 * math.cos(k / 300.0) if k % 7 else 0.0


def tf_imag(k):
    return -0.25 * math.sin(k / 300.0) if k % 7 else 0.0


def tf_point(k):
    """Frequency, magnitude in dB and phase in degrees that a reader derives from point k."""
    re_, im = tf_real(k), tf_imag(k)
    magnitude = math.sqrt(re_ * re_ + im * im)
    if abs(0 - magnitude) <= 1e-24:
        magnitude = 2.0 ** -126
    return {"index": k, "frequency": k * TF_STEP, "magnitude_db": 20 * math.log10(abs(magnitude)),
            "phase_deg": math.atan2(im, re_) * RAD_TO_DEG}


@file_set("binary")
@functools.lru_cache(maxsize=None)
def binary():
    s = FileSet("Binary entries: spm-cases.bsf, bxf-cases.bsf and tf-cases.bsf hold one entry per case, "
                "named in the manifest's cases with what the reader reports. outcome: ok (read as "
                "the format says), polar-error (the invalid-argument error), refused (readSPM answers false "
                "under the bounded-reading rules), bounded (only: no crash, bounded memory and time).")
    spm, cases = [], {}

    def add_spm(entry, data, expect, outcome="ok"):
        expect = dict(expect)
        expect["outcome"] = "polar-error" if "error" in expect else outcome
        spm.append(("spm/" + entry, data))
        cases["spm/" + entry] = expect

    # Entry versions and the optional parts they select.
    add_spm("v3.spm", *spm_case(3, "v3", "dropped below 4", 1.5, transformers=((0, "amp", 1, 0),),
                                polars=[polar_with(3, 90.0, table4=0.0)]))
    add_spm("v5-delay0.spm", *spm_case(5, "v5", "five", polars=[polar_with(5, 90.0, delay_flag=0, delay=0.5)]))
    add_spm("v5-delay1.spm", *spm_case(5, "v5d", polars=[polar_with(5, 90.0, delay_flag=1, delay=0.25)],
                                       ext5=spm_ext5(1, [(1, 2, 3)], [(4, 5, 6), (7, 8, 9)])))
    add_spm("v6.spm", *spm_case(6, "v6", polars=[polar_with(6, 90.0, table4=0.0)],
                                ext6=spm_ext6(1, (2, 3, 4))))
    add_spm("v7.spm", *spm_case(7, "v7", polars=[polar_with(7, 90.0, mask=0x0000ABCD)]))
    # Grid sizes.
    for r in (90.0, 45.0, 30.0, 10.0, 7.0, 6.0, 5.0, 3.0):
        add_spm("grid-%g.spm" % r, *spm_case(7, polars=[polar_with(7, r, samples=((0, 0, 0),))]))
    # Levels: 94 dB on axis and 6 dB of attenuation; scale factors; masks up to revision 6.
    add_spm("level.spm", *spm_case(7, polars=[polar_with(7, 90.0, table2=94.0, level=6.0, table5=4.0,
                                                         samples=((0, 0, 0), (3, 2, 27)))]))
    add_spm("scale-zero.spm", *spm_case(7, polars=[polar_with(7, 90.0, table5=0.0)]))
    add_spm("scale-negative.spm", *spm_case(7, polars=[polar_with(7, 90.0, table5=-2.0)]))
    add_spm("mask-v6-positive.spm", *spm_case(6, polars=[polar_with(6, 90.0, table4=0.5)]))
    add_spm("mask-v6-zero.spm", *spm_case(6, polars=[polar_with(6, 90.0, table4=0.0)]))
    add_spm("mask-v6-mixed.spm", *spm_case(6, polars=[polar_with(6, 90.0, table4=[1.0, 0.0, -1.0] * 9 + [2.0])]))
    # Transformer kinds, unmatched transducers, weights.
    add_spm("kinds.spm", *spm_case(7, transformers=[(1, "k%d" % k, k, i) for i, k in enumerate((0, 1, 2, 3, 4, -1))],
                                   transducers=(("t0", 0, 0), ("no-polar", 1, 5), ("no-transformer", 9, 0))))
    add_spm("weight-negative.spm", *spm_case(7, "w", weight=-1.0))
    add_spm("weight-zero.spm", *spm_case(7, "w0", weight=0.0))
    add_spm("faces.spm", *spm_case(7, "faced", faces=(3, 4)))
    data, expect = spm_case(7, "cut", faces=(1,))
    cut_at = expect["layout"]["header"] + expect["layout"]["extensions"] + expect["layout"]["transformers"]
    add_spm("ends-after-transformers.spm", cut(data, cut_at), {
        "name": "cut", "empty_data_set": True, "faces": [], "cut_at": cut_at,
        "note": "polar count reads 0: empty, unnamed data set filed under the empty name; faces cleared"})
    # The polar check.
    for r in (0.09, 0.0, -5.0, 91.0, float("nan")):
        add_spm("resolution-%s.spm" % ("nan" if r != r else "%g" % r), *spm_case(7, polars=[polar_with(7, r)]))
    # Hostile entries: the polar check passes, the sizes do not fit what the entry holds.
    tiny_polar = Polar(7, 0.1, balloon_values=0)
    add_spm("hostile-0.1deg.spm", cut(spm_entry(7, spm_header(7), [transformer()], [tiny_polar.bytes()],
                                                [transducer()]), 2048),
            {"resolution_accepted": True, "values_per_balloon": grid(0.1)[0] * grid(0.1)[1] * BANDS}, "refused")
    add_spm("hostile-string.spm", spm_header(7)[:4] + str_("x", 0x7FFFFFFF) + bytes(64),
            {"note": "header string claims 0x7FFFFFFF bytes"}, "bounded")
    for i, which in enumerate(("transformers", "polars", "transducers")):
        counts = [None, None, None]
        counts[i] = 0x7FFFFFFF
        add_spm("hostile-count-%s.spm" % which,
                spm_entry(7, spm_header(7), [transformer()], [Polar().bytes()], [transducer()], counts=counts),
                {"note": "%s count 0x7FFFFFFF" % which}, "refused")
    add_spm("hostile-ext6-2000.spm", spm_entry(7, spm_header(7), [transformer()], [Polar().bytes()], [transducer()],
                                               ext6=spm_ext6(1, (2000, 2000, 2000), [])),
            {"note": "a·b·c = 8e9 wraps to %d in 32 bits: nothing is skipped" % wrap32(2000 ** 3),
             "product32": wrap32(2000 ** 3)}, "ok")
    add_spm("hostile-ext6-1000.spm", spm_entry(7, spm_header(7), [transformer()], [Polar().bytes()], [transducer()],
                                               ext6=spm_ext6(1, (1000, 1000, 1000), [])),
            {"note": "a·b·c = 1e9: a skip of 4e9 bytes past the end", "product32": wrap32(1000 ** 3)}, "bounded")
    add_spm("hostile-ext5-count.spm", spm_entry(7, spm_header(7), ext5=spm_ext5(1, [], [], count1=0x7FFFFFFF)),
            {"note": "extension-5 point count 0x7FFFFFFF"}, "bounded")
    add_spm("hostile-bxf-count.spm", spm_entry(7, spm_header(7), [transformer()], [Polar().bytes()], [transducer()],
                                               bxf_block([bxf_face(5)], count=0x7FFFFFFF)),
            {"note": "BXF count 0x7FFFFFFF with one face: reading stops when the entry is exhausted",
             "faces": [5]}, "ok")
    overstated = spm_case(7, "overstated")[0]
    overstated_name = "spm/hostile-overstated.spm"

    # The revision-7 polar at 90 degrees with empty strings and no delay balloon.
    s.manifest["sizes"] = {"spm_header_rev7_empty_strings": len(spm_header(7)),
                           "polar_rev7_90deg_no_delay": len(polar(7)),
                           "transfer_function": len(transfer_function())}

    main = root_of(info("linearray", "SpmCases", "Binary"))
    s.files["spm-cases.bsf"] = zipw.archive(
        [zipw.entry("Main.xml", document(main))] +
        [zipw.entry(n, d, zipw.DEFLATED) for n, d in spm])
    s.manifest["files"]["spm-cases.bsf"] = {"valid_zip": True, "cases": cases}
    s.spm_entries = spm
    s.files["spm-overstated.bsf"] = zipw.archive([zipw.entry("Main.xml", document(main)),
                                                  zipw.entry(overstated_name, overstated, declared_size=0x7FFFFFF0)])
    s.manifest["files"]["spm-overstated.bsf"] = {"valid_zip": False, "cases": {
        overstated_name: {"outcome": "bounded", "note": "the archive records 0x7FFFFFF0 bytes for a short entry"}}}

    # BXF blocks.
    bxf_cases = {
        "faces-around-skip.bxf": (bxf_block([bxf_face(7), bxf_record(4), bxf_face(9)]), [7, 9]),
        "stop-after-face.bxf": (bxf_block([bxf_face(7), bxf_record(1)]), None),
        "kind-6.bxf": (bxf_block([bxf_face(7), bxf_record(6), bxf_face(8)]), None),
        "kind-minus-1.bxf": (bxf_block([bxf_record(-1)]), None),
        "count-0.bxf": (bxf_block([]), []),
        "count-negative.bxf": (bxf_block([bxf_face(1)], count=-3), []),
        "empty-records.bxf": (bxf_block([bxf_record(0), bxf_face(2), bxf_record(0), bxf_record(3),
                                         bxf_record(5), bxf_face(4)]), [2, 4]),
        "cut-face.bxf": (cut(bxf_block([bxf_face(6), bxf_face(7)]), 4 + 68 + 30), [6, 7]),
        "huge-count.bxf": (bxf_block([bxf_face(5)], count=0x7FFFFFFF), [5]),
    }
    s.files["bxf-cases.bsf"] = zipw.archive([zipw.entry("Main.xml", document(main))] +
                                            [zipw.entry(n, d) for n, (d, _) in bxf_cases.items()])
    s.manifest["files"]["bxf-cases.bsf"] = {"valid_zip": True, "cases": {
        n: {"faces": f, "keeps_previous_faces": f is None} for n, (d, f) in bxf_cases.items()}}

    # Transfer functions.
    zero_db = 20 * math.log10(2.0 ** -126)
    tf = {
        "unit.tf": (transfer_function(1.0, 0.0), {"filed": True, "magnitude_db": 0.0, "phase_deg": 0.0}),
        "quarter.tf": (transfer_function(0.0, 0.5), {"filed": True, "magnitude_db": 20 * math.log10(0.5),
                                                     "phase_deg": 90.0}),
        "zero.tf": (transfer_function(0.0, 0.0), {"filed": True, "magnitude_db": zero_db, "phase_deg": 0.0}),
        "header-2.tf": (transfer_function(second=2), {"filed": False}),
        "points-4096.tf": (transfer_function(points=4096), {"filed": False}),
        "pattern.tf": (transfer_function(tf_real, tf_imag), {"filed": True, "points": [
            tf_point(k) for k in (0, 1, 100, 2048, 4096)]}),
        "short.tf": (cut(transfer_function(1.0, 0.0), 8 + 8 * 100), {
            "filed": True, "note": "the first 100 real parts are 1, every other value reads 0"}),
    }
    # Entries cut inside their header: the cut integer reads 0, so none of them is filed.
    for size in range(4, 8):
        tf["header-cut-%d.tf" % size] = (cut(transfer_function(), size), {"filed": False})
    # Every real value 0 and every imaginary value 0.1 (whose low bytes are not zero), cut 4 bytes
    # into the imaginary value of point 100: that value reads 0.0, so point 100 has no level and phase 0
    # where its low bytes alone would give a phase of 90 degrees.
    tf["value-cut.tf"] = (cut(transfer_function(0.0, 0.1), 8 + 8 * TF_POINTS + 8 * 100 + 4), {
        "filed": True, "points": [
            {"index": 99, "frequency": 99 * TF_STEP, "magnitude_db": 20 * math.log10(0.1), "phase_deg": 90.0},
            {"index": 100, "frequency": 100 * TF_STEP, "magnitude_db": zero_db, "phase_deg": 0.0},
            {"index": 101, "frequency": 101 * TF_STEP, "magnitude_db": zero_db, "phase_deg": 0.0}]})
    s.files["tf-cases.bsf"] = zipw.archive([zipw.entry("Main.xml", document(main))] +
                                           [zipw.entry(n, d, zipw.DEFLATED) for n, (d, _) in tf.items()])
    s.manifest["files"]["tf-cases.bsf"] = {"valid_zip": True, "cases": {n: e for n, (d, e) in tf.items()},
                                           "axis": {"points": TF_POINTS, "step": TF_STEP, "2048": 12000.0,
                                                    "4096": 24000.0}}
    return s


# ---------------------------------------------------------------------------------------------
# Set: predefined-cluster files (they name components of the library set)
# ---------------------------------------------------------------------------------------------

def cluster_file(name, type_text="LineArray", family="Lumo", config=None, desc="", splay_mode=None, assembly=None,
                 cluster=None, composition=None, tag="Root", info_el=True):
    info_children = [E("Name", text=name) if name is not None else None, E("Type", text=type_text),
                     E("Family", text=family), E("Desc", text=desc)]
    for tag_name, value in (("ConfigType", config), ("SplayMode", splay_mode), ("Assembly", assembly)):
        if value is not None:
            info_children.append(E(tag_name, text=value))
    return E(tag, None, E("Info", None, info_children) if info_el else None, cluster, composition)


def filter_ref(scope=None, type_=None, name=None):
    attrs = {}
    for key, value in (("Scope", scope), ("Type", type_), ("name", name)):
        if value is not None:
            attrs[key] = value
    return E("Filter", attrs)


def member(tag, name=None, quantity=None, splay=None, cardioid=None, option_name=None, picks=None, filters=None,
           own_text=None):
    attrs = {}
    for key, value in (("name", name), ("Quantity", quantity), ("Splay", splay), ("isCardioid", cardioid)):
        if value is not None:
            attrs[key] = value
    el = E(tag, attrs)
    if own_text is not None:
        el.add(own_text)
    if option_name is not None:
        el.add(E("ConnectionOption", {"name": option_name}))
    if picks is not None:
        el.add(E("PickPoints", None, [E("PickPoint", a, text=t) for a, t in picks]))
    if filters is not None:
        el.add(E("Filters", None, filters))
    return el


def read_cluster_info(root):
    info_el = child(root, "Info")
    if info_el is None:
        return None
    t = {k: text(child(info_el, k)).strip() for k in ("Name", "Type", "Family", "ConfigType", "Desc", "SplayMode")}
    return {"type": component_type(t["Type"]), "name": t["Name"], "family": t["Family"],
            "config_type": t["ConfigType"], "description": t["Desc"],
            "splay_mode": SPLAY_MODES.get(t["SplayMode"].lower(), 0)}


def read_filter_refs(filters_el, default_scope):
    return [{"scope": attr(f, "Scope") if attr(f, "Scope") is not None else default_scope,
             "type": attr(f, "Type") or "", "name": attr(f, "name") or ""} for f in each(filters_el, "Filter")]


def read_composition(root):
    """The load's view of a file: configuration, placement, cluster presets and the members."""
    info_el = child(root, "Info")
    config = text(child(info_el, "ConfigType")).strip().lower()
    assembly = text(child(info_el, "Assembly")).strip()
    out = {"configuration": {"flown": "Flown", "ground": "Ground"}.get(config, "Default"),
           "assembly": None if not assembly else {"row": 1, "column": 2}.get(assembly.lower(), 0),
           "assembly_text": assembly}
    cluster = child(root, "Cluster")
    if cluster is not None:
        out["location"] = [number(text(child(cluster, k)) if child(cluster, k) is not None else "0.0") for k in "XYZ"]
        out["orientation_radians"] = [number(text(child(cluster, k)) if child(cluster, k) is not None else "0.0")
                                      for k in ("Roll", "Pitch", "Yaw")]
        out["cluster_presets"] = read_filter_refs(child(cluster, "Filters"), "Cluster")
    composition = child(root, "Composition")
    out["has_composition"] = composition is not None
    members = []
    for el in (composition.elements() if composition is not None else []):
        if el.tag not in ("Loudspeaker", "Hardware"):
            continue
        name = attr(el, "name")
        if name is None:
            name = "".join(c for c in el.children if isinstance(c, str)).strip()
        quantity = integer(attr(el, "Quantity")) if attr(el, "Quantity") is not None else 1
        option_el = child(el, "ConnectionOption")
        picks = []
        for p in each(child(el, "PickPoints"), "PickPoint"):
            pick = (attr(p, "name") or "").strip() or text(p).strip()
            if pick:
                picks.append(pick)
        members.append({
            "kind": el.tag, "name": name, "quantity": quantity, "copies": max(0, quantity),
            "splay": (attr(el, "Splay") if attr(el, "Splay") is not None else "0.0") if el.tag == "Loudspeaker" else None,
            "cardioid": yes_no(attr(el, "isCardioid"), False),
            "connection_option": (attr(option_el, "name") or "").strip() if option_el is not None else None,
            "pick_points": picks if el.tag == "Hardware" else [],
            "presets": read_filter_refs(child(el, "Filters"), "Loudspeaker") if el.tag == "Loudspeaker" else [],
        })
    out["members"] = members
    return out


@file_set("predefined")
def predefined():
    s = FileSet("Predefined-cluster files. registered: the keys the folder scan files, each with the files "
                "that may hold it (two files of one name: either, the walk order decides). The components "
                "are those of the library set.")
    files = {
        "grid-three.xml": cluster_file(
            "Lumo Grid 3", config=" flown ", desc=" Three boxes under a grid ", splay_mode="HardPin",
            assembly="Column",
            cluster=E("Cluster", None, E("Z", text=5), E("Pitch", text=-0.1), E("Filters", None, [
                filter_ref(type_="Array", name="Long"), filter_ref("System", "", "none")])),
            composition=E("Composition", None,
                          member("Hardware", "Grid-L", picks=[({"name": "Front"}, None), ({}, " Rear "), ({}, None)]),
                          member("Loudspeaker", "Lumo-A1", 3, "5", option_name=" Splay5 ",
                                 filters=[filter_ref(type_="", name="Tilt")]))),
        "quantities.xml": cluster_file(
            "Quantities", config="Ground stack", cluster=E("Cluster", None, E("X", text="1.5"), E("Yaw", text="3.14")),
            composition=E("Composition", None,
                          member("Loudspeaker", "Lumo-A2", "3"), member("Loudspeaker", "Lumo-A2", "0"),
                          member("Loudspeaker", "Lumo-A2", "-2"), member("Loudspeaker", "Lumo-A2", "x"),
                          member("Loudspeaker", "Lumo-A2", " 2.9"), member("Loudspeaker", "Lumo-A2", "2000000000"),
                          member("loudspeaker", "Lumo-A2"), member("Loudspeaker", "Nope"),
                          member("Loudspeaker", own_text=" LA1 "), E("Comment", None, text="ignored"),
                          member("Loudspeaker", "LA2", splay=""))),
        "cardioid.xml": cluster_file("Fenn Cardioid", "Sub", "Fenn", config="GROUND", composition=E(
            "Composition", None, member("Loudspeaker", "Fenn-A"), member("Loudspeaker", "FA", cardioid="yes"),
            member("Loudspeaker", "Fenn-A", cardioid="0"))),
        "no-composition.xml": cluster_file("No Composition"),
        "empty-composition.xml": cluster_file("Empty Composition", composition=E("Composition")),
        "only-hardware.xml": cluster_file("Only Hardware", composition=E("Composition", None,
                                                                         member("Hardware", "Grid-L"))),
        "deeper/UPPER.XML": cluster_file("Upper Case Extension"),
        "lower-root.xml": cluster_file("Lower Root", tag="root"),
        "root-cluster.xml": cluster_file("Wrong Root", tag="Cluster"),
        "no-info.xml": cluster_file("No Info", info_el=False),
        "no-name.xml": cluster_file(None),
        "padded.xml": cluster_file("  Padded Name \n"),
        "dup-1.xml": cluster_file("Twice", desc="first"),
        "deeper/dup-2.xml": cluster_file("Twice", desc="second"),
    }
    registered, records = {}, {}
    for path, root in files.items():
        s.files[path] = document(root)
        ok = root.tag.lower() == "root" and child(root, "Info") is not None
        record = {"registered": ok}
        if ok:
            key = text(child(child(root, "Info"), "Name"))
            registered.setdefault(key, []).append(path)
            record.update(key=key, info=read_cluster_info(root), load=read_composition(root))
        records[path] = record
    s.raw("not-xml.xml", b"<Root><Info><Name>Broken</Name></Info>", registered=False)
    s.raw("notes.txt", b"<Root><Info><Name>Not an xml name</Name></Info></Root>\n", registered=False)
    s.manifest["files"].update(records)
    s.manifest["registered"] = registered
    s.manifest["hardware_set"] = "library"
    s.manifest["quantity_cap_note"] = "Quantity 2000000000 is above any cap the load sets"
    return s


@file_set("predefined-load")
def predefined_load():
    """Predefined clusters that the load builds whole over the library set (no file here asks for
    thousands of copies): a flown grid with three boxes, the configuration texts, a cardioid sub
    stack, compositions without loudspeakers, a padded name and two clusters named alike."""
    s = FileSet("Predefined clusters for the cluster load and the commands that add them, over the library set.")
    files = {
        "grid-three.xml": cluster_file(
            "Lumo Grid 3", config=" flown ", desc="Three boxes under a grid",
            cluster=E("Cluster", None, E("Z", text=5), E("Pitch", text=-0.1), E("Filters", None, [
                filter_ref(type_="Array", name="Long"), filter_ref("System", "", "none")])),
            composition=E("Composition", None,
                          member("Hardware", "Grid-L", picks=[({"name": "Front"}, None), ({}, " Rear "), ({}, None)]),
                          member("Loudspeaker", "Lumo-A1", 3, "5", filters=[filter_ref(type_="", name="Tilt")]))),
        "ground-text.xml": cluster_file(
            "Ground Stack Text", "Sub", "Fenn", config="Ground stack",
            cluster=E("Cluster", None, E("X", text="1.5"), E("Yaw", text="3.14")),
            composition=E("Composition", None, member("Loudspeaker", "Fenn-A"))),
        "cardioid.xml": cluster_file("Fenn Cardioid", "Sub", "Fenn", config="GROUND", composition=E(
            "Composition", None, member("Loudspeaker", "Fenn-A"), member("Loudspeaker", "FA", cardioid="yes"),
            member("Loudspeaker", "Fenn-A", cardioid="0"))),
        "no-composition.xml": cluster_file("No Composition", cluster=E("Cluster", None, E("Z", text="2.5"),
                                                                       E("Pitch", text="0.25"), E("Filters", None, [
            filter_ref(type_="Array", name="Long")]))),
        "empty-composition.xml": cluster_file("Empty Composition", composition=E("Composition")),
        "only-hardware.xml": cluster_file("Only Hardware", cluster=E("Cluster", None, E("Filters", None, [
            filter_ref(type_="Array", name="Long")])), composition=E("Composition", None, member("Hardware", "Grid-L"))),
        "padded.xml": cluster_file("  Padded Name \n", composition=E("Composition", None, member("Loudspeaker", "Lumo-A1"))),
        "single-box.xml": cluster_file("Single Box", composition=E("Composition", None, member("Loudspeaker", "LA1"))),
    }
    registered = {}
    for path, root in files.items():
        s.files[path] = document(root)
        key = text(child(child(root, "Info"), "Name"))
        registered[key] = path
        s.manifest["files"][path] = {"key": key, "load": read_composition(root)}
    s.manifest["registered"] = registered
    s.manifest["hardware_set"] = "library"
    return s


# ---------------------------------------------------------------------------------------------
# Set: predefined clusters of many copies
# ---------------------------------------------------------------------------------------------

COPIES_COUNTS = (2, 100, 300, 1000)


def grounded_line_array():
    """Lumo-A1's build with one assembly of its own, "defaultrow", whose offset follows the bounds
    of the stack (CalculateGroundPivot) and which turns the stack a little."""
    c = line_array("Lumo-G", [])
    c.data_sets([("standard", "true", box_data_set(10.0))])
    c.outline([7, 9, 11])
    c.options = standard_options(["standard"], "standard", [option_group("cluster", children=[
        option_group("assemblyorientation", "assemblyorientation", children=[
            option("defaultrow", [E("PlacementOffset", None, E("X", text=0.1), E("Y", text=0.2), E("Z", text=0.3),
                                    E("Pitch", text=2)),
                                  E("CalculateGroundPivot", text="true")])])])])
    return c


@file_set("predefined-copies")
def predefined_copies():
    """A flown grid with its two pick points and the rest of N copies in boxes of Lumo-A1 splayed
    at "5", for N in COPIES_COUNTS: the largest is exactly the load's cap of copies. hardware/ holds
    the library set again with Lumo-G beside it, for loads whose assembly follows the bounds."""
    s = FileSet("Predefined clusters of many copies over the library set: 'Copies N' is Grid-L and N - 1 "
                "boxes of Lumo-A1 at splay 5, flown and pitched a little. hardware/: the library set and "
                "Lumo-G, a line array whose assembly offset follows the bounds of its stack.")
    hardware = library()
    for path, data in hardware.files.items():
        s.files["hardware/" + path] = data
    grounded_line_array().add_to(s, "hardware/Lumo/Lumo-G.bsf")
    registered = {}
    for count in COPIES_COUNTS:
        root = cluster_file(
            "Copies %d" % count, config="Flown", desc="%d copies" % count,
            cluster=E("Cluster", None, E("Z", text=12), E("Pitch", text=-0.05)),
            composition=E("Composition", None,
                          member("Hardware", "Grid-L", picks=[({"name": "Front"}, None), ({"name": "Rear"}, None)]),
                          member("Loudspeaker", "Lumo-A1", count - 1, "5")))
        path = "copies-%d.xml" % count
        s.files[path] = document(root)
        registered["Copies %d" % count] = path
        s.manifest["files"][path] = {"key": "Copies %d" % count, "copies": count, "load": read_composition(root)}
    s.manifest["registered"] = registered
    s.manifest["hardware_set"] = "library"
    return s


# ---------------------------------------------------------------------------------------------
# Command line
# ---------------------------------------------------------------------------------------------

def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out", nargs="?", help="output folder")
    parser.add_argument("--sets", help="comma-separated set names (default: all)")
    parser.add_argument("--list", action="store_true", help="list the set names and exit")
    parser.add_argument("--param", action="append", help="a set parameter, name=value (see --list)")
    args = parser.parse_args(argv)
    if args.list:
        print("\n".join("%s%s" % (n, " (on request)" if n in ON_REQUEST else "") for n in SETS))
        return 0
    if not args.out:
        parser.error("the output folder is required")
    for item in args.param or []:
        key, _, value = item.partition("=")
        PARAMS[key.strip()] = value.strip()
    names = [n for n in SETS if n not in ON_REQUEST] if not args.sets else \
        [n.strip() for n in args.sets.split(",") if n.strip()]
    unknown = [n for n in names if n not in SETS]
    if unknown:
        parser.error("unknown set(s): %s (known: %s)" % (", ".join(unknown), ", ".join(SETS)))
    os.makedirs(args.out, exist_ok=True)
    for name in names:
        SETS[name]().write(args.out, name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
