-- Walks a sprite and the point light across the arena; prints where the
-- viewports lie once, and each second the frame count and the sprite's place.
local class = require "game.class"
local Clock = require "game.clock"

local function bounds(entity)
  local b = entity:get_component("Viewport").bounds
  return string.format("(%g, %g, %g x %g)", b.top_left_x, b.top_left_y, b.width, b.height)
end

local Showcase = class("Showcase", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.owner = owner
    self.clock = Clock.new()
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    local walker = self.owner:find_child("Walker")
    local lamp = self.owner:find_child("Lamp")
    if self.clock.frames == 0 then
      print("Main view " .. bounds(self.owner:find_child("MainCamera")) ..
            ", picture in picture " .. bounds(self.owner:find_child("PipCamera")))
    end
    local second = self.clock:tick(event.dt)
    local x = 3 * math.sin(self.clock.time)
    walker.transform.translation = math.Vector(x, 1, 0, 1)
    lamp.transform.translation = math.Vector(-x, 2, 1, 1)
    if second then
      local p = walker.transform.world_translation
      print(string.format("After %d s: frame %d, walker at (%.2f, %.2f, %.2f)", second, self.clock.frames,
                          p.x, p.y, p.z))
    end
  end,
  cleanup = function(self) end,
})
register_component(Showcase)
return Showcase
