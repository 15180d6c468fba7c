#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests, in a folder of its own:
#   scripts/pg-test-cluster.sh start DIR   creates DIR (a cluster left there is thrown away) and starts
#                                          the server, listening only on the Unix socket in DIR
#   scripts/pg-test-cluster.sh stop DIR    stops it and removes DIR
# The superuser is "varnok"; connect with "host=DIR user=varnok dbname=postgres". No TCP port,
# no system service, nothing outside DIR. As root the server runs as the user postgres.
set -euo pipefail
BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "Использование: $0 start|stop DIR" >&2
  exit 2
fi
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop_server() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$BIN/pg_ctl" stop -D "$dir/data" -m immediate -w >/dev/null 2>&1 || true
  fi
}
case "$cmd" in
  start)
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    as_owner "$BIN/initdb" -D "$dir/data" -U varnok -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # Speed over durability: the cluster lives for one test run.
    as_owner "$BIN/pg_ctl" start -D "$dir/data" -w -l "$dir/server.log" \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c synchronous_commit=off \
          -c full_page_writes=off -c max_connections=200" >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    ;;
  stop)
    stop_server
    rm -rf "$dir"
    ;;
  *)
    echo "Использование: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
