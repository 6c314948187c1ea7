// The script library, "fs" and "actions", driven by the Lua case lists in data/.
#include <gtest/gtest.h>
#include <string>
#include "ScriptTestHost.h"

namespace {

class Scripts : public testing::TestWithParam<const char*> {};

TEST_P(Scripts, PassEveryCase) {
  ScriptTestHost host;
  for (const std::string& failure : host.RunCases(GetParam())) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Lua, Scripts, testing::Values("utilities.lua", "fs.lua", "actions.lua"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
