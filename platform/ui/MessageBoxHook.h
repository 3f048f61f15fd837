#pragma once

#include <string>
#include <vector>

#include "platform/afx/Types.h"

namespace dbu::ui {

// Every message box the program shows, with its answer.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type = 0;
    int answer = 0;
};

// For tests: the next message box answers this without being shown.
void PushMessageBoxAnswer(int answer);
void ClearMessageBoxAnswers();
// The boxes shown (or answered) since the last call.
std::vector<MessageBoxRecord> TakeMessageBoxRecords();

namespace detail {
// True, with the answer, when a pushed answer was waiting; records the box either way.
bool TakePushedAnswer(const char* text, const char* caption, UINT type, int& answer);
void RecordAnswer(int answer);
}  // namespace detail

}  // namespace dbu::ui
