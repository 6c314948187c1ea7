// Debug lines and the visual-debugger connection.
#include <dirent.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "PhysXTestSupport.h"

namespace physx_test {
namespace {

using Debug = PhysXTest;

// Each check comes after a step, because changing a parameter leaves the buffer as it was until
// results are fetched again. The expected count is 6 axis lines, 12 box edges and 48 circle
// segments, 66 in all.
TEST_F(Debug, LinesAreDrawnOnlyWhileTheScaleIsSet) {
  Floor();
  Dynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 2, 0)));
  Step();
  EXPECT_EQ(scene->getRenderBuffer().getNbLines(), 0u);

  const PxVisualizationParameter::Enum params[] = {PxVisualizationParameter::eSCALE,
                                                   PxVisualizationParameter::eACTOR_AXES,
                                                   PxVisualizationParameter::eCOLLISION_SHAPES,
                                                   PxVisualizationParameter::eCOLLISION_EDGES,
                                                   PxVisualizationParameter::ePARTICLE_SYSTEM_BOUNDS,
                                                   PxVisualizationParameter::ePARTICLE_SYSTEM_VELOCITY};
  // The casts pin the numeric values of these enumerators, so renumbering them fails here even
  // though the code still compiles.
  EXPECT_EQ(int(params[1]), 11);
  EXPECT_EQ(int(params[2]), 13);
  EXPECT_EQ(int(params[3]), 17);
  EXPECT_EQ(int(params[4]), 26);
  EXPECT_EQ(int(params[5]), 24);
  for (auto p : params) EXPECT_TRUE(scene->setVisualizationParameter(p, 1.0f));
  EXPECT_EQ(scene->getVisualizationParameter(PxVisualizationParameter::eACTOR_AXES), 1.0f);
  EXPECT_EQ(scene->getRenderBuffer().getNbLines(), 0u);  // filled when results are fetched
  Step();
  const PxRenderBuffer& lines = scene->getRenderBuffer();
  // Two actors: three axes each, twelve box edges and three sphere circles.
  ASSERT_EQ(lines.getNbLines(), 2 * 3 + 12 + 3 * 16u);
  int red = 0;
  for (PxU32 i = 0; i < lines.getNbLines(); ++i) {
    EXPECT_EQ(lines.getLines()[i].color0 >> 24, 0xFFu);
    red += lines.getLines()[i].color0 == PxDebugColor::eARGB_RED;
  }
  // Two red lines for two actors fits one red axis each, which means the shape outlines must use
  // other colours.
  EXPECT_EQ(red, 2);

  // The other parameters stay at 1, so the empty buffer after the next step is due to the zero
  // scale alone.
  scene->setVisualizationParameter(PxVisualizationParameter::eSCALE, 0);
  Step();
  EXPECT_EQ(scene->getRenderBuffer().getNbLines(), 0u);
  EXPECT_FALSE(scene->setVisualizationParameter(PxVisualizationParameter::eNUM_VALUES, 1));
}

// Counts this process's sockets by resolving the links under /proc/self/fd, so it works only where
// that Linux directory exists. The descriptor opened for the listing shows up too, but its link is
// a path and does not count.
int OpenSockets() {
  int sockets = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* entry = readdir(dir)) {
    char target[256] = {};
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    // readlink writes no terminator; the zeroed array and the spare last byte supply it. The
    // entries "." and ".." are not links, so they give -1 and are skipped.
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0) ++sockets;
  }
  closedir(dir);
  return sockets;
}

// The attempt must return null and open no socket, yet the manager keeps its arguments as a
// request that can be read back.
TEST_F(Debug, TheVisualDebuggerIsAskedButNeverContacted) {
  PxVisualDebuggerConnectionManager* manager = physics->getPvdConnectionManager();
  ASSERT_NE(manager, nullptr);
  const int before = OpenSockets();
  PxVisualDebuggerConnection* connection = PxVisualDebuggerExt::createConnection(
      manager, "127.0.0.1", 5425, 100, PxVisualDebuggerExt::getAllConnectionFlags());
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(OpenSockets(), before);
  EXPECT_FALSE(manager->isConnected());
  ASSERT_EQ(manager->getNbConnectionRequests(), 1u);
  PxVisualDebuggerConnectionRequest request;
  ASSERT_TRUE(manager->getConnectionRequest(0, request));
  EXPECT_STREQ(request.host, "127.0.0.1");
  EXPECT_EQ(request.port, 5425);
  EXPECT_EQ(request.timeoutInMilliseconds, 100u);
  EXPECT_EQ(request.flags.value(), 7u);
  EXPECT_FALSE(manager->getConnectionRequest(1, request));

  EXPECT_EQ(PxVisualDebuggerExt::createConnection(nullptr, "x", 1, 1), nullptr);
  EXPECT_EQ(PxVisualDebuggerExt::createConnection(manager, nullptr, 1, 1), nullptr);
  // Each null argument reports one error, and neither call adds a request.
  EXPECT_EQ(errors.Total(), 2);
  EXPECT_EQ(manager->getNbConnectionRequests(), 1u);
}

}  // namespace
}  // namespace physx_test
