#include "tools/localserver/StatementMask.h"

#include <vector>

#include "libs/sqlstore/engine/Engine.h"
#include "libs/sqlstore/local/tsql/syntax/Tokenizer.h"
#include "platform/win32/SecretWipe.h"
#include "run/PasswordMask.h"

namespace dbu::localserver {

std::string MaskStatementPasswords(const std::string& text) {
    std::vector<sqlstore::local::tsql::Token> tokens;
    try {
        tokens = sqlstore::local::tsql::Tokenize(text);
    } catch (const sqlstore::engine::EngineError&) {
        return "(a batch that does not tokenize; not shown, it may hold a password)";
    }
    std::vector<CString> passwords;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i)
        if ((tokens[i].isWord("PASSWORD") || tokens[i].isWord("OLD_PASSWORD")) && tokens[i + 1].isSymbol("=") &&
            tokens[i + 2].is(sqlstore::local::tsql::TokenKind::String) && !tokens[i + 2].value.empty())
            passwords.emplace_back(tokens[i + 2].value.c_str());
    for (auto& token : tokens) WipeString(token.value);
    if (passwords.empty()) return text;
    const PasswordMask mask(std::move(passwords));
    const CString masked = mask.Apply(CString(text.c_str()));
    return std::string(masked.GetString(), static_cast<std::size_t>(masked.GetLength()));
}

}  // namespace dbu::localserver
