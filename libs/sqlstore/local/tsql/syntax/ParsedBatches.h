#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/sqlstore/local/tsql/syntax/Ast.h"
#include "libs/sqlstore/local/tsql/syntax/Parser.h"

namespace sqlstore::local::tsql {

// A batch's statements as the parser made them from its text.
struct ParsedBatch {
    std::vector<StmtPtr> statements;
    int parameterCount = 0;  // its '?' markers
};

// The batches a session sent last, parsed, by their text and the options the parser reads:
// a batch sent again skips the tokenizer and the parser. The parser reads nothing else (no
// catalog, no current database: names resolve when the statements run), so a kept tree is
// what parsing the text again would make. Kept trees are shared and const; running them
// never changes them. A text that does not parse is not kept: it fails again, in the same
// words. Only a client's batch is kept, parsed at no depth and shallow: for a deep one the
// nesting limit and the stack's end decide each time, as they did.
class ParsedBatches {
public:
    static constexpr std::size_t kCapacity = 16;
    static constexpr std::size_t kMaxText = 4096;
    static constexpr int kMaxLevels = 32;

    // The kept tree of the text under the options, or the text parsed now (kept when it may be).
    std::shared_ptr<const ParsedBatch> Parse(std::string_view text, const ParseOptions& options);

private:
    struct Entry {
        std::string text;
        ParseOptions options;
        std::shared_ptr<const ParsedBatch> batch;
    };
    void Keep(std::string_view text, const ParseOptions& options, std::shared_ptr<const ParsedBatch> batch);

    std::list<Entry> m_entries;  // the most recent first
};

}  // namespace sqlstore::local::tsql
