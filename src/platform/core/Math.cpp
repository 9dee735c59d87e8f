/*
 * Interpolates rotations, builds one from a viewing direction and reads Euler angles back out of
 * one. RotateTowards turns its limit in degrees into a fraction for Slerp. EulerAngles undoes the
 * product that Quat::Euler builds, so the two must keep the same axis order.
 */
#include "platform/core/Math.h"

namespace zr {

Quat Quat::Slerp(Quat a, Quat b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float d = Dot(a, b);
  // q and -q are the same rotation; flipping b makes the blend take the shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) nears zero and the division below loses precision, so a
  // normalised straight blend is used.
  if (d > 0.9995f) {
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
  }
  float theta = std::acos(d);
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// With 90 degrees to go and a limit of 30, t is 1/3; a limit above the angle reaches the target
// without overshooting.
Quat Quat::RotateTowards(Quat from, Quat to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle <= 1e-4f) return to;
  return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.Normalized();
  if (f.SqrLength() < 1e-10f) return Identity();
  Vec3 r = Vec3::Cross(up, f).Normalized();
  if (r.SqrLength() < 1e-10f) r = {1, 0, 0};
  Vec3 u = Vec3::Cross(f, r);
  // Rotation matrix columns r, u, f -> quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch takes its root from a combination that is large for this matrix, which keeps the
  // divisor s away from zero.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

Vec3 Quat::EulerAngles() const {
  // Inverse of q = qy * qx * qz.
  Quat q = Normalized();
  float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  float ex, ey, ez;
  // With x at 90 degrees up or down, y and z turn about the same axis; z is set to 0 and y takes
  // the whole turn.
  if (std::fabs(sinX) >= 0.99999f) {
    ex = std::copysign(90.0f, sinX);
    ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * RAD_TO_DEG;
    ez = 0;
  } else {
    ex = std::asin(sinX) * RAD_TO_DEG;
    ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * RAD_TO_DEG;
    ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * RAD_TO_DEG;
  }
  auto clean = [](float a) {
    float w = WrapDegrees(a);
    if (w > 359.9995f) w = 0;
    // snap values within float noise of whole degrees
    float r = std::round(w);
    if (std::fabs(w - r) < 1e-3f) w = r >= 360.0f ? 0.0f : r;
    return w;
  };
  return {clean(ex), clean(ey), clean(ez)};
}

}  // namespace zr
