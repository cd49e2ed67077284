#include "module1.h"

#include "callmodule.h"
#include "listtext.h"
#include "modaltransaction.h"
#include "zybrdj.h"

#include <QDateTime>

namespace his::wardadmit {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

prescription::CfState& cfState()
{
    static prescription::CfState s{&state()};
    return s;
}

qint64& CurrentBY_NBBH()
{
    static qint64 n = 0;
    return n;
}

qint64 AddNewBYB()
{
    db::Database& db = state().database();
    db.execute(QStringLiteral("INSERT INTO M_BYB DEFAULT VALUES"));
    return db.lastInsertId();
}

namespace {

void admission(QWidget* parent, const std::function<qint64()>& patient)
{
    guarded(parent, [&] {
        prescription::ModalTransaction transaction(cfState(), QStringLiteral("住院登记"));
        CurrentBY_NBBH() = patient();
        cfState().SavedFlag = false;
        zybrdj form(cfState());
        if (form.load())
            form.exec();
        // Leaving the scope rolls back unless 保存 committed.
    });
}

}  // namespace

void NewZYDJ(QWidget* parent)
{
    admission(parent, [] { return AddNewBYB(); });
}

void EditZYDJ(qint64 BY_NBBH, QWidget* parent)
{
    admission(parent, [BY_NBBH] { return BY_NBBH; });
}

bool IsCY(qint64 BY_NBBH)
{
    const QVariant v = state().database().scalar(QStringLiteral("SELECT SFCY FROM M_BYB WHERE NBBH = ?"), {BY_NBBH});
    return !v.isNull() && v.toLongLong() != 0;
}

QString dateText(const QString& iso)
{
    return chineseDateText(QDate::fromString(iso.left(10), Qt::ISODate));
}

QString dateTimeText(const QString& iso)
{
    // The text is the local wall-clock time already: date and time are read
    // apart, with no time zone (which would move or drop an hour that a
    // summer-time change skips, and costs a zone lookup per row of a list).
    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
    if (!d.isValid())
        return QString();
    QTime t;
    if (iso.size() == 19 && iso.at(10) == QLatin1Char(' '))
        t = timeOfText(QStringView(iso).mid(11));
    if (!t.isValid())
        t = QTime(0, 0);
    return chineseDateTimeText(d, t);
}

}  // namespace his::wardadmit
