-- Registers players through the API: each thread makes `per_thread` of them
-- (the first argument) and writes "PLAYER_ID TOKEN" lines to
-- <prefix>.<thread> (the second), then stops. wrk itself runs to its -d, so
-- run.sh watches the files and ends it when they are whole.
package.path = package.path .. ";" .. debug.getinfo(1).source:match("@?(.*/)") .. "?.lua"
local common = require("common")
setup = common.setup

local want, made, asked, out

function init(args)
  want = tonumber(args[1])
  out = assert(io.open(args[2] .. "." .. tid, "w"))
  out:setvbuf("line")
  made, asked = 0, 0
end

function request()
  asked = asked + 1
  return wrk.format("POST", "/v1/players", { ["Content-Type"] = "application/json" },
                    string.format('{"name":"bench %d-%d"}', tid, asked))
end

function response(status, headers, body)
  if status == 201 then
    local id = body:match('"player_id"%s*:%s*"([^"]+)"')
    local token = body:match('"token"%s*:%s*"([^"]+)"')
    if id and token and made < want then
      out:write(id, " ", token, "\n")
      made = made + 1
    end
  end
  if made >= want then wrk.thread:stop() end
end

done = common.done("register")
