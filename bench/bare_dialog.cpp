// The bare side of the desks' start: a plain Qt program that shows one
// dialog of the size given and paints it, nothing else; with a text, one
// label holding it (what a single line of the desks' Chinese costs).
//   bench_bare_dialog WIDTH HEIGHT [TEXT]
#include <QApplication>
#include <QDialog>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 333;
    const int height = argc > 2 ? std::atoi(argv[2]) : 180;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("bare"));
    dialog.setFixedSize(width, height);
    if (argc > 3) {
        auto* label = new QLabel(QString::fromLocal8Bit(argv[3]), &dialog);
        label->move(30, 43);
    }
    dialog.show();
    return app.exec();
}
