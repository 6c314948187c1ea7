-- A script component that hears the window's new size on the graphics
-- system's node (the global "graphics"), as a table of the four sides.
sizes = {}

local methods = {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    component:make_connection(graphics, "window_sized", self.sized)
  end,
  sized = function(self, r)
    sizes[#sizes + 1] = table.concat({r.left, r.top, r.right, r.bottom}, " ")
  end,
  cleanup = function(self) end,
}
methods.__index = methods
SizeListener = setmetatable({__name = "SizeListener", __base = methods}, {
  __call = function() return setmetatable({}, methods) end,
  __index = methods,
})
register_component(SizeListener)
