#!/usr/bin/env python3
"""Expected loads of the cluster loading command for the flown clusters that the end-to-end tests
build from the "cluster-commands" hardware set, worked out here from the rigging and loading rules
alone.

    cluster_loads_reference.py            print the table
    cluster_loads_reference.py --check F  compare F with the table (exit 1 on a difference)

Geometry of the set (make_hardware_files.py, cluster_commands): every joint is straight (no x
offset, no angle, no connection option), so each component's placement is a translation along z
in the stack frame. The tilted frame is the stack frame moved so that the pivot (the active pick
point of largest x with y >= 0) is the origin and then turned by the cluster's pitch about y:
tilted = Ry(pitch) (stack - pivot). Each module of a straight stack then hangs at the cluster's
pitch.

- Pick points: one active point carries the whole weight; two points at different x (tilted) share
  it by the lever rule against the cluster's centre of gravity (tilted): the shares add up to the
  weight and leave no moment about the centre, one of them negative when both points lie on one
  side of it. Loads are vertical.
- Pullback bar: its pick point's load is the pullback force; its "LowerCSPoint" (tilted) is the
  pullback point.
- Compression strap: its centre of gravity lies on the line from the "LowerCSPoint" of the
  component above it towards the grid's "HookPoint", its CoG length away (half the distance when
  that is shorter). The expected strap force is A + max(A * fraction, adder), with the static part
  A from the balance of the modules below the first loudspeaker against the pullback point, every
  point of it (hook point, their centre of gravity, top point, pullback point) in the tilted frame.
- Module i >= 1 carries the mass m of the modules from i down with their centre G (taken into the
  tilted frame) and the external force E: the pullback force, plus the strap force along the
  direction from the pullback point to the hook point (both tilted) for the modules below the
  hook's module.
  Centre-angle rule (angle t): the rear-link force T = M / D with
  M = (P.x - F.x) E.z - m g (G.x - F.x) - (P.z - F.z) E.x about the upper-front point F and
  D = (R.z - F.z) sin t - (R.x - F.x) cos t; front (-T sin t - E.x, 0, -T cos t - E.z + m g),
  rear (T sin t, 0, T cos t). Bolt-circle rule: the n upper points around their centre share the
  load -(E.x, E.z - m g) / n each, plus a tangential share r_k Mc / sum(r^2) of the moment
  Mc = m g (cx - G.x) - (cx - P.x) E.z + (cz - P.z) E.x along the offset turned a quarter turn
  about y.
Loads are lengths in kilogram-force.

Lines: "<case> <table> <stack position> <point name> <load>", numbers with 17 significant digits.
Besides the three tables of the command, the table "AppliedLoad" gives, for each module that has
entries, the x and z of the load it carries, (E.x, E.z - m g) in kilogram-force, and "Pitch" the
pitch in degrees the case hangs at ("-" as the name), which the end-to-end test sets.
"""

import math
import sys

G = 9.80665
PER_KGF = 0.10197162129779283
COS_QUARTER = 6.123233995736766e-17
NEARLY_ZERO = 5.551115123125783e-15

# Per model: weight (kg), centre of gravity, z offset of the joint below it, points by name with
# their side, pick points, force type; from the generator's cluster_commands set.
GRID = {"weight": 40.0, "cog": (0.05, 0.0, 0.0), "below": -0.05, "picks": {"A": (0.05, 0.0, 0.1)}}
BOX_POINTS = {"UF": ("Above", (0.4, 0.0, 0.0)), "UR": ("Above", (-0.2, 0.0, 0.0)),
              "LowerCSPoint": ("Below", (-0.2, 0.0, -0.5))}
BOLT_POINTS = {"N": ("Above", (0.05, 0.2, 0.0)), "S": ("Above", (0.05, -0.2, 0.0)),
               "E": ("Above", (0.35, 0.0, 0.0)), "W": ("Above", (-0.15, 0.0, 0.0)),
               "LowerCSPoint": ("Below", (-0.2, 0.0, -0.5))}
