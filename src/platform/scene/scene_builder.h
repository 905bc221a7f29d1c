#pragma once

#include "platform/core/math.h"

namespace zibble {

class Engine;
class ObjectTemplate;
class SceneObject;
struct SceneFile;

// Files come here checked (see scene_file.h), so building them cannot fail. Every object of a
// file is made and every field set before any hook runs: a creation hook sees the whole file.
// Then the objects wake in file order.

/// Makes the objects of a scene file as top-level objects.
void build_scene(Engine& engine, const SceneFile& file);
/// Copies a template as a new top-level object at `position`, unrotated.
SceneObject& build_copy(Engine& engine, const ObjectTemplate& source, Vec3 position);
/// build_copy, traced as `spawn` with the copy and its place: how the game makes a copy.
SceneObject& spawn(Engine& engine, const ObjectTemplate& source, Vec3 position);

}  // namespace zibble
