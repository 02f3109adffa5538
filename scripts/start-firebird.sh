#!/usr/bin/env bash
# Starts the local Firebird 3 server on 127.0.0.1:3050 (without systemd) and
# prepares what the tests and the demo need:
#   - the service login "syscreat" / "GaLlEoN";
#   - the test database /var/lib/firebird/3.0/data/dvk_test.fdb and the demo
#     database /var/lib/firebird/3.0/data/pellax_demo.fdb, both with default
#     character set WIN1251, holding blobsettings and MAILMESSAGES.
# Idempotent: a running server is left alone, existing databases are kept.
# Installs nothing (scripts/install-deps.sh does that). Run as root.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sqldir=$here/sql
datadir=/var/lib/firebird/3.0/data
test_db=$datadir/dvk_test.fdb
demo_db=$datadir/pellax_demo.fdb
host=127.0.0.1
port=3050

die() { echo "start-firebird: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "must run as root"
for tool in /usr/sbin/fbguard /usr/bin/isql-fb iconv; do
  [ -x "$tool" ] || command -v "$tool" >/dev/null || die "missing $tool (run scripts/install-deps.sh)"
done
id firebird >/dev/null 2>&1 || die "no firebird user"
# shellcheck source=firebird-sql.sh
. "$here/firebird-sql.sh"

listening() {
  (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null
}

if ! listening; then
  # Directories that the server expects; on a fresh container /run is empty.
  install -d -o firebird -g firebird -m 0770 /run/firebird3.0 /tmp/firebird
  install -d -o firebird -g firebird -m 0770 "$datadir"
  echo "start-firebird: starting the server"
  su -s /bin/sh firebird -c "/usr/sbin/fbguard -daemon -forever" \
    || die "fbguard did not start"
  for _ in $(seq 1 60); do
    listening && break
    sleep 0.5
  done
  listening || die "the server does not listen on $host:$port"
fi

create_database() { # path [character set, WIN1251 when not given]
  local db=$1 charset=${2:-WIN1251} tmp
  if [ -f "$db" ]; then
    return 0
  fi
  echo "start-firebird: creating $db"
  tmp=$(mktemp /tmp/dvk-fb-XXXXXX.sql)
  printf "CREATE DATABASE '%s/%s:%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET %s;\n" \
    "$host" "$port" "$db" "$charset" >"$tmp"
  chmod 0644 "$tmp"
  if ! isql_sysdba -ch WIN1251 -i "$tmp"; then
    rm -f "$tmp"
    die "cannot create $db"
  fi
  rm -f "$tmp"
}

# The test database comes first: the service login is created through it.
create_database "$test_db"
run_sql_file "$test_db" "$sqldir/firebird-login.sql"
run_sql_file "$test_db" "$sqldir/firebird-tables.sql"
run_sql_file "$test_db" "$sqldir/firebird-test.sql"

create_database "$demo_db"
run_sql_file "$demo_db" "$sqldir/firebird-tables.sql"

# Whole-run tests: the mail queue in two other forms, made from the same table
# definitions: its text columns as VARCHAR, and without MM_USERID.
variant_sql=$(mktemp /tmp/dvk-fb-XXXXXX.sql)
create_database "$datadir/dvk_mail_varchar.fdb"
sed -e 's/MM_MASSAGE  BLOB SUB_TYPE TEXT SEGMENT SIZE 80/MM_MASSAGE  VARCHAR(8000)/' \
    -e 's/MM_RECIVERS BLOB SUB_TYPE TEXT SEGMENT SIZE 80/MM_RECIVERS VARCHAR(2000)/' \
    "$sqldir/firebird-tables.sql" >"$variant_sql"
run_sql_file "$datadir/dvk_mail_varchar.fdb" "$variant_sql"
create_database "$datadir/dvk_mail_no_userid.fdb"
sed -e '/MM_USERID/d' "$sqldir/firebird-tables.sql" >"$variant_sql"
run_sql_file "$datadir/dvk_mail_no_userid.fdb" "$variant_sql"
rm -f "$variant_sql"
# And in the legacy form: every text column of character set NONE, where
# Windows programs stored Windows-1251 bytes.
create_database "$datadir/dvk_mail_none.fdb" NONE
run_sql_file "$datadir/dvk_mail_none.fdb" "$sqldir/firebird-tables.sql"

# The service login must work with the server's own authentication.
check=$(mktemp /tmp/dvk-fb-XXXXXX.sql)
echo "SELECT CURRENT_USER FROM RDB\$DATABASE;" >"$check"
chmod 0644 "$check"
if ! ISC_USER=syscreat ISC_PASSWORD=GaLlEoN /usr/bin/isql-fb -q -b -i "$check" "$host/$port:$test_db" >/dev/null; then
  rm -f "$check"
  die "the login syscreat cannot connect to $test_db"
fi
rm -f "$check"
echo "start-firebird: ready on $host:$port ($test_db, $demo_db)"
