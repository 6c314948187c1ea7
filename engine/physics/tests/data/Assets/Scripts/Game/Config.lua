-- The settings module of the test game: defaults, and the values set over them.
local Config = { values = {}, defaults = {} }

function Config.load() return true end
function Config.save() end
function Config.set_default(key, value) Config.defaults[key] = value end
function Config.set(key, value) Config.values[key] = value end
function Config.get(key)
  local value = Config.values[key]
  if value == nil then value = Config.defaults[key] end
  return value
end

return Config
