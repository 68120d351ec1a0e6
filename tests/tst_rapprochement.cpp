// SPDX-License-Identifier: GPL-3.0-or-later
// Rapprochement, sans fenêtre : les quatre chiffres, « Terminer », « Plus tard », « Défaire »,
// les transactions rapprochées changées ou supprimées, et chaque écriture sous pannes du disque.
#include "aide_fautes.h"
#include "aide_tests.h"
#include "comptes.h"
#include "fonctionsSql.h"
#include "rapprochement.h"
#include "tablesAnnexes.h"
#include "vfs_fautes.h"

#include <QDate>
#include <QFile>
#include <QtTest>

#include <cstdio>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// The amount carries no sign here: the type, Dépôt or Retrait, decides later whether it adds or
// subtracts.
struct LigneCas {
    QString date, type;
    double montant;
};

// « 2024-01-05 Dépôt 0.10 »
std::vector<LigneCas> lire(const QStringList &textes) {
    std::vector<LigneCas> r;
    for (const QString &t : textes) {
        const QStringList p = t.split(u' ');
        r.push_back({p[0], p[1], p[2].toDouble()});
    }
    return r;
}

// A missing value becomes a dash, which lets the expected texts of chiffres_data tell "no écart
// can be computed" from "0,00".
QString texte(std::optional<std::int64_t> v) { return v ? TexteSolde(*v) : QStringLiteral("—"); }

// Les lignes listées, par clé.
std::size_t position(const Pointage &p, int cle) {
    // Searches all loaded lines, also those dated after the statement, and returns SIZE_MAX for a
    // key that is not there. cocher uses the result without testing it, so its callers must name
    // keys present in the Pointage.
    for (std::size_t k = 0; k < p.lignes().size(); ++k)
        if (p.ligne(k).indexTransaction == cle) return k;
    return SIZE_MAX;
}

// Coche ces clés, quelle que soit la date du relevé (les lignes plus récentes aussi).
void cocher(Pointage &p, const QList<int> &cles, const QString &date) {
    // The far date comes first so that the whole account is listed while the ticks are set. The
    // real date is put back last: lines dated after it keep their tick but no longer count among
    // nbListees, a state several tests rely on.
    p.fixerDate(QStringLiteral("9999-12-31"));
    for (int c : cles) p.pointer(position(p, c), true);
    p.fixerDate(date);
}

// Turns typed text into ten-thousandths, so "60" gives 600000. Text that LireMontant refuses gives
// no value rather than 0, because a zero would be taken for a real statement balance.
std::optional<std::int64_t> solde(const QString &t) {
    double d = 0;
    if (!LireMontant(t, d)) return std::nullopt;
    return VersMonnaie(d).dixMilliemes;
}

// Un rapprochement fait de bout en bout : coches, date, solde = ce qu'elles donnent.
std::int64_t rapprocher(ModBD &bd, int idCompte, const QList<int> &cles, const QString &date) {
    Pointage p(LirePointage(bd.base(), idCompte));
    cocher(p, cles, date);
    return TerminerRapprochement(bd.base(), idCompte, date, *p.soldePointe(), p.soldeDepart(), p.lignes(), p.nbListees());
}

// Opens its own connection on the file, so it counts what has really been committed and not what
// the ModBD under test may still hold. The query must return at least one row, which COUNT(*)
// guarantees.
int nb(const FichierTest &f, const QString &sql) {
    Base b(f.chemin());
    Instruction i(b, sql);
    i.step();
    return static_cast<int>(i.entier(0));
}

// Tout ce que les écritures du rapprochement touchent, FaitLe excepté (l'heure change d'un essai à l'autre).
QStringList contenu(const QString &chemin) {
    // The integrity check is the first entry of the list, so a damaged file differs from a sound
    // one even when its rows still read the same.
    QStringList r;
    Base b(chemin);
    Instruction ic(b, QStringLiteral("PRAGMA integrity_check"));
    ic.step();
    r << ic.texte(0);
    // The list of tables is compared too, so a table created by a write that then failed would
    // show. quote() matters for idRapprochement: in SQLite, joining NULL with || makes the whole
    // text NULL, and a line that is only ticked would lose its key. ORDER BY 1 sorts the joined
    // text, so 10 comes before 2, which is enough for comparing two snapshots.
    for (const QString &sql :
         {QStringLiteral("SELECT type || ' ' || name FROM sqlite_master ORDER BY name"),
          QStringLiteral("SELECT IndexTransaction || '|' || DateTransaction || '|' || MontantTransaction FROM Transactions "
                         "ORDER BY 1"),
          QStringLiteral("SELECT IndexTransaction || '|' || quote(idRapprochement) FROM kesmar_pointage ORDER BY 1"),
          QStringLiteral("SELECT id || '|' || idCompte || '|' || DateReleve || '|' || SoldeReleve || '|' || SoldeDepart "
                         "|| '|' || Equilibre FROM kesmar_rapprochement ORDER BY 1")}) {
        // The annex tables do not exist until something has been written to them, so preparing the
        // query can fail on an untouched file.
        try {
            Instruction i(b, sql);
            while (i.step()) r << i.texte(0);
        } catch (const ErreurBD &) {
            // The marker keeps a missing table distinct from an empty one, which would add no
            // entry at all.
            r << QStringLiteral("(absente)");
        }
    }
    return r;
}

}  // namespace

class TestRapprochement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textesDesSoldes_data();
    void textesDesSoldes();
    void chiffres_data();
    void chiffres();
    void terminerPuisRouvrir();
    void plusTardPuisRouvrir();
    void defaireLeDernier();
    void changementsApresCoup_data();
    void changementsApresCoup();
    void ligneDeplaceeDansUnAutreCompte();
    void lectureDuCompte_data();
    void lectureDuCompte();
    void lectureCommeLaRequeteDirecte();
    void fichierRemplaceDepuisLOuverture();
    void sommeRapprocheeTropGrande();
    void deplacementsDeComptes();
    void terminerRefuseUnFichierChange();
    void tableEtrangere();
    void pointageALImport();
    void pointageDeSuitesDeCles_data();
    void pointageDeSuitesDeCles();
    void ecrituresSousPannes_data();
    void ecrituresSousPannes();
};

void TestRapprochement::initTestCase() {
    // The expected texts use a decimal comma, so the locale is set here instead of being left to
    // the machine that runs the tests.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Done once, before any test opens a database; the faults then stay idle until
    // ecrituresSousPannes arms them.
    fautes::Installer();
}

