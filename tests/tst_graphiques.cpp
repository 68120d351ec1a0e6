// SPDX-License-Identifier: GPL-3.0-or-later
// Chiffres des graphiques, comparés à ceux faits à la main sur un petit fichier : mois sans
// ligne, catégorie Null (et 0), date impossible ou Null, compte et catégorie disparus, type
// inconnu. Le dernier point du solde, plus les lignes écartées, redonne les totaux du panneau.
#include "aide_graphiques.h"
#include "aide_tests.h"
#include "fonctionsSql.h"
#include "graphiques.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Le même fichier fait par un autre programme : DateTransaction déclarée DATE (affinité
// numérique), où un intervalle de textes ne retrouve plus une année.
class FichierAutre {
public:
    // Members initialise in declaration order, so dossier_ exists before chemin_ is built from it.
    // The local Base closes when the constructor ends, which leaves the path free for another
    // connection.
    FichierAutre() : chemin_(dossier_.filePath(QStringLiteral("autre.db"))) {
        Base b(chemin_, true);
        // A text such as '2024-01-05' is not a well-formed number, so numeric affinity leaves it
        // as text. This schema has neither the daily sums table nor its triggers, so balances have
        // to come from the transactions themselves.
        b.executer(QStringLiteral(
            "CREATE TABLE Compte (id INTEGER PRIMARY KEY, nom TEXT);"
            "CREATE TABLE Categorie (id INTEGER PRIMARY KEY, nom TEXT);"
            "CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, DateTransaction DATE, "
            "DetailsTransaction TEXT, TypeTransaction TEXT, MontantTransaction REAL, idCompte INTEGER, "
            "idCategorie INTEGER);"));
        EnregistrerFonctions(b);
        RemplirGraphiques(b);
    }
    const QString &chemin() const { return chemin_; }

private:
    // QTemporaryDir deletes its folder when destroyed, so the file lives exactly as long as this
    // object. It must stay declared before chemin_.
    QTemporaryDir dossier_;
    QString chemin_;
};

// Both files are created whatever the flag says; the flag only picks the one that bd opens.
// Destruction runs in reverse order, so bd goes before the files it reads.
struct Montage {
    FichierTest f;
    FichierAutre autre;
    ModBD bd{f.chemin()};
    std::unique_ptr<Base> baseAutre;
    explicit Montage(bool fichierAutre = false) {
        {
            // The filling connection lives in its own block, so it is closed before bd opens the
            // same file.
            Base b(f.chemin());
            EnregistrerFonctions(b);
            RemplirGraphiques(b);
        }
        // The path must be swapped before OuvrirBase(), since bd was built with the path of f.
        if (fichierAutre) bd.cheminBase = autre.chemin();
        QVERIFY(bd.OuvrirBase());
    }
};

using Attendus = QList<std::pair<QString, qint64>>;  // « AAAA-MM » → solde en fin de mois

// Le solde tel que la requête directe le donne (sommes par jour retirées le temps de la lecture).
SoldeMensuel soldeDirect(Base &base, const CompteGraphique &compte) {
    // The transaction has to open before the sums are removed, or their removal would stay in the
    // file. The returned value is built before tr is destroyed, so the read still happens without
    // the sums.
    TransactionBD tr(base);
    SupprimerSommesGraphiques(base);
    return LireSoldeMensuel(base, compte);  // la transaction est annulée : le fichier reste tel quel
}

// A failing QCOMPARE returns from this helper only, not from the test that called it. The caller
// therefore has to check QTest::currentTestFailed() after each call.
void comparerSoldes(const SoldeMensuel &lu, const SoldeMensuel &attendu) {
    // The sizes are compared first because the loop indexes both vectors with the same k.
    QCOMPARE(lu.points.size(), attendu.points.size());
    for (std::size_t k = 0; k < lu.points.size(); ++k) {
        QCOMPARE(lu.points[k].finDeMois, attendu.points[k].finDeMois);
        QCOMPARE(lu.points[k].solde, attendu.points[k].solde);
    }
    QCOMPARE(lu.ecartees.nb, attendu.ecartees.nb);
    QCOMPARE(lu.ecartees.somme, attendu.ecartees.somme);
}

QString mois(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM")); }

}  // namespace

// QTest columns and QFETCH carry values through the meta-type system, so both types must be
// declared before the first addColumn that names them, and outside any namespace.
Q_DECLARE_METATYPE(CompteGraphique)
Q_DECLARE_METATYPE(kesmar::Valeur)

