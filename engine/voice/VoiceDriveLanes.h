// The drive stage's kernel in plain vectors F of floats: VoiceDrive.cpp includes it twice, for
// four lanes and (where the processor has AVX2) eight, each time in a namespace of its own with F,
// ZARVO_DRIVE_LANES (the functions' attributes) and ZARVO_DRIVE_MAX and _MIN (the processor's
// vector max and min) set. Each lane takes the same operations in the same order, so both give
// the same samples. No include guard, on purpose.

using Mask = decltype(F{} < F{});

ZARVO_DRIVE_LANES F load(const float* p) {
    F v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
ZARVO_DRIVE_LANES void store(float* p, F v) {
    __builtin_memcpy(p, &v, sizeof v);
}
ZARVO_DRIVE_LANES F splat(float s) {
    return F{} + s;
}
ZARVO_DRIVE_LANES F select(Mask m, F yes, F no) {
    return m ? yes : no;
}
ZARVO_DRIVE_LANES F abs(F v) {
    return (F)((Mask)v & 0x7fffffff);
}
// max and min as the processor has them: b where either is a NaN.
ZARVO_DRIVE_LANES F max(F a, F b) {
    return ZARVO_DRIVE_MAX(a, b);
}
ZARVO_DRIVE_LANES F min(F a, F b) {
    return ZARVO_DRIVE_MIN(a, b);
}
// The bound where v is a NaN.
ZARVO_DRIVE_LANES F clamp(F v, F low, F high) {
    return min(max(v, low), high);
}

// x less the nearest multiple n of pi (in two parts, the first exact in floats), for |x| below
// 4 million; odd holds the sign of (-1)^n, which sin(x) and cos(x) take from what is left.
ZARVO_DRIVE_LANES F reduced(F x, Mask& odd) {
    const F shifter = splat(12582912.0f);  // 1.5 x 2^23: adding it rounds to a whole number
    const F q = x * 0.31830988618f + shifter;
    const F n = q - shifter;
    odd = (Mask)q << 31;  // the whole number's lowest bit, as the sign
    const F r = x - n * 3.140625f;
    return r - n * 9.67653589793e-4f;
}

// sin(r) for |r| up to pi/2 by its Taylor polynomial to the 11th power (within 6e-8).
ZARVO_DRIVE_LANES F sineOfReduced(F r) {
    const F r2 = r * r;
    F p = 1.0f / 39916800.0f * r2 - 1.0f / 362880.0f;
    p = p * r2 + 1.0f / 5040.0f;
    p = p * r2 - 1.0f / 120.0f;
    p = p * r2 + 1.0f / 6.0f;
    return r - r * r2 * p;
}

// sin(x) and cos(x) from one reduction; cos by its Taylor polynomial to the 12th power (within
// 1e-8).
ZARVO_DRIVE_LANES void sineAndCosine(F x, F& sin, F& cos) {
    Mask odd;
    const F r = reduced(x, odd);
    const F r2 = r * r;
    sin = (F)((Mask)sineOfReduced(r) ^ odd);
    F c = 1.0f / 479001600.0f * r2 - 1.0f / 3628800.0f;
    c = c * r2 + 1.0f / 40320.0f;
    c = c * r2 - 1.0f / 720.0f;
    c = c * r2 + 1.0f / 24.0f;
    c = c * r2 - 0.5f;
    cos = (F)((Mask)(1.0f + r2 * c) ^ odd);
}

constexpr int W = sizeof(F) / sizeof(float);

// Each curve maps u = scale x + offset, held at low and high, and gives at a held point c the
// curve g, its integral G1 and its second integral G2 (both from 0, any constant would do).

// cos(u + pi/2) / 4 = -sin(u) / 4 between -3pi/2 and pi/2, -1/4 beyond.
struct Pickup1 {
    float scale, offset = 0.0f, low = -4.71238898f, high = 1.57079633f;
    ZARVO_DRIVE_LANES void terms(F c, F& g, F& g1, F& g2) const {
        F sin, cos;
        sineAndCosine(c, sin, cos);
        g = -0.25f * sin;
        g1 = 0.25f * cos;
        g2 = 0.25f * sin;
    }
};

// sin(k x) / 16, never held.
struct Shaper {
    float scale, offset = 0.0f, low = -3e38f, high = 3e38f;
    ZARVO_DRIVE_LANES void terms(F c, F& g, F& g1, F& g2) const {
        F sin, cos;
        sineAndCosine(c, sin, cos);
        g = 0.0625f * sin;
        g1 = -0.0625f * cos;
        g2 = -0.0625f * sin;
    }
};

// The first samples of the block's vectors: 0, W, 2W, ...
template <int... N>
constexpr auto firsts(std::integer_sequence<int, N...>) {
    return std::integer_sequence<int, N * W...>{};
}

// A point: the input on the curve's scale u, held c, and there the curve g, its integral f1 and its
// second integral f2, which past an end go on as the held curve's would.
struct Point {
    F u, c, g, f1, f2;
};

template <class Curve>
ZARVO_DRIVE_LANES Point pointAt(F x, const Curve& k) {
    Point p;
    p.u = x * k.scale + k.offset;
    p.c = clamp(p.u, splat(k.low), splat(k.high));
    const F d = p.u - p.c;
    F g1, g2;
    k.terms(p.c, p.g, g1, g2);
    p.f1 = g1 + p.g * d;
    p.f2 = g2 + d * (g1 + 0.5f * p.g * d);
    return p;
}

// Half of a triangle mean, as a fraction (numerator, denominator): the curve's mean over the step
// from the peak p to the end e, weighted by the triangle falling from p to e, which is
// (F2(e) - F2(p) - F1(p) (e - p)) / (e - p)^2. For a step narrow against where it lies (an unheld
// curve's second integral grows with its input, and so do the digits it loses), or one past one
// end, the same weights over the curve at the step's ends, (2 g(p) + g(e)) / 6, over one: exact
// for a curve that is straight over the step.
struct Fraction {
    F n, d;
};
ZARVO_DRIVE_LANES Fraction halfMean(const Point& p, const Point& e) {
    const F du = e.u - p.u;
    const F reach = max(max(abs(p.u), abs(e.u)), splat(1.0f));
    const Mask narrow = (abs(du) < kNarrowStep * reach) | (p.c == e.c);
    return {select(narrow, (2.0f * p.g + e.g) * (1.0f / 6.0f), e.f2 - p.f2 - p.f1 * du), select(narrow, splat(1.0f), du * du)};
}

// The curve's mean over the steps a -> b -> c weighted by a triangle peaking at b: its two halves,
// in one division.
ZARVO_DRIVE_LANES F triangleMean(const Point& a, const Point& b, const Point& c) {
    const Fraction left = halfMean(b, a), right = halfMean(b, c);
    return (left.n * right.d + right.n * left.d) / (left.d * right.d);
}

// A row: the block's samples from 0 on, stored this block W at a time, and the history before
// them, stored blocks ago (hist points just past its end).
struct Row {
    const float* hist;
    const float* block;
};

// The W samples from O on of a row. A load across what was just stored would wait until the stores
// reach the cache, so such samples are shuffled from the vectors as they were stored.
template <int R, int... J>
ZARVO_DRIVE_LANES F joined(F a, F b, std::integer_sequence<int, J...>) {
    return __builtin_shufflevector(a, b, (R + J)...);
}
template <int O>
ZARVO_DRIVE_LANES F rowAt(Row row) {
    if constexpr (O + W <= 0) {
        return load(row.hist + O);
    } else if constexpr (O % W == 0) {
        return load(row.block + O);
    } else {
        constexpr int q = (O < 0 ? O - W + 1 : O) / W;  // rounded down
        const F a = q < 0 ? load(row.hist - W) : load(row.block + q * W);
        return joined<O - q * W>(a, load(row.block + q * W + W), std::make_integer_sequence<int, W>{});
    }
}

// The sum of a half-band filter's filtering phase (M taps, its first half in h) over the row's
// samples I - k, k = 0..M-1, each symmetric pair added first, in two sums side by side (one chain
// of adds would wait on each).
template <int M, int I, int... K>
ZARVO_DRIVE_LANES F halfBandSum(const float* h, Row row, std::integer_sequence<int, K...>) {
    F sums[2] = {F{}, F{}};
    ((sums[K & 1] = sums[K & 1] + (rowAt<I - K>(row) + rowAt<I - (M - 1 - K)>(row)) * h[K]), ...);
    return sums[0] + sums[1];
}
template <int M, int I>
ZARVO_DRIVE_LANES F halfBandSum(const float* h, Row row) {
    return halfBandSum<M, I>(h, row, std::make_integer_sequence<int, M / 2>{});
}

// Each lane the sample before: the last of prev, then all but the last of v.
ZARVO_DRIVE_LANES F before(F prev, F v) {
    return joined<W - 1>(prev, v, std::make_integer_sequence<int, W>{});
}
ZARVO_DRIVE_LANES Point before(const Point& prev, const Point& p) {
    return {before(prev.u, p.u), before(prev.c, p.c), before(prev.g, p.g), before(prev.f1, p.f1), before(prev.f2, p.f2)};
}

// The history of a row with this block's samples: the last H of both, for the next block.
template <int H>
ZARVO_DRIVE_LANES void keepHistory(float* hist, const float* block) {
    static_assert(H % W == 0 && kB % W == 0);
    for (int i = -H; i < 0; i += W) store(hist + i, i + kB < 0 ? load(hist + i + kB) : load(block + i + kB));
}

// The stage's block with one curve. At twice the rate the samples a[n] at the rate's times are the
// input, late; those between, b[n], come from the filtering phase. Each takes the triangle mean
// around it: a[n] over b[n - 1] and b[n], b[n - 1] over a[n - 1] and a[n]. Back at the rate the
// means at a[n] are the filter's centre, late, and those at b[n - 1] its filtering phase.
template <class Curve>
struct Stage {
    static constexpr int U = kDriveUpTaps, D = kDriveDownTaps;
    static_assert(U % W == 0 && D % W == 0 && D / 2 <= DriveState::kEvenHistory);
    const Curve& k;
    bool crossfade;
    F mix;
    Row in;
    float* at;       // the means at the rate's times, this block
    float* between;  // and between them
    // In each's last lane: a[n - 1] and b[n - 1], as points and as inputs (which the next block
    // starts from).
    Point lastA, lastB;
    F lastInputA, lastInputB;

    template <int I>
    ZARVO_DRIVE_LANES void shape(bool dry) {
        const F a = rowAt<I - U / 2>(in);
        const F b = halfBandSum<U, I>(kUp.t, in);
        const F b0 = before(lastInputB, b);
        lastInputA = a;
        lastInputB = b;
        F ya = a, yb = b0;
        if (!dry) {
            const Point pa = pointAt(a, k), pb = pointAt(b, k);
            const Point pa0 = before(lastA, pa), pb0 = before(lastB, pb);
            ya = triangleMean(pb0, pa, pb);
            yb = triangleMean(pa0, pb0, pa);
            if (crossfade) {
                ya = a + (ya - a) * mix;
                yb = b0 + (yb - b0) * mix;
            }
            lastA = pa;
            lastB = pb;
        }
        store(at + I, ya);
        store(between + I, yb);
    }
};

template <class Curve, int... I>
ZARVO_DRIVE_LANES void runCurve(float* x, const Curve& k, bool crossfade, float mix, DriveState& s, bool dry,
                                std::integer_sequence<int, I...>) {
    constexpr int U = kDriveUpTaps, D = kDriveDownTaps;
    alignas(32) float at[kB], between[kB];
    // The last block's a[15] and b[15], in the last lanes.
    F lastA{}, lastB{};
    lastA[W - 1] = s.lastEven;
    lastB[W - 1] = s.lastOdd;
    Stage<Curve> stage{k, crossfade, splat(mix), Row{s.input + U, x}, at, between, pointAt(lastA, k), pointAt(lastB, k), lastA, lastB};
    (stage.template shape<I>(dry), ...);
    s.lastEven = stage.lastInputA[W - 1];
    s.lastOdd = stage.lastInputB[W - 1];
    keepHistory<U>(s.input + U, x);
    // The means at b[n - 1], n = 0..15, are the filtering phase's samples n; those at a[n] the
    // centre's, D / 2 samples later.
    const Row atRow{s.even + DriveState::kEvenHistory, at}, betweenRow{s.odd + D, between};
    (store(x + I, 0.5f * rowAt<I - D / 2>(atRow) + halfBandSum<D, I>(kDown.t, betweenRow)), ...);
    keepHistory<DriveState::kEvenHistory>(s.even + DriveState::kEvenHistory, at);
    keepHistory<D>(s.odd + D, between);
}

// One block through the stage with the curve (Shaper or Pickup 1) at amount t; dry takes no curve
// (the block that turns the stage off).
ZARVO_DRIVE_LANES void runStage(float* x, float t, int curve, DriveState& s, bool dry) {
    constexpr auto vectors = firsts(std::make_integer_sequence<int, kB / W>{});
    const float t2 = t * t;
    const bool crossfade = t < 0.4f;
    const float mix = 2.5f * t;
    if (curve == DriveCurve::Shaper) return runCurve(x, Shaper{100.0f * t2 + 1.0f}, crossfade, mix, s, dry, vectors);
    runCurve(x, Pickup1{200.0f * t2 + 1.0f}, crossfade, mix, s, dry, vectors);
}

// The triangle means around x[1..n] (x holds n + 2 + W samples) of Shaper or Pickup 1, with the
// stage's crossfade: what the stage does at twice the rate, open to tests.
ZARVO_DRIVE_LANES void triangleMeans(const float* x, float* out, int n, float t, int curve) {
    const float t2 = t * t;
    const auto means = [&](const auto& k) {
        for (int i = 0; i < n; i += W) {
            const F x1 = load(x + i + 1);
            F y = triangleMean(pointAt(load(x + i), k), pointAt(x1, k), pointAt(load(x + i + 2), k));
            if (t < 0.4f) y = x1 + (y - x1) * (2.5f * t);
            store(out + i, y);
        }
    };
    if (curve == DriveCurve::Shaper) return means(Shaper{100.0f * t2 + 1.0f});
    means(Pickup1{200.0f * t2 + 1.0f});
}
