// The per-frame transform update of 10,000 entities, parents first as the
// graphics system walks the entity trees, against the same arithmetic over
// flat arrays in the same order.
#include <memory>
#include <random>
#include <vector>
#include "BenchSupport.h"
#include "foundation/Value.h"
#include "runtime/ComponentFactory.h"
#include "runtime/world/Entity.h"
#include "runtime/world/Transform.h"

using namespace DirectX;
using Serialization::Value;

namespace {

Value Floats(std::initializer_list<float> values) {
  Value array = Value::NewArray();
  for (float v : values) array.AsArray().Push(Value::FromDouble(v));
  return array;
}

// Builds an entity through the loader from random but bounded data: translation within 10 of the
// origin on each axis, scale about 0.9 to 1.1, and about a quarter of the entities flipped.
std::unique_ptr<Entity> MakeEntity(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-1, 1);
  Value transform = Value::NewObject();
  Serialization::Object& t = transform.AsObject();
  t.Set("Translation", Floats({d(rng) * 10, d(rng) * 10, d(rng) * 10}));
  // The + 2 keeps z at 1 or more, so the axis never has zero length when normalized.
  const XMVECTOR axis = XMVector3Normalize(XMVectorSet(d(rng), d(rng), d(rng) + 2, 0));
  const Quaternion q(XMQuaternionRotationAxis(axis, d(rng) * 3));
  t.Set("Rotation", Floats({q.x, q.y, q.z, q.w}));
  t.Set("Scale", Value::FromDouble(1 + d(rng) * 0.1));
  t.Set("Size", Floats({1 + d(rng), 1 + d(rng), 1}));
  t.Set("Flip", Value::FromBool(d(rng) > 0.5f));
  Value components = Value::NewObject();
  components.AsObject().Set("Transform", transform);
  Value data = Value::NewObject();
  data.AsObject().Set("Components", components);
  EntityLoader loader(data, nullptr);
  return Entity::BuildFromLoader(loader);
}

// What Transform::Update computes, over one entity's inputs.
struct Flat {
  // Parallel arrays: index i is the same entity in each of them, so Add must push to all the input
  // arrays together.
  std::vector<XMFLOAT4A> rotation, selfRotation, translation, offset, size;
  std::vector<float> scale, selfScale;
  std::vector<bool> flip;
  // A parent's index is smaller than its child's; Update relies on that.
  std::vector<int> parent;  // -1 for none
  std::vector<XMFLOAT4X4A> world, draw;

  void Add(const Transform& t, int parentIndex) {
    auto f4 = [](const auto& v) { return XMFLOAT4A(v.x, v.y, v.z, v.w); };
    rotation.push_back(f4(t.Rotation));
    selfRotation.push_back(f4(t.SelfRotation));
    translation.push_back(f4(t.Translation));
    offset.push_back(f4(t.Offset));
    size.push_back(f4(t.Size));
    scale.push_back(t.Scale);
    selfScale.push_back(t.SelfScale);
    flip.push_back(t.Flip);
    parent.push_back(parentIndex);
  }

  void Update() {
    // Only the first call allocates; later calls find the size unchanged.
    world.resize(parent.size());
    draw.resize(parent.size());
    for (std::size_t i = 0; i < parent.size(); ++i) {
      // Vectors are rows here, so the leftmost matrix applies first: rotate, scale, then
      // translate. The entity's own scale leaves its translation alone: unrotated, x = 1 with
      // scale 2 and translation 5 gives 7.
      const XMMATRIX local = XMMatrixMultiply(XMMatrixMultiply(XMMatrixRotationQuaternion(XMLoadFloat4A(&rotation[i])),
                                                               XMMatrixScaling(scale[i], scale[i], scale[i])),
                                              XMMatrixTranslationFromVector(XMLoadFloat4A(&translation[i])));
      // The parent's world matrix was already stored in this same pass, because parents come
      // earlier in the arrays.
      const XMMATRIX w = parent[i] >= 0 ? XMMatrixMultiply(local, XMLoadFloat4x4A(&world[parent[i]])) : local;
      XMStoreFloat4x4A(&world[i], w);
      const float mirror = flip[i] ? -1.0f : 1.0f;
      // The draw matrix adds steps that children don't inherit, as they multiply by world and not
      // by draw. With selfScale 2, size.x 1.5 and flip set, x is multiplied by -3 before the self
      // rotation and offset.
      XMMATRIX d = XMMatrixScaling(selfScale[i], selfScale[i], selfScale[i]);
      d = XMMatrixMultiply(d, XMMatrixScaling(size[i].x, size[i].y, size[i].z));
      d = XMMatrixMultiply(d, XMMatrixScaling(mirror, 1.0f, 1.0f));
      d = XMMatrixMultiply(d, XMMatrixRotationQuaternion(XMLoadFloat4A(&selfRotation[i])));
      d = XMMatrixMultiply(d, XMMatrixTranslationFromVector(XMLoadFloat4A(&offset[i])));
      XMStoreFloat4x4A(&draw[i], XMMatrixMultiply(d, w));
    }
  }
};

// Parents first, children in the entity's own order: the graphics
// system's walk.
void UpdateTree(Entity& entity) {
  // An entity without a transform is passed over, but its children are still visited.
  if (Transform* t = entity.GetTransform()) t->Update();
  for (Entity* child : entity.GetChildList()) UpdateTree(*child);
}

// Appends the tree in the order UpdateTree visits it. The index is taken before Add, so it is the
// slot this entity is about to fill, and the children receive it as their parent. Each entity must
// have a Transform.
void Flatten(Entity& entity, int parent, Flat& flat) {
  const int index = static_cast<int>(flat.parent.size());
  flat.Add(*entity.GetTransform(), parent);
  for (Entity* child : entity.GetChildList()) Flatten(*child, index, flat);
}

struct World {
  std::unique_ptr<Entity> root;
  Flat flat;
  std::size_t count = 0;

  // A root with 10 children of 10 children of 99 children: 10,011.
  World() {
    // The factories are registered before the first MakeEntity, whose data names a component to
    // build.
    ComponentFactoryManager::Retain();
    RegisterBuiltinComponentFactories();
    // The fixed seed gives the same tree on each run, so timings can be compared.
    std::mt19937 rng(3);
    root = MakeEntity(rng);
    for (int a = 0; a < 10; ++a) {
      auto first = MakeEntity(rng);
      for (int b = 0; b < 10; ++b) {
        auto second = MakeEntity(rng);
        for (int c = 0; c < 99; ++c) second->AddChild(MakeEntity(rng));
        first->AddChild(std::move(second));
      }
      root->AddChild(std::move(first));
    }
    // Copies the inputs once the tree is complete; later changes to the entities would not reach
    // flat.
    Flatten(*root, -1, flat);
    count = flat.parent.size();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Static, so the lambdas can use it without capturing it and it outlives the benchmark runs.
  static World world;
  bench::RegisterPair(
      "World/transform_update/10000",
      [](benchmark::State& state) {
        for (auto _ : state) UpdateTree(*world.root);
        benchmark::DoNotOptimize(world.root->GetTransform()->GetDrawMatrix());
      },
      [](benchmark::State& state) {
        for (auto _ : state) world.flat.Update();
        benchmark::DoNotOptimize(world.flat.draw.back());
      });
  return bench::Main(argc, argv);
}
