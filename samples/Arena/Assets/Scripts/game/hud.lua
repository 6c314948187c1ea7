-- The HUD: a surface redrawn before every frame with a rounded panel, a
-- health bar, a tiled picture and the frame count. Each second it prints
-- the surface's id and the measured size of the frame-count text.
local class = require "game.class"
local Clock = require "game.clock"

local HudPanel = class("HudPanel", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.surface = owner:get_component("SpriteSurface")
    self.clock = Clock.new()
    component:make_connection(owner.space, "before_draw", self.draw)
  end,
  -- A rebuilt surface needs a new context and brushes. The tile is not a
  -- square power of two, so it has no mip levels and Direct2D can draw it.
  prepare = function(self)
    local target = self.surface.surface
    if self.surface_id == self.surface.surface_id then return end
    self.surface_id = self.surface.surface_id
    self.ctx = draw2d.Context(target)
    local brushes = self.ctx.brushes
    self.panel = brushes:solid_color(draw2d.Color(draw2d.Color.MidnightBlue, 0.8))
    self.bar = brushes:solid_color(draw2d.Color(draw2d.Color.LimeGreen))
    self.ink = brushes:solid_color(draw2d.Color(draw2d.Color.White))
    local picture = draw2d.Image("assets:/Textures/Hud/Tile.png")
    picture.brush_properties.extend_mode_x = draw2d.Image.Wrap
    picture.brush_properties.extend_mode_y = draw2d.Image.Wrap
    self.tile = brushes:image_brush(picture)
    self.fonts = self.ctx.fonts
    self.font = self.fonts:text_format("DejaVu Sans", 20)
  end,
  draw = function(self, event)
    self:prepare()
    local second = self.clock:tick(event.dt)
    local label = "Frame " .. self.clock.frames
    local health = 0.5 + 0.5 * math.cos(self.clock.time)
    local ctx = self.ctx
    ctx:begin()
    ctx:clear()
    ctx:fill(self.panel, draw2d.RoundedRect(draw2d.Rect(0, 0, 320, 80), 12, 12))
    ctx:fill(self.bar, draw2d.Rect(12, 12, 12 + 200 * health, 28))
    ctx:draw(self.ink, draw2d.Rect(12, 12, 212, 28), 1)
    ctx:fill(self.tile, draw2d.Rect(240, 8, 312, 72))
    ctx:draw(self.ink, self.font, label, draw2d.Rect(12, 40, 232, 76))
    ctx:finish()
    if second then
      local size = self.fonts:measure_text(self.font, label, 220, 36)
      print(string.format("HUD after %d s: surface %d, frame text %.0f x %.0f", second,
                          self.surface.surface_id, size.width, size.height))
    end
  end,
  cleanup = function(self) end,
})
register_component(HudPanel)
return HudPanel
