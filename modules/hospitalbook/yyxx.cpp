/*
 * Shows the hospital's record in eight boxes and writes it back when the user saves. kFields
 * drives both the building of the boxes and the saving, while load() takes its values by position,
 * so the SELECT list has to keep the order of kFields. load() runs before the window is shown.
 * save() collects the trimmed texts, writes them together and closes the window only if that
 * worked.
 */
#include "yyxx.h"

#include "callmodule.h"
#include "module1.h"
#include "notesbox.h"
#include "pictures.h"
#include "referencedata.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::hospitalbook {

namespace {
struct Field {
    const char* column;
    const char* label;
    int limit;
};
// In the order the boxes stand, one under another.
const Field kFields[] = {
    {"YYMC", "医院名称：", 50},      {"DZ", "地址：", 100},
    {"LXDH", "联系电话：", 50},      {"YZBM", "邮政编码：", 50},
    {"Email", "Email：", 50},        {"FZRXM", "负责人姓名：", 50},
    {"FZRLXDH", "负责人联系电话：", 50}, {"SM", "说明：", 100},
};
constexpr int kFieldCount = int(std::size(kFields));
}  // namespace

yyxx::yyxx(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("yyxx"));
    setWindowTitle(QStringLiteral("医院信息"));
    if (!owner)
        setWindowFlag(Qt::Tool);  // not in the taskbar
    setFixedSize(ui::twipsSize(6840, 4560));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    for (int i = 0; i < kFieldCount; ++i) {
        // The rows start at 480 twips and follow every 370, so the third one (i = 2) stands at 480
        // + 740 = 1220.
        const int top = 480 + i * 370;
        auto* label = new QLabel(QString::fromUtf8(kFields[i].label), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(ui::twipsRect(200, top, 1900, 330));
        const QString name = QStringLiteral("Text%1").arg(i + 1);
        // The last field gets the taller notes box. m_boxes thus holds the first seven, and its
        // index i is also the index in kFields; a further field has to go before SM, here and in
        // the SELECT of load().
        if (i + 1 < kFieldCount) {
            auto* box = new QLineEdit(this);
            box->setObjectName(name);
            box->setMaxLength(kFields[i].limit);
            box->setGeometry(ui::twipsRect(2150, top, 4300, 330));
            m_boxes << box;
        } else {
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            m_notes = new reference::NotesBox(this, kFields[i].limit);
            m_notes->setObjectName(name);
            m_notes->setGeometry(ui::twipsRect(2150, top, 4300, 780));
        }
    }
    auto* save = ui::makeButton(QStringLiteral("保存(S)"), this, QStringLiteral("Command1"));
    save->setGeometry(ui::twipsRect(4000, 4020, 1150, 380));
    auto* close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("Command2"));
    close->setGeometry(ui::twipsRect(5300, 4020, 1150, 380));
    connect(save, &QPushButton::clicked, this, &yyxx::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    const QRect screen = (owner ? owner->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    move(screen.center() - rect().center());
}

bool yyxx::load()
{
    return guarded(nullptr, [&] {
        db::Query q = state().database().query(
            QStringLiteral("SELECT YYMC, DZ, LXDH, YZBM, Email, FZRXM, FZRLXDH, SM FROM sys_yyxx%1 LIMIT 1")
                .arg(firstRowOrder(state().database())));
        // A table without rows is no failure: every box is emptied, load() still returns true and
        // the window opens blank.
        const bool found = q.next();
        for (int i = 0; i < kFieldCount; ++i) {
            const QString value = found ? q.value(i).toString() : QString();
            if (i < m_boxes.size())
                m_boxes.at(i)->setText(value);
            else
                m_notes->setText(value);
        }
    });
}

void yyxx::save()
{
    // The texts are gathered in the order of kFields with the notes last, because the loop below
    // pairs them with the columns by index: values.at(7) belongs to SM.
    QStringList values;
    for (QLineEdit* box : m_boxes)
        values << vb::Trim(box->text());
    values << vb::Trim(m_notes->text());

    const bool saved = guarded(this, [&] {
        db::Fields fields;
        for (int i = 0; i < kFieldCount; ++i)
            fields.append({QString::fromLatin1(kFields[i].column), values.at(i)});
        reference::saveHospitalRecord(state().database(), fields);
    });
    // After a failed write the window stays open with the typed texts, so that the user can try
    // again.
    if (saved)
        accept();
}

}  // namespace his::hospitalbook
