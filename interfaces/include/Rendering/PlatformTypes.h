#pragma once
// Platform types that appear in the renderer's slots. Only pointers to them
// cross the interfaces, so incomplete declarations are enough here; whoever
// dereferences one includes the platform's own header.
#include "win32/Types.h"

struct lua_State;

// The window system's message record (win32/Window.h defines it).
struct MSG;

struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11VertexShader;
struct ID3D11HullShader;
struct ID3D11DomainShader;
struct ID3D11GeometryShader;
struct ID3D11PixelShader;
struct ID3D11ComputeShader;
struct ID3D11InputLayout;
struct D3D11_VIEWPORT;
struct D3D11_INPUT_ELEMENT_DESC;

struct IDXGIAdapter2;
struct IDXGIOutput1;

struct ID2D1RenderTarget;
struct IDWriteFactory;

namespace physx {
class PxPhysics;
class PxCooking;
class PxParticleBase;
class PxConvexMeshGeometry;
class PxTriangleMeshGeometry;
}  // namespace physx
