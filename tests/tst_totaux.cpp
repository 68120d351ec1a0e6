// SPDX-License-Identifier: GPL-3.0-or-later
// Totaux des comptes (kesmar_totaux) : les chiffres du panneau, lus sans relire les transactions,
// égalent ceux des requêtes SUM et COUNT du panneau après toute écriture (du programme, de
// kesmar-base, ou en SQL sur une connexion sans les fonctions du programme, comme l'outil sqlite3).
#include "aide_outil.h"
#include "aide_tests.h"
#include "comptes.h"
#include "derives.h"

#include <QFile>
#include <QLocale>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

const QString D = kDepot, R = kRetrait;

// Dépôts, retraits, un autre type, un montant Null, un compte Null, un compte disparu (9).
void remplir(const FichierTest &f) {
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.compte(3, QStringLiteral("Visa"));
    f.transaction("2024-01-05", D, 1200.5, 1, 0, QStringLiteral("salaire"));
    f.transaction("2024-01-06", R, 45.99, 1);
    f.transaction("2024-01-07", R, 0.07, 1);
    f.transaction("2023-12-30", QStringLiteral("Virement"), 10, 1);
    f.transaction("2024-02-01", D, 0.1, 2);
    f.transaction("2024-02-02", D, 0.2, 2);
    f.transaction("2024-02-03", R, 0.3, 2);
    f.transaction("2024-03-01", D, 300, 9);
    f.transaction("2024-03-02", R, 12.25, 9);
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) VALUES "
                         "('2024-01-08', 'Dépôt', NULL, 1), ('2024-01-09', 'Retrait', 50, NULL), "
                         "('2024-01-10', 'Dépôt', 75.5, NULL)"));
}

// Une somme du panneau écrite comme la requête la donne, arrondie au dix-millième (le double
// des requêtes porte le bruit des additions de doubles).
QString arrondie(double v) { return TexteMonnaie(VersMonnaie(v)); }

// Chaque chiffre du panneau face aux requêtes, pour les comptes qui existent, le compte disparu
// et un compte inconnu ; les totaux sont prêts et lus (sommes exactes).
void comparerAuxRequetes(ModBD &bd) {
    QCOMPARE(EtatFamille(bd.base(), Famille::Totaux), EtatIndex::Pret);
    QCOMPARE(EcartsFamille(bd.base(), Famille::Totaux), std::int64_t(0));
    for (const int id : {1, 2, 3, 9, 77}) {
        const Totaux t = bd.LireTotaux(id);
        const QByteArray ou = QByteArray("compte ") + QByteArray::number(id);
        QVERIFY2(t.depotsExacts && t.retraitsExacts && t.desComptesExacts, ou.constData());
        QCOMPARE(TexteTotal(t.totalDepots, t.depotsExacts), arrondie(bd.TotalDepots(id)));
        QCOMPARE(TexteTotal(t.totalRetraits, t.retraitsExacts), arrondie(bd.TotalRetraits(id)));
        QCOMPARE(TexteMonnaie(t.totalRestant), arrondie(bd.TotalDepots(id) - bd.TotalRetraits(id)));
        QCOMPARE(t.nbDepots, bd.NbDepots(id));
        QCOMPARE(t.nbRetraits, bd.NbRetraits(id));
        QCOMPARE(TexteTotal(t.totalDesComptes, t.desComptesExacts), arrondie(bd.TotalDesComptes()));
        QCOMPARE(t.datePremiereTransaction, bd.DatePremiereTransaction(id));
    }
}

const QString kColonnes = QStringLiteral("INTO Transactions (IndexTransaction, DateTransaction, TypeTransaction, "
                                         "MontantTransaction, idCompte) VALUES ");

}  // namespace

class TestTotaux : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void ecrituresEnSql_data();
    void ecrituresEnSql();
    void ecrituresDuProgrammeEtDeLOutil_data();
    void ecrituresDuProgrammeEtDeLOutil();
    void declencheursRetires();
    void familleRefaiteMontreSonAvancement_data();
    void familleRefaiteMontreSonAvancement();
    void lectureSeuleOuTableEtrangere_data();
    void lectureSeuleOuTableEtrangere();
    void montantsInexacts_data();
    void montantsInexacts();
    void sommeExacteSansBruit();
};

