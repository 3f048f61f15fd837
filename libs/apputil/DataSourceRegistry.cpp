#include "libs/apputil/DataSourceRegistry.h"

#include "libs/apputil/DataSourceSettings.h"

namespace apputil {

DataSourceRegistry::DataSourceRegistry(Loader loader) : m_loader(std::move(loader)) {}

DataSourceRegistry& DataSourceRegistry::Process() {
    // Never destroyed: references handed out stay valid to the very end of the process,
    // a worker thread's included.
    static DataSourceRegistry* registry =
        new DataSourceRegistry([] { return ReadDataSourceFile(GetDataSourceFileCandidates()); });
    return *registry;
}

const DataSourceCatalog& DataSourceRegistry::Catalog() {
    if (!m_catalog && !m_loadError) {
        try {
            m_catalog = m_loader();
        } catch (Exception* e) {
            m_loadError = e->GetMessage().str();
            e->Delete();
        }
    }
    if (m_loadError) throw new Exception(m_loadError->c_str());
    return *m_catalog;
}

CDataSourceXML& DataSourceRegistry::Lookup(std::string_view name) {
    const DataSourceCatalog& catalog = Catalog();
    std::string_view wanted = !name.empty()   ? name
                              : m_startupName ? std::string_view(*m_startupName)
                                              : std::string_view(catalog.defaultName);
    auto existing = m_instances.find(wanted);
    if (existing != m_instances.end()) return *existing->second;

    auto found = catalog.sources.find(wanted);
    if (found == catalog.sources.end()) {
        CString message;
        message.Format("The data source \"%s\" is not defined in the data-source configuration %s.",
                       std::string(wanted), catalog.path);
        throw new Exception(message);
    }
    auto instance = DataSourceAccess::Create(found->second);
    CDataSourceXML& result = *instance;
    m_instances.emplace(found->first, std::move(instance));
    return result;
}

CDataSourceXML& DataSourceRegistry::Instance(std::string_view name) {
    std::lock_guard lock(m_mutex);
    CDataSourceXML& instance = Lookup(name);
    if (!m_startupName) m_startupName = DataSourceAccess::Settings(instance).name;
    return instance;
}

CDataSourceXML& DataSourceRegistry::Resolve(std::string_view name) {
    std::lock_guard lock(m_mutex);
    return Lookup(name);
}

}  // namespace apputil
