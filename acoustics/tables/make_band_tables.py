#!/usr/bin/env python3
"""Generate the third-octave band tables (CepstralBasisTablesData.inc beside this script).

    python3 make_band_tables.py            rewrite CepstralBasisTablesData.inc
    python3 make_band_tables.py --check    fail (exit 1) if the committed file is not current

Standard library only.  Everything is derived from a handful of design choices, listed here in
the order the script applies them.

Grid and bands
--------------
Responses live on 4097 bins, f_k = k * 24000 / 4096 Hz (bin width 5.859375 Hz); the log
magnitude is taken as even around bin 0 and around bin 4096, i.e. as one period of an
8192-point real cepstrum.  The 28 third-octave bands tile the grid; their lower edges e_i (in
bins) are those of the phase tiling used by calcInitialPhase (band 0 from 0 Hz, band 1 from
33.17 Hz, then the half-bin edges 7.5, 9.5, 12, ... 2449).  finalPhaseThird[i] = -2 pi B_i/1000
and yInterceptThird[i] = 2 pi f_lo,i/1000 (radians per millisecond) are kept as the literal
values the delay model was built with; the script checks them against the edges.

CBA3, real part (log-magnitude shape of each band)
---------------------------------------------------
A smooth partition of unity: a Gaussian-integral step s_i(k) = Phi((k - e_i)/sigma_i) at every
inner edge, sigma_i = max(0.5 bin, 0.025 e_i) (a constant fraction of the frequency, with half a
bin as the floor where bands are only two or three bins wide).  Band c is
Re[k][c] = ln(10)/2 * (s_c(k) - s_{c+1}(k)) with s_0 = 1 and s_28 = 0, so the bands telescope to
exactly ln(10)/2 = 1.1513 at every bin (band gains g_c in dB then give 10 ln|H| = sum Re g_c) and
band 27 runs to the Nyquist bin.

The shapes of the four lowest bands near 0 Hz are then pinned to the reference rows
Re[0][0..3] = 1.1408, -0.0040566, 0.0071554, -0.0005076 and Im[5][0..3] = -0.98551, 0.40589,
0.16381, 0.1015: column c (c < 4) gets a_c u + b_c v added, with u a Gaussian of 1.5 bins at
0 Hz and v = G(k - 7) - G(k - 4) (G a Gaussian of 1 bin), a_c and b_c solved from the two
reference values of that column (the imaginary part is linear in the real part).  Band 4 takes
minus the sum of these corrections, so that the columns still add up to exactly ln(10)/2.

CBA3, imaginary part (minimum-phase partner)
--------------------------------------------
For each column, the even 8192-point extension of Re is taken to the real cepstrum (inverse
FFT), folded onto positive quefrencies (c0, 2 c1 ... 2 c4095, c4096, zeros) and transformed
back; the imaginary part of the result is Im.  So 0.1 Im[k][c] is the minimum phase (radians)
of 1 dB in band c; it is 0 at bins 0 and 4096 and, as the columns add up to a constant, the
imaginary parts add up to 0 at every bin.

Amat3 (band-gain estimator)
---------------------------
The weighted least-squares left inverse of Re over bins 5..3072 with weights 1/k (so each band
counts about equally): Amat3 = (R' W R)^-1 R' W, zero outside 5..3072.  Hence
Amat3 x Re = I exactly, and since the columns of Re add up to ln(10)/2 every row of Amat3 adds up
to 2/ln(10) = 0.8686.

Tmat3 (band-delay estimator)
----------------------------
The delay model: a phase that is continuous and piecewise linear in f with knots at the band
edges, 0 at 0 Hz, of slope -2 pi tau_i in band i (tau_i in ms: the phase calcInitialPhase
rebuilds).  Tmat3 is the weighted (1/k) least-squares fit of the knot values, turned into slopes:
tau_i = -1000 (v_{i+1} - v_i) / (2 pi B_i).  Rows 1..27 fit bins 5..3072.  Band 0 has only bin 5
of its own in that window: its delay shows as the phase offset it leaves on every band above, and
its row is fitted over bins 5..2610 so that it does not lean on the top octave, where measured
phase is least trustworthy.  Any phase of the model, a pure delay included, is reproduced
exactly (Tmat3 x Psi = I, Psi the model's ramps).

The minimum-phase delay figures wanted for the lowest and highest bands,
hilbertThird[0][0..2] = 0.6027, -0.3126, -0.05997 and the diagonal 1.925, 2.162, 1.856, 1.585,
1.236 (bands 1..5), 0.01008 (band 26), 0.004622 (band 27), are then pinned: each row concerned gets
the smallest correction (in the 1/k-weighted norm, on the same bins) that is orthogonal to every
ramp of the delay model, so Tmat3 x Psi = I still holds, and that moves the pinned entries to
their values.

hilbertThird (28 x 28, ms per dB)
---------------------------------
0.1 Tmat3 x Im(CBA3), computed from the values written out.

autoCorrelationEnvThird (601 entries, offsets of j/100 periods)
---------------------------------------------------------------
The coherence envelope through its reference rows (entries 0, 1, 10, 50, 100, ..., 500, 540,
550): monotone piecewise-cubic Hermite interpolation of ln(value) (slopes by the weighted
harmonic mean of the neighbouring secants, zero where the secants change sign)
between the reference rows, which keeps it strictly falling; the reference rows themselves are
written exactly, and entries 551..600 are 0.

Output: a C++ include of constexpr arrays.  CBA3's real part, Amat3 and Tmat3 are stored as one
run of values per column or row (everything outside a run is 0); the imaginary part is dense,
bin-major (Im[k][0..27] for k = 0..4096).
"""