void TestTotaux::ecrituresEnSql_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("rien") << QString();
    QTest::newRow("ajouts") << QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, "
                                              "idCompte) VALUES ('2024-04-01', 'Dépôt', 19.99, 3), ('2024-04-02', "
                                              "'Retrait', 5, 3), ('2024-04-03', 'Retrait', 2.5, 1)");
    QTest::newRow("montant changé") << QStringLiteral("UPDATE Transactions SET MontantTransaction = 1300.25 WHERE IndexTransaction = 1");
    QTest::newRow("déplacée vers un autre compte") << QStringLiteral("UPDATE Transactions SET idCompte = 3 WHERE idCompte = 1");
    QTest::newRow("compte disparu rattaché") << QStringLiteral("UPDATE Transactions SET idCompte = 2 WHERE idCompte = 9");
    QTest::newRow("devenue d'un autre type") << QStringLiteral("UPDATE Transactions SET TypeTransaction = 'Virement' WHERE IndexTransaction = 2");
    QTest::newRow("autre type devenu dépôt") << QStringLiteral("UPDATE Transactions SET TypeTransaction = 'Dépôt' WHERE IndexTransaction = 4");
    QTest::newRow("montant mis à Null") << QStringLiteral("UPDATE Transactions SET MontantTransaction = NULL WHERE IndexTransaction = 1");
    QTest::newRow("compte mis à Null") << QStringLiteral("UPDATE Transactions SET idCompte = NULL WHERE idCompte = 2");
    QTest::newRow("supprimées") << QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction IN (1, 5, 11)");
    QTest::newRow("tout supprimé") << QStringLiteral("DELETE FROM Transactions");
    QTest::newRow("compte effacé de Compte") << QStringLiteral("DELETE FROM Compte WHERE id = 2");
    QTest::newRow("INSERT OR REPLACE") << QStringLiteral("INSERT OR REPLACE ") + kColonnes + QStringLiteral("(2, '2024-01-06', 'Dépôt', 8, 3)");
    QTest::newRow("REPLACE, déclencheurs récursifs")
        << QStringLiteral("PRAGMA recursive_triggers = ON; REPLACE ") + kColonnes + QStringLiteral("(1, '2024-01-05', 'Retrait', 3, 2)");
    QTest::newRow("UPDATE OR REPLACE vers une clé prise")
        << QStringLiteral("UPDATE OR REPLACE Transactions SET IndexTransaction = 1 WHERE IndexTransaction = 8");
    QTest::newRow("INSERT OR IGNORE écarté, puis la clé effacée et reprise")
        << QStringLiteral("INSERT OR IGNORE ") + kColonnes + QStringLiteral("(2, '2024-01-06', 'Dépôt', 8, 3); ") +
               QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = 2; INSERT ") + kColonnes +
               QStringLiteral("(2, '2024-02-06', 'Retrait', 4, 1)");
    QTest::newRow("UPDATE OR IGNORE écarté, puis modifiée et remplacée")
        << QStringLiteral("UPDATE OR IGNORE Transactions SET IndexTransaction = 1 WHERE IndexTransaction = 8; "
                          "UPDATE Transactions SET MontantTransaction = 2 WHERE IndexTransaction = 1; "
                          "UPDATE OR REPLACE Transactions SET IndexTransaction = 1 WHERE IndexTransaction = 8");
    QTest::newRow("écriture annulée") << QStringLiteral("BEGIN; DELETE FROM Transactions; ROLLBACK");
}

void TestTotaux::ecrituresEnSql() {
    QFETCH(QString, sql);
    FichierTest f;
    remplir(f);
    if (!sql.isEmpty()) f.sql(sql);  // une connexion sans les fonctions du programme
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    comparerAuxRequetes(bd);
}

void TestTotaux::ecrituresDuProgrammeEtDeLOutil_data() {
    QTest::addColumn<int>("ecriture");
    QTest::newRow("ajout") << 0;
    QTest::newRow("modification vers un autre compte") << 1;
    QTest::newRow("suppression") << 2;
    QTest::newRow("compte supprimé, transactions déplacées") << 3;
    QTest::newRow("kesmar-base compte rattacher") << 4;
    QTest::newRow("compte ajouté avec un solde d'ouverture") << 5;
}