class TestGraphiques : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, so code that uses the default QLocale gives the same
    // result on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void soldeMensuel_data();
    void soldeMensuel();
    void soldeRejointLePanneau_data();
    void soldeRejointLePanneau();
    void parMois_data();
    void parMois();
    void parCategorie_data();
    void parCategorie();
    void sansLesIndexDesGraphiques();
    void sommeTropGrande_data();
    void sommeTropGrande();
    void arrondiSansFonction_data();
    void arrondiSansFonction();
    void arrondiSansFonctionAuHasard();
    void sommesSuiventLesEcritures_data();
    void sommesSuiventLesEcritures();
    void sommesLuesSeulementCompletes();
};

// Amounts are whole ten-thousandths: 26552450 stands for 2655.2450. CompteGraphique() holds no
// account and selects them all, while CompteGraphique(n) selects account n.
void TestGraphiques::soldeMensuel_data() {
    QTest::addColumn<CompteGraphique>("compte");
    QTest::addColumn<Attendus>("points");
    QTest::addColumn<qint64>("nbEcartees");
    QTest::addColumn<qint64>("sommeEcartees");
    // November gives 10000000 and December, with no line, repeats it. January adds 25005000 -
    // 8452550, giving 26552450. March adds 500000 - 1501000, giving 25551450, and May takes off
    // 250000, giving 25301450. The two lines set aside are worth -990000 and +70000, hence
    // -920000, and they never enter the points.
    QTest::newRow("tous les comptes, disparus compris")
        << CompteGraphique() << Attendus{{"2023-11", 10000000}, {"2023-12", 10000000}, {"2024-01", 26552450},
                                         {"2024-02", 26552450}, {"2024-03", 25551450}, {"2024-04", 25551450},
                                         {"2024-05", 25301450}}
        << qint64(2) << qint64(-920000);
    QTest::newRow("un compte")
        << CompteGraphique(1) << Attendus{{"2023-11", 10000000}, {"2023-12", 10000000}, {"2024-01", 26552450},
                                          {"2024-02", 26552450}, {"2024-03", 26552450}, {"2024-04", 26552450},
                                          {"2024-05", 26352450}}
        << qint64(2) << qint64(-920000);
    // A series runs from the first to the last month of the chosen account, not of the file:
    // account 2 starts in March 2024, and April is filled in with the March balance.
    QTest::newRow("un seul mois puis la catégorie 0")
        << CompteGraphique(2) << Attendus{{"2024-03", -1201000}, {"2024-04", -1201000}, {"2024-05", -1251000}}
        << qint64(0) << qint64(0);
    QTest::newRow("compte sans transaction") << CompteGraphique(3) << Attendus{} << qint64(0) << qint64(0);
    // Lines whose account no longer exists can still be read by its number, and they count in the
    // total: 26352450 - 1251000 + 200000 = 25301450, the last point of the first row.
    QTest::newRow("compte disparu") << CompteGraphique(9) << Attendus{{"2024-03", 200000}} << qint64(0) << qint64(0);
}

void TestGraphiques::soldeMensuel() {
    QFETCH(CompteGraphique, compte);
    QFETCH(Attendus, points);
    QFETCH(qint64, nbEcartees);
    QFETCH(qint64, sommeEcartees);
    // The same expected figures serve for both files, so the reading may not depend on the
    // declared type of DateTransaction or on the presence of daily sums.
    for (const bool autre : {false, true}) {
        Montage m(autre);
        const SoldeMensuel s = LireSoldeMensuel(m.bd.base(), compte);
        Attendus lus;
        for (const PointSolde &p : s.points) {
            QCOMPARE(p.finDeMois.addDays(1).day(), 1);  // dernier jour du mois
            lus.append({mois(p.finDeMois), p.solde});
        }
        QCOMPARE(lus, points);
        QCOMPARE(s.ecartees.nb, nbEcartees);
        QCOMPARE(s.ecartees.somme, sommeEcartees);
    }
}

void TestGraphiques::soldeRejointLePanneau_data() {
    QTest::addColumn<int>("idCompte");  // 0 : tous les comptes
    QTest::newRow("Total des comptes") << 0;
    QTest::newRow("Total restant, compte aux lignes écartées") << 1;
    QTest::newRow("Total restant, catégorie 0") << 2;
    QTest::newRow("Total restant, compte vide") << 3;
}

