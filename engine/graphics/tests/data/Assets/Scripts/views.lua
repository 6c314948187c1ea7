-- Entities with cameras and viewports made from JSON text, and a script
-- component that notes every "viewport_resized" of its space.
views = {}
resized = {}

function make_view(name, components)
  views[name] = space:create_child(serialization.parse_json(
    '{"Entity": {"Name": "' .. name .. '"}, "Components": {"Transform": {}' .. components .. '}}'))
end

function bounds_text(viewport)
  local b = viewport.bounds
  return string.format("%g %g %g %g", b.top_left_x, b.top_left_y, b.width, b.height)
end

function view_text(name)
  local entity = views[name]
  return bounds_text(entity:get_component("Viewport")) ..
    string.format(" %.4f", entity:get_component("Camera").aspect_ratio)
end

local methods = {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    component:make_connection(owner.space, "viewport_resized", self.resized)
  end,
  resized = function(self, viewport)
    resized[#resized + 1] = bounds_text(viewport)
  end,
  cleanup = function(self) end,
}
methods.__index = methods
ResizeWatcher = setmetatable({__name = "ResizeWatcher", __base = methods}, {
  __call = function() return setmetatable({}, methods) end,
  __index = methods,
})
register_component(ResizeWatcher)
