// The bare side of the desks' start: a plain Qt program that shows one
// dialog of the size given and paints it, nothing else.
//   bench_bare_dialog WIDTH HEIGHT
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 333;
    const int height = argc > 2 ? std::atoi(argv[2]) : 180;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("bare"));
    dialog.setFixedSize(width, height);
    dialog.show();
    return app.exec();
}