MODELS = {
    "Rig-Grid": dict(GRID, points={}),
    "Rig-Hook": dict(GRID, points={"HookPoint": ("Above", (0.3, 0.0, 0.0))}),
    "Rig-Box": {"weight": 30.0, "cog": (0.05, 0.0, -0.2), "below": -0.5, "points": BOX_POINTS,
                "force": "RCN", "speaker": True},
    "Rig-Bolt": {"weight": 20.0, "cog": (0.05, 0.0, -0.2), "below": -0.5, "points": BOLT_POINTS,
                 "force": "BoltCircle", "speaker": True},
    "Rig-Pull": {"weight": 5.0, "cog": (-0.1, 0.0, -0.05), "below": -0.1, "pullback": True,
                 "points": {"LowerCSPoint": ("Below", (-0.3, 0.0, -0.1))}, "picks": {"P": (-0.3, 0.0, -0.1)}},
    "Rig-Strap": {"weight": 2.0, "cog": (0.0, 0.0, 0.0), "below": 0.0, "points": {}, "strap": True,
                  "fraction": 0.5, "adder": 10.0 * G, "cog_length": 1.0},  # the file gives the adder in kgf
}

# case: (stack, active pick points as (stack position, name), pitch in degrees)
CASES = {
    "three-boxes": (["Rig-Grid", "Rig-Box", "Rig-Box", "Rig-Box"], [(0, "A")], 0.0),
    "bolt-circle": (["Rig-Grid", "Rig-Box", "Rig-Bolt"], [(0, "A")], 0.0),
    "pullback-strap": (["Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap"], [(0, "A"), (3, "P")], 3.0),
    # Three boxes under a hook grid with pullback and strap, hung level and pitched: the strap
    # force stays of the order of the cluster's weight at every pitch.
    "strap-pitch-0": (["Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap"], [(0, "A"), (4, "P")], 0.0),
    "strap-pitch-3": (["Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap"], [(0, "A"), (4, "P")], 3.0),
    "strap-pitch-10": (["Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap"], [(0, "A"), (4, "P")], 10.0),
}


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def scale(a, k):
    return tuple(x * k for x in a)


def length(v):
    s = sum(c * c for c in v)
    if not math.isfinite(s) or abs(s) < NEARLY_ZERO:
        return 0.0
    return math.sqrt(s)


def unit(v):
    n = length(v)
    if n == 0.0:
        return (0.0, 0.0, 0.0)
    return tuple(0.0 if c == 0.0 else c / n for c in v)


def weighted_mean(pairs):
    total = sum(w for w, _ in pairs)
    out = []
    for axis in range(3):
        numerator = sum(w * c[axis] for w, c in pairs)
        out.append(0.0 if numerator == 0.0 or total == 0.0 else numerator / total)
    return tuple(out)


def lever(a0, a1, k):
    """The share of support k of two at offsets a0 and a1 from the centre of gravity: the shares
    add up to 1 and leave no moment about it. With both supports on one side one share is
    negative (a chain that would push); the loading table answers its magnitude."""
    if a1 == a0:
        return 1.0
    return a1 / (a1 - a0) if k == 0 else -a0 / (a1 - a0)


