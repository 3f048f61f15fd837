#pragma once

#include <string>
#include <vector>

#include "tools/schemagen/SchemaModel.h"

// What one bulk-load procedure returns: its data sets in order, each with the label of the
// one-row set before it and the condition that keeps its rows to the entity asked for.
namespace dbu::schemagen {

inline constexpr const char* kTraversedFlag = "#NO_SET_BULK_TRAVERSED#";

struct LabelLink {
    std::vector<std::string> columns;  // in the set's table
    std::string parentLabel;
};

struct PlannedSet {
    const Table* table = nullptr;
    bool traversed = false;        // rows of a table loaded above
    std::vector<LabelLink> links;  // empty: a bare table name
    std::string query;             // the SELECT of the data set

    std::string Label() const;
};

// Resolves the sets of a procedure; a SchemaError when one cannot be restricted, names a
// link that does not exist, or the count differs from the stated one.
std::vector<PlannedSet> PlanProcedure(const Schema& schema, const Procedure& procedure);

}  // namespace dbu::schemagen
