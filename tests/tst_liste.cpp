// SPDX-License-Identifier: GPL-3.0-or-later
// Liste des transactions d'une année et chargement d'une transaction, côté données.
#include "aide_tests.h"

#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Clés des lignes listées, dans l'ordre.
std::vector<int> cles(const std::vector<LigneTransaction> &lignes) {
    std::vector<int> r;
    for (const auto &l : lignes) r.push_back(l.indexTransaction);
    return r;
}

// A null is written as "<Null>" so that the expected lists can tell it from an empty text, which
// the filter treats differently.
QStringList details(const std::vector<LigneTransaction> &lignes) {
    QStringList r;
    for (const auto &l : lignes) r << (l.details.estNull() ? QStringLiteral("<Null>") : l.details.versTexte());
    return r;
}

// Dernière clé insérée dans le fichier.
int derniereCle(const FichierTest &f) {
    // The query goes through its own Base, closed on return, and not through the ModBD under test.
    Base b(f.chemin());
    Instruction i(b, QStringLiteral("SELECT MAX(IndexTransaction) FROM Transactions"));
    // MAX without grouping gives exactly one row, even on an empty table, so a single step is
    // enough. The callers insert transactions first, so the value read is a real key.
    i.step();
    return static_cast<int>(i.entier(0));
}

}  // namespace

class TestListe : public QObject {
    Q_OBJECT
private slots:
    // init() and cleanup() surround each test. French is needed for the decimal comma expected in
    // texts such as "12,5"; the C locale is put back afterwards, even when a test fails.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void annees();
    void anneesSansTransaction();
    void ordreParDatePuisCle();
    void limitesDeLAnnee();
    void filtre_data();
    void filtre();
    void anneeVide();
    void transactionOrpheline();
    void valeursDesColonnes();
    void sansLimiteDeLignes();
    void lireTransaction();
    void lireTransactionDisparue();
    void compteExiste();
};

void TestListe::annees() {
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    // The years go in out of order and 2009 twice: the list must come out without duplicates,
    // latest year first.
    f.transaction("2008-03-01", kDepot, 1, 1);
    f.transaction("2010-01-01", kDepot, 1, 1);
    f.transaction("2009-05-11", kDepot, 1, 1);
    f.transaction("2009-06-11", kRetrait, 1, 1);
    // Une date Null (entrée par un autre programme) n'a pas d'année : elle n'est pas proposée.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, idCompte) VALUES (NULL, 'Dépôt', 1)"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(bd.LireAnnees(), QStringList({"2010", "2009", "2008"}));
}

void TestListe::anneesSansTransaction() {
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(bd.LireAnnees(), QStringList());
    // A null QString as filter means no filter at all, here and in the other tests.
    QVERIFY(bd.LireTransactions(2009, QString()).empty());
}

void TestListe::ordreParDatePuisCle() {
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    // The trailing numbers are the keys, given in order of insertion in a new file. Three rows
    // share 11 May 2009, so they come out as 5, 3, 1, between row 4 (30 December) and row 2 (2
    // January).
    f.transaction("2009-05-11", kDepot, 1, 1, 0, "a");   // 1
    f.transaction("2009-01-02", kDepot, 1, 1, 0, "b");   // 2
    f.transaction("2009-05-11", kRetrait, 1, 1, 0, "c"); // 3
    f.transaction("2009-12-30", kDepot, 1, 1, 0, "d");   // 4
    f.transaction("2009-05-11", kDepot, 1, 1, 0, "e");   // 5
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // Le plus récent d'abord ; à date égale, la plus grande clé d'abord.
    QCOMPARE(cles(bd.LireTransactions(2009, QString())), std::vector<int>({4, 5, 3, 1, 2}));
}

