#include "widgets.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleFactory>
#include <QStylePainter>

namespace his::ui {

namespace {
// The application's style but for the character a password box shows.
class PasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* passwordStyle()
{
    // One for the application, gone with it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new PasswordStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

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

void installFonts()
{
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

void CommandButton::keyPressEvent(QKeyEvent* e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        e->accept();
        if (isEnabled())
            click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

void CommandButton::paintEvent(QPaintEvent* e)
{
    QPushButton::paintEvent(e);
    if (!hasFocus())
        return;
    QStyleOptionButton button;
    initStyleOption(&button);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // Styles that draw the frame only after a keyboard focus change are told
    // one happened: the original buttons always showed it.
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    frame.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this).adjusted(1, 1, -1, -1);
    frame.backgroundColor = palette().color(QPalette::Button);
    QStylePainter p(this);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}

QPushButton* makeButton(const QString& caption, QWidget* parent, const QString& objectName)
{
    auto* b = new CommandButton(QString(), parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    setButtonCaption(b, caption);
    return b;
}

void setButtonCaption(QAbstractButton* b, const QString& caption)
{
    QString shown = caption;
    // "(&ESC)" would underline the E while the key is Alt+C.
    shown.replace(QStringLiteral("(&ESC)"), QStringLiteral("(ES&C)"), Qt::CaseInsensitive);
    b->setText(shown);
    static const QRegularExpression key(QStringLiteral("\\(([A-Za-z]+)\\)"));
    // "修改(&E)" and "关闭(&ESC)" are read as "(E)" and "(ESC)": the explicit
    // shortcut replaces Qt's mnemonic, so "(&ESC)" takes Alt+C, not Alt+E.
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    QRegularExpressionMatchIterator it = key.globalMatch(plain);
    QString letters;
    while (it.hasNext())
        letters = it.next().captured(1);
    // setText has put the caption's own mnemonic (if any) in place; the
    // letters in parentheses win.
    if (letters.compare(QLatin1String("ESC"), Qt::CaseInsensitive) == 0)
        b->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    else if (letters.size() == 1)
        b->setShortcut(QKeySequence(QStringLiteral("Alt+") + letters.toUpper()));
}

QLineEdit* makePasswordBox(QWidget* parent, const QString& objectName)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setEchoMode(QLineEdit::Password);
    // The system shows "*" for every typed character.
    e->setStyle(passwordStyle());
    return e;
}

}  // namespace his::ui
