-- Counts a component's ticks and their time, and tells when a whole second
-- has gone by, for the once-a-second status lines.
local Clock = {}
Clock.__index = Clock

function Clock.new()
  return setmetatable({frames = 0, time = 0, next_second = 1}, Clock)
end

-- Counts one tick of dt seconds; gives the second just reached, else nil.
function Clock:tick(dt)
  self.frames = self.frames + 1
  self.time = self.time + dt
  if self.time < self.next_second then return nil end
  local second = self.next_second
  self.next_second = second + 1
  return second
end

return Clock
