// Vector geometry: torsion angles, cross products and placing an atom from
// internal coordinates. Every operation rounds to single precision, in the
// order written, so that the coordinates come out the same everywhere.

#include <cmath>

#include "geometry/vector.h"

namespace varnex {

float degrees_to_radians(float degrees) {
    const float product = degrees * kPi;
    return product / 180.0f;
}

void crossp(const point3& a, const point3& b, point3& c) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

point3 cross(const point3& a, const point3& b) {
    point3 c;
    crossp(a, b, c);
    return c;
}

float tor(const point3& a, const point3& b, const point3& c, const point3& d) {
    const point3 cb = minus(c, b);
    point3 e1, e2, ee;
    crossp(minus(b, a), cb, e1);  // normal of the plane a, b, c
    crossp(cb, minus(d, c), e2);  // normal of the plane b, c, d
    float co = dot(e1, e2) / std::sqrt(dot(e1, e1) * dot(e2, e2));
    // Rounding can push the cosine of nearly parallel planes past 1.
    if (co > 1.0f) co = 1.0f;
    if (co < -1.0f) co = -1.0f;
    crossp(e1, e2, ee);
    const float magnitude = std::acos(co);
    return dot(ee, cb) < 0.0f ? -magnitude : magnitude;
}

void attach_atom(point3& r, const point3& a, const point3& b, const point3& c, float phi0, float bl, float tau,
                 float phi) {
    point3 e = minus(c, b);
    make_unit(e);
    point3 f = minus(a, b);
    point3 g;
    crossp(e, f, g);
    crossp(g, e, f);  // the part of a - b at right angles to e
    make_unit(f);

    // The bond vector in the plane of a, b, c, on the side of a.
    const float along = bl * std::cos(tau);
    const float across = bl * std::sin(tau);
    for (int i = 0; i < 3; ++i) g[i] = -(along * e[i]) + across * f[i];

    // Turned about e by phi - phi0 (Rodrigues' rotation formula).
    const float p = phi - phi0;
    const float cosp = std::cos(p);
    const float sinp = std::sin(p);
    const float t = dot(e, g) * (1.0f - cosp);
    crossp(e, g, f);
    point3 placed;
    for (int i = 0; i < 3; ++i) placed[i] = ((c[i] + t * e[i]) + cosp * g[i]) + sinp * f[i];
    r = placed;
}

}  // namespace varnex