void TestRapprochement::textesDesSoldes_data() {
    // Balances are whole numbers of ten-thousandths: 12345600 stands for 1234,56.
    QTest::addColumn<qlonglong>("dixMilliemes");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("zéro") << 0LL << QStringLiteral("0,00");
    QTest::newRow("cents") << 12345600LL << QStringLiteral("1234,56");
    // Two decimals are the minimum: 124000 ten-thousandths is 12.4, written with its trailing
    // zero.
    QTest::newRow("négatif") << -124000LL << QStringLiteral("-12,40");
    // Below a cent the extra decimals appear, without padding to four. The integer part is 0 here,
    // so the minus sign cannot come from it and has to be written separately.
    QTest::newRow("moins d'un cent") << -50LL << QStringLiteral("-0,005");
    QTest::newRow("dix-millième") << 1LL << QStringLiteral("0,0001");
    // The smallest 64-bit value has no positive counterpart, so a text built by negating the
    // number first would overflow on it.
    QTest::newRow("le plus petit") << std::numeric_limits<qlonglong>::min() << QStringLiteral("-922337203685477,5808");
}

void TestRapprochement::textesDesSoldes() {
    QFETCH(qlonglong, dixMilliemes);
    QFETCH(QString, attendu);
    QCOMPARE(TexteSolde(dixMilliemes), attendu);
}

// Chiffres faits à la main. « premier » : les lignes d'un premier rapprochement (au 2024-01-31,
// solde = ce qu'elles font) ; « coches » : les clés cochées ensuite, y compris après le relevé.
void TestRapprochement::chiffres_data() {
    // The four expected figures are linked: soldePointe is depart plus pointe, and ecart is
    // soldeReleve minus soldePointe. A new row must respect both relations.
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QList<int>>("premier");
    QTest::addColumn<QList<int>>("coches");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("soldeReleve");
    QTest::addColumn<QString>("depart");
    QTest::addColumn<QString>("pointe");
    QTest::addColumn<QString>("soldePointe");
    QTest::addColumn<QString>("ecart");
    QTest::addColumn<bool>("equilibre");

    // In binary floating point 0.10 + 0.20 − 0.30 leaves a tiny remainder. In ten-thousandths it
    // is 1000 + 2000 − 3000, exactly 0, and equilibre depends on that exactness.
    const QStringList dixVingtTrente = {"2024-01-05 Dépôt 0.10", "2024-01-06 Dépôt 0.20", "2024-01-07 Retrait 0.30"};
    QTest::newRow("0,10 + 0,20 − 0,30 fait 0,00")
        << dixVingtTrente << QList<int>{} << QList<int>{1, 2, 3} << "2024-01-31" << "0"
        << "0,00" << "0,00" << "0,00" << "0,00" << true;
    // Without the first deposit, 0.20 − 0.30 gives −0.10, and the écart is 0 − (−0.10) = 0.10:
    // positive when the ticked lines fall short of the statement.
    QTest::newRow("dépôt décoché")
        << dixVingtTrente << QList<int>{} << QList<int>{2, 3} << "2024-01-31" << "0"
        << "0,00" << "-0,10" << "-0,10" << "0,10" << false;
    const QStringList gros = {"2024-03-01 Dépôt 1234.56", "2024-03-02 Retrait 34.56", "2024-03-03 Dépôt 100"};
    // 1234.56 − 34.56 = 1200. The unticked deposit of 100 is within the statement period and still
    // must not count.
    QTest::newRow("dépôt et retrait pointés")
        << gros << QList<int>{} << QList<int>{1, 2} << "2024-03-31" << "1200"
        << "0,00" << "1200,00" << "1200,00" << "0,00" << true;
    // 1234.56 + 100 = 1334.56, so the écart is 1200 − 1334.56 = −134.56: negative when too much is
    // ticked. The balance is typed with decimals here and without them in the row above.
    QTest::newRow("écart qui reste")
        << gros << QList<int>{} << QList<int>{1, 3} << "2024-03-31" << "1200,00"
        << "0,00" << "1334,56" << "1334,56" << "-134,56" << false;
    QTest::newRow("solde du relevé négatif")
        << QStringList{"2024-01-02 Retrait 50.25", "2024-01-03 Dépôt 10"} << QList<int>{} << QList<int>{1, 2}
        << "2024-01-31" << "-40,25" << "0,00" << "-40,25" << "-40,25" << "0,00" << true;
    // Both lines are ticked, but the one of February 10 falls after January 31, so 10 is counted
    // and not 15.
    QTest::newRow("ligne datée après le relevé : gardée, pas comptée")
        << QStringList{"2024-01-05 Dépôt 10", "2024-02-10 Dépôt 5"} << QList<int>{} << QList<int>{1, 2}
        << "2024-01-31" << "10" << "0,00" << "10,00" << "10,00" << "0,00" << true;
    // The limit is inclusive. This balance is typed with a decimal point, so the row also checks
    // that LireMontant accepts one beside the comma.
    QTest::newRow("ligne du jour du relevé comptée")
        << QStringList{"2024-01-31 Retrait 7.5"} << QList<int>{} << QList<int>{1} << "2024-01-31" << "-7.5"
        << "0,00" << "-7,50" << "-7,50" << "0,00" << true;
    // The first reconciliation gives 100 − 30 = 70, which becomes the starting balance. The new
    // ticks add 0.10 − 0.30 = −0.20, hence 69.80.
    QTest::newRow("second rapprochement, depuis le solde du premier")
        << QStringList{"2024-01-05 Dépôt 100", "2024-01-20 Retrait 30", "2024-02-03 Dépôt 0.10", "2024-02-15 Retrait 0.30"}
        << QList<int>{1, 2} << QList<int>{3, 4} << "2024-02-29" << "69,80"
        << "70,00" << "-0,20" << "69,80" << "0,00" << true;
    // One unit is the smallest possible difference. It must neither be rounded away in the text
    // nor be tolerated by equilibre.
    QTest::newRow("un dix-millième d'écart n'est pas 0,00")
        << QStringList{"2024-01-05 Dépôt 0.0001"} << QList<int>{} << QList<int>{1} << "2024-01-31" << "0"
        << "0,00" << "0,0001" << "0,0001" << "-0,0001" << false;
    // The statement balance is the only thing missing, so the ticked figures are still computed.
    // Only the écart has no value, and without an écart nothing can be balanced.
    QTest::newRow("solde du relevé illisible")
        << dixVingtTrente << QList<int>{} << QList<int>{1} << "2024-01-31" << "12,,5"
        << "0,00" << "0,10" << "0,10" << "—" << false;
    // The line can be ticked like another, yet its 50 stays out of the sum because its type gives
    // no sign.
    QTest::newRow("type inconnu : n'ajoute rien")
        << QStringList{"2024-01-05 Virement 50", "2024-01-06 Dépôt 1"} << QList<int>{} << QList<int>{1, 2}
        << "2024-01-31" << "1" << "0,00" << "1,00" << "1,00" << "0,00" << true;
    // Nothing ticked is a valid case: 100 at the start, 0 ticked, 100 on the statement. The
    // deposit of 3 is listed but unticked and does not disturb the balance.
    QTest::newRow("rien de pointé, solde de départ juste")
        << QStringList{"2024-01-05 Dépôt 100", "2024-02-05 Dépôt 3"} << QList<int>{1} << QList<int>{}
        << "2024-02-29" << "100" << "100,00" << "0,00" << "100,00" << "0,00" << true;
}