void TestTotaux::ecrituresDuProgrammeEtDeLOutil() {
    QFETCH(int, ecriture);
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    switch (ecriture) {
    case 0: bd.AjouterTransaction(QStringLiteral("2024-05-01"), QStringLiteral("café"), R, 3.85, 2, 0); break;
    case 1: bd.MettreAJourTransaction(1, QStringLiteral("2024-01-05"), QStringLiteral("salaire"), D, 1250.75, 3, 0); break;
    case 2: bd.SupprimerTransaction(2); break;
    case 3: SupprimerEnDeplacant(bd, GenreEntree::Compte, 1, 2); break;
    case 4:
        QCOMPARE(lancer({QStringLiteral("compte"), QStringLiteral("rattacher"), f.chemin(), QStringLiteral("9"),
                         QStringLiteral("3")})
                     .code,
                 0);
        break;
    case 5: AjouterEntree(bd, GenreEntree::Compte, QStringLiteral("Neuf"), SoldeOuverture{-250.4, QStringLiteral("2024-01-01")}); break;
    }
    comparerAuxRequetes(bd);
}

void TestTotaux::familleRefaiteMontreSonAvancement_data() {
    QTest::addColumn<QString>("racine");
    QTest::addColumn<int>("famille");
    QTest::newRow("totaux des comptes") << QStringLiteral("kesmar_totaux_") << int(Famille::Totaux);
    QTest::newRow("sommes des graphiques") << QStringLiteral("kesmar_sommes_") << int(Famille::Sommes);
    QTest::newRow("index de recherche") << QStringLiteral("kesmar_recherche_") << int(Famille::Recherche);
}

// Une famille refaite par la première écriture (déclencheurs retirés par un autre programme)
// le dit à la fenêtre qui écrit, sous son nom, et dit quand c'est fini ; les autres, prêtes,
// ne disent rien.
void TestTotaux::familleRefaiteMontreSonAvancement() {
    QFETCH(QString, racine);
    QFETCH(int, famille);
    FichierTest f;
    remplir(f);
    {
        Base b(f.chemin());
        QStringList noms;
        Instruction i(b, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE ?1 || '%'"));
        i.bind(1, racine);
        while (i.step()) noms << i.texte(0);
        QVERIFY(!noms.isEmpty());
        for (const QString &n : noms) b.executer(QStringLiteral("DROP TRIGGER %1").arg(n));
    }
    struct Appel {
        QString quoi;
        std::int64_t fait, total;
    };
    std::vector<Appel> appels;
    ModBD bd(f.chemin());
    bd.avancementLong = [&](const QString &quoi, std::int64_t fait, std::int64_t total) {
        appels.push_back({quoi, fait, total});
    };
    QVERIFY(bd.OuvrirBase());
    {
        EcritureBD e(bd.base());
        e.valider();
    }
    QCOMPARE(EtatFamille(bd.base(), Famille(famille)), EtatIndex::Pret);
    QVERIFY(!appels.empty());
    for (const Appel &a : appels) QCOMPARE(a.quoi, LibelleFamille(Famille(famille)));
    QVERIFY(appels.back().total > 0);
    QCOMPARE(appels.back().fait, appels.back().total);
}

void TestTotaux::declencheursRetires() {
    // Un utilisateur retire les déclencheurs avec sqlite3 : le panneau lit les requêtes (jamais
    // un chiffre périmé), la première écriture du programme refait les totaux ; verifier le dit,
    // --reparer les refait.
    FichierTest f;
    remplir(f);
    const QString retirer = QStringLiteral(
        "DROP TRIGGER kesmar_totaux_v1_apres_ajout; DROP TRIGGER kesmar_totaux_v1_apres_suppression;");
    f.sql(retirer);
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                         "VALUES ('2024-06-01', 'Dépôt', 1000, 1); DELETE FROM Transactions WHERE IndexTransaction = 2"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(EtatFamille(bd.base(), Famille::Totaux), EtatIndex::Incomplet);
    Totaux t = bd.LireTotaux(1);
    QVERIFY(!t.depotsExacts && !t.desComptesExacts);
    QCOMPARE(t.totalDepots, bd.TotalDepots(1));
    QCOMPARE(t.nbDepots, bd.NbDepots(1));
    QCOMPARE(t.nbRetraits, bd.NbRetraits(1));
    QCOMPARE(t.totalDesComptes, bd.TotalDesComptes());
    // La première écriture du programme les refait, dans la même écriture.
    bd.AjouterTransaction(QStringLiteral("2024-06-02"), QString(), R, 1.5, 1, 0);
    comparerAuxRequetes(bd);

    f.sql(retirer);
    Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 1);
    QVERIFY2(s.out.contains(QStringLiteral("totaux des comptes incomplets ou d'une ancienne forme")), qPrintable(s.out));
    // (Le compte disparu et l'autre type restent dits : ce ne sont pas des totaux.)
    s = lancer({QStringLiteral("verifier"), QStringLiteral("--reparer"), f.chemin()});
    QVERIFY2(s.out.contains(QStringLiteral("totaux des comptes refaits")), qPrintable(s.out));
    comparerAuxRequetes(bd);
    // Une table écrite à côté des déclencheurs : le recompte exact (--complet) la voit.
    f.sql(QStringLiteral("UPDATE kesmar_totaux SET Somme = Somme + 1 WHERE idCompte = 1 AND TypeTransaction = 'Dépôt'"));
    s = lancer({QStringLiteral("verifier"), QStringLiteral("--complet"), f.chemin()});
    QVERIFY2(s.out.contains(QStringLiteral("totaux des comptes : 1 total ne suit plus les transactions")), qPrintable(s.out));
    s = lancer({QStringLiteral("verifier"), QStringLiteral("--reparer"), f.chemin()});
    QVERIFY2(s.out.contains(QStringLiteral("totaux des comptes refaits (1 total ne suivait plus les transactions)")),
             qPrintable(s.out));
    comparerAuxRequetes(bd);
}

