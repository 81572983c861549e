-- Shared by the load scripts: each wrk thread gets its own number, reads the
-- players' tokens (lines "PLAYER_ID TOKEN", written by register.lua) and
-- takes every Nth of them, so no two threads sign as the same player; done()
-- prints one line run.sh collects.
local M = {}

local next_id = 0
function M.setup(thread)
  thread:set("tid", next_id)
  next_id = next_id + 1
end

function M.read_tokens(path, tid, nthreads)
  local mine = {}
  local i = 0
  for line in io.lines(path) do
    local id, token = line:match("^(%S+)%s+(%S+)$")
    if id then
      if i % nthreads == tid then mine[#mine + 1] = { id = id, token = token } end
      i = i + 1
    end
  end
  if #mine == 0 then error("no tokens for thread " .. tid .. " in " .. path) end
  return mine
end

-- With BENCH_DELAY_MS each connection waits about that long before each
-- request, so the load is a rate below what the server can take, not as much
-- as it can (the closed runs queue every request they can). The wait is
-- spread from half to one and a half times the mean: a fixed one keeps the
-- connections in step, and a thousand of them then arrive as one burst.
-- Returns wrk's delay().
function M.pace()
  local pause = tonumber(os.getenv("BENCH_DELAY_MS") or "")
  if pause then return function() return math.floor(pause * (0.5 + math.random())) end end
  return nil
end

function M.done(label)
  return function(summary, latency, requests)
    local s = summary.duration / 1e6
    local e = summary.errors
    io.write(string.format(
      "RESULT %s requests=%d rps=%.0f p50_ms=%.3f p99_ms=%.3f max_ms=%.3f non2xx=%d socket_errors=%d\n",
      label, summary.requests, summary.requests / s, latency:percentile(50) / 1000,
      latency:percentile(99) / 1000, latency.max / 1000, e.status,
      e.connect + e.read + e.write + e.timeout))
  end
end

return M
