#!/usr/bin/env python3
"""Expected loads of the cluster loading command for the flown clusters that the end-to-end tests
build from the "cluster-commands" hardware set, worked out here from the loading rules alone.

    cluster_loads_reference.py            print the table
    cluster_loads_reference.py --check F  compare F with the table (exit 1 on a difference)

Geometry of the set (make_hardware_files.py, cluster_commands): every module hangs straight below
the grid (joints without x offset or angle), every centre of gravity and the grid's pick point "A"
lie at x = 0.05, so a cluster hung from "A" alone keeps pitch 0 and each module keeps angle 0.
Then, for module i >= 1 carrying mass m (its own and every module below it) with centre x G:
- centre-angle rule (force type RCN), angle 0: the rear-link force T = M / D with
  M = -m g (G - F.x) about the upper-front point F and D = -(R.x - F.x) for the upper-rear point R;
  the front point carries (0, 0, m g - T), the rear point (0, 0, T);
- bolt-circle rule: the n upper points around their centre (cx, cz) share the vertical load
  m g / n each, plus a tangential share f_k = r_k Mc / sum(r^2) of the moment
  Mc = m g (cx - G) along the offset turned a quarter turn about y.
A single active pick point carries the whole cluster. Loads are lengths in kilogram-force.

Lines: "<case> <table> <stack position> <point name> <load>", loads with 17 significant digits.
"""

import math
import sys

G = 9.80665
PER_KGF = 0.10197162129779283
COS_QUARTER = 6.123233995736766e-17
NEARLY_ZERO = 5.551115123125783e-15

COG_X = 0.05
WEIGHTS = {"Rig-Grid": 40.0, "Rig-Box": 30.0, "Rig-Bolt": 20.0}
UPPER = {"UF": (0.4, 0.0, 0.0), "UR": (-0.2, 0.0, 0.0)}
BOLT = {"N": (0.05, 0.2, 0.0), "S": (0.05, -0.2, 0.0), "E": (0.35, 0.0, 0.0), "W": (-0.15, 0.0, 0.0)}

CASES = {
    "three-boxes": ["Rig-Grid", "Rig-Box", "Rig-Box", "Rig-Box"],
    "bolt-circle": ["Rig-Grid", "Rig-Box", "Rig-Bolt"],
}


def length(x, y, z):
    s = x * x + y * y + z * z
    if not math.isfinite(s) or abs(s) < NEARLY_ZERO:
        return 0.0
    return math.sqrt(s)


def unit(x, y, z):
    n = length(x, y, z)
    if n == 0.0:
        return (0.0, 0.0, 0.0)
    return tuple(0.0 if c == 0.0 else c / n for c in (x, y, z))


def centre_angle_rule(m):
    fx, rx = UPPER["UF"][0], UPPER["UR"][0]
    moment = -m * G * (COG_X - fx)
    arm = -(rx - fx)
    t = 0.0 if arm == 0.0 or moment == 0.0 else moment / arm
    return {"UF": (0.0, 0.0, -t + m * G), "UR": (0.0, 0.0, t)}


def bolt_circle_rule(m):
    names = sorted(BOLT)
    n = len(names)
    cx = sum(BOLT[k][0] for k in names) / n
    cz = sum(BOLT[k][2] for k in names) / n
    offsets = {k: (BOLT[k][0] - cx, BOLT[k][1], BOLT[k][2] - cz) for k in names}
    radii = {k: length(*v) for k, v in offsets.items()}
    total = sum(r * r for r in radii.values())
    moment = m * G * (cx - COG_X)
    vertical = -m * G
    out = {}
    for k in names:
        v = offsets[k]
        f = 0.0 if radii[k] * moment == 0.0 or total == 0.0 else radii[k] * moment / total
        u = unit(COS_QUARTER * v[0] + v[2], v[1], -v[0] + COS_QUARTER * v[2])
        out[k] = (f * u[0], f * u[1], f * u[2] - vertical / n)
    return out


def table():
    lines = []
    for case, stack in CASES.items():
        total = sum(WEIGHTS[c] for c in stack)
        lines.append((case, "PickPointLoading", 0, "A", total * G / G))
        for i in range(1, len(stack)):
            m = sum(WEIGHTS[c] for c in stack[i:])
            forces = bolt_circle_rule(m) if stack[i] == "Rig-Bolt" else centre_angle_rule(m)
            for name in sorted(forces):
                lines.append((case, "ComponentLoading", i, name, length(*forces[name]) * PER_KGF))
    return ["%s %s %d %s %.17g" % line for line in lines]


def main(argv):
    text = "\n".join(table()) + "\n"
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2]) as f:
            if f.read() != text:
                sys.stderr.write("cluster_loads_reference: %s differs from the recomputed table\n" % argv[2])
                return 1
        return 0
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
