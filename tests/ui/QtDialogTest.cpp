#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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
        if ((nID & SC_COMMAND_MASK) == 16)
            EndDialog(16);
        else
            CDialog::OnSysCommand(nID, lParam);
    }
};

QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? "-" : action->text() + (action->isEnabled() ? "" : " (grey)"));
    return texts;
}

TEST_F(QtDialog, SystemMenuOpensWithAltSpaceAndCarriesTheAppendedEntry) {
    MenuDialog dialog;
    QStringList texts;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        WhenShown<QMenu>(window, "systemMenu", [&](QMenu* menu) {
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

// Calls action with the open system menu once it is shown.
void WhenSystemMenuShown(const std::function<void(QMenu*)>& action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || menu->objectName() != "systemMenu" || !menu->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        action(menu);
    });
    timer->start();
}

TEST_F(QtDialog, ShiftF10AndTheMenuKeyOpenTheSystemMenuThatAWindowManagerLeavesAltSpaceTo) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                          {"the Menu key", Qt::Key_Menu, Qt::NoModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuDialog dialog;
        QStringList texts;
        WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
            WhenSystemMenuShown([&](QMenu* menu) {
                texts = MenuTexts(menu);
                menu->actions().last()->trigger();
                menu->close();
            });
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, c.key, c.modifiers);
        });
        EXPECT_EQ(dialog.DoModal(), 16);
        EXPECT_EQ(texts, (QStringList{"&Close", "-", "&About Database Upgrader"}));
        EXPECT_EQ(dialog.m_commands, (std::vector<UINT>{16u}));
    }
}

TEST_F(QtDialog, GreyedCloseIsShownGreyAndTheCloseBoxDoesNothing) {
    MenuDialog dialog;
    dialog.m_bGreyClose = true;
    QStringList texts;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        window->close();  // ignored: Close is greyed
        EXPECT_TRUE(window->isVisible());
        WhenShown<QMenu>(window, "systemMenu", [&](QMenu* menu) {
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
        EXPECT_EQ(AfxMessageBox("Are you sure you wish to cancel the database upgrading?", c.type), c.enterAnswer)
            << c.type;
        EXPECT_EQ(shownDefault, c.expectedDefault) << c.type;
        EXPECT_EQ(icon, (c.type & MB_ICONQUESTION) ? QMessageBox::Question : QMessageBox::NoIcon) << c.type;
    }
    // Clicking the other button gives its answer.
    WhenOpen<QMessageBox>([](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
    EXPECT_EQ(AfxMessageBox("Sure?", MB_YESNO | MB_DEFBUTTON2), IDYES);
}

// An upgrade's failure: the server's message and a statement of some 8,000 characters.
std::string LongFailure() {
    std::string text = "Invalid object name 'NoSuchTable'.\n\nFailed SQL: UPDATE [NoSuchTable] SET ";
    for (int i = 0; text.size() < 8000; ++i)
        text += "[strColumn" + std::to_string(i) + "] = 'value " + std::to_string(i) + "', ";
    return text + "[lClientid] = 0";
}

TEST_F(QtDialog, ALongTextScrollsInABoxThatFitsTheScreenWithItsButtonInSight) {
    const std::string text = LongFailure();
    QRect screen, frame, button;
    QString shown;
    Qt::TextInteractionFlags flags;
    bool scrolls = false;
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        screen = box->screen()->availableGeometry();
        frame = box->frameGeometry();
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        button = ok->isVisible() ? QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()) : QRect();
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        shown = label->text();
        flags = label->textInteractionFlags();
        auto* area = box->findChild<QScrollArea*>();
        scrolls = area != nullptr && area->isAncestorOf(label) && area->verticalScrollBar()->maximum() > 0;
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(AfxMessageBox(text.c_str(), MB_OK), IDOK);
    EXPECT_TRUE(screen.contains(frame)) << frame.height() << " pixels high on a screen of " << screen.height();
    EXPECT_TRUE(screen.contains(button) && !button.isEmpty());
    EXPECT_TRUE(scrolls);
    EXPECT_EQ(shown.toStdString(), text);  // the whole text, to select and copy
    EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse) && flags.testFlag(Qt::TextSelectableByKeyboard));
}

TEST_F(QtDialog, AShortBoxIsWideEnoughForItsCaptionWithoutScrollingAndEnterOnItsButton) {
    int width = 0;
    bool scrolls = true;
    QFont font;
    QString caption;
    bool okFocused = false;
    WhenOpen<QMessageBox>([&](QMessageBox* box) {
        width = box->width();
        scrolls = box->findChild<QScrollArea*>() != nullptr;
        font = box->font();
        caption = box->windowTitle();
        okFocused = box->focusWidget() == box->button(QMessageBox::Ok);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(AfxMessageBox("Incorrect Password!", MB_OK), IDOK);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The caption in the bold of a title bar, beside an icon and three buttons at least.
    EXPECT_GE(width, metrics.horizontalAdvance(caption) + 4 * metrics.height()) << caption.toStdString();
    EXPECT_FALSE(scrolls);
    EXPECT_TRUE(okFocused);  // Enter still answers
}

TEST_F(QtDialog, ABoxIsTransientForTheDialogItAnswersAndEveryWindowCarriesTheProgramsIcon) {
    PasswordDialog dialog;
    QWidget* parent = nullptr;
    QWidget* window = nullptr;
    qint64 boxIcon = 0, dialogIcon = 0;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* opened) {
        window = opened;
        dialogIcon = opened->windowIcon().cacheKey();
        WhenOpen<QMessageBox>([&](QMessageBox* box) {
            parent = box->parentWidget();
            boxIcon = box->windowIcon().cacheKey();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(Control<QPushButton>(opened, IDOK), Qt::LeftButton);  // "Incorrect Password!"
        QTest::keyClick(opened, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(parent, window);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(boxIcon, QApplication::windowIcon().cacheKey());
    EXPECT_EQ(dialogIcon, QApplication::windowIcon().cacheKey());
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
        WhenOpen<QtDialogWindow>(
            [](QtDialogWindow* window) { QTest::mouseClick(Control<QPushButton>(window, IDCANCEL), Qt::LeftButton); });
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
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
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
