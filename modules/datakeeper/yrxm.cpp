/*
 * Lets the user tick groups of reference data and imports them from the chosen data file into the
 * current one. The caller builds the window with the source path and asks admits() before exec();
 * the import button then runs importChosen, which closes the window whatever the outcome.
 * Prescriptions or purchase receipts in the current data file bar the import, and they are tested
 * both before the window opens and through the result of ImportFromDB.
 */
#include "yrxm.h"

#include "messagebox.h"
#include "module1.h"
#include "twips.h"
#include "widgets.h"

#include <QCheckBox>
#include <QPushButton>

namespace his::datakeeper {

namespace {
const QString kTitle = QStringLiteral("提示");
}

YRXM::YRXM(const QString& sourcePath, QWidget* parent) : ui::BorderlessDialog(parent), m_source(sourcePath)
{
    setObjectName(QStringLiteral("YRXM"));
    setWindowTitle(QStringLiteral("选择引入项目"));
    setFixedSize(ui::twipsSize(4530, 1950));

    struct Place { const char* caption; int left, top; };
    const Place places[] = {
        {"药品种类", 360, 480},           // upper left
        {"非处方收费项目", 360, 960},     // lower left
        {"科室信息 医生信息", 2280, 480}, // upper right
        {"供货商信息", 2280, 960},        // lower right
    };
    // The index stored here is the group number later passed to ImportFromDB, so changing the
    // order of `places` would import another group than the one ticked.
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(places[i].caption), this);
        box->setObjectName(QStringLiteral("CheckBox1_%1").arg(i));
        box->setProperty("Index", i);
        box->setFont(ui::systemFont(9));
        box->setGeometry(ui::twipsRect(places[i].left, places[i].top, 2100, 360));
        m_boxes << box;
    }

    m_import = ui::makeButton(QStringLiteral("引入(A)"), this, QStringLiteral("CommandButton1"));
    m_import->setGeometry(ui::twipsRect(1740, 1440, 1215, 390));
    m_close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("CommandButton2"));
    m_close->setGeometry(ui::twipsRect(3075, 1440, 1215, 390));
    connect(m_import, &QPushButton::clicked, this, &YRXM::importChosen);
    connect(m_close, &QPushButton::clicked, this, [this] { finish(QDialog::Rejected); });
}

bool YRXM::admits()
{
    // This window is not shown yet, so the refusals belong to its parent, or to no window when the
    // parent is hidden or missing.
    QWidget* owner = parentWidget() && parentWidget()->isVisible() ? parentWidget() : nullptr;
    // Prescriptions are tested first: with both kinds present, only their refusal appears.
    if (!IsTableEmpty(QStringLiteral("M_CF"))) {
        ui::error(owner, prescriptionsRefusal(), kTitle);
        return false;
    }
    if (!IsTableEmpty(QStringLiteral("K_JHJLB"))) {
        ui::error(owner, receiptsRefusal(), kTitle);
        return false;
    }
    return true;
}

void YRXM::importChosen()
{
    // Ticking the first and the last box gives {0, 3}.
    QList<int> groups;
    for (QCheckBox* box : std::as_const(m_boxes))
        if (box->isChecked())
            groups << box->property("Index").toInt();
    // With nothing ticked the import is skipped, and the window still ends with the closing
    // message and Accepted.
    if (!groups.isEmpty()) {
        Imported imported = Imported::Done;
        try {
            imported = ImportFromDB(m_source, groups);
        } catch (...) {
            // Nothing was imported: the data file is as it was.
            ui::exceptionError(this, std::current_exception());
            finish(QDialog::Rejected);
            return;
        }
        // Saved at another desk since the window opened: nothing imported.
        if (imported != Imported::Done) {
            ui::error(this, imported == Imported::Prescriptions ? prescriptionsRefusal() : receiptsRefusal(), kTitle);
            finish(QDialog::Rejected);
            return;
        }
    }
    ui::information(this, QStringLiteral("引入完成！"), kTitle);
    finish(QDialog::Accepted);
}

}  // namespace his::datakeeper
