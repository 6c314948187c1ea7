-- The Arena game: builds the game, loads its configuration and runs it.
local game = GameImpl()
Game.pg_impl = game

game:load_config("assets:/Config/Game.toml")
print("Starting " .. game.name)

-- Levels need spaces, and spaces need the render system: until those join
-- the engine nothing plays a frame, so the game stops before its loop. Run
-- still initialises every system and shuts them down again.
game:stop()
game:run()

print(game.name .. " has ended")
