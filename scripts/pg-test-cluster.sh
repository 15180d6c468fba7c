#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests, in a folder of its own:
#   scripts/pg-test-cluster.sh start DIR   creates DIR (a cluster left there is thrown away) and starts
#                                          the server, listening only on the Unix socket in DIR
#   scripts/pg-test-cluster.sh stop DIR    stops it and removes DIR
#   scripts/pg-test-cluster.sh down DIR [fast|immediate]   stops the server and keeps the cluster
#   scripts/pg-test-cluster.sh up DIR      starts the kept cluster again (the server back after a fault)
# The superuser is "varnok"; connect with "host=DIR user=varnok dbname=postgres". No TCP port,
# no system service, nothing outside DIR. As root the server runs as the user postgres.
set -euo pipefail
BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
cmd=${1:-}
dir=${2:-}
usage() {
  echo "Использование: $0 start|stop|down|up DIR" >&2
  exit 2
}
[ -n "$cmd" ] && [ -n "$dir" ] || usage
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop_server() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$BIN/pg_ctl" stop -D "$dir/data" -m immediate -w >/dev/null 2>&1 || true
  fi
}
start_server() {
  # Speed over durability: the cluster lives for one test run. A test that stops the server
  # itself (PG_SYNCHRONOUS_COMMIT=on) needs every commit it was told of to outlive the stop;
  # without an operating system crash that holds even with fsync off.
  as_owner "$BIN/pg_ctl" start -D "$dir/data" -w -l "$dir/server.log" \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off \
        -c synchronous_commit=${PG_SYNCHRONOUS_COMMIT:-off} \
        -c full_page_writes=off -c max_connections=200" >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
}
case "$cmd" in
  start)
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    as_owner "$BIN/initdb" -D "$dir/data" -U varnok -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    start_server
    ;;
  down)
    mode=${3:-fast}
    case "$mode" in fast|immediate) ;; *) echo "Режим остановки: fast или immediate" >&2; exit 2 ;; esac
    as_owner "$BIN/pg_ctl" stop -D "$dir/data" -m "$mode" -w >/dev/null
    ;;
  up)
    start_server
    ;;
  stop)
    stop_server
    rm -rf "$dir"
    ;;
  *)
    usage
    ;;
esac
