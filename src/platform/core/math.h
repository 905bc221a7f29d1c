#pragma once

#include <cmath>

namespace zibble {

/// A point or offset in the plane, in world units unless a name says otherwise.
struct Vec2 {
    float x = 0;
    float y = 0;
    friend bool operator==(Vec2, Vec2) = default;
};
inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}
inline float length(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

/// A position, three rotation angles in degrees, or a scale.
struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
    Vec2 xy() const { return {x, y}; }
    friend bool operator==(Vec3, Vec3) = default;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

/// A colour with straight (not premultiplied) alpha, each channel 0..1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    friend bool operator==(Color, Color) = default;
};

}  // namespace zibble
