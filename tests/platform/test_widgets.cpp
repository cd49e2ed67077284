// The keyboard conventions every window shares: command buttons, date boxes
// and spinners.

#include "borderlessdialog.h"
#include "datebox.h"
#include "keptitems.h"
#include "keptpaints.h"
#include "pictures.h"
#include "suite.h"
#include "twips.h"
#include "updown.h"
#include "widgets.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

using namespace his;

namespace {

// A small dialog of a box, a date, a spinner and two buttons, none default.
struct Form {
    QDialog dialog;
    QLineEdit* first = new QLineEdit(&dialog);
    ui::DateBox* date = new ui::DateBox(QDate(2026, 5, 16), &dialog);
    QLineEdit* yearBox = new QLineEdit(&dialog);
    ui::UpDown* spinner = new ui::UpDown(yearBox, 2000, 2500, &dialog);
    QLineEdit* last = new QLineEdit(&dialog);
    QPushButton* ok = ui::makeButton(QStringLiteral("确定(A)"), &dialog, QStringLiteral("Command1"));
    QPushButton* close = ui::makeButton(QStringLiteral("关闭(&ESC)"), &dialog, QStringLiteral("Command2"));

    Form()
    {
        yearBox->setReadOnly(true);
        yearBox->setFocusPolicy(Qt::NoFocus);
        int top = 10;
        for (QWidget* w : std::initializer_list<QWidget*>{first, date, yearBox, spinner, last, ok, close}) {
            w->setGeometry(10, top, w == spinner ? 24 : 160, 28);
            top += 34;
        }
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        dialog.resize(200, top + 10);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
};

}  // namespace

class TestWidgets : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void aFocusedButtonAnswersEnterAndSpace_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
    void aFocusedButtonAnswersEnterAndSpace()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Form f;
        QSignalSpy clicked(f.ok, &QPushButton::clicked);
        f.ok->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.ok, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(f.dialog.isVisible());
    }

    void aDisabledButtonIgnoresEnter()
    {
        Form f;
        QSignalSpy clicked(f.ok, &QPushButton::clicked);
        f.ok->setFocus(Qt::TabFocusReason);
        f.ok->setEnabled(false);
        QTest::keyClick(f.ok, Qt::Key_Return);
        QCOMPARE(clicked.count(), 0);
    }

    void enterInATextBoxPressesNoButton()
    {
        Form f;
        QSignalSpy ok(f.ok, &QPushButton::clicked);
        QSignalSpy close(f.close, &QPushButton::clicked);
        f.ok->setFocus(Qt::TabFocusReason);  // a button had the focus before
        f.first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.first, Qt::Key_Return);
        QCOMPARE(ok.count(), 0);
        QCOMPARE(close.count(), 0);
        QVERIFY(f.dialog.isVisible());
        QCOMPARE(f.dialog.result(), 0);
    }

    void theFocusedButtonShowsItsFocus()
    {
        Form f;
        f.first->setFocus(Qt::OtherFocusReason);
        const QImage without = f.ok->grab().toImage();
        // Focus given by the program, not by Tab, must show as well.
        f.ok->setFocus(Qt::OtherFocusReason);
        QVERIFY(f.ok->hasFocus());
        const QImage with = f.ok->grab().toImage();
        QVERIFY(without != with);
    }

    void aBorderlessWindowShowsItsPictureWhole_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("its own size") << QSize(240, 160);
        QTest::newRow("a smaller picture, stretched") << QSize(120, 100);
        QTest::newRow("a larger picture, shrunk") << QSize(300, 400);
    }

    // A borderless window shows its background picture over all of it,
    // stretched to the window when it has another size, and nothing of its
    // palette's colour, which is never painted first.
    void aBorderlessWindowShowsItsPictureWhole()
    {
        QFETCH(QSize, picture);
        ui::BorderlessDialog dialog;
        dialog.setCaptionShown(false);
        dialog.setFixedSize(240, 160);
        QPalette red = dialog.palette();
        red.setColor(QPalette::Window, Qt::red);
        dialog.setPalette(red);
        const QPixmap background = ui::pictures::dialogBackground(picture);
        dialog.setBackground(background);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage shown = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(dialog.size(), QImage::Format_RGB32);
        expected.fill(Qt::red);
        {
            QPainter p(&expected);
            p.drawPixmap(expected.rect(), background);
        }
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(shown == expected);
    }

    void aBorderlessWindowShowsItsCaptionOverItsPicture_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::newRow("painted whole") << false;
        // Never painted whole: what an opaque child covers is left out.
        QTest::newRow("in part under an opaque child") << true;
    }

    // A borderless window shows its picture and its caption as they are
    // painted, when its look is painted and kept as it shows, copied from
    // what was kept when it is painted again, whole or in part, and painted
    // anew for another caption, or none.
    void aBorderlessWindowShowsItsCaptionOverItsPicture()
    {
        QFETCH(bool, covered);
        ui::BorderlessDialog dialog;
        dialog.setFixedSize(300, 120);
        const QRect cover(200, 60, 60, 40);
        if (covered) {
            auto* child = new QWidget(&dialog);
            child->setGeometry(cover);
            QPalette green = child->palette();
            green.setColor(QPalette::Window, Qt::green);
            child->setPalette(green);
            child->setAutoFillBackground(true);
        }
        // A caption of this test alone: no picture kept before stands for it.
        dialog.setWindowTitle(QStringLiteral("处方_增加药品 (%1)").arg(QString::fromLatin1(QTest::currentDataTag())));
        const auto expected = [&] {
            QImage image(dialog.size(), QImage::Format_RGB32);
            QPainter p(&image);
            p.drawPixmap(0, 0, ui::pictures::dialogBackground(dialog.size()));
            if (!dialog.windowTitle().isEmpty()) {
                p.setFont(ui::BorderlessDialog::captionFont());
                p.setPen(QColor(0x1f, 0x4e, 0x9c));
                p.drawText(QRect(ui::twips(150), ui::twips(60), dialog.width() - ui::twips(600), ui::twips(300)),
                           Qt::AlignLeft | Qt::AlignVCenter, dialog.windowTitle());
            }
            if (covered)
                p.fillRect(cover, Qt::green);
            return image;
        };
        const auto shown = [&](const QRect& painted) {
            dialog.repaint(painted);
            return dialog.screen()->grabWindow(dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const qsizetype before = ui::keptPaintPictures();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage first = expected();
        QVERIFY(shown(QRect()) == first);  // as painted at the showing
        QVERIFY(ui::keptPaintPictures() > before);
        QVERIFY(shown(dialog.rect()) == first);
        QVERIFY(shown(QRect(10, 5, 80, 20)) == first);
        dialog.setWindowTitle(QStringLiteral("进货单_增加药品"));
        const QImage other = shown(dialog.rect());
        QVERIFY(other != first);
        QVERIFY(other == expected());
        QVERIFY(shown(QRect(10, 5, 80, 20)) == other);
        dialog.setWindowTitle(QString());
        QVERIFY(shown(dialog.rect()) == expected());
    }

    // A password box shows one "*" for each character typed, drawn as an
    // ordinary box of the same size draws three typed stars.
    void aPasswordBoxShowsAStarForEachCharacter()
    {
        QDialog dialog;
        QLineEdit* password = ui::makePasswordBox(&dialog, QStringLiteral("Text1"));
        auto* plain = new QLineEdit(&dialog);
        auto* elsewhere = new QLineEdit(&dialog);
        password->setGeometry(10, 10, 160, 28);
        plain->setGeometry(10, 44, 160, 28);
        elsewhere->setGeometry(10, 78, 160, 28);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        password->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(password, QStringLiteral("k9Q"));
        plain->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(plain, QStringLiteral("***"));
        // Neither box has the focus, so neither draws its cursor.
        elsewhere->setFocus(Qt::TabFocusReason);
        QCOMPARE(password->text(), QStringLiteral("k9Q"));
        QCOMPARE(password->displayText(), QStringLiteral("***"));
        QVERIFY(password->grab().toImage() == plain->grab().toImage());
        QTest::keyClick(password, Qt::Key_Backspace);
        QCOMPARE(password->displayText(), QStringLiteral("**"));
    }

    // The backgrounds shade from top to bottom exactly as their gradients
    // painted over the whole picture do (the dialogs' with its blue frame).
    void theBackgroundsAreTheirGradients_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dialog");
        for (const QSize& size : {QSize(333, 180), QSize(460, 300), QSize(800, 600), QSize(7, 1), QSize(1, 9)}) {
            QTest::addRow("dialog %dx%d", size.width(), size.height()) << size << true;
            QTest::addRow("menu %dx%d", size.width(), size.height()) << size << false;
        }
    }
    void theBackgroundsAreTheirGradients()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dialog);
        QPixmap expected(size);
        QPainter p(&expected);
        QLinearGradient g(0, 0, 0, size.height());
        g.setColorAt(0, dialog ? QColor(0xf4, 0xf8, 0xfe) : QColor(0xf7, 0xfa, 0xff));
        g.setColorAt(1, dialog ? QColor(0xc9, 0xda, 0xf2) : QColor(0xd7, 0xe5, 0xf7));
        p.fillRect(expected.rect(), g);
        if (dialog) {
            p.setPen(QPen(QColor(0x1f, 0x4e, 0x9c), 2));
            p.drawRect(QRectF(expected.rect()).adjusted(1, 1, -1, -1));
        }
        p.end();
        const QPixmap shown = dialog ? ui::pictures::dialogBackground(size) : ui::pictures::menuBackground(size);
        QCOMPARE(shown.size(), size);
        QVERIFY(shown.toImage().convertToFormat(QImage::Format_RGB32)
                == expected.toImage().convertToFormat(QImage::Format_RGB32));
    }

    void theEscCaptionUnderlinesItsKey()
    {
        Form f;
        QCOMPARE(f.close->text(), QStringLiteral("关闭(ES&C)"));
        QCOMPARE(f.close->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
        QSignalSpy close(f.close, &QPushButton::clicked);
        f.first->setFocus();
        QTest::keyClick(f.first, Qt::Key_E, Qt::AltModifier);
        QTest::qWait(200);  // a shortcut's click comes after its press animation
        QCOMPARE(close.count(), 0);
        QTest::keyClick(f.first, Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(close.count(), 1);
    }

    void tabLeavesADateBoxLikeAnyBox()
    {
        Form f;
        f.first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.date));
        QTest::keyClick(f.date, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.spinner));
        QTest::keyClick(f.spinner, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.date));
        QTest::keyClick(f.date, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.first));
        // Typing while tabbing past never changed the date.
        QCOMPARE(f.date->date(), QDate(2026, 5, 16));
    }

    // Shift+Tab into a date box lands where Tab does, on its first part, so
    // that a date typed in reading order goes right.
    void shiftTabIntoADateBoxLandsOnItsFirstPart_data()
    {
        QTest::addColumn<bool>("back");
        QTest::newRow("Tab") << false;
        QTest::newRow("Shift+Tab") << true;
    }
    void shiftTabIntoADateBoxLandsOnItsFirstPart()
    {
        QFETCH(bool, back);
        Form f;
        QWidget* from = back ? static_cast<QWidget*>(f.spinner) : f.first;
        from->setFocus(Qt::OtherFocusReason);
        if (back)
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.date));
        QCOMPARE(f.date->currentSection(), QDateTimeEdit::YearSection);
        // Each whole part moves on to the next.
        QTest::keyClicks(nullptr, QStringLiteral("20240307"));
        QCOMPARE(f.date->date(), QDate(2024, 3, 7));
    }

    void theArrowsMoveBetweenTheDateParts()
    {
        Form f;
        f.date->setFocus(Qt::TabFocusReason);
        f.date->setCurrentSectionIndex(0);
        QTest::keyClick(f.date, Qt::Key_Right);
        QCOMPARE(f.date->currentSection(), QDateTimeEdit::MonthSection);
        QTest::keyClick(f.date, Qt::Key_Up);
        QCOMPARE(f.date->date(), QDate(2026, 6, 16));
        QTest::keyClick(f.date, Qt::Key_Right);
        QTest::keyClick(f.date, Qt::Key_Right);
        QCOMPARE(f.date->currentSection(), QDateTimeEdit::DaySection);
        QTest::keyClick(f.date, Qt::Key_Left);
        QTest::keyClick(f.date, Qt::Key_Left);
        QTest::keyClick(f.date, Qt::Key_Left);
        QCOMPARE(f.date->currentSection(), QDateTimeEdit::YearSection);
        QTest::keyClick(f.date, Qt::Key_Down);
        QCOMPARE(f.date->date(), QDate(2025, 6, 16));
    }

    void aSpinnerTakesTheFocusAndAnswersTheArrows()
    {
        Form f;
        f.spinner->setValue(2499);
        f.date->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.date, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.spinner));
        QTest::keyClick(f.spinner, Qt::Key_Up);
        QTest::keyClick(f.spinner, Qt::Key_Up);
        QCOMPARE(f.spinner->value(), 2500);
        QCOMPARE(f.yearBox->text(), QStringLiteral("2500"));
        QTest::keyClick(f.spinner, Qt::Key_Down);
        QCOMPARE(f.yearBox->text(), QStringLiteral("2499"));
        const QImage focused = f.spinner->grab().toImage();
        f.last->setFocus();
        QVERIFY(f.spinner->grab().toImage() != focused);
    }

    void keptItemsLookAsTheyArePainted_data()
    {
        QTest::addColumn<QString>("view");   // "list": a list of rows, "sheet": a grid of cells
        QTest::addColumn<QString>("focus");  // "focused", "elsewhere" (the view not focused), "disabled"
        for (const char* view : {"list", "sheet"})
            for (const char* focus : {"focused", "elsewhere", "disabled"})
                QTest::addRow("%s, %s", view, focus) << QString::fromLatin1(view) << QString::fromLatin1(focus);
    }

    // A view whose items are painted through their kept pictures looks, pixel
    // for pixel, as one painted by the plain delegate: the first time, when
    // the pictures are made, and again from them; an item whose text, colour
    // or choice changes is painted as it now is, not from the picture of
    // what it was. Items of every kind the windows show: plain and long
    // texts (cut short with an ellipsis), Chinese, aligned right, bold, in a
    // colour, on a shade, the chosen row and the current one.
    void keptItemsLookAsTheyArePainted()
    {
        QFETCH(QString, view);
        QFETCH(QString, focus);
        QDialog dialog;
        QStandardItemModel model(6, 3);
        const QStringList texts{QStringLiteral("阿莫西林胶囊"), QStringLiteral("国药准字H44021351"),
                                QStringLiteral("一个很长很长很长很长很长很长很长的生产单位名称"), QStringLiteral("49.4"),
                                QStringLiteral("plain text"), QString()};
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 3; ++c)
                // Texts of this case alone: the pictures of other cases stand for none of its items.
                model.setItem(r, c, new QStandardItem(texts[(r + c) % texts.size()] + QLatin1Char(' ')
                                                      + QString::fromLatin1(QTest::currentDataTag())));
        model.item(1, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = dialog.font();
        bold.setBold(true);
        model.item(2, 0)->setFont(bold);
        model.item(3, 1)->setForeground(QColor(Qt::blue));
        model.item(4, 2)->setBackground(QColor(0xe0, 0xe0, 0xe0));
        QAbstractItemView* v = nullptr;
        if (view == QStringLiteral("list")) {
            auto* list = new QTreeView(&dialog);
            list->setRootIsDecorated(false);
            list->setUniformRowHeights(true);
            v = list;
        } else {
            auto* sheet = new QTableView(&dialog);
            sheet->setSelectionBehavior(QAbstractItemView::SelectItems);
            v = sheet;
        }
        v->setModel(&model);
        v->setGeometry(10, 10, 420, 200);
        auto* other = new QLineEdit(&dialog);
        other->setGeometry(10, 220, 100, 24);
        dialog.resize(440, 260);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        v->setCurrentIndex(model.index(2, 1));
        v->selectionModel()->select(model.index(3, 0),
                                    QItemSelectionModel::Select | (view == QStringLiteral("list")
                                                                       ? QItemSelectionModel::Rows
                                                                       : QItemSelectionModel::NoUpdate));
        if (focus == QStringLiteral("focused"))
            v->setFocus();
        else
            other->setFocus();
        v->setEnabled(focus != QStringLiteral("disabled"));

        QAbstractItemDelegate* plain = v->itemDelegate();
        auto* kept = new ui::KeptItemDelegate(&dialog);
        const auto look = [&](QAbstractItemDelegate* d) {
            v->setItemDelegate(d);
            return v->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage painted = look(plain);
        const qsizetype keptBefore = ui::KeptItemDelegate::keptPictures();
        QVERIFY(look(kept) == painted);  // the pictures made
        // One for each item shown (a dozen or more) but, in a focused view, the current one.
        QVERIFY(ui::KeptItemDelegate::keptPictures() >= keptBefore + 10);
        QVERIFY(look(kept) == painted);  // and painted from
        model.item(0, 0)->setText(QStringLiteral("感冒素片"));
        model.item(3, 1)->setForeground(QColor(Qt::red));
        v->setCurrentIndex(model.index(4, 2));
        v->selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect
                                                           | (view == QStringLiteral("list")
                                                                  ? QItemSelectionModel::Rows
                                                                  : QItemSelectionModel::NoUpdate));
        const QImage changed = look(kept);
        QVERIFY(changed != painted);
        QVERIFY(changed == look(plain));
    }

    // Scroll bars, a group box and text boxes (one shaded by a style sheet)
    // painted through kept pictures look, pixel for pixel, in the window as
    // the style paints them, over and under captions painted as they are: as
    // the window shows (the pictures made) and shown again (copied from
    // them), and after what changes their look or what lies under them: the
    // list scrolled by the keys, the mouse over a scroll bar, the captions'
    // and a box's texts, a box focused, the window's background, the frame
    // disabled.
    void keptPaintsLookAsTheStylePaints()
    {
        ui::BorderlessDialog dialog;
        dialog.setFixedSize(440, 260);
        dialog.setWindowTitle(QStringLiteral("增加药品"));
        dialog.setBackground(ui::pictures::dialogBackground(dialog.size()));
        QStandardItemModel model(60, 3);
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 3; ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("一个很长很长的药品名称 %1-%2").arg(r).arg(c)));
        auto* list = new QTreeView(&dialog);
        list->setRootIsDecorated(false);
        list->setModel(&model);
        list->setGeometry(10, 30, 200, 200);
        auto* frame = new QGroupBox(&dialog);
        frame->setGeometry(220, 30, 210, 120);
        auto* code = new QLabel(QStringLiteral("拼音码："), frame);
        code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        code->setGeometry(5, 10, 70, 20);
        auto* name = new QLabel(QStringLiteral("药品名称："), frame);
        name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        name->setGeometry(5, 40, 70, 20);
        auto* box = new QLineEdit(frame);
        box->setGeometry(80, 10, 120, 20);
        // A box the clerk cannot edit, shaded by its style sheet.
        auto* shaded = new QLineEdit(QStringLiteral("阿莫西林胶囊"), frame);
        shaded->setGeometry(80, 40, 120, 20);
        shaded->setEnabled(false);
        ui::keepPaints(shaded);
        shaded->setStyleSheet(QStringLiteral("QLineEdit { background: #e0e0e0; color: black; }"));
        auto* stock = new QLabel(QStringLiteral("库存数量为50盒"), &dialog);
        stock->setGeometry(220, 160, 150, 20);
        const QList<QWidget*> kept{list->horizontalScrollBar(), list->verticalScrollBar(), frame, box, shaded};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(list->horizontalScrollBar()->isVisible() && list->verticalScrollBar()->isVisible());

        // What the window shows: its pixels as painted into it.
        const auto look = [&](bool keep) {
            for (QWidget* w : kept) {
                if (keep)
                    ui::keepPaints(qobject_cast<QScrollBar*>(w) ? list : w);
                else
                    w->setStyle(nullptr);
            }
            dialog.repaint();
            return dialog.screen()->grabWindow(dialog.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        QStringList differ;
        QImage first;
        const auto compare = [&](const QString& when) {
            const QImage painted = look(false);
            if (first.isNull())
                first = painted;
            const qsizetype before = ui::KeptItemDelegate::keptPictures() + ui::keptPaintPictures();
            if (look(true) != painted)
                differ << when + QStringLiteral(", made");
            if (look(true) != painted)
                differ << when + QStringLiteral(", copied");
            return ui::KeptItemDelegate::keptPictures() + ui::keptPaintPictures() - before;
        };
        // Two scroll bars, the frame and two boxes at least.
        QVERIFY(compare(QStringLiteral("as it shows")) >= 5);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model.index(1, 0)).center());
        QTest::keyClick(list, Qt::Key_End);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list, Qt::Key_Right);
        QVERIFY(list->verticalScrollBar()->value() > 0 && list->horizontalScrollBar()->value() > 0);
        compare(QStringLiteral("scrolled"));
        QScrollBar* bar = list->verticalScrollBar();
        QTest::mouseMove(bar, QPoint(bar->width() / 2, bar->height() - 4));
        compare(QStringLiteral("the mouse over a scroll bar"));
        QTest::mouseMove(box, box->rect().center());
        name->setText(QStringLiteral("批准文号："));
        stock->setText(QStringLiteral("库存数量为7盒"));
        shaded->setText(QStringLiteral("国药准字H44021351"));
        compare(QStringLiteral("captions changed"));
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->hasFocus());
        compare(QStringLiteral("a box focused"));
        // What lies under the frame and the boxes changes, not they.
        dialog.setBackground(ui::pictures::dialogBackground(QSize(300, 500)));
        compare(QStringLiteral("another background"));
        frame->setEnabled(false);
        compare(QStringLiteral("the frame disabled"));
        QVERIFY(look(true) != first);
        QCOMPARE(differ.join(QLatin1Char(';')), QString());
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
