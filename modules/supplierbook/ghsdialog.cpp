#include "ghsdialog.h"

#include "callmodule.h"
#include "examisrepeat.h"
#include "messagebox.h"
#include "module1.h"
#include "notesbox.h"
#include "pictures.h"
#include "refusal.h"
#include "statements.h"
#include "twips.h"
#include "widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::supplierbook {

namespace {
struct Box {
    const char* column;
    const char* label;
    int limit;
    int left, top, width;  // the box, twips; its label stands to its left
};
constexpr int kLabelWidth = 1400;
// Rows: code, name, person in charge, address, telephone and fax, mobile and
// postal code, notes.
const Box kBoxes[] = {
    {"PYM", "拼音码：*", 50, 1600, 520, 2300},
    {"MC", "供货商名称：*", 100, 1600, 940, 5000},
    {"FZRXM", "负责人姓名：", 100, 1600, 1360, 2300},
    {"DZ", "地址：", 100, 1600, 1780, 5000},
    {"DH", "电话：", 50, 1600, 2200, 1900},
    {"CZ", "传真：", 50, 4700, 2200, 1900},
    {"SJ", "手机：", 50, 1600, 2620, 1900},
    {"YZBM", "邮编：", 50, 4700, 2620, 1900},
    {"SM", "说明：", 100, 1600, 3040, 5000},
};
constexpr int kBoxCount = int(std::size(kBoxes));
constexpr int kNotesHeight = 900;
}  // namespace

GhsDialog::GhsDialog(Mode mode, QWidget* owner) : BorderlessDialog(owner), m_mode(mode)
{
    const bool adding = mode == Mode::Add;
    setObjectName(adding ? QStringLiteral("ghszj") : QStringLiteral("ghsxg"));
    setWindowTitle(adding ? QStringLiteral("增加供货商") : QStringLiteral("供货商修改"));
    if (!owner)
        setWindowFlag(Qt::Tool);  // not in the taskbar
    setFixedSize(ui::twipsSize(6900, 4965));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    for (int i = 0; i < kBoxCount; ++i) {
        const Box& b = kBoxes[i];
        const bool notes = i == kBoxCount - 1;
        auto* label = new QLabel(QString::fromUtf8(b.label), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setAlignment(Qt::AlignRight | (notes ? Qt::AlignTop : Qt::AlignVCenter));
        const int labelWidth = b.left > 3000 ? 900 : kLabelWidth;
        label->setGeometry(ui::twipsRect(b.left - labelWidth - 80, notes ? b.top + 30 : b.top, labelWidth, 330));
        const QString name = QStringLiteral("Text%1").arg(i + 1);
        if (notes) {
            m_notes = new reference::NotesBox(this, b.limit);
            m_notes->setObjectName(name);
            m_notes->setGeometry(ui::twipsRect(b.left, b.top, b.width, kNotesHeight));
            m_notes->installEventFilter(this);
        } else {
            auto* box = new QLineEdit(this);
            box->setObjectName(name);
            box->setMaxLength(b.limit);
            box->setGeometry(ui::twipsRect(b.left, b.top - 15, b.width, 360));
            box->installEventFilter(this);
            m_lines << box;
        }
    }
    auto* note = new QLabel(QStringLiteral("'*'为必填空"), this);
    note->setObjectName(QStringLiteral("Label10"));
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(pal);
    note->setGeometry(ui::twipsRect(4100, 520, 1800, 330));

    m_save = ui::makeButton(adding ? QStringLiteral("增加(A)") : QStringLiteral("修改(E)"), this,
                            QStringLiteral("Command1"));
    m_save->setGeometry(ui::twipsRect(4000, 4180, 1150, 380));
    m_cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    m_cancel->setGeometry(ui::twipsRect(5450, 4180, 1150, 380));
    m_save->installEventFilter(this);
    m_cancel->installEventFilter(this);
    connect(m_save, &QPushButton::clicked, this, &GhsDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    QWidget* previous = m_lines.first();
    for (int i = 1; i < kBoxCount; ++i) {
        QWidget* next = i < m_lines.size() ? static_cast<QWidget*>(m_lines.at(i)) : m_notes;
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(m_notes, m_save);
    setTabOrder(m_save, m_cancel);
    m_lines.first()->setFocus();

    if (owner)
        move(owner->geometry().center() - rect().center());
}

QString GhsDialog::boxText(int i) const { return i < m_lines.size() ? m_lines.at(i)->text() : m_notes->text(); }

void GhsDialog::setBoxText(int i, const QString& text)
{
    if (i < m_lines.size())
        m_lines.at(i)->setText(text);
    else
        m_notes->setText(text);
}

void GhsDialog::clearBoxes()
{
    for (int i = 0; i < kBoxCount; ++i)
        setBoxText(i, QString());
}

bool GhsDialog::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        db::Database& db = state().database();
        if (m_mode == Mode::Change) {
            m_row = currentGHS();
            db::Query q = db.query(QStringLiteral("SELECT * FROM K_GHSB WHERE NBBH = ?"), {m_row});
            if (!q.next()) {
                ui::error(parentWidget(), QStringLiteral("严重错误！不能找到此记录"), QStringLiteral("错误"));
                return;
            }
            for (int i = 0; i < kBoxCount; ++i)
                setBoxText(i, q.text(QString::fromLatin1(kBoxes[i].column)));
            m_loadedName = m_lines.at(1)->text();
        }
        admitted = requireRight(parentWidget(), state(), kSystem, Right::EditSupplier);
    });
    return admitted;
}