void TestListe::limitesDeLAnnee() {
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    // The data frames 2009 with the day before and the day after, and adds a year of three digits
    // stored as "0999".
    f.transaction("2008-12-31", kDepot, 1, 1, 0, "veille");
    f.transaction("2009-01-01", kDepot, 1, 1, 0, "premier");
    f.transaction("2009-12-31", kDepot, 1, 1, 0, "dernier");
    f.transaction("2010-01-01", kDepot, 1, 1, 0, "lendemain");
    f.transaction("2019-06-01", kDepot, 1, 1, 0, "2019");
    f.transaction("0999-06-01", kDepot, 1, 1, 0, "an 999");
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // Both ends of the year belong to it: 1 January and 31 December are listed, their neighbours
    // are not.
    QCOMPARE(details(bd.LireTransactions(2009, QString())), QStringList({"dernier", "premier"}));
    QCOMPARE(details(bd.LireTransactions(2019, QString())), QStringList({"2019"}));
    // The number 999 has to find dates written with four digits, "0999-06-01"; without the leading
    // zero nothing would match.
    QCOMPARE(details(bd.LireTransactions(999, QString())), QStringList({"an 999"}));
    // The year is shown as "999" but sorted by its value: compared as text in that form, it would
    // come ahead of "2019".
    QCOMPARE(bd.LireAnnees(), QStringList({"2019", "2010", "2009", "2008", "999"}));
}

void TestListe::filtre_data() {
    QTest::addColumn<QString>("filtre");
    QTest::addColumn<QStringList>("attendus");  // détails listés, dans l'ordre
    // The expected details follow the dates set in filtre(), latest first, which is the reverse of
    // the order of insertion there.
    QTest::newRow("vide : tout, Null compris")
        << QString()
        << QStringList{"<Null>", "", "a_b", "axb", "50% de rabais", "L'Oiseau bleu", "épicerie IGA",
                       "Épicerie Métro", "loyer février", "Loyer janvier"};
    QTest::newRow("mot simple") << "loyer" << QStringList{"loyer février", "Loyer janvier"};
    QTest::newRow("capitales") << "LOYER" << QStringList{"loyer février", "Loyer janvier"};
    QTest::newRow("accent minuscule") << "épicerie" << QStringList{"épicerie IGA", "Épicerie Métro"};
    // Case is ignored for accented letters as well: É must find é, and the row above checks the
    // other direction.
    QTest::newRow("accent capitale") << "ÉPICERIE" << QStringList{"épicerie IGA", "Épicerie Métro"};
    QTest::newRow("milieu du texte") << "métro" << QStringList{"Épicerie Métro"};
    QTest::newRow("apostrophe") << "L'Oiseau" << QStringList{"L'Oiseau bleu"};
    QTest::newRow("apostrophe seule") << "'" << QStringList{"L'Oiseau bleu"};
    // The quotes are part of the text being searched. Were the filter pasted into the query, this
    // condition would be true for all rows; the expected result is an empty list.
    QTest::newRow("injection") << "' OR '1'='1" << QStringList{};
    QTest::newRow("guillemet") << "\"" << QStringList{};
    // '%' stands for any run of characters, including none, so the empty text matches. A null
    // matches no pattern: this is the difference from the empty filter, which lists it.
    QTest::newRow("pourcent : tout sauf Null") << "%"
                                               << QStringList{"", "a_b", "axb", "50% de rabais", "L'Oiseau bleu",
                                                              "épicerie IGA", "Épicerie Métro", "loyer février",
                                                              "Loyer janvier"};
    // The '%' typed here is still a wildcard, so the search amounts to "contains 50".
    QTest::newRow("pourcent après un chiffre") << "50%" << QStringList{"50% de rabais"};
    // '_' stands for exactly one character, so "a_b" finds "axb" as well as itself.
    QTest::newRow("souligné : un caractère") << "a_b" << QStringList{"a_b", "axb"};
    QTest::newRow("aucune correspondance") << "restaurant" << QStringList{};
}

