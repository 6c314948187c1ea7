-- A capsule walks a square past a wall and onto a step, a camera riding a
-- spring boom behind it; a gun beside the path fires at a crate.
local class = require "game.class"

local LEGS = {{8, 0}, {0, 8}, {-8, 0}, {0, -8}}

local Walker = class("Walker", {
  properties = {},
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.owner = owner
    self.frames = 0
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    self.frames = self.frames + 1
    local capsule = self.owner:get_component("CapsuleController")
    local leg = LEGS[math.floor(self.frames / 60) % #LEGS + 1]
    capsule.movement = math.Vector(leg[1], 0, leg[2], 0)
    if self.frames % 10 == 0 then
      local p = self.owner.transform.translation
      print(string.format("Walker frame %d: (%.2f, %.2f, %.2f) grounded %s wall_sliding %s", self.frames, p.x, p.y,
                          p.z, tostring(capsule.grounded), tostring(capsule.wall_sliding)))
    end
  end,
  cleanup = function(self) end,
})
register_component(Walker)

local Gunner = class("Gunner", {
  properties = {},
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    local gun = owner:get_component("ParticleGun")
    gun.direction = math.Vector(0, 0, 1, 0)
    gun.shooting = true
    component:make_connection(owner, "gun_hits", self.hits)
  end,
  -- The gun reports every frame it hits; print the first and then every 60th.
  hits = function(self, n)
    self.reports = (self.reports or 0) + 1
    self.total = (self.total or 0) + n
    if self.reports == 1 or self.reports % 60 == 0 then
      print(string.format("gun_hits %d (report %d, %d hits in all)", n, self.reports, self.total))
    end
  end,
  cleanup = function(self) end,
})
register_component(Gunner)
return Walker
