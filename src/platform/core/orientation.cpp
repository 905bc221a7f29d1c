#include "platform/core/orientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zibble {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Past this, cos(x) is too small to tell the y turn from the z turn.
constexpr double kGimbalLimit = 1.0 - 1e-7;

}  // namespace

glm::quat orientation_from_degrees(Vec3 degrees) {
    // Worked out in double so that angles read from files come back as written.
    const glm::dquat y = glm::angleAxis(degrees.y * kDegree, glm::dvec3(0, 1, 0));
    const glm::dquat x = glm::angleAxis(degrees.x * kDegree, glm::dvec3(1, 0, 0));
    const glm::dquat z = glm::angleAxis(degrees.z * kDegree, glm::dvec3(0, 0, 1));
    return glm::quat(y * x * z);
}

Vec3 degrees_from_orientation(const glm::quat& orientation) {
    const glm::dquat q = glm::normalize(glm::dquat(orientation));
    // The rotation matrix y·x·z has -sin(x) in row 1, column 2; its other entries give y and z.
    const double r02 = 2 * (q.x * q.z + q.w * q.y);
    const double r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    const double r12 = 2 * (q.y * q.z - q.w * q.x);
    const double r10 = 2 * (q.x * q.y + q.w * q.z);
    const double r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    const double x = std::asin(std::clamp(-r12, -1.0, 1.0));
    double y = 0;
    double z = 0;
    if (std::abs(r12) < kGimbalLimit) {
        y = std::atan2(r02, r22);
        z = std::atan2(r10, r11);
    } else {
        const double r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        const double r20 = 2 * (q.x * q.z - q.w * q.y);
        y = std::atan2(-r20, r00);
    }
    auto degrees = [](double radians) {
        double d = radians / kDegree;
        return static_cast<float>(d <= -180 ? d + 360 : d);
    };
    return {degrees(x), degrees(y), degrees(z)};
}

float planar_angle_degrees(const glm::quat& orientation) {
    const glm::vec3 x_axis = orientation * glm::vec3(1, 0, 0);
    return static_cast<float>(std::atan2(x_axis.y, x_axis.x) / kDegree);
}

}  // namespace zibble
