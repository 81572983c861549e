-- Score submissions, each signed with the token of the player it is for, the
-- players taken in turn (arguments: the tokens file, the number of threads,
-- the board). Scores are levels, 1 to 9999, as on the level board. Each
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
  math.randomseed(tid * 7919 + 1)
end

function request()
  n = n % #players + 1
  sent = sent + 1
  local p = players[n]
  return wrk.format("POST", "/v1/boards/" .. board .. "/scores",
                    { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. p.token,
                      ["Idempotency-Key"] = string.format("b%s-%d-%d", run, tid, sent) },
                    string.format('{"player_id":"%s","score":%d}', p.id, math.random(1, 9999)))
end

-- With BENCH_DELAY_MS each connection waits that long before each request,
-- so the load is a rate below what the server can take, not as much as it can.
local pause = tonumber(os.getenv("BENCH_DELAY_MS") or "")
if pause then
  function delay() return pause end
end

done = common.done(os.getenv("BENCH_LABEL") or "submit")
