#include "platform/ui/MessageBoxHook.h"

#include <deque>
#include <mutex>
#include <utility>

namespace dbu::ui {

namespace {

struct HookState {
    std::mutex mutex;
    std::deque<int> answers;
    std::vector<MessageBoxRecord> records;
};

HookState& State() {
    static HookState state;
    return state;
}

}  // namespace

void PushMessageBoxAnswer(int answer) {
    std::lock_guard lock(State().mutex);
    State().answers.push_back(answer);
}

void ClearMessageBoxAnswers() {
    std::lock_guard lock(State().mutex);
    State().answers.clear();
}

std::vector<MessageBoxRecord> TakeMessageBoxRecords() {
    std::lock_guard lock(State().mutex);
    return std::exchange(State().records, {});
}

namespace detail {

bool TakePushedAnswer(const char* text, const char* caption, UINT type, int& answer) {
    std::lock_guard lock(State().mutex);
    State().records.push_back({text ? text : "", caption ? caption : "", type, 0});
    if (State().answers.empty()) return false;
    answer = State().answers.front();
    State().answers.pop_front();
    State().records.back().answer = answer;
    return true;
}

void RecordAnswer(int answer) {
    std::lock_guard lock(State().mutex);
    if (!State().records.empty()) State().records.back().answer = answer;
}

}  // namespace detail

}  // namespace dbu::ui
