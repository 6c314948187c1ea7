-- The Arena's sound check: the music starts with the level; once it plays,
-- a scripted Space jumps; when the jump has stopped, the music is stopped.
-- One step each "logic_update".
local class = require "game.class"
local ArenaSound = require "game.sound"

local SoundCheck = class("SoundCheck", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.jumped, self.leaving = false, false
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    local sound = self.sound
    if not sound then
      sound = ArenaSound.new(Game.pg_impl)
      sound:start_music()
      self.sound = sound
    end
    sound:report()
    if not self.jumped and sound:state("Music") == ArenaSound.PLAYING then
      print("Space")
      sound:jump()
      self.jumped = true
    elseif self.jumped and not self.leaving and not sound:state("Jump") then
      sound:stop_music()
      self.leaving = true
    end
  end,
  cleanup = function(self) end,
})
register_component(SoundCheck)
return SoundCheck
