-- The page centred on the asking player, each request signed by the next
-- player of the tokens file (arguments: the tokens file, the number of
-- threads, the board).
package.path = package.path .. ";" .. debug.getinfo(1).source:match("@?(.*/)") .. "?.lua"
local common = require("common")
setup = common.setup

local players, n, path

function init(args)
  players = common.read_tokens(args[1], tid, tonumber(args[2]))
  path = "/v1/boards/" .. (args[3] or "CgkIreefpop0EAIQAQ") .. "/scores?span=all&start=player&count=25"
  n = 0
end

function request()
  n = n % #players + 1
  return wrk.format("GET", path, { ["Authorization"] = "Bearer " .. players[n].token })
end

delay = common.pace()
done = common.done(os.getenv("BENCH_LABEL") or "page")
