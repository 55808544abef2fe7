#pragma once

// A pair of values, one per channel of a stereo meter (left and right), on which both channels
// take the same operation at once. With SSE2 the pair lives in the two lanes of one register;
// without it (or with QIV_NO_SIMD defined) it is two plain doubles. Either way each lane takes
// exactly the IEEE operation the one-channel code would, so results agree to the last bit.
//
// Single-precision steps are done in double precision and rounded to float afterwards
// (roundToFloat): for a sum, difference or product of two floats the double result is exact or
// rounded finely enough that rounding it once more to float gives the float operation's own
// result, overflow to infinity and subnormal results included.

#include <cmath>
#include <cstdint>

#if defined (__SSE2__) && ! defined (QIV_NO_SIMD)
 #define QIV_LANES_SSE2 1
 #include <emmintrin.h>
#else
 #define QIV_LANES_SSE2 0
#endif

namespace lanes
{
// The two forms have different names for the linker, so a program whose parts were built with
// and without QIV_NO_SIMD never mixes them.
#if QIV_LANES_SSE2
inline namespace sse2
{
struct Pair
{
    __m128d v; // lane 0 left, lane 1 right

    static Pair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    static Pair both (double value) noexcept { return { _mm_set1_pd (value) }; }
    static Pair ofFloats (float left, float right) noexcept
    {
        return { _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right))) };
    }

    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend Pair operator- (Pair a) noexcept { return { _mm_xor_pd (_mm_set1_pd (-0.0), a.v) }; }
};

// A per-lane condition: all bits set where it holds.
struct Mask
{
    __m128d m;

    bool any() const noexcept { return _mm_movemask_pd (m) != 0; }
    bool left() const noexcept { return (_mm_movemask_pd (m) & 1) != 0; }
    bool right() const noexcept { return (_mm_movemask_pd (m) & 2) != 0; }
};

