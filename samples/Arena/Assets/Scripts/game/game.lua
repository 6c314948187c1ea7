-- The Arena game: builds the game, loads its configuration and runs it.
local game = GameImpl()
Game.pg_impl = game

game:load_config("assets:/Config/Game.toml")
print("Starting " .. game.name)

-- Levels need spaces, and spaces need the render system: until those join
-- the engine the level is the sound check, which plays the music and a
-- jump frame by frame and then ends the game.
game.start_level = require("game.sound_check").LEVEL
game:run()

print(game.name .. " has ended")
