-- A Lua template whose value is no object.
return { call = function(self, args) return 5 end }
