# Sourced by scripts/server.sh, bench/server/run.sh and their tests.

# Runs a PostgreSQL program as the cluster's owner: initdb and postgres refuse
# root, so as root that is the unprivileged user nobody (uid 65534, the tests'
# user too), from / since the caller's folder may be closed to it.
run_db() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@")
  else
    (cd / && "$@")
  fi
}

# A loopback port nothing answers on now.
free_port() {
  local p
  for p in $(shuf -i 20000-60000 -n 100); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  return 1
}
