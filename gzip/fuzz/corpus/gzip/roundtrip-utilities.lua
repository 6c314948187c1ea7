-- The global utility library.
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
      { "x_y_z", "XYZ" }, { "9lives_x", "9livesX" }, { "already", "Already" }, {