void TestRapprochement::chiffres() {
    QFETCH(QStringList, lignes);
    QFETCH(QList<int>, premier);
    QFETCH(QList<int>, coches);
    QFETCH(QString, date);
    QFETCH(QString, soldeReleve);
    QFETCH(QString, depart);
    QFETCH(QString, pointe);
    QFETCH(QString, soldePointe);
    QFETCH(QString, ecart);
    QFETCH(bool, equilibre);

    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    for (const LigneCas &l : lire(lignes)) f.transaction(l.date, l.type, l.montant, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    if (!premier.isEmpty()) rapprocher(bd, 1, premier, QStringLiteral("2024-01-31"));

    Pointage p(LirePointage(bd.base(), 1));
    cocher(p, coches, date);
    p.fixerSoldeReleve(solde(soldeReleve));
    QCOMPARE(texte(p.soldeDepart()), depart);
    QCOMPARE(texte(p.pointe()), pointe);
    QCOMPARE(texte(p.soldePointe()), soldePointe);
    QCOMPARE(texte(p.ecart()), ecart);
    QCOMPARE(p.equilibre(), equilibre);

    // Décocher puis recocher revient exactement aux mêmes chiffres (aucune dérive).
    for (std::size_t k = 0; k < p.nbListees(); ++k) {
        const bool avant = p.ligne(k).pointee;
        p.pointer(k, !avant);
        p.pointer(k, avant);
    }
    QCOMPARE(texte(p.pointe()), pointe);
    // Et la somme d'une relecture complète est la même que celle tenue coche par coche.
    const auto tenue = p.pointe();
    p.fixerDate(date);
    QCOMPARE(p.pointe(), tenue);
}

void TestRapprochement::terminerPuisRouvrir() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.transaction(QStringLiteral("2024-01-10"), kRetrait, 40, 1);
    f.transaction(QStringLiteral("2024-01-12"), kRetrait, 1, 1);   // pas sur le relevé
    f.transaction(QStringLiteral("2024-02-02"), kDepot, 8, 1);     // après le relevé, cochée
    f.transaction(QStringLiteral("2024-01-06"), kDepot, 500, 2);   // un autre compte
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());

    Pointage p(LirePointage(bd.base(), 1));
    QCOMPARE(p.lignes().size(), std::size_t(4));
    cocher(p, {1, 2, 4}, QStringLiteral("2024-01-31"));
    QCOMPARE(p.nbListees(), std::size_t(3));
    p.fixerSoldeReleve(solde(QStringLiteral("60")));
    QVERIFY(p.equilibre());
    const std::int64_t id =
        TerminerRapprochement(bd.base(), 1, QStringLiteral("2024-01-31"), 600000, p.soldeDepart(), p.lignes(), p.nbListees());

    // Rouvert : le solde de départ est celui du relevé, les lignes rapprochées ne sont plus listées,
    // la ligne postérieure est toujours cochée, celle qui n'était pas sur le relevé ne l'est pas.
    Pointage q(LirePointage(bd.base(), 1));
    QCOMPARE(q.soldeDepart(), std::int64_t(600000));
    QVERIFY(q.dernier());
    QCOMPARE(q.dernier()->id, id);
    QCOMPARE(q.dernier()->dateReleve, QStringLiteral("2024-01-31"));
    QCOMPARE(q.dernier()->soldeReleve, std::int64_t(600000));
    QVERIFY(q.dernier()->equilibre());
    QCOMPARE(q.lignes().size(), std::size_t(2));
    QCOMPARE(q.ligne(0).indexTransaction, 3);
    QVERIFY(!q.ligne(0).pointee);
    QCOMPARE(q.ligne(1).indexTransaction, 4);
    QVERIFY(q.ligne(1).pointee);
    QVERIFY(!q.modifie());
    // L'autre compte n'a rien.
    Pointage autre(LirePointage(bd.base(), 2));
    QCOMPARE(autre.soldeDepart(), std::int64_t(0));
    QVERIFY(!autre.dernier());
    QVERIFY(!autre.ligne(0).pointee);
    // La transaction rapprochée le dit ; les autres non.
    QCOMPARE(RapprochementDeTransaction(bd.base(), 1)->dateReleve, QStringLiteral("2024-01-31"));
    QVERIFY(!RapprochementDeTransaction(bd.base(), 3));
    QVERIFY(!RapprochementDeTransaction(bd.base(), 4));
    const PointeesEnAttente attente = LirePointeesEnAttente(bd.base(), 1);
    QCOMPARE(attente.nombre, std::int64_t(1));
    QCOMPARE(attente.somme, std::int64_t(80000));
}

void TestRapprochement::plusTardPuisRouvrir() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    for (int k = 1; k <= 4; ++k) f.transaction(QStringLiteral("2024-01-0%1").arg(k), kDepot, k, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    {
        Pointage p(LirePointage(bd.base(), 1));
        cocher(p, {1, 3}, QStringLiteral("2024-01-31"));
        QVERIFY(p.modifie());
        EnregistrerPointages(bd.base(), p.lignes());
    }
    {
        Pointage p(LirePointage(bd.base(), 1));
        p.fixerDate(QStringLiteral("2024-01-31"));
        QVERIFY(!p.modifie());
        QCOMPARE(p.nbPointeesListees(), std::size_t(2));
        QCOMPARE(texte(p.pointe()), QStringLiteral("4,00"));
        QVERIFY(p.ligne(0).pointee && !p.ligne(1).pointee && p.ligne(2).pointee);
        // Décocher puis « Plus tard » : la coche part du fichier.
        p.pointer(0, false);
        p.pointer(1, true);
        EnregistrerPointages(bd.base(), p.lignes());
    }
    Pointage p(LirePointage(bd.base(), 1));
    p.fixerDate(QStringLiteral("2024-01-31"));
    QVERIFY(!p.ligne(0).pointee && p.ligne(1).pointee && p.ligne(2).pointee && !p.ligne(3).pointee);
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage")), 2);
    // Aucun rapprochement n'a été fait, et la table des rapprochements n'a pas été créée pour rien.
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'kesmar_rapprochement'")), 0);
}

