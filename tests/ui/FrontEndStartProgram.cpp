// Starts as the upgrader does and says which front end it got; with /Ask it also asks a
// question and says the answer. With /Dialog it opens dialog 102 and over it a message box
// (/Long: the text of a long failed statement), which waits for its user; with /Report too,
// it says what the X server knows of the two windows once the box is on the screen, and
// closes them (/Copy: with Ctrl+A and Ctrl+C in its text first).
#include <xcb/xcb.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/MessageBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Icon.h"
#include "platform/ui/WinMain.h"
#include "platform/ui/console/ConsoleFrontEnd.h"
#include "platform/ui/qt/QtFrontEnd.h"

namespace {

std::string LongText() {
    std::string text = "Invalid object name 'NoSuchTable'.\n\nFailed SQL: UPDATE [NoSuchTable] SET ";
    for (int i = 0; text.size() < 8000; ++i)
        text += "[strColumn" + std::to_string(i) + "] = 'value " + std::to_string(i) + "', ";
    return text + "[lClientid] = 0 -- the end of the statement";
}

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

std::vector<uint32_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    auto* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1 << 20), nullptr);
    std::vector<uint32_t> values;
    if (reply != nullptr && reply->format == 32) {
        auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// What the X server and Qt say of the dialog and of the box over it.
void Report(QWidget* dialog, QMessageBox* box) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto dialogId = static_cast<xcb_window_t>(dialog->winId());
    const auto boxId = static_cast<xcb_window_t>(box->winId());
    std::vector<uint32_t> transient = Property(connection, boxId, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    std::printf("box transient for the dialog: %s\n", transient.size() == 1 && transient[0] == dialogId ? "yes" : "no");
    // The program's icon: the size of icon 128, the same image on both windows.
    QImage icon;
    if (HICON resource = AfxLoadIconResource(128))
        icon.loadFromData(reinterpret_cast<const uchar*>(resource->bytes.data()),
                          static_cast<int>(resource->bytes.size()));
    const xcb_atom_t iconAtom = Intern(connection, "_NET_WM_ICON");
    std::vector<uint32_t> dialogIcon = Property(connection, dialogId, iconAtom, XCB_ATOM_CARDINAL);
    std::vector<uint32_t> boxIcon = Property(connection, boxId, iconAtom, XCB_ATOM_CARDINAL);
    bool ownIcon = !icon.isNull() && boxIcon.size() > 2 && boxIcon == dialogIcon;
    for (std::size_t at = 0; ownIcon && at + 2 <= boxIcon.size();
         at += 2 + std::size_t{boxIcon[at]} * boxIcon[at + 1]) {
        // Every size offered is the program's icon, scaled.
        ownIcon = static_cast<int>(boxIcon[at]) * icon.height() == static_cast<int>(boxIcon[at + 1]) * icon.width();
    }
    std::printf("program's icon on both: %s\n", ownIcon ? "yes" : "no");
    xcb_disconnect(connection);
    const QRect screen = box->screen()->availableGeometry();
    QPushButton* ok = qobject_cast<QPushButton*>(box->button(QMessageBox::Ok));
    const QRect button(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    std::printf("box within the screen: %s\n", screen.contains(box->frameGeometry()) ? "yes" : "no");
    std::printf("button within the screen: %s\n", ok->isVisible() && screen.contains(button) ? "yes" : "no");
    std::printf("device pixel ratio: %g\n", dialog->devicePixelRatioF());
    std::printf("dialog size: %dx%d\n", dialog->width(), dialog->height());
    std::fflush(stdout);
}

class BoxDialog : public CDialog {
public:
    BoxDialog() : CDialog(102) {
        MapMessage(WM_APP, [this](WPARAM, LPARAM) {
            if (AfxHasCommandLineKey("Report")) WhenBoxShown();
            AfxMessageBox(AfxHasCommandLineKey("Long") ? LongText().c_str() : "Incorrect Password!", MB_OK);
            EndDialog(IDOK);
            return LRESULT{0};
        });
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_APP);
        return TRUE;
    }

private:
    // Waits for the state itself: the box mapped and drawn on the screen.
    static void WhenBoxShown() {
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->windowHandle() == nullptr || !box->windowHandle()->isExposed()) return;
            timer->stop();
            timer->deleteLater();
            Report(box->parentWidget(), box);
            if (AfxHasCommandLineKey("Copy")) {
                // As a user does: Ctrl+A and Ctrl+C in the text.
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                label->setFocus(Qt::MouseFocusReason);
                for (Qt::Key key : {Qt::Key_A, Qt::Key_C}) {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
                    QApplication::sendEvent(label, &press);
                }
            }
            box->button(QMessageBox::Ok)->click();
        });
        timer->start();
    }
};

class ChoiceApp : public CWinApp {
public:
    ChoiceApp() : CWinApp("Database Upgrader") {}
    BOOL InitInstance() override {
        dbu::ui::FrontEnd* frontEnd = dbu::ui::GetFrontEnd();
        const char* kind = dynamic_cast<dbu::ui::QtFrontEnd*>(frontEnd)        ? "qt"
                           : dynamic_cast<dbu::ui::ConsoleFrontEnd*>(frontEnd) ? "console"
                                                                               : "none";
        std::printf("front end: %s\n", kind);
        std::fflush(stdout);
        if (AfxHasCommandLineKey("Ask")) {
            int answer =
                AfxMessageBox("Are you sure you wish to cancel the database upgrading?", MB_YESNO | MB_DEFBUTTON2);
            std::printf("answer: %s\n", answer == IDYES ? "yes" : answer == IDNO ? "no" : "other");
        }
        if (AfxHasCommandLineKey("Dialog") && dynamic_cast<dbu::ui::QtFrontEnd*>(frontEnd) != nullptr) {
            BoxDialog dialog;
            dialog.DoModal();
        }
        std::fflush(stdout);
        return FALSE;
    }
};

ChoiceApp theApp;

}  // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
