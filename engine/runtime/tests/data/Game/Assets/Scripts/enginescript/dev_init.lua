-- Development start-up of the test game.
Game = {}
print("dev_init ran")
-- A host test holds the game back to end its context before it exists.
local delay = tonumber(os.getenv("RUNTIME_TEST_DELAY") or "")
if delay then
  local start = os.clock()
  while os.clock() - start < delay do end
end