class Cluster:
    def __init__(self, stack, picks, pitch_degrees):
        self.models = [MODELS[name] for name in stack]
        self.names = stack
        # Stack translations: each component hangs at its predecessor's joint below.
        self.offsets = []
        z = 0.0
        for k, model in enumerate(self.models):
            if k > 0:
                z += self.models[k - 1]["below"]
            self.offsets.append((0.0, 0.0, z))
        self.picks = [(k, name, self.stack(k, self.models[k]["picks"][name])) for k, name in picks]
        self.pivot = max((p for p in self.picks if p[2][1] >= 0.0), key=lambda p: p[2][0])[2]
        self.pitch = math.radians(pitch_degrees)

    def stack(self, k, point):
        return add(point, self.offsets[k])

    def tilted(self, point):
        x, y, z = sub(point, self.pivot)
        c, s = math.cos(self.pitch), math.sin(self.pitch)
        return (c * x + s * z, y, -s * x + c * z)

    def point(self, k, name):
        """The named point of component k in the stack frame, or None."""
        found = self.models[k]["points"].get(name)
        return None if found is None else self.stack(k, found[1])

    def hook(self):
        point = self.point(0, "HookPoint")
        if point is None and len(self.models) >= 2:
            point = self.point(1, "HookPoint")
        return point

    def module_cog(self, k):
        model = self.models[k]
        if not model.get("strap"):
            return self.stack(k, model["cog"])
        start, end = self.point(k - 1, "LowerCSPoint"), self.hook()
        d = sub(end, start)
        n = length(d)
        if n == 0.0:
            return start
        reach = model["cog_length"] if n >= model["cog_length"] else n / 2
        return add(start, scale(unit(d), reach))

    def mass(self, first):
        return sum(m["weight"] for m in self.models[first:])

    def cog(self, first):
        """Centre of gravity of the modules from `first` to the last, stack frame."""
        return weighted_mean([(self.models[k]["weight"], self.module_cog(k)) for k in range(first, len(self.models))])

    def pick_forces(self):
        weight = self.mass(0) * G
        if len(self.picks) == 1:
            return [(self.picks[0], weight)]
        cog = self.tilted(self.cog(0))
        offsets = [self.tilted(p[2])[0] - cog[0] for p in self.picks]
        assert len(self.picks) == 2 and offsets[0] != offsets[1], "two rows of one point each"
        return [(p, lever(offsets[0], offsets[1], k) * weight) for k, p in enumerate(self.picks)]

    def pullback(self):
        """(pullback point (tilted), vertical pullback force) or None."""
        for k, model in enumerate(self.models):
            if model.get("pullback"):
                force = [f for (pk, _, _), f in self.pick_forces() if pk == k]
                return self.tilted(self.point(k, "LowerCSPoint")), (force[0] if force else None)
        return None

    def strap_force(self):
        strap = [m for m in self.models if m.get("strap")]
        if not strap:
            return 0.0
        point, fz = self.pullback() or (None, None)
        fx, fz = 0.0, (fz or 0.0)
        hook = self.hook()
        first = next((k + 1 for k, m in enumerate(self.models) if m.get("speaker")), 0)
        static = 0.0
        top = self.upper(first, front=True) if first < len(self.models) else None
        if hook is not None and point is not None and top is not None:
            hook = self.tilted(hook)
            m, r, c, p = self.mass(first), self.tilted(self.cog(first)), top[1], point
            a = (c[0] - r[0]) * G
            b, q = c[0] - p[0], c[2] - p[2]
            d, e = hook[0] - p[0], hook[2] - p[2]
            s = 0.0 if d == 0.0 or e == 0.0 else d / e
            n = a * m - fz * b + fx * q
            den = b - q * s
            t = 0.0 if n == 0.0 or den == 0.0 else n / den
            squared = t * t + (s * t) * (s * t)
            static = 0.0 if squared == 0.0 or abs(squared) < NEARLY_ZERO else math.sqrt(squared)
        return static + max(static * strap[0]["fraction"], strap[0]["adder"])

    def above(self, k):
        """The upper points of module k, tilted frame, in name order."""
        return [(n, self.tilted(self.stack(k, p))) for n, (side, p) in sorted(self.models[k]["points"].items())
                if side == "Above"]

    def upper(self, k, front):
        points = self.above(k)
        if not points:
            return None
        x = (max if front else min)(self.models[k]["points"][n][1][0] for n, _ in points)
        group = [(n, p) for n, p in points if self.models[k]["points"][n][1][0] == x]
        return group[0] if len(group) == 1 else None

    def external(self):
        """Pullback point, the pullback force and the strap force (x, z) on the modules below the hook."""
        pb = self.pullback()
        point, force = (pb[0], pb[1]) if pb else ((0.0, 0.0, 0.0), None)
        strap = (0.0, 0.0)
        hook_module = None
        if any(m.get("strap") for m in self.models):
            hook = self.point(0, "HookPoint")
            hook_module = 0
            if hook is None and len(self.models) >= 2:
                hook, hook_module = self.point(1, "HookPoint"), 1
            if hook is not None:
                u = unit(sub(self.tilted(hook), point))
                s = self.strap_force()
                strap = (s * u[0], s * u[2])
            else:
                hook_module = None
        return point, (0.0, force or 0.0), strap, hook_module

    def module_forces(self, i):
        """(forces by name, applied load (x, z)) of module i, newtons."""
        p, (ex, ez), strap, hook_module = self.external()
        if hook_module is not None and hook_module < i:
            ex, ez = ex + strap[0], ez + strap[1]
        m = self.mass(i)
        gx = self.tilted(self.cog(i))[0]
        w = m * G
        points = self.above(i)
        applied = (ex, ez - w)
        if not points:
            return {}, applied
        if self.models[i]["force"] == "BoltCircle":
            n = len(points)
            if n == 1:
                return {}, applied
            cx = sum(q[0] for _, q in points) / n
            cz = sum(q[2] for _, q in points) / n
            offsets = [(q[0] - cx, q[1], q[2] - cz) for _, q in points]
            radii = [length(v) for v in offsets]
            total = sum(r * r for r in radii)
            mc = w * (cx - gx) - (cx - p[0]) * ez + (cz - p[2]) * ex
            vz = ez - w
            out = {}
            for (name, _), v, r in zip(points, offsets, radii):
                f = 0.0 if r * mc == 0.0 or total == 0.0 else r * mc / total
                u = unit((COS_QUARTER * v[0] + v[2], v[1], -v[0] + COS_QUARTER * v[2]))
                out[name] = (f * u[0] - ex / n, f * u[1], f * u[2] - vz / n)
            return out, applied
        front, rear = self.upper(i, True), self.upper(i, False)
        f = front[1] if front else (0.0, 0.0, 0.0)
        r = rear[1] if rear else (0.0, 0.0, 0.0)
        moment = (p[0] - f[0]) * ez - w * (gx - f[0]) - (p[2] - f[2]) * ex
        t = self.pitch
        arm = (r[2] - f[2]) * math.sin(t) - (r[0] - f[0]) * math.cos(t)
        link = 0.0 if arm == 0.0 or moment == 0.0 else moment / arm
        out = {}
        if front:
            out[front[0]] = (-link * math.sin(t) - ex, 0.0, -link * math.cos(t) - ez + w)
        if rear:
            out[rear[0]] = (link * math.sin(t), 0.0, link * math.cos(t))
        return out, applied


