/*
 * Looks the text up in a list of at most kCapacity parsed trees ordered by last use and, on a
 * miss, parses it and keeps the tree if the parse nested no deeper than kMaxLevels.
 */
#include "libs/sqlstore/local/tsql/syntax/ParsedBatches.h"

#include <utility>

#include "libs/sqlstore/local/tsql/syntax/Nesting.h"

namespace sqlstore::local::tsql {

std::shared_ptr<const ParsedBatch> ParsedBatches::Parse(std::string_view text, const ParseOptions& options) {
    const bool keepable = NestingDepth() == 0 && text.size() <= kMaxText;
    if (keepable) {
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->options == options && entry->text == text) {
                m_entries.splice(m_entries.begin(), m_entries, entry);
                return entry->batch;
            }
        }
    }
    // Made before the Parser, so it sees the levels the parse takes. An exception from ParseBatch
    // leaves before Keep runs.
    const NestingPeak peak;
    Parser parser(text, options);
    auto batch = std::make_shared<ParsedBatch>();
    batch->statements = parser.ParseBatch();
    batch->parameterCount = parser.ParameterCount();
    if (keepable && peak.Levels() <= kMaxLevels) Keep(text, options, batch);
    return batch;
}

void ParsedBatches::Keep(std::string_view text, const ParseOptions& options, std::shared_ptr<const ParsedBatch> batch) {
    // The last entry is the one unused for longest.
    if (m_entries.size() >= kCapacity) m_entries.pop_back();
    m_entries.push_front(Entry{std::string(text), options, std::move(batch)});
}

}  // namespace sqlstore::local::tsql
