-- Score submissions, each signed with the token of the player it is for, the
-- players taken in turn (arguments: the tokens file, the number of threads,
-- the board). Scores are levels, 1 to 9999, as on the level board.
package.path = package.path .. ";" .. debug.getinfo(1).source:match("@?(.*/)") .. "?.lua"
local common = require("common")
setup = common.setup

local players, n, board

function init(args)
  players = common.read_tokens(args[1], tid, tonumber(args[2]))
  board = args[3] or "CgkIreefpop0EAIQAQ"
  n = 0
  math.randomseed(tid * 7919 + 1)
end

function request()
  n = n % #players + 1
  local p = players[n]
  return wrk.format("POST", "/v1/boards/" .. board .. "/scores",
                    { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. p.token },
                    string.format('{"player_id":"%s","score":%d}', p.id, math.random(1, 9999)))
end

-- With BENCH_DELAY_MS each connection waits that long before each request,
-- so the load is a rate below what the server can take, not as much as it can.
local pause = tonumber(os.getenv("BENCH_DELAY_MS") or "")
if pause then
  function delay() return pause end
end

done = common.done(os.getenv("BENCH_LABEL") or "submit")
