#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "app/AboutDlg.h"
#include "platform/ui/qt/QtDialogView.h"
#include "tests/ui/QtUiTest.h"
#include "tests/ui/UiTestDialogs.h"

namespace {

using dbu::ui::QtDialogWindow;

class QtDialog : public QtUiTest {};

TEST_F(QtDialog, FailingDataExchangeKeepsTheDialogOpenWithItsInputs) {
    PasswordDialog dialog;
    bool checkedAfterFailure = false;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        auto* password = Control<QLineEdit>(window, 1003);
        auto* build = Control<QLineEdit>(window, 1004);
        ASSERT_TRUE(password && build);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, "wrong");
        QTest::keyClicks(build, "2300");
        WhenOpen<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Incorrect Password!");
            EXPECT_EQ(box->windowTitle(), "Database Upgrader");
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(Control<QPushButton>(window, IDOK), Qt::LeftButton);
        // Back from the message box: still open, inputs as typed.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(password->text(), "wrong");
        EXPECT_EQ(build->text(), "2300");
        checkedAfterFailure = true;
        password->clear();
        QTest::keyClicks(password, "secret");
        QTest::mouseClick(Control<QCheckBox>(window, 1005), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(window, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(checkedAfterFailure);
    EXPECT_EQ(dialog.m_nBuild, 2300);
    EXPECT_EQ(dialog.m_bHosting, 1);
}

TEST_F(QtDialog, EscapeAndTheCloseBoxReachCancel) {
    PasswordDialog byEscape;
    WhenOpen<QtDialogWindow>([](QtDialogWindow* window) { QTest::keyClick(window, Qt::Key_Escape); });
    EXPECT_EQ(byEscape.DoModal(), IDCANCEL);
    EXPECT_FALSE(byEscape.WasAnsweredByNobody());  // a person at a display answered

    AboutDlg byClose;
    WhenOpen<QtDialogWindow>([](QtDialogWindow* window) { window->close(); });
    EXPECT_EQ(byClose.DoModal(), IDCANCEL);
}

// On template 102 with an appended system-menu entry; Close can be greyed from outside.
class MenuDialog : public CDialog {
public:
    MenuDialog() : CDialog(102) {}
    std::vector<UINT> m_commands;
    bool m_bGreyClose = false;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CMenu* menu = GetSystemMenu(FALSE);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, 16, "&About Database Upgrader");
        if (m_bGreyClose) menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        GetDlgItem(IDCANCEL)->SetFocus();
        return FALSE;
    }
    void OnSysCommand(UINT nID, LPARAM lParam) override {
        m_commands.push_back(nID);
        if ((nID & SC_COMMAND_MASK) == 16) EndDialog(16);
        else CDialog::OnSysCommand(nID, lParam);
    }
};

QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text() + (action->isEnabled() ? "" : " (grey)"));
    return texts;
}

TEST_F(QtDialog, SystemMenuOpensWithAltSpaceAndCarriesTheAppendedEntry) {
    MenuDialog dialog;
    QStringList texts;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        QTimer::singleShot(50, [&, window] {
            auto* menu = window->findChild<QMenu*>("systemMenu");
            ASSERT_NE(menu, nullptr);
            texts = MenuTexts(menu);
            menu->actions().last()->trigger();
            menu->close();
        });
        // A shortcut reaches only the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
    });
    EXPECT_EQ(dialog.DoModal(), 16);
    EXPECT_EQ(texts, (QStringList{"&Close", "-", "&About Database Upgrader"}));
    ASSERT_EQ(dialog.m_commands.size(), 1u);
    EXPECT_EQ(dialog.m_commands[0], 16u);
}

TEST_F(QtDialog, GreyedCloseIsShownGreyAndTheCloseBoxDoesNothing) {
    MenuDialog dialog;
    dialog.m_bGreyClose = true;
    QStringList texts;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        window->close();  // ignored: Close is greyed
        EXPECT_TRUE(window->isVisible());
        QTimer::singleShot(50, [&, window] {
            auto* menu = window->findChild<QMenu*>("systemMenu");
            ASSERT_NE(menu, nullptr);
            texts = MenuTexts(menu);
            menu->actions().last()->trigger();
            menu->close();
        });
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(window, &rightClick);
    });
    EXPECT_EQ(dialog.DoModal(), 16);
    EXPECT_EQ(texts.value(0), "&Close (grey)");
    EXPECT_EQ(dialog.m_commands, (std::vector<UINT>{16u}));
}

TEST_F(QtDialog, FocusGoesWhereOnInitDialogPutsIt) {
    MenuDialog dialog;
    bool cancelFocused = false;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        cancelFocused = window->focusWidget() == Control<QPushButton>(window, IDCANCEL);
        EXPECT_TRUE(Control<QPushButton>(window, IDCANCEL)->isDefault());
        QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(cancelFocused);
}

