-- The "fs" module on the test's temporary folder. The working directory is
-- TEST_ROOT/work; HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point below TEST_ROOT.
local WORK = TEST_ROOT .. "/work"

local function write(path, bytes)
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
end

local function read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local bytes = f:read("*a")
  f:close()
  return bytes
end

local function walk(root, full)
  local names = {}
  for name in fs.dir_iter(root, full) do names[#names + 1] = name end
  return sorted(names)
end

return {
  { "common_dir expands the well-known directories", function()
    expect_eq(fs.current_dir(), WORK, "current_dir")
    local rows = {
      { "Assets", WORK .. "/Assets" },
      { "ScriptSrc", WORK .. "/GameCode" },
      { "ScriptDst", WORK .. "/Assets/Scripts/Game" },
      { "ConfigDir", TEST_ROOT .. "/config/Hollark/Quorvel2.0/Config" },
      { "Temp", TEST_ROOT .. "/data/Temp/Hollark/Quorvel2.0" },
      { "assets", "" }, { "CONFIGDIR", "" }, { "", "" }, { "$(CD)", "" },
    }
    for _, row in ipairs(rows) do expect_eq(fs.common_dir(row[1]), row[2], row[1]) end
    expect_eq(fs.exists(fs.common_dir("ConfigDir")), false, "the folder is not created")
  end },

  { "the macros are read on every call", function()
    test_setenv("XDG_CONFIG_HOME", nil)
    test_setenv("XDG_DATA_HOME", nil)
    expect_eq(fs.common_dir("ConfigDir"), TEST_ROOT .. "/home/.config/Hollark/Quorvel2.0/Config", "home fallback")
    expect_eq(fs.common_dir("Temp"), TEST_ROOT .. "/home/.local/share/Temp/Hollark/Quorvel2.0", "home fallback")
    test_setenv("XDG_CONFIG_HOME", TEST_ROOT .. "/other/")
    expect_eq(fs.common_dir("ConfigDir"), TEST_ROOT .. "/other/Hollark/Quorvel2.0/Config", "changed variable")
    -- An inserted value is plain text, not scanned for further macros.
    test_setenv("XDG_DATA_HOME", TEST_ROOT .. "/$(APPDATA)")
    expect_eq(fs.common_dir("Temp"), TEST_ROOT .. "/$(APPDATA)/Temp/Hollark/Quorvel2.0", "no second expansion")
    test_chdir(TEST_ROOT)
    expect_eq(fs.common_dir("Assets"), TEST_ROOT .. "/Assets", "changed working directory")
    test_chdir(WORK)
  end },

  { "combine and file_name", function()
    local combine = {
      { "a", "b", "a/b" }, { "a/", "b", "a/b" }, { "a\\b", "c", "a/b/c" }, { "a", "b\\c.txt", "a/b/c.txt" },
      { "a", "/abs", "/abs" }, { "", "b", "b" }, { "/root", "x/y", "/root/x/y" },
    }
    for _, row in ipairs(combine) do expect_eq(fs.combine(row[1], row[2]), row[3], row[1] .. " + " .. row[2]) end
    local names = {
      { "dir/file.txt", "file.txt" }, { "dir\\x.toml", "x.toml" }, { "name", "name" }, { "a/b/", "" },
      { "/", "" }, { "", "" }, { "archive.tar.gz", "archive.tar.gz" },
    }
    for _, row in ipairs(names) do expect_eq(fs.file_name(row[1]), row[2], row[1]) end
  end },

  { "exists, mk_dirs and rm_dir", function()
    local deep = TEST_ROOT .. "/made/a/b/c"
    expect_eq(fs.exists(deep), false, "before")
    fs.mk_dirs(deep)
    expect_eq(fs.exists(deep), true, "a directory exists")
    expect_no_error(function() fs.mk_dirs(deep) end, "an existing directory")
    expect_no_error(function() fs.mk_dirs(TEST_ROOT .. "\\made\\back\\slashed") end, "backslashes")
    expect_eq(fs.exists(TEST_ROOT .. "/made/back/slashed"), true, "made with '/'")
    write(deep .. "/file.txt", "x")
    local rows = { { deep .. "/file.txt", true }, { deep .. "/missing", false }, { "", false }, { "/dev/null", true },
                   { deep .. "/file.txt/below", false } }
    for _, row in ipairs(rows) do expect_eq(fs.exists(row[1]), row[2], row[1]) end
    expect_error(function() fs.mk_dirs(deep .. "/file.txt") end, "filesystem error", "a file in the way")
    expect_error(function() fs.mk_dirs(deep .. "/file.txt/sub") end, "filesystem error", "below a file")
    expect_error(function() fs.mk_dirs("") end, "filesystem error", "empty path")
    fs.rm_dir(TEST_ROOT .. "/made")
    expect_eq(fs.exists(TEST_ROOT .. "/made"), false, "removed with everything below")
    expect_no_error(function() fs.rm_dir(TEST_ROOT .. "/made") end, "missing")
    expect_no_error(function() fs.rm_dir("") end, "empty path")
  end },

  { "File reads and writes text", function()
    local file = fs.File(TEST_ROOT .. "/text.txt")
    local rows = {
      { "text", "text\n" }, { "a\nb", "a\nb\n" }, { "a\r\nb\r\n", "a\nb\n" }, { "", "" }, { "a\n\n", "a\n\n" },
      { "x\ry", "x\ry\n" }, { "end\r", "end\r\n" }, { "z\0z\n", "z\0z\n" },
    }
    for _, row in ipairs(rows) do
      file:write_string(row[1])
      expect_eq(read(TEST_ROOT .. "/text.txt"), row[1], "written as given")
      expect_eq(file:read_string(), row[2], row[1])
    end
    expect_eq(fs.File(TEST_ROOT .. "/missing.txt"):read_string(), "", "missing file")
    expect_eq(fs.File(TEST_ROOT):read_string(), "", "a directory")
    expect_eq(fs.File(TEST_ROOT .. "\\text.txt"):read_string(), "z\0z\n", "backslashes")
  end },

  { "File reads and writes bytes", function()
    local bytes = "\0\1\2\r\n\255tail"
    write(TEST_ROOT .. "/in.bin", bytes)
    local buffer = fs.File(TEST_ROOT .. "/in.bin"):read_bytes()
    fs.File(TEST_ROOT .. "/out.bin"):write_bytes(buffer)
    expect_eq(read(TEST_ROOT .. "/out.bin"), bytes, "round trip")
    fs.File(TEST_ROOT .. "/out.bin"):write_bytes(fs.File(TEST_ROOT .. "/missing.bin"):read_bytes())
    expect_eq(read(TEST_ROOT .. "/out.bin"), "", "a missing file gives an empty buffer")
    fs.File(TEST_ROOT .. "/out.bin"):write_bytes(fs.File(TEST_ROOT):read_bytes())
    expect_eq(read(TEST_ROOT .. "/out.bin"), "", "a directory gives an empty buffer")
    expect_error(function() return fs.ByteBuffer() end, nil, "no constructor")
    expect_error(function() fs.File(TEST_ROOT .. "/x"):write_bytes("text") end, nil, "not a buffer")
  end },

  { "a failed write is reported", function()
    write(TEST_ROOT .. "/some.bin", "some bytes")
    local buffer = fs.File(TEST_ROOT .. "/some.bin"):read_bytes()
    local targets = { TEST_ROOT .. "/no/such/folder/file.txt", TEST_ROOT, "" }
    local f = io.open("/dev/full", "wb")
    if f then
      f:close()
      targets[#targets + 1] = "/dev/full"  -- opens, then fails when the data is flushed
    end
    for _, path in ipairs(targets) do
      expect_error(function() fs.File(path):write_string("some text") end, "Couldn't write to the file", path)
      expect_error(function() fs.File(path):write_bytes(buffer) end, "Couldn't write to the file", path)
    end
  end },

  { "copy creates folders and replaces the destination", function()
    write(TEST_ROOT .. "/source.txt", "source")
    local target = TEST_ROOT .. "/copies/deeper/target.txt"
    fs.copy(TEST_ROOT .. "/source.txt", target)
    expect_eq(read(target), "source", "new destination")
    write(TEST_ROOT .. "/source.txt", "second")
    fs.copy(TEST_ROOT .. "/source.txt", target)
    expect_eq(read(target), "second", "replaced destination")
    fs.copy(TEST_ROOT .. "\\source.txt", TEST_ROOT .. "\\copies\\back.txt")
    expect_eq(read(TEST_ROOT .. "/copies/back.txt"), "second", "backslashes")
    expect_list(walk(TEST_ROOT .. "/copies", false), { "back.txt", "deeper/target.txt" }, "no temporary files left")
  end },

  { "copy onto itself keeps the file", function()
    fs.mk_dirs(TEST_ROOT .. "/self/sub")
    local path = TEST_ROOT .. "/self/file.txt"
    write(path, "keep me")
    local spellings = {
      path, TEST_ROOT .. "/self/./file.txt", TEST_ROOT .. "/self//file.txt", TEST_ROOT .. "/self/sub/../file.txt",
      TEST_ROOT .. "\\self\\file.txt", "../self/file.txt",
    }
    for _, spelling in ipairs(spellings) do
      expect_no_error(function() fs.copy(path, spelling) end, spelling)
      expect_eq(read(path), "keep me", spelling)
      expect_no_error(function() fs.copy(spelling, path) end, spelling .. " as the source")
      expect_eq(read(path), "keep me", spelling .. " as the source")
    end
    expect_list(walk(TEST_ROOT .. "/self", false), { "file.txt" }, "nothing else appeared")
  end },

  { "a failed copy leaves the destination as it was", function()
    write(TEST_ROOT .. "/kept.txt", "kept")
    expect_error(function() fs.copy(TEST_ROOT .. "/absent.txt", TEST_ROOT .. "/kept.txt") end, "filesystem error",
      "missing source")
    expect_eq(read(TEST_ROOT .. "/kept.txt"), "kept", "destination after a missing source")
    fs.mk_dirs(TEST_ROOT .. "/a_dir")
    expect_error(function() fs.copy(TEST_ROOT .. "/a_dir", TEST_ROOT .. "/kept.txt") end, "filesystem error",
      "a directory as source")
    expect_eq(read(TEST_ROOT .. "/kept.txt"), "kept", "destination after a directory source")
    write(TEST_ROOT .. "/blocker", "a file where a folder should be")
    expect_error(function() fs.copy(TEST_ROOT .. "/kept.txt", TEST_ROOT .. "/blocker/x.txt") end, "filesystem error",
      "parent is a file")
    expect_error(function() fs.copy(TEST_ROOT .. "/kept.txt", TEST_ROOT .. "/a_dir") end, "filesystem error",
      "destination is a directory")
    expect_eq(fs.exists(TEST_ROOT .. "/a_dir"), true, "the directory stays")
    expect_list(walk(TEST_ROOT .. "/a_dir", false), {}, "no temporary file in it")
  end },

  { "dir_iter walks the files below its root", function()
    local root = TEST_ROOT .. "/tree"
    fs.mk_dirs(root .. "/sub/deeper")
    fs.mk_dirs(root .. "/empty")
    write(root .. "/a.txt", "")
    write(root .. "/sub/b.txt", "")
    write(root .. "/sub/deeper/c.txt", "")
    local relative = { "a.txt", "sub/b.txt", "sub/deeper/c.txt" }
    local roots = { root, root .. "/", root .. "//", TEST_ROOT .. "\\tree\\", TEST_ROOT .. "/./tree" }
    for _, r in ipairs(roots) do expect_list(walk(r, false), relative, r) end
    expect_list(walk(root, true), { root .. "/a.txt", root .. "/sub/b.txt", root .. "/sub/deeper/c.txt" }, "full")
    expect_list(walk(root .. "/", true), { root .. "/a.txt", root .. "/sub/b.txt", root .. "/sub/deeper/c.txt" },
      "full with a trailing separator")
    test_chdir(TEST_ROOT)
    expect_list(walk("tree", false), relative, "relative root")
    expect_list(walk(".", false), walk(TEST_ROOT, false), "the working directory")
    test_chdir(WORK)
    for _, r in ipairs { TEST_ROOT .. "/nowhere", root .. "/a.txt", "" } do
      local runs = 0
      for _ in fs.dir_iter(r, false) do runs = runs + 1 end
      expect_eq(runs, 0, "no walk of " .. r)
    end
    local it = fs.dir_iter(TEST_ROOT .. "/nowhere", true)
    expect_eq(it(nil, nil), nil, "first call")
    expect_eq(it(nil, nil), nil, "and again")
    expect_eq(tostring(it), "LuaFunctor\n", "a functor")
  end },

  { "two walks are independent", function()
    local root = TEST_ROOT .. "/pair"
    fs.mk_dirs(root)
    for i = 1, 3 do write(root .. "/" .. i .. ".txt", "") end
    local first, second = fs.dir_iter(root, false), fs.dir_iter(root, false)
    local a = { first(nil, nil), first(nil, nil) }
    local b = { second(nil, nil), second(nil, nil), second(nil, nil) }
    a[3] = first(nil, nil)
    expect_eq(first(nil, nil), nil, "first at its end")
    expect_eq(second(nil, nil), nil, "second at its end")
    expect_list(sorted(a), { "1.txt", "2.txt", "3.txt" }, "first")
    expect_list(sorted(b), { "1.txt", "2.txt", "3.txt" }, "second")
  end },

  { "open_file and save_file go through the shell's dialogs", function()
    local filters = { { name = "Levels", ext = "*.toml;*.json" }, { name = "All files", ext = "*.*" } }
    test_dialog_answers("/picked/level.toml", "/saved/new", false, "!throw", "/empty/filters")
    local rows = {
      { fs.open_file, filters, "/picked/level.toml", false },
      { fs.save_file, filters, "/saved/new", true },
      { fs.open_file, filters, nil, false },
      { fs.save_file, filters, nil, true },
      { fs.open_file, {}, "/empty/filters", false },
      { fs.save_file, {}, nil, true },
    }
    for i, row in ipairs(rows) do expect_eq(row[1](row[2]), row[3], "answer " .. i) end
    local dialogs = test_dialogs()
    expect_eq(#dialogs, #rows, "every call showed a dialog")
    for i, row in ipairs(rows) do
      local d = dialogs[i]
      if d then
        expect_eq(d.save, row[4], "kind " .. i)
        expect_eq(d.folder, WORK, "folder " .. i)
        expect_eq(#d.filters, #row[2], "filters " .. i)
      end
    end
    expect_eq(dialogs[1].filters[1].name, "Levels")
    expect_eq(dialogs[1].filters[1].pattern, "*.toml;*.json")
    expect_eq(dialogs[1].filters[2].name, "All files")
    expect_eq(dialogs[1].filters[2].pattern, "*.*")
  end },

  { "the dialogs refuse malformed filters", function()
    local rows = {
      { "not a table", "filters must be a table" }, { { "x" }, "filter 1 must be a table" },
      { { { name = "a", ext = "*.a" }, { name = 1, ext = "*.b" } }, "filter 2 needs a string \"name\"" },
      { { { name = "a" } }, "filter 1 needs a string \"ext\"" },
    }
    local shown = #test_dialogs()
    for _, dialog in ipairs { fs.open_file, fs.save_file } do
      for _, row in ipairs(rows) do expect_error(function() dialog(row[1]) end, row[2], row[2]) end
    end
    expect_eq(#test_dialogs(), shown, "no dialog shown")
  end },
}
