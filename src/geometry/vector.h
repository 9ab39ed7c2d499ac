// Vector geometry on Cartesian points (x, y, z in Angstrom), all in single
// precision. Every operation rounds to single precision in the order written,
// so that the coordinates come out the same on every machine; a caller that
// needs its own order of operations writes it out rather than reaching for a
// helper that rounds differently.
#pragma once

#include <array>
#include <cmath>

namespace varnex {

using point3 = std::array<float, 3>;

// a - b.
inline point3 minus(const point3& a, const point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// a . b, summed from x to z onto 0.
inline float dot(const point3& a, const point3& b) {
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) s = s + a[i] * b[i];
    return s;
}

// |w|, the square root of w . w.
inline float length(const point3& w) { return std::sqrt(dot(w, w)); }

// w / |w|: every coordinate divided by the length.
inline point3 unit_vector(const point3& w) {
    const float len = length(w);
    return {w[0] / len, w[1] / len, w[2] / len};
}

// Scales v to unit length in place: the reciprocal of the length, multiplied
// in. The last bit may differ from unit_vector; each caller keeps the form it
// has always used.
inline void make_unit(point3& v) {
    const float rn = 1.0f / std::sqrt(dot(v, v));
    for (float& x : v) x = x * rn;
}

constexpr float kPi = 3.1415927f;
// Fixed geometry is given in degrees: (degrees * pi) / 180, the product
// rounded to single precision before the division.
float degrees_to_radians(float degrees);

// Signed torsion angle a-b-c-d in radians, from -pi to pi.
float tor(const point3& a, const point3& b, const point3& c, const point3& d);
// c = a x b.
void crossp(const point3& a, const point3& b, point3& c);
point3 cross(const point3& a, const point3& b);
// Places r bonded to c: distance bl from c, bond angle b-c-r tau, torsion
// a-b-c-r phi - phi0.
void attach_atom(point3& r, const point3& a, const point3& b, const point3& c, float phi0, float bl, float tau,
                 float phi);

}  // namespace varnex
