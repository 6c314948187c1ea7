-- Script components in the shape the engine expects: a class table with a
-- __name that, called, makes an instance whose methods come from the class.
return function(name, methods)
  methods.__index = methods
  local cls = {__name = name, __base = methods}
  return setmetatable(cls, {
    __call = function() return setmetatable({}, methods) end,
    __index = methods,
  })
end
