-- The global utility library.
local MT_DEFAULT = { 3499211612, 581869302, 3890346734, 3586334585, 545404204,
                     4161255391, 3922919429, 949333985, 2715962298, 1323567403 }

return {
  { "Prng follows the mt19937 sequence", function()
    for _, make in ipairs { function() return Prng() end, function() return Prng(5489) end } do
      local prng = make()
      for i, expected in ipairs(MT_DEFAULT) do expect_eq(prng(), expected, "output " .. i) end
    end
    local prng = Prng()
    local last
    for _ = 1, 10000 do last = prng() end
    expect_eq(last, 4123659995, "10000th output")
    local seeded = Prng(42)
    expect_eq(seeded(), 1608637542, "seed 42, first")
    expect_eq(seeded(), 3421126067, "seed 42, second")
    expect_eq(Prng(0)(), 2357136044, "seed 0")
    expect_eq(Prng(4294967295)(), 419326371, "largest seed")
  end },

  { "Prng refuses seeds that are not 32-bit whole numbers", function()
    for _, seed in ipairs { -1, 4294967296, 1.5, math.huge, -math.huge } do
      expect_error(function() return Prng(seed) end, "seed", seed)
    end
    expect_error(function() return Prng(0 / 0) end, "seed", "nan")
    expect_error(function() return Prng({}) end, nil, "table")
  end },

  { "NdRandom gives 32-bit numbers", function()
    local nd = NdRandom()
    for _ = 1, 100 do
      local v = nd()
      expect_true(v >= 0 and v <= 4294967295 and v == math.floor(v), v)
    end
  end },

  { "RandI32 draws whole numbers inside its closed range", function()
    local rows = {
      { -5, 5, 2000 }, { 1, 1, 50 }, { 0, 1, 200 }, { -2147483648, 2147483647, 200 }, { 7, 9, 300 },
    }
    for _, row in ipairs(rows) do
      local a, b, draws = row[1], row[2], row[3]
      local rand = RandI32(a, b)
      for _, generator in ipairs { Prng(), NdRandom() } do
        local seen, count = {}, 0
        for _ = 1, draws do
          local v = rand(generator)
          if v < a or v > b or v ~= math.floor(v) then fail(a .. ".." .. b .. " drew " .. v) end
          if not seen[v] then seen[v], count = true, count + 1 end
        end
        if b - a <= 10 then expect_eq(count, b - a + 1, "every value of " .. a .. ".." .. b) end
      end
    end
  end },

  { "RandI32 refuses empty and non-integral ranges", function()
    for _, row in ipairs { { 5, 1 }, { 1.5, 2 }, { 0, 2147483648 }, { -2147483649, 0 }, { 0, 0 / 0 } } do
      expect_error(function() return RandI32(row[1], row[2]) end, "RandI32", row[1] .. ", " .. row[2])
    end
  end },

  { "RandF64 maps one 32-bit output into [a, b)", function()
    local first = MT_DEFAULT[1]
    local rows = {
      { 0, 4294967296, first },
      { 2, 4, 2 * (first / 4294967296) + 2 },
      { -1, 1, 2 * (first / 4294967296) - 1 },
      { 3, 3, 3 },
    }
    for _, row in ipairs(rows) do
      expect_eq(RandF64(row[1], row[2])(Prng()), row[3], row[1] .. ", " .. row[2])
    end
    local rand, prng, nd = RandF64(2, 4), Prng(), NdRandom()
    for _ = 1, 1000 do
      local p, n = rand(prng), rand(nd)
      expect_true(p >= 2 and p < 4, p)
      expect_true(n >= 2 and n < 4, n)
    end
    -- Wide bounds where the formula rounds up to b: the range stays half-open.
    local wide = RandF64(1e16, 1e16 + 2)
    local top = Prng()
    for _ = 1, 2000 do expect_true(wide(top) < 1e16 + 2, "below b") end
  end },

  { "RandF64 refuses reversed or infinite bounds", function()
    for _, row in ipairs { { 4, 2 }, { 0, math.huge }, { -math.huge, 0 }, { -1e308, 1e308 } } do
      expect_error(function() return RandF64(row[1], row[2]) end, "RandF64", tostring(row[1]))
    end
    expect_error(function() return RandI32(1, 2)("not a generator") end, nil, "generator argument")
  end },

  { "snake_to_camel", function()
    local rows = {
      { "", "" }, { "x", "X" }, { "my_var_", "MyVar" }, { "hello_world", "HelloWorld" },
      { "HELLO_WORLD", "HelloWorld" }, { "a__b", "A_B" }, { "_a", "_A" }, { "__", "__" },
      { "x_y_z", "XYZ" }, { "9lives_x", "9livesX" }, { "already", "Already" }, { "_", "_" },
    }
    for _, row in ipairs(rows) do expect_eq(snake_to_camel(row[1]), row[2], row[1]) end
  end },

  { "get_env_var", function()
    local long = string.rep("0123456789", 20)
    local rows = { { "short" }, { long }, { string.rep("y", 63) }, { string.rep("z", 64) }, { "Gr\195\188\195\159e" } }
    for _, row in ipairs(rows) do
      test_setenv("QUORVEL_SCRIPT_TEST", row[1])
      expect_eq(get_env_var("QUORVEL_SCRIPT_TEST"), row[1], #row[1] .. " bytes")
    end
    test_setenv("QUORVEL_SCRIPT_TEST", nil)
    expect_eq(get_env_var("QUORVEL_SCRIPT_TEST"), "", "unset")
    for _, name in ipairs { "", "A=B", "HOME\0X" } do expect_eq(get_env_var(name), "", name) end
    expect_eq(get_env_var("XDG_CONFIG_HOME"), TEST_ROOT .. "/config", "the test's own folder")
  end },

  { "message_box shows an OK box without owner and returns nothing", function()
    expect_eq(select("#", message_box("Hello there", "Caption")), 0, "results")
    message_box("", "")
    local boxes = test_message_boxes()
    expect_eq(#boxes, 2, "boxes")
    expect_eq(boxes[1].text, "Hello there")
    expect_eq(boxes[1].caption, "Caption")
    expect_eq(boxes[1].type, 0, "style")
    expect_eq(boxes[1].owner_null, true, "owner")
    expect_eq(boxes[2].text, "", "empty text")
  end },

  { "Stack keeps references and reports nil when empty", function()
    local s = Stack()
    s:push(1)
    s:push("a")
    expect_eq(s.top, "a", "top")
    expect_eq(s:pop(), "a", "pop")
    expect_eq(s.top, 1, "top after pop")
    expect_eq(s:pop(), 1)
    expect_eq(s.top, nil, "empty top")
    expect_eq(s:pop(), nil, "empty pop")

    local held = setmetatable({}, { __mode = "v" })
    held[1] = {}
    s:push(held[1])
    s:push(nil)
    collectgarbage()
    expect_true(held[1] ~= nil, "a pushed value stays alive")
    expect_eq(s:pop(), nil, "nil pushed")
    expect_true(rawequal(s:pop(), held[1]), "the same table comes back")
    collectgarbage()
    expect_eq(held[1], nil, "released after pop")
    expect_error(function() s.top = 3 end, nil, "top is read-only")
  end },

  { "StringBuilder", function()
    local b = StringBuilder()
    expect_eq(b.result, "", "new")
    b:append("ab")
    b:append("c")
    expect_eq(b.result, "abc")
    b:clear()
    expect_eq(b.result, "", "cleared")
    b:append("x\0y")
    b:append("")
    expect_eq(b.result, "x", "up to the zero byte")
    expect_error(function() b:append({}) end, nil, "a table")
  end },

  { "HandleWrapper has no constructor", function()
    expect_true(HandleWrapper ~= nil, "class")
    expect_error(function() return HandleWrapper() end, nil, "construct")
  end },

  { "functors convert their results and print as LuaFunctor", function()
    local f = test_functors
    local a, b = {}, {}
    local rows = {
      { "int", {}, { 42 } },
      { "string", {}, { "text" } },
      { "optstring", {}, { "some" } },
      { "optstring_none", {}, { nil } },
      { "optstring_object_object", { "a", "b" }, { "ab" } },
      { "optstring_object_object", { 1, "b" }, { nil } },
      { "object", {}, { 2.5 } },
      { "object_object", { a }, { a } },
      { "object_object", { n = 1 }, { nil } },
      { "object_object_object", { a, b }, { b } },
    }
    for _, row in ipairs(rows) do
      local result = f[row[1]](unpack(row[2], 1, row[2].n or #row[2]))
      expect_eq(result, row[3][1], row[1])
    end
    local pairs_rows = {
      { "stringpair", {}, "left", "right" },
      { "objectpair", {}, 1, "one" },
      { "objectpair_object", { a }, a, a },
      { "objectpair_object_object", { a, b }, b, a },
    }
    for _, row in ipairs(pairs_rows) do
      local p = f[row[1]](unpack(row[2]))
      expect_eq(p.first, row[3], row[1] .. " first")
      expect_eq(p.second, row[4], row[1] .. " second")
      expect_eq(p[1], row[3], row[1] .. " [1]")
      expect_eq(p[2], row[4], row[1] .. " [2]")
    end
    for name, functor in pairs(f) do expect_eq(tostring(functor), "LuaFunctor\n", name) end
    expect_error(function() return f.empty() end, "bad_function_call", "empty function")
    expect_error(function() return f.object_object_object(1) end, nil, "too few arguments")
    for _, name in ipairs { "LuaFunctorint", "LuaFunctorstring", "LuaFunctoroptstring",
                            "LuaFunctoroptstring_object_object", "LuaFunctorstringpair", "LuaFunctorobjectpair",
                            "LuaFunctorobjectpair_object", "LuaFunctorobjectpair_object_object",
                            "LuaFunctorobject", "LuaFunctorobject_object", "LuaFunctorobject_object_object" } do
      expect_true(_G[name] ~= nil, name)
    end
  end },
}
