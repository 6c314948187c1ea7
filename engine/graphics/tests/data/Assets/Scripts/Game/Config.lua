-- The settings module as a test game writes it: stored values over defaults,
-- and every call recorded in order. Tests preset values in `values`.
local Config = {calls = {}, values = {}, defaults = {}}

local function record(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  Config.calls[#Config.calls + 1] = table.concat(parts, " ")
end

function Config.load() record("load") return true end
function Config.save() record("save") end
function Config.set_default(key, value) record("set_default", key, value) Config.defaults[key] = value end
function Config.set(key, value) record("set", key, value) Config.values[key] = value end
function Config.get(key)
  record("get", key)
  local value = Config.values[key]
  if value == nil then value = Config.defaults[key] end
  return value
end

return Config
