#include "platform/ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/afx/MessageBox.h"
#include "platform/ui/qt/QtDialogView.h"
#include "platform/win32/clipboard/Clipboard.h"

namespace dbu::ui {

namespace {

// QApplication keeps argc and argv for its whole life.
int g_argc = 1;
char g_name[] = "dbupgrader";
char g_platformKey[] = "-platform";
std::string g_platform;
char* g_argv[] = {g_name, nullptr, nullptr, nullptr};

// The scaling variables a user may set: any of them leaves Qt's scale to the user.
bool UserChoosesTheScale() {
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_USE_PHYSICAL_DPI", "QT_FONT_DPI"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// The box of a message: never taller than the screen lets it be (a long text scrolls
// inside, the buttons stay in sight), never narrower than its caption needs beside the
// window manager's buttons, its text selectable.
class FittedMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // Qt sizes the box to its whole text and places it
        const QSize placed = size();
        Fit();
        // Placed at Qt's size: widened for its caption, it would hang over its dialog's right edge.
        if (size() != placed && m_pScroll == nullptr && !event->spontaneous()) adjustPosition(parentWidget());
        if (QPushButton* button = defaultButton()) button->setFocus(Qt::OtherFocusReason);
    }
    bool event(QEvent* event) override {
        // Once the text scrolls the box keeps its size: Qt's own sizing would unwrap the text.
        // NOLINTNEXTLINE(bugprone-parent-virtual-call): QMessageBox's own relayout would unwrap the scrolled text
        if (event->type() == QEvent::LayoutRequest && m_pScroll != nullptr) return QDialog::event(event);
        const bool handled = QMessageBox::event(event);
        // Qt sizes the box afresh on each change of its layout.
        if (event->type() == QEvent::LayoutRequest && isVisible()) Fit();
        return handled;
    }

private:
    void Fit() {
        if (m_pScroll != nullptr) {
            setFixedSize(m_fitted);
            return;
        }
        QScreen* shown = parentWidget() != nullptr ? parentWidget()->screen() : screen();
        const QRect available = shown != nullptr ? shown->availableGeometry() : QRect(0, 0, 1024, 768);
        // Window managers draw the caption bold, with an icon and up to three buttons beside it.
        QFont captionFont = font();
        captionFont.setBold(true);
        const QFontMetrics caption(captionFont);
        int width = std::max(this->width(), caption.horizontalAdvance(windowTitle()) + 8 * caption.height());
        width = std::min(width, available.width());
        int height = this->height();
        // Room is left for the window manager's frame and caption.
        const int highest = available.height() * 3 / 4;
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (label != nullptr) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        if (height > highest && label != nullptr && grid != nullptr) {
            m_pScroll = new QScrollArea(this);
            m_pScroll->setObjectName(QStringLiteral("messageScroll"));
            m_pScroll->setFrameShape(QFrame::NoFrame);
            m_pScroll->setWidgetResizable(true);
            m_pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_pScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            delete grid->replaceWidget(label, m_pScroll);
            m_pScroll->setWidget(label);
            m_pScroll->viewport()->setAutoFillBackground(false);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            width = std::min(width + m_pScroll->verticalScrollBar()->sizeHint().width(), available.width());
            height = highest;
            // Placed while it was as tall as its text: centred again, over its dialog and
            // halfway down the screen, so that its caption is in sight.
            QRect placed(QPoint(0, 0), QSize(width, height));
            const int across =
                parentWidget() != nullptr ? parentWidget()->geometry().center().x() : available.center().x();
            placed.moveCenter(QPoint(across, available.center().y()));
            placed.moveLeft(
                std::clamp(placed.left(), available.left(), std::max(available.left(), available.right() - width)));
            move(placed.topLeft());
        }
        m_fitted = QSize(width, height);
        setFixedSize(m_fitted);
    }

