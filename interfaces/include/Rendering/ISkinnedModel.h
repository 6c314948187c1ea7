#pragma once
// A mesh that bones deform, with its current animation clip and clip time.
#include <string>
#include "Rendering/IModel.h"

namespace Rendering {

struct ISkinnedModel : IModel {
  // 4: bone influences per vertex (1 to 5 can be drawn); the out must not be null.
  virtual HRESULT GetInfluencesPerVertex(UINT16* out) = 0;
  // 5: selects the clip of that name and restarts the clip time at 0;
  // 0x80070490 for an unknown name, which leaves no clip selected.
  virtual HRESULT SetAnimation(const std::string& name) = 0;
  // 6: clip time += seconds * 15; S_FALSE (1) when the clip wrapped, else S_OK.
  virtual HRESULT Advance(float seconds) = 0;

 protected:
  // 7
  virtual ~ISkinnedModel() = default;
};

}  // namespace Rendering

QUORVEL_INTERFACE_ID(Rendering::ISkinnedModel, "712D97BC-C6FF-11E5-9912-BA0BE0483C18");
