#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libs/apputil/DataSourceRegistry.h"
#include "tests/apputil/ThrownMessage.h"

namespace {

using apputil::DataSourceCatalog;
using apputil::DataSourceRegistry;
using Settings = apputil::DataSourceSettings;

std::shared_ptr<const Settings> Source(const char* name, const char* database) {
    auto s = std::make_shared<Settings>();
    s->name = name;
    s->engine = "local";
    s->database = database;
    return s;
}

// Counts how often the registry reads its file.
struct CountingLoader {
    std::atomic<int>* calls;
    DataSourceCatalog operator()() const {
        ++*calls;
        DataSourceCatalog catalog;
        catalog.path = "/cfg/Orvane/DataSources.xml";
        catalog.defaultName = "Quillex";
        catalog.sources.emplace("Quillex", Source("Quillex", "QuillexDb"));
        catalog.sources.emplace("Live", Source("Live", "LiveDb"));
        return catalog;
    }
};

using dbutest::ThrownMessage;

TEST(DataSourceRegistry, StartUpsNameHoldsForTheEmptyName) {
    std::atomic<int> calls{0};
    DataSourceRegistry registry(CountingLoader{&calls});
    apputil::CDataSourceXML& live = registry.Instance("Live");
    EXPECT_STREQ(live.GetDatabase(), "LiveDb");
    EXPECT_EQ(&registry.Instance(""), &live);
    EXPECT_EQ(&registry.Instance("LIVE"), &live);  // one object per data source, whatever the case
    EXPECT_STREQ(registry.Instance("Quillex").GetDatabase(), "QuillexDb");
    EXPECT_EQ(&registry.Instance(""), &live);  // a later named call does not move it
    EXPECT_EQ(calls.load(), 1);
}

TEST(DataSourceRegistry, WithNoEarlierCallTheEmptyNameIsTheDefault) {
    std::atomic<int> calls{0};
    DataSourceRegistry registry(CountingLoader{&calls});
    EXPECT_STREQ(registry.Instance("").GetDatabase(), "QuillexDb");
    EXPECT_STREQ(registry.Instance("Live").GetDatabase(), "LiveDb");
    EXPECT_STREQ(registry.Instance("").GetDatabase(), "QuillexDb");
}

TEST(DataSourceRegistry, ResolveFixesNothing) {
    std::atomic<int> calls{0};
    DataSourceRegistry registry(CountingLoader{&calls});
    EXPECT_STREQ(registry.Resolve("").GetDatabase(), "QuillexDb");
    EXPECT_STREQ(registry.Resolve("Live").GetDatabase(), "LiveDb");
    EXPECT_STREQ(registry.Instance("Live").GetDatabase(), "LiveDb");
    EXPECT_STREQ(registry.Resolve("").GetDatabase(), "LiveDb");  // start-up's name, once given
}

TEST(DataSourceRegistry, AnUnknownNameIsAnErrorAndFixesNothing) {
    std::atomic<int> calls{0};
    DataSourceRegistry registry(CountingLoader{&calls});
    EXPECT_EQ(
        ThrownMessage([&] { registry.Instance("Nowhere"); }),
        "The data source \"Nowhere\" is not defined in the data-source configuration /cfg/Orvane/DataSources.xml.");
    EXPECT_NE(ThrownMessage([&] { registry.Instance(" Live "); }).find("\" Live \" is not defined"), std::string::npos);
    EXPECT_STREQ(registry.Instance("").GetDatabase(), "QuillexDb");
}

TEST(DataSourceRegistry, AFailedReadIsToldAgainWithoutReadingAgain) {
    int calls = 0;
    DataSourceRegistry registry([&]() -> DataSourceCatalog {
        ++calls;
        throw new apputil::Exception("Error in the data-source configuration f at line 2: the XML is malformed.");
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ThrownMessage([&] { registry.Instance(""); }),
                  "Error in the data-source configuration f at line 2: the XML is malformed.");
    EXPECT_EQ(calls, 1);
}

TEST(DataSourceRegistry, ThreadsShareOneReadAndOneObject) {
    std::atomic<int> calls{0};
    DataSourceRegistry registry(CountingLoader{&calls});
    std::vector<apputil::CDataSourceXML*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &registry.Instance(i % 2 ? "Live" : "live"); });
    for (std::thread& t : threads) t.join();
    for (apputil::CDataSourceXML* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
