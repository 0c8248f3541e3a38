#!/usr/bin/env python3
"""Golden arrivals of a cluster (ArrivalGolden.inc beside this script).

    python3 make_arrival_golden.py            rewrite ArrivalGolden.inc and ArrivalSumGolden.inc
    python3 make_arrival_golden.py --check    fail (exit 1) if a committed file is stale
    python3 make_arrival_golden.py --sum IN OUT
                                              the band powers of the arrival lists in IN (below)

Written from the formulas, independently of the C++ code, with the standard library. The speed of
sound and the air absorption come from the acoustic environment's reference script
(tests/acoustics/reference/make_environment_vectors.py) at 22 degC and 50 %.

Frames: a placement maps its own frame into its parent's by T(location) R, R = Rz(yaw) Ry(pitch)
Rx(roll) (right-handed, column vectors, pivot 0). A transducer's world transform is
C L T (cluster, loudspeaker, transducer); a field point P is seen by the transducer at
v = (C L T)^-1 P, at distance r = |v|.

Directivity of a balloon of step s degrees (azimuth count trunc(360/s), polar count
trunc(180/s) + 1): theta = acos(x/|v|) in degrees, phi = atan2(z, y) in [0, 360); scaled by 1/s,
the four entries around (phi, theta) are blended first along theta, then along phi, the azimuth
wrapping to column 0. The "formula" balloon holds gain 2e-5 (1 + a + 1000 p + 0.001 k) and time
0.5 a + 0.25 p + k at grid entry (a, p), band k; the "flat" balloon gain 1 and time 0.

An arrival's band k then has
    magnitude = D_k / max(0.01, r) * 10^(alpha_k max(0.01, r) / 20) * g * 0.7746
    delay     = D'_k + r / c + cluster delay
with alpha_k the absorption in dB/m (negative; 0 with air loss off), g the transducer level times
the cluster gain factor and 0.7746 V the drive voltage of a system at 0 dBu.

The band sum of a point's arrivals (ArrivalSumGolden.inc, and --sum) uses the committed band
tables of acoustics/tables/CepstralBasisTablesData.inc. For an arrival of band magnitudes m and
band delays d (seconds):
    minimum-phase delay  M_r = 0.001 sum_c hilbertThird[r][c] 20 log10(m_c + 2^-52)   (c ascending)
    total delay          t = d + M
    periods              c_k = t_k freqsThird[k]
    initial phase        phi_k = 1000 (yInterceptThird[k] t_k + sum_{j<k} finalPhaseThird[j] t_j)
and for band k
    P_k = sum_i m_ik^2 + sum_{i<j} 2 m_ik m_jk rho(|c_ik - c_jk|) cos(phi_ik - phi_jk - 2 pi (c_ik - c_jk))
with rho(x) = autoCorrelationEnvThird[round(100 x)] (ties to even) for x < 5.508932669994414 and 0
beyond. IN holds one arrival per line (28 magnitudes, then 28 delays) and a line "point" before
each point's arrivals; OUT gets one line of 28 band powers per point.
"""

import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "ArrivalGolden.inc")
SUM_OUTPUT = os.path.join(HERE, "ArrivalSumGolden.inc")
TABLES = os.path.join(HERE, "..", "..", "..", "acoustics", "tables", "CepstralBasisTablesData.inc")
sys.path.insert(0, os.path.join(HERE, "..", "..", "acoustics", "reference"))
import make_environment_vectors as env  # noqa: E402

TEMPERATURE = 22.0
HUMIDITY = 50.0
BANDS = 28
POINTS = 32

# Scenes: placements as (location, (roll, pitch, yaw)).
SCENES = {
    "flat": {
        "balloon": "flat", "step": 10.0,
        "cluster": ((1.0, 2.0, 3.0), (0.0, 0.0, 0.3)),
        "speaker": ((0.0, 0.0, -0.5), (0.0, -0.1, 0.0)),
        "transducer": ((0.1, 0.0, 0.05), (0.0, 0.0, 0.0)),
        "level": 1.0, "clusterGainDb": 3.0, "clusterDelayMs": 5.0,
    },
    "formula": {
        "balloon": "formula", "step": 10.0,
        "cluster": ((-2.0, 4.0, 7.5), (0.05, 0.2, -0.7)),
        "speaker": ((0.3, -0.2, -1.1), (0.1, -0.25, 0.15)),
        "transducer": ((0.12, 0.03, -0.04), (0.0, 0.05, -0.2)),
        "level": 0.8, "clusterGainDb": -6.0, "clusterDelayMs": 0.0,
    },
}