// Checks that the chart and the panel agree although the chart leaves out lines it cannot place on
// a month. For account 1, 26352450 - 920000 = 25432450 must equal totalRestant.
void TestGraphiques::soldeRejointLePanneau() {
    QFETCH(int, idCompte);
    Montage m;
    // Zero must become an empty CompteGraphique here, because CompteGraphique(0) would ask for an
    // account numbered 0.
    const SoldeMensuel s = LireSoldeMensuel(m.bd.base(), idCompte ? CompteGraphique(idCompte) : CompteGraphique());
    // Account 3 has no points: back() on an empty vector is undefined behaviour, so its balance is
    // taken as 0.
    const std::int64_t dernier = s.points.empty() ? 0 : s.points.back().solde;
    const Totaux t = m.bd.LireTotaux(idCompte);
    const Monnaie attendu = idCompte ? t.totalRestant : VersMonnaie(t.totalDesComptes);
    QCOMPARE(dernier + s.ecartees.somme, attendu.dixMilliemes);
}

void TestGraphiques::parMois_data() {
    QTest::addColumn<int>("annee");
    QTest::addColumn<CompteGraphique>("compte");
    // Douze triplets dépôts, retraits, lignes.
    QTest::addColumn<QList<qint64>>("mois");
    QTest::addColumn<qint64>("nbEcartees");
    QTest::addColumn<qint64>("sommeEcartees");
    QTest::addColumn<bool>("vide");
    // Month m starts at index 3 * (m - 1), followed by its withdrawals and its line count. March
    // is therefore 6, 7, 8 and November 30, 31, 32.
    QList<qint64> tous(36, 0), cheques(36, 0), vide(36, 0), annee2023(36, 0);
    tous[0] = 25005000, tous[1] = 8452550, tous[2] = 3;         // janvier
    tous[6] = 500000, tous[7] = 1501000, tous[8] = 3;           // mars
    // The transfer raises the line count of April but adds to neither deposits nor withdrawals,
    // which is also why the April balance equals that of March.
    tous[11] = 1;                                               // avril : le virement
    tous[13] = 250000, tous[14] = 2;                            // mai
    cheques[0] = 25005000, cheques[1] = 8452550, cheques[2] = 3;
    cheques[11] = 1;
    cheques[13] = 200000, cheques[14] = 1;
    annee2023[30] = 10000000, annee2023[32] = 1;                // novembre
    // Only one line is set aside here, against two for the balance: the impossible date still
    // belongs to 2024, while the Null date belongs to no year. The difference is -920000 + 990000
    // = 70000.
    QTest::newRow("2024, tous les comptes") << 2024 << CompteGraphique() << tous << qint64(1) << qint64(-990000) << false;
    QTest::newRow("2024, un compte") << 2024 << CompteGraphique(1) << cheques << qint64(1) << qint64(-990000) << false;
    QTest::newRow("2023, un seul mois") << 2023 << CompteGraphique() << annee2023 << qint64(0) << qint64(0) << false;
    QTest::newRow("année sans ligne") << 2022 << CompteGraphique() << vide << qint64(0) << qint64(0) << true;
    QTest::newRow("compte sans ligne cette année") << 2023 << CompteGraphique(2) << vide << qint64(0) << qint64(0)
                                                   << true;
    // Year 0 must give twelve empty months, not an error.
    QTest::newRow("année impossible") << 0 << CompteGraphique() << vide << qint64(0) << qint64(0) << true;
}

void TestGraphiques::parMois() {
    QFETCH(int, annee);
    QFETCH(CompteGraphique, compte);
    // Inside this method the name mois is the fetched list and hides the free function mois()
    // above.
    QFETCH(QList<qint64>, mois);
    QFETCH(qint64, nbEcartees);
    QFETCH(qint64, sommeEcartees);
    QFETCH(bool, vide);
    for (const bool autre : {false, true}) {
        Montage m(autre);
        const AnneeParMois a = LireAnneeParMois(m.bd.base(), annee, compte);
        QList<qint64> lus;
        // Flattening the months lets a single QCOMPARE check all 36 numbers. A reported index i
        // points to month i / 3 + 1, and i % 3 tells deposits, withdrawals or count.
        for (const ChiffresMois &c : a.mois) lus << c.depots << c.retraits << c.nb;
        QCOMPARE(lus, mois);
        QCOMPARE(a.ecartees.nb, nbEcartees);
        QCOMPARE(a.ecartees.somme, sommeEcartees);
        QCOMPARE(a.vide(), vide);
    }
}