def table():
    lines = []
    for case, (stack, picks, pitch) in CASES.items():
        cluster = Cluster(stack, picks, pitch)
        lines.append((case, "Pitch", 0, "-", pitch))
        for (k, name, _), force in cluster.pick_forces():
            lines.append((case, "PickPointLoading", k, name, abs(force) / G))
        pb = cluster.pullback()
        if pb and pb[1] is not None:
            k = next(k for k, m in enumerate(cluster.models) if m.get("pullback"))
            lines.append((case, "FlownAccessoryLoading", k, picks[[p[0] for p in picks].index(k)][1],
                          abs(pb[1]) * PER_KGF))
            for j, model in enumerate(cluster.models):
                if model.get("strap"):
                    lines.append((case, "FlownAccessoryLoading", j, stack[j], cluster.strap_force() * PER_KGF))
                    break
        for i in range(1, len(stack)):
            if cluster.models[i].get("strap"):
                continue
            forces, applied = cluster.module_forces(i)
            for name in sorted(forces):
                lines.append((case, "ComponentLoading", i, name, length(forces[name]) * PER_KGF))
            if forces:
                lines.append((case, "AppliedLoad", i, "x", applied[0] * PER_KGF))
                lines.append((case, "AppliedLoad", i, "z", applied[1] * PER_KGF))
                # The entries and the applied load add up to nothing.
                net = [applied[0] + sum(f[0] for f in forces.values()), sum(f[1] for f in forces.values()),
                       applied[1] + sum(f[2] for f in forces.values())]
                assert all(abs(c) < 1e-9 for c in net), (case, i, net)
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
