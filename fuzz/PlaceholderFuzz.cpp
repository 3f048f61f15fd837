// Placeholder expansion on arbitrary texts and database names, over a fixed data-source
// configuration whose values hold later placeholders of the table. Input: one byte of
// flags (bit 0: build-script generation), the database name up to the first line end, the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "plan/CUpgradePlanBase.h"
#include "plan/PlaceholderValue.h"

namespace {

// Splits each input into a mode, a database name and a text, expands the text, and predicts from
// the first two whether expansion may refuse. The name is first put to IsAllowedPlaceholderValue,
// whose answer is compared with a separate check here and then used to explain a refusal. Errors
// are also searched for the configured secrets.
class PlanApp : public CUpgradePlanBase {};

// Secrets that no message may quote.
constexpr const char* kSecrets[] = {"Adm1nSecret", "Std!Pw-Q", "Mine-Pw-7", "01B61451588FBF898E73BC5A53",
                                    "A1A2A3A4A5A6A7A8A9AAABACAD"};

// The passwords and the hash are listed again in kSecrets, and the two have to change together, or
// the message check searches for texts that are no longer configured.
constexpr const char* kConfiguration =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<DataSources default=\"Quillex\">\n"
    "  <DataSource name=\"Quillex\" engine=\"local\">\n"
    "    <Server folder=\"LocalServer\"/>\n"
    "    <Database>Quillex</Database>\n"
    "    <AdminUser name=\"QuillexAdmin\" password=\"Adm1nSecret\"/>\n"
    "    <StandardUser name=\"User$OrvaneDMUser$\" password=\"Std!Pw-Q\"/>\n"
    "    <DataMiningUser name=\"Miner$SQLAdmin$\" password=\"Mine-Pw-7\"/>\n"
    "    <SQLAdmin name=\"sa\"/>\n"
    "    <DefaultAppUser password=\"01B61451588FBF898E73BC5A53\" hash=\"A1A2A3A4A5A6A7A8A9AAABACAD\" salt=\"-7\"/>\n"
    "  </DataSource>\n"
    "</DataSources>\n";

// A single brace passes and a pair does not: "a{b" gives false, "a{{b" gives true at the second
// brace. Bytes from 0x80 up are not judged; the unsigned cast keeps them from comparing as
// negative and so as control characters.
bool HoldsForbiddenAscii(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x20 || byte == 0x7F || value[i] == '\'' || value[i] == '"' || value[i] == '[' || value[i] == ']' ||
            value[i] == '\\' || (value[i] == '{' && i > 0 && value[i - 1] == '{'))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InstallDataSourceConfiguration(kConfiguration);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzzsupport::AsText(data, size);
    fuzzsupport::CurrentInput() = input;
    if (input.empty()) return 0;
    const bool generate = (input[0] & 1) != 0;
    std::string_view rest = input.substr(1);
    // Without a line end the whole rest is the name and the text is empty. A carriage return
    // before the line end stays in the name, which makes it a forbidden one.
    const std::size_t lineEnd = rest.find('\n');
    const std::string_view name = rest.substr(0, lineEnd);
    const std::string_view text = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);

    const bool allowed = IsAllowedPlaceholderValue(CString(name));
    // Checked one way only: a name this helper finds nothing in may still be refused by the
    // program's own rule.
    if (HoldsForbiddenAscii(name))
        fuzzsupport::Require(!allowed, "a database name with a forbidden character is allowed");

    PlanApp app;
    app.m_bGenerateScript = generate;
    app.m_strDatabaseName = CString(name);
    CString expanded{std::string(text)};
    bool refused = false;
    fuzzsupport::ExpectOnlyProgramErrors([&] { app.ExpandPlaceholders(expanded); },
                                         [&](const std::string& message) {
                                             refused = true;
                                             for (const char* secret : kSecrets)
                                                 fuzzsupport::Require(message.find(secret) == std::string::npos,
                                                                      "a message quotes a secret: " + message);
                                         });
    // Only run mode with "$database" in the text depends on the name. With the name "a'b" and the
    // text "USE $database", run mode must refuse and generation must not; any other refusal, or a
    // missing one, is a finding.
    const bool asksForName = !generate && text.find("$database") != std::string_view::npos;
    fuzzsupport::Require(refused == (asksForName && !allowed), "a refusal that the database name does not explain");
    // Only a text with no dollar sign has a known result, itself; for others the expansion is not
    // compared.
    if (!refused && text.find('$') == std::string_view::npos)
        fuzzsupport::Require(expanded.str() == text, "a text without placeholders was changed");
    return 0;
}
