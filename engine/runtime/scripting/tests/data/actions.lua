-- The "actions" module: sequences of delays, calls and interpolations.
local ActionSequence = actions.ActionSequence

-- A queued function that records the budget of every call.
local function recorder()
  local calls = {}
  return calls, function(sequence, budget) calls[#calls + 1] = budget end
end

-- Runs updates of the given lengths and returns the callback values.
local function interpolation(from, to, over, steps)
  local s, values = ActionSequence(), {}
  s:interpolate { from = from, to = to, over = over, callback = function(_, v) values[#values + 1] = v end }
  for _, dt in ipairs(steps) do s:update(dt) end
  return values, s
end

local Vec2 = {}
Vec2.__index = {
  __sub = function(a, b) return Vec2.new(a.x - b.x, a.y - b.y) end,
  __add = function(a, b) return Vec2.new(a.x + b.x, a.y + b.y) end,
  __mul = function(a, t) return Vec2.new(a.x * t, a.y * t) end,
}
function Vec2.new(x, y) return setmetatable({ x = x, y = y }, Vec2) end

return {
  { "update(0) calls a queued function and keeps it", function()
    local s = ActionSequence()
    local calls, f = recorder()
    s:queue(f)
    s:update(0)
    expect_eq(#calls, 1, "called once")
    expect_eq(calls[1], 0, "with a budget of 0")
    s:update(0.25)
    expect_eq(#calls, 2, "called again")
    expect_eq(calls[2], 0.25)
    s:update(1)
    expect_eq(#calls, 2, "then dropped")
  end },

  { "a delay turns into time owed across frames", function()
    local s = ActionSequence()
    local calls, f = recorder()
    s:delay(1)
    s:queue(f)
    s:update(0.4)
    s:update(0.4)
    expect_eq(#calls, 0, "nothing runs while 0.6 and then 0.2 s are owed")
    s:update(0.4)
    expect_eq(#calls, 1, "the third update pays the rest and runs f")
    expect_near(calls[1], 0.2, 1e-6, "with the time left over")
  end },

  { "a budget of exactly 0 owes nothing", function()
    local s = ActionSequence()
    local calls, f = recorder()
    s:delay(0.5)
    s:queue(f)
    s:update(0.5)
    expect_eq(#calls, 0, "the delay used the whole budget")
    s:update(0.25)
    expect_eq(calls[1], 0.25, "the next update runs f with all of its time")
  end },

  { "time is handed on within one update", function()
    local s = ActionSequence()
    local calls, f = recorder()
    s:delay(0.25)
    s:delay(0.25)
    s:queue(f)
    s:queue(f)
    s:update(1)
    expect_eq(#calls, 2, "both ran")
    expect_eq(calls[1], 0.5)
    expect_eq(calls[2], 0.5)
  end },

  { "queue_updating: positive finishes, zero keeps, negative is owed", function()
    local s = ActionSequence()
    local budgets, results = {}, { -0.5, 0, 0.1 }
    s:queue_updating(function(_, budget)
      budgets[#budgets + 1] = budget
      return results[#budgets]
    end)
    local calls, f = recorder()
    s:queue(f)
    local steps = { 0.2, 0.2, 0.2, 0.2, 0.2 }
    for _, dt in ipairs(steps) do s:update(dt) end
    expect_eq(#budgets, 3, "calls of the updating function")
    expect_near(budgets[1], 0.2, 1e-6, "first call")
    expect_near(budgets[2], 0.1, 1e-6, "after 0.5 s owed: the time left over")
    expect_near(budgets[3], 0.2, 1e-6, "a result of 0 kept it for the next update")
    expect_eq(#calls, 1, "the next action ran in the same update")
    expect_near(calls[1], 0.1, 1e-6, "with the time the function handed back")
  end },

  { "an interpolation that lands on its end reports it twice", function()
    local values, s = interpolation(0, 10, 1, { 0.5, 0.5 })
    expect_list(values, { 5, 10 }, "two updates")
    local calls, f = recorder()
    s:queue(f)
    s:update(0.5)
    expect_list(values, { 5, 10, 10 }, "the end value once more")
    expect_eq(calls[1], 0.5, "then the time goes on to the next action")
  end },

  { "interpolating numbers hands on the time it does not use", function()
    local s, values = ActionSequence(), {}
    s:interpolate { from = 1, to = 2, over = 1, callback = function(_, v) values[#values + 1] = v end }
    local calls, f = recorder()
    s:queue(f)
    for _ = 1, 4 do s:update(0.3) end
    local expected = { 1.3, 1.6, 1.9, 2 }
    expect_eq(#values, 4, "callbacks")
    for i, v in ipairs(expected) do expect_near(values[i], v, 1e-5, "step " .. i) end
    expect_near(calls[1], 0.2, 1e-5, "the remainder reaches the next action")
  end },

  { "interpolating vectors", function()
    local values = interpolation(math.Vector(0, 0, 0, 0), math.Vector(2, 4, 6, 8), 2, { 0.5, 0.5, 0.5, 0.5 })
    local expected = { "< 0.5, 1, 1.5, 2 >", "< 1, 2, 3, 4 >", "< 1.5, 3, 4.5, 6 >", "< 2, 4, 6, 8 >" }
    expect_eq(#values, 4, "callbacks")
    for i, text in ipairs(expected) do expect_eq(tostring(values[i]), text, "step " .. i) end
  end },

  { "interpolating values through their metamethods", function()
    local values = interpolation(Vec2.new(0, 0), Vec2.new(2, 4), 2, { 0.5, 0.5, 0.5, 0.5 })
    local expected = { { 0.5, 1 }, { 1, 2 }, { 1.5, 3 }, { 2, 4 } }
    expect_eq(#values, 4, "callbacks")
    for i, v in ipairs(expected) do
      expect_eq(values[i] and values[i].x, v[1], "x " .. i)
      expect_eq(values[i] and values[i].y, v[2], "y " .. i)
    end
  end },

  { "values without the metamethods fail in update and stay queued", function()
    local rows = {
      { {}, {}, "attempt to call" },
      { "a", "b", "attempt to call" },
      { true, false, "attempt to index" },
      -- A vector paired with another kind goes through the metamethods too,
      -- and the vector's own addition refuses the other value.
      { math.Vector(1, 1, 1, 1), Vec2.new(3, 3), "No matching overload" },
      { {}, setmetatable({}, { __index = function() error("index broke") end }), "index broke" },
    }
    for i, row in ipairs(rows) do
      local s, called = ActionSequence(), 0
      s:interpolate { from = row[1], to = row[2], over = 1, callback = function() called = called + 1 end }
      expect_error(function() s:update(0.5) end, row[3], "row " .. i)
      expect_error(function() s:update(0.5) end, row[3], "row " .. i .. " again")
      expect_eq(called, 0, "row " .. i .. " callback")
    end
  end },

  { "callbacks get the sequence itself and may queue more", function()
    local s, seen = ActionSequence(), {}
    local calls, f = recorder()
    s:queue(function(sequence, budget)
      seen[#seen + 1] = rawequal(sequence, s)
      sequence:queue(f)
    end)
    s:queue_updating(function(sequence, budget)
      seen[#seen + 1] = rawequal(sequence, s)
      return budget
    end)
    s:interpolate { from = 0, to = 1, over = 0.5, callback = function(sequence) seen[#seen + 1] = rawequal(sequence, s) end }
    s:update(1)
    expect_list({ tostring(seen[1]), tostring(seen[2]), tostring(seen[3]) }, { "true", "true", "true" }, "same object")
    expect_eq(#calls, 1, "the action queued during the update ran in it")
    expect_near(calls[1], 0.5, 1e-6, "with the time left")
  end },

  { "a failing callback leaves its action at the front and owes nothing", function()
    local s, attempts = ActionSequence(), 0
    s:delay(0.5)
    s:queue(function()
      attempts = attempts + 1
      if attempts == 1 then error("first try fails") end
    end)
    local calls, f = recorder()
    s:queue(f)
    expect_error(function() s:update(1) end, "first try fails", "the Lua error reaches the caller")
    expect_eq(attempts, 1)
    s:update(0.25)
    expect_eq(attempts, 2, "called again, not skipped")
    expect_eq(calls[1], 0.25, "nothing was owed from the failed update")

    local u, results = ActionSequence(), { "soon", 0.5 }
    local n = 0
    u:queue_updating(function() n = n + 1 return results[n] end)
    expect_error(function() u:update(1) end, "must return a number", "a text result")
    u:update(1)
    expect_eq(n, 2, "the updating function stays queued")
  end },

  { "a sequence cannot update itself from a callback", function()
    local s, inner = ActionSequence(), nil
    s:queue(function(sequence) inner = select(2, pcall(sequence.update, sequence, 1)) end)
    s:update(1)
    expect_true(inner and string.find(inner, "already updating", 1, true), tostring(inner))
  end },

  { "bad arguments are refused and nothing is queued", function()
    local f = function() end
    local rows = {
      { function(s) s:delay(-1) end, "not negative" },
      { function(s) s:delay(0 / 0) end, "finite" },
      { function(s) s:delay(math.huge) end, "finite" },
      { function(s) s:update(0 / 0) end, "finite" },
      { function(s) s:queue(5) end, "must be a function" },
      { function(s) s:queue_updating("f") end, "must be a function" },
      { function(s) s:interpolate(3) end, "expects a table" },
      { function(s) s:interpolate { from = 0, to = "x", over = 1, callback = f } end, "\"to\" of a number" },
      { function(s) s:interpolate { from = 0, to = 1e300, over = 1, callback = f } end, "range of a float" },
      { function(s) s:interpolate { from = 0, to = 1, over = "long", callback = f } end, "\"over\" must be a number" },
      { function(s) s:interpolate { from = 0, to = 1, over = -1, callback = f } end, "not negative" },
      { function(s) s:interpolate { from = 0, to = 1, over = 1 } end, "\"callback\" must be a function" },
      { function() actions.ActionSequence.update(5, 1) end, nil },
    }
    for i, row in ipairs(rows) do
      local s = ActionSequence()
      expect_error(function() row[1](s) end, row[2], "row " .. i)
      local calls, g = recorder()
      s:queue(g)
      s:update(0.1)
      expect_near(calls[1], 0.1, 1e-6, "row " .. i .. ": the queue is as it was")
    end
  end },

  { "an interpolation over no time reports its end value", function()
    local values = interpolation(3, 7, 0, { 0, 0.1 })
    expect_list(values, { 7, 7 }, "kept at a budget of 0, then finished")
  end },
}
