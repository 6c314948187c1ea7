Game = {}
this is not lua
