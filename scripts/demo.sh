#!/usr/bin/env bash
# The main job on a fresh machine: builds the upgrader and the local-server tool, makes a
# demo server with a product database at build 2300 on the embedded engine, and runs the
# upgrader against it. Everything lives under build/demo; nothing in your home is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${DBU_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBU_BUILD_TESTS=OFF -DDBU_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)" --target dbupgrader dbu-localserver dbu-clipboard-helper

demo=$(pwd)/build/demo
rm -rf "$demo"
mkdir -p "$demo/config/Orvane" "$demo/data/Orvane"
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data"
tool="$build/tools/localserver/dbu-localserver"

# A server whose sysadmin logins are you (integrated) and QuillexAdmin, with a password
# made for this demo only.
"$tool" create-server "$demo/server"
password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
printf '%s\n' "$password" | "$tool" add-login "$demo/server" QuillexAdmin
"$tool" grant-sysadmin "$demo/server" QuillexAdmin
"$tool" create-database "$demo/server" Quillex
"$tool" run-script "$demo/server" Quillex resources/schema/Product.sql

umask 077
cat > "$demo/config/Orvane/DataSources.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<DataSources default="Quillex">
  <DataSource name="Quillex" engine="local">
    <Server folder="$demo/server"/>
    <Database>Quillex</Database>
    <AdminUser name="QuillexAdmin" password="$password"/>
  </DataSource>
</DataSources>
XML
cp demo/DatabaseUpgrades.xml "$demo/data/Orvane/DatabaseUpgrades.xml"

echo "Demo database before the run:"
"$tool" query "$demo/server" Quillex "SELECT [Version], [nBuild] FROM [Version]"
status=0
"$build/dbupgrader" "$@" || status=$?
echo "Demo database after the run:"
"$tool" query "$demo/server" Quillex "SELECT [Version], [nBuild] FROM [Version]"
exit $status