void TestGraphiques::parCategorie_data() {
    QTest::addColumn<int>("annee");
    QTest::addColumn<CompteGraphique>("compte");
    QTest::addColumn<QStringList>("noms");
    QTest::addColumn<QList<qint64>>("retraits");  // paires somme, lignes
    QTest::addColumn<qint64>("nbEcartees");
    // The four sums add up to 10203550, the same as the 2024 withdrawals by month: 8452550 +
    // 1501000 + 250000. A category number missing from Categorie keeps an entry of its own, while
    // lines without a category share one.
    QTest::newRow("2024, tous les comptes : la plus grande d'abord")
        << 2024 << CompteGraphique()
        << QStringList{"Loyer", "Épicerie", "(catégorie n° 3 absente)", "(sans catégorie)"}
        << QList<qint64>{8000000, 1, 1653550, 2, 300000, 1, 250000, 2} << qint64(1);
    QTest::newRow("2024, un compte") << 2024 << CompteGraphique(1) << QStringList{"Loyer", "Épicerie", "(sans catégorie)"}
                                     << QList<qint64>{8000000, 1, 452550, 1, 200000, 1} << qint64(1);
    // The 50000 of account 2 falls under "(sans catégorie)". In the first row it joins the 200000
    // of account 1, giving 250000 over 2 lines.
    QTest::newRow("Null et 0 ne font qu'une") << 2024 << CompteGraphique(2)
                                               << QStringList{"Épicerie", "(sans catégorie)"}
                                               << QList<qint64>{1201000, 1, 50000, 1} << qint64(0);
    QTest::newRow("année sans retrait") << 2023 << CompteGraphique() << QStringList{} << QList<qint64>{} << qint64(0);
}

void TestGraphiques::parCategorie() {
    QFETCH(int, annee);
    QFETCH(CompteGraphique, compte);
    QFETCH(QStringList, noms);
    QFETCH(QList<qint64>, retraits);
    QFETCH(qint64, nbEcartees);
    for (const bool autre : {false, true}) {
        Montage m(autre);
        const RetraitsParCategorie r = LireRetraitsParCategorie(m.bd.base(), annee, compte);
        QStringList nomsLus;
        QList<qint64> lus;
        // The total is added up again from the entries, so r.total is checked against what the
        // list really shows.
        std::int64_t total = 0;
        double parts = 0;
        for (const PartCategorie &p : r.categories) {
            nomsLus << p.nom;
            lus << p.retraits << p.nb;
            total += p.retraits;
            parts += p.part;
        }
        QCOMPARE(nomsLus, noms);
        QCOMPARE(lus, retraits);
        QCOMPARE(r.total, total);
        // With no withdrawal there is no first entry to read and the shares add up to 0, not 1, so
        // these checks apply to a non-empty list only.
        if (!r.categories.empty()) {
            // The shares are rounded doubles, so their sum may miss 1 by a few last digits.
            QVERIFY(qAbs(parts - 1.0) < 1e-12);
            QCOMPARE(r.categories[0].part, double(r.categories[0].retraits) / double(total));
        }
        QCOMPARE(r.ecartees.nb, nbEcartees);
        // The rows carry only the count. When a line is set aside in this data it is the one with
        // the impossible date in 2024, worth -990000.
        QCOMPARE(r.ecartees.somme, nbEcartees ? -990000 : 0);
    }
}

