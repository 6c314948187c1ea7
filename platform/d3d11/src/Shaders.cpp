/*
 * Creates shader objects and input layouts from compiled shader files. Both creation paths clear
 * the caller's output pointer, then decode and check the byte code through ReadShader, and
 * allocate only when everything has passed; a null output pointer ends in S_FALSE after the same
 * checks. An input layout also has its elements resolved to fixed offsets and matched against the
 * vertex shader's input signature by LayoutMismatch. Refusals go through Invalid, which reports a
 * message and yields E_INVALIDARG.
 */
#include "Shaders.h"
#include <cctype>
#include <set>
#include "Controls.h"
#include "Formats.h"

namespace SoftwareDevice {
namespace {

HRESULT Invalid(const std::string& call, const std::string& why) {
  detail::Message(call + ": " + why);
  return E_INVALIDARG;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every channel kind other than UInt and SInt is treated as Float, so only integer formats are
// kept apart from float inputs.
ShaderFile::ComponentType TypeOf(const FormatInfo& f) {
  switch (f.kind) {
    case ChannelKind::UInt:
      return ShaderFile::ComponentType::UInt;
    case ChannelKind::SInt:
      return ShaderFile::ComponentType::SInt;
    default:
      return ShaderFile::ComponentType::Float;
  }
}

const char* TypeName(ShaderFile::ComponentType t) {
  switch (t) {
    case ShaderFile::ComponentType::UInt:
      return "uint";
    case ShaderFile::ComponentType::SInt:
      return "int";
    default:
      return "float";
  }
}

// Tests for null and empty before looking at the first character, which must be a letter or an
// underscore.
bool ValidSemantic(const char* s) {
  if (!s || !*s) return false;
  if (!(std::isalpha(static_cast<unsigned char>(*s)) || *s == '_')) return false;
  std::size_t n = 0;
  for (const char* p = s; *p; ++p, ++n)
    if (n > 64 || !(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')) return false;
  return true;
}

// Fills shader when decoding succeeds, even if the kind then turns out wrong, so callers must go
// by the result code.
HRESULT ReadShader(const std::string& call, ShaderFile::Kind kind, const void* bytecode, SIZE_T length,
                   ShaderFile::Shader* shader) {
  std::string why;
  if (!bytecode || length == 0) return Invalid(call, "no byte code");
  if (!ShaderFile::Read(bytecode, length, shader, &why)) return Invalid(call, why);
  if (shader->kind != kind)
    return Invalid(call, std::string("byte code of a ") + ShaderFile::KindName(shader->kind) + " shader");
  return S_OK;
}

}  // namespace

// Checks one direction only: layout elements the shader does not read are ignored. Component
// counts are not compared, so a two-component element can feed a float4 input. Each matched
// element must have a format FindFormat knows, because the result is dereferenced;
// CreateInputLayout has checked that by then.
std::string LayoutMismatch(const std::vector<LayoutElement>& layout, const ShaderFile::Shader& shader) {
  for (const ShaderFile::Input& in : shader.inputs) {
    // System values do not have to come from the layout.
    if (in.IsSystemValue()) continue;
    const LayoutElement* found = nullptr;
    // CreateInputLayout refuses repeated semantics, so at most one of its elements can match;
    // given duplicates, the last would win.
    for (const LayoutElement& e : layout)
      if (e.semanticIndex == in.semanticIndex && Upper(e.semantic) == Upper(in.semantic)) found = &e;
    const std::string name = in.semantic + "/" + std::to_string(in.semanticIndex);
    if (!found) return "shader " + shader.name + " reads " + name + ", which the layout does not provide";
    if (TypeOf(*FindFormat(found->format)) != in.type)
      return "shader " + shader.name + " reads " + name + " as " + TypeName(in.type) + " but the layout gives " +
             TypeName(TypeOf(*FindFormat(found->format)));
  }
  return {};
}

template <typename I>
HRESULT CreateShader(DeviceImpl& device, ShaderFile::Kind kind, const void* bytecode, SIZE_T length,
                     ID3D11ClassLinkage* linkage, I** shader) {
  const std::string call = std::string("Create ") + ShaderFile::KindName(kind) + " shader";
  // Cleared first so that every refusal below leaves the caller with null.
  if (shader) *shader = nullptr;
  if (linkage) return Invalid(call, "class linkage is not offered");
  ShaderFile::Shader info;
  if (HRESULT hr = ReadShader(call, kind, bytecode, length, &info); FAILED(hr)) return hr;
  if (!shader) return S_FALSE;
  *shader = new ShaderImpl<I>(&device, std::move(info));
  return S_OK;
}

// The template body is in this source file, so users of the header can link only against the
// interface types instantiated here.
template HRESULT CreateShader(DeviceImpl&, ShaderFile::Kind, const void*, SIZE_T, ID3D11ClassLinkage*,
                              ID3D11VertexShader**);
template HRESULT CreateShader(DeviceImpl&, ShaderFile::Kind, const void*, SIZE_T, ID3D11ClassLinkage*,
                              ID3D11HullShader**);
template HRESULT CreateShader(DeviceImpl&, ShaderFile::Kind, const void*, SIZE_T, ID3D11ClassLinkage*,
                              ID3D11DomainShader**);
template HRESULT CreateShader(DeviceImpl&, ShaderFile::Kind, const void*, SIZE_T, ID3D11ClassLinkage*,
                              ID3D11GeometryShader**);
template HRESULT CreateShader(DeviceImpl&, ShaderFile::Kind, const void*, SIZE_T, ID3D11ClassLinkage*,
                              ID3D11PixelShader**);
template HRESULT CreateShader(DeviceImpl&, ShaderFile::Kind, const void*, SIZE_T, ID3D11ClassLinkage*,
                              ID3D11ComputeShader**);

HRESULT CreateInputLayout(DeviceImpl& device, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                          const void* bytecode, SIZE_T length, ID3D11InputLayout** layout) {
  const std::string call = "CreateInputLayout";
  if (layout) *layout = nullptr;
  if (count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT) return Invalid(call, "more than 32 elements");
  if (count > 0 && !elements) return Invalid(call, "no elements");
  ShaderFile::Shader shader;
  if (HRESULT hr = ReadShader(call, ShaderFile::Kind::Vertex, bytecode, length, &shader); FAILED(hr)) return hr;

  std::vector<LayoutElement> resolved;
  std::set<std::pair<std::string, UINT>> seen;
  // Per slot, the end of the furthest element so far, and its classification, where -1 means the
  // slot is not used yet.
  UINT slotEnd[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  int slotClass[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
  for (int& c : slotClass) c = -1;
  for (UINT i = 0; i < count; ++i) {
    const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
    const std::string at = "element " + std::to_string(i) + ": ";
    if (!ValidSemantic(e.SemanticName)) return Invalid(call, at + "bad semantic name");
    const FormatInfo* f = FindFormat(e.Format);
    if (!f || !f->vertex) return Invalid(call, at + "format cannot be a vertex element");
    if (e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT) return Invalid(call, at + "input slot above 31");
    if (e.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA && e.InputSlotClass != D3D11_INPUT_PER_INSTANCE_DATA)
      return Invalid(call, at + "unknown input classification");
    if (e.InputSlotClass == D3D11_INPUT_PER_VERTEX_DATA && e.InstanceDataStepRate != 0)
      return Invalid(call, at + "per-vertex data has a step rate of 0");
    int& cls = slotClass[e.InputSlot];
    if (cls != -1 && cls != static_cast<int>(e.InputSlotClass))
      return Invalid(call, at + "per-vertex and per-instance data share a slot");
    cls = static_cast<int>(e.InputSlotClass);
    // The semantic is folded to upper case, so "Position" 0 and "POSITION" 0 count as the same
    // one.
    if (!seen.insert({Upper(e.SemanticName), e.SemanticIndex}).second)
      return Invalid(call, at + "semantic given twice");
    // Channel size in bytes, held between 1 and 4: 32-bit channels align to 4, 16-bit ones to 2
    // and 8-bit ones to 1.
    const UINT align = std::min(4u, std::max(1u, f->channelBits / 8));
    UINT offset = e.AlignedByteOffset;
    if (offset == D3D11_APPEND_ALIGNED_ELEMENT) {
      // Rounds the slot's end up to the alignment: with an end of 6 and an alignment of 4, (6 + 3)
      // / 4 * 4 gives 8.
      offset = (slotEnd[e.InputSlot] + align - 1) / align * align;
    } else if (offset % align != 0) {
      return Invalid(call, at + "offset not aligned for its format");
    }
    // Subtracting on the right avoids a wrapping sum: offset 0xFFFFFFFC plus 16 bytes would come
    // out as 12 and pass. A 12-byte format may start at 2036 at the latest.
    if (offset > 2048 - f->bytes) return Invalid(call, at + "element beyond 2048 bytes");
    // Explicit offsets may go backwards or overlap, so the maximum keeps a later appended element
    // behind everything already in the slot.
    slotEnd[e.InputSlot] = std::max(slotEnd[e.InputSlot], offset + f->bytes);
    resolved.push_back(
        {e.SemanticName, e.SemanticIndex, e.Format, e.InputSlot, offset, e.InputSlotClass, e.InstanceDataStepRate});
  }
  // Needs the full list, since a shader input may be fed by any element.
  if (std::string why = LayoutMismatch(resolved, shader); !why.empty()) return Invalid(call, why);
  if (!layout) return S_FALSE;
  *layout = new InputLayoutImpl(&device, std::move(resolved));
  return S_OK;
}

}  // namespace SoftwareDevice
