#include <QtTest>
class T : public QObject { Q_OBJECT private slots: void rien() {} };
QTEST_MAIN(T)
#include "tst_edition.moc"