import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "CepstralBasisTablesData.inc")

BINS = 4097
NFFT = 8192
BANDS = 28
BIN_HZ = 24000.0 / 4096.0
LN10_2 = math.log(10.0) / 2.0  # 1.151292546497023
FIT_FIRST, FIT_LAST, FIT_LAST_BAND0 = 5, 3072, 2610

FREQS_THIRD = [31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000,
               1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000]

# Phase tiling: lower edge of each band in bins; band 0's upper edge (33.17 Hz, 5.661 bins) is the
# one that finalPhaseThird[0] below encodes.
LOWER_EDGE = [0.0, 0.2084137382000551 * 1000.0 / (2.0 * math.pi) / BIN_HZ, 7.5, 9.5, 12, 15, 19, 24, 30, 38, 48, 60.5, 76.5, 96.5, 121.5,
              153, 193, 243, 306, 386, 486, 612, 771.5, 972, 1224.5, 1543, 1944, 2449]
TILING_END = 4095.0

FINAL_PHASE_THIRD = [
    -0.2084137382000551, -0.06770280361936026, -0.07363107781851079, -0.09203884727313849,
    -0.1104466167277662, -0.14726215563702155, -0.18407769454627695, -0.22089323345553238,
    -0.2945243112740431, -0.3681553890925539, -0.46019423636569246, -0.589048622548086,
    -0.7363107781851077, -0.9203884727313847, -1.159689475641545, -1.472621556370216,
    -1.84077694546277, -2.3193789512830896, -2.945243112740431, -3.6815538909255388,
    -4.6387579025661765, -5.872078456026233, -7.381515551305707, -9.295923574586983,
    -11.725749142597843, -14.763031102611421, -18.591847149173965, -60.59837704463437]
Y_INTERCEPT_THIRD = [
    0.0, 0.20841373820005524, 0.2761165418194148, 0.34974761963792517, 0.4417864669110618,
    0.5522330836388272, 0.6994952392758542, 0.8835729338221338, 1.1044661672776757,
    1.3989904785517067, 1.7671458676442695, 2.227340104009958, 2.816388726558054,
    3.5526995047430874, 4.473087977474535, 5.632777453115672, 7.105399009486312,
    8.946175954949243, 11.265554906232596, 14.21079801897153, 17.892351909900256,
    22.531109812462528, 28.403188268492187, 35.78470381978647, 45.08062739437917,
    56.806376536971534, 71.56940763959575, 90.16125478873991]

RE_ROW0 = [1.1408, -0.0040566, 0.0071554, -0.0005076]
IM_ROW5 = [-0.98551, 0.40589, 0.16381, 0.1015]
HILBERT_PINS = {(0, 0): 0.6027, (0, 1): -0.3126, (0, 2): -0.05997, (1, 1): 1.925, (2, 2): 2.162,
                (3, 3): 1.856, (4, 4): 1.585, (5, 5): 1.236, (26, 26): 0.01008,
                (27, 27): 0.004622}
ENVELOPE_ROWS = [(0, 1.0), (1, 0.999980265448577), (10, 0.998058844028006),
                 (50, 0.955059897400771), (100, 0.838183573106174), (150, 0.676287002370838),
                 (200, 0.496286160449397), (250, 0.325097022596486), (300, 0.188927258372957),
                 (350, 0.0969892825283698), (400, 0.041099561372975),
                 (450, 0.0122861031552295), (500, 0.00157691612359008),
                 (540, 1.546329523769e-05), (550, 8.52651326064493e-09)]
