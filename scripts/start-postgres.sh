#!/usr/bin/env bash
# Starts the local PostgreSQL 15 cluster (pg_ctlcluster, no systemd) on
# 127.0.0.1:5432 and prepares what the tests need: the service login
# "syscreat" / "GaLlEoN" and the database dvk_test (UTF8) with blobsettings,
# MAILMESSAGES, a sequence and the schema sv with its function set(text, text).
# Idempotent: a running cluster is left alone, existing objects are kept.
# Installs nothing (scripts/install-deps.sh does that). Run as root.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sqldir=$here/sql
version=15
cluster=main
db=dvk_test

die() { echo "start-postgres: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "must run as root"
for tool in pg_ctlcluster pg_lsclusters pg_createcluster; do
  command -v "$tool" >/dev/null || die "missing $tool (run scripts/install-deps.sh)"
done
[ -x "/usr/lib/postgresql/$version/bin/postgres" ] || die "PostgreSQL $version is not installed"

if ! pg_lsclusters -h | awk -v v="$version" -v c="$cluster" '$1 == v && $2 == c { found = 1 } END { exit !found }'; then
  echo "start-postgres: creating cluster $version/$cluster"
  pg_createcluster --encoding UTF8 --locale C.UTF-8 "$version" "$cluster" >/dev/null \
    || die "cannot create cluster $version/$cluster"
fi

status=$(pg_lsclusters -h | awk -v v="$version" -v c="$cluster" '$1 == v && $2 == c { print $4 }')
if [ "$status" != "online" ]; then
  echo "start-postgres: starting cluster $version/$cluster"
  install -d -o postgres -g postgres -m 2775 /var/run/postgresql
  pg_ctlcluster "$version" "$cluster" start || die "cannot start cluster $version/$cluster"
fi

port=$(pg_lsclusters -h | awk -v v="$version" -v c="$cluster" '$1 == v && $2 == c { print $3 }')
[ "$port" = 5432 ] || die "cluster $version/$cluster listens on port $port, not 5432"

psql_su() { su -s /bin/sh postgres -c "psql -X -q -v ON_ERROR_STOP=1 -p $port $*"; }

for _ in $(seq 1 60); do
  psql_su "-d postgres -c 'SELECT 1'" >/dev/null 2>&1 && break
  sleep 0.5
done
psql_su "-d postgres -c 'SELECT 1'" >/dev/null || die "the cluster does not answer"

psql_su "-d postgres" <<'SQL' || die "cannot create the login syscreat"
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'syscreat') THEN
    CREATE ROLE syscreat LOGIN PASSWORD 'GaLlEoN';
  ELSE
    ALTER ROLE syscreat LOGIN PASSWORD 'GaLlEoN';
  END IF;
END $$;
SQL

if [ "$(psql_su "-d postgres -tA -c \"SELECT 1 FROM pg_database WHERE datname = '$db'\"")" != 1 ]; then
  echo "start-postgres: creating database $db"
  psql_su "-d postgres -c \"CREATE DATABASE $db OWNER syscreat ENCODING 'UTF8' TEMPLATE template0\"" \
    || die "cannot create database $db"
fi

psql_su "-d $db" <"$sqldir/postgres-objects.sql" || die "script postgres-objects.sql failed on $db"

PGPASSWORD=GaLlEoN psql -X -q -h 127.0.0.1 -p "$port" -U syscreat -d "$db" -tA -c "SELECT sv.set('probe', 'ok')" >/dev/null \
  || die "the login syscreat cannot connect to $db on 127.0.0.1:$port"
echo "start-postgres: ready on 127.0.0.1:$port ($db)"