void TestRapprochement::defaireLeDernier() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.transaction(QStringLiteral("2024-02-05"), kRetrait, 30, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QVERIFY(!DefaireDernierRapprochement(bd.base(), 1));  // rien à défaire, rien de créé
    rapprocher(bd, 1, {1}, QStringLiteral("2024-01-31"));
    rapprocher(bd, 1, {2}, QStringLiteral("2024-02-29"));
    QCOMPARE(LirePointage(bd.base(), 1).soldeRapproche, std::int64_t(700000));

    const auto defait = DefaireDernierRapprochement(bd.base(), 1);
    QVERIFY(defait);
    QCOMPARE(defait->dateReleve, QStringLiteral("2024-02-29"));
    Pointage p(LirePointage(bd.base(), 1));
    QCOMPARE(p.soldeDepart(), std::int64_t(1000000));
    QCOMPARE(p.dernier()->dateReleve, QStringLiteral("2024-01-31"));
    QCOMPARE(p.lignes().size(), std::size_t(1));
    QVERIFY(p.ligne(0).pointee);  // la coche reste
    QVERIFY(!RapprochementDeTransaction(bd.base(), 2));
    QVERIFY(RapprochementDeTransaction(bd.base(), 1));

    QCOMPARE(DefaireDernierRapprochement(bd.base(), 1)->dateReleve, QStringLiteral("2024-01-31"));
    QVERIFY(!DefaireDernierRapprochement(bd.base(), 1));
    Pointage q(LirePointage(bd.base(), 1));
    QCOMPARE(q.soldeDepart(), std::int64_t(0));
    QCOMPARE(q.lignes().size(), std::size_t(2));
    QVERIFY(q.ligne(0).pointee && q.ligne(1).pointee);
}

// Une transaction rapprochée changée après coup : son rapprochement n'est plus équilibré,
// et le solde rapproché dit de combien il a bougé.
void TestRapprochement::changementsApresCoup_data() {
    // The starting point of every row is a reconciliation of 100 − 30 = 70. soldeRapproche is what
    // the file gives after the change, and sommeJuste says whether the lines still add up to the
    // statement.
    QTest::addColumn<QString>("changement");
    QTest::addColumn<qlonglong>("soldeRapproche");
    QTest::addColumn<bool>("sommeJuste");
    // Nothing that counts in the sum has moved, and yet the test expects the reconciliation to
    // lose its balanced state: the mark falls on any edit, not only on a change of amount.
    QTest::newRow("détails seuls") << "details" << 700000LL << true;
    // The withdrawal goes from 30 to 35: 100 − 35 = 65.
    QTest::newRow("montant") << "montant" << 650000LL << false;
    // Without the withdrawal of 30 only the deposit of 100 is left. Moving it to another account
    // has the same effect on this one.
    QTest::newRow("suppression") << "suppression" << 1000000LL << false;
    QTest::newRow("autre compte") << "compte" << 1000000LL << false;
}

