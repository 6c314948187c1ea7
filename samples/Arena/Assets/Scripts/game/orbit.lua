-- Moves its entity on a circle around its parent, a little each
-- "logic_update" (so not while its space is paused).
local class = require "game.class"

local Orbit = class("Orbit", {
  properties = {
    radius = Property.Float(1),
    speed = Property.Float(1), -- radians per second
  },
  inject_dependencies = function(self, injector)
    self.transform = injector:inject("Transform")
  end,
  base_initialize = function(self, owner, component)
    self.angle = 0
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    self.angle = self.angle + self.speed * event.dt
    self.transform.translation = math.Vector(math.cos(self.angle) * self.radius, 0,
                                             math.sin(self.angle) * self.radius, 0)
  end,
  cleanup = function(self) end,
})
register_component(Orbit)
return Orbit
