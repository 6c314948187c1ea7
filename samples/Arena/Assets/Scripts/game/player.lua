-- The player: moves along x on "Input.MoveX" and jumps on "Input.Jump",
-- whichever key or pad they come from; notes the keys it sees go up and the
-- pads that join and press their buttons.
local class = require "game.class"

local BUTTON_NAMES = {}
for name, mask in pairs({A = input.Buttons.A, B = input.Buttons.B, X = input.Buttons.X, Y = input.Buttons.Y}) do
  BUTTON_NAMES[mask] = name
end

local Player = class("Player", {
  properties = {
    speed = Property.Float(3), -- units per second
  },
  inject_dependencies = function(self, injector)
    self.transform = injector:inject("Transform")
  end,
  base_initialize = function(self, owner, component)
    local game = Game.pg_impl
    self.moving = false
    local actions = game:get_system("Input")
    component:make_connection(actions, "Input.MoveX", self.move)
    component:make_connection(actions, "Input.Jump", self.jump)
    component:make_connection(game:get_system("Keyboard"), "key_up", self.key_up)
    local pads = game:get_system("Gamepad")
    component:make_connection(pads, "on_connect", self.pad_connected)
    component:make_connection(pads, "button_pressed", self.button_pressed)
  end,
  move = function(self, event)
    if event.player ~= 1 then return end
    if event.value ~= 0 then
      local p = self.transform.translation
      self.transform.translation = math.Vector(p.x + event.value * self.speed * event.dt, p.y, p.z, 0)
      self.moving = true
    elseif self.moving then
      local p = self.transform.translation
      print(string.format("Player stopped at (%.2f, %.2f, %.2f)", p.x, p.y, p.z))
      self.moving = false
    end
  end,
  jump = function(self, event)
    print(string.format("Jump (player %d)", event.player))
  end,
  key_up = function(self, key)
    print(string.format("Key %d up, held %.2f s in all", key.key_code, key.hold_time))
  end,
  pad_connected = function(self, event)
    print(string.format("Pad %d connected (player %d)", event.controller, event.player))
  end,
  button_pressed = function(self, event)
    local name = BUTTON_NAMES[event.button] or tostring(event.button)
    print(string.format("Pad %d pressed %s (player %d)", event.controller, name, event.player))
  end,
  cleanup = function(self) end,
})
register_component(Player)
return Player
