#!/usr/bin/env python3
"""Reference vectors for the acoustic building blocks (bands, weightings, stimuli, smoothing,
interpolation, decibel conversions).

Also the level sums of a data set (third-octave band powers taken to dB, a weighting and a
stimulus added, back to powers, summed over a band mask and referred to 20 uPa) and the wrapping
of an unwrapped phase into half a turn either side of zero.

Every value is computed here from the defining formulas, with the Python standard library only,
independently of the C++ code: band centres 1000 * G^(x/b) with G = 10^(3/10) and edges
fc * G^(-+1/(2b)); nominal values from a two-digit mantissa (halves for odd bandwidths, four or
three significant digits for even ones, 79.5 lifted to 80); frequency texts with up to two
decimals in Hz or kHz; the A and C weightings of IEC 61672-1 from their pole frequencies with
the products in a fixed order and rounded half up to 0.1 dB; the IEC268 and EIA426B programme
spectra interpolated linearly in Hz between their 31 points; the normalised Hann-window moving
average over 2/b octaves on the 1/48-octave grid (window cut and renormalised at the ends, taps
of zero weight skipped so a silent point never becomes NaN); piecewise-linear interpolation that
extrapolates the one target below the source along the first segment and holds beyond the
ends; and the decibel conversions with their reference rules (2e-5 and 0.7746 are amplitudes,
squared for powers). Where the formulas fix an order of operations it is followed, so that the
C++ results can be compared bit for bit: Python floats are IEEE doubles and math.pow, exp, log10,
cos and atan2 come from the same C library.

Output: vectors.txt, one vector per line:
    num <name> <value> <value> ...      (repr of each double: exact when read back)
    txt <name> <text>|<text>|...
Usage: make_vectors.py [--out DIR] [--check]
    --check regenerates into DIR (default: a temporary one) and fails unless the result equals
    the committed vectors.txt beside this script.
"""

import argparse
import math
import os
import sys
import tempfile

G = 1.9952623149688795  # 10^(3/10), the base-ten octave ratio
FMIN = 31.5
FMAX = 16000.0
BANDWIDTHS = [1, 2, 3, 6, 12, 24, 48]
TWO_PI = 6.283185307179586
LN10_OVER_20 = math.log(10.0) / 20.0
LN10_OVER_10 = math.log(10.0) / 10.0


# ---------------------------------------------------------------------------- helpers

def ffloor(v):
    """floor that keeps infinities and NaN as floats."""
    return float(math.floor(v)) if math.isfinite(v) else v


def round_half_away(v):
    a = abs(v)
    f = ffloor(a)
    r = f + 1.0 if a - f >= 0.5 else f
    return math.copysign(r, v)


def round_tenths(values):
    """Round half up to one decimal: floor(v * 10 + 0.5), then times the double 0.1."""
    return [ffloor(v * 10.0 + 0.5) * 0.1 for v in values]


# ---------------------------------------------------------------------------- bands

def exact_center(x, b):
    return math.pow(G, x / b) * 1000.0


def nominal(fc, b):
    if not fc > 0.0:
        return fc
    d = math.pow(10.0, float(math.trunc(math.log10(fc) - 1.0)))
    m = fc / d
    if b % 2 == 1:
        o = round_half_away(2.0 * m) / 2.0
        if o == 79.5:
            o = 80.0
    else:
        t = 100.0 if m < 50.0 else 10.0
        o = ffloor(m * t + 0.5) / t
    return d * o


def band_indices(b, fmin, fmax, value):
    """Indices of the bands whose value lies in [fmin, fmax], outermost edges allowed out."""
    if b < 1 or not fmin > 0.0 or not fmax > fmin:
        return []
    lower = math.pow(G, -1.0 / (2.0 * b))
    upper = math.pow(G, 1.0 / (2.0 * b))
    chosen = []
    x = -1
    while True:
        v = value(x)
        if v < fmin:
            break
        chosen.append(x)
        if exact_center(x, b) * lower < fmin:
            break
        x -= 1
    x = 0
    while True:
        v = value(x)
        if v > fmax:
            break
        if not v < fmin:
            chosen.append(x)
        if exact_center(x, b) * upper > fmax:
            break
        x += 1
    return chosen


