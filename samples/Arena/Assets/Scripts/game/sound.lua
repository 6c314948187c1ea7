-- The Arena's sound: the music for as long as the game plays, the jump
-- sound for every jump, and each sound's playback state printed as it
-- changes.
local ArenaSound = {}
ArenaSound.__index = ArenaSound

local PLAYING, STOPPED = 0, 2
local STATE_NAMES = {[0] = "PLAYING", [1] = "SUSTAINING", [2] = "STOPPED", [3] = "STARTING", [4] = "STOPPING"}
local STOP_ALLOWFADEOUT = 0
local INVALID_HANDLE = 30

ArenaSound.PLAYING = PLAYING

-- The game's sound system must have started (its studio system exists once
-- the game runs).
function ArenaSound.new(game)
  local studio = game:get_system("Sound").studio_system
  assert(studio, "the sound system has not started")
  local self = setmetatable({watched = {}}, ArenaSound)
  self.music_event = fmod.check_result(studio:get_event("event:/Arena/Music"))
  self.jump_event = fmod.check_result(studio:get_event("event:/Arena/Jump"))
  return self
end

-- Follows an instance, printing its state now and whenever it changes.
function ArenaSound:watch(name, instance)
  local entry = {name = name, instance = instance}
  self.watched[#self.watched + 1] = entry
  self:report_one(entry)
end

-- A released instance goes once it has stopped; then its handle is invalid.
local function state_of(instance)
  local result, state = instance:get_playback_state()
  if result == INVALID_HANDLE then return STOPPED end
  fmod.check_result(result)
  return state
end

function ArenaSound:report_one(entry)
  local state = state_of(entry.instance)
  if state ~= entry.state then
    entry.state = state
    print(entry.name .. ": " .. STATE_NAMES[state])
  end
  return state
end

-- Prints what changed since the last report; a stopped sound is no longer
-- followed.
function ArenaSound:report()
  local still = {}
  for _, entry in ipairs(self.watched) do
    if self:report_one(entry) ~= STOPPED then still[#still + 1] = entry end
  end
  self.watched = still
end

-- The last reported state of the named sound, or nil when none is followed.
function ArenaSound:state(name)
  for _, entry in ipairs(self.watched) do
    if entry.name == name then return entry.state end
  end
  return nil
end

function ArenaSound:start_music()
  self.music = fmod.check_result(self.music_event:create_instance())
  fmod.check_result(self.music:start())
  self:watch("Music", self.music)
end

-- Fades the music out; the instance goes once it has stopped.
function ArenaSound:stop_music()
  if not self.music then return end
  fmod.check_result(self.music:stop(STOP_ALLOWFADEOUT))
  fmod.check_result(self.music:release())
  self.music = nil
  self:report()
end

-- One jump sound; each jump gets its own instance, released at once so
-- that it goes when it ends.
function ArenaSound:jump()
  local jump = fmod.check_result(self.jump_event:create_instance())
  fmod.check_result(jump:start())
  fmod.check_result(jump:release())
  self:watch("Jump", jump)
end

return ArenaSound
