/*
 * Exposes components and transforms to Lua through small free functions that luabind binds as
 * properties and methods. Property writes go straight to the fields or through the world setters
 * of Transform, and neither recomputes a matrix. A script that needs the matrices at once has to
 * call force_update, on ancestors before descendants.
 */
#include <luabind/luabind.hpp>
#include "foundation/Value.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/EntityRef.h"
#include "runtime/world/Space.h"
#include "runtime/world/Transform.h"
#include "runtime/world/WorldBindings.h"

using namespace DirectX;

namespace {
EntityRef OwnerOf(const Component& component) { return EntityRef::To(component.Owner()); }
EntityRef SpaceOf(const Component& component) { return EntityRef::To(component.GetSpace()); }

Serialization::Value EditorSaveOf(Component& component) {
  // EditorSave fills in an existing object, so it is given an empty one.
  Serialization::Value value = Serialization::Value::NewObject();
  component.EditorSave(value);
  return value;
}

bool Exists(const std::string& name) { return ComponentFactoryManager::Exists(name); }

// Vectors and quaternions go to Lua as copies.
Vector GetSize(const Transform& t) { return t.Size; }
// Because reads return copies, changing a component of the vector in Lua has no effect on the
// transform; the script has to assign the whole vector back through a setter like this.
void SetSize(Transform& t, const Vector& v) { t.Size = v; }
Vector GetTranslation(const Transform& t) { return t.Translation; }
void SetTranslation(Transform& t, const Vector& v) { t.Translation = v; }
Vector GetOffset(const Transform& t) { return t.Offset; }
void SetOffset(Transform& t, const Vector& v) { t.Offset = v; }
Quaternion GetRotation(const Transform& t) { return t.Rotation; }
void SetRotation(Transform& t, const Quaternion& q) { t.Rotation = q; }
Quaternion GetSelfRotation(const Transform& t) { return t.SelfRotation; }
void SetSelfRotation(Transform& t, const Quaternion& q) { t.SelfRotation = q; }
float GetScale(const Transform& t) { return t.Scale; }
void SetScale(Transform& t, float scale) { t.Scale = scale; }
// This is the draw matrix, with size, flip and the other self values in it, as the last Update
// left it.
Matrix GetMatrix(const Transform& t) { return t.GetDrawMatrix(); }
Vector GetWorldTranslation(const Transform& t) { return t.GetWorldTranslation(); }
// A position is a point whatever w the script's vector carries
// (math.Vector3 makes 0): the ancestors' translation must count.
void SetWorldTranslation(Transform& t, const Vector& p) { t.SetWorldTranslation(Vector(p.x, p.y, p.z, 1.0f)); }
Quaternion GetWorldRotation(const Transform& t) { return t.GetWorldRotation(); }
// The target is converted to a local rotation using the ancestors' current Rotation fields, so
// turning an ancestor later turns this transform too.
void SetWorldRotation(Transform& t, const Quaternion& q) { t.SetWorldRotation(q); }
Vector GetEulerAngles(const Transform& t) { return t.GetEulerAngles(); }
void SetEulerAngles(Transform& t, const Vector& angles) { t.SetEulerAngles(angles); }

// Multiplies what is stored, so calls add up: by 2 and then by 3 gives 6 times the first scale.
void ScaleBy(Transform& t, float factor) { t.Scale *= factor; }
// The step is in the ancestor's space and ignores this transform's own rotation. Under an ancestor
// with Scale 2, a step of 1 moves the entity 2 units in the world.
void MoveBy(Transform& t, const Vector& v) { t.Translation = t.Translation + v; }
void RotateBy(Transform& t, const Vector& axis, float angle) {
  // The angle is in radians. The axis need not have unit length, since XMQuaternionRotationAxis
  // normalizes it, but it must not be zero.
  t.Rotation = t.Rotation * Quaternion(XMQuaternionRotationAxis(axis.Load(), angle));
}
void RotateSelfBy(Transform& t, const Vector& axis, float angle) {
  // Turns only the entity's visuals: SelfRotation is not part of the world matrix, so children
  // stay where they are.
  t.SelfRotation = t.SelfRotation * Quaternion(XMQuaternionRotationAxis(axis.Load(), angle));
}
void ForceUpdate(Transform& t) { t.Update(); }
}  // namespace

void BindTransformClasses(lua_State* L) {
  using namespace luabind;
  // The order matters, as luabind needs a base class registered before a class that names it as
  // its base. Transform thereby also gets owner, space and editor_save. A property given no
  // setter, such as matrix, is read-only in Lua.
  module(L)[(class_<Component>("CppComponent")
                 .property("owner", &OwnerOf)
                 .property("space", &SpaceOf)
                 .def("editor_save", &EditorSaveOf),
             class_<ComponentFactoryManager>("ComponentFactoryManager").scope[(def("exists", &Exists))],
             class_<Transform, Component>("Transform")
                 .property("size", &GetSize, &SetSize)
                 .property("translation", &GetTranslation, &SetTranslation)
                 .property("offset", &GetOffset, &SetOffset)
                 .property("rotation", &GetRotation, &SetRotation)
                 .property("self_rotation", &GetSelfRotation, &SetSelfRotation)
                 .property("scale", &GetScale, &SetScale)
                 .property("matrix", &GetMatrix)
                 .property("world_translation", &GetWorldTranslation, &SetWorldTranslation)
                 .property("world_rotation", &GetWorldRotation, &SetWorldRotation)
                 .property("euler_angles", &GetEulerAngles, &SetEulerAngles)
                 .def("scale_by", &ScaleBy)
                 .def("move_by", &MoveBy)
                 .def("rotate_by", &RotateBy)
                 .def("rotate_self_by", &RotateSelfBy)
                 .def("force_update", &ForceUpdate))];
}