TEST_F(QtDialog, YesNoBoxesShowTheirDefaultButtonAndIcon) {
    struct Case {
        UINT type;
        QMessageBox::StandardButton expectedDefault;
        int enterAnswer;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::No, IDNO},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES},
        {MB_OK, QMessageBox::Ok, IDOK},
    };
    for (const Case& c : cases) {
        QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenOpen<QMessageBox>([&](QMessageBox* box) {
            shownDefault = box->standardButton(box->defaultButton());
            icon = box->icon();
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(AfxMessageBox("Are you sure you wish to cancel the database upgrading?", c.type), c.enterAnswer) << c.type;
        EXPECT_EQ(shownDefault, c.expectedDefault) << c.type;
        EXPECT_EQ(icon, (c.type & MB_ICONQUESTION) ? QMessageBox::Question : QMessageBox::NoIcon) << c.type;
    }
    // Clicking the other button gives its answer.
    WhenOpen<QMessageBox>([](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO | MB_DEFBUTTON2), IDYES);
}

TEST_F(QtDialog, ThePushedAnswerIsGivenWithoutShowingABox) {
    dbu::ui::PushMessageBoxAnswer(IDNO);
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO), IDNO);
    auto records = dbu::ui::TakeMessageBoxRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "Sure?");
    EXPECT_EQ(records[0].caption, "Database Upgrader");
    EXPECT_EQ(records[0].answer, IDNO);
}

// Calls onShow with each widget of the control as it is shown: before the dialog's loop
// runs, so before any message of a worker can reach it.
class ControlShown : public QObject {
public:
    ControlShown(int id, std::function<void(QWidget*)> onShow) : m_nId(id), m_onShow(std::move(onShow)) {
        qApp->installEventFilter(this);
    }
    ~ControlShown() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() && object->property("controlId").toInt() == m_nId)
            m_onShow(static_cast<QWidget*>(object));
        return false;
    }

private:
    int m_nId;
    std::function<void(QWidget*)> m_onShow;
};

TEST_F(QtDialog, WorkerMessagesArriveInOrderOnTheUiThread) {
    WorkerDialog dialog;
    std::vector<int> progress;
    std::vector<bool> progressOnUi;
    bool boxOnUi = false;
    // Not through WhenOpen: the worker's box can be up before a timer sees the dialog.
    ControlShown watch(1000, [&](QWidget* widget) {
        auto* bar = qobject_cast<QProgressBar*>(widget);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            progress.push_back(value);
            progressOnUi.push_back(QThread::currentThread() == qApp->thread());
        });
    });
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        boxOnUi = QThread::currentThread() == qApp->thread() && box->thread() == qApp->thread();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    std::vector<WPARAM> expected;
    for (int i = 1; i <= WorkerDialog::kSteps; ++i) expected.push_back(static_cast<WPARAM>(i));
    EXPECT_EQ(dialog.m_seen, expected);
    for (std::thread::id id : dialog.m_threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(dialog.m_strFinalAdvice, "Step 10");
    EXPECT_EQ(dialog.m_nFinalPos, 100);
    EXPECT_EQ(dialog.m_nAnswer, IDYES);
    EXPECT_TRUE(boxOnUi);
    // What the bar showed is in order.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FALSE(progress.empty());
    for (bool onUi : progressOnUi) EXPECT_TRUE(onUi);
}

TEST_F(QtDialog, TheRunsEndClosesTheOpenQuestionAndTheDialog) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "a second box inside the question" : "the question alone");
        QuestionDialog dialog;
        dialog.m_bNested = nested;
        WhenOpen<QtDialogWindow>([](QtDialogWindow* window) {
            QTest::mouseClick(Control<QPushButton>(window, IDCANCEL), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nAnswerAtDone, 0);  // the dialog ended while the question waited
        EXPECT_EQ(dialog.m_nAnswer, IDNO);     // and the question gave its default button
        EXPECT_EQ(dialog.m_nPosAtDone, 60);    // the worker's message was carried out meanwhile
        EXPECT_EQ(dialog.m_nInnerAnswer, nested ? IDOK : 0);
        std::vector<std::string> shown;
        for (const auto& record : dbu::ui::TakeMessageBoxRecords()) shown.push_back(record.text);
        std::vector<std::string> expected = {QuestionDialog::kQuestion};
        if (nested) expected.push_back(QuestionDialog::kInnerText);
        EXPECT_EQ(shown, expected);
        for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
    }
}

TEST_F(QtDialog, AboutBoxShowsVersionAndNoticeWithTheAmpersandTwiceAlike) {
    QStringList seen;
    for (int opening = 0; opening < 2; ++opening) {
        AboutDlg about;
        WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
            seen << Control<QLabel>(window, 1007)->text() << Control<QLabel>(window, 1008)->text();
            EXPECT_NE(Control<QLabel>(window, 1006)->pixmap().isNull(), true);
            QTest::mouseClick(Control<QPushButton>(window, IDOK), Qt::LeftButton);
        });
        EXPECT_EQ(about.DoModal(), IDOK);
    }
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], "Database Upgrader Version 24.0");
    EXPECT_TRUE(seen[1].contains("Software & Services")) << seen[1].toStdString();
    EXPECT_FALSE(seen[1].contains("&&"));
    EXPECT_FALSE(seen[1].contains("%s"));
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_EQ(seen[3], seen[1]);
}

TEST_F(QtDialog, AMissingTemplateGivesMinusOne) {
    CDialog dialog(999);
    EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
