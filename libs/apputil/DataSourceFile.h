#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/apputil/CaseInsensitive.h"
#include "libs/apputil/DataSourceSettings.h"

namespace apputil {

// Every data source of one configuration file, checked.
struct DataSourceCatalog {
    std::string path;
    std::string defaultName;
    std::map<std::string, std::shared_ptr<const DataSourceSettings>, CaseInsensitiveLess> sources;
};

// The places of the configuration file, in the order they are tried:
// $XDG_CONFIG_HOME/Orvane/DataSources.xml (default ~/.config), then /etc/Orvane/DataSources.xml.
std::vector<std::string> GetDataSourceFileCandidates();

// Reads and checks one configuration file. Throws Exception* naming the file, the line and
// what is wrong; a file that holds a password and can be read by group or others is refused.
// No message quotes a password.
DataSourceCatalog ReadDataSourceFile(const std::string& path);

// Reads the first candidate that exists; Exception* when none does.
DataSourceCatalog ReadDataSourceFile(const std::vector<std::string>& candidates);

}  // namespace apputil
