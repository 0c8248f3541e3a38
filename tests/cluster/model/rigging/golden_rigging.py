#!/usr/bin/env python3
"""Golden values of the rigging mechanics tests (hanging pitch, centre of gravity in the world,
pick-point loads, the re-levelling after a splay change), computed here from the layout and
flown-configuration rules, never from the C++ code.

  golden_rigging.py                 prints the table (name = value, one per line)
  golden_rigging.py --check FILE    recomputes and compares with FILE to 1e-12; exit 1 on a miss

Frames: a module's transform maps its own points into the stack frame. The grid sits at the
origin; each cabinet hangs from its predecessor through the inverse of its "A" option's offset
T(0, 0, 0.5), turned by its splay about its "UpperFront" hinge. A flown cluster is placed as
T(location) R(roll, pitch, yaw) T(-pivot), the pivot being (x, 0, z) of its pick point.
"""
import math
import sys

G = 9.80665  # newtons per kilogram


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def translation(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rotation(roll, pitch, yaw):
    cr, sr = math.cos(roll), math.sin(roll)
    cp, sp = math.cos(pitch), math.sin(pitch)
    cy, sy = math.cos(yaw), math.sin(yaw)
    rx = [[1, 0, 0, 0], [0, cr, -sr, 0], [0, sr, cr, 0], [0, 0, 0, 1]]
    ry = [[cp, 0, sp, 0], [0, 1, 0, 0], [-sp, 0, cp, 0], [0, 0, 0, 1]]
    rz = [[cy, -sy, 0, 0], [sy, cy, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
    return matmul(rz, matmul(ry, rx))


def apply(m, p):
    v = [p[0], p[1], p[2], 1.0]
    r = [sum(m[i][k] * v[k] for k in range(4)) for i in range(4)]
    return [r[0] / r[3], r[1] / r[3], r[2] / r[3]]


# The fixture models (tests/hardware/model/builder/ClusterModels.h).
TG_WEIGHT, TG_COG = 50.0, [0.0, 0.0, 0.0]
LA_WEIGHT, LA_COG = 40.0, [0.0, 0.0, -0.2]
HANG = translation(0, 0, -0.5)
UPPER_FRONT = [0.3, 0.0, 0.0]
PICK = {"1": [0.3, 0.0, 0.1], "2": [0.0, 0.0, 0.1], "3": [-0.3, 0.0, 0.1], "4": [0.0, 0.25, 0.1]}


def hinge(point, angle):
    return matmul(translation(*point), matmul(rotation(0, angle, 0), translation(-point[0], -point[1], -point[2])))


def stack_cog(splays):
    """Grid, then one cabinet per entry of splays (radians)."""
    parts = [(TG_WEIGHT, TG_COG)]
    transform = translation(0, 0, 0)
    for splay in splays:
        transform = matmul(transform, matmul(HANG, hinge(UPPER_FRONT, splay)))
        parts.append((LA_WEIGHT, apply(transform, LA_COG)))
    total = sum(w for w, _ in parts)
    return [sum(w * c[i] for w, c in parts) / total for i in range(3)], total


def hanging_pitch(cog, point):
    dx, dz = cog[0] - point[0], cog[2] - point[2]
    if dx == 0 or dz == 0:
        return 0.0
    return math.atan(-dx / dz)


def lever(a0, a1, k):
    """The share of support k of two at offsets a0 and a1 from the centre of gravity: the two add up
    to 1 and leave no moment about it. With both supports on one side one share is negative."""
    if a1 == a0:
        return 1.0
    return a1 / (a1 - a0) if k == 0 else -a0 / (a1 - a0)


def lateral_shares(offsets):
    """The parts of one row's share: two points at different offsets by the lever rule; otherwise
    a rigid bar on supports of equal stiffness (linear in the offset, adding up to 1, no moment
    about the centre of gravity), equal parts for points at one offset."""
    n = len(offsets)
    if n == 2 and offsets[0] != offsets[1]:
        return [lever(offsets[0], offsets[1], 0), lever(offsets[0], offsets[1], 1)]
    mean = sum(offsets) / n
    spread = sum((a - mean) * (a - mean) for a in offsets)
    return [1.0 / n - (0.0 if spread == 0 else mean * (a - mean) / spread) for a in offsets]


def shares(points, cog):
    rows, members = [], []
    for k, p in enumerate(points):
        dx = p[0] - cog[0]
        if dx not in rows:
            rows.append(dx)
            members.append([])
        members[rows.index(dx)].append(k)
    weights = [lever(rows[0], rows[1], 0), lever(rows[0], rows[1], 1)] if len(rows) == 2 else [1.0]
    out = [0.0] * len(points)
    for r, row in enumerate(members):
        for k, part in zip(row, lateral_shares([points[k][1] - cog[1] for k in row])):
            out[k] = weights[r] * part
    return out


def golden():
    values = {}
    cog, weight = stack_cog([0.0, 0.0])
    # Hung from "1": the pitch at which the centre of gravity comes under the point.
    values["hang.one.degrees"] = math.degrees(hanging_pitch(cog, PICK["1"]))
    # Hung from "2" with the cluster at (1, 2, 3): level, the centre below the point.
    pitch = hanging_pitch(cog, PICK["2"])
    place = matmul(translation(1, 2, 3), matmul(rotation(0, pitch, 0), translation(0, 0, -0.1)))
    values["hang.two.pitch"] = pitch
    values["hang.two.world.x"], values["hang.two.world.y"], values["hang.two.world.z"] = apply(place, cog)
    # Loads at pitch 0, newtons.
    values["load.two"] = weight * G
    one, three = shares([PICK["1"], PICK["3"]], cog)
    values["load.one"], values["load.three"] = one * weight * G, three * weight * G
    four, mirror = shares([PICK["4"], [PICK["4"][0], -PICK["4"][1], PICK["4"][2]]], cog)
    values["load.four"], values["load.four.negative"] = four * weight * G, mirror * weight * G
    # Hung from "1", the second cabinet splayed 5 degrees: the cluster hangs at a new pitch.
    splayed, _ = stack_cog([0.0, math.radians(5.0)])
    values["splay.hang.one.pitch"] = hanging_pitch(splayed, PICK["1"])
    # Hung from "1" with one cabinet left under the grid, joined there through its default option
    # "A" as an addition joins it, its splay reset by the grid's rigid joint.
    rejoined, _ = stack_cog([0.0])
    values["hang.one.rejoined.pitch"] = hanging_pitch(rejoined, PICK["1"])
    strap_force(values)
    return values


def strap_force(values):
    """Grid with its hook point, two cabinets, a pullback bar and a strap under it (joints without
    options: the bar and the strap share the second cabinet's frame). Hung from the grid's "2" and
    the bar's "P" at pitch 0; the pivot is (0, 0, 0.1), so the tilted frame is the stack frame
    lowered by 0.1."""
    hook = [0.4, 0.0, 0.1]
    anchor = [-0.3, 0.0, -1.1]  # the bar's "LowerCSPoint" (-0.3, 0, -0.1) at z -1.0
    d = [hook[k] - anchor[k] for k in range(3)]
    length = math.sqrt(sum(v * v for v in d))
    reach = 1.0 if length >= 1.0 else length / 2
    strap_cog = [anchor[k] + d[k] / length * reach for k in range(3)]
    parts = [(50.0, [0.0, 0.0, 0.0]), (40.0, [0.0, 0.0, -0.7]), (40.0, [0.0, 0.0, -1.2]),
             (5.0, [0.0, 0.0, -1.0]), (2.0, strap_cog)]
    total = sum(w for w, _ in parts)
    cog = [sum(w * c[k] for w, c in parts) / total for k in range(3)]
    tilted = lambda p: [p[0], p[1], p[2] - 0.1]
    pulled = shares([tilted([0.0, 0.0, 0.1]), tilted([-0.3, 0.0, -1.1])], tilted(cog))
    fz = pulled[1] * total * G
    values["pullback.force"] = fz
    # The centre of gravity lies ahead of both points: the grid's carries more than the weight.
    values["load.two.with.pullback"] = pulled[0] * total * G
    c = tilted([0.3, 0.0, -1.0])  # the second cabinet's "UpperFront"
    p = tilted(anchor)
    tail = parts[2:]
    m = sum(w for w, _ in tail)
    # Every point of the balance in the tilted frame.
    r = tilted([sum(w * q[k] for w, q in tail) / m for k in range(3)])
    h = tilted(hook)
    a = (c[0] - r[0]) * G
    b = c[0] - p[0]
    q = c[2] - p[2]
    dd = h[0] - p[0]
    e = h[2] - p[2]
    slope = dd / e
    n = a * m - fz * b
    t = n / (b - q * slope)
    static = math.sqrt(t * t + (slope * t) ** 2)
    values["strap.force"] = static + max(static * 0.5, 10 * G)


def table(values):
    return "".join(f"{name} = {value!r}\n" for name, value in values.items())


def check(path):
    stored = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line:
                name, value = line.split("=", 1)
                stored[name.strip()] = float(value)
    failed = False
    for name, value in golden().items():
        kept = stored.get(name)
        if kept is None or abs(kept - value) > 1e-12 * max(1.0, abs(value)):
            print(f"{name}: stored {kept}, computed {value!r}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    sys.stdout.write(table(golden()))
