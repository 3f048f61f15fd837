#pragma once

#include <filesystem>
#include <set>

#include "interfaces/apputil/apputil.h"
#include "platform/afx/CStringArray.h"

// The data source of the benchmark's runs: a local server in a temporary folder of its own,
// reached with the OS account's login (no password to check at each connection), and the
// configuration, data and manifest folders an upgrade reads. For each number of clients the
// demo's product database at build 2300 (the product schema, the demo's rows, and the
// clients added) is made once and copied afresh before every run.
class DemoServers {
public:
    static constexpr unsigned kDatabaseBuild = 2300;

    DemoServers();
    ~DemoServers();
    DemoServers(const DemoServers&) = delete;
    DemoServers& operator=(const DemoServers&) = delete;

    // The run's server becomes a fresh copy of the database with that many clients added.
    void Restore(int clients);
    static apputil::CConnectionDetails Details();
    // The upgrade from build 2300 as the program's manifest reader makes it: the demo
    // manifest's steps, then the embedded scripts.
    CStringArray UpgradeList() const;

private:
    std::filesystem::path Live() const { return m_root / "server"; }
    std::filesystem::path Pristine(int clients) const;
    void Make(int clients);

    std::filesystem::path m_root;
    std::set<int> m_made;
};