bool GhsDialog::examineNames(bool testRepeat)
{
    // Only a box without any character is empty; blanks count as typed.
    if (m_lines.at(0)->text().isEmpty()) {
        ui::error(this, QStringLiteral("请输入'拼音码'"));
        m_lines.at(0)->setFocus();
        return false;
    }
    const QString name = m_lines.at(1)->text();
    if (name.isEmpty()) {
        ui::error(this, QStringLiteral("请输入'供货商名称'"));
        m_lines.at(1)->setFocus();
        return false;
    }
    if (testRepeat && examIsRepeat(state().database(), QStringLiteral("K_GHSB"), QStringLiteral("MC"), name, m_row)) {
        ui::error(this, QStringLiteral("名称为'%1'的供货商已存在").arg(name));
        m_lines.at(1)->setFocus();
        return false;
    }
    return true;
}

void GhsDialog::save()
{
    bool written = false;
    bool vanished = false;
    guarded(this, [&] {
        const bool adding = m_mode == Mode::Add;
        if (!examineNames(adding || m_lines.at(1)->text() != m_loadedName))
            return;
        db::Database& db = state().database();
        db::Fields fields;
        for (int i = 0; i < kBoxCount; ++i)
            fields.append({QString::fromLatin1(kBoxes[i].column), boxText(i)});
        if (adding) {
            db.insert(QStringLiteral("K_GHSB"), fields);
        } else if (!db::updateRow(db, QStringLiteral("K_GHSB"), fields, m_row)) {
            vanished = true;
            return;
        }
        written = true;
    });
    if (vanished) {
        // Another desk deleted the supplier meanwhile: nothing is left to change.
        ui::error(this, QStringLiteral("严重错误！不能找到此记录"), QStringLiteral("错误"));
        reject();
        return;
    }
    if (!written)
        return;
    if (m_mode == Mode::Add) {
        clearBoxes();
        m_lines.first()->setFocus();
    } else {
        accept();
    }
}

bool GhsDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && ke->modifiers() == Qt::NoModifier) {
            // Enter walks Text1 to Text9 and on to the save button; on a
            // button it presses that button.
            for (int i = 0; i < m_lines.size(); ++i) {
                if (watched == m_lines.at(i)) {
                    (i + 1 < m_lines.size() ? static_cast<QWidget*>(m_lines.at(i + 1)) : m_notes)->setFocus();
                    return true;
                }
            }
            if (watched == m_notes) {
                m_save->setFocus();
                return true;
            }
            if (watched == m_save || watched == m_cancel) {
                static_cast<QPushButton*>(watched)->click();
                return true;
            }
        }
    }
    return BorderlessDialog::eventFilter(watched, e);
}

}  // namespace his::supplierbook
