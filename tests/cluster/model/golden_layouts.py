#!/usr/bin/env python3
"""Golden values of the cluster layouts the cluster model tests build, computed here from the
layout rules (joint offsets, hinge splay, weighted centres of gravity, roll correction), never
from the C++ code.

  golden_layouts.py                 prints the table (name = value, one per line)
  golden_layouts.py --check FILE    recomputes and compares with FILE to 1e-12; exit 1 on a miss
"""
import math
import sys


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def translation(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rot_y(angle):
    c, s = math.cos(angle), math.sin(angle)
    return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]


def apply(m, p):
    v = [p[0], p[1], p[2], 1.0]
    r = [sum(m[i][k] * v[k] for k in range(4)) for i in range(4)]
    return [r[0] / r[3], r[1] / r[3], r[2] / r[3]]


def chain(*ms):
    out = translation(0, 0, 0)
    for m in ms:
        out = matmul(out, m)
    return out


# The fixture models: an "A" option hangs the next cabinet 0.5 lower (its offset transform is
# T(0, 0, 0.5); the layout applies its inverse); cabinets weigh 40 kg with their centre of gravity
# at (0, 0, -0.2); the top grid weighs 50 kg with its centre at its origin.
HANG = translation(0, 0, -0.5)
LA_COG = [0.0, 0.0, -0.2]
UPPER_FRONT = [0.3, 0.0, 0.0]
LOWER_FRONT = [0.3, 0.0, -0.5]
FIVE = math.radians(5.0)


def hinge(point, angle):
    return chain(translation(*point), rot_y(angle), translation(-point[0], -point[1], -point[2]))


def weighted(parts):
    total = sum(w for w, _ in parts)
    return [sum(w * c[i] for w, c in parts) / total if total else 0.0 for i in range(3)]


def golden():
    values = {}
    # Flown: TG, LA1, LA2 straight.
    la1 = chain(HANG)
    la2 = chain(la1, HANG)
    values["flown.la1.z"] = apply(la1, [0, 0, 0])[2]
    values["flown.la2.z"] = apply(la2, [0, 0, 0])[2]
    values["flown.weight"] = 50.0 + 40.0 + 40.0
    cog = weighted([(50.0, [0, 0, 0]), (40.0, apply(la1, LA_COG)), (40.0, apply(la2, LA_COG))])
    values["flown.cog.x"], values["flown.cog.y"], values["flown.cog.z"] = cog

    # Flown with LA2 splayed 5 degrees about its "UpperFront" hinge.
    la2s = chain(la1, HANG, hinge(UPPER_FRONT, FIVE))
    p = apply(la2s, LA_COG)
    values["splay.la2.cog.x"], values["splay.la2.cog.y"], values["splay.la2.cog.z"] = p
    o = apply(la2s, [0, 0, 0])
    values["splay.la2.origin.x"], values["splay.la2.origin.z"] = o[0], o[2]

    # Ground: GW, LA1, LA2; LA1 stands on the wedge's joint (no option), LA2 on LA1 through its
    # "A" option, splayed 5 degrees about "LowerFront" with the opposite sign.
    g1 = translation(0, 0, 0)
    g2 = chain(g1, HANG, hinge(LOWER_FRONT, -FIVE))
    p = apply(g2, LA_COG)
    values["ground.la2.cog.x"], values["ground.la2.cog.y"], values["ground.la2.cog.z"] = p

    # Roll correction: centre of gravity (0, 0.1, -1) under pick points in the plane y = 0.
    values["roll.after"] = 0.0 - math.atan2(0.1, 1.0)

    # Pivot: the active point of largest x with y >= 0 among (1, 0.5, 2), (3, -1, 4), (2, 0, 5)
    # (and the mirror (1, -0.5, 2) of the first).
    points = [(1, 0.5, 2), (1, -0.5, 2), (3, -1, 4), (2, 0, 5)]
    kept = None
    for pt in points:
        if pt[1] >= 0 and (kept is None or pt[0] >= kept[0]):
            kept = pt
    values["pivot.x"], values["pivot.y"], values["pivot.z"] = float(kept[0]), 0.0, float(kept[2])

    # Ground pivot of an assembly: bounds y -0.3..0.3, z 0..2.
    values["assembly.pivot.y"] = -(0.3 - -0.3) / 2.0
    values["assembly.pivot.z"] = (2.0 - 0.0) / 2.0
    return values


def main(argv):
    values = golden()
    if len(argv) == 3 and argv[1] == "--check":
        stored = {}
        with open(argv[2]) as f:
            for line in f:
                if "=" in line:
                    name, value = line.split("=")
                    stored[name.strip()] = float(value)
        bad = [n for n in values if n not in stored or abs(stored[n] - values[n]) > 1e-12 * max(1.0, abs(values[n]))]
        bad += [n for n in stored if n not in values]
        for n in bad:
            print("mismatch:", n, stored.get(n), values.get(n))
        return 1 if bad else 0
    for name, value in values.items():
        print(f"{name} = {value!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
