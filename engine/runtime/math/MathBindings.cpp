/*
 * Builds the luabind scope through which scripts create, read and combine the math values. Small
 * free functions supply the property getters, the copies and the module's own functions, and
 * BindMath joins them with the classes. The scope registers nothing until its caller puts it in a
 * module, as BindEngine does with "math". The specialisations at the top change how luabind makes
 * a storage type without arguments.
 */
#include "runtime/math/MathBindings.h"
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include <memory>
#include "runtime/math/MathTypes.h"

using namespace DirectX;

// The binding library builds a no-argument object with `new T`, which leaves
// the storage types' components unset; these give them zeros instead.
namespace luabind::detail {

// Does the work of luabind's no-argument constructor: it makes the object, wraps it in a holder
// that owns it, and installs the holder in the Lua object passed as self.
template <class Storage, class Signature>
struct ZeroConstruct {
  void operator()(argument const& self_) const {
    object_rep* self = touserdata<object_rep>(self_);
    // The parentheses matter: they value-initialise the object, and that is where the zeros come
    // from.
    std::unique_ptr<Storage> instance(new Storage());
    void* naked = instance.get();
    // Owns the object until the holder takes it over, so an exception in between still frees it.
    std::unique_ptr<Storage> pointer(instance.release());
    using Holder = pointer_holder<std::unique_ptr<Storage>, Storage>;
    void* storage = self->allocate(sizeof(Holder));
    // The raw address was taken earlier because the owning pointer is moved away in this same
    // call.
    self->set_instance(new (storage) Holder(std::move(pointer), registered_class<Storage>::id, naked));
  }
};

// Specialises the zero-argument case for one type. It has to be declared before BindMath uses
// constructor<>() with that type, since C++ doesn't allow a specialisation after the template has
// been instantiated.
#define QUORVEL_ZERO_CONSTRUCT(T) \
  template <class Signature>      \
  struct construct_aux<0, T, std::unique_ptr<T>, Signature> : ZeroConstruct<T, Signature> {}

// Quaternion and Matrix need no entry here, as their own default constructors give the identity,
// and Vector is bound without a no-argument constructor.
QUORVEL_ZERO_CONSTRUCT(XMFLOAT2);
QUORVEL_ZERO_CONSTRUCT(XMFLOAT2A);
QUORVEL_ZERO_CONSTRUCT(XMFLOAT3);
QUORVEL_ZERO_CONSTRUCT(XMFLOAT3A);
QUORVEL_ZERO_CONSTRUCT(XMFLOAT4);
QUORVEL_ZERO_CONSTRUCT(XMFLOAT4A);
#undef QUORVEL_ZERO_CONSTRUCT

}  // namespace luabind::detail

namespace {

// Pi as a float, so to_rad(180) reads 3.1415927410126 in Lua and differs slightly from math.pi,
// which is a double.
constexpr float singlePi = 3.14159274f;

// The missing lanes become 0, w included, so the result acts as a direction and not as a point.
Vector AsVector2(const XMFLOAT2& f) { return Vector(f.x, f.y, 0.0f, 0.0f); }
Vector AsVector3(const XMFLOAT3& f) { return Vector(f.x, f.y, f.z, 0.0f); }
Vector AsVector4(const XMFLOAT4& f) { return Vector(f.x, f.y, f.z, f.w); }

float Length(const Vector& v) { return v.Length(); }
float LengthSq(const Vector& v) { return v.LengthSq(); }
Vector Normalized(const Vector& v) { return v.Normalized(); }
// Drops z and w for good: (1, 2, 3, 4).as_f2.as_vec is (1, 2, 0, 0).
XMFLOAT2A AsFloat2(const Vector& v) { return XMFLOAT2A(v.x, v.y); }
XMFLOAT3A AsFloat3(const Vector& v) { return XMFLOAT3A(v.x, v.y, v.z); }
// Assigning a value in Lua only shares the object; returning it by value gives the script one of
// its own to change.
Vector DupVector(const Vector& v) { return v; }

// The quaternion isn't normalised first, so only a unit quaternion gives a pure rotation.
Matrix QuaternionMatrix(const Quaternion& q) { return Matrix(XMMatrixRotationQuaternion(q.Load())); }
Quaternion QuaternionInverse(const Quaternion& q) { return q.Inverse(); }
Vector QuaternionEuler(const Quaternion& q) { return q.EulerAngles(); }
Quaternion DupQuaternion(const Quaternion& q) { return q; }

Quaternion FromEuler(const Vector& angles) { return Quaternion::FromEuler(angles); }
// Roll first in the argument list, but the same rotation as FromEuler.
Quaternion RollPitchYaw(float roll, float pitch, float yaw) {
  // RollPitchYaw(0.3, 0.2, 0.1) passes on the angles (0.2, 0.1, 0.3, 0).
  return Quaternion::FromEuler(Vector(pitch, yaw, roll, 0.0f));
}
// The axis is normalised by the library call, so (0, 0, 2) works like (0, 0, 1), but it must not
// be zero. The angle is in radians.
Quaternion AxisAngle(const Vector& axis, float angle) {
  return Quaternion(XMQuaternionRotationAxis(axis.Load(), angle));
}
// Scripts call this lerp, yet it follows the arc: halfway from the identity to a turn of 1 radian
// is a turn of 0.5.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return Quaternion(XMQuaternionSlerp(a.Load(), b.Load(), t));
}