void TestTotaux::lectureSeuleOuTableEtrangere_data() {
    // Sans totaux utilisables, le panneau lit les requêtes ; rien n'est écrit à la lecture, et
    // une table d'un autre programme n'est jamais touchée.
    QTest::addColumn<bool>("etrangere");
    QTest::newRow("fichier en lecture seule, sans totaux") << false;
    QTest::newRow("table kesmar_totaux d'un autre programme") << true;
}

void TestTotaux::lectureSeuleOuTableEtrangere() {
    QFETCH(bool, etrangere);
    FichierTest f;
    remplir(f);
    f.sql(QStringLiteral("DROP TABLE kesmar_totaux; DROP TABLE kesmar_totaux_remplacee; "
                         "DROP TRIGGER kesmar_totaux_v1_apres_ajout"));
    if (etrangere) f.sql(QStringLiteral("CREATE TABLE kesmar_totaux (compte, total); INSERT INTO kesmar_totaux VALUES (1, 5)"));
    else QVERIFY(QFile::setPermissions(f.chemin(), QFileDevice::ReadOwner));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    for (const int id : {1, 2, 9}) {
        const Totaux t = bd.LireTotaux(id);
        QVERIFY(!t.depotsExacts && !t.desComptesExacts);
        QCOMPARE(t.totalDepots, bd.TotalDepots(id));
        QCOMPARE(t.totalRetraits, bd.TotalRetraits(id));
        QCOMPARE(t.nbDepots, bd.NbDepots(id));
        QCOMPARE(t.totalDesComptes, bd.TotalDesComptes());
    }
    QCOMPARE(EtatFamille(bd.base(), Famille::Totaux), etrangere ? EtatIndex::Etranger : EtatIndex::Incomplet);
    if (!etrangere) return;
    // Une écriture marche, les autres familles sont tenues, la table étrangère reste telle quelle.
    bd.AjouterTransaction(QStringLiteral("2024-07-01"), QString(), D, 4, 1, 0);
    QCOMPARE(f.nbLignes(QStringLiteral("kesmar_totaux")), 1);
    QCOMPARE(EtatFamille(bd.base(), Famille::Sommes), EtatIndex::Pret);
    QCOMPARE(EcartsFamille(bd.base(), Famille::Sommes), std::int64_t(0));
    QCOMPARE(bd.LireTotaux(1).totalDepots, bd.TotalDepots(1));
}

