-- Watches the three crates fall onto the floor: prints their heights every
-- few frames and says once when none of them moves any more.
local class = require "game.class"

local NAMES = {"CrateLow", "CrateMid", "CrateHigh"}

local CrateWatch = class("CrateWatch", {
  properties = {
    every = Property.Int(10),
  },
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.space = owner.space
    self.frames = 0
    self.last = {}
    self.resting = false
    component:make_connection(owner.space, "physics_resolve", self.resolved)
  end,
  resolved = function(self, event)
    self.frames = self.frames + 1
    if self.frames % self.every ~= 0 then return end
    local heights, still = {}, true
    for i, name in ipairs(NAMES) do
      local y = self.space:find_child(name).transform.translation.y
      heights[i] = string.format("%s %.2f", name, y)
      -- On the floor (half a crate up) and not moved since the last look.
      if y > 0.6 or not self.last[i] or math.abs(y - self.last[i]) > 0.001 then still = false end
      self.last[i] = y
    end
    print(string.format("Physics frame %d: %s", self.frames, table.concat(heights, ", ")))
    if still and not self.resting then
      self.resting = true
      print("crates at rest")
    end
  end,
  cleanup = function(self) end,
})
register_component(CrateWatch)
return CrateWatch
