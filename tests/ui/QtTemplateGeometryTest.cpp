#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "app/AboutDlg.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Mnemonic.h"
#include "platform/ui/qt/DialogFont.h"
#include "platform/ui/qt/QtDialogView.h"
#include "tests/ui/QtUiTest.h"

namespace {

using dbu::ui::ControlKind;
using dbu::ui::DialogTemplate;
using dbu::ui::QtDialogWindow;

// The window with a plain title bar drawn above it, as a window manager would frame it.
QImage Framed(QWidget* window, const DialogTemplate& tmpl) {
    QPixmap client = window->grab();
    const int bar = 22;
    QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_ARGB32);
    image.fill(QColor(0x3a, 0x5f, 0x9a));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(6, 0, image.width() - 30, bar), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    if (tmpl.systemMenu) painter.drawText(QRect(image.width() - 22, 0, 18, bar), Qt::AlignCenter, QStringLiteral("X"));
    painter.drawPixmap(1, bar, client);
    return image;
}

void SaveScreenshot(const QImage& image, int id) {
    const char* folder = std::getenv("DBU_TEST_ARTIFACTS");
    if (folder == nullptr) return;
    QDir().mkpath(folder);
    QString path = QStringLiteral("%1/qt-dialog-%2.png").arg(folder).arg(id);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// Every control where its dialog units put it, and every static's text inside its rectangle.
void CheckRendering(QtDialogWindow* window, const DialogTemplate& tmpl) {
    dbu::ui::BaseUnits base = dbu::ui::MeasureBaseUnits(dbu::ui::DialogFont(tmpl));
    // DejaVu Sans at 11 pixels: the base units of a normal dialog font.
    EXPECT_GE(base.cx, 5);
    EXPECT_LE(base.cx, 8);
    EXPECT_GE(base.cy, 11);
    EXPECT_LE(base.cy, 15);
    EXPECT_EQ(window->size(), QSize(dbu::ui::HorizontalDialogUnitsToPixels(tmpl.cx, base),
                                    dbu::ui::VerticalDialogUnitsToPixels(tmpl.cy, base)));
    EXPECT_EQ(window->windowTitle().toStdString(), tmpl.caption);
    EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowCloseButtonHint), tmpl.systemMenu) << tmpl.id;
    for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
        const auto& control = tmpl.controls[i];
        auto* widget = window->findChild<QWidget*>(QStringLiteral("control%1").arg(i));
        ASSERT_NE(widget, nullptr) << tmpl.id << " control " << i;
        dbu::ui::PixelRect rect = dbu::ui::DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, base);
        EXPECT_EQ(widget->geometry(), QRect(rect.x, rect.y, rect.cx, rect.cy)) << tmpl.id << " control " << i;
        if (auto* label = dynamic_cast<QLabel*>(widget); label && control.kind == ControlKind::Static) {
            QString shown = label->buddy() ? QString::fromStdString(dbu::ui::StripMnemonic(label->text().toStdString()))
                                           : label->text();
            QRect needed =
                QFontMetrics(label->font()).boundingRect(QRect(0, 0, rect.cx, 10000), Qt::TextWordWrap, shown);
            EXPECT_LE(needed.width(), rect.cx) << tmpl.id << ": " << shown.toStdString();
            EXPECT_LE(needed.height(), rect.cy) << tmpl.id << ": \"" << shown.toStdString() << "\" is cut off";
        }
        if (auto* box = dynamic_cast<QCheckBox*>(widget)) {
            EXPECT_LE(box->sizeHint().width(), rect.cx) << tmpl.id << ": the check box's text is cut off";
        }
    }
}

class QtTemplates : public QtUiTest, public ::testing::WithParamInterface<int> {};

TEST_P(QtTemplates, ControlsSitWhereTheirDialogUnitsSayAndTextsFit) {
    int id = GetParam();
    DialogTemplate tmpl;
    std::string error;
    ASSERT_TRUE(dbu::ui::LoadDialogTemplate(id, tmpl, error)) << error;
    std::unique_ptr<CDialog> dialog = id == 100 ? std::make_unique<AboutDlg>() : std::make_unique<CDialog>(id);
    bool checked = false;
    WhenOpen<QtDialogWindow>([&](QtDialogWindow* window) {
        CheckRendering(window, tmpl);
        SaveScreenshot(Framed(window, tmpl), id);
        checked = true;
        QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, QtTemplates, ::testing::Values(100, 102, 147, 148));

}  // namespace
