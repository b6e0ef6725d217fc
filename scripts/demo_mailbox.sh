#!/usr/bin/env bash
# The demo's mailbox: a Dovecot on loopback whose certificate comes from the demo's own authority,
# and an SMTP sink beside it (STARTTLS, the same certificate) that keeps what the program sends.
# The program trusts that authority only because ./run names its file in ZUV_EXTRA_CA_FILE; the
# certificate is checked as any other. Runs until it is stopped.
#   scripts/demo_mailbox.sh FOLDER PORT [SMTP_PORT]
# FOLDER: a new empty folder of the caller's (mktemp -d): the authority, the server's key and the
# mail live there for this run only. Dovecot's own processes must reach it, so it is made 0755.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir=$1
port=$2
smtp_port=${3:-}
user=demo
password=demo-posta-2026
[ -x /usr/sbin/dovecot ] || { echo "demo_mailbox: dovecot-imapd is not installed (scripts/packages.txt)" >&2; exit 1; }
mkdir -p "$dir/run" "$dir/state" "$dir/home/$user"
chmod 755 "$dir"
if [ ! -s "$dir/ca.pem" ] || [ ! -s "$dir/site.pem" ]; then
  (
    cd "$dir"
    umask 077
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ext.cnf
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 825 -subj "/CN=ZUV demo mail CA" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout site.key -out site.csr -subj "/CN=127.0.0.1" 2>/dev/null
    openssl x509 -req -in site.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out site.pem -days 825 -extfile ext.cnf 2>/dev/null
    chmod 644 ca.pem site.pem
    chmod 640 site.key
  )
fi
if [ "$(id -u)" = 0 ]; then
  ids="uid=65534 gid=65534"
  own=""
  chown -R 65534:65534 "$dir/home"
  chmod 644 "$dir/site.key"
else
  ids="uid=$(id -u) gid=$(id -g)"
  own="default_login_user = $(id -un)
default_internal_user = $(id -un)"
fi
printf '%s:{PLAIN}%s\n' "$user" "$password" > "$dir/users"
chmod 644 "$dir/users"
cat > "$dir/dovecot.conf" <<EOF_CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
instance_name = zuv-demo-mail
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <$dir/site.pem
ssl_key = <$dir/site.key
disable_plaintext_auth = yes
auth_mechanisms = plain login
first_valid_uid = 1
$own
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = static
  args = $ids home=$dir/home/%u
}
mail_location = maildir:~/Maildir:UTF-8
namespace inbox {
  inbox = yes
  separator = /
}
service imap-login {
  chroot =
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = $port
    ssl = yes
  }
}
service anvil {
  chroot =
}
EOF_CONF
/usr/sbin/dovecot -F -c "$dir/dovecot.conf" &
dovecot_pid=$!
sink_pid=
trap 'kill "$dovecot_pid" $sink_pid 2>/dev/null; wait "$dovecot_pid" 2>/dev/null' EXIT TERM INT
up=
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && { up=1; break; }
  sleep 0.1
done
if [ -z "$up" ]; then
  echo "demo_mailbox: dovecot did not start within 10 s; see $dir/dovecot.log" >&2
  exit 1
fi
python3 mail/demo/demo_mailbox.py "$port" "$dir/ca.pem" "$user" "$password"
echo "demo_mailbox: imaps://127.0.0.1:$port, user $user, password $password, folder INBOX"
# The sink runs while its standard input is open: a pipe this script holds until it ends.
if [ -n "$smtp_port" ] && /usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null; then
  mkdir -p "$dir/sent"
  mkfifo "$dir/sink.in"
  /usr/bin/python3 mail/testdata/smtp_sink.py "$dir/sent" "$dir/site.pem" "$dir/site.key" "$user" "$password" "$smtp_port" \
    < "$dir/sink.in" > "$dir/sink.out" &
  sink_pid=$!
  exec 4> "$dir/sink.in"
  for _ in $(seq 1 100); do
    grep -q '^ready ' "$dir/sink.out" 2>/dev/null && break
    sleep 0.1
  done
  if grep -q '^ready ' "$dir/sink.out" 2>/dev/null; then
    echo "demo_mailbox: SMTP 127.0.0.1:$smtp_port with STARTTLS, user $user, password $password; what is sent lands in $dir/sent"
  else
    echo "demo_mailbox: the SMTP sink did not start (python3-aiosmtpd)" >&2
  fi
fi
wait "$dovecot_pid"