def center_freqs(b, fmin, fmax, nominal_values):
    def value(x):
        fc = exact_center(x, b)
        return nominal(fc, b) if nominal_values else fc
    return sorted(value(x) for x in band_indices(b, fmin, fmax, value))


def bands(b, fmin, fmax):
    lower = math.pow(G, -1.0 / (2.0 * b))
    upper = math.pow(G, 1.0 / (2.0 * b))
    result = []
    for x in band_indices(b, fmin, fmax, lambda x: exact_center(x, b)):
        fc = exact_center(x, b)
        result.append((fc * lower, fc, fc * upper, nominal(fc, b)))
    return sorted(result, key=lambda band: band[1])


def format_freq(f):
    if not f > 0.0:
        return ""
    kilo = not f < 1000.0
    v = f * 0.001 if kilo else f
    frac = math.modf(v)[0]
    decimals = 0
    if frac != 0.0:
        r = ffloor(frac * 10.0 * 100.0 + 0.5) / 100.0
        decimals = 1 if math.modf(r)[0] == 0.0 else 2
    return "%.*f%s" % (decimals, v, " kHz" if kilo else " Hz")


# ---------------------------------------------------------------------------- weightings

F1_SQ = 20.6 * 20.6
F2_SQ = 107.7 * 107.7
F3_SQ = 737.9 * 737.9
F4_SQ = 12194.0 * 12194.0


def level_db(numerator, denominator, offset):
    r = 0.0 if numerator == 0.0 or denominator == 0.0 else numerator / denominator
    return 20.0 * math.log10(abs(r)) + offset if r != 0.0 else -math.inf


def weighting_a(freqs):
    out = []
    for f in freqs:
        s = f * f
        num = (s * s) * F4_SQ
        den = (s + F4_SQ) * (math.sqrt(s + F3_SQ) * (math.sqrt(s + F2_SQ) * (s + F1_SQ)))
        out.append(level_db(num, den, 2.0))
    return round_tenths(out)


def weighting_c(freqs):
    out = []
    for f in freqs:
        s = f * f
        out.append(level_db(F4_SQ * s, (s + F4_SQ) * (s + F1_SQ), 0.062))
    return round_tenths(out)


PGM_FREQS = [20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800,
             1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000,
             20000]
IEC268 = [-13.5, -10.2, -7.4, -5.2, -3.5, -2.3, -1.4, -0.9, -0.5, -0.2, -0.1, 0, 0, 0, 0, 0, 0,
          -0.1, -0.3, -0.6, -1.0, -1.6, -2.5, -3.7, -5.1, -7.0, -9.4, -11.9, -14.8, -18.2, -21.6]
EIA426B = [-18, -14, -10, -6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, -3, -4, -5, -6,
           -7, -8, -9, -15, -18, -21, -24]


def programme_spectrum(levels, freqs):
    table = [(float(f), float(l)) for f, l in zip(PGM_FREQS, levels)]
    out = []
    for f in freqs:
        if f < table[0][0]:
            out.append(table[0][1])
        elif f >= table[-1][0]:
            out.append(table[-1][1])
        else:
            k = max(i for i in range(len(table)) if table[i][0] <= f)
            fa, la = table[k]
            if fa == f:
                out.append(la)
            else:
                fb, lb = table[k + 1]
                out.append(la + (f - fa) * (lb - la) / (fb - fa))
    return round_tenths(out)


# ---------------------------------------------------------------------------- smoothing

