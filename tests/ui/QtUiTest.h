#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/afx/MessageBox.h"
#include "platform/ui/FrontEnd.h"
#include "platform/ui/MessageBoxHook.h"
#include "platform/ui/qt/QtFrontEnd.h"

// The Qt front end for a whole suite, with a watchdog so that a dialog nobody closes
// ends the program instead of hanging the run.
class QtUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_frontEnd = new dbu::ui::QtFrontEnd;
        s_scope = new dbu::ui::FrontEndScope(*s_frontEnd);
        AfxSetAppName("Database Upgrader");
    }
    static void TearDownTestSuite() {
        delete s_scope;
        delete s_frontEnd;
    }
    void SetUp() override {
        dbu::ui::ClearMessageBoxAnswers();
        dbu::ui::TakeMessageBoxRecords();
        m_watchdog = std::make_unique<QTimer>();
        m_watchdog->setSingleShot(true);
        QObject::connect(m_watchdog.get(), &QTimer::timeout, [] {
            std::fprintf(stderr, "A dialog stayed open: the test's user never closed it.\n");
            std::abort();
        });
        m_watchdog->start(60000);
    }
    void TearDown() override { m_watchdog.reset(); }

    // Calls action with the active modal window of type W once one is open.
    template <typename W>
    static void WhenOpen(std::function<void(W*)> action) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, action] {
            auto* window = dynamic_cast<W*>(QApplication::activeModalWidget());
            if (window == nullptr || !window->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            action(window);
        });
        timer->start();
    }

    // Calls action with the child of parent named name once it is shown (a popup menu, say).
    template <typename W>
    static void WhenShown(QWidget* parent, const char* name, std::function<void(W*)> action) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, watched = QPointer<QWidget>(parent), name, action] {
            auto* child = watched ? watched->findChild<W*>(name) : nullptr;
            if (child == nullptr || !child->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            action(child);
        });
        timer->start();
    }

    // The widget of the control with that id.
    template <typename W>
    static W* Control(QWidget* dialog, int id) {
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            QVariant value = child->property("controlId");
            if (value.isValid() && value.toInt() == id) return dynamic_cast<W*>(child);
        }
        return nullptr;
    }

    static inline dbu::ui::QtFrontEnd* s_frontEnd = nullptr;
    static inline dbu::ui::FrontEndScope* s_scope = nullptr;
    std::unique_ptr<QTimer> m_watchdog;
};
