// The key Report: every run, in every mode, leaves one JSON document of what it did, private
// to its owner, valid against the schema in the repository, and free of passwords.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/E2eFixture.h"

namespace {

using namespace e2e;
using nlohmann::json;

// Each test runs the upgrader with the key and reads back the file it left; the expected values
// stand in the test and the shape is checked against the schema.
class Report : public UpgraderFixture {
protected:
    fs::path ReportFile() const { return m_root / "reports" / "run.json"; }

    // The run with the key, and the document it left (not an object when none).
    json RunWithReport(const std::string& environment, const std::string& arguments, Outcome& run) {
        // The folder is made here because the upgrader reports an error when it is missing, as the
        // last test shows.
        fs::create_directories(ReportFile().parent_path());
        // The environment text stands directly before the command, so it is either empty or an
        // assignment ending in a space.
        run = RunCommand(environment + UpgraderCommand(arguments + " /Report:" + Quote(ReportFile().string())) +
                         " </dev/null");
        std::ifstream file(ReportFile());
        if (!file) return nullptr;
        // With exceptions off, broken JSON gives a discarded value. Like the null for a missing
        // file it is not an object, so one is_object check covers both.
        return json::parse(file, nullptr, false);
    }

    // Checked by a validator we did not write.
    static Outcome Validate(const fs::path& document) {
        // A document that does not match raises an exception in Python, which gives a non-zero
        // exit code and puts the reason in the output.
        return RunCommand(
            "python3 -c 'import json, sys, jsonschema; "
            "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))' " +
            Quote(document.string()) + " " + Quote(DBU_REPORT_SCHEMA));
    }
};

// One table row for each way a run can end here, all passing through the same checks; the flags in
// the row choose the checks that differ.
TEST_F(Report, EachEndingIsReportedValidAndWithoutPasswords) {
    struct Case {
        const char* what;
        std::string manifest;  // empty: the demo's
        std::string environment;
        std::string arguments;
        int exitCode;
        const char* mode;
        const char* outcome;
        json before;
        json after;
        bool statementFailed;
        const char* errorStart;  // null: no error text
    };
    // The table does not exist, so the only SQL of this manifest fails. The macro in its trailing
    // comment stands for a password and must come out masked in the report.
    const std::string failing =
        "<DatabaseUpgrades><DatabaseVersion Version=\"24.0\"><DatabaseBuild Build=\"2300\"/>"
        "<DatabaseBuild Build=\"2310\"><SQL>ALTER TABLE [Missing] ADD [x] int -- $OrvaneAdminPwd$</SQL>"
        "</DatabaseBuild></DatabaseVersion></DatabaseUpgrades>";
    const json start = {{"version", "23.0"}, {"build", 2300}};
    // Expected where the run reports no version of the database: both members are present but
    // null.
    const json unknown = {{"version", nullptr}, {"build", nullptr}};
    const Case cases[] = {
        {"upgraded",
         "",
         "",
         "/Autorun",
         0,
         "upgrade",
         "upgraded",
         start,
         {{"version", "24.0"}, {"build", 2400}},
         false,
         nullptr},
        {"failed", failing, "", "/Autorun", 1, "upgrade", "failed", start, start, true,
         "Invalid object name 'Missing'."},
        {"refused before anything", "", "", "/Autorun /Build:-1", 1, "upgrade", "error", unknown, unknown, false,
         "The key Build gives a build below 1"},
        {"nobody to type the generation password", "", "", "/GenerateScript", 1, "generate-script", "stopped", unknown,
         unknown, false, nullptr},
        {"security created", "", "DBUPGRADER_SQLPWD=" + std::string(kPassword) + " ",
         "/CreateSecurity /SQLLogin:QuillexAdmin", 0, "create-security", "security-created", unknown, unknown, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already called SetUp once, so that folder is removed before a new one
        // is made. Each case thus starts at build 2300 with no report from the case before.
        TearDown();
        SetUp();
        // Must follow SetUp, which writes the demo's manifest to the same place.
        if (!c.manifest.empty()) WriteManifest(c.manifest);
        Outcome run;
        const json report = RunWithReport(c.environment, c.arguments, run);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // Fatal, because the lookups below need an object.
        ASSERT_TRUE(report.is_object()) << run.output;

        Outcome valid = Validate(ReportFile());
        EXPECT_EQ(valid.exitCode, 0) << valid.output;
        struct stat info {};
        ASSERT_EQ(::stat(ReportFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        EXPECT_EQ(report["mode"], c.mode);
        EXPECT_EQ(report["outcome"], c.outcome);
        EXPECT_EQ(report["dataSource"], "Quillex");
        EXPECT_EQ(report["database"], "Quillex");
        EXPECT_EQ(report["before"], c.before);
        EXPECT_EQ(report["after"], c.after);
        const json& statements = report["statements"];
        // One side has to be a std::string; comparing two char pointers would compare addresses,
        // not text.
        if (c.outcome == std::string("upgraded")) {
            EXPECT_GT(statements["planned"].get<int>(), 1);
            EXPECT_EQ(statements["run"], statements["planned"]);
        }
        if (c.statementFailed) {
            // The first statement is the one that failed, so the count of statements run stays at
            // 0.
            EXPECT_EQ(statements["run"], 0);
            EXPECT_EQ(report["failedStatement"], "ALTER TABLE [Missing] ADD [x] int -- ********");
        } else {
            EXPECT_TRUE(report["failedStatement"].is_null());
        }
        if (c.errorStart != nullptr) {
            ASSERT_TRUE(report["errorText"].is_string());
            EXPECT_EQ(report["errorText"].get<std::string>().rfind(c.errorStart, 0), 0u) << report["errorText"];
        } else {
            EXPECT_TRUE(report["errorText"].is_null()) << report["errorText"];
        }
        // Searches the whole document as text, so a password in a field not checked above is found
        // as well.
        EXPECT_EQ(report.dump().find(kPassword), std::string::npos);
    }
}

// The folder "missing" is never created, so opening the report fails. The upgrade itself has been
// done by then, yet the exit code is 1.
TEST_F(Report, AReportThatCannotBeWrittenIsAnError) {
    Outcome run = Upgrader("/Autorun /Report:" + Quote((m_root / "missing" / "run.json").string()));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("The report could not be written to '" + (m_root / "missing" / "run.json").string() +
                              "': No such file or directory."),
              std::string::npos)
        << run.output;
    // The run itself still says what it did.
    EXPECT_NE(run.output.find("\nOutcome: upgraded (from build 2300 to 2400)"), std::string::npos) << run.output;
}

}  // namespace
