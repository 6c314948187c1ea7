local game = GameImpl()
Game.pg_impl = game
game:load_config("assets:/Config/Game.toml")
print("running " .. game.name)
game:run()
print("game over")
