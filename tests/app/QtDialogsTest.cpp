// The login and build-script dialogs on the Qt front end (offscreen), used as a user would.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/CGenerateBuildScriptDlg.h"
#include "connect/CDatabaseAdminLoginDlg.h"
#include "platform/ui/qt/QtDialogView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/ui/QtUiTest.h"

namespace {

using dbu::ui::QtDialogWindow;
using dbutest::ToolServerEnvironment;

auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ToolServerEnvironment);

void SaveScreenshot(QWidget* window, const char* name) {
    const char* folder = std::getenv("DBU_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    window->grab().save(QString::fromStdString(std::string(folder) + "/" + name));
}

class QtDialogs : public QtUiTest {
protected:
    // Types into the edits, presses OK and answers the message box that follows with OK.
    static void Submit(QtDialogWindow* window, const char* user, int userId, const char* password, int passwordId,
                       QStringList& boxes) {
        auto* first = Control<QLineEdit>(window, userId);
        auto* second = Control<QLineEdit>(window, passwordId);
        ASSERT_TRUE(first && second);
        first->clear();
        second->clear();
        QTest::keyClicks(first, user);
        QTest::keyClicks(second, password);
        WhenOpen<QMessageBox>([&boxes](QMessageBox* box) {
            boxes << box->text();
            EXPECT_EQ(box->windowTitle(), "Database Upgrader");
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(Control<QPushButton>(window, IDOK), Qt::LeftButton);
    }
};

TEST_F(QtDialogs, TheLoginDialogRefusesAWrongPasswordAndTakesTheRightOne) {
    apputil::CConnectionDetails details;
    CDatabaseAdminLoginDlg dialog(details);
    QStringList boxes;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        EXPECT_EQ(window->windowTitle(), "Database Upgrade Login");
        EXPECT_EQ(Control<QLineEdit>(window, 1003)->echoMode(), QLineEdit::Password);
        SaveScreenshot(window, "app-login-148.png");
        Submit(window, ToolServerEnvironment::kAdmin, 1004, "wrong", 1003, boxes);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Control<QLineEdit>(window, 1004)->text(), ToolServerEnvironment::kAdmin);  // as typed
        Control<QLineEdit>(window, 1003)->clear();
        QTest::keyClicks(Control<QLineEdit>(window, 1003), ToolServerEnvironment::kAdminPassword);
        QTest::mouseClick(Control<QPushButton>(window, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(boxes,
              QStringList{"The login credentials you have supplied are incorrect or do not have sysadmin rights!"});
    EXPECT_EQ(details.GetUserName().str(), ToolServerEnvironment::kAdmin);
    EXPECT_EQ(details.GetPassword().str(), ToolServerEnvironment::kAdminPassword);
}

TEST_F(QtDialogs, TheBuildScriptDialogChecksThePasswordAndTakesBuildAndHosting) {
    apptest::SetGenerationPassword(apptest::kGenerationPassword);
    CGenerateBuildScriptDlg dialog;
    QStringList boxes;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        EXPECT_EQ(window->windowTitle(), "Generate Build Script");
        EXPECT_EQ(Control<QLineEdit>(window, 1003)->echoMode(), QLineEdit::Password);
        SaveScreenshot(window, "app-buildscript-147.png");
        Submit(window, "wrong-pw", 1003, "2300", 1004, boxes);
        Submit(window, apptest::kGenerationPassword, 1003, "0", 1004, boxes);
        EXPECT_TRUE(window->isVisible());
        Control<QLineEdit>(window, 1004)->clear();
        QTest::keyClicks(Control<QLineEdit>(window, 1004), "2310abc");
        QTest::mouseClick(Control<QCheckBox>(window, 1005), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(window, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(boxes, (QStringList{"Incorrect Password!", "You must specify a build number to upgrade from!"}));
    EXPECT_EQ(dialog.GetFromBuild(), 2310);
    EXPECT_EQ(dialog.GetScriptForHosting(), 1);
}

}  // namespace