void TestGraphiques::sansLesIndexDesGraphiques() {
    // Un fichier d'avant les graphiques (ni index ni sommes par jour) : mêmes chiffres, plus lentement, et le fichier reste
    // tel quel (seul kesmar-base verifier --reparer ajoute les index).
    Montage m;
    // The reference balance is read before anything is dropped, while the daily sums are still
    // there.
    const SoldeMensuel avec = LireSoldeMensuel(m.bd.base(), {});
    // Dropping a table removes only the triggers attached to that table. The kesmar_sommes
    // triggers are attached elsewhere, so each one needs its own DROP.
    m.f.sql(QStringLiteral("DROP INDEX idx_transactions_graphiques; DROP INDEX idx_transactions_compte_graphiques; "
                           "DROP TABLE kesmar_graphiques; DROP TABLE kesmar_graphiques_remplacee; "
                           "DROP TRIGGER kesmar_sommes_v2_avant_ajout; DROP TRIGGER kesmar_sommes_v2_apres_ajout; "
                           "DROP TRIGGER kesmar_sommes_v2_apres_remplacement; DROP TRIGGER kesmar_sommes_v2_apres_suppression; "
                           "DROP TRIGGER kesmar_sommes_v2_apres_modification; DROP TRIGGER kesmar_sommes_v2_avant_cle; "
                           "DROP TRIGGER kesmar_sommes_v2_apres_cle"));
    QFile fichier(m.f.chemin());
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    // The bytes are taken after the drops and before the new ModBD opens the file, so a later
    // difference can only come from opening, reading or closing it.
    const QByteArray avant = fichier.readAll();
    fichier.close();
    ModBD bd(m.f.chemin());
    QVERIFY(bd.OuvrirBase());
    const SoldeMensuel sans = LireSoldeMensuel(bd.base(), {});
    QCOMPARE(sans.points.size(), avec.points.size());
    QCOMPARE(sans.points.back().solde, avec.points.back().solde);
    QCOMPARE(LireAnneeParMois(bd.base(), 2024, 1).mois[0].retraits, qint64(8452550));
    QCOMPARE(LireRetraitsParCategorie(bd.base(), 2024, {}).categories.size(), std::size_t(4));
    // The database is closed before the second read, so that anything written on closing would
    // show up in the comparison too.
    bd.FermerBase();
    QVERIFY(fichier.open(QIODevice::ReadOnly));
    QVERIFY(fichier.readAll() == avant);
}

void TestGraphiques::sommeTropGrande_data() {
    QTest::addColumn<QString>("dates");
    QTest::addColumn<bool>("moisLeve");
    QTest::addColumn<bool>("parSqlite");  // le dépassement est vu par SUM, sinon refusé par le programme
    // Deux montants qui tiennent chacun en dix-millièmes, mais pas leur somme.
    QTest::newRow("le même jour : la somme de SQLite") << QStringLiteral("('2024-01-01'), ('2024-01-01')") << true << true;
    // Deux mois : chacun tient, le solde cumulé non.
    QTest::newRow("deux mois : le cumul du solde") << QStringLiteral("('2024-01-01'), ('2024-02-01')") << false << false;
}

void TestGraphiques::sommeTropGrande() {
    QFETCH(QString, dates);
    QFETCH(bool, moisLeve);
    QFETCH(bool, parSqlite);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    // The INSERT names one column so that a data row is just a list of dates; the UPDATE has no
    // WHERE and gives all the lines the same amount.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction) VALUES %1; UPDATE Transactions SET "
                         "TypeTransaction = 'Dépôt', MontantTransaction = 9.0e14, idCompte = 1")
              .arg(dates));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // Une erreur, jamais un solde faux.
    if (parSqlite) QVERIFY_THROWS_EXCEPTION(ErreurBD, LireSoldeMensuel(bd.base(), {}));
    else QVERIFY_THROWS_EXCEPTION(Refus, LireSoldeMensuel(bd.base(), {}));
    // Figures by month are not accumulated. Two lines in January overflow that month, but one line
    // in each month fits, and mois[1], February, keeps its full 9.0e18.
    if (moisLeve) {
        QVERIFY_THROWS_EXCEPTION(ErreurBD, LireAnneeParMois(bd.base(), 2024, {}));
    } else {
        const AnneeParMois a = LireAnneeParMois(bd.base(), 2024, {});
        QCOMPARE(a.mois[1].depots, qint64(9000000000000000000));
    }
}

// The test methods defined further down run as well: QTest takes its list from the slots declared
// in the class, not from where their bodies stand.
QTEST_GUILESS_MAIN(TestGraphiques)
#include "tst_graphiques.moc"

