// Vector geometry: torsion angles, cross products and placing an atom.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/geometry.h"
#include "test_geometry_fixture.h"

using geometry_test::distance;
using varnex::point3;

namespace {

void expect_near(const point3& got, const point3& want, float tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

}  // namespace

TEST(GeometryVectors, TorsionSignAndRangeFollowTheIupacRule) {
    const point3 a{1, 0, 0}, b{0, 0, 0}, c{0, 0, 1};
    struct Case {
        point3 d;
        float expected;
    };
    // Exact single-precision results: acos of an exact cosine, and +pi (not
    // -pi) for the trans case, whose sign product is exactly zero.
    const Case cases[] = {
        {{0, 1, 1}, 1.5707964f},
        {{0, -1, 1}, -1.5707964f},
        {{1, 0, 1}, 0.0f},
        {{-1, 0, 1}, 3.1415927f},
    };
    for (const Case& k : cases) {
        const float t = varnex::tor(a, b, c, k.d);
        EXPECT_EQ(t, k.expected) << k.d[0] << "," << k.d[1];
        EXPECT_FALSE(std::signbit(t) && k.expected > 0.0f);
    }
}

TEST(GeometryVectors, TorsionIsTheSameWhenReadBackwards) {
    const point3 a{1.2f, -0.4f, 0.3f}, b{0.1f, 0.2f, -0.1f}, c{-0.3f, 1.5f, 0.2f}, d{0.7f, 2.1f, 1.1f};
    EXPECT_NEAR(varnex::tor(d, c, b, a), varnex::tor(a, b, c, d), 1e-5f);
}

TEST(GeometryVectors, TorsionOfNearlyParallelPlanesIsClampedNotNan) {
    // For these points the computed cosine rounds to 1.0000001 (cis) and
    // -1.0000001 (trans); the arc cosine of either would not be a number.
    const point3 b{0, 0, 0};
    const float cis = varnex::tor({1.06289995f, 1.88700008f, 0.0f}, b, {0.629000008f, 0.200000003f, 1.0f},
                                  {1.69190001f, 2.08700013f, 1.0f});
    EXPECT_EQ(cis, 0.0f);
    const float trans = varnex::tor({-0.800000012f, 0.800000012f, 0.100000001f}, b,
                                    {-1.20000005f, -0.200000003f, 1.60000002f},
                                    {-0.319999993f, -1.08000004f, 1.49000001f});
    EXPECT_EQ(std::fabs(trans), 3.1415927f);
}

TEST(GeometryVectors, TorsionOfCollinearPointsIsNotANumber) {
    EXPECT_TRUE(std::isnan(varnex::tor({0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1})));
}

TEST(GeometryVectors, CrossProduct) {
    point3 c{};
    varnex::crossp({1, 2, 3}, {4, 5, 6}, c);
    EXPECT_EQ(c, (point3{-3, 6, -3}));
    EXPECT_EQ(varnex::cross({0, 0, 1}, {1, 0, 0}), (point3{0, 1, 0}));
}

TEST(GeometryVectors, AttachAtomPlacesByBondLengthAngleAndTorsion) {
    const point3 a{1, 0, 0}, b{0, 0, 0}, c{0, 0, 1};
    const float half_pi = 1.5707964f;
    struct Case {
        float phi;
        point3 expected;
    };
    const Case cases[] = {{0.0f, {1.5f, 0, 1}}, {half_pi, {0, 1.5f, 1}}, {3.1415927f, {-1.5f, 0, 1}}};
    for (const Case& k : cases) {
        point3 r{};
        varnex::attach_atom(r, a, b, c, 0.0f, 1.5f, half_pi, k.phi);
        expect_near(r, k.expected, 1e-5f);
    }

    // The offset phi0 is taken off phi before the rotation.
    point3 offset{}, plain{};
    varnex::attach_atom(offset, a, b, c, 0.8f, 1.5f, half_pi, 0.8f);
    varnex::attach_atom(plain, a, b, c, 0.0f, 1.5f, half_pi, 0.0f);
    EXPECT_EQ(offset, plain);
}

TEST(GeometryVectors, AttachAtomRoundTripsThroughTheTorsion) {
    // A general frame: the placed atom has the asked bond length, bond angle
    // and torsion.
    const point3 a{0.4f, 1.3f, -0.2f}, b{-0.5f, 0.6f, 0.3f}, c{0.2f, -0.4f, 0.9f};
    const float bl = 1.33f, tau = varnex::degrees_to_radians(116.0f), phi = varnex::degrees_to_radians(-62.0f);
    point3 r{};
    varnex::attach_atom(r, a, b, c, 0.0f, bl, tau, phi);
    EXPECT_NEAR(distance(c, r), bl, 1e-5f);
    const point3 cb{b[0] - c[0], b[1] - c[1], b[2] - c[2]}, cr{r[0] - c[0], r[1] - c[1], r[2] - c[2]};
    const float cos_angle = (cb[0] * cr[0] + cb[1] * cr[1] + cb[2] * cr[2]) / (distance(b, c) * bl);
    EXPECT_NEAR(std::acos(cos_angle), tau, 1e-4f);
    EXPECT_NEAR(varnex::tor(a, b, c, r), phi, 1e-4f);
}

TEST(GeometryVectors, AttachAtomOnCollinearReferencesIsNotANumber) {
    point3 r{};
    varnex::attach_atom(r, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}, 0.0f, 1.5f, 1.0f, 0.5f);
    for (float x : r) EXPECT_TRUE(std::isnan(x));
}

TEST(GeometryVectors, DegreesConvertWithTheProductRoundedFirst) {
    EXPECT_EQ(varnex::degrees_to_radians(180.0f), 3.1415927f);
    // 121.9 * pi rounded, then divided by 180; multiplying by pi / 180
    // instead would give 2.12755632.
    EXPECT_EQ(varnex::degrees_to_radians(121.9f), 2.12755656f);
}
