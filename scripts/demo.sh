#!/usr/bin/env bash
# The program's main job on a local default: installs what is missing, builds,
# starts the local servers, queues a few mails in the demo database, starts a
# local SMTP server that keeps every mail it receives under build/demo/outbox/,
# runs DvkPlxMail once and shows what arrived and how the rows stand now.
# Every run queues fresh mails, so each shows the whole job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/prepare.sh"

host=127.0.0.1
port=3050
demo_db=/var/lib/firebird/3.0/data/pellax_demo.fdb
die() { echo "demo: $*" >&2; exit 1; }
# shellcheck source=firebird-sql.sh
. "$root/scripts/firebird-sql.sh"

demo=${DEMO_DIR:-$root/build/demo}
outbox=$demo/outbox
mkdir -p "$outbox"
if [ ! -f "$demo/DvkPlxMail.ini" ]; then
  printf '[DBPath]\r\nServer=127.0.0.1\r\nPort=3050\r\nPath=%s\r\n' "$demo_db" > "$demo/DvkPlxMail.ini"
fi

# The local SMTP server on a free loopback port; it says which on its first line.
smtp_log=$demo/outbox-server.txt
/usr/bin/python3 "$root/scripts/smtp-outbox.py" --outbox "$outbox" >"$smtp_log" 2>&1 &
smtp_pid=$!
trap 'kill $smtp_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q '^port ' "$smtp_log" 2>/dev/null && break
  kill -0 $smtp_pid 2>/dev/null || die "the SMTP server did not start: $(cat "$smtp_log")"
  sleep 0.1
done
smtp_port=$(sed -n 's/^port //p' "$smtp_log")
[ -n "$smtp_port" ] || die "the SMTP server did not say its port"
echo "demo: SMTP server on 127.0.0.1:$smtp_port keeps the mails in $outbox"

# The mail setting (setting 18001 of user 1, name=value lines with CR LF) and
# three waiting mails, written as Pellax writes them: Windows-1251 text.
crlf="|| ASCII_CHAR(13) || ASCII_CHAR(10) ||"
queue=$(mktemp /tmp/dvk-demo-XXXXXX.sql)
cat >"$queue" <<SQL
DELETE FROM blobsettings WHERE bs_userid = 1 AND bs_setting = 18001;
INSERT INTO blobsettings (bs_userid, bs_setting, bs_blob) VALUES (1, 18001,
  'host=127.0.0.1' $crlf 'port=$smtp_port' $crlf 'sender=pellax@example.com' $crlf
  'recivers=office@example.com, "Иван Петров" <ivan.petrov@example.org>' $crlf
  'username=' $crlf 'password=');
INSERT INTO MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE, MM_USERID)
  VALUES (NEXT VALUE FOR GEN_MAILMESSAGES, 0, 'Плащане по договор № 15',
  '<html><body><p>Уважаеми г-н Петров,</p>' $crlf '<p>Получихме плащане от 250,00 лв. по договор № 15.</p></body></html>', '1');
INSERT INTO MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE, MM_USERID)
  VALUES (NEXT VALUE FOR GEN_MAILMESSAGES, 0, 'Напомняне за вноска',
  '<html><body><p>Напомняме, че вноската по договор № 27 е дължима на 15-то число.</p></body></html>', '1');
INSERT INTO MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE, MM_USERID)
  VALUES (NEXT VALUE FOR GEN_MAILMESSAGES, 0, 'Нов договор за кредит',
  '<html><body><p>Договор № 31 е подписан.</p>' $crlf '<p>Първата вноска е 120,50 лв.</p></body></html>', '1');
COMMIT;
SQL
run_sql_file "$demo_db" "$queue"
rm -f "$queue"
echo "demo: queued three mails in $demo_db"

before=$(find "$outbox" -name '*.eml' | wc -l)
cd "$demo"
echo "demo: running DvkPlxMail in $demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  "$build/src/app/DvkPlxMail" "$@"
else
  # No display: the windows go to the offscreen platform, where nobody can
  # answer a prompt or close a message box; a run that waits for one is
  # stopped after a while and said so.
  export QT_QPA_PLATFORM=offscreen
  if ! timeout 120 "$build/src/app/DvkPlxMail" "$@"; then
    echo "demo: DvkPlxMail waited for a window that nobody can answer without a display" >&2
    exit 1
  fi
fi
echo "demo: DvkPlxMail ended"

echo
echo "demo: mails that arrived in $outbox:"
/usr/bin/python3 - "$outbox" "$before" <<'PY'
import email, email.policy, html, os, re, sys
folder, before = sys.argv[1], int(sys.argv[2])
names = sorted(n for n in os.listdir(folder) if n.endswith('.eml'))[before:]
if not names:
    print('  (none)')
for name in names:
    msg = email.message_from_bytes(open(os.path.join(folder, name), 'rb').read(), policy=email.policy.default)
    first = msg.get_content().splitlines()[0] if msg.get_content() else ''
    print('  %s' % name)
    print('    From:    %s' % msg['From'])
    print('    To:      %s' % msg['To'])
    print('    Subject: %s' % msg['Subject'])
    print('    Body:    %s' % first)
PY

echo
echo "demo: the queue as the database now holds it (newest first):"
rows=$(mktemp /tmp/dvk-demo-XXXXXX.sql)
cat >"$rows" <<'SQL'
SET LIST ON;
SELECT FIRST 6 MM_ID, MM_ISSENT, MM_SUBJECT, MM_SENDER, CAST(MM_RECIVERS AS VARCHAR(2000)) AS MM_RECIVERS
  FROM MAILMESSAGES ORDER BY MM_ID DESC;
SQL
chmod 0644 "$rows"
isql_sysdba -ch UTF8 -i "$rows" "$host/$port:$demo_db" | sed -e 's/^./  &/'
rm -f "$rows"