void TestGraphiques::arrondiSansFonction_data() {
    // Le montant tel que le fichier le garde ; le texte SQL des déclencheurs doit donner
    // exactement DixMilliemes(), sans elle (une connexion ordinaire ne l'a pas).
    QTest::addColumn<Valeur>("montant");
    const auto reel = [](double v) { return Valeur(v); };
    QTest::newRow("zéro négatif") << reel(-0.0);
    QTest::newRow("centimes") << reel(45.255);
    // An exact half goes to the even neighbour: 0.00005 is 0.5 ten-thousandth and gives 0, 0.00015
    // is 1.5 and gives 2. Rounding halves away from zero would give 1 for the first.
    QTest::newRow("demi dix-millième, vers le pair (0)") << reel(0.00005);
    QTest::newRow("demi dix-millième, vers le pair (2)") << reel(0.00015);
    QTest::newRow("demi négatif") << reel(-0.00025);
    // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so
    // an expression that takes the floor of x + 0.5 would give 1 instead of 0.
    QTest::newRow("juste sous la demie") << reel(0.49999999999999994 / 10000.0);
    // Between 2^51 and 2^52 doubles are 0.5 apart, the last range where a half can exist. From
    // 2^52 on, every double is already whole.
    QTest::newRow("2^51 dix-millièmes et une demie") << reel((2251799813685248.0 + 0.5) / 10000.0);
    QTest::newRow("2^51 + 3 demies") << reel(-(2251799813685248.0 + 1.5) / 10000.0);
    QTest::newRow("au-delà de 2^52") << reel(9007199254740993.0 / 10000.0);
    // The product, 9223372036854775000, is not a double; the nearest one is 2^63 - 1024, which
    // still fits in 64 bits.
    QTest::newRow("plus grand qui tienne") << reel(922337203685477.5);
    // The signed range is not symmetric: -2^63 fits but +2^63 is one too many, so the same amount
    // must be tested with both signs.
    QTest::newRow("-2^63 dix-millièmes") << reel(-922337203685477.5808);
    QTest::newRow("2^63 dix-millièmes : hors des entiers") << reel(922337203685477.5808);
    QTest::newRow("1e300") << reel(1e300);
    QTest::newRow("infini") << reel(std::numeric_limits<double>::infinity());
    QTest::newRow("entier") << Valeur(std::int64_t(12));
    // The integer itself fits in 64 bits, but multiplied by 10000 it no longer does.
    QTest::newRow("entier trop grand") << Valeur(std::numeric_limits<std::int64_t>::max());
    QTest::newRow("texte") << Valeur(QStringLiteral("12.5"));
    QTest::newRow("Null") << Valeur();
}

// Computes the amount twice in one row: column 0 with the SQL text used by the triggers, column 1
// with the registered function as reference. Both use ?1, so one bind feeds them.
void TestGraphiques::arrondiSansFonction() {
    QFETCH(Valeur, montant);
    FichierTest f;
    Base b(f.chemin());
    EnregistrerFonctions(b);
    Instruction i(b, QStringLiteral("SELECT %1, DixMilliemes(?1)").arg(SqlDixMilliemesIntegre(QStringLiteral("?1"))));
    i.bind(1, montant);
    QVERIFY(i.step());
    // Nullness is compared first, so a Null on one side cannot pass for a zero on the other.
    QCOMPARE(i.estNull(0), i.estNull(1));
    if (!i.estNull(1)) QCOMPARE(i.entier(0), i.entier(1));
}

void TestGraphiques::arrondiSansFonctionAuHasard() {
    // Des montants de toutes grandeurs, et beaucoup de demi dix-millièmes (k / 20 000).
    FichierTest f;
    Base b(f.chemin());
    EnregistrerFonctions(b);
    b.executer(QStringLiteral("CREATE TEMP TABLE m (x REAL)"));
    // The fixed seed gives the same sequence on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 alea(14);
    std::uniform_real_distribution<double> mantisse(-1.0, 1.0);
    std::uniform_int_distribution<int> exposant(-8, 16);
    // Doubled plus one, these stay below about 8.0e15, under 2^53, so the odd numerator is exact
    // as a double before the division.
    std::uniform_int_distribution<std::int64_t> entier(-4000000000000000, 4000000000000000);
    {
        TransactionBD tr(b);
        Instruction ins(b, QStringLiteral("INSERT INTO m VALUES (?)"));
        for (int k = 0; k < 20000; ++k) {
            // Even k gives an odd number over 20000, hence a half: 3 / 20000 = 0.00015, or 1.5
            // ten-thousandths. Odd k spreads over magnitudes up to 1e16, where the result no
            // longer fits in 64 bits.
            const double v = k % 2 ? mantisse(alea) * std::pow(10.0, exposant(alea))
                                   : static_cast<double>(entier(alea) * 2 + 1) / 20000.0;
            // SQLite refuses to bind a statement that has been stepped and not reset, so the reset
            // comes before each bind.
            ins.reinitialiser();
            ins.bind(1, v);
            ins.executer();
        }
        // Without this the inserts would be rolled back, and the count below would be 0 on an
        // empty table whatever the expression gave.
        tr.valider();
    }
    // IS NOT treats two Nulls as equal and a Null against a number as different; with <> the
    // second case would yield Null and go uncounted. MIN(x) names one offending amount.
    Instruction i(b, QStringLiteral("SELECT COUNT(*), MIN(x) FROM m WHERE (%1) IS NOT DixMilliemes(x)")
                         .arg(SqlDixMilliemesIntegre(QStringLiteral("x"))));
    QVERIFY(i.step());
    // Seventeen significant digits are enough to get the exact same double back from the message.
    QVERIFY2(i.entier(0) == 0, qPrintable(QStringLiteral("%1 écarts, dont %2").arg(i.entier(0)).arg(i.reel(1), 0, 'g', 17)));
}