void TestListe::filtre() {
    QFETCH(QString, filtre);
    QFETCH(QStringList, attendus);
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    f.transaction("2009-01-05", kRetrait, 800, 1, 0, "Loyer janvier");
    f.transaction("2009-02-05", kRetrait, 800, 1, 0, "loyer février");
    f.transaction("2009-03-01", kRetrait, 50, 1, 0, "Épicerie Métro");
    f.transaction("2009-03-02", kRetrait, 40, 1, 0, "épicerie IGA");
    f.transaction("2009-04-01", kRetrait, 12, 1, 0, "L'Oiseau bleu");
    f.transaction("2009-05-01", kRetrait, 12, 1, 0, "50% de rabais");
    f.transaction("2009-06-01", kDepot, 1, 1, 0, "axb");
    f.transaction("2009-07-01", kDepot, 1, 1, 0, "a_b");
    f.transaction("2009-08-01", kDepot, 1, 1, 0, "");
    // Written directly in SQL to make sure that the column holds a real NULL, next to the empty
    // text inserted just above.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) VALUES ('2009-09-01', NULL, 'Dépôt', 1, 1)"));
    f.transaction("2008-01-05", kRetrait, 700, 1, 0, "Loyer de l'an passé");  // autre année
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(details(bd.LireTransactions(2009, filtre)), attendus);
    // Eleven rows: nine of 2009 through transaction(), the one with null details, and the one of
    // 2008.
    QCOMPARE(f.nbLignes(), 11);  // le filtre n'a rien changé au fichier
}

void TestListe::anneeVide() {
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    f.transaction("2009-01-05", kRetrait, 800, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // A year without transactions and a filter without matches both give an empty list, not an
    // error.
    QVERIFY(bd.LireTransactions(2008, QString()).empty());
    QVERIFY(bd.LireTransactions(2009, QStringLiteral("rien de tel")).empty());
}

void TestListe::transactionOrpheline() {
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    f.compte(2, QStringLiteral("Caisse"));
    f.transaction("2009-01-05", kDepot, 10, 1, 0, "gardée");
    f.transaction("2009-01-06", kDepot, 20, 2, 0, "compte supprimé");
    // Account 99 was never created, whereas account 2 exists when its transaction is inserted and
    // is deleted afterwards: two ways for a transaction to have no account.
    f.transaction("2009-01-07", kDepot, 30, 99, 0, "compte inconnu");
    f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 2"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(details(bd.LireTransactions(2009, QString())), QStringList({"gardée"}));
    // Both orphans contain the word "compte" in their details; finding them through the filter
    // must not bring them back.
    QCOMPARE(details(bd.LireTransactions(2009, QStringLiteral("compte"))), QStringList());
}

void TestListe::valeursDesColonnes() {
    FichierTest f;
    f.compte(4, QStringLiteral("Épargne"));
    f.transaction("2009-05-11", kDepot, 12.5, 4, 0, "ligne 1\nligne 2");
    // Amount and details are both null in this row, dated one day earlier, so it comes second in
    // the list.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) VALUES ('2009-05-10', NULL, 'Retrait', NULL, 4)"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const auto lignes = bd.LireTransactions(2009, QString());
    QCOMPARE(lignes.size(), std::size_t(2));
    QCOMPARE(TexteValeur(lignes[0].date), QStringLiteral("2009-05-11"));
    QCOMPARE(TexteValeur(lignes[0].compte), QStringLiteral("Épargne"));
    QCOMPARE(TexteValeur(lignes[0].type), kDepot);
    // The list adds the dollar sign to the amount as entered, with the comma of the locale and no
    // padding to two decimals: 12.5 gives "12,5$".
    QCOMPARE(TexteMontantListe(lignes[0].montant), QStringLiteral("12,5$"));
    QCOMPARE(TexteValeur(lignes[0].details), QStringLiteral("ligne 1\nligne 2"));
    QCOMPARE(TexteValeur(lignes[1].type), kRetrait);
    // A null amount leaves the sign alone; it is not shown as zero.
    QCOMPARE(TexteMontantListe(lignes[1].montant), QStringLiteral("$"));
    QVERIFY(lignes[1].details.estNull());
}

void TestListe::sansLimiteDeLignes() {
    FichierTest f;
    f.compte(1, QStringLiteral("Banque"));
    {
        // This block closes the statement, the transaction and the connection before ModBD opens
        // the same file.
        Base b(f.chemin());
        // All the insertions share one transaction, which avoids a separate commit for each of the
        // 2500 rows; nothing is kept without valider().
        TransactionBD t(b);
        Instruction i(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, "
                                        "TypeTransaction, MontantTransaction, idCompte) VALUES (?, ?, 'Dépôt', 1, 1)"));
        for (int n = 0; n < 2500; ++n) {
            // The same prepared statement serves all the rows and has to be reset before new
            // values are bound to it.
            i.reinitialiser();
            // The dates go round the 365 days of 2009: n = 364 falls on 31 December and n = 365 is
            // back on 1 January. Each day therefore gets six or seven rows, which puts the order
            // by key to the test as well.
            i.bind(1, QDate(2009, 1, 1).addDays(n % 365).toString(Qt::ISODate));
            i.bind(2, QString::number(n));
            i.executer();
        }
        t.valider();
    }
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const auto lignes = bd.LireTransactions(2009, QString());
    QCOMPARE(lignes.size(), std::size_t(2500));
    // Toutes différentes, dans l'ordre date puis clé décroissantes.
    for (std::size_t r = 1; r < lignes.size(); ++r) {
        const QString d0 = lignes[r - 1].date.versTexte(), d1 = lignes[r].date.versTexte();
        // ISO dates sort as text in the order of time. The comparison of keys is strict, so a row
        // listed twice in succession would fail.
        QVERIFY(d0 > d1 || (d0 == d1 && lignes[r - 1].indexTransaction > lignes[r].indexTransaction));
    }
}

