// SPDX-License-Identifier: GPL-3.0-or-later
// Panneau des montants : les sept chiffres d'un compte et le total des comptes.
#include "aide_tests.h"

#include <QLocale>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Les lignes du vieux fichier Access d'exemple, avec son compte disparu (id 9).
void remplirCommeLAncienFichier(const FichierTest &f) {
    // Account 4 gets no transaction, so it covers an existing account whose sums are empty. Id 77,
    // used further down, covers one that doesn't exist at all.
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.compte(3, QStringLiteral("Visa"));
    f.compte(4, QStringLiteral("Vide"));
    const QString D = kDepot, R = kRetrait;
    // Rows are deliberately out of date order: account 1 starts with 2009-03-15, yet its earliest
    // date is 2008-01-05, so taking the first inserted row would fail. Changing an amount here
    // shifts the expected figures of its account and the grand total as well.
    f.transaction("2009-03-15", R, 12.5, 1, 3);
    f.transaction("2008-01-05", D, 1234.56, 1, 1);
    f.transaction("2008-12-31", R, 650, 1, 2);
    f.transaction("2009-01-02", D, 0.1, 2);
    f.transaction("2008-06-10", D, 0.2, 2);
    f.transaction("2009-12-24", D, 0.03125, 3, 4);
    f.transaction("2008-06-10", R, -45, 3, 4);
    f.transaction("2009-07-01", R, 87.35, 1);
    f.transaction("2008-02-29", R, 200, 1);
    f.transaction("2008-09-09", D, 300, 9, 1);
    f.transaction("2009-01-31", D, 2500, 1, 1);
    f.transaction("2008-11-11", R, 2.75, 1, 4);
    f.transaction("2009-12-01", R, 0.3, 2);
    f.transaction("2009-05-20", D, 40, 1);
}

}  // namespace

// Each case builds its own FichierTest and reads it back through ModBD, so cases share no rows.
// The only shared state is the default locale, which init and cleanup set and reset.
class TestResume : public QObject {
    Q_OBJECT
private slots:
    // The expected texts use a decimal comma, as in "952,6", which comes from the French locale.
    // Qt Test runs init before each data row too, so every row starts with it.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void chiffresDUnCompte_data();
    void chiffresDUnCompte();
    void totalDesComptesCompteLesOrphelins();
    void dateNullNeCachePasLaPremiereDate();
    void sixDecimalesEtArrondiDuRestant();
    void typesInconnusIgnores();
    void montantsNullComptesSansSomme_data();
    void montantsNullComptesSansSomme();
};

// Qt Test pairs this table with the slot of the same name without "_data". The column names and
// types must match the QFETCH lines there.
void TestResume::chiffresDUnCompte_data() {
    QTest::addColumn<int>("idCompte");
    QTest::addColumn<QString>("depots");
    QTest::addColumn<QString>("retraits");
    QTest::addColumn<QString>("restant");
    QTest::addColumn<int>("nbDepots");
    QTest::addColumn<int>("nbRetraits");
    QTest::addColumn<QString>("premiereDate");
    // Deposits are 1234.56 + 2500 + 40 = 3774.56, withdrawals 12.5 + 650 + 87.35 + 200 + 2.75 =
    // 952.6, which leaves 2821.96.
    QTest::newRow("Compte chèques") << 1 << "3774,56" << "952,6" << "2821,96" << 3 << 5 << "2008-01-05";
    // In binary doubles, 0.1 + 0.2 - 0.3 leaves about 5.5e-17 rather than zero. The remainder must
    // still read "0".
    QTest::newRow("Épargne : reste presque nul") << 2 << "0,3" << "0,3" << "0" << 2 << 1 << "2008-06-10";
    // Subtracting a withdrawal of -45 adds it: 0.03125 + 45 = 45.03125. That value is exact in
    // binary, a true tie at four decimals, and the expected text takes the even digit, 45,0312 and
    // not 45,0313.
    QTest::newRow("Visa : retrait négatif") << 3 << "0,03125" << "-45" << "45,0312" << 1 << 1 << "2008-06-10";
    // With no row to take a date from, the expected value is the text "0000-00-00", not an empty
    // string.
    QTest::newRow("compte sans transaction") << 4 << "0" << "0" << "0" << 0 << 0 << "0000-00-00";
    QTest::newRow("compte inconnu") << 77 << "0" << "0" << "0" << 0 << 0 << "0000-00-00";
}

