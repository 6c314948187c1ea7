#pragma once
// Which shape pairs take part in the simulation: filter data on shapes and
// particle systems, and the scene's filter shader that judges each pair.
#include "physx/PxFlags.h"

namespace physx {

struct PxFilterData {
  PxFilterData() : word0(0), word1(0), word2(0), word3(0) {}
  PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
  bool operator==(const PxFilterData& o) const {
    return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
  }
  bool operator!=(const PxFilterData& o) const { return !(*this == o); }
  void setToDefault() { *this = PxFilterData(); }

  PxU32 word0, word1, word2, word3;
};

// The low four bits of an object's attributes give its kind, higher bits
// its flags.
struct PxFilterObjectType {
  enum Enum { eRIGID_STATIC, eRIGID_DYNAMIC, ePARTICLE_SYSTEM, ePARTICLE_FLUID, eMAX_TYPE_COUNT = 16 };
};
struct PxFilterObjectFlag {
  enum Enum { eKINEMATIC = (1 << 4), eTRIGGER = (1 << 5) };
};
using PxFilterObjectAttributes = PxU32;

inline PxFilterObjectType::Enum PxGetFilterObjectType(PxFilterObjectAttributes attributes) {
  return static_cast<PxFilterObjectType::Enum>(attributes & (PxFilterObjectType::eMAX_TYPE_COUNT - 1));
}
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes attributes) {
  return (attributes & PxFilterObjectFlag::eKINEMATIC) != 0;
}
inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes attributes) {
  return (attributes & PxFilterObjectFlag::eTRIGGER) != 0;
}

// The shader's verdict: kill and suppress both keep the pair out.
struct PxFilterFlag {
  enum Enum {
    eKILL = (1 << 0),
    eSUPPRESS = (1 << 1),
    eCALLBACK = (1 << 2),
    eNOTIFY = (1 << 3) | eCALLBACK,
    eDEFAULT = 0
  };
};
using PxFilterFlags = PxFlags<PxFilterFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxFilterFlag::Enum, PxU16)

// What happens to a pair that is let through: its contacts are solved only
// when both eSOLVE_CONTACT and eDETECT_DISCRETE_CONTACT are set.
struct PxPairFlag {
  enum Enum {
    eSOLVE_CONTACT = (1 << 0),
    eMODIFY_CONTACTS = (1 << 1),
    eNOTIFY_TOUCH_FOUND = (1 << 2),
    eNOTIFY_TOUCH_PERSISTS = (1 << 3),
    eNOTIFY_TOUCH_LOST = (1 << 4),
    eDETECT_DISCRETE_CONTACT = (1 << 10),
    eCONTACT_DEFAULT = eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT,
  };
};
using PxPairFlags = PxFlags<PxPairFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxPairFlag::Enum, PxU16)

// Called for every shape pair whose bounds meet, and for every particle
// system against every shape, on the scene's worker; must not call back into
// the scene.
using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   PxU32 constantBlockSize);

// Lets every pair collide with the default contact flags.
PX_API PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                     PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                     PxPairFlags& pairFlags, const void* constantBlock,
                                                     PxU32 constantBlockSize);

}  // namespace physx
