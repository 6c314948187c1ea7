-- Development start-up: runs before the game module, in every Lua state the
-- engine prepares (also when a tool only checks the scripts).

-- The game module leaves its GameImpl here, under "pg_impl".
Game = Game or {}

print("Quorvel development start-up")