Matrix MatrixInverse(const Matrix& m) { return m.Inverse(); }

// Leaves w out: (1, 2, 3, 4) and (4, 5, 6, 7) give 4 + 10 + 18 = 32.
float Dot(const Vector& a, const Vector& b) { return XMVectorGetX(XMVector3Dot(a.Load(), b.Load())); }
Vector AxisX() { return Vector(1, 0, 0, 0); }
Vector AxisY() { return Vector(0, 1, 0, 0); }
Vector AxisZ() { return Vector(0, 0, 1, 0); }
// Points carry w = 1 and so pick up a matrix's translation; the axes and Vector2 and Vector3 carry
// 0 and don't.
Vector Origin() { return Vector(0, 0, 0, 1); }
Vector Point2(float x, float y) { return Vector(x, y, 0, 1); }
Vector Point3(float x, float y, float z) { return Vector(x, y, z, 1); }
Vector Vector2(float x, float y) { return Vector(x, y, 0, 0); }
Vector Vector3(float x, float y, float z) { return Vector(x, y, z, 0); }
// With w = 0, multiplying by Scalar(2) clears w, whereas multiplying by the number 2 doubles it.
Vector Scalar(float s) { return Vector(s, s, s, 0); }
float ToRad(float degrees) { return singlePi * degrees / 180.0f; }
float ToDeg(float radians) { return radians * 180.0f / singlePi; }

}  // namespace

luabind::scope BindMath() {
  using namespace luabind;
  // A base stands before the classes derived from it, because luabind must know the base when it
  // registers them. Vector gets its x, y, z, w and as_vec that way, from XMFLOAT4.
  return (class_<XMFLOAT2>("XMFLOAT2")
              .def(constructor<>())
              .def(constructor<float, float>())
              .def_readwrite("x", &XMFLOAT2::x)
              .def_readwrite("y", &XMFLOAT2::y)
              .property("as_vec", &AsVector2),
          class_<XMFLOAT2A, XMFLOAT2>("XMFLOAT2A").def(constructor<>()).def(constructor<float, float>()),
          class_<XMFLOAT3>("XMFLOAT3")
              .def(constructor<>())
              .def(constructor<float, float, float>())
              .def_readwrite("x", &XMFLOAT3::x)
              .def_readwrite("y", &XMFLOAT3::y)
              .def_readwrite("z", &XMFLOAT3::z)
              .property("as_vec", &AsVector3),
          class_<XMFLOAT3A, XMFLOAT3>("XMFLOAT3A").def(constructor<>()).def(constructor<float, float, float>()),
          class_<XMFLOAT4>("XMFLOAT4")
              .def(constructor<>())
              .def(constructor<float, float, float, float>())
              .def_readwrite("x", &XMFLOAT4::x)
              .def_readwrite("y", &XMFLOAT4::y)
              .def_readwrite("z", &XMFLOAT4::z)
              .def_readwrite("w", &XMFLOAT4::w)
              .property("as_vec", &AsVector4),
          class_<XMFLOAT4A, XMFLOAT4>("XMFLOAT4A").def(constructor<>()).def(constructor<float, float, float, float>()),
          class_<Vector, XMFLOAT4A>("Vector")
              .def(constructor<float, float, float, float>())
              .property("length", &Length)
              .property("length_sq", &LengthSq)
              .property("normalized", &Normalized)
              .def("normalize", &Vector::Normalize)
              .property("as_f2", &AsFloat2)
              .property("as_f3", &AsFloat3)
              .property("dup", &DupVector)
              .def(const_self + other<const Vector&>())
              .def(const_self - other<const Vector&>())
              .def(-const_self)
              .def(const_self * other<const Vector&>())
              .def(const_self * float())
              .def(float() * const_self)
              .def(const_self * other<const Quaternion&>())
              .def(tostring(const_self)),
          class_<Quaternion>("Quaternion")
              .def(constructor<>())
              .def(constructor<const Vector&>())
              .def_readwrite("x", &Quaternion::x)
              .def_readwrite("y", &Quaternion::y)
              .def_readwrite("z", &Quaternion::z)
              .def_readwrite("w", &Quaternion::w)
              .property("matrix", &QuaternionMatrix)
              .property("inverse", &QuaternionInverse)
              .property("euler_angles", &QuaternionEuler)
              .property("dup", &DupQuaternion)
              .def(const_self * other<const Quaternion&>())
              .def(const_self * other<const Vector&>())
              .def(tostring(const_self))
              .scope[(def("FromEuler", &FromEuler), def("RollPitchYaw", &RollPitchYaw), def("AxisAngle", &AxisAngle),
                      def("lerp", &Slerp))],
          class_<Matrix>("Matrix")
              .def(constructor<>())
              .property("inverse", &MatrixInverse)
              .def(const_self * other<const Vector&>())
              .def(tostring(const_self)),
          def("dot", &Dot), def("axis_x", &AxisX), def("axis_y", &AxisY), def("axis_z", &AxisZ), def("Origin", &Origin),
          def("Point2", &Point2), def("Point3", &Point3), def("Vector2", &Vector2), def("Vector3", &Vector3),
          def("Scalar", &Scalar), def("to_rad", &ToRad), def("to_deg", &ToDeg));
}