def smooth(data, b):
    """Normalised Hann moving average over 2/b octaves of 1/48-octave data."""
    if not 1 <= b <= 12 or not data:
        return list(data)
    a = 48 // b
    w = [(1.0 - math.cos(k * TWO_PI * (1.0 / (2 * a)))) * 0.5 for k in range(2 * a + 1)]
    n = len(data)
    out = []
    for i in range(n):
        j = max(0, i - a)
        e = min(n, i + a)
        first = a - i if i < a else 0
        last = a + n - i if i + a > n else 2 * a + 1
        taps = w[first:last]
        total = 0.0
        for t in taps:
            total += t
        acc = 0.0
        for k in range(j, e):
            tap = taps[k - j] / total
            if tap != 0.0:  # a zero tap contributes nothing, also next to -inf
                acc += data[k] * tap
        out.append(acc)
    return out


# ---------------------------------------------------------------------------- interpolation

def interpolate(x, y, xi):
    if not x or not y or not xi or len(x) != len(y):
        return []
    n = len(xi)
    r = [0.0] * n
    first = next((i for i in range(n) if xi[i] >= x[0]), None)
    start = first - 1 if first is not None and first >= 1 else 0
    j = start
    for k in range(len(x) - 1):
        if j >= n:
            break
        dx = x[k + 1] - x[k]
        dy = y[k + 1] - y[k]
        slope = 0.0 if dx == 0.0 or dy == 0.0 else dy / dx
        while j < n and xi[j] <= x[k + 1]:
            r[j] = (xi[j] - x[k]) * slope + y[k]
            j += 1
    for i in range(start):
        r[i] = r[start]
    for i in range(j, n):
        r[i] = r[j - 1]
    return r


# ---------------------------------------------------------------------------- decibels

def power_reference(reference):
    return reference * reference if reference in (2e-5, 0.7746) else reference


def c_exp(x):
    """exp as C has it: overflow gives infinity."""
    try:
        return math.exp(x)
    except OverflowError:
        return math.inf


def db_to_magnitude(v, ref):
    return c_exp(v * LN10_OVER_20) * ref


def db_to_power(v, ref):
    return c_exp(v * LN10_OVER_10) * power_reference(ref)


def log10_or_inf(v):
    if math.isnan(v):
        return v
    return math.log10(v) if v != 0.0 else -math.inf


def power_to_db(v, ref):
    r2 = power_reference(ref)
    k = 1.0 if r2 == 0.0 else 1.0 / r2
    return 10.0 * log10_or_inf(abs(v) * k)


def magnitude_to_db(v, ref):
    return 20.0 * log10_or_inf(abs(v))


# ---------------------------------------------------------------------------- level sums

NOMINAL_THIRDS = [31.5, 40.0, 50.0, 63.0, 80.0, 100.0, 125.0, 160.0, 200.0, 250.0, 315.0, 400.0,
                  500.0, 630.0, 800.0, 1000.0, 1250.0, 1600.0, 2000.0, 2500.0, 3150.0, 4000.0,
                  5000.0, 6300.0, 8000.0, 10000.0, 12500.0, 16000.0]
TOLERANCE = 25.0 * 2.220446049250313e-16
POWER_REFERENCE = 1.0 / (2e-5 * 2e-5)  # 1 / (20 uPa)^2


def nominal_band(f):
    """Index of the nominal centre that equals f within 25 epsilons relative, else None."""
    for k, c in enumerate(NOMINAL_THIRDS):
        larger = max(abs(f), abs(c))
        if f == c or larger < TOLERANCE or abs(f - c) <= TOLERANCE * larger:
            return k
    return None


def nearest_band(f):
    """The highest band whose threshold (mean of its centre and the one below) is <= f."""
    for k in range(len(NOMINAL_THIRDS) - 1, 0, -1):
        if (NOMINAL_THIRDS[k - 1] + NOMINAL_THIRDS[k]) * 0.5 <= f:
            return k
    return 0


def octave_bands(f):
    c = nearest_band(f)
    return [b for b in (c - 1, c, c + 1) if 0 <= b < len(NOMINAL_THIRDS)]


