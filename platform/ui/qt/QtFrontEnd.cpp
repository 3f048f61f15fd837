#include "platform/ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/afx/MessageBox.h"
#include "platform/ui/qt/QtDialogView.h"

namespace dbu::ui {

namespace {

int g_argc = 1;
char g_name[] = "dbupgrader";
char* g_argv[] = {g_name, nullptr};

QMessageBox::Icon BoxIcon(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

QtFrontEnd::QtFrontEnd() {
    if (QApplication::instance() == nullptr) m_pApplication = std::make_unique<QApplication>(g_argc, g_argv);
    m_pContext = std::make_unique<QObject>();
}

QtFrontEnd::~QtFrontEnd() {
    m_pContext.reset();
    m_pApplication.reset();
}

std::unique_ptr<DialogView> QtFrontEnd::CreateDialogView(DialogCore& core) {
    return std::make_unique<QtDialogView>(core);
}

void QtFrontEnd::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(m_pContext.get(), std::move(task), Qt::QueuedConnection);
}

void QtFrontEnd::Send(std::function<void()> task) {
    if (IsUiThread()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(m_pContext.get(), std::move(task), Qt::BlockingQueuedConnection);
}

struct QtFrontEnd::OpenBox {
    QMessageBox* box = nullptr;
    bool dismissed = false;
};

// Each box's loop returns once control is back in it, the innermost first.
void QtFrontEnd::DismissMessageBoxes() {
    for (OpenBox* open : m_openBoxes) {
        if (open->dismissed) continue;
        open->dismissed = true;
        open->box->done(QDialog::Rejected);
    }
}

int QtFrontEnd::ShowMessageBox(const char* text, const char* caption, UINT type) {
    QMessageBox box;
    box.setWindowTitle(QString::fromLocal8Bit(caption ? caption : ""));
    box.setText(QString::fromLocal8Bit(text ? text : ""));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(BoxIcon(type));
    bool second = (type & MB_DEFMASK) == MB_DEFBUTTON2;
    QPushButton* first = nullptr;
    QPushButton* other = nullptr;
    int firstAnswer = IDOK;
    int otherAnswer = IDOK;
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
        first = box.addButton(QMessageBox::Yes);
        other = box.addButton(QMessageBox::No);
        firstAnswer = IDYES;
        otherAnswer = IDNO;
        break;
    case MB_OKCANCEL:
        first = box.addButton(QMessageBox::Ok);
        other = box.addButton(QMessageBox::Cancel);
        firstAnswer = IDOK;
        otherAnswer = IDCANCEL;
        box.setEscapeButton(other);
        break;
    default:
        first = box.addButton(QMessageBox::Ok);
        box.setEscapeButton(first);
        break;
    }
    box.setDefaultButton(second && other ? other : first);
    OpenBox open{&box};
    m_openBoxes.push_back(&open);
    box.exec();
    std::erase(m_openBoxes, &open);
    if (open.dismissed) return AfxDefaultMessageBoxAnswer(type);
    if (other != nullptr && box.clickedButton() == other) return otherAnswer;
    if (box.clickedButton() == first) return firstAnswer;
    return AfxDefaultMessageBoxAnswer(type);
}

}  // namespace dbu::ui
