#!/usr/bin/env bash
# A real WordPress on this machine for tests: wordpress-standin.sh start DIR | stop DIR
#
# start: MariaDB with its data and socket in DIR (no TCP port, run as the current user), a copy of
# Debian's WordPress files in DIR/wp with a wp-config.php of our own on that socket (uploads in
# DIR; no pingback, update check or cron call leaves 127.0.0.1), installed by WordPress's own
# install function, served by PHP's built-in server on 127.0.0.1 at a free port with four workers.
# Prints URL=, ENDPOINT=, USER= and PASSWORD= lines (also kept in DIR/env) once the blog answers.
# stop: ends everything start started. Needs the packages wordpress, mariadb-server, php-cli,
# php-mysql and php-xml (tools/setup.sh --tests); the web server the wordpress package pulls in is never
# started.
set -euo pipefail

usage() {
  echo "usage: wordpress-standin.sh start DIR | stop DIR" >&2
  exit 2
}
[[ $# == 2 && ( $1 == start || $1 == stop ) ]] || usage
mkdir -p "$2"
dir=$(cd "$2" && pwd)
run="$dir/run"

# Ends the process of a pid file and everything in its process group (start puts each in its own).
end_process() {
  local file=$1 pid
  [[ -f $file ]] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  end_process "$run/php.pid"
  end_process "$run/mariadb.pid"
}

if [[ $1 == stop ]]; then
  stop
  exit 0
fi

fail() {
  echo "wordpress-standin: $*" >&2
  for log in "$dir/mariadb.log" "$dir/php.log" "$dir/install.log"; do
    [[ -s $log ]] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  stop
  exit 1
}
random() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; }
for tool in mariadb-install-db mariadb mariadb-admin php python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (run tools/setup.sh --tests)"
done
mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)
[[ -x $mariadbd && -d /usr/share/wordpress ]] || fail "MariaDB's server or WordPress is not installed (run tools/setup.sh --tests)"