void TestGraphiques::sommesSuiventLesEcritures_data() {
    // Écritures d'une connexion ordinaire (sans les fonctions du programme) ; les sommes par
    // jour doivent donner le solde de la requête directe, et suivre (sauf REPLACE).
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("suivies");
    // 10.00005 is 100000.5 ten-thousandths, so this new day also exercises the rounding done
    // inside the trigger.
    QTest::newRow("ajout d'un jour nouveau")
        << QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                          "VALUES ('2024-07-14', 'Dépôt', 10.00005, 2)") << true;
    QTest::newRow("ajout le même jour et au même compte")
        << QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                          "VALUES ('2024-01-05', 'Retrait', 0.5, 1)") << true;
    QTest::newRow("montant changé") << QStringLiteral("UPDATE Transactions SET MontantTransaction = 12.34565 "
                                                      "WHERE DateTransaction = '2024-01-20'") << true;
    QTest::newRow("jour et compte changés")
        << QStringLiteral("UPDATE Transactions SET DateTransaction = '2022-06-30', idCompte = 2 "
                          "WHERE DateTransaction = '2024-01-31'") << true;
    QTest::newRow("type changé") << QStringLiteral("UPDATE Transactions SET TypeTransaction = 'Retrait' "
                                                   "WHERE TypeTransaction = 'Virement'") << true;
    // After the first UPDATE two lines have no date. The amount 7 picks the one that had none from
    // the start, so one line leaves the daily sums and another enters them.
    QTest::newRow("date effacée, puis rendue")
        << QStringLiteral("UPDATE Transactions SET DateTransaction = NULL WHERE DateTransaction = '2023-11-15'; "
                          "UPDATE Transactions SET DateTransaction = '2024-02-29' WHERE DateTransaction IS NULL "
                          "AND MontantTransaction = 7") << true;
    QTest::newRow("montant en texte") << QStringLiteral("UPDATE Transactions SET MontantTransaction = 'douze' "
                                                        "WHERE DateTransaction = '2024-05-01'") << true;
    QTest::newRow("compte effacé") << QStringLiteral("UPDATE Transactions SET idCompte = NULL WHERE idCompte = 9")
                                   << true;
    // This line is the only one of November 2023, so the series of account 1 must then start in
    // January 2024.
    QTest::newRow("suppression du seul mois d'un compte")
        << QStringLiteral("DELETE FROM Transactions WHERE DateTransaction = '2023-11-15'") << true;
    QTest::newRow("tout supprimé") << QStringLiteral("DELETE FROM Transactions") << true;
    // REPLACE efface l'ancienne ligne sans déclencheur de suppression : les sommes la retirent
    // quand même (copie faite avant l'écriture), et une écriture écartée (OR IGNORE) n'y laisse rien.
    const QString cols = QStringLiteral("INTO Transactions (IndexTransaction, DateTransaction, TypeTransaction, "
                                        "MontantTransaction, idCompte) VALUES ");
    QTest::newRow("INSERT OR REPLACE d'une ligne existante")
        << QStringLiteral("INSERT OR REPLACE ") + cols + QStringLiteral("(2, '2024-01-05', 'Dépôt', 1, 1)") << true;
    // With recursive triggers on, SQLite does fire the delete trigger for the replaced line, so
    // that line must not be taken off twice.
    QTest::newRow("REPLACE, déclencheurs récursifs")
        << QStringLiteral("PRAGMA recursive_triggers = ON; REPLACE ") + cols + QStringLiteral("(2, '2024-03-09', 'Retrait', 4.5, 2)")
        << true;
    QTest::newRow("UPDATE OR REPLACE vers une clé prise")
        << QStringLiteral("UPDATE OR REPLACE Transactions SET IndexTransaction = 2 WHERE IndexTransaction = 3") << true;
    QTest::newRow("INSERT OR IGNORE écarté, puis la clé effacée et reprise")
        << QStringLiteral("INSERT OR IGNORE ") + cols + QStringLiteral("(2, '2024-01-05', 'Dépôt', 1, 1); ") +
               QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = 2; INSERT ") + cols +
               QStringLiteral("(2, '2024-02-05', 'Retrait', 3, 1)")
        << true;
    QTest::newRow("UPDATE OR IGNORE écarté, puis UPDATE OR REPLACE")
        << QStringLiteral("UPDATE OR IGNORE Transactions SET IndexTransaction = 2 WHERE IndexTransaction = 3; "
                          "UPDATE Transactions SET MontantTransaction = 8 WHERE IndexTransaction = 2; "
                          "UPDATE OR REPLACE Transactions SET IndexTransaction = 2 WHERE IndexTransaction = 3")
        << true;
}