void TestListe::lireTransaction() {
    FichierTest f;
    f.compte(7, QStringLiteral("Caisse"));
    f.categorie(3, QStringLiteral("Salaire"));
    f.transaction("2009-05-11", kDepot, 12.5, 7, 3, "paie \"mai\"");
    f.transaction("2009-05-12", kRetrait, -3, 7, 0, QString());
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const int cle = derniereCle(f);
    // Two transactions were inserted one after the other: cle is the withdrawal and cle - 1 the
    // deposit before it.
    const auto t = bd.LireTransaction(cle - 1);
    QVERIFY(t.has_value());
    QCOMPARE(t->indexTransaction, cle - 1);
    QCOMPARE(TexteValeur(t->date), QStringLiteral("2009-05-11"));
    QCOMPARE(TexteValeur(t->type), kDepot);
    // Here the amount has no dollar sign, unlike in the list, where TexteMontantListe() adds it.
    QCOMPARE(TexteValeur(t->montant), QStringLiteral("12,5"));
    QCOMPARE(TexteValeur(t->details), QStringLiteral("paie \"mai\""));
    QCOMPARE(t->idCompte.versEntier(), 7);
    QCOMPARE(t->idCategorie.versEntier(), 3);
    const auto u = bd.LireTransaction(cle);
    QVERIFY(u.has_value());
    // The category given as 0 at insertion comes back as null, not as the number 0.
    QVERIFY(u->idCategorie.estNull());
    // A negative amount is returned with its sign, even on a withdrawal.
    QCOMPARE(TexteValeur(u->montant), QStringLiteral("-3"));
}

void TestListe::lireTransactionDisparue() {
    FichierTest f;
    f.compte(7, QStringLiteral("Caisse"));
    f.transaction("2009-05-11", kDepot, 12.5, 7);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // The key is read before the deletion: it did designate a transaction, so the case is that of
    // a row removed after being listed.
    const int cle = derniereCle(f);
    f.sql(QStringLiteral("DELETE FROM Transactions"));
    QVERIFY(!bd.LireTransaction(cle).has_value());
    // No row has key 0 either: an unknown key gives an empty optional, just like a deleted one.
    QVERIFY(!bd.LireTransaction(0).has_value());
}

void TestListe::compteExiste() {
    FichierTest f;
    f.compte(7, QStringLiteral("Caisse"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QVERIFY(bd.CompteExiste(7));
    QVERIFY(!bd.CompteExiste(8));
    // The account is deleted while bd is already open: the second answer must come from the file,
    // not from what was read earlier.
    f.sql(QStringLiteral("DELETE FROM Compte"));
    QVERIFY(!bd.CompteExiste(7));
}

// These tests touch the data alone, so no graphical application or display is required.
QTEST_GUILESS_MAIN(TestListe)
#include "tst_liste.moc"
