"""The fleet pieces, run as an administrator runs them: the systemd template unit checked by
systemd-analyze, and the Ansible playbook upgrading a fleet of local servers on this machine."""
import json
import os
import pty
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

CONFIG = dict(arg.split("=", 1) for arg in sys.argv[1:] if "=" in arg)
UPGRADER = CONFIG["upgrader"]
TOOL = CONFIG["localserver"]
SOURCE = CONFIG["source"]
UNIT_DIR = CONFIG["unit_dir"]
PASSWORD = "S3cret-pw"
VERSION_QUERY = "SELECT [Version], [nBuild] FROM [Version]"
HELD = "customer09"
FAILING = "customer05"


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)


class Terminal:
    """A program on a pseudo-terminal: its output is read as it comes, answers are typed."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(argv[0], argv, env)
        self.output = b""

    def wait_for(self, text):
        while text.encode() not in self.output:
            ready, _, _ = select.select([self.fd], [], [], 60)
            if not ready:
                return False
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            self.output += chunk
        return True

    def type(self, text):
        os.write(self.fd, text.encode())

    def kill(self):
        if self.pid:
            os.kill(self.pid, 9)
            self.wait()

    def wait(self):
        while True:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.output += chunk
        _, status = os.waitpid(self.pid, 0)
        self.pid = 0
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


class LocalServers(unittest.TestCase):
    """Local servers in a scratch folder, each with a product database at build 2300 and the
    demo's rows, and one DataSources.xml for them all."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dbu-fleet-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.env = dict(os.environ)
        with open(os.path.join(SOURCE, "demo", "DatabaseUpgrades.xml")) as f:
            self.manifest = f.read()

    def server(self, host):
        return os.path.join(self.root, "servers", host)

    def data_home(self, host):
        return os.path.join(self.root, "data", host)

    @staticmethod
    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o600)

    def tool(self, *arguments, stdin=None):
        result = subprocess.run([TOOL, *arguments], input=stdin, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def make_server(self, host):
        server = self.server(host)
        self.tool("create-server", server)
        self.tool("add-login", server, "QuillexAdmin", stdin=PASSWORD + "\n")
        self.tool("grant-sysadmin", server, "QuillexAdmin")
        self.tool("create-database", server, "Quillex")
        for script in ("resources/schema/Product.sql", "demo/DemoData.sql"):
            self.tool("run-script", server, "Quillex", os.path.join(SOURCE, script))

    def query(self, host, sql):
        return self.tool("query", self.server(host), "Quillex", sql)

    def write_data_sources(self, names):
        """names: host -> data source name; the first is the default."""
        entries = "".join(
            '  <DataSource name="%s" engine="local">\n'
            '    <Server folder="%s"/><Database>Quillex</Database>\n'
            '    <AdminUser name="QuillexAdmin" password="%s"/>\n'
            '    <StandardUser name="QuillexUser" password="Std-pw-%s"/>\n'
            '    <DataMiningUser name="QuillexDM" password="Dm-pw-%s"/>\n'
            '    <SQLAdmin name="QuillexAdmin"/>\n'
            "  </DataSource>\n" % (name, self.server(host), PASSWORD, host, host)
            for host, name in names.items())
        self.write(os.path.join(self.root, "config", "Orvane", "DataSources.xml"),
                   '<?xml version="1.0"?>\n<DataSources default="%s">\n%s</DataSources>\n'
                   % (next(iter(names.values())), entries))


class Unit(LocalServers):
    """The template, configured with the build tree's upgrader, for the data source "Client 7"."""

    INSTANCE = "Client\\x207"

    def test_the_unit_verifies_and_keeps_its_hardening(self):
        instance = os.path.join(UNIT_DIR, "dbupgrader@%s.service" % self.INSTANCE)
        verify = run(["systemd-analyze", "verify", "--man=no", instance])
        self.assertEqual(verify.returncode, 0, verify.stderr)
        # Warnings (an unknown key, a misspelt option) exit 0 too.
        self.assertEqual(verify.stderr.strip(), "")
        security = run(["systemd-analyze", "security", "--offline=true", "--threshold=40", instance])
        self.assertEqual(security.returncode, 0, security.stdout[-600:])

    def start(self):
        """The unit's commands as systemd runs them: their exit codes and the report's outcome."""
        with open(os.path.join(UNIT_DIR, "dbupgrader@.service")) as f:
            lines = dict(line.rstrip("\n").split("=", 1) for line in f if line.startswith("Exec"))
        state = os.path.join(self.root, "state")
        os.makedirs(os.path.join(state, "dbupgrader"), exist_ok=True)
        env = dict(self.env, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_DATA_HOME=self.data_home("client7"))
        codes = []
        for key in ("ExecStart", "ExecStartPost"):
            argv = [word.replace("%I", "Client 7").replace("%i", self.INSTANCE).replace("%S", state)
                    for word in shlex.split(lines[key])]
            codes.append(run(argv, env=env).returncode)
        with open(os.path.join(state, "dbupgrader", self.INSTANCE + ".json")) as f:
            return codes, json.load(f)["outcome"]

    def test_the_unit_succeeds_only_for_a_database_brought_to_its_build(self):
        self.make_server("client7")
        self.write_data_sources({"other": "Other", "client7": "Client 7"})
        manifest = os.path.join(self.data_home("client7"), "Orvane", "DatabaseUpgrades.xml")
        # Too old for the manifest: the upgrader ends with exit code 0, the unit fails.
        self.write(manifest, '<DatabaseUpgrades><DatabaseVersion Version="24.0"><DatabaseBuild Build="2350"/>'
                             "</DatabaseVersion></DatabaseUpgrades>")
        self.assertEqual(self.start(), ([0, 1], "too-old"))
        self.write(manifest, self.manifest)
        self.assertEqual(self.start(), ([0, 0], "upgraded"))
        self.assertEqual(self.query("client7", VERSION_QUERY), "Version\tnBuild\n24.0\t2400\n")


class Fleet(LocalServers):
    """Twenty local servers; one fails at a manifest step, one is held by another upgrader."""

    HOSTS = ["customer%02d" % n for n in range(1, 21)]

    def setUp(self):
        super().setUp()
        with ThreadPoolExecutor(6) as pool:
            list(pool.map(self.make_server, self.HOSTS))
        # The failing one already has the column that the manifest's first step adds.
        self.query(FAILING, "ALTER TABLE [Client] ADD [strTaxReference] nvarchar(20) NULL")
        self.write_data_sources({h: self.data_source(h) for h in self.HOSTS})
        for host in self.HOSTS + ["holder"]:
            self.write(os.path.join(self.data_home(host), "Orvane", "DatabaseUpgrades.xml"), self.manifest)
        self.write_inventory()
        self.write(os.path.join(self.root, "ansible.cfg"), "[defaults]\n")

    # One name with a blank: the data source travels to the upgrader as one argument.
    @staticmethod
    def data_source(host):
        return "Customer 07" if host == "customer07" else host.capitalize()

    # What an upgrade may change and a run that changes nothing must leave as it was.
    def state(self, host):
        return self.query(host, VERSION_QUERY + "; SELECT * FROM [UpgradeLog]; "
                          "SELECT * FROM [Client] ORDER BY [lClientid]")

    def write_inventory(self):
        hosts = {}
        for host in self.HOSTS:
            hosts[host] = {
                "dbupgrader_data_source": self.data_source(host),
                "dbupgrader_environment": {
                    "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
                    "XDG_DATA_HOME": self.data_home(host),
                },
            }
        inventory = {"dbupgrader": {
            "vars": {
                "ansible_connection": "local",
                "ansible_python_interpreter": sys.executable,
                "dbupgrader_program": UPGRADER,
                "dbupgrader_report_dir": os.path.join(self.root, "state"),
                "dbupgrader_collect_dir": os.path.join(self.root, "reports"),
            },
            "hosts": hosts,
        }}
        # JSON is YAML: the inventory plugin reads it as written.
        self.write(os.path.join(self.root, "inventory.yml"), json.dumps(inventory, indent=1))

    def playbook(self, *extra):
        shutil.rmtree(os.path.join(self.root, "reports"), True)
        env = dict(self.env, ANSIBLE_CONFIG=os.path.join(self.root, "ansible.cfg"),
                   ANSIBLE_HOME=os.path.join(self.root, "ansible"),
                   ANSIBLE_LOCAL_TEMP=os.path.join(self.root, "ansible", "tmp"),
                   ANSIBLE_REMOTE_TEMP=os.path.join(self.root, "ansible", "remote"),
                   ANSIBLE_STDOUT_CALLBACK="json", ANSIBLE_NOCOLOR="1", ANSIBLE_PIPELINING="1")
        result = run(["ansible-playbook", "-i", os.path.join(self.root, "inventory.yml"), "--forks", "8",
                      "-e", "dbupgrader_parallel=4", *extra, os.path.join(SOURCE, "packaging", "fleet", "upgrade.yml")],
                     env=env)
        try:
            played = json.loads(result.stdout)
        except ValueError:
            self.fail("ansible-playbook printed no JSON: %s\n%s" % (result.stdout[-2000:], result.stderr[-2000:]))
        reports = {}
        for name in os.listdir(os.path.join(self.root, "reports")):
            with open(os.path.join(self.root, "reports", name)) as f:
                reports[name[:-len(".json")]] = json.load(f)
        failed = {h for h, s in played["stats"].items() if s["failures"] or s["unreachable"]}
        messages = {h: r.get("msg", "") for task in played["plays"][0]["tasks"]
                    for h, r in task["hosts"].items() if r.get("failed")}
        return result.returncode, reports, failed, messages, played["stats"]

    def expect(self, reports, outcome, hosts):
        for host in hosts:
            self.assertEqual(reports[host]["outcome"], outcome, (host, reports[host]))
            self.assertEqual(reports[host]["dataSource"], self.data_source(host))

    def hold(self, host):
        """Another upgrader holds the database: it read its plan at build 2300, the database
        was raised to 2310 by a third one meanwhile, and it now waits at its message with the
        database in single-user use, having changed nothing."""
        env = dict(self.env, XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_DATA_HOME=self.data_home("holder"))
        source = "/DataSource:" + self.data_source(host)
        holder = Terminal([UPGRADER, "/Console", source], env)
        self.addCleanup(holder.kill)
        self.assertTrue(holder.wait_for("1) Upgrade"), holder.output)
        partial = self.manifest[:self.manifest.index('  <DatabaseBuild Build="2320">')] + \
            "</DatabaseVersion>\n</DatabaseUpgrades>\n"
        self.write(os.path.join(self.root, "partial.xml"), partial)
        raised = run([UPGRADER, "/Console", "/Autorun", source, "/Build:2310",
                      "/UpgradePath:" + os.path.join(self.root, "partial.xml")], env=env)
        self.assertEqual(raised.returncode, 0, raised.stderr)
        holder.type("1\r")
        self.assertTrue(holder.wait_for("The database was changed after the upgrade plan was read"), holder.output)
        self.assertTrue(holder.wait_for("Press Enter"), holder.output)
        return holder

    def test_the_playbook_upgrades_the_fleet_and_fails_the_databases_it_could_not(self):
        held_message = "Database 'Quillex' is already open and can only have one user at a time."
        holder = self.hold(HELD)
        fine = [h for h in self.HOSTS if h not in (FAILING, HELD)]

        status, reports, failed, messages, stats = self.playbook()
        self.assertNotEqual(status, 0)
        self.assertEqual(sorted(reports), self.HOSTS)
        self.assertEqual(failed, {FAILING, HELD})
        self.expect(reports, "upgraded", fine)
        for host in fine:
            self.assertEqual(reports[host]["detail"], "from build 2300 to 2400")
            self.assertTrue(stats[host]["changed"], host)
            self.assertEqual(self.query(host, VERSION_QUERY + "; SELECT COUNT(*) AS [unnumbered] FROM [Client] WHERE [nClientNo] IS NULL"),
                             "Version\tnBuild\n24.0\t2400\n\nunnumbered\n0\n", host)
        self.expect(reports, "failed", [FAILING])
        self.assertEqual(reports[FAILING]["failedStatement"],
                         "ALTER TABLE [Client] ADD [strTaxReference] nvarchar(20) NULL")
        self.assertEqual(self.query(FAILING, VERSION_QUERY), "Version\tnBuild\n23.0\t2300\n")
        self.assertIn("failed (at statement 1 of ", messages[FAILING])
        self.expect(reports, "error", [HELD])
        self.assertIn(held_message, reports[HELD]["errorText"])
        self.assertIn(held_message, messages[HELD])
        before = {h: self.state(h) for h in self.HOSTS if h != HELD}

        status, reports, failed, messages, stats = self.playbook()
        self.assertNotEqual(status, 0)
        self.assertEqual(failed, {FAILING, HELD})
        self.expect(reports, "nothing-to-do", fine)
        for host in fine:
            self.assertFalse(stats[host]["changed"], host)
        self.expect(reports, "refused-previous-failure", [FAILING])
        self.assertIn("refused-previous-failure", messages[FAILING])
        self.expect(reports, "error", [HELD])
        self.assertIn(held_message, reports[HELD]["errorText"])
        self.assertEqual({h: self.state(h) for h in before}, before)

        # The holder goes away without a change: the next run upgrades the database.
        holder.type("\r")
        self.assertEqual(holder.wait(), 1, holder.output)
        status, reports, failed, _, _ = self.playbook("--limit", HELD)
        self.assertEqual(status, 0)
        self.assertEqual(failed, set())
        self.expect(reports, "upgraded", [HELD])
        self.assertEqual(reports[HELD]["detail"], "from build 2310 to 2400")
        self.assertEqual(self.query(HELD, VERSION_QUERY), "Version\tnBuild\n24.0\t2400\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + [arg for arg in sys.argv[1:] if "=" not in arg])