void TestResume::chiffresDUnCompte() {
    QFETCH(int, idCompte);
    QFETCH(QString, depots);
    QFETCH(QString, retraits);
    QFETCH(QString, restant);
    QFETCH(int, nbDepots);
    QFETCH(int, nbRetraits);
    QFETCH(QString, premiereDate);
    FichierTest f;
    remplirCommeLAncienFichier(f);
    // bd is declared after f, so it is destroyed first, while the file object still exists.
    ModBD bd(f.chemin());
    // QVERIFY leaves the function on failure, so no total is read from a base that did not open.
    QVERIFY(bd.OuvrirBase());
    const Totaux t = bd.LireTotaux(idCompte);
    QCOMPARE(TexteNombre(t.totalDepots), depots);
    QCOMPARE(TexteNombre(t.totalRetraits), retraits);
    QCOMPARE(TexteMonnaie(t.totalRestant), restant);
    QCOMPARE(t.nbDepots, nbDepots);
    QCOMPARE(t.nbRetraits, nbRetraits);
    QCOMPARE(t.datePremiereTransaction, premiereDate);
    // Le total des comptes ne dépend pas du compte choisi.
    QCOMPARE(TexteNombre(t.totalDesComptes), QStringLiteral("3166,99125"));
}

void TestResume::totalDesComptesCompteLesOrphelins() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction("2009-01-01", kRetrait, 100, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(bd.TotalDesComptes(), -100.0);  // négatif : plus de retraits que de dépôts
    QCOMPARE(TexteMonnaie(bd.LireTotaux(1).totalRestant), QStringLiteral("-100"));
    // The base is already open, so the next totals must reflect changes made after opening.
    // Deleting the account leaves its withdrawal in place: -100 + 250 = 150.
    f.sql(QStringLiteral("DELETE FROM Compte"));
    f.transaction("2009-01-02", kDepot, 250, 5);  // compte 5 : n'existe pas
    QCOMPARE(bd.TotalDesComptes(), 150.0);
    // Aucune ligne : les sommes Null valent 0.
    f.sql(QStringLiteral("DELETE FROM Transactions"));
    QCOMPARE(bd.TotalDesComptes(), 0.0);
    QCOMPARE(bd.TotalDepots(1), 0.0);
}

void TestResume::dateNullNeCachePasLaPremiereDate() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction("2009-03-01", kDepot, 1, 1);
    f.transaction("2008-07-14", kDepot, 1, 1);
    // Written as raw SQL to store a Null date. The row still counts as a deposit, hence three
    // below, but must not win as the earliest date.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                         "VALUES (NULL, 'Dépôt', 1, 1)"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(bd.DatePremiereTransaction(1), QStringLiteral("2008-07-14"));
    QCOMPARE(bd.NbDepots(1), 3);
    // Only the undated row remains, so the account has a transaction but no date, and the result
    // is the same "0000-00-00" as for no rows.
    f.sql(QStringLiteral("DELETE FROM Transactions WHERE DateTransaction IS NOT NULL"));
    QCOMPARE(bd.DatePremiereTransaction(1), QStringLiteral("0000-00-00"));
}

void TestResume::sixDecimalesEtArrondiDuRestant() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction("2009-03-01", kDepot, 1.234567, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const Totaux t = bd.LireTotaux(1);
    QCOMPARE(TexteNombre(t.totalDepots), QStringLiteral("1,234567"));
    // The same amount is shown two ways: the deposit total keeps six decimals, while the remainder
    // is rounded to four, 1.234567 becoming 1,2346.
    QCOMPARE(TexteMonnaie(t.totalRestant), QStringLiteral("1,2346"));
}

