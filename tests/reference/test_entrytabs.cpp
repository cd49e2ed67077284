// Tab in the supplier's and the drug's entry dialogs: it walks the boxes in
// the order Enter walks them, then the save button and the cancel button; in
// the drug's, the … button of the category and of the unit list follows its
// list (Enter passes it by).
#include "driver.h"
#include "modules.h"
#include "registry.h"
#include "testsupport.h"

using namespace his;
using namespace his::test;

class TestEntryTabs : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void tabWalksTheBoxesThenTheButtons_data();
    void tabWalksTheBoxesThenTheButtons();
};

void TestEntryTabs::tabWalksTheBoxesThenTheButtons_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("supplier") << "supplierbook"
                              << QStringList{"Text1", "Text2", "Text3", "Text4", "Text5", "Text6",
                                             "Text7", "Text8", "Text9", "Command1", "Command2"};
    QTest::newRow("drug") << "drugbook"
                          << QStringList{"Text1", "Text2", "Text3", "Combo1", "Command3", "Text4", "Text5",
                                         "Text6", "Text7", "Combo2", "Command4", "Text8", "Text9", "Text10",
                                         "Text11", "Text12", "Text13", "Command1", "Command2"};
}

void TestEntryTabs::tabWalksTheBoxesThenTheButtons()
{
    QFETCH(QString, library);
    QFETCH(QStringList, order);
    ProgramFolder folder;
    auto db = folder.open();
    MessageRecorder boxes;
    QString why;
    std::unique_ptr<IComponent> object = registry::createObject(registry::classIdOf(library), &why);
    QVERIFY2(object, qPrintable(why));
    auto* bound = dynamic_cast<modules::IBound*>(object.get());
    QVERIFY(bound);
    bound->setDB(*db, 1, 1);  // the stock desk's system, the super user
    const auto open = [&] {
        if (auto* suppliers = dynamic_cast<modules::ISupplierBook*>(bound))
            suppliers->showGHSzj();
        else if (auto* drugs = dynamic_cast<modules::IDrugBook*>(bound))
            drugs->showYPZLzj();
    };
    QStringList walked;
    inModal(open, [&](QDialog* w) {
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        control<QWidget>(w, order.first())->setFocus();
        walked << w->focusWidget()->objectName();
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
            walked << w->focusWidget()->objectName();
        }
    });
    QCOMPARE(walked, order);
    QVERIFY(boxes.shown().isEmpty());
}

QTEST_MAIN(TestEntryTabs)
#include "test_entrytabs.moc"