void TestTotaux::montantsInexacts_data() {
    // Un montant que la somme exacte ne sait pas rendre tel quel : le compte qui l'a (et le
    // total des comptes) est lu par les requêtes, chiffres du double compris.
    QTest::addColumn<QString>("montant");  // littéral SQL
    QTest::addColumn<QString>("depots");   // total des dépôts du compte 1 (et des comptes)
    QTest::addColumn<QString>("restant");
    QTest::addColumn<bool>("exact");
    QTest::newRow("six décimales") << QStringLiteral("1.234567") << QStringLiteral("1,234567") << QStringLiteral("1,2346") << false;
    QTest::newRow("0,07 : deux décimales") << QStringLiteral("0.07") << QStringLiteral("0,07") << QStringLiteral("0,07") << true;
    QTest::newRow("quatre décimales") << QStringLiteral("2.0001") << QStringLiteral("2,0001") << QStringLiteral("2,0001") << true;
    QTest::newRow("texte « 12,5 » lu 12 par SUM") << QStringLiteral("'12,5'") << QStringLiteral("12") << QStringLiteral("12") << false;
    QTest::newRow("hors des dix-millièmes de 64 bits") << QStringLiteral("1e300") << QStringLiteral("1E+300") << QStringLiteral("1E+300") << false;
}

void TestTotaux::montantsInexacts() {
    QFETCH(QString, montant);
    QFETCH(QString, depots);
    QFETCH(QString, restant);
    QFETCH(bool, exact);
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.compte(2, QStringLiteral("B"));
    f.transaction("2024-01-02", D, 10.25, 2);
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                         "VALUES ('2024-01-01', 'Dépôt', %1, 1)")
              .arg(montant));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const Totaux t = bd.LireTotaux(1);
    QCOMPARE(t.depotsExacts.has_value(), exact);
    QCOMPARE(TexteTotal(t.totalDepots, t.depotsExacts), depots);
    QCOMPARE(TexteMonnaie(t.totalRestant), restant);
    QCOMPARE(t.nbDepots, 1);
    QCOMPARE(t.desComptesExacts.has_value(), exact);
    if (!exact) QCOMPARE(TexteTotal(t.totalDesComptes, t.desComptesExacts), TexteNombre(bd.TotalDesComptes()));
    // L'autre compte garde sa somme exacte.
    const Totaux b = bd.LireTotaux(2);
    QVERIFY(b.depotsExacts);
    QCOMPARE(TexteTotal(b.totalDepots, b.depotsExacts), QStringLiteral("10,25"));
    // La ligne supprimée, tout redevient exact.
    bd.SupprimerTransaction(2);
    QVERIFY(bd.LireTotaux(1).desComptesExacts);
}

void TestTotaux::sommeExacteSansBruit() {
    // Un compte ajouté avec son solde d'ouverture, puis quelques montants : la différence des
    // deux sommes de doubles montre du bruit, la somme exacte non.
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const std::int64_t id =
        AjouterEntree(bd, GenreEntree::Compte, QStringLiteral("Chèques"), SoldeOuverture{7953255.32, QStringLiteral("2024-01-01")});
    for (const double m : {1942.79, 2905.18, 3641.31, 3675.46})
        bd.AjouterTransaction(QStringLiteral("2024-01-02"), QString(), D, m, static_cast<int>(id), 0);
    for (const double m : {1388.4, 1556.57, 1624.21, 7442973.56})
        bd.AjouterTransaction(QStringLiteral("2024-01-03"), QString(), R, m, static_cast<int>(id), 0);
    QCOMPARE(TexteNombre(bd.TotalDesComptes()), QStringLiteral("517877,320000001"));
    const Totaux t = bd.LireTotaux(static_cast<int>(id));
    QCOMPARE(TexteTotal(t.totalDesComptes, t.desComptesExacts), QStringLiteral("517877,32"));
    QCOMPARE(TexteMonnaie(t.totalRestant), QStringLiteral("517877,32"));
    QCOMPARE(TexteTotal(t.totalDepots, t.depotsExacts), QStringLiteral("7965420,06"));
    QCOMPARE(TexteTotal(t.totalRetraits, t.retraitsExacts), QStringLiteral("7447542,74"));
}

QTEST_GUILESS_MAIN(TestTotaux)
#include "tst_totaux.moc"
