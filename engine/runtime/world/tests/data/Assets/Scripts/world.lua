-- Script components for the world's tests, in the shape the games' class
-- system gives them: a class table with __name that, called, makes an
-- instance whose methods come from the class's base table.
local function class(name, methods)
  methods.__index = methods
  local cls = { __name = name, __base = methods }
  return setmetatable(cls, {
    __call = function() return setmetatable({}, methods) end,
    __index = methods,
  })
end

log = {}
results = {}
local function note(text) log[#log + 1] = text end

Mover = class("Mover", {
  properties = {
    flag = Property.Bool(true),
    count = Property.Int(-3),
    big = Property.UInt(5),
    speed = Property.Float(1.5),
    label = Property.String("none"),
    dir = Property.Vector(3, math.Vector(1, 2, 3, 4)),
    aim = Property.Vector(2, math.Vector(9, 8, 7, 6)),
    far = Property.Vector(3, math.Vector(1, 2, 3, 4)),
    jump = Property.Key("a"),
    fire = Property.Key(70, "Fire"),
    spare = Property.Key("A"),
  },
  inject_dependencies = function(self, injector)
    self.transform = injector:inject("Transform")
    self.injector = injector
    note("inject " .. self.label)
  end,
  base_initialize = function(self, owner, component)
    self.owner = owner
    self.component = component
    self.ticks = 0
    self.handle = component:make_connection(owner.space, "logic_update", self.update)
    note("initialize " .. self.label .. " " .. owner.name)
  end,
  update = function(self, event)
    self.ticks = self.ticks + 1
    self.dt = event.dt
  end,
  cleanup = function(self) note("cleanup " .. tostring(self.label) .. " " .. tostring(self.ticks)) end,
})
register_component(Mover)

-- No properties: data may give it no member.
Plain = class("Plain", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component) note("plain " .. tostring(owner.name)) end,
  cleanup = function(self) end,
})
register_component(Plain)

-- Needs what its data cannot have.
Demanding = class("Demanding", {
  inject_dependencies = function(self, injector) injector:inject("Nope") end,
  base_initialize = function(self) end,
  cleanup = function(self) end,
})
register_component(Demanding)

-- Drives a level frame by frame and writes what it sees into `results`.
Director = class("Director", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.space = owner.space
    self.frame = 0
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    self.frame = self.frame + 1
    local f = self.frame
    if f == 1 then
      self.child = self.space:create_child("assets:/Entities/Mover.toml")
      results.created_valid = self.child.valid
    elseif f == 2 then
      results.ticks_frame2 = self.child:get_component("Mover").ticks
      self.old_component = self.child:get_component("Mover").component
      self.child:destroy()
      self.child:destroy()
      results.valid_after_destroy = self.child.valid
      results.found_after_destroy = self.space:find_child("Mover") == self.child
    elseif f == 3 then
      results.valid_next_frame = self.child.valid
      results.stale_entity = select(2, pcall(function() return self.child.name end))
      results.stale_component = select(2, pcall(function() self.old_component:break_connection(0) end))
      self.child = self.space:create_child("assets:/Entities/Mover.toml")
    elseif f == 4 then
      results.ticks_second = self.child:get_component("Mover").ticks
      Game.pg_impl:stop()
    end
  end,
  cleanup = function(self) note("director cleanup " .. self.frame) end,
})
register_component(Director)

-- Replaces its own space from inside its "logic_update", and the other one.
Swapper = class("Swapper", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.space = owner.space
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    results.swaps = (results.swaps or 0) + 1
    local entities = Game.pg_impl:get_system("Entity")
    if results.swaps == 1 then
      local fresh = entities:replace_space(entities:get_space("Other"), "assets:/Spaces/Other.toml")
      results.fresh_other = fresh.name
      entities:replace_space(self.space, "assets:/Spaces/Swapping.toml")
      results.own_space_after = self.space.name
      results.added = entities:add_space("assets:/Spaces/Back.toml").name
    else
      Game.pg_impl:stop()
    end
  end,
  cleanup = function(self) note("swapper cleanup") end,
})
register_component(Swapper)

-- Counts its space's "logic_update".
Counter = class("Counter", {
  inject_dependencies = function(self, injector) end,
  base_initialize = function(self, owner, component)
    self.n = 0
    component:make_connection(owner.space, "logic_update", self.tick)
  end,
  tick = function(self, event)
    self.n = self.n + 1
    results["count " .. self.name_in_log] = self.n
  end,
  cleanup = function(self) end,
  properties = { name_in_log = Property.String("?") },
})
register_component(Counter)
