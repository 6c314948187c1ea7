-- A script component that notes the entities its own entity overlaps.
local function class(name, methods)
  methods.__index = methods
  local cls = { __name = name, __base = methods }
  return setmetatable(cls, {
    __call = function() return setmetatable({}, methods) end,
    __index = methods,
  })
end

seen = {}

Watcher = class("Watcher", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    component:make_connection(owner, "overlapped", self.overlapped)
  end,
  overlapped = function(self, entity) seen[#seen + 1] = entity.name end,
  cleanup = function(self) end,
})
register_component(Watcher)