stop # whatever an earlier start left running
rm -rf "$dir/db" "$dir/wp" "$run" "$dir/tmp" "$dir/env" "$dir"/*.log "$dir/install.php"
mkdir -p "$run" "$dir/tmp"
chmod 700 "$run"
user=$(id -un)
socket="$run/mariadb.sock"
deadline=$((SECONDS + 60))

# ---- MariaDB: data, temporary tables and socket in DIR, no network ----
# (Its temporary tables stay in DIR too: two installs at once in the shared /tmp trip over each other.)
mariadb-install-db --no-defaults --datadir="$dir/db" --user="$user" --auth-root-authentication-method=normal \
  --skip-test-db --tmpdir="$dir/tmp" >"$dir/install-db.log" 2>&1 || fail "mariadb-install-db failed (see $dir/install-db.log)"
setsid "$mariadbd" --no-defaults --datadir="$dir/db" --socket="$socket" --skip-networking --user="$user" \
  --pid-file="$run/mariadbd.pid" --tmpdir="$dir/tmp" --log-error="$dir/mariadb.log" \
  --innodb-buffer-pool-size=32M --skip-log-bin </dev/null >>"$dir/mariadb.log" 2>&1 &
echo $! >"$run/mariadb.pid"
until mariadb-admin --no-defaults --socket="$socket" -u root ping >/dev/null 2>&1; do
  ((SECONDS < deadline)) || fail "MariaDB did not start"
  kill -0 "$(cat "$run/mariadb.pid")" 2>/dev/null || fail "MariaDB ended"
  sleep 0.2
done
db_password=$(random 12)
mariadb --no-defaults --socket="$socket" -u root <<SQL || fail "the database could not be made"
CREATE DATABASE wordpress CHARACTER SET utf8mb4;
CREATE USER 'wp'@'localhost' IDENTIFIED BY '$db_password';
GRANT ALL PRIVILEGES ON wordpress.* TO 'wp'@'localhost';
SQL

# ---- WordPress: Debian's files, our configuration ----
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"
cp -a /usr/share/wordpress "$dir/wp"
rm -f "$dir/wp/wp-config.php" "$dir/wp/.htaccess"
mkdir -p "$dir/wp/wp-content/uploads"
# WordPress makes a month's upload folder at its first upload. Two workers taking the first uploads
# of a month at once can both try, and the one that loses the race reports the folder as not
# creatable; this month's and the next month's folders are made beforehand.
for month in "$(date +%Y/%m)" "$(date -d "$(date +%Y-%m-15) +1 month" +%Y/%m)"; do
  mkdir -p "$dir/wp/wp-content/uploads/$month"
done
php_string() { printf "'%s'" "${1//\'/\\\'}"; }
{
  echo "<?php"
  echo "// Written by tools/wordpress-standin.sh for tests on 127.0.0.1 only."
  echo "define('DB_NAME', 'wordpress');"
  echo "define('DB_USER', 'wp');"
  echo "define('DB_PASSWORD', '$db_password');"
  echo "define('DB_HOST', $(php_string "localhost:$socket"));"
  echo "define('DB_CHARSET', 'utf8mb4');"
  echo "define('DB_COLLATE', '');"
  for key in AUTH_KEY SECURE_AUTH_KEY LOGGED_IN_KEY NONCE_KEY AUTH_SALT SECURE_AUTH_SALT LOGGED_IN_SALT NONCE_SALT; do
    echo "define('$key', '$(random 32)');"
  done
  echo "\$table_prefix = 'wp_';"
  echo "define('WP_HOME', '$url');"
  echo "define('WP_SITEURL', '$url');"
  echo "define('WP_CONTENT_DIR', $(php_string "$dir/wp/wp-content"));"
  echo "define('WP_CONTENT_URL', '$url/wp-content');"
  echo "define('WP_HTTP_BLOCK_EXTERNAL', true);"
  echo "define('DISABLE_WP_CRON', true);"
  echo "define('AUTOMATIC_UPDATER_DISABLED', true);"
  echo "define('WP_AUTO_UPDATE_CORE', false);"
  echo "define('WP_DEBUG', false);"
  echo "if (!defined('ABSPATH')) {"
  echo "    define('ABSPATH', $(php_string "$dir/wp/"));"
  echo "}"
  echo "require_once ABSPATH . 'wp-settings.php';"
} >"$dir/wp/wp-config.php"

password=$(random 12)
cat >"$dir/install.php" <<'PHP'
<?php
// Installs the blog with WordPress's own function: install.php WP_DIR HOST USER PASSWORD
define('WP_INSTALLING', true);
$_SERVER['HTTP_HOST'] = $argv[2];
$_SERVER['REQUEST_URI'] = '/';
$_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';
require $argv[1] . '/wp-load.php';
// No mail about the new blog.
function wp_new_blog_notification($blog_title, $blog_url, $user_id, $password) {}
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
$result = wp_install('Vorn Test Blog', $argv[3], 'admin@example.invalid', false, '', wp_slash($argv[4]));
if (empty($result['user_id'])) {
    fwrite(STDERR, "install failed\n");
    exit(1);
}
echo "installed\n";
PHP
php "$dir/install.php" "$dir/wp" "127.0.0.1:$port" admin "$password" >"$dir/install.log" 2>&1 \
  || fail "WordPress was not installed (see $dir/install.log)"

# ---- Serving: PHP's server on loopback, four workers (uploads arrive together) ----
PHP_CLI_SERVER_WORKERS=4 setsid php -S "127.0.0.1:$port" -t "$dir/wp" </dev/null >"$dir/php.log" 2>&1 &
echo $! >"$run/php.pid"
until python3 - "$url/xmlrpc.php" <<'PY' >/dev/null 2>&1
import sys, urllib.request, xmlrpc.client
proxy = xmlrpc.client.ServerProxy(sys.argv[1])
proxy.system.listMethods()
PY
do
  ((SECONDS < deadline)) || fail "WordPress did not answer on $url within 60 s"
  kill -0 "$(cat "$run/php.pid")" 2>/dev/null || fail "PHP's server ended"
  sleep 0.2
done

{
  echo "URL=$url"
  echo "ENDPOINT=$url/xmlrpc.php"
  echo "USER=admin"
  echo "PASSWORD=$password"
} | tee "$dir/env"
chmod 600 "$dir/env"