void TestRapprochement::changementsApresCoup() {
    QFETCH(QString, changement);
    QFETCH(qlonglong, soldeRapproche);
    QFETCH(bool, sommeJuste);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.transaction(QStringLiteral("2024-01-06"), kRetrait, 30, 1);
    f.transaction(QStringLiteral("2024-01-07"), kDepot, 1, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocher(bd, 1, {1, 2}, QStringLiteral("2024-01-31"));
    Pointage p(LirePointage(bd.base(), 1));
    cocher(p, {3}, QStringLiteral("2024-01-31"));
    EnregistrerPointages(bd.base(), p.lignes());

    if (changement == QLatin1String("details"))
        bd.MettreAJourTransaction(2, QStringLiteral("2024-01-06"), QStringLiteral("corrigé"), Valeur(kRetrait), 30, 1, Valeur());
    else if (changement == QLatin1String("montant"))
        bd.MettreAJourTransaction(2, QStringLiteral("2024-01-06"), QString(), Valeur(kRetrait), 35, 1, Valeur());
    else if (changement == QLatin1String("compte"))
        bd.MettreAJourTransaction(2, QStringLiteral("2024-01-06"), QString(), Valeur(kRetrait), 30, 2, Valeur());
    else
        bd.SupprimerTransaction(2);

    const auto r = LireRapprochements(bd.base(), 1);
    QCOMPARE(r.size(), std::size_t(1));
    QVERIFY(!r[0].marqueEquilibre);
    QVERIFY(!r[0].equilibre());
    QCOMPARE(r[0].soldeDepart + r[0].sommeLignes == r[0].soldeReleve, sommeJuste);
    QCOMPARE(LirePointage(bd.base(), 1).soldeRapproche, std::int64_t(soldeRapproche));
    // Une transaction supprimée emporte sa coche dans la même écriture ; l'autre coche reste.
    const int coches = nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage"));
    QCOMPARE(coches, changement == QLatin1String("suppression") ? 2 : 3);
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage WHERE IndexTransaction NOT IN "
                                  "(SELECT IndexTransaction FROM Transactions)")),
             0);
    // Une transaction simplement pointée, supprimée, ne touche à aucun rapprochement.
    FichierTest g;
    g.compte(1, QStringLiteral("Chèques"));
    g.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    g.transaction(QStringLiteral("2024-01-06"), kDepot, 1, 1);
    ModBD bd2(g.chemin());
    QVERIFY(bd2.OuvrirBase());
    rapprocher(bd2, 1, {1}, QStringLiteral("2024-01-31"));
    Pointage p2(LirePointage(bd2.base(), 1));
    cocher(p2, {2}, QStringLiteral("2024-01-31"));
    EnregistrerPointages(bd2.base(), p2.lignes());
    bd2.SupprimerTransaction(2);
    QVERIFY(LireRapprochements(bd2.base(), 1)[0].equilibre());
    QCOMPARE(nb(g, QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage")), 1);
}

void TestRapprochement::ligneDeplaceeDansUnAutreCompte() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.transaction(QStringLiteral("2024-01-06"), kDepot, 20, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocher(bd, 1, {1, 2}, QStringLiteral("2024-01-31"));
    // Déplacée par un autre programme, sans marque.
    f.sql(QStringLiteral("UPDATE Transactions SET idCompte = 2 WHERE IndexTransaction = 2"));

    // Dans son nouveau compte, elle n'est pas rapprochée (le rapprochement est celui d'un autre
    // compte) : listée, cochée, et la rapprocher là ne compte pas deux fois.
    Pointage p(LirePointage(bd.base(), 2));
    QCOMPARE(p.soldeDepart(), std::int64_t(0));
    QCOMPARE(p.lignes().size(), std::size_t(1));
    QVERIFY(p.ligne(0).pointee);
    const auto r1 = LireRapprochements(bd.base(), 1);
    QVERIFY(!r1[0].equilibre());
    QCOMPARE(r1[0].sommeLignes, std::int64_t(1000000));
    rapprocher(bd, 2, {2}, QStringLiteral("2024-01-31"));
    QCOMPARE(LirePointage(bd.base(), 2).soldeRapproche, std::int64_t(200000));
    QCOMPARE(LirePointage(bd.base(), 1).soldeRapproche, std::int64_t(1000000));
}

// Ce que la fenêtre lit d'un compte déjà rapproché deux fois : les lignes non rapprochées (une plus
// ancienne que les rapprochées, une à la date mal encodée, une pointée, une venue rapprochée d'un
// autre compte), aucune ligne sans date, et les sommes de chaque rapprochement. Les clés serrées
// d'un registre, puis des clés très espacées (écrites par un autre programme).
void TestRapprochement::lectureDuCompte_data() {
    QTest::addColumn<int>("pas");
    QTest::newRow("clés serrées") << 1;
    QTest::newRow("clés espacées") << 40000;
}

void TestRapprochement::lectureDuCompte() {
    QFETCH(int, pas);
    const auto cle = [pas](int n) { return 1 + (n - 1) * pas; };
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    const auto ligne = [&](int n, const QString &date, const QString &type, const QString &montant, int compte) {
        f.sql(QStringLiteral("INSERT INTO Transactions (IndexTransaction, DateTransaction, TypeTransaction, "
                             "MontantTransaction, idCompte) VALUES (%1, %2, '%3', %4, %5)")
                  .arg(cle(n))
                  .arg(date, type, montant)
                  .arg(compte));
    };
    ligne(1, "'2024-01-05'", kDepot, "100", 1);
    ligne(2, "'2024-01-10'", kRetrait, "30", 1);
    ligne(3, "'2024-01-02'", kDepot, "7", 1);           // plus ancienne que les rapprochées
    ligne(4, "'2024-02-03'", kRetrait, "0.10", 1);      // pointée, pas rapprochée
    ligne(5, "'2024-02-10'", kDepot, "55", 1);
    ligne(6, "'2024-02-15'", kDepot, "1.25", 1);
    ligne(7, "NULL", kDepot, "3", 1);                   // sans date : jamais listée
    ligne(8, "'2024-02-20'", kDepot, "4", 2);           // rapprochée dans Épargne, puis déplacée
    ligne(9, "CAST(X'323032332D31322D3331C3' AS TEXT)", kRetrait, "2", 1);  // la plus ancienne, octet final seul
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocher(bd, 1, {cle(1), cle(2)}, QStringLiteral("2024-01-31"));
    rapprocher(bd, 1, {cle(5)}, QStringLiteral("2024-02-28"));
    rapprocher(bd, 2, {cle(8)}, QStringLiteral("2024-02-28"));
    f.sql(QStringLiteral("UPDATE Transactions SET idCompte = 1 WHERE IndexTransaction = %1").arg(cle(8)));
    f.sql(QStringLiteral("INSERT INTO kesmar_pointage (IndexTransaction) VALUES (%1)").arg(cle(4)));

    const EtatPointage e = LirePointage(bd.base(), 1);
    QList<int> cles, pointees;
    for (const LignePointage &l : e.lignes) {
        cles << l.indexTransaction;
        if (l.pointee) pointees << l.indexTransaction;
    }
    QCOMPARE(cles, (QList<int>{cle(9), cle(3), cle(4), cle(6), cle(8)}));
    QCOMPARE(pointees, (QList<int>{cle(4), cle(8)}));
    QCOMPARE(e.lignes[2].montant, std::int64_t(-1000));
    QCOMPARE(e.lignes[3].montant, std::int64_t(12500));
    QCOMPARE(e.soldeRapproche, std::int64_t(1250000));
    QCOMPARE(e.rapprochements.size(), std::size_t(2));
    QCOMPARE(e.rapprochements[0].sommeLignes, std::int64_t(700000));
    QCOMPARE(e.rapprochements[1].sommeLignes, std::int64_t(550000));
    QVERIFY(e.rapprochements[0].equilibre() && e.rapprochements[1].equilibre());
}

namespace {

// Un registre de quelques centaines de lignes sur trois ans, trois comptes : des rapprochements
// successifs, des coches de part et d'autre, des lignes sans date ou datées d'autre chose qu'un
// texte, des montants qui n'ajoutent rien, une ligne rapprochée ailleurs puis déplacée.
void remplirRegistre(FichierTest &f, ModBD &bd) {
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.compte(3, QStringLiteral("Visa"));
    {
        Base b(f.chemin());
        TransactionBD tr(b);
        Instruction i(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                        "MontantTransaction, idCompte) VALUES (?, ?, ?, ?, ?)"));
        const QDate debut(2021, 1, 1);
        for (int k = 0; k < 900; ++k) {
            i.reinitialiser();
            // À peu près chronologique, avec des retours de quelques jours.
            i.bind(1, debut.addDays(k * 1095 / 900 - (k % 7 == 3 ? 9 : 0)).toString(Qt::ISODate));
            i.bind(2, QStringLiteral("Ligne %1").arg(k));
            i.bind(3, k % 3 ? kRetrait : kDepot);
            i.bind(4, 0.05 + (k * 37 % 1000) / 10.0);
            i.bind(5, k % 5 == 4 ? 2 : (k % 5 == 2 ? 3 : 1));
            i.executer();
        }
        tr.valider();
    }
    // Trois relevés de Chèques, un d'Épargne : les lignes paires jusqu'à la date de chacun.
    for (const QString &date : {QStringLiteral("2021-09-30"), QStringLiteral("2022-06-30"), QStringLiteral("2023-03-31")}) {
        Pointage p(LirePointage(bd.base(), 1));
        QList<int> cles;
        for (std::size_t k = 0; k < p.lignes().size(); ++k)
            if (p.ligne(k).indexTransaction % 2 == 0) cles << p.ligne(k).indexTransaction;
        cocher(p, cles, date);
        TerminerRapprochement(bd.base(), 1, date, *p.soldePointe(), p.soldeDepart(), p.lignes(), p.nbListees());
    }
    rapprocher(bd, 2, {5, 10, 15}, QStringLiteral("2021-12-31"));
    f.sql(QStringLiteral(
        // Rapprochée dans Épargne, puis déplacée dans Chèques : non rapprochée ici.
        "UPDATE Transactions SET idCompte = 1 WHERE IndexTransaction = 10;"
        // Des coches en attente, avant et après les relevés, et une d'un autre compte.
        "INSERT OR IGNORE INTO kesmar_pointage (IndexTransaction) VALUES (3), (301), (599), (601), (897), (898), (900), (8);"
        // Une rapprochée dont la date a été effacée, une autre datée d'un nombre : comptées, jamais listées.
        "UPDATE Transactions SET DateTransaction = NULL WHERE IndexTransaction = 12;"
        "UPDATE Transactions SET DateTransaction = 20220101 WHERE IndexTransaction = 14;"
        "UPDATE Transactions SET DateTransaction = NULL WHERE IndexTransaction = 11;"
        // Des montants qui n'ajoutent rien ; une date mal encodée, la plus récente.
        "UPDATE Transactions SET MontantTransaction = NULL WHERE IndexTransaction = 701;"
        "UPDATE Transactions SET TypeTransaction = 'Virement' WHERE IndexTransaction = 703;"
        "UPDATE Transactions SET DateTransaction = CAST(X'323032342D31322D3331C3' AS TEXT) WHERE IndexTransaction = 706;"));
}

}  // namespace

