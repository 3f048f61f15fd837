#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/FrontEnd.h"
#include "platform/ui/MessageBoxHook.h"
#include "tests/run/HeadlessFrontEnd.h"
#include "tests/run/RunFixture.h"

// A test of the runner and the dialog: the application, the headless front end, and
// message boxes recorded.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxSetAppName("Database Upgrader");
        dbu::ui::ClearMessageBoxAnswers();
        dbu::ui::TakeMessageBoxRecords();
    }

    // The texts of the message boxes shown since the last call.
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const dbu::ui::MessageBoxRecord& record : dbu::ui::TakeMessageBoxRecords()) texts.push_back(record.text);
        return texts;
    }

    // On the worker: the user presses Cancel and the UI thread has handled it when this returns.
    void PressCancelFromWorker() {
        m_frontEnd.Send([this] {
            if (m_pCore) m_pCore->UserCommand(IDCANCEL);
        });
    }

    // Where the bar stands now, as the UI thread shows it once the worker's earlier requests
    // have been carried out. From the worker, or after the dialog has closed.
    int BarNow() {
        int pos = -1;
        m_frontEnd.Send([&] {
            if (m_pCore) pos = m_pCore->Control(m_pCore->IndexOf(1000)).pos;
        });
        if (pos < 0) {
            std::vector<int> seen = m_frontEnd.LastSeen().progress;
            pos = seen.empty() ? 0 : seen.back();
        }
        return pos;
    }

    RunTestApp m_app;
    HeadlessFrontEnd m_frontEnd;
    dbu::ui::FrontEndScope m_scope{m_frontEnd};
    dbu::ui::DialogCore* m_pCore = nullptr;
};
