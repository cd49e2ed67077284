#include "widgets.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace his::ui {

namespace {
QString cjkFamily()
{
    static const QString family = [] {
        const QStringList wanted = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")};
        const QStringList have = QFontDatabase::families();
        for (const QString& w : wanted) {
            if (have.contains(w))
                return w;
        }
        return QString();
    }();
    return family;
}
}  // namespace

namespace {
// Qt's own dialogs (file dialogs, their buttons) in Chinese too.
void installTranslations()
{
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}
}  // namespace

void installFonts()
{
    installTranslations();
    const QString family = cjkFamily();
    if (family.isEmpty())
        return;
    QFont::insertSubstitution(QStringLiteral("宋体"), family);
    QFont::insertSubstitution(QStringLiteral("SimSun"), family);
    QFont f = QApplication::font();
    f.setFamilies({family});
    f.setPointSizeF(10.5);
    QApplication::setFont(f);
}

QFont systemFont(double pointSize)
{
    QFont f(QStringLiteral("宋体"));
    const QString family = cjkFamily();
    if (!family.isEmpty())
        f.setFamilies({QStringLiteral("宋体"), family});
    f.setPointSizeF(pointSize);
    return f;
}

QPushButton* makeButton(const QString& caption, QWidget* parent, const QString& objectName)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    static const QRegularExpression key(QStringLiteral("\\(([A-Za-z]+)\\)"));
    // "修改(&E)" and "关闭(&ESC)" are read as "(E)" and "(ESC)": the explicit
    // shortcut replaces Qt's mnemonic, so "(&ESC)" takes Alt+C, not Alt+E.
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    QRegularExpressionMatchIterator it = key.globalMatch(plain);
    QString letters;
    while (it.hasNext())
        letters = it.next().captured(1);
    if (letters.compare(QLatin1String("ESC"), Qt::CaseInsensitive) == 0)
        b->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    else if (letters.size() == 1)
        b->setShortcut(QKeySequence(QStringLiteral("Alt+") + letters.toUpper()));
    return b;
}

QLineEdit* makePasswordBox(QWidget* parent, const QString& objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setEchoMode(QLineEdit::Password);
    // The system shows "*" for every typed character.
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return e;
}

}  // namespace his::ui