// La lecture rend ce qu'une requête directe (ligne par ligne) trouve.
void TestRapprochement::lectureCommeLaRequeteDirecte() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    remplirRegistre(f, bd);

    for (const int compte : {1, 2, 3}) {
        const EtatPointage e = LirePointage(bd.base(), compte);
        Base b(f.chemin());
        EnregistrerFonctions(b);
        Instruction attendues(b, QStringLiteral(
            "SELECT t.IndexTransaction, EXISTS (SELECT 1 FROM kesmar_pointage p WHERE p.IndexTransaction = t.IndexTransaction), "
            "MontantSigne(t.TypeTransaction, t.MontantTransaction) FROM Transactions t WHERE t.idCompte = ?1 "
            "AND typeof(t.DateTransaction) = 'text' AND NOT EXISTS (SELECT 1 FROM kesmar_pointage p "
            "JOIN kesmar_rapprochement r ON r.id = p.idRapprochement AND r.idCompte = t.idCompte "
            "WHERE p.IndexTransaction = t.IndexTransaction) "
            "ORDER BY CAST(t.DateTransaction AS BLOB), t.IndexTransaction"));
        attendues.bind(1, compte);
        std::size_t k = 0;
        while (attendues.step()) {
            QVERIFY2(k < e.lignes.size(), qPrintable(QStringLiteral("compte %1 : ligne %2 manquante").arg(compte).arg(attendues.entier(0))));
            const LignePointage &l = e.lignes[k++];
            QCOMPARE(l.indexTransaction, int(attendues.entier(0)));
            QCOMPARE(l.pointee, attendues.entier(1) != 0);
            QCOMPARE(l.pointeeEnBase, l.pointee);
            QCOMPARE(l.ajoute, !attendues.estNull(2));
            QCOMPARE(l.montant, l.ajoute ? attendues.entier(2) : 0);
        }
        QCOMPARE(e.lignes.size(), k);
        // Les sommes de chaque rapprochement, comme l'outil les compte.
        const std::vector<Rapprochement> r = LireRapprochements(b, compte);
        QCOMPARE(e.rapprochements.size(), r.size());
        std::int64_t total = 0;
        for (std::size_t j = 0; j < r.size(); ++j) {
            QCOMPARE(e.rapprochements[j].id, r[j].id);
            QCOMPARE(e.rapprochements[j].sommeLignes, r[j].sommeLignes);
            total += r[j].sommeLignes;
        }
        QCOMPARE(e.soldeRapproche, total);
    }
    // Le registre a bien de tout : des rapprochements qui font leur solde (les dates effacées ne
    // changent pas les sommes), un qui ne le fait plus (sa ligne est partie), la ligne venue
    // d'ailleurs listée et cochée, la date mal encodée en dernier.
    const EtatPointage cheques = LirePointage(bd.base(), 1);
    QCOMPARE(cheques.rapprochements.size(), std::size_t(3));
    for (const Rapprochement &r : cheques.rapprochements) QVERIFY(r.equilibre() && r.sommeLignes != 0);
    QVERIFY(!LirePointage(bd.base(), 2).rapprochements.front().equilibre());
    QVERIFY(cheques.lignes.size() > 100);
    const auto dix = std::find_if(cheques.lignes.begin(), cheques.lignes.end(),
                                  [](const LignePointage &l) { return l.indexTransaction == 10; });
    QVERIFY(dix != cheques.lignes.end() && dix->pointee);
    QCOMPARE(cheques.lignes.back().indexTransaction, 706);
}

// Le fichier a été remplacé sous le même nom depuis son ouverture (une synchronisation, une
// restauration) : la lecture reste celle du fichier ouvert, jamais un mélange des deux.
void TestRapprochement::fichierRemplaceDepuisLOuverture() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    remplirRegistre(f, bd);
    const EtatPointage avant = LirePointage(bd.base(), 1);

    // L'autre fichier : les mêmes lignes, d'autres montants et d'autres marques.
    const QString autre = f.dossier() + QStringLiteral("/autre.db");
    QVERIFY(QFile::copy(f.chemin(), autre));
    {
        Base b(autre);
        b.executer(QStringLiteral("UPDATE Transactions SET MontantTransaction = MontantTransaction + 1;"
                                  "DELETE FROM kesmar_pointage WHERE IndexTransaction % 3 = 0;"));
    }
    QVERIFY(std::rename(QFile::encodeName(autre).constData(), QFile::encodeName(f.chemin()).constData()) == 0);

    const EtatPointage apres = LirePointage(bd.base(), 1);
    QCOMPARE(apres.soldeRapproche, avant.soldeRapproche);
    QCOMPARE(apres.lignes.size(), avant.lignes.size());
    for (std::size_t k = 0; k < avant.lignes.size(); ++k) {
        QCOMPARE(apres.lignes[k].indexTransaction, avant.lignes[k].indexTransaction);
        QCOMPARE(apres.lignes[k].montant, avant.lignes[k].montant);
        QCOMPARE(apres.lignes[k].pointee, avant.lignes[k].pointee);
    }
}

