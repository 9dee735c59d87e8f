/*
 * Supplies the arithmetic that object placement is built on: vectors, rotations as quaternions,
 * colours and rectangles, all plain values without shared state. Callers pass degrees, which
 * become radians just before the trigonometric calls. Normalising or inverting has a fixed answer
 * for degenerate input: a vector that is too short becomes zero and a near-zero quaternion the
 * identity. The longer quaternion routines are declared here and defined in the source file.
 */
#pragma once
// Small value types for positions, rotations, colours and rectangles.
// Euler convention: angles in degrees; a rotation (x, y, z) applies z first, then x, then y
// (q = qy * qx * qz). Reported Euler angles are in [0, 360).
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zr {

constexpr float RAD_TO_DEG = 57.29578f;
// Written as the reciprocal of RAD_TO_DEG so that converting there and back cancels out, up to
// rounding.
constexpr float DEG_TO_RAD = 1.0f / 57.29578f;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
  // Saves the square root where lengths are only compared with each other or with a squared limit.
  float SqrLength() const { return x * x + y * y; }
  static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
  static float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  // The z part of the 3D cross product: positive when b lies counter-clockwise of a, as (1,0) and
  // (0,1) give 1.
  static float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
  static Vec2 Scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
  // t is clamped, so 1.5 stops at b.
  static Vec2 Lerp(Vec2 a, Vec2 b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
  }
  // A length of 1e-5 or less gives the zero vector, which avoids dividing by almost nothing.
  Vec2 Normalized() const {
    float l = Length();
    return l > 1e-5f ? *this / l : Vec2{};
  }
};

struct Vec2Int {
  int x = 0, y = 0;
  constexpr bool operator==(const Vec2Int&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed where a Vec3 is expected and gets z = 0.
  constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec2 XY() const { return {x, y}; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  float SqrLength() const { return x * x + y * y + z * z; }
  Vec3 Normalized() const {
    float l = Length();
    return l > 1e-5f ? *this / l : Vec3{};
  }
  static float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order decides the sign: Right x Up gives Forward, Up x Right the opposite.
  static Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
  static Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return a + (b - a) * t;
  }
  // Here t = 1.5 goes past b by half the distance between a and b.
  static Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  // Angle in degrees between two directions (acos of the clamped normalised dot).
  static float Angle(Vec3 a, Vec3 b) {
    float d = std::sqrt(a.SqrLength() * b.SqrLength());
    // A zero vector has no direction; the angle is then reported as 0. The clamp below is needed
    // because rounding can push the quotient just past 1, where acos returns NaN.
    if (d < 1e-15f) return 0;
    return std::acos(std::clamp(Dot(a, b) / d, -1.0f, 1.0f)) * RAD_TO_DEG;
  }
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
};

// A default colour is opaque white, not transparent black.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr bool operator==(const Quat&) const = default;
  static constexpr Quat Identity() { return {0, 0, 0, 1}; }
  // The right-hand rotation is applied first: (a * b) * v equals a * (b * v). Swapping the
  // operands generally gives another rotation.
  Quat operator*(const Quat& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Rotates v with two cross products instead of a matrix; the quaternion must have unit length.
  // For 90 degrees about z, u = (0, 0, 0.707) and w = 0.707: v = (1, 0, 0) gives t = (0, 1.414,
  // 0), and the sum is (0, 1, 0).
  Vec3 operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = Vec3::Cross(u, v) * 2.0f;
    return v + t * w + Vec3::Cross(u, t);
  }
  // Dividing by the squared length makes this the true inverse of a quaternion that is not of unit
  // length too.
  Quat Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n < 1e-12f) return Identity();
    return {-x / n, -y / n, -z / n, w / n};
  }
  Quat Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n < 1e-12f) return Identity();
    return {x / n, y / n, z / n, w / n};
  }
  // A quaternion stores half the angle: 180 degrees about y gives (0, 1, 0, 0), up to rounding.
  // The axis may have any length that Normalized does not turn into zero.
  static Quat AngleAxis(float degrees, Vec3 axis) {
    Vec3 a = axis.Normalized();
    float h = degrees * DEG_TO_RAD * 0.5f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  static Quat Euler(Vec3 e) {
    return AngleAxis(e.y, {0, 1, 0}) * AngleAxis(e.x, {1, 0, 0}) * AngleAxis(e.z, {0, 0, 1});
  }
  static float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations.
  static float Angle(const Quat& a, const Quat& b) {
    // The absolute value treats q and -q as the same rotation. Close to 1 acos is imprecise, so
    // differences below about 0.16 degrees read as 0; RotateTowards then goes straight to its
    // target.
    float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * RAD_TO_DEG;
  }
  static Quat Slerp(Quat a, Quat b, float t);
  static Quat RotateTowards(Quat from, Quat to, float maxDegrees);
  static Quat LookRotation(Vec3 forward, Vec3 up = {0, 1, 0});
  Vec3 EulerAngles() const;  // each in [0, 360)
};

// Wraps an angle into [0, 360).
inline float WrapDegrees(float a) {
  // fmod keeps the sign of a: -30 stays -30 and becomes 330 below.
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360, which is outside the range.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y = lower-left corner
  constexpr bool operator==(const Rect&) const = default;
  // All four edges count as inside, so a point on the shared edge of two neighbouring rectangles
  // is in both.
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  Vec2 Center() const { return {x + width / 2, y + height / 2}; }
};

}  // namespace zr
