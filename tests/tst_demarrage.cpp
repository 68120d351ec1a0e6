#include <QtTest>
class TestDemarrage : public QObject { Q_OBJECT private slots: void rien() {} };
QTEST_MAIN(TestDemarrage)
#include "tst_demarrage.moc"
