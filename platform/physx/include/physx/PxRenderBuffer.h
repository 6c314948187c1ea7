#pragma once
// Debug geometry: what a scene (after fetchResults) or a controller manager
// asks to be drawn. Colours are 0xAARRGGBB.
#include "physx/PxVec3.h"

namespace physx {

struct PxDebugColor {
  enum Enum : PxU32 {
    eARGB_BLACK = 0xff000000,
    eARGB_RED = 0xffff0000,
    eARGB_GREEN = 0xff00ff00,
    eARGB_BLUE = 0xff0000ff,
    eARGB_YELLOW = 0xffffff00,
    eARGB_MAGENTA = 0xffff00ff,
    eARGB_CYAN = 0xff00ffff,
    eARGB_WHITE = 0xffffffff,
    eARGB_GREY = 0xff808080,
    eARGB_DARKRED = 0x88880000,
    eARGB_DARKGREEN = 0x88008800,
    eARGB_DARKBLUE = 0x88000088
  };
};

struct PxDebugPoint {
  PxVec3 pos;
  PxU32 color;
};

struct PxDebugLine {
  PxDebugLine() : color0(0), color1(0) {}
  PxDebugLine(const PxVec3& p0, const PxVec3& p1, PxU32 color) : pos0(p0), color0(color), pos1(p1), color1(color) {}

  PxVec3 pos0;
  PxU32 color0;
  PxVec3 pos1;
  PxU32 color1;
};

struct PxDebugTriangle {
  PxVec3 pos0;
  PxU32 color0;
  PxVec3 pos1;
  PxU32 color1;
  PxVec3 pos2;
  PxU32 color2;
};

class PX_API PxRenderBuffer {
 public:
  virtual ~PxRenderBuffer() = default;
  virtual PxU32 getNbPoints() const = 0;
  virtual const PxDebugPoint* getPoints() const = 0;
  virtual PxU32 getNbLines() const = 0;
  virtual const PxDebugLine* getLines() const = 0;
  virtual PxU32 getNbTriangles() const = 0;
  virtual const PxDebugTriangle* getTriangles() const = 0;
  virtual void append(const PxRenderBuffer& other) = 0;
  virtual void clear() = 0;
};

// What a scene draws; nothing is drawn while eSCALE is 0. Of the rest, the
// scene draws actor axes, collision shapes, collision edges (mesh edges, on
// their own), particle-system bounds and particle velocities.
struct PxVisualizationParameter {
  enum Enum {
    eSCALE = 0,
    eWORLD_AXES = 1,
    eBODY_AXES = 2,
    eBODY_MASS_AXES = 3,
    eBODY_LIN_VELOCITY = 4,
    eBODY_ANG_VELOCITY = 5,
    eBODY_JOINT_GROUPS = 6,
    eCONTACT_POINT = 7,
    eCONTACT_NORMAL = 8,
    eCONTACT_ERROR = 9,
    eCONTACT_FORCE = 10,
    eACTOR_AXES = 11,
    eCOLLISION_AABBS = 12,
    eCOLLISION_SHAPES = 13,
    eCOLLISION_AXES = 14,
    eCOLLISION_COMPOUNDS = 15,
    eCOLLISION_FNORMALS = 16,
    eCOLLISION_EDGES = 17,
    eCOLLISION_STATIC = 18,
    eCOLLISION_DYNAMIC = 19,
    eDEPRECATED_COLLISION_PAIRS = 20,
    eJOINT_LOCAL_FRAMES = 21,
    eJOINT_LIMITS = 22,
    ePARTICLE_SYSTEM_POSITION = 23,
    ePARTICLE_SYSTEM_VELOCITY = 24,
    ePARTICLE_SYSTEM_COLLISION_NORMAL = 25,
    ePARTICLE_SYSTEM_BOUNDS = 26,
    ePARTICLE_SYSTEM_GRID = 27,
    ePARTICLE_SYSTEM_BROADPHASE_BOUNDS = 28,
    ePARTICLE_SYSTEM_MAX_MOTION_DISTANCE = 29,
    eCULL_BOX = 30,
    eCLOTH_VERTICAL = 31,
    eCLOTH_HORIZONTAL = 32,
    eCLOTH_BENDING = 33,
    eCLOTH_SHEARING = 34,
    eCLOTH_VIRTUAL_PARTICLES = 35,
    eMBP_REGIONS = 36,
    eNUM_VALUES
  };
};

}  // namespace physx