// Comparisons as the language makes them: false wherever either side is NaN.
inline Mask operator> (Pair a, Pair b) noexcept { return { _mm_cmplt_pd (b.v, a.v) }; }
inline Mask operator< (Pair a, Pair b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
inline Mask operator>= (Pair a, Pair b) noexcept { return { _mm_cmple_pd (b.v, a.v) }; }
inline Mask operator&& (Mask a, Mask b) noexcept { return { _mm_and_pd (a.m, b.m) }; }
inline Mask operator! (Mask a) noexcept { return { _mm_xor_pd (a.m, _mm_castsi128_pd (_mm_set1_epi32 (-1))) }; }

// Exactly one of the two values in each lane.
inline Pair select (Mask c, Pair ifTrue, Pair ifFalse) noexcept
{
    return { _mm_or_pd (_mm_and_pd (c.m, ifTrue.v), _mm_andnot_pd (c.m, ifFalse.v)) };
}

// The value where c holds, +0 elsewhere.
inline Pair keepWhere (Mask c, Pair a) noexcept { return { _mm_and_pd (c.m, a.v) }; }

inline Pair abs (Pair a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
inline Pair negate (Pair a) noexcept { return { _mm_xor_pd (_mm_set1_pd (-0.0), a.v) }; }

// -a where c holds, a elsewhere (the sign bit flipped under the mask).
inline Pair negateWhere (Mask c, Pair a) noexcept { return { _mm_xor_pd (_mm_and_pd (c.m, _mm_set1_pd (-0.0)), a.v) }; }

// Smaller of the two; only for values that are never NaN.
inline Pair minimum (Pair a, Pair b) noexcept { return { _mm_min_pd (a.v, b.v) }; }

// Neither NaN nor infinite. (x - x is 0 exactly for finite x and NaN otherwise.)
inline Mask isFinite (Pair a) noexcept { return { _mm_cmpeq_pd (_mm_sub_pd (a.v, a.v), _mm_setzero_pd()) }; }

inline Pair roundToFloat (Pair a) noexcept { return { _mm_cvtps_pd (_mm_cvtpd_ps (a.v)) }; }

// (left, right) -> (right, left)
inline Pair swapped (Pair a) noexcept { return { _mm_shuffle_pd (a.v, a.v, 1) }; }

// (a.left, b.left)
inline Pair leftsOf (Pair a, Pair b) noexcept { return { _mm_unpacklo_pd (a.v, b.v) }; }
} // namespace sse2
#else
inline namespace scalar
{
struct Pair
{
    double l, r;

    static Pair of (double left, double right) noexcept { return { left, right }; }
    static Pair both (double value) noexcept { return { value, value }; }
    static Pair ofFloats (float left, float right) noexcept { return { (double) left, (double) right }; }

    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    friend Pair operator+ (Pair a, Pair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend Pair operator- (Pair a, Pair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend Pair operator* (Pair a, Pair b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend Pair operator- (Pair a) noexcept { return { -a.l, -a.r }; }
};

struct Mask
{
    bool l, r;

    bool any() const noexcept { return l || r; }
    bool left() const noexcept { return l; }
    bool right() const noexcept { return r; }
};

inline Mask operator> (Pair a, Pair b) noexcept { return { a.l > b.l, a.r > b.r }; }
inline Mask operator< (Pair a, Pair b) noexcept { return { a.l < b.l, a.r < b.r }; }
inline Mask operator>= (Pair a, Pair b) noexcept { return { a.l >= b.l, a.r >= b.r }; }
inline Mask operator&& (Mask a, Mask b) noexcept { return { a.l && b.l, a.r && b.r }; }
inline Mask operator! (Mask a) noexcept { return { ! a.l, ! a.r }; }

inline Pair select (Mask c, Pair ifTrue, Pair ifFalse) noexcept
{
    return { c.l ? ifTrue.l : ifFalse.l, c.r ? ifTrue.r : ifFalse.r };
}

inline Pair keepWhere (Mask c, Pair a) noexcept { return { c.l ? a.l : 0.0, c.r ? a.r : 0.0 }; }

inline Pair abs (Pair a) noexcept { return { std::fabs (a.l), std::fabs (a.r) }; }
inline Pair negate (Pair a) noexcept { return { -a.l, -a.r }; }
inline Pair negateWhere (Mask c, Pair a) noexcept { return { c.l ? -a.l : a.l, c.r ? -a.r : a.r }; }
inline Pair minimum (Pair a, Pair b) noexcept { return { b.l < a.l ? b.l : a.l, b.r < a.r ? b.r : a.r }; }
inline Mask isFinite (Pair a) noexcept { return { std::isfinite (a.l), std::isfinite (a.r) }; }
inline Pair roundToFloat (Pair a) noexcept { return { (double) (float) a.l, (double) (float) a.r }; }
inline Pair swapped (Pair a) noexcept { return { a.r, a.l }; }
inline Pair leftsOf (Pair a, Pair b) noexcept { return { a.l, b.l }; }
} // namespace scalar
#endif

inline bool any (Mask m) noexcept { return m.any(); }

// The same operations on one plain double with a bool for a condition, so that a step written
// once over a lane type (Pair for a stereo pair, double for one channel) serves both.
inline double select (bool c, double ifTrue, double ifFalse) noexcept { return c ? ifTrue : ifFalse; }
inline double keepWhere (bool c, double a) noexcept { return c ? a : 0.0; }
inline double abs (double a) noexcept { return std::fabs (a); }
inline double negate (double a) noexcept { return -a; }
inline double negateWhere (bool c, double a) noexcept { return c ? -a : a; }
inline double minimum (double a, double b) noexcept { return b < a ? b : a; }
inline bool isFinite (double a) noexcept { return std::isfinite (a); }
inline double roundToFloat (double a) noexcept { return (double) (float) a; }
inline bool any (bool c) noexcept { return c; }

// A value in every lane of V.
template <typename V>
V fill (double value) noexcept;
template <>
inline double fill<double> (double value) noexcept { return value; }
template <>
inline Pair fill<Pair> (double value) noexcept { return Pair::both (value); }

// A value per lane from the left and the right channel's (one channel: the left one), and back
// (one channel: its value to both, which are then the same place).
template <typename V>
V perLane (double left, double right) noexcept;
template <>
inline double perLane<double> (double left, double) noexcept { return left; }
template <>
inline Pair perLane<Pair> (double left, double right) noexcept { return Pair::of (left, right); }

inline void scatter (double v, double& left, double& right) noexcept { left = right = v; }
inline void scatter (Pair v, double& left, double& right) noexcept
{
    left = v.left();
    right = v.right();
}
} // namespace lanes
