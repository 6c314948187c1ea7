-- A script component that notes the input system's events it is told to
-- hear: "Jump 2" for a trigger, "MoveX 1 -0.500" for an axis.
heard = {}

local methods = {}
methods.__index = methods
local Listener = setmetatable({__name = "InputListener", __base = methods}, {
  __call = function() return setmetatable({}, methods) end,
  __index = methods,
})

function methods:inject_dependencies() end

function methods:base_initialize(owner, component)
  local system = game:get_system("Input")
  for _, name in ipairs(listen_to) do
    component:make_connection(system, "Input." .. name, function(self, e)
      local text = e.name .. " " .. e.player
      local ok, value = pcall(function() return e.value end)
      if ok and value ~= nil then text = text .. string.format(" %.3f", value) end
      heard[#heard + 1] = text
    end)
  end
end

function methods:cleanup() end

register_component(Listener)
