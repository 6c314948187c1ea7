-- Counts the frames the graphics system draws: prints where things are
-- every few frames and a summary after the last one, then stops the game.
-- Meanwhile the overlay is drawn offscreen: at half size, then blurred.
local class = require "game.class"

local function place(entity)
  local p = entity.transform.world_translation
  return string.format("(%.2f, %.2f, %.2f)", p.x, p.y, p.z)
end

local Director = class("Director", {
  properties = {
    frames = Property.Int(120),
    every = Property.Int(30),
  },
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.arena = owner.space
    self.drawn = 0
    component:make_connection(owner.space, "after_draw", self.after_draw)
  end,
  -- The overlay's look for the next frames.
  style_overlay = function(self, game)
    local overlay = game:get_system("Entity"):get_space("Overlay")
    if self.drawn == self.every then
      overlay.render_scale = 0.5
      print(string.format("Overlay at render scale %.2f", overlay.render_scale))
    elseif self.drawn == 2 * self.every then
      overlay.render_scale = 1.0
      overlay.blurred = true
      print(string.format("Overlay blurred: %s", tostring(overlay.blurred)))
    elseif self.drawn == 3 * self.every then
      overlay.blurred = false
      print("Overlay drawn directly again")
    end
  end,
  after_draw = function(self, event)
    self.drawn = self.drawn + 1
    local game = Game.pg_impl
    local planet = self.arena:find_child("Planet")
    if self.drawn % self.every == 0 then
      print(string.format("Frame %d: planet %s, moon %s", self.drawn, place(planet),
                          place(planet:find_child("Moon"))))
    end
    self:style_overlay(game)
    if self.drawn == self.frames then
      local entities = game:get_system("Entity")
      local overlay = entities:get_space("Overlay")
      print(string.format("Summary: %d frames in %.2f s; overlay paused: %s, banner %s", self.drawn,
                          game:get_system("Time").running_time, tostring(overlay.paused),
                          place(overlay:find_child("Banner"))))
      game:stop()
    end
  end,
  cleanup = function(self) end,
})
register_component(Director)
return Director
