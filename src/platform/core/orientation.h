#pragma once

#include <glm/gtc/quaternion.hpp>

#include "platform/core/math.h"

namespace zibble {

/// The orientation that three angles in degrees describe: a turn about z first, then about x,
/// then about y, each about the fixed axes of the parent (or the world).
glm::quat orientation_from_degrees(Vec3 degrees);

/// Angles that describe `orientation` the same way: x in [-90, 90], y and z in (-180, 180].
/// Where x is ±90 only the sum of the y and z turns matters; z is then 0.
Vec3 degrees_from_orientation(const glm::quat& orientation);

/// How far the orientation turns the x axis within the plane, in degrees: the angle that a
/// 2D body in that plane takes.
float planar_angle_degrees(const glm::quat& orientation);

inline glm::vec3 to_glm(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 from_glm(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

}  // namespace zibble
