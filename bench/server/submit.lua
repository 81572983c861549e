-- Score submissions, each signed with the token of the player it is for, the
-- players taken in turn (arguments: the tokens file, the number of threads,
-- the board). As in the game, whose level count only rises, each submission
-- is the player's last one plus one, so every one raises the best (the
-- heaviest path: the row and its counts move). Each
-- carries an Idempotency-Key of its own, as the game's outbox sends them, so
-- the server keeps every reply as it does for the game.
package.path = package.path .. ";" .. debug.getinfo(1).source:match("@?(.*/)") .. "?.lua"
local common = require("common")
setup = common.setup

local players, n, board, sent
local run = os.getenv("BENCH_RUN") or tostring(os.time())

function init(args)
  players = common.read_tokens(args[1], tid, tonumber(args[2]))
  board = args[3] or "CgkIreefpop0EAIQAQ"
  n, sent = 0, 0
  -- A run starts above every score an earlier run sent, each player at a
  -- level of their own (players in step would all move the same counts).
  local base = tonumber(os.getenv("BENCH_SCORE_BASE") or "0")
  math.randomseed(tid * 7919 + base)
  for _, p in ipairs(players) do p.score = base + math.random(0, 9999) end
end

function request()
  n = n % #players + 1
  sent = sent + 1
  local p = players[n]
  p.score = p.score + 1
  return wrk.format("POST", "/v1/boards/" .. board .. "/scores",
                    { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. p.token,
                      ["Idempotency-Key"] = string.format("b%s-%d-%d", run, tid, sent) },
                    string.format('{"player_id":"%s","score":%d}', p.id, p.score))
end

delay = common.pace()
done = common.done(os.getenv("BENCH_LABEL") or "submit")
