#include "run/PasswordMask.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "interfaces/apputil/apputil.h"
#include "platform/win32/SecretWipe.h"
#include "run/CDatabaseUpgraderDlg.h"

namespace {

// The shortest piece of a password that gives it away; shorter ones are everyday text.
constexpr std::size_t kShortestPiece = 4;

void DropEmpty(std::vector<CString>& secrets) {
    std::erase_if(secrets, [](const CString& secret) { return secret.IsEmpty(); });
}

void HideOccurrences(std::string_view text, std::string_view secret, std::vector<bool>& hidden) {
    for (std::size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1))
        std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(at),
                  hidden.begin() + static_cast<std::ptrdiff_t>(at + secret.size()), true);
}

// Whether value holds kShortestPiece or more consecutive characters of password: it does
// exactly when one of its windows of that length lies in the password.
bool HoldsPieceOf(std::string_view value, std::string_view password) {
    if (password.size() < kShortestPiece) return false;
    for (std::size_t at = 0; at + kShortestPiece <= value.size(); ++at)
        if (password.find(value.substr(at, kShortestPiece)) != std::string_view::npos) return true;
    return false;
}

// Calls f(first, end, value) for each quoted value of text: [first, end) lies between its
// apostrophes (a value left open runs to the end of the text), value is its text with each
// doubled apostrophe made single.
template <typename F>
void ForEachQuotedValue(std::string_view text, F f) {
    std::size_t i = 0;
    while ((i = text.find('\'', i)) != std::string_view::npos) {
        const std::size_t first = ++i;
        std::string unquoted;
        dbu::ScopedWipe wipe(unquoted);
        while (i < text.size()) {
            if (text[i] == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    unquoted += '\'';
                    i += 2;
                    continue;
                }
                break;
            }
            unquoted += text[i++];
        }
        f(first, i, std::string_view(unquoted));
        ++i;  // past the closing apostrophe
    }
}

}  // namespace

PasswordMask::PasswordMask(std::vector<CString> passwords, std::vector<CString> otherSecrets)
    : m_passwords(std::move(passwords)), m_otherSecrets(std::move(otherSecrets)) {
    DropEmpty(m_passwords);
    DropEmpty(m_otherSecrets);
}

PasswordMask::~PasswordMask() {
    for (CString& secret : m_passwords) dbu::WipeString(secret);
    for (CString& secret : m_otherSecrets) dbu::WipeString(secret);
}

PasswordMask PasswordMask::FromDataSource() {
    try {
        apputil::CDataSourceXML& config = apputil::CDataSourceXML::Instance("");
        return PasswordMask(
            {config.GetStandardUserPassword(), config.GetAdminUserPassword(), config.GetDataMiningUserPassword()},
            {config.GetDefaultAppUserPassword(), config.GetDefaultAppUserHash()});
    } catch (apputil::Exception* e) {
        // A configuration that cannot be read put no password into any statement either.
        e->Delete();
        return PasswordMask({});
    }
}

CString PasswordMask::Apply(CString text) const {
    const std::string_view view(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    std::vector<bool> hidden(view.size(), false);
    for (const CString& secret : m_passwords) HideOccurrences(view, secret.str(), hidden);
    for (const CString& secret : m_otherSecrets) HideOccurrences(view, secret.str(), hidden);
    ForEachQuotedValue(view, [&](std::size_t first, std::size_t end, std::string_view unquoted) {
        const std::string_view raw = view.substr(first, end - first);
        for (const CString& password : m_passwords) {
            if (HoldsPieceOf(unquoted, password.str()) || HoldsPieceOf(raw, password.str())) {
                std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(first),
                          hidden.begin() + static_cast<std::ptrdiff_t>(end), true);
                return;
            }
        }
    });
    if (std::find(hidden.begin(), hidden.end(), true) == hidden.end()) return text;

    std::string masked;
    for (std::size_t i = 0; i < view.size();) {
        if (!hidden[i]) {
            masked += view[i++];
            continue;
        }
        masked += CDatabaseUpgraderDlg::kPasswordMask;
        while (i < view.size() && hidden[i]) ++i;
    }
    dbu::WipeString(text);
    return CString(std::move(masked));
}
