#include "platform/ui/qt/QtDialogView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include "platform/afx/MessageBox.h"
#include "platform/ui/Mnemonic.h"
#include "platform/ui/qt/DialogFont.h"

namespace dbu::ui {

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QPixmap IconPixmap(const IconImage& icon) {
    QPixmap pixmap;
    pixmap.loadFromData(reinterpret_cast<const uchar*>(icon.bytes.data()), static_cast<uint>(icon.bytes.size()));
    return pixmap;
}

bool TakesFocus(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::PushButton || kind == ControlKind::CheckBox;
}

}  // namespace

QtDialogWindow::QtDialogWindow(DialogCore& core) : m_core(core) {
    const DialogTemplate& tmpl = core.Template();
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (tmpl.captionBar) flags |= Qt::WindowTitleHint;
    if (tmpl.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setSizeGripEnabled(false);
    if (tmpl.systemMenu) {
        // A window manager takes Alt+Space for its own menu: Shift+F10 and the Menu key still reach this one.
        for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::SHIFT | Qt::Key_F10),
                                         QKeySequence(Qt::Key_Menu)}) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
        }
    }
}

void QtDialogWindow::ShowSystemMenu(const QPoint& where) {
    if (!m_core.Template().systemMenu || !m_core.IsAlive()) return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("systemMenu"));
    // Close first, then what the program appended, as the window manager's menu would end.
    for (const MenuItem& item : m_core.SystemMenu()) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(FromBytes(item.text));
        action->setEnabled(!item.grayed);
        UINT id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { m_core.UserSystemCommand(id); });
    }
    menu.exec(where);
}

void QtDialogWindow::reject() {
    // Esc: the Cancel command, whether or not the Cancel button is enabled.
    m_core.UserCommand(IDCANCEL);
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (m_core.IsAlive() && !m_core.HasEnded()) m_core.UserSystemCommand(SC_CLOSE);
}

void QtDialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard (the Menu key) it opens where the other keys open it, not at the pointer.
    ShowSystemMenu(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, 0)) : event->globalPos());
}

QtDialogView::QtDialogView(DialogCore& core) : m_core(core), m_pWindow(std::make_unique<QtDialogWindow>(core)) {
    const DialogTemplate& tmpl = core.Template();
    QFont font = DialogFont(tmpl);
    m_base = MeasureBaseUnits(font);
    m_pWindow->setFont(font);
    m_pWindow->setObjectName(QStringLiteral("dialog%1").arg(tmpl.id));
    m_pWindow->setWindowTitle(FromBytes(core.GetText(-1)));
    m_pWindow->setFixedSize(HorizontalDialogUnitsToPixels(tmpl.cx, m_base),
                            VerticalDialogUnitsToPixels(tmpl.cy, m_base));
    m_pWindow->setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < core.ControlCount(); ++i) MakeWidget(i);
    for (int i = 0; i < core.ControlCount(); ++i) {
        const ControlTemplate& control = core.Control(i).tmpl;
        if (control.kind != ControlKind::Static || control.noPrefix) continue;
        int buddy = BuddyOf(i);
        if (buddy >= 0)
            static_cast<QLabel*>(m_widgets[static_cast<std::size_t>(i)])
                ->setBuddy(m_widgets[static_cast<std::size_t>(buddy)]);
        ControlChanged(i);
    }
    // Tab order is template order.
    QWidget* previous = nullptr;
    for (int i = 0; i < core.ControlCount(); ++i) {
        if (!TakesFocus(core.Control(i).tmpl.kind)) continue;
        if (previous) QWidget::setTabOrder(previous, m_widgets[static_cast<std::size_t>(i)]);
        previous = m_widgets[static_cast<std::size_t>(i)];
    }
    IconChanged();
}

QtDialogView::~QtDialogView() = default;

int QtDialogView::BuddyOf(int index) const {
    for (int i = index + 1; i < m_core.ControlCount(); ++i) {
        const ControlTemplate& next = m_core.Control(i).tmpl;
        // Only a label of an input moves the focus; elsewhere "&" is shown without a mark.
        if (next.kind == ControlKind::Edit || next.kind == ControlKind::CheckBox) return next.tabStop ? i : -1;
        if (next.kind == ControlKind::Static) return -1;
    }
    return -1;
}

