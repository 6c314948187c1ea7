-- A script component that notes the events it is told to hear, each entry
-- of `listen_to` naming a system and an event ("Input Input.Jump",
-- "Keyboard key_down"): "Jump 2", "MoveX 1 -0.500", "key_down 32",
-- "button_pressed 4096 pad 1 player 2".
heard = {}

local methods = {}
methods.__index = methods
local Listener = setmetatable({__name = "InputListener", __base = methods}, {
  __call = function() return setmetatable({}, methods) end,
  __index = methods,
})

-- The event's field, or nil when its class has none.
local function field(e, name)
  local ok, value = pcall(function() return e[name] end)
  if ok then return value end
end

local function describe(event, e)
  if field(e, "key_code") then return event .. " " .. e.key_code end
  if field(e, "controller") then
    return event .. " " .. e.button .. " pad " .. e.controller .. " player " .. e.player
  end
  local text = e.name .. " " .. e.player
  local value = field(e, "value")
  if value then text = text .. string.format(" %.3f", value) end
  return text
end

function methods:inject_dependencies() end

function methods:base_initialize(owner, component)
  for _, entry in ipairs(listen_to) do
    local system, event = entry:match("^(%S+) (%S+)$")
    component:make_connection(game:get_system(system), event, function(self, e)
      heard[#heard + 1] = describe(event, e)
    end)
  end
end

function methods:cleanup() end

register_component(Listener)
