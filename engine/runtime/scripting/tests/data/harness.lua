-- Each test script returns its cases as a list of {name, function}. The
-- expectations record a failure and go on, so a table of rows reports every
-- row that is wrong.
local failures = {}
local current = ""

local function show(value)
  if type(value) == "string" then return string.format("%q", value) end
  return tostring(value)
end

local function label(text)
  return text and (tostring(text) .. ": ") or ""
end

function fail(message)
  failures[#failures + 1] = current .. ": " .. message
end

function expect_eq(actual, expected, what)
  if actual ~= expected then
    fail(label(what) .. "expected " .. show(expected) .. ", got " .. show(actual))
  end
end

function expect_near(actual, expected, tolerance, what)
  if type(actual) ~= "number" or math.abs(actual - expected) > tolerance then
    fail(label(what) .. "expected " .. show(expected) .. " within " .. tolerance .. ", got " .. show(actual))
  end
end

function expect_true(condition, what)
  if not condition then fail(label(what) .. "expected true") end
end

-- fn must raise an error whose text contains the plain text needle.
function expect_error(fn, needle, what)
  local ok, message = pcall(fn)
  if ok then
    fail(label(what) .. "expected an error containing " .. show(needle))
  elseif needle and not string.find(tostring(message), needle, 1, true) then
    fail(label(what) .. "expected an error containing " .. show(needle) .. ", got " .. show(message))
  end
end

function expect_no_error(fn, what)
  local ok, message = pcall(fn)
  if not ok then fail(label(what) .. "unexpected error " .. show(message)) end
end

-- Sorted copy of a list, for comparing walks whose order the system picks.
function sorted(list)
  local copy = {}
  for i, v in ipairs(list) do copy[i] = v end
  table.sort(copy)
  return copy
end

function expect_list(actual, expected, what)
  expect_eq(table.concat(actual, "|"), table.concat(expected, "|"), what)
end

function run_cases(chunk, script)
  failures = {}
  local ok, cases = pcall(chunk)
  if not ok then return { script .. ": " .. tostring(cases) } end
  for _, case in ipairs(cases) do
    current = script .. " / " .. case[1]
    local passed, message = xpcall(case[2], debug.traceback)
    if not passed then fail("error: " .. tostring(message)) end
  end
  if #cases == 0 then failures[#failures + 1] = script .. ": no cases" end
  return failures
end
