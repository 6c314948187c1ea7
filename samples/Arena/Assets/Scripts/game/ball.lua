-- Watches the ball dropped on the cooked crate at start-up and says once,
-- with its height, when it has come to rest on top.
local class = require "game.class"

local BallWatch = class("BallWatch", {
  properties = {
    every = Property.Int(10),
  },
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.owner = owner
    self.frames = 0
    self.resting = false
    component:make_connection(owner.space, "physics_resolve", self.resolved)
  end,
  resolved = function(self, event)
    self.frames = self.frames + 1
    if self.resting or self.frames % self.every ~= 0 then return end
    local y = self.owner.transform.translation.y
    -- Above the crate's top (2) and not moved since the last look.
    if y > 2 and self.last and math.abs(y - self.last) < 0.001 then
      self.resting = true
      print(string.format("Ball at rest on the crate at height %.2f", y))
    end
    self.last = y
  end,
  cleanup = function(self) end,
})
register_component(BallWatch)
return BallWatch
