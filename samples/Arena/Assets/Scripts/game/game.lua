-- The Arena game: builds the game, loads its configuration and runs it.
local game = GameImpl()
Game.pg_impl = game

game:load_config("assets:/Config/Game.toml")
print("Starting " .. game.name)

-- A navigation graph of two chunks, kept as text and read back, as a level
-- would keep it.
local function node_count(chunk)
  local count = 0
  for _ in chunk.nodes do
    count = count + 1
  end
  return count
end

local graph = ai_graph.Graph()
local arena = graph:create_chunk(0, 0)
for i = 1, 3 do
  local node = arena:create_node()
  node.position = math.Vector(i * 4, 0, i * 2, 0)
end
local gate = graph:create_chunk(graph:get_chunk_for_coord(math.Vector(-20, 0, 8, 0)))
gate:create_node().position = math.Vector(-20, 0, 8, 0)
print(graph:debug_print())

local saved = graph:save_data()
print("Navigation graph saved as " .. #saved .. " characters")
local loaded = ai_graph.Graph.load_data(saved)
for _, key in ipairs({{0, 0}, {-1, 0}}) do
  local chunk = loaded:get_chunk(key[1], key[2])
  print("Loaded chunk " .. key[1] .. ", " .. key[2] .. ": " .. node_count(chunk) .. " nodes")
end

-- The level: an arena whose planet and moon orbit and whose crates fall onto
-- its floor, a ball that lands on a crate cooked with its collision mesh, a
-- player moved by the input actions, models, water and a fountain, a paused
-- overlay, the sound check and the director that ends the game.
require "game.orbit"
require "game.crates"
require "game.ball"
require "game.walker"
require "game.player"
require "game.director"
require "game.showcase"
require "game.models"
require "game.hud"
require "game.sound_check"
game:run()

print(game.name .. " has ended")
