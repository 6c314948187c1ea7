-- The Arena's level for as long as levels cannot hold spaces (spaces need
-- the render system): a Lua template that plays one frame of the game's
-- sound each time it is loaded, then asks for itself again for the next
-- frame. The music starts with the level; once it plays, a scripted Space
-- jumps; when the jump has stopped, the music is stopped and the game ends.
local ArenaSound = require "game.sound"

local SoundCheck = {}
SoundCheck.LEVEL = "assets://lua/game.sound_check"

-- Ends the game even if a sound never stops.
local MAX_FRAMES = 1000

local sound, frame, jumped, leaving = nil, 0, false, false

function SoundCheck:call()
  local game = Game.pg_impl
  frame = frame + 1
  if not sound then
    sound = ArenaSound.new(game)
    sound:start_music()
  end
  sound:report()
  if not jumped and sound:state("Music") == ArenaSound.PLAYING then
    print("Space")
    sound:jump()
    jumped = true
  elseif jumped and not leaving and not sound:state("Jump") then
    sound:stop_music()
    leaving = true
  end
  if (leaving and not sound:state("Music")) or frame >= MAX_FRAMES then
    game:stop()
  else
    game:get_system("Entity"):load_level(SoundCheck.LEVEL)
  end
  return {Spaces = {}}
end

return SoundCheck
