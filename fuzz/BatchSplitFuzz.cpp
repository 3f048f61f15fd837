// The batch splitter against a plain byte-by-byte reading of its rule: a GO outside quotes
// with no letter on either side ends a batch; a doubled quote character stays inside.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "plan/SplitScriptBatches.h"

namespace {

bool IsLetter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

std::vector<std::string> Reference(std::string_view text) {
    std::vector<std::string> batches;
    std::size_t batch = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '\'' || ch == '"') {
            std::size_t at = i + 1;
            for (;;) {
                at = text.find(ch, at);
                if (at == std::string_view::npos) {
                    i = text.size();
                    break;
                }
                if (at + 1 < text.size() && text[at + 1] == ch) {
                    at += 2;
                    continue;
                }
                i = at + 1;
                break;
            }
            continue;
        }
        const bool go = (ch == 'G' || ch == 'g') && i + 1 < text.size() && (text[i + 1] == 'O' || text[i + 1] == 'o');
        if (go && !(i > 0 && IsLetter(text[i - 1])) && !(i + 2 < text.size() && IsLetter(text[i + 2]))) {
            batches.emplace_back(text.substr(batch, i - batch));
            i += 2;
            batch = i;
            continue;
        }
        ++i;
    }
    batches.emplace_back(text.substr(batch));
    return batches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The splitter reads a C string: the text ends at the first zero byte.
    const std::string input(fuzzsupport::AsText(data, size));
    fuzzsupport::CurrentInput() = input;
    const std::string_view text(input.c_str());

    CArray<CString, const char*> batches;
    batches.Add("left from an earlier call");
    SplitScriptBatches(input.c_str(), batches);
    const std::vector<std::string> expected = Reference(text);
    fuzzsupport::Require(batches.GetSize() == static_cast<int>(expected.size()), "a different number of batches");
    for (int i = 0; i < batches.GetSize(); ++i)
        fuzzsupport::Require(batches[i].str() == expected[static_cast<std::size_t>(i)],
                             "batch " + std::to_string(i) + " differs: \"" + batches[i].str() + "\"");

    // The text may be one of the batches being replaced.
    if (batches.GetSize() > 0) {
        const CString first = batches[0];
        SplitScriptBatches(batches[0], batches);
        const std::vector<std::string> again = Reference(first.str());
        fuzzsupport::Require(batches.GetSize() == static_cast<int>(again.size()), "splitting a batch in place differs");
    }
    return 0;
}