def level_sum(powers, bands, weighting, stimulus, centres):
    """Band sum as the level queries form it: in dB only when a curve is to be added."""
    if weighting == "Z" and stimulus == "AES2":
        total = 0.0
        for b in sorted(bands):
            total += powers[b]
        return total
    db = [power_to_db(p, 1.0) for p in powers]
    if weighting != "Z":
        curve = weighting_a(centres) if weighting == "A" else weighting_c(centres)
        db = [v + w for v, w in zip(db, curve)]
    if stimulus != "AES2":
        levels = IEC268 if stimulus == "IEC268" else EIA426B
        stim = [0.0 + v for v in programme_spectrum(levels, centres)]
        db = [v + w for v, w in zip(db, stim)]
    back = [db_to_power(v, 1.0) for v in db]
    total = 0.0
    for b in sorted(bands):
        total += back[b]
    return total


def spl(power, referenced):
    if not referenced:
        return 10.0 * log10_or_inf(abs(power))
    v = 10.0 * log10_or_inf(abs(power) * POWER_REFERENCE)
    return 0.0 if v == -math.inf else v


def spectra():
    """Three points: two uneven spectra and a silent one (powers in Pa^2)."""
    first = [db_to_power(94.0 - 0.7 * b + 2.5 * (b % 3), 2e-5) for b in range(28)]
    second = [db_to_power(80.0 + 6.0 * math.sin(0.5 * b) - 0.2 * b, 2e-5) for b in range(28)]
    return [first, second, [0.0] * 28]


def wrap_phase(x, turn, reciprocal, half):
    n = round_half_away(abs(x) * reciprocal)
    y = x + n * turn if x <= 0.0 else x - n * turn
    if y < -half:
        y += turn
    elif y > half:
        y -= turn
    return y


def level_vectors(num):
    centres = center_freqs(3, 31.0, FMAX, False)
    points = spectra()
    for p, powers in enumerate(points):
        num("levels.point%d.powers" % p, powers)
    everything = list(range(28))
    # (name, bands of the level list, bands of the extremes or None when they select nothing)
    masks = [
        ("all", everything, everything),
        ("vocal", list(range(14, 23)), None),
        ("octave1000", octave_bands(1000.0), octave_bands(1000.0)),
        ("octave31.5", octave_bands(31.5), octave_bands(31.5)),
        ("octave16000", octave_bands(16000.0), octave_bands(16000.0)),
        ("third1100", [nearest_band(1100.0)], [nearest_band(1100.0)]),
        ("third1125", [nearest_band(1125.0)], [nearest_band(1125.0)]),
        ("list1010-2000", sorted({nominal_band(f) for f in (1010.0, 2000.0)} - {None}),
         sorted({nearest_band(f) for f in (1010.0, 2000.0)})),
    ]
    for name, bands, extreme_bands in masks:
        for weighting in ("Z", "A", "C"):
            for stimulus in ("AES2", "IEC268", "EIA426B"):
                sums = [level_sum(powers, bands, weighting, stimulus, centres) for powers in points]
                out = [spl(v, True) for v in sums] + [spl(v, False) for v in sums]
                if extreme_bands is None:
                    out += [math.nan, math.nan]
                else:
                    extremes = [level_sum(powers, extreme_bands, weighting, stimulus, centres)
                                for powers in points]
                    counted = [v for v in extremes if not abs(v) < TOLERANCE]
                    out += [spl(min(counted), True), spl(max(extremes), True)]
                num("levels.%s.%s.%s" % (name, weighting, stimulus), out)
    # The worked example: 94 dB SPL in every band.
    flat = [db_to_power(94.0, 2e-5)] * 28
    worked = [("all", everything, "Z", "AES2"), ("all", everything, "A", "AES2"),
              ("all", everything, "C", "AES2"), ("all", everything, "Z", "IEC268"),
              ("all", everything, "A", "IEC268"), ("octave1000", octave_bands(1000.0), "Z", "AES2"),
              ("octave31.5", octave_bands(31.5), "Z", "AES2"),
              ("vocal", list(range(14, 23)), "Z", "AES2")]
    num("levels.flat94.power", flat[:1])
    for name, bands, weighting, stimulus in worked:
        num("levels.flat94.%s.%s.%s" % (name, weighting, stimulus),
            [spl(level_sum(flat, bands, weighting, stimulus, centres), True)])

    wrap_in = [190.0, -190.0, 180.0, -180.0, 540.0, 170.0, 0.0, -0.0, 359.9, -359.9, 719.5,
               -719.5, 900.0, -900.0, 12345.678, -98765.4321, 1e-9, 179.99999999]
    num("wrap.degrees.in", wrap_in)
    num("wrap.degrees.out", [wrap_phase(x, 360.0, 0.002777777777777778, 180.0) for x in wrap_in])
    wrap_rad = [x * 0.017453292519943295 for x in wrap_in] + [math.pi, -math.pi, 3.0 * math.pi]
    num("wrap.radians.in", wrap_rad)
    num("wrap.radians.out", [wrap_phase(x, TWO_PI, 0.15915494309189535, 3.141592653589793)
                             for x in wrap_rad])


