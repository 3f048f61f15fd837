#!/usr/bin/env bash
# The main job on a fresh machine: builds the upgrader and the local-server tool, makes a
# demo (a local server, its own configuration and data folders) with a product database at
# build 2300 on the embedded engine, and upgrades it with the upgrader: the Qt front end
# where there is a display, the console otherwise. Everything lives under build/demo;
# nothing in your own configuration, data-file or DataServer folders is touched.
# Arguments are passed to the upgrader (for instance /Console). With --odbc first, the
# upgrade goes the way it goes on customer machines: the upgrader's ODBC engine, unixODBC and
# FreeTDS's driver, over TDS to the demo server served by dbu-localserver serve on a free
# loopback port (started and stopped here).
set -euo pipefail
cd "$(dirname "$0")/.."
odbc=no
if [ "${1:-}" = --odbc ]; then
  odbc=yes
  shift
fi
bash scripts/install-deps.sh
build=${DBU_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBU_BUILD_TESTS=OFF -DDBU_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target dbupgrader dbu-localserver dbu-clipboard-helper dbu-upgrader-config

demo=$(pwd)/build/demo
again=no
if [ -e "$demo" ]; then
  again=yes
  rm -rf "$demo"
fi
mkdir -p "$demo/config/Orvane" "$demo/data/Orvane"
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data"
tool="$build/tools/localserver/dbu-localserver"
upgrader="$(pwd)/$build/dbupgrader"

# A server whose sysadmin logins are you (integrated) and QuillexAdmin, with a password
# made for this demo only.
"$tool" create-server "$demo/server" >/dev/null
new_password() { head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20; }
password=$(new_password)
printf '%s\n' "$password" | "$tool" add-login "$demo/server" QuillexAdmin >/dev/null
"$tool" grant-sysadmin "$demo/server" QuillexAdmin >/dev/null
"$tool" create-database "$demo/server" Quillex >/dev/null
for script in resources/schema/Product.sql demo/DemoData.sql; do
  if ! out=$("$tool" run-script "$demo/server" Quillex "$script" 2>&1); then
    echo "$out" >&2
    exit 1
  fi
done

umask 077
cat > "$demo/config/Orvane/DataSources.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<DataSources default="Quillex">
  <DataSource name="Quillex" engine="local">
    <Server folder="$demo/server"/>
    <Database>Quillex</Database>
    <AdminUser name="QuillexAdmin" password="$password"/>
    <StandardUser name="QuillexUser" password="$(new_password)"/>
    <DataMiningUser name="QuillexDM" password="$(new_password)"/>
    <SQLAdmin name="QuillexAdmin"/>
  </DataSource>
</DataSources>
XML
cp demo/DatabaseUpgrades.xml "$demo/data/Orvane/DatabaseUpgrades.xml"

if [ "$again" = yes ]; then
  echo "Made the demo database afresh in $demo (the previous demo there was removed)."
else
  echo "Made the demo database in $demo."
fi
query() { "$tool" query "$demo/server" Quillex "$1" 2>/dev/null; }
echo "Before the run:"
query "SELECT [Version], [nBuild] FROM [Version]"

# A copy to come back to: restore-database puts it back, also after a run that failed.
backup="$demo/Quillex-before-upgrade.bak"
"$tool" backup-database "$demo/server" Quillex "$backup" >/dev/null
echo "Backed up the database to $backup; to put it back:"
printf '  %q restore-database %q Quillex %q\n' "$tool" "$demo/server" "$backup"

logRows() { query "SELECT COUNT(*) AS [n] FROM [UpgradeLog]" | tail -n 1; }
rowsBefore=$(logRows)

# --odbc: the server is served over TDS while the upgrader runs; the folder is the server's
# then, so the queries above and below run before and after it.
serverPid=
stopServer() {
  if [ -n "$serverPid" ]; then
    kill -TERM "$serverPid" 2>/dev/null || true
    wait "$serverPid" 2>/dev/null || true
    serverPid=
  fi
}
trap stopServer EXIT
if [ "$odbc" = yes ]; then
  "$tool" serve "$demo/server" --listen 127.0.0.1:0 > "$demo/serve.out" 2> "$demo/serve.log" &
  serverPid=$!
  # the port it took, once it says so (or its end, when it could not start)
  while ! grep -q '^Listening on ' "$demo/serve.out" 2>/dev/null; do
    if ! kill -0 "$serverPid" 2>/dev/null; then
      cat "$demo/serve.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  cp -p "$demo/config/Orvane/DataSources.xml" "$demo/DataSources.local.xml"
  port=$(sed -n 's/^Listening on 127\.0\.0\.1://p' "$demo/serve.out")
  sed -i "s|<DataSource name=\"Quillex\" engine=\"local\">|<DataSource name=\"Quillex\" engine=\"odbc\">|; s|<Server folder=\"[^\"]*\"/>|<Server driver=\"FreeTDS\" host=\"127.0.0.1\" port=\"$port\" encrypt=\"no\"/>|" \
    "$demo/config/Orvane/DataSources.xml"
  echo "Serving the demo server over TDS on 127.0.0.1:$port (log: $demo/serve.log). While it runs:"
  echo "  printf 'SELECT [Version], [nBuild] FROM [Version]\\ngo\\n' | TDSVER=7.4 tsql -H 127.0.0.1 -p $port -U QuillexAdmin -P \"\$PW\" -D Quillex"
  echo "  isql -v -k \"DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=$port;DATABASE=Quillex;UID=QuillexAdmin;PWD=\$PW;TDS_Version=7.4\""
  echo "  (PW: the AdminUser password in $demo/config/Orvane/DataSources.xml)"
fi

# Without a terminal nobody can press Upgrade: the upgrade starts as the dialog opens.
args=("$@")
echo
if [ ! -t 0 ]; then
  args+=(/Autorun)
  echo "No terminal to answer at: the upgrade starts by itself."
else
  echo "The upgrader asks before it upgrades. In its window, press Upgrade."
  echo "On the console, type 1 and Enter at \"1) Upgrade  2) Cancel ...\";"
  echo "Enter alone means Cancel, and then nothing is upgraded."
fi
echo
status=0
"$upgrader" "${args[@]}" || status=$?
if [ "$odbc" = yes ]; then
  stopServer
  # the server is no longer served: the data source goes back to the folder itself
  mv "$demo/DataSources.local.xml" "$demo/config/Orvane/DataSources.xml"
fi

echo
echo "The upgrader ended with exit code $status."
echo "After the run:"
query "SELECT [Version], [nBuild] FROM [Version]"
if [ "$(logRows)" != "$rowsBefore" ]; then
  echo "The row this run added to UpgradeLog:"
  query "SELECT TOP 1 [nUpgradeLogID], [strVersion], [nBuild], [strErrorMessage] FROM [UpgradeLog] ORDER BY [nUpgradeLogID] DESC"
else
  echo "This run added no row to UpgradeLog: the upgrade did not run."
fi
echo
echo "Run the upgrader on the demo again with:"
printf '  XDG_CONFIG_HOME=%q XDG_DATA_HOME=%q %q\n' "$demo/config" "$demo/data" "$upgrader"
exit $status