// Des montants rapprochés dont la somme ne tient pas sur 64 bits : une erreur, pas un faux solde.
void TestRapprochement::sommeRapprocheeTropGrande() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 9e14, 1);
    f.transaction(QStringLiteral("2024-01-06"), kDepot, 9e14, 1);
    f.transaction(QStringLiteral("2024-01-07"), kDepot, 1, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    AssurerTableAnnexe(bd.base(), TablePointage());
    AssurerTableAnnexe(bd.base(), TableRapprochement());
    f.sql(QStringLiteral("INSERT INTO kesmar_rapprochement (id, idCompte, DateReleve, SoldeReleve, SoldeDepart, FaitLe) "
                         "VALUES (1, 1, '2024-01-31', 0, 0, '2024-02-01 10:00:00');"
                         "INSERT INTO kesmar_pointage VALUES (1, 1), (2, 1)"));
    try {
        LirePointage(bd.base(), 1);
        QFAIL("lecture acceptée");
    } catch (const Refus &r) {
        QCOMPARE(r.phrase(), QStringLiteral("les montants de ce compte sont trop grands pour être additionnés"));
    }
}

// Supprimer un compte en déplaçant ses transactions, ou rattacher celles d'un compte absent :
// les rapprochements de ces transactions ne sont plus équilibrés ; ceux des autres comptes, si.
void TestRapprochement::deplacementsDeComptes() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.compte(9, QStringLiteral("Ancien"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.transaction(QStringLiteral("2024-01-06"), kDepot, 20, 2);
    f.transaction(QStringLiteral("2024-01-07"), kDepot, 3, 9);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    for (int c : {1, 2, 9}) rapprocher(bd, c, {c == 9 ? 3 : c}, QStringLiteral("2024-01-31"));
    SupprimerEnDeplacant(bd, GenreEntree::Compte, 1, 2);
    // Le rapprochement suit le compte (colonne de compte de la table) et il est marqué.
    const auto deplaces = LireRapprochements(bd.base(), 2);
    QCOMPARE(deplaces.size(), std::size_t(2));
    QVERIFY(!deplaces[0].marqueEquilibre);
    QVERIFY(deplaces[1].marqueEquilibre);
    QCOMPARE(LirePointage(bd.base(), 2).soldeRapproche, std::int64_t(1200000));

    f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 9"));
    RattacherTransactions(bd, Valeur(std::int64_t(9)), 2);
    QCOMPARE(nb(f, QStringLiteral("SELECT COUNT(*) FROM kesmar_rapprochement WHERE Equilibre = 0")), 2);
}

void TestRapprochement::terminerRefuseUnFichierChange() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.transaction(QStringLiteral("2024-02-05"), kDepot, 10, 1);
    f.transaction(QStringLiteral("2024-02-06"), kDepot, 5, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocher(bd, 1, {1}, QStringLiteral("2024-01-31"));

    for (const QString &change : {QStringLiteral("UPDATE Transactions SET MontantTransaction = 99 WHERE IndexTransaction = 1"),
                                  QStringLiteral("UPDATE Transactions SET MontantTransaction = 11 WHERE IndexTransaction = 2"),
                                  QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = 3")}) {
        FichierTest g;
        QFile::remove(g.chemin());
        QVERIFY(QFile::copy(f.chemin(), g.chemin()));
        ModBD bd2(g.chemin());
        QVERIFY(bd2.OuvrirBase());
        Pointage p(LirePointage(bd2.base(), 1));
        cocher(p, {2, 3}, QStringLiteral("2024-02-29"));
        g.sql(change);  // un autre programme, entre l'ouverture et « Terminer »
        const QStringList avant = contenu(g.chemin());
        try {
            TerminerRapprochement(bd2.base(), 1, QStringLiteral("2024-02-29"), 1150000, p.soldeDepart(), p.lignes(), p.nbListees());
            QFAIL(qPrintable(QStringLiteral("accepté malgré : ") + change));
        } catch (const Refus &r) {
            QVERIFY2(r.phrase().contains(QStringLiteral("a changé depuis l'ouverture")), qPrintable(r.phrase()));
        }
        QCOMPARE(contenu(g.chemin()), avant);
    }
}

void TestRapprochement::tableEtrangere() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.sql(QStringLiteral("CREATE TABLE kesmar_pointage (cle TEXT, note TEXT)"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    for (int essai = 0; essai < 2; ++essai) {
        try {
            if (essai == 0) LirePointage(bd.base(), 1);
            else EnregistrerPointages(bd.base(), {});
            QFAIL("table étrangère acceptée");
        } catch (const Refus &r) {
            QVERIFY(r.phrase().contains(QStringLiteral("« kesmar_pointage »")));
        }
    }
    // Le reste du programme lit et écrit comme avant, suppression comprise.
    QCOMPARE(bd.LireTotaux(1).nbDepots, 1);
    bd.SupprimerTransaction(1);
    QCOMPARE(f.nbLignes(), 0);
}

void TestRapprochement::pointageALImport() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);
    f.transaction(QStringLiteral("2024-01-06"), kDepot, 5, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    rapprocher(bd, 1, {1}, QStringLiteral("2024-01-31"));
    {
        TransactionBD tr(bd.base());
        PointerTransactions(bd.base(), {1, 2});
        GarderReleveAttendu(bd.base(), 1, {QStringLiteral("2024-02-29"), 1050000});
        tr.valider();
    }
    const EtatPointage e = LirePointage(bd.base(), 1);
    QCOMPARE(e.soldeRapproche, std::int64_t(1000000));  // la ligne déjà rapprochée le reste
    QCOMPARE(e.lignes.size(), std::size_t(1));
    QVERIFY(e.lignes[0].pointee);
    QVERIFY(e.releveAttendu);
    QCOMPARE(e.releveAttendu->date, QStringLiteral("2024-02-29"));
    QCOMPARE(e.releveAttendu->solde, std::int64_t(1050000));
}

// Des clés qui se suivent sont pointées d'une instruction : le même résultat que clé par clé
// (une ligne déjà rapprochée le reste, une clé en double ne compte qu'une fois).
void TestRapprochement::pointageDeSuitesDeCles_data() {
    QTest::addColumn<QString>("cles");      // passées à PointerTransactions, dans cet ordre
    QTest::addColumn<QString>("attendu");   // kesmar_pointage : « clé:rapprochement », dans l'ordre
    // La clé 5 est déjà rapprochée (rapprochement 7) avant.
    QTest::newRow("quelques clés") << "3,9,1" << "1:-,3:-,5:7,9:-";
    QTest::newRow("une suite, la rapprochée comprise") << "1,2,3,4,5,6,7,8,9,10" << "1:-,2:-,3:-,4:-,5:7,6:-,7:-,8:-,9:-,10:-";
    // Eight consecutive keys followed by isolated ones. Key 22 returns after its run has been
    // dealt with and must not fail as a duplicate.
    QTest::newRow("suite puis clés seules, un doublon")
        << "20,21,22,23,24,25,26,27,2,22" << "2:-,5:7,20:-,21:-,22:-,23:-,24:-,25:-,26:-,27:-";
    QTest::newRow("décroissantes : pas une suite") << "12,11,10,9,8,7,6,5" << "5:7,6:-,7:-,8:-,9:-,10:-,11:-,12:-";
    // The last key is the largest 64-bit integer: code that computed "last key + 1" to close the
    // run would overflow here.
    QTest::newRow("jusqu'à la plus grande clé")
        << "9223372036854775800,9223372036854775801,9223372036854775802,9223372036854775803,9223372036854775804,"
           "9223372036854775805,9223372036854775806,9223372036854775807"
        << "5:7,9223372036854775800:-,9223372036854775801:-,9223372036854775802:-,9223372036854775803:-,"
           "9223372036854775804:-,9223372036854775805:-,9223372036854775806:-,9223372036854775807:-";
}

void TestRapprochement::pointageDeSuitesDeCles() {
    QFETCH(QString, cles);
    QFETCH(QString, attendu);
    FichierTest f;
    // Works on a bare connection, without ModBD, because PointerTransactions needs only the table
    // and a transaction.
    Base b(f.chemin());
    TransactionBD tr(b);
    AssurerTableAnnexe(b, TablePointage());
    // The row for key 5 is in place before the call, attached to a reconciliation, so the test
    // shows whether ticking overwrites it.
    b.executer(QStringLiteral("INSERT INTO kesmar_pointage VALUES (5, 7)"));
    std::vector<std::int64_t> v;
    for (const QString &c : cles.split(u',')) v.push_back(c.toLongLong());
    PointerTransactions(b, v);
    tr.valider();
    Instruction i(b, QStringLiteral("SELECT IndexTransaction || ':' || ifnull(idRapprochement, '-') FROM kesmar_pointage "
                                    "ORDER BY IndexTransaction"));
    QStringList lu;
    while (i.step()) lu << i.texte(0);
    QCOMPARE(lu.join(u','), attendu);
}

// Chaque écriture, la n-ième opération du disque en panne (n = 1, 2, … jusqu'à ce qu'elle passe) :
// le fichier est toujours soit celui d'avant, soit celui d'après, et l'échec est dit.
void TestRapprochement::ecrituresSousPannes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("panne");
    // The labels are also the switch: the test compares them as text. "terminer" alone starts on a
    // file without the annex tables, so their creation is under fault too; "terminer (tables déjà
    // là)" takes the same path with the tables present.
    for (const char *op : {"terminer", "terminer (tables déjà là)", "plus tard", "défaire", "modifier"}) {
        QTest::addRow("%s · écriture", op) << op << int(fautes::Genre::Ecriture) << int(fautes::Panne::ErreurES);
        QTest::addRow("%s · synchronisation", op) << op << int(fautes::Genre::Synchro) << int(fautes::Panne::ErreurES);
    }
    // A full disk is tried on writes only, and it leads to a different message from the I/O error.
    QTest::addRow("terminer · disque plein") << "terminer" << int(fautes::Genre::Ecriture) << int(fautes::Panne::DisquePlein);
}

void TestRapprochement::ecrituresSousPannes() {
    QFETCH(QString, operation);
    QFETCH(int, genre);
    QFETCH(int, panne);
    FichierTest modele;
    modele.compte(1, QStringLiteral("Chèques"));
    for (int k = 1; k <= 60; ++k)
        modele.transaction(QStringLiteral("2024-%1-%2").arg(1 + k % 12, 2, 10, QChar(u'0')).arg(1 + k % 28, 2, 10, QChar(u'0')),
                           k % 3 ? kDepot : kRetrait, k * 0.35, 1, 0, QStringLiteral("Opération %1").arg(k));
    if (operation != QLatin1String("terminer")) {
        ModBD bd(modele.chemin());
        QVERIFY(bd.OuvrirBase());
        QList<int> premiers;
        for (int k = 1; k <= 30; ++k) premiers << k;
        rapprocher(bd, 1, premiers, QStringLiteral("2024-12-31"));
    }
    const auto faire = [&](ModBD &bd) {
        if (operation == QLatin1String("défaire")) {
            DefaireDernierRapprochement(bd.base(), 1);
        } else if (operation == QLatin1String("modifier")) {
            bd.MettreAJourTransaction(5, QStringLiteral("2024-06-06"), QStringLiteral("x"), Valeur(kDepot), 1, 1, Valeur());
        } else {
            Pointage p(LirePointage(bd.base(), 1));
            QList<int> cles;
            for (int k = 31; k <= 60; k += 2) cles << k;
            cocher(p, cles, QStringLiteral("2024-12-31"));
            if (operation == QLatin1String("plus tard")) EnregistrerPointages(bd.base(), p.lignes());
            else TerminerRapprochement(bd.base(), 1, QStringLiteral("2024-12-31"), *p.soldePointe(), p.soldeDepart(), p.lignes(),
                                       p.nbListees());
        }
    };
    int points = 0;
    ChaqueFauteToutOuRien(modele.chemin(), genre, panne, faire, contenu, points);
    if (QTest::currentTestFailed()) return;
    qInfo().noquote() << operation << points;
    QVERIFY(points > 0);
}

// The APPLESS form creates no application object, which these tests do without. The .moc file is
// included afterwards because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_APPLESS_MAIN(TestRapprochement)
#include "tst_rapprochement.moc"
