-- Script components for the gameplay tests: "Wasd" marks a player, "Target"
-- a thing to hit, and "HitCounter" notes every "gun_hits" of its entity.
local function class(name, methods)
  methods.__index = methods
  local cls = { __name = name, __base = methods }
  return setmetatable(cls, {
    __call = function() return setmetatable({}, methods) end,
    __index = methods,
  })
end

local function marker(name)
  return class(name, {
    inject_dependencies = function(self, injector) end,
    base_initialize = function(self, owner, component) end,
    cleanup = function(self) end,
  })
end

gun_hits = {}

register_component(marker("Wasd"))
register_component(marker("Target"))
register_component(class("HitCounter", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    component:make_connection(owner, "gun_hits", self.hits)
  end,
  hits = function(self, n) gun_hits[#gun_hits + 1] = n end,
  cleanup = function(self) end,
}))
