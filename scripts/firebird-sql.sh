# Sourced by the scripts that run SQL on the local Firebird server as SYSDBA:
# defines isql_sysdba and run_sql_file. Expects die() and the variables host
# and port; reads the SYSDBA password that the Debian package recorded.
password_file=/etc/firebird/3.0/SYSDBA.password
[ -r "$password_file" ] || die "missing $password_file"
# shellcheck disable=SC1090
ISC_PASSWORD=$(. "$password_file"; printf '%s' "$ISC_PASSWORD")
[ -n "$ISC_PASSWORD" ] || die "no SYSDBA password in $password_file"

isql_sysdba() {
  # isql-fb drops 8-bit bytes read from standard input, so every script goes
  # through -i with a file in Windows-1251.
  ISC_USER=SYSDBA ISC_PASSWORD=$ISC_PASSWORD /usr/bin/isql-fb -q -b "$@"
}

run_sql_file() { # database, file (UTF-8): the file is converted to WIN1251 first
  local db=$1 file=$2 tmp
  tmp=$(mktemp /tmp/dvk-fb-XXXXXX.sql)
  iconv -f UTF-8 -t WINDOWS-1251 "$file" >"$tmp" || { rm -f "$tmp"; die "cannot convert $file"; }
  chmod 0644 "$tmp"
  if ! isql_sysdba -ch WIN1251 -i "$tmp" "$host/$port:$db"; then
    rm -f "$tmp"
    die "script $file failed on $db"
  fi
  rm -f "$tmp"
}