ENVELOPE_SIZE, ENVELOPE_ZERO_FROM = 601, 551


# ---------------------------------------------------------------------------- linear algebra

def solve(matrix, rhs_columns):
    """Gauss-Jordan with partial pivoting; returns X with matrix X = rhs (lists of rows)."""
    n = len(matrix)
    a = [list(matrix[i]) + list(rhs_columns[i]) for i in range(n)]
    width = len(a[0])
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        p = a[col][col]
        if p == 0.0:
            raise ArithmeticError("singular system")
        row = [v / p for v in a[col]]
        a[col] = row
        for r in range(n):
            if r != col and a[r][col] != 0.0:
                f = a[r][col]
                ar = a[r]
                a[r] = [ar[j] - f * row[j] for j in range(width)]
    return [a[i][n:] for i in range(n)]


def dot(x, y):
    return math.fsum(p * q for p, q in zip(x, y))


# ---------------------------------------------------------------------------- FFT and Hilbert

def fft(re, im, inverse=False):
    """In-place iterative radix-2 FFT of len(re) points; no scaling."""
    n = len(re)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            re[i], re[j] = re[j], re[i]
            im[i], im[j] = im[j], im[i]
    sign = 1.0 if inverse else -1.0
    length = 2
    while length <= n:
        half = length // 2
        wr = [math.cos(2.0 * math.pi * m / length) for m in range(half)]
        wi = [sign * math.sin(2.0 * math.pi * m / length) for m in range(half)]
        for start in range(0, n, length):
            for m in range(half):
                a = start + m
                b = a + half
                tr = re[b] * wr[m] - im[b] * wi[m]
                ti = re[b] * wi[m] + im[b] * wr[m]
                re[b] = re[a] - tr
                im[b] = im[a] - ti
                re[a] += tr
                im[a] += ti
        length *= 2


