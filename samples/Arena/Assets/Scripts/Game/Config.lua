-- The game's settings ("Game.Config"): kept in memory, stored values over
-- defaults. "save" writes the stored ones under the per-user "ConfigDir",
-- one "key<TAB>value" line each, and "load" reads them back.
local Config = {}

local values, defaults = {}, {}

local function settings_file()
  return fs.combine(fs.common_dir("ConfigDir"), "Arena.settings")
end

local function parse(text)
  if text == "true" then return true end
  if text == "false" then return false end
  return tonumber(text) or text
end

function Config.load()
  for key, value in fs.File(settings_file()):read_string():gmatch("([^\t\n]+)\t([^\n]*)") do
    values[key] = parse(value)
  end
  return true
end

function Config.save()
  local keys = {}
  for key in pairs(values) do keys[#keys + 1] = key end
  table.sort(keys)
  local lines = {}
  for _, key in ipairs(keys) do lines[#lines + 1] = key .. "\t" .. tostring(values[key]) .. "\n" end
  fs.mk_dirs(fs.common_dir("ConfigDir"))
  fs.File(settings_file()):write_string(table.concat(lines))
end

function Config.set_default(key, value) defaults[key] = value end

function Config.set(key, value) values[key] = value end

function Config.get(key)
  local value = values[key]
  if value == nil then value = defaults[key] end
  return value
end

return Config