void TestResume::typesInconnusIgnores() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction("2009-03-01", QStringLiteral("dépôt"), 10, 1);  // casse différente : ni dépôt ni retrait
    f.transaction("2009-03-01", QStringLiteral("Virement"), 10, 1);
    f.transaction("2009-03-02", kDepot, 5, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const Totaux t = bd.LireTotaux(1);
    QCOMPARE(t.totalDepots, 5.0);
    QCOMPARE(t.nbDepots, 1);
    QCOMPARE(t.nbRetraits, 0);
    QCOMPARE(t.totalDesComptes, 5.0);
    // This date belongs only to the two rows of unknown type; the deposit is from the next day.
    // The earliest date therefore covers every type, unlike the sums and counts.
    QCOMPARE(t.datePremiereTransaction, QStringLiteral("2009-03-01"));
}

void TestResume::montantsNullComptesSansSomme_data() {
    // Lignes « type:montant:compte » (montant « N » = Null) ; chiffres du compte 1 calculés à la main.
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QString>("depots");
    QTest::addColumn<QString>("retraits");
    QTest::addColumn<QString>("restant");
    QTest::addColumn<int>("nbDepots");
    QTest::addColumn<int>("nbRetraits");
    QTest::addColumn<QString>("desComptes");
    QTest::newRow("dépôts Null seuls") << QStringList{"D:N:1", "D:N:1"} << "0" << "0" << "0" << 2 << 0 << "0";
    QTest::newRow("retraits Null seuls") << QStringList{"R:N:1"} << "0" << "0" << "0" << 0 << 1 << "0";
    // Null amounts add nothing but are counted: 100 - 30.5 = 69.5, with two deposits and three
    // withdrawals.
    QTest::newRow("mélange") << QStringList{"D:100:1", "D:N:1", "R:30.5:1", "R:N:1", "R:N:1"} << "100" << "30,5"
                             << "69,5" << 2 << 3 << "69,5";
    // Account 2's rows leave account 1's figures alone and only move the grand total: 10 - 2.25 =
    // 7.75.
    QTest::newRow("Null sur un autre compte") << QStringList{"D:10:1", "R:N:2", "D:N:2", "R:2.25:2"} << "10" << "0"
                                              << "10" << 1 << 0 << "7,75";
}

void TestResume::montantsNullComptesSansSomme() {
    QFETCH(QStringList, lignes);
    QFETCH(QString, depots);
    QFETCH(QString, retraits);
    QFETCH(QString, restant);
    QFETCH(int, nbDepots);
    QFETCH(int, nbRetraits);
    QFETCH(QString, desComptes);
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.compte(2, QStringLiteral("B"));
    for (const QString &l : lignes) {
        const QStringList c = l.split(u':');
        // The amount goes in unquoted, so NULL becomes a real SQL Null and numbers need a decimal
        // point, as in 30.5, whatever the locale. Any first letter other than D gives a
        // withdrawal.
        f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                             "VALUES ('2009-03-01', '%1', %2, %3)")
                  .arg(c[0] == QLatin1String("D") ? kDepot : kRetrait,
                       c[1] == QLatin1String("N") ? QStringLiteral("NULL") : c[1], c[2]));
    }
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const Totaux t = bd.LireTotaux(1);
    QCOMPARE(TexteNombre(t.totalDepots), depots);
    QCOMPARE(TexteNombre(t.totalRetraits), retraits);
    QCOMPARE(TexteMonnaie(t.totalRestant), restant);
    QCOMPARE(t.nbDepots, nbDepots);
    QCOMPARE(t.nbRetraits, nbRetraits);
    QCOMPARE(TexteNombre(t.totalDesComptes), desComptes);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestResume)
#include "tst_resume.moc"