def min_phase_partner(log_shape):
    """Imaginary part of the minimum-phase spectrum whose real part is log_shape (4097 bins)."""
    x = list(log_shape) + [log_shape[NFFT - k] for k in range(BINS, NFFT)]
    xi = [0.0] * NFFT
    fft(x, xi, inverse=True)
    cep = [v / NFFT for v in x]
    folded = [0.0] * NFFT
    folded[0] = cep[0]
    for k in range(1, NFFT // 2):
        folded[k] = 2.0 * cep[k]
    folded[NFFT // 2] = cep[NFFT // 2]
    fi = [0.0] * NFFT
    fft(folded, fi)
    out = fi[:BINS]
    out[0] = 0.0
    out[BINS - 1] = 0.0
    return out


# ---------------------------------------------------------------------------- CBA3

def phi(x):
    return 0.5 * (1.0 + math.erf(x / math.sqrt(2.0)))


def natural_shapes():
    steps = [[1.0] * BINS]
    for e in LOWER_EDGE[1:]:
        sigma = max(0.5, 0.025 * e)
        steps.append([phi((k - e) / sigma) for k in range(BINS)])
    steps.append([0.0] * BINS)
    return [[LN10_2 * (steps[c][k] - steps[c + 1][k]) for k in range(BINS)] for c in range(BANDS)]


def gaussian(centre, width):
    return [math.exp(-0.5 * ((k - centre) / width) ** 2) for k in range(BINS)]


def build_cba3():
    re_cols = natural_shapes()
    u = gaussian(0.0, 1.5)
    g7, g4 = gaussian(7.0, 1.0), gaussian(4.0, 1.0)
    v = [p - q for p, q in zip(g7, g4)]
    hu, hv = min_phase_partner(u), min_phase_partner(v)
    sink = [0.0] * BINS
    for c in range(4):
        natural_im5 = min_phase_partner(re_cols[c])[5]
        a, b = [r[0] for r in solve([[u[0], v[0]], [hu[5], hv[5]]],
                                    [[RE_ROW0[c] - re_cols[c][0]], [IM_ROW5[c] - natural_im5]])]
        for k in range(BINS):
            d = a * u[k] + b * v[k]
            re_cols[c][k] += d
            sink[k] += d
    for k in range(BINS):
        re_cols[4][k] -= sink[k]
    # Values below 1e-300 are Gaussian tails: store them as 0 so the runs stay short.
    re_cols = [[0.0 if abs(x) < 1e-300 else x for x in col] for col in re_cols]
    im_cols = [min_phase_partner(col) for col in re_cols]
    return re_cols, im_cols


# ---------------------------------------------------------------------------- Amat3

def weight(k):
    return 1.0 / k


def build_amat(re_cols):
    fit = range(FIT_FIRST, FIT_LAST + 1)
    gram = [[math.fsum(weight(k) * re_cols[i][k] * re_cols[j][k] for k in fit)
             for j in range(BANDS)] for i in range(BANDS)]
    identity = [[1.0 if i == j else 0.0 for j in range(BANDS)] for i in range(BANDS)]
    inv = solve(gram, identity)
    rows = [[0.0] * BINS for _ in range(BANDS)]
    for k in fit:
        wk = weight(k)
        col = [re_cols[c][k] * wk for c in range(BANDS)]
        for r in range(BANDS):
            rows[r][k] = dot(inv[r], col)
    return rows


# ---------------------------------------------------------------------------- Tmat3

KNOTS = LOWER_EDGE + [TILING_END]  # knot 0 at 0 Hz carries phase 0


def hat(j, k):
    """Hat function of knot j (1..28) at bin k; the last one stays 1 above its knot."""
    x = float(k)
    left, mid = KNOTS[j - 1], KNOTS[j]
    if x <= left:
        return 0.0
    if x <= mid:
        return (x - left) / (mid - left)
    if j == BANDS:
        return 1.0
    right = KNOTS[j + 1]
    return (right - x) / (right - mid) if x < right else 0.0


def band_width_hz(i):
    return (KNOTS[i + 1] - KNOTS[i]) * BIN_HZ


def delay_rows(last_bin):
    """Least-squares band-delay rows (ms per radian) over bins FIT_FIRST..last_bin."""
    fit = range(FIT_FIRST, last_bin + 1)
    hats = {k: [hat(j, k) for j in range(1, BANDS + 1)] for k in fit}
    gram = [[math.fsum(weight(k) * hats[k][a] * hats[k][b] for k in fit) for b in range(BANDS)]
            for a in range(BANDS)]
    identity = [[1.0 if i == j else 0.0 for j in range(BANDS)] for i in range(BANDS)]
    inv = solve(gram, identity)  # knot values v_1..v_28 = inv H' W phi
    knot_rows = [[0.0] * BINS for _ in range(BANDS)]
    for k in fit:
        wk = weight(k)
        col = [h * wk for h in hats[k]]
        for j in range(BANDS):
            knot_rows[j][k] = dot(inv[j], col)
    rows = []
    for i in range(BANDS):
        scale = -1000.0 / (2.0 * math.pi * band_width_hz(i))
        upper = knot_rows[i]
        lower = knot_rows[i - 1] if i > 0 else [0.0] * BINS
        rows.append([scale * (upper[k] - lower[k]) for k in range(BINS)])
    return rows


def pin_delay_row(row, last_bin, im_cols, pins):
    """Adds to row the smallest 1/k-weighted correction orthogonal to the model ramps that sets
    0.1 * row x Im[:, c] to the pinned value for every (c, value) in pins."""
    fit = list(range(FIT_FIRST, last_bin + 1))
    basis = [[hat(j, k) for k in fit] for j in range(1, BANDS + 1)]
    targets = [0.0] * BANDS
    for c, value in pins:
        basis.append([0.1 * im_cols[c][k] for k in fit])
        current = dot([row[k] for k in fit], basis[-1])
        targets.append(value - current)
    w = [weight(k) for k in fit]
    m = len(basis)
    gram = [[math.fsum(w[n] * basis[a][n] * basis[b][n] for n in range(len(fit)))
             for b in range(m)] for a in range(m)]
    lam = [r[0] for r in solve(gram, [[t] for t in targets])]
    out = list(row)
    for n, k in enumerate(fit):
        out[k] += w[n] * math.fsum(lam[a] * basis[a][n] for a in range(m))
    return out


def build_tmat(im_cols):
    rows = delay_rows(FIT_LAST)
    rows[0] = delay_rows(FIT_LAST_BAND0)[0]
    by_row = {}
    for (r, c), value in HILBERT_PINS.items():
        by_row.setdefault(r, []).append((c, value))
    for r, pins in sorted(by_row.items()):
        rows[r] = pin_delay_row(rows[r], FIT_LAST_BAND0 if r == 0 else FIT_LAST, im_cols, pins)
    return rows


def hilbert_matrix(tmat, im_cols):
    return [[0.1 * dot(tmat[r], im_cols[c]) for c in range(BANDS)] for r in range(BANDS)]


# ---------------------------------------------------------------------------- envelope

def pchip_slopes(xs, ys):
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    delta = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    d = [0.0] * n
    for i in range(1, n - 1):
        if delta[i - 1] * delta[i] > 0.0:
            w1 = 2.0 * h[i] + h[i - 1]
            w2 = h[i] + 2.0 * h[i - 1]
            d[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i])
    for end in (0, n - 1):
        # Three-point end slope, limited so that the end piece stays monotone.
        if end == 0:
            s = ((2.0 * h[0] + h[1]) * delta[0] - h[0] * delta[1]) / (h[0] + h[1])
            near = delta[0]
            far = delta[1]
        else:
            s = ((2.0 * h[-1] + h[-2]) * delta[-1] - h[-1] * delta[-2]) / (h[-1] + h[-2])
            near = delta[-1]
            far = delta[-2]
        if s * near <= 0.0:
            s = 0.0
        elif near * far <= 0.0 and abs(s) > abs(3.0 * near):
            s = 3.0 * near
        d[end] = s
    return d


def build_envelope():
    xs = [float(x) for x, _ in ENVELOPE_ROWS]
    ys = [math.log(v) for _, v in ENVELOPE_ROWS]
    d = pchip_slopes(xs, ys)
    env = [0.0] * ENVELOPE_SIZE
    for seg in range(len(xs) - 1):
        x0, x1 = xs[seg], xs[seg + 1]
        h = x1 - x0
        for j in range(int(x0), int(x1)):
            t = (j - x0) / h
            h00 = (1 + 2 * t) * (1 - t) ** 2
            h10 = t * (1 - t) ** 2
            h01 = t * t * (3 - 2 * t)
            h11 = t * t * (t - 1)
            env[j] = math.exp(h00 * ys[seg] + h10 * h * d[seg] + h01 * ys[seg + 1]
                              + h11 * h * d[seg + 1])
    for x, v in ENVELOPE_ROWS:
        env[x] = v
    return env


# ---------------------------------------------------------------------------- self-checks

def check_derivation(re_cols, im_cols, amat, tmat, hilbert, env):
    """The properties the rest of the system relies on; raises on the first one that fails."""
    def expect(cond, what):
        if not cond:
            raise AssertionError(what)

    for i in range(BANDS):
        width = band_width_hz(i)
        expect(abs(FINAL_PHASE_THIRD[i] + 2 * math.pi * width / 1000) < 1e-12, f"finalPhase {i}")
        expect(abs(Y_INTERCEPT_THIRD[i] - 2 * math.pi * KNOTS[i] * BIN_HZ / 1000) < 1e-10,
               f"yIntercept {i}")
    for k in range(BINS):
        expect(abs(math.fsum(col[k] for col in re_cols) - LN10_2) < 1e-12, f"Re sum at {k}")
        expect(abs(math.fsum(col[k] for col in im_cols)) < 1e-12, f"Im sum at {k}")
    for c in range(4):
        expect(abs(re_cols[c][0] - RE_ROW0[c]) < 1e-12, f"Re[0][{c}]")
        expect(abs(im_cols[c][5] - IM_ROW5[c]) < 1e-12, f"Im[5][{c}]")
    for r in range(BANDS):
        for c in range(BANDS):
            v = dot(amat[r], re_cols[c])
            expect(abs(v - (1.0 if r == c else 0.0)) < 1e-9, f"Amat x Re [{r}][{c}] = {v}")
        expect(abs(math.fsum(amat[r]) - 1.0 / LN10_2) < 1e-9, f"Amat row sum {r}")
        ramp = [-2 * math.pi * k * BIN_HZ / 1000 for k in range(BINS)]
        expect(abs(dot(tmat[r], ramp) - 1.0) < 1e-9, f"Tmat pure delay row {r}")
        last = FIT_LAST_BAND0 if r == 0 else FIT_LAST
        expect(all(tmat[r][k] == 0.0 for k in range(BINS) if k < FIT_FIRST or k > last),
               f"Tmat support {r}")
        expect(all(amat[r][k] == 0.0 for k in range(BINS) if k < FIT_FIRST or k > FIT_LAST),
               f"Amat support {r}")
        expect(abs(math.fsum(hilbert[r])) < 1e-9, f"hilbert row sum {r}")
        expect(hilbert[r][r] > 0, f"hilbert diagonal {r}")
        expect(r == 0 or hilbert[r][r - 1] < 0, f"hilbert left neighbour {r}")
        expect(r == BANDS - 1 or hilbert[r][r + 1] < 0, f"hilbert right neighbour {r}")
    for (r, c), value in HILBERT_PINS.items():
        expect(abs(hilbert[r][c] - value) < 1e-12, f"hilbert pin {r},{c}")
    expect(all(env[j + 1] < env[j] for j in range(ENVELOPE_ZERO_FROM - 1)), "envelope falls")
    expect(all(v == 0.0 for v in env[ENVELOPE_ZERO_FROM:]), "envelope tail")


# ---------------------------------------------------------------------------- output

def runs_of(vectors):
    """(first, values) per vector: the stretch between its first and last non-zero value."""
    out = []
    for vec in vectors:
        nz = [k for k, v in enumerate(vec) if v != 0.0]
        first, last = (nz[0], nz[-1]) if nz else (0, -1)
        out.append((first, vec[first:last + 1]))
    return out


def format_values(values, per_line=4):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(repr(float(v)) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def emit_runs(name, vectors):
    runs = runs_of(vectors)
    heads = ", ".join(f"{{{first}, {len(vals)}}}" for first, vals in runs)
    flat = [v for _, vals in runs for v in vals]
    return (f"constexpr Run {name}Runs[{BANDS}] = {{{heads}}};\n"
            f"constexpr double {name}Values[{len(flat)}] = {{\n{format_values(flat)}\n}};\n")


def emit_array(name, values):
    return f"constexpr double {name}[{len(values)}] = {{\n{format_values(values)}\n}};\n"


def render():
    re_cols, im_cols = build_cba3()
    amat = build_amat(re_cols)
    tmat = build_tmat(im_cols)
    hilbert = hilbert_matrix(tmat, im_cols)
    env = build_envelope()
    check_derivation(re_cols, im_cols, amat, tmat, hilbert, env)
    im_bin_major = [im_cols[c][k] for k in range(BINS) for c in range(BANDS)]
    parts = [
        "// Generated by acoustics/tables/make_band_tables.py (see its docstring for the\n"
        "// derivation). Do not edit: change the script and rerun it.\n",
        "namespace velmora::acoustics::tabledata {\n",
        "struct Run\n{\n    int first; // first bin of the run\n    int count;\n};\n",
        "// Real parts of CBA3, one run per band (column); bins outside a run are 0.\n",
        emit_runs("cbaRe", re_cols),
        "// Imaginary parts of CBA3, bin after bin: Im[k][0..27].\n",
        emit_array("cbaIm", im_bin_major),
        "// Amat3 and Tmat3, one run per band (row); bins outside a run are 0.\n",
        emit_runs("amat", amat),
        emit_runs("tmat", tmat),
        emit_array("hilbertThird", [v for row in hilbert for v in row]),
        emit_array("finalPhaseThird", FINAL_PHASE_THIRD),
        emit_array("yInterceptThird", Y_INTERCEPT_THIRD),
        emit_array("freqsThird", [float(f) for f in FREQS_THIRD]),
        emit_array("autoCorrelationEnvThird", env),
        "} // namespace velmora::acoustics::tabledata\n",
    ]
    return "\n".join(parts)


NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?|[-+]?inf|nan")


def same_output(committed, fresh):
    """Equal text, or equal structure with every number within rounding of the math library."""
    if committed == fresh:
        return True, "identical"
    a, b = NUMBER.split(committed), NUMBER.split(fresh)
    if a != b:
        return False, "layout or sizes differ"
    worst = 0.0
    for x, y in zip(NUMBER.findall(committed), NUMBER.findall(fresh)):
        fx, fy = float(x), float(y)
        diff = abs(fx - fy)
        if diff > 1e-12 + 1e-9 * abs(fy):
            return False, f"value {x} is now {y}"
        worst = max(worst, diff)
    return True, f"equal within {worst:.3g}"


def main(argv):
    fresh = render()
    if "--check" in argv:
        try:
            with open(OUTPUT, encoding="utf-8") as f:
                committed = f.read()
        except OSError as e:
            print(f"cannot read {OUTPUT}: {e}")
            return 1
        ok, why = same_output(committed, fresh)
        print(("current: " if ok else "STALE: ") + why)
        return 0 if ok else 1
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write(fresh)
    print(f"wrote {OUTPUT}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
