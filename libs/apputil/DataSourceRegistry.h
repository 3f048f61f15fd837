#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "libs/apputil/DataSourceFile.h"

namespace apputil {

// The data sources of one process: the file is read and checked at the first request
// (its failure is kept and told again at every later one), each configuration object is
// built once and never replaced, so a reference stays valid as long as the registry.
// Safe to call from several threads.
class DataSourceRegistry {
public:
    using Loader = std::function<DataSourceCatalog()>;
    explicit DataSourceRegistry(Loader loader);

    // The first call fixes what the empty name stands for from then on: its own name, or
    // the default data source when that name is empty too.
    CDataSourceXML& Instance(std::string_view name);

    // The same lookup without fixing anything: for connection details, which may be asked
    // for before start-up has named its data source.
    CDataSourceXML& Resolve(std::string_view name);

    // The process's registry, over the configuration file in its usual places.
    static DataSourceRegistry& Process();

private:
    const DataSourceCatalog& Catalog();
    CDataSourceXML& Lookup(std::string_view name);

    std::mutex m_mutex;
    Loader m_loader;
    std::optional<DataSourceCatalog> m_catalog;
    std::optional<std::string> m_loadError;
    std::optional<std::string> m_startupName;
    std::map<std::string, std::unique_ptr<CDataSourceXML>, CaseInsensitiveLess> m_instances;
};

}  // namespace apputil