    QScrollArea* m_pScroll = nullptr;
    QSize m_fitted;
};

// What the user copied from a box (a failed statement, say) outlives the program, as the
// program's own copies do: the text goes to the helper that keeps the clipboard.
void KeepCopiedText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !clipboard->ownsClipboard()) return;
    const QByteArray text = clipboard->text().toLocal8Bit();
    if (text.isEmpty() || !OpenClipboard(nullptr)) return;
    EmptyClipboard();
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(text.size()) + 1)) {
        void* memory = GlobalLock(block);
        if (memory != nullptr) {
            std::memcpy(memory, text.constData(), static_cast<std::size_t>(text.size()) + 1);
            GlobalUnlock(block);
        }
        if (memory == nullptr || SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
    }
    CloseClipboard();
}

QMessageBox::Icon BoxIcon(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

QtFrontEnd::QtFrontEnd(std::string platform, double scale) {
    if (QApplication::instance() == nullptr) {
        g_argc = 1;
        g_platform = std::move(platform);
        if (!g_platform.empty()) {
            g_argv[g_argc++] = g_platformKey;
            g_argv[g_argc++] = g_platform.data();
        }
        // Qt reads the scale only as the application starts: a child process never sees it.
        const bool scaled = scale > 1 && !UserChoosesTheScale();
        char factor[32] = {};
        std::to_chars(factor, factor + sizeof factor - 1, scale);  // with a point, whatever the locale
        if (scaled) setenv("QT_SCALE_FACTOR", factor, 1);
        m_pApplication = std::make_unique<QApplication>(g_argc, g_argv);
        if (scaled) unsetenv("QT_SCALE_FACTOR");
    }
    if (HICON icon = AfxLoadIconResource(128)) {
        QPixmap pixmap;
        pixmap.loadFromData(reinterpret_cast<const uchar*>(icon->bytes.data()), static_cast<uint>(icon->bytes.size()));
        QApplication::setWindowIcon(QIcon(pixmap));
    }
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
    {
        std::lock_guard lock(m_queueMutex);
        m_tasks.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(
        m_pContext.get(), [this] { RunQueuedTasks(); }, Qt::QueuedConnection);
}

void QtFrontEnd::PostUnhurried(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(m_queueMutex);
        m_tasks.push_back(std::move(task));
        wake = m_unhurried.WakeFor();
    }
    if (!wake) return;
    QMetaObject::invokeMethod(
        m_pContext.get(),
        [this] {
            RunQueuedTasks();
            LookAgainLater();
        },
        Qt::QueuedConnection);
}

void QtFrontEnd::Send(std::function<void()> task) {
    if (IsUiThread()) {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    Post([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

// One task at a time: a task that opens a box runs the queue on from the box's own loop.
void QtFrontEnd::RunQueuedTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void QtFrontEnd::LookAgainLater() {
    QTimer::singleShot(UnhurriedWake::kPeriod, m_pContext.get(), [this] {
        bool empty = false;
        {
            std::lock_guard lock(m_queueMutex);
            empty = m_tasks.empty();
            m_unhurried.Looked(empty);
        }
        if (empty) return;
        RunQueuedTasks();
        LookAgainLater();
    });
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
    // Transient for the window it answers (the dialog open now, or a box over it), so that
    // a task bar shows the two as one. A parent that goes away takes the box with it.
    QPointer<FittedMessageBox> owned = new FittedMessageBox(QApplication::activeModalWidget());
    FittedMessageBox& box = *owned;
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
    KeepCopiedText();
    if (owned.isNull()) return AfxDefaultMessageBoxAnswer(type);
    QAbstractButton* clicked = owned->clickedButton();
    delete owned.data();
    if (open.dismissed) return AfxDefaultMessageBoxAnswer(type);
    if (other != nullptr && clicked == other) return otherAnswer;
    if (clicked == first) return firstAnswer;
    return AfxDefaultMessageBoxAnswer(type);
}

}  // namespace dbu::ui