void TestGraphiques::sommesSuiventLesEcritures() {
    QFETCH(QString, sql);
    QFETCH(bool, suivies);
    Montage m;
    // The sums must be ready at the start; otherwise both sides of the later comparison would come
    // from the direct query and prove nothing.
    QCOMPARE(EtatSommesGraphiques(m.bd.base()), EtatIndex::Pret);
    m.f.sql(sql);
    // Checks the stored sums themselves, whereas the loop below checks the balances read from the
    // file, for all accounts together and for three of them.
    QCOMPARE(EcartsSommesGraphiques(m.bd.base()) == 0, suivies);
    for (const CompteGraphique &c : {CompteGraphique(), CompteGraphique(1), CompteGraphique(2), CompteGraphique(9)}) {
        comparerSoldes(LireSoldeMensuel(m.bd.base(), c), soldeDirect(m.bd.base(), c));
        // Stops at the first account that differs and names it; 0 in the message means all
        // accounts.
        if (QTest::currentTestFailed()) QFAIL(qPrintable(QStringLiteral("compte %1").arg(c ? *c : 0)));
    }
}

void TestGraphiques::sommesLuesSeulementCompletes() {
    // Quand elles sont complètes, le solde vient des sommes par jour (ici faussées exprès d'un
    // dollar) ; sans un de leurs déclencheurs, elles ne sont plus lues.
    Montage m;
    const std::int64_t juste = LireSoldeMensuel(m.bd.base(), {}).points.back().solde;
    // Credits of an early day raise all the balances after it, so the last point must go from
    // 25301450 to 25311450.
    m.f.sql(QStringLiteral("UPDATE kesmar_graphiques SET Credits = Credits + 10000 WHERE DateTransaction = '2024-01-05'"));
    QCOMPARE(LireSoldeMensuel(m.bd.base(), {}).points.back().solde, juste + 10000);
    m.f.sql(QStringLiteral("DROP TRIGGER kesmar_sommes_v2_apres_suppression"));
    // One missing trigger is enough for Incomplet, even though the table is still there with its
    // altered figure; the balance then returns to the right value.
    QCOMPARE(EtatSommesGraphiques(m.bd.base()), EtatIndex::Incomplet);
    QCOMPARE(LireSoldeMensuel(m.bd.base(), {}).points.back().solde, juste);
    // Une somme débordée (devenue un réel) n'est pas lue non plus.
    m.f.sql(QStringLiteral("CREATE TRIGGER kesmar_sommes_v2_apres_suppression AFTER DELETE ON Transactions BEGIN "
                           "SELECT 1; END; UPDATE kesmar_graphiques SET Credits = 1.5e19 WHERE DateTransaction = '2024-01-05'"));
    // The recreated trigger has the right name and does nothing, yet the state is Pret. What keeps
    // the sums from being read next is therefore the real value 1.5e19, not the state.
    QCOMPARE(EtatSommesGraphiques(m.bd.base()), EtatIndex::Pret);
    QCOMPARE(LireSoldeMensuel(m.bd.base(), {}).points.back().solde, juste);
}
