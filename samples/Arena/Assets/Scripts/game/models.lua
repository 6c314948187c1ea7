-- Spins the built-in cube, plays the cooked walker's "Bend" clip and prints,
-- each second, the frame count, the cube's rotation and how often the clip
-- has come round.
local class = require "game.class"
local Clock = require "game.clock"

local ClipCount = class("ClipCount", {
  properties = {
    clip = Property.String("default"),
    speed = Property.Float(1),
  },
  inject_dependencies = function(self, injector)
    self.model = injector:inject("Model")
  end,
  base_initialize = function(self, owner, component)
    self.finished = 0
    self.model:set_animation(self.clip)
    self.model.anim_scale = self.speed
    component:make_connection(owner, "animation_finished", self.count)
  end,
  count = function(self, payload) self.finished = self.finished + 1 end,
  cleanup = function(self) end,
})
register_component(ClipCount)

local ModelShow = class("ModelShow", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.owner = owner
    self.clock = Clock.new()
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    local second = self.clock:tick(event.dt)
    local cube = self.owner:find_child("Cube")
    cube.transform.rotation = math.Quaternion.AxisAngle(math.Vector(0, 1, 0, 0), self.clock.time)
    if second then
      local r = cube.transform.rotation
      local dancer = self.owner:find_child("Dancer"):get_component("ClipCount")
      print(string.format("Models after %d s: frame %d, cube rotation (%.3f, %.3f, %.3f, %.3f), Bend finished %d",
                          second, self.clock.frames, r.x, r.y, r.z, r.w, dancer.finished))
    end
  end,
  cleanup = function(self) end,
})
register_component(ModelShow)
return ModelShow