def rotation(roll, pitch, yaw):
    cr, sr = math.cos(roll), math.sin(roll)
    cp, sp = math.cos(pitch), math.sin(pitch)
    cy, sy = math.cos(yaw), math.sin(yaw)
    rx = [[1, 0, 0], [0, cr, -sr], [0, sr, cr]]
    ry = [[cp, 0, sp], [0, 1, 0], [-sp, 0, cp]]
    rz = [[cy, -sy, 0], [sy, cy, 0], [0, 0, 1]]
    return mul3(rz, mul3(ry, rx))


def mul3(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def placement(loc, angles):
    """(R, t) of x -> R x + t."""
    return rotation(*angles), list(loc)


def compose(outer, inner):
    ro, to = outer
    ri, ti = inner
    return mul3(ro, ri), [sum(ro[i][k] * ti[k] for k in range(3)) + to[i] for i in range(3)]


def apply(p, x):
    r, t = p
    return [sum(r[i][k] * x[k] for k in range(3)) + t[i] for i in range(3)]


def apply_inverse(p, x):
    r, t = p
    d = [x[i] - t[i] for i in range(3)]
    return [sum(r[k][i] * d[k] for k in range(3)) for i in range(3)]


def balloon_value(kind, a, p, k):
    if kind == "flat":
        return 1.0, 0.0
    return 2e-5 * (1.0 + a + 1000.0 * p + 0.001 * k), 0.5 * a + 0.25 * p + k


def directivity(kind, step, v):
    x, y, z = v
    phi = math.atan2(z, y)
    if phi != 0.0:
        phi = math.fmod(phi, 2 * math.pi)
        if phi < 0.0:
            phi += 2 * math.pi
    r = math.sqrt(x * x + y * y + z * z)
    c = 0.0 if r == 0.0 or x == 0.0 else max(-1.0, min(1.0, x / r))
    theta_deg = math.degrees(math.acos(c))
    phi_deg = math.degrees(phi)
    n = int(360.0 / step)
    m = int(180.0 / step) + 1
    phis = min(max(phi_deg, 0.0), 360.0) / step
    thetas = min(max(theta_deg, 0.0), 180.0) / step
    va = int(phis)
    a0, a1 = va % n, (va + 1) % n
    lp = int(thetas)
    p0, p1 = min(lp, m - 1), min(lp + 1, m - 1)
    ft, fp = thetas - lp, phis - va
    gains, times = [], []
    for k in range(BANDS):
        vals = [balloon_value(kind, a, p, k) for a, p in ((a0, p0), (a0, p1), (a1, p0), (a1, p1))]
        out = []
        for i in range(2):
            A, B, C, D = (q[i] for q in vals)
            u = A + (B - A) * ft
            w = C + (D - C) * ft
            out.append(u + (w - u) * fp)
        gains.append(out[0])
        times.append(out[1])
    return gains, times


def scene_points(scene, source):
    """Point 0 at the transducer (flat balloon; 25 cm beside it for the formula balloon, whose
    response has no direction at the transducer and an ill-conditioned one close to it), point 1
    100 m from it, the rest 1 ... 60 m."""
    offset = 0.0 if scene["balloon"] == "flat" else 0.25
    points = [[source[0] + offset, source[1], source[2]]]
    direction = [0.6, -0.48, 0.64]
    points.append([source[i] + 100.0 * direction[i] for i in range(3)])
    for i in range(2, POINTS):
        distance = 1.0 + 59.0 * i / POINTS
        azimuth = 0.37 + 0.61 * i
        elevation = 0.9 * math.sin(1.3 * i)
        d = [math.cos(elevation) * math.cos(azimuth), math.cos(elevation) * math.sin(azimuth), math.sin(elevation)]
        points.append([source[j] + distance * d[j] for j in range(3)])
    return points


def arrivals(scene, air_loss):
    c = env.speed_of_sound(TEMPERATURE, HUMIDITY)
    alpha = [env.air_absorption(f, TEMPERATURE, HUMIDITY) if air_loss else 0.0 for f in env.THIRD_OCTAVES]
    world = compose(compose(placement(*scene["cluster"]), placement(*scene["speaker"])), placement(*scene["transducer"]))
    source = apply(world, [0.0, 0.0, 0.0])
    g = scene["level"] * 10.0 ** (scene["clusterGainDb"] / 20.0)
    drive = 0.7746
    delay = scene["clusterDelayMs"] * 0.001
    rows = []
    for point in scene_points(scene, source):
        v = apply_inverse(world, point)
        r = math.sqrt(sum(q * q for q in v))
        if r * r < 5.551115123125783e-15:
            r = 0.0
        d = max(0.01, r)
        gains, times = directivity(scene["balloon"], scene["step"], v)
        mags = [gains[k] / d * 10.0 ** (alpha[k] * d / 20.0) * g * drive for k in range(BANDS)]
        delays = [times[k] + r / c + delay for k in range(BANDS)]
        rows.append((point, mags, delays))
    return source, rows


def fmt(values):
    return "{" + ", ".join(repr(float(v)) for v in values) + "}"


def render():
    lines = ["// Generated by tests/cluster/model/make_arrival_golden.py; do not edit.", ""]
    lines.append("struct ArrivalGoldenScene")
    lines.append("{")
    lines.append("    bool formulaBalloon;")
    lines.append("    double clusterAt[3], clusterAngles[3], speakerAt[3], speakerAngles[3], transducerAt[3], transducerAngles[3];")
    lines.append("    double level, clusterGainDb, clusterDelayMs;")
    lines.append("    double source[3];")
    lines.append(f"    double points[{POINTS}][3];")
    lines.append(f"    double magnitudes[2][{POINTS}][{BANDS}]; // air loss off, on")
    lines.append(f"    double delays[2][{POINTS}][{BANDS}];")
    lines.append("};")
    lines.append("")
    for name, scene in SCENES.items():
        source, off = arrivals(scene, False)
        _, on = arrivals(scene, True)
        lines.append(f"inline const ArrivalGoldenScene {name}Scene = {{")
        lines.append(f"    {'true' if scene['balloon'] == 'formula' else 'false'},")
        for key in ("cluster", "speaker", "transducer"):
            lines.append(f"    {fmt(scene[key][0])}, {fmt(scene[key][1])},")
        lines.append(f"    {scene['level']!r}, {scene['clusterGainDb']!r}, {scene['clusterDelayMs']!r},")
        lines.append(f"    {fmt(source)},")
        lines.append("    {")
        for p, _, _ in off:
            lines.append(f"        {fmt(p)},")
        lines.append("    },")
        for column in (1, 2):  # magnitudes, then delays
            lines.append("    {")
            for rows in (off, on):
                lines.append("        {")
                lines.extend(f"            {fmt(row[column])}," for row in rows)
                lines.append("        },")
            lines.append("    },")
        lines.append("};")
        lines.append("")
    return "\n".join(lines)


# ---- the band sum --------------------------------------------------------------------------

_tables = {}


def committed_table(name):
    """A table of the committed band-table source, as floats."""
    if not _tables:
        with open(TABLES, encoding="utf-8") as f:
            source = f.read()
        for match in re.finditer(r"constexpr double (\w+)\[(\d+)\] = \{([^}]*)\};", source):
            values = [float(v) for v in match.group(3).replace("\n", " ").split(",") if v.strip()]
            if len(values) != int(match.group(2)):
                raise ValueError("table %s: %d values, %s declared" % (match.group(1), len(values), match.group(2)))
            _tables[match.group(1)] = values
    return _tables[name]


COHERENCE_LIMIT = 5.508932669994414


def min_phase_delays(magnitudes):
    hilbert = committed_table("hilbertThird")
    db = [20.0 * math.log10(abs(m + 2.220446049250313e-16)) for m in magnitudes]
    out = []
    for r in range(BANDS):
        acc = 0.0
        for c in range(BANDS):
            acc += hilbert[r * BANDS + c] * db[c]
        out.append(0.001 * acc)
    return out


def initial_phases(delays):
    final, intercept = committed_table("finalPhaseThird"), committed_table("yInterceptThird")
    out, acc = [], 0.0
    for i in range(BANDS):
        out.append(1000.0 * (intercept[i] * delays[i] + acc))
        acc += delays[i] * final[i]
    return out


def coherence(periods):
    x = abs(periods)
    if not x < COHERENCE_LIMIT:
        return 0.0
    envelope = committed_table("autoCorrelationEnvThird")
    e = round(100.0 * x)  # ties to even
    return envelope[e] if e < len(envelope) else 0.0


def band_sum(arrivals):
    """arrivals: (magnitudes, delays) pairs of 28 values each; the 28 band powers of their sum."""
    centres = committed_table("freqsThird")
    prepared = []
    for mags, delays in arrivals:
        mp = min_phase_delays(mags)
        total = [delays[k] + mp[k] for k in range(BANDS)]
        prepared.append((mags, [total[k] * centres[k] for k in range(BANDS)], initial_phases(total)))
    power = [0.0] * BANDS
    for i, (mi, ci, pi) in enumerate(prepared):
        for k in range(BANDS):
            power[k] += mi[k] * mi[k]
        for mj, cj, pj in prepared[i + 1:]:
            for k in range(BANDS):
                dc = ci[k] - cj[k]
                rho = coherence(dc)
                w = rho * math.cos((pi[k] - pj[k]) - 2.0 * math.pi * dc) if rho > 0.0 else rho
                power[k] += 2.0 * mi[k] * mj[k] * w
    return power


def sum_cases():
    """Arrival lists whose sums the tests compare: the rules' telling cases and a 72-arrival point."""
    unit = [1.0] * BANDS
    zero = [0.0] * BANDS
    cases = [
        ("one arrival of magnitude 2", [([2.0] * BANDS, zero)]),
        ("two identical arrivals", [(unit, zero), (unit, zero)]),
        ("one copy 5 ms later", [(unit, zero), (unit, [0.005] * BANDS)]),
        ("one copy 200 ms later", [(unit, zero), (unit, [0.2] * BANDS)]),
    ]
    many = []
    for i in range(72):
        mags = [0.02 + 0.5 * (1.0 + math.sin(1.7 * i + 0.31 * k)) * (1.0 + 0.1 * (i % 3)) for k in range(BANDS)]
        delays = [0.012 + 0.00021 * i + 0.0007 * math.sin(0.9 * i) + 0.00002 * k for k in range(BANDS)]
        many.append((mags, delays))
    cases.append(("72 arrivals of a 24-cabinet point", many))
    return cases


def render_sums():
    lines = ["// Generated by tests/cluster/model/make_arrival_golden.py; do not edit.", ""]
    lines.append("struct ArrivalSumGoldenCase")
    lines.append("{")
    lines.append("    const char* name;")
    lines.append("    std::vector<std::vector<double>> magnitudes; // per arrival, 28 bands")
    lines.append("    std::vector<std::vector<double>> delays;     // per arrival, seconds")
    lines.append("    std::vector<double> power;                   // the band sum")
    lines.append("};")
    lines.append("")
    lines.append("inline const std::vector<ArrivalSumGoldenCase> arrivalSumGolden = {")
    for name, arrivals in sum_cases():
        lines.append("    {")
        lines.append(f"        \"{name}\",")
        for column in (0, 1):
            lines.append("        {")
            lines.extend(f"            {fmt(a[column])}," for a in arrivals)
            lines.append("        },")
        lines.append(f"        {fmt(band_sum(arrivals))},")
        lines.append("    },")
    lines.append("};")
    lines.append("")
    return "\n".join(lines)


def sum_file(source, target):
    points, current = [], None
    with open(source, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "point":
                current = []
                points.append(current)
                continue
            values = [float(w) for w in words]
            if len(values) != 2 * BANDS or current is None:
                raise ValueError("an arrival line needs a point line first and 56 values")
            current.append((values[:BANDS], values[BANDS:]))
    with open(target, "w", encoding="utf-8") as f:
        for arrivals in points:
            f.write(" ".join(repr(v) for v in band_sum(arrivals)) + "\n")


def main(argv):
    if "--sum" in argv:
        at = argv.index("--sum")
        sum_file(argv[at + 1], argv[at + 2])
        return 0
    outputs = ((OUTPUT, render()), (SUM_OUTPUT, render_sums()))
    if "--check" in argv:
        ok = True
        for path, fresh in outputs:
            try:
                with open(path, encoding="utf-8") as f:
                    ok = ok and env.same(f.read(), fresh)
            except OSError:
                ok = False
        print("current" if ok else f"STALE: rerun {os.path.basename(__file__)}")
        return 0 if ok else 1
    for path, fresh in outputs:
        with open(path, "w", encoding="utf-8") as f:
            f.write(fresh)
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