# ---------------------------------------------------------------------------- the file

def build():
    lines = ["# Generated by make_vectors.py from the defining formulas; do not edit."]

    def num(name, values):
        lines.append("num " + name + "".join(" " + repr(float(v)) for v in values))

    def txt(name, texts):
        lines.append("txt " + name + " " + "|".join(texts))

    for b in BANDWIDTHS:
        bs = bands(b, FMIN, FMAX)
        num("bands.%d.lower" % b, [band[0] for band in bs])
        num("bands.%d.center" % b, [band[1] for band in bs])
        num("bands.%d.upper" % b, [band[2] for band in bs])
        num("bands.%d.nominal" % b, [band[3] for band in bs])
        num("centers.%d.exact" % b, center_freqs(b, FMIN, FMAX, False))
        nominal_centers = center_freqs(b, FMIN, FMAX, True)
        num("centers.%d.nominal" % b, nominal_centers)
        txt("centers.%d.texts" % b, [format_freq(f) for f in nominal_centers])
    # Limits that fall between bands.
    num("centers.1.100-1000.exact", center_freqs(1, 100.0, 1000.0, False))
    num("centers.3.20-20000.nominal", center_freqs(3, 20.0, 20000.0, True))
    num("centers.5.31.5-16000.nominal", center_freqs(5, FMIN, FMAX, True))

    texts_in = [0.001, 0.5, 1.0, 9.995, 31.5, 63.0, 99.95, 794.328, 999.99, 999.999, 1000.0,
                1000.4, 1250.0, 1600.0, 1995.262, 3150.0, 6300.0, 8015.75, 12500.0, 15848.93,
                123456.0]
    num("format.in", texts_in)
    txt("format.out", [format_freq(f) for f in texts_in])

    grid = center_freqs(48, FMIN, FMAX, False)
    special = [0.0, 10.0, 20.0, 31.5, 100.0, 1000.0, 10000.0, 20000.0, 25000.0]
    third = center_freqs(3, FMIN, FMAX, True)
    for name, freqs in (("grid48", grid), ("third", third), ("special", special)):
        num("curves.%s.freqs" % name, freqs)
        num("curves.%s.A" % name, weighting_a(freqs))
        num("curves.%s.C" % name, weighting_c(freqs))
        num("curves.%s.IEC268" % name, programme_spectrum(IEC268, freqs))
        num("curves.%s.EIA426B" % name, programme_spectrum(EIA426B, freqs))

    n = 100
    spike = [0.0] * n
    spike[50] = 1.0
    step = [0.0] * 50 + [1.0] * 50
    silent = [-20.0 - 0.1 * i for i in range(n)]
    for i in (0, 37, 60, 99):
        silent[i] = -math.inf
    short = [3.0, -1.0, 4.0, 1.5, -5.0, 9.0, 2.5]
    # Every half-width a = 48 / b for the spike and the short series; the others on a few.
    some = [1, 2, 3, 5, 7, 12]
    for name, data, widths in (("spike", spike, range(1, 13)), ("step", step, some),
                               ("silent", silent, some), ("short", short, range(1, 13))):
        num("smooth.%s.in" % name, data)
        for b in widths:
            num("smooth.%s.%d" % (name, b), smooth(data, b))
    num("smooth.grid48.in", weighting_a(grid))
    num("smooth.grid48.6", smooth(weighting_a(grid), 6))

    interpolation_cases = {
        "ends": ([100.0, 200.0], [0.0, 10.0], [50.0, 80.0, 150.0, 250.0, 300.0]),
        "exact": ([100.0, 200.0, 400.0], [1.0, 3.0, -1.0], [100.0, 200.0, 300.0, 400.0]),
        "below": ([100.0, 200.0, 300.0], [0.0, 10.0, 0.0], [10.0, 20.0, 50.0]),
        "inside": ([31.5, 63.0, 125.0, 250.0], [-7.4, -2.3, -0.5, 0.0],
                   [31.5, 40.0, 50.0, 80.0, 100.0, 160.0, 200.0]),
        "beyond": ([0.5, 1.5, 2.5], [2.0, -2.0, 6.0], [0.25, 0.5, 2.0, 2.5, 2.75, 9.0]),
        "flat": ([0.0, 10.0, 10.0, 20.0], [0.0, 10.0, 20.0, 20.0], [-5.0, 5.0, 10.0, 15.0, 25.0]),
        "grid": (third, programme_spectrum(IEC268, third), grid),
    }
    for name, (x, y, xi) in interpolation_cases.items():
        num("interp.%s.x" % name, x)
        num("interp.%s.y" % name, y)
        num("interp.%s.xi" % name, xi)
        num("interp.%s.out" % name, interpolate(x, y, xi))

    db_in = [0.0, -0.0, 1.0, -1.0, 6.0, 20.0, -20.0, 10.0, 2e-5, 4.0000000000000007e-10, 0.7746,
             1e-300, 1e300, 500.0, -500.0, math.inf, -math.inf, math.nan]
    num("db.in", db_in)
    for ref in (1.0, 2e-5, 0.7746, 0.0, 2.0):
        num("db.DecibelToMagnitude.%r" % ref, [db_to_magnitude(v, ref) for v in db_in])
        num("db.DecibelToPower.%r" % ref, [db_to_power(v, ref) for v in db_in])
        num("db.PowerToDecibel.%r" % ref, [power_to_db(v, ref) for v in db_in])
        num("db.MagnitudeToDecibel.%r" % ref, [magnitude_to_db(v, ref) for v in db_in])
    num("db.MagnitudeToPower", [v * v for v in db_in])
    num("db.PowerToMagnitude", [math.sqrt(v) if v > 0.0 else 0.0 for v in db_in])

    level_vectors(num)

    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", help="folder to write vectors.txt into (default: beside me)")
    parser.add_argument("--check", action="store_true",
                        help="fail unless the regenerated vectors equal the committed ones")
    args = parser.parse_args()

    text = build()
    out_dir = args.out or (tempfile.mkdtemp() if args.check else here)
    os.makedirs(out_dir, exist_ok=True)
    out_path = os.path.join(out_dir, "vectors.txt")
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)

    if args.check:
        with open(os.path.join(here, "vectors.txt"), encoding="utf-8") as f:
            committed = f.read()
        if committed != text:
            old, new = committed.splitlines(), text.splitlines()
            for i, (a, b) in enumerate(zip(old, new)):
                if a != b:
                    print("vectors.txt line %d differs: %s" % (i + 1, b[:120]), file=sys.stderr)
                    break
            else:
                print("vectors.txt differs in length: %d committed lines, %d generated"
                      % (len(old), len(new)), file=sys.stderr)
            return 1
        print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