void QtDialogView::MakeWidget(int index) {
    const ControlState& state = m_core.Control(index);
    const ControlTemplate& tmpl = state.tmpl;
    QWidget* widget = nullptr;
    switch (tmpl.kind) {
        case ControlKind::Static: {
            auto* label = new QLabel(m_pWindow.get());
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment((tmpl.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            label->setMargin(0);
            label->setIndent(0);
            widget = label;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(m_pWindow.get());
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (HICON icon = AfxLoadIconResource(static_cast<unsigned>(tmpl.iconId)))
                label->setPixmap(IconPixmap(*icon).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            widget = label;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(m_pWindow.get());
            edit->setFrame(tmpl.border);
            if (tmpl.password) edit->setEchoMode(QLineEdit::Password);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [this, index](const QString& text) {
                m_core.UserEditedText(index, text.toLocal8Bit().toStdString());
            });
            widget = edit;
            break;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(m_pWindow.get());
            button->setAutoDefault(true);
            button->setDefault(tmpl.defaultButton);
            int id = tmpl.id;
            QObject::connect(button, &QPushButton::clicked, button, [this, id] { m_core.UserCommand(id); });
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(m_pWindow.get());
            int id = tmpl.id;
            QObject::connect(box, &QCheckBox::clicked, box, [this, index, id](bool checked) {
                m_core.UserClickedCheckBox(index, checked);
                m_core.UserCommand(id);
            });
            widget = box;
            break;
        }
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(m_pWindow.get());
            bar->setTextVisible(false);
            widget = bar;
            break;
        }
    }
    PixelRect rect = DialogUnitsToPixels(tmpl.x, tmpl.y, tmpl.cx, tmpl.cy, m_base);
    widget->setGeometry(rect.x, rect.y, rect.cx, rect.cy);
    widget->setObjectName(QStringLiteral("control%1").arg(index));
    widget->setProperty("controlId", tmpl.id);
    if (TakesFocus(tmpl.kind))
        widget->setFocusPolicy(tmpl.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    else
        widget->setFocusPolicy(Qt::NoFocus);
    m_widgets.push_back(widget);
    ControlChanged(index);
}

void QtDialogView::ControlChanged(int index) {
    if (index < 0 || index >= static_cast<int>(m_widgets.size())) return;
    const ControlState& state = m_core.Control(index);
    QWidget* widget = m_widgets[static_cast<std::size_t>(index)];
    widget->setEnabled(state.enabled);
    QString text = FromBytes(state.text);
    switch (state.tmpl.kind) {
        case ControlKind::Static: {
            auto* label = static_cast<QLabel*>(widget);
            // A label with a buddy shows "&" as Qt does mnemonics; without one, the letters as shown.
            if (state.tmpl.noPrefix || label->buddy() != nullptr)
                label->setText(text);
            else
                label->setText(FromBytes(StripMnemonic(state.text)));
            break;
        }
        case ControlKind::Edit: {
            auto* edit = static_cast<QLineEdit*>(widget);
            if (edit->text() != text) edit->setText(text);
            break;
        }
        case ControlKind::PushButton:
            static_cast<QPushButton*>(widget)->setText(text);
            break;
        case ControlKind::CheckBox: {
            auto* box = static_cast<QCheckBox*>(widget);
            box->setText(text);
            box->setChecked(state.check == BST_CHECKED);
            break;
        }
        case ControlKind::Progress: {
            auto* bar = static_cast<QProgressBar*>(widget);
            bar->setRange(state.lower, state.upper);
            bar->setValue(state.pos);
            break;
        }
        case ControlKind::Icon:
            break;
    }
}

void QtDialogView::CaptionChanged() {
    m_pWindow->setWindowTitle(FromBytes(m_core.GetText(-1)));
}

void QtDialogView::IconChanged() {
    HICON icon = m_core.GetIcon(true);
    if (!icon) icon = m_core.GetIcon(false);
    if (icon) m_pWindow->setWindowIcon(QIcon(IconPixmap(*icon)));
}

void QtDialogView::FocusChanged() {
    int focus = m_core.Focus();
    if (focus >= 0 && focus < static_cast<int>(m_widgets.size()))
        m_widgets[static_cast<std::size_t>(focus)]->setFocus(Qt::OtherFocusReason);
}

void QtDialogView::RunModalLoop() {
    m_pWindow->setModal(true);
    m_pWindow->show();
    m_pWindow->activateWindow();
    if (m_core.Focus() >= 0)
        FocusChanged();
    else
        m_pWindow->setFocus(Qt::OtherFocusReason);
    if (!m_core.HasEnded()) m_pWindow->exec();
}

void QtDialogView::EndModalLoop() {
    m_pWindow->done(static_cast<int>(m_core.Result()));
}

bool QtDialogView::IsMinimised() const {
    return m_pWindow->isMinimized();
}

}  // namespace dbu::ui
