-- Stands in for the game's MoonScript compiler: compiles Lua text, and
-- reports a compile error by returning nil and the message.
local base = {}
function base.loadstring(code)
  return loadstring(code)
end
return base
