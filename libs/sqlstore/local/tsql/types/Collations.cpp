/*
 * Maps COLLATE names to the comparisons SQLite can run. CollationOf splits a name into words and
 * picks one of three collations or throws, and SqliteCollation gives the name to write into
 * SQLite's statement. RegisterCollations ties the two names defined here to callbacks that wrap
 * CompareCaseSensitive and CompareBinary; the case-insensitive name comes from the server code and
 * is not registered here. SQLite keeps collations per connection, so registration has to come
 * before a handle runs a statement that names them.
 */
#include "libs/sqlstore/local/tsql/types/Collations.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/errors/StatementErrors.h"
#include "libs/sqlstore/local/server/CaseFolding.h"
#include "libs/sqlstore/local/server/Collation.h"
#include "libs/sqlstore/local/tsql/types/TextCase.h"

namespace sqlstore::local::tsql {

namespace {

constexpr const char* kCaseSensitive = "tsql_cs";
constexpr const char* kBinary = "tsql_bin";

// Drops blanks only, not tabs or line ends. The result is a view into the caller's text.
std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Splitting into whole words keeps CollationOf from finding 'CS' or 'AS' inside a longer word:
// 'Latin1_General_CS_AS' gives LATIN1, GENERAL, CS and AS.
std::vector<std::string> Words(const std::string& name) {
    std::vector<std::string> words;
    std::string current;
    for (char ch : name) {
        if (ch == '_') {
            words.push_back(Upper(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    words.push_back(Upper(current));
    return words;
}

// SQLite passes a length with the text and does not promise a closing zero, so the length must be
// used.
std::string_view View(int length, const void* text) {
    return std::string_view(static_cast<const char*>(text), static_cast<std::size_t>(length));
}

int CaseSensitiveCallback(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return CompareCaseSensitive(View(lengthA, a), View(lengthB, b));
}

int BinaryCallback(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return CompareBinary(View(lengthA, a), View(lengthB, b));
}

}  // namespace

Collation CollationOf(const std::string& name) {
    const std::vector<std::string> words = Words(name);
    const auto has = [&](const char* word) { return std::find(words.begin(), words.end(), word) != words.end(); };
    const bool binary = has("BIN") || has("BIN2");
    const bool sensitive = has("CS");
    const bool insensitive = has("CI");
    const bool accents = has("AS");
    // A name must say how it treats case or be binary, and one that speaks of case must also speak
    // of accents. Failing either makes the name invalid, as opposed to unsupported.
    if (!binary && !sensitive && !insensitive) throw errors::InvalidCollation(name);
    if ((sensitive || insensitive) && !has("AS") && !has("AI")) throw errors::InvalidCollation(name);
    // Latin1 and code page 1252 only: other alphabets have case rules of their own
    const std::string upper = Upper(name);
    // The underscore that ends each prefix matters: without it, 'CP1' would also accept names such
    // as CP1250.
    const bool latin = upper.rfind("LATIN1_GENERAL_", 0) == 0 || upper.rfind("SQL_LATIN1_GENERAL_CP1_", 0) == 0 ||
                       upper.rfind("SQL_LATIN1_GENERAL_CP1252_", 0) == 0;
    // Latin1_General_CI_AI is well formed and passes the checks above, but is refused here because
    // it ignores accents.
    if (!latin || (!binary && !accents)) throw errors::NotSupported("COLLATE " + name);
    if (binary) return Collation::Binary;
    return sensitive ? Collation::CaseSensitive : Collation::CaseInsensitive;
}

std::string SqliteCollation(Collation collation) {
    switch (collation) {
        case Collation::CaseSensitive:
            return kCaseSensitive;
        case Collation::Binary:
            return kBinary;
        case Collation::CaseInsensitive:
            break;
    }
    return std::string(server::kCollation);
}

int CompareBinary(std::string_view a, std::string_view b) {
    a = TrimRight(a);
    b = TrimRight(b);
    // UTF-8 bytes in order are code points in order
    const int order = a.compare(b);
    // compare may return a number of any size; callers get just -1, 0 or 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int CompareCaseSensitive(std::string_view a, std::string_view b) {
    a = TrimRight(a);
    b = TrimRight(b);
    std::size_t i = 0;
    std::size_t j = 0;
    // Remembers the first difference in case, which counts only when the texts are otherwise
    // equal.
    int tie = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = server::NextCharacter(a, i);
        const char32_t y = server::NextCharacter(b, j);
        const char32_t foldedX = server::FoldedCase(x);
        const char32_t foldedY = server::FoldedCase(y);
        if (foldedX != foldedY) return foldedX < foldedY ? -1 : 1;
        if (tie == 0 && x != y) tie = x == foldedX ? -1 : 1;  // the lower-case one first
    }
    // A text that is the beginning of the other comes first, whatever the case: 'A' sorts before
    // 'ab' although the tie alone would put it after.
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return tie;
}

void RegisterCollations(sqlite3* db) {
    if (sqlite3_create_collation_v2(db, kCaseSensitive, SQLITE_UTF8, nullptr, CaseSensitiveCallback, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_collation_v2(db, kBinary, SQLITE_UTF8, nullptr, BinaryCallback, nullptr) != SQLITE_OK)
        throw errors::CollationsNotRegistered();
}

}  // namespace sqlstore::local::tsql
