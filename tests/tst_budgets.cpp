// SPDX-License-Identifier: GPL-3.0-or-later
// Budget : les chiffres d'un mois comparés à une requête directe (catégorie avec et sans budget,
// montant propre à un mois, revenu, « (sans catégorie) », comptes exclus, date qui n'est pas un
// jour, autre type, compte disparu), lus par l'index des dates ou, sans index (ou avec une date
// déclarée DATE), dans tout le fichier ; les écritures des prévus ; le budget d'une catégorie
// supprimée avec déplacement ; la fin du mois au rythme actuel ; les commandes de l'outil.
#include "aide_outil.h"
#include "aide_tests.h"
#include "budgets.h"
#include "comptes.h"
#include "derives.h"
#include "graphiques.h"
#include "tablesAnnexes.h"
#include "virements.h"

#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Checks the monthly and yearly budget against figures worked out separately in SQL, or written
// down by hand in data tables. The helpers fill a file with awkward transactions and a fixed set
// of budgets; the tests then exclude accounts, change or move budgets, or run the command-line
// tool, and read the result back as a BudgetMois or BudgetAnnee. Amounts are integers in
// ten-thousandths, so 450 is written 4500000, and an absent optional category stands for
// transactions without one. Transactions have to be inserted before the budgets, because setting a
// budget for an unknown category is refused. Most expected numbers depend on the shared rows, so a
// change to one row affects several tests.
MoisBudget m(const char *iso) { return *LireMoisIso(QString::fromLatin1(iso)); }

// Comptes : Chèques 1, Épargne 2 (des lignes nomment aussi le compte 9, disparu) ; deux lignes sans
// date (Null, un blob sur l'Épargne).
// Catégories : Épicerie 1, Loisirs 2, Salaire 3, Cadeaux 4 (des lignes nomment la 7, disparue).
void remplirTransactions(const std::function<void(const QString &)> &sql) {
    // Some rows are there to be left out: 2027-01-32 and 2027-02-30 are not days, Virement is
    // neither deposit nor withdrawal, and one amount is Null. For Épicerie in January that leaves
    // 120.37 + 80.125 - 15.5 + 200 + 33.33 = 418.325 spent. The 0.00005 for Loisirs is half a
    // ten-thousandth, there to exercise rounding: the tool's table still shows 45.00.
    sql(QStringLiteral(
        "INSERT INTO Compte (id, nom) VALUES (1, 'Chèques'), (2, 'Épargne');"
        "INSERT INTO Categorie (id, nom) VALUES (1, 'Épicerie'), (2, 'Loisirs'), (3, 'Salaire'), (4, 'Cadeaux');"
        "INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte, idCategorie) VALUES "
        "('2027-01-03', 'Retrait', 120.37, 1, 1), ('2027-01-10', 'Retrait', 80.125, 1, 1),"
        "('2027-01-12', 'Dépôt', 15.5, 1, 1),      ('2027-01-15', 'Retrait', 200, 2, 1),"
        "('2027-01-20', 'Retrait', 33.33, 9, 1),   ('2027-01-05', 'Retrait', 45, 1, 2),"
        "('2027-01-01', 'Dépôt', 3000, 1, 3),      ('2027-01-25', 'Retrait', 12.5, 1, NULL),"
        "('2027-01-26', 'Retrait', 7.25, 1, 0),    ('2027-01-32', 'Retrait', 999, 1, 1),"
        "(NULL, 'Retrait', 500, 1, 1),             ('2027-01-07', 'Virement', 77, 1, 1),"
        "('2027-01-08', 'Retrait', NULL, 1, 1),    ('2027-01-09', 'Retrait', 20, 1, 7),"
        "('2026-12-10', 'Retrait', 450, 1, 4),     ('2026-12-11', 'Retrait', 60, 1, 1),"
        "('2026-12-20', 'Dépôt', 2900, 2, 3),      ('2027-02-01', 'Retrait', 10, 1, 1),"
        "('2027-02-30', 'Retrait', 1, 1, 1),       ('2027-01-18', 'Retrait', 0.00005, 1, 2),"
        "(X'00', 'Dépôt', 4, 2, NULL);"));
}

void remplirBudgets(ModBD &bd) {
    // The last argument tells a standing amount, false, from one that holds for the given month
    // alone, true. Cadeaux has both: 100 from January 2026 and 600 for December 2026, so January
    // 2027 must fall back to 100. Loisirs is left without a budget on purpose, as other tests
    // count on it.
    DefinirBudget(bd, 1, 4500000, SensBudget::Depense, m("2026-11"), false);
    DefinirBudget(bd, 4, 1000000, SensBudget::Depense, m("2026-01"), false);
    DefinirBudget(bd, 4, 6000000, SensBudget::Depense, m("2026-12"), true);
    DefinirBudget(bd, 3, 30000000, SensBudget::Revenu, m("2027-01"), false);
    DefinirBudget(bd, std::nullopt, 500000, SensBudget::Depense, m("2027-01"), false);
}

// Le même fichier fait par d'autres moyens : sans aucun index, ou avec la date déclarée DATE
// (affinité numérique, l'index des dates ne sert plus à un intervalle de textes).
class FichierAutre {
public:
    explicit FichierAutre(bool dateNumerique) : chemin_(dossier_.filePath(QStringLiteral("autre.db"))) {
        Base b(chemin_, true);
        QString tables = SqlTables();
        // The replacement depends on the exact spacing of the SqlTables text. If that text
        // changed, nothing would be replaced and the column would stay TEXT; the check on parIndex
        // in chiffresDuMois would then catch it, since this variant does create the indexes.
        if (dateNumerique) tables.replace(QStringLiteral("DateTransaction    TEXT"), QStringLiteral("DateTransaction    DATE"));
        b.executer(tables);
        if (dateNumerique)
            for (const QString &index : SqlIndex()) b.executer(index);
        remplirTransactions([&](const QString &s) { b.executer(s); });
    }
    const QString &chemin() const { return chemin_; }

private:
    // Must stay declared before chemin_, whose initialiser uses it: members are initialised in
    // declaration order. The directory is deleted with the object, so the object has to outlive
    // any connection to the file.
    QTemporaryDir dossier_;
    QString chemin_;
};

// Dépôts moins retraits des lignes d'un vrai jour du mois, par une requête qui ne doit rien au
// budget : date(julianday()) de SQLite juge le jour (un 30 février y devient un 2 mars),
// l'arrondi est celui fait des seules fonctions de SQLite.
std::int64_t netDirect(Base &b, const QString &mois, const std::optional<qint64> &categorie, const QList<qint64> &exclus,
                       bool toutes = false) {
    // The ids are numbers turned into text, so they can go straight into the IN list. With no
    // excluded account the list is empty, which SQLite accepts: NOT IN () is true for every row.
    QStringList ids;
    for (qint64 e : exclus) ids << QString::number(e);
    const QString montant = SqlDixMilliemesIntegre(QStringLiteral("MontantTransaction"));
    // IS keeps a failed date conversion from giving Null: 2027-01-32 converts to Null, which is
    // not the stored text, so the row drops out. A Null date is already stopped by the substr
    // test. Without ifnull, a row with a Null account would vanish as soon as one account is
    // excluded, because Null NOT IN (2) is Null. Types other than deposit and withdrawal fall
    // through the CASE and add nothing.
    Instruction i(b, QStringLiteral("SELECT ifnull(SUM(CASE TypeTransaction WHEN 'Dépôt' THEN %1 WHEN 'Retrait' THEN -(%1) END), 0) "
                                    "FROM Transactions WHERE substr(DateTransaction, 1, 7) = ?1 AND "
                                    "date(julianday(DateTransaction)) IS DateTransaction AND (?3 OR ifnull(idCategorie, 0) = ?2) "
                                    "AND ifnull(idCompte, -1) NOT IN (%2)")
                         .arg(montant, ids.join(u',')));
    i.bind(1, mois);
    // No category is bound as 0, which matches both Null and 0 in the table thanks to the ifnull
    // in the query.
    i.bind(2, static_cast<std::int64_t>(categorie.value_or(0)));
    // When set, the category condition is true for all rows and the value bound above no longer
    // matters: the result is the net of the whole month.
    i.bind(3, toutes ? 1 : 0);
    i.step();
    return i.entier(0);
}

const LigneBudget *ligne(const BudgetMois &b, const std::optional<qint64> &categorie) {
    // Lines flagged autre are passed over even if their category compares equal, which matters
    // when looking for the line without a category. The pointer leads into b.lignes, so the
    // BudgetMois must stay alive and unchanged while it is used.
    for (const LigneBudget &l : b.lignes)
        if (!l.autre && l.idCategorie == categorie) return &l;
    return nullptr;
}

// Data tables write 0 for no category, and this turns it into the empty optional that the budget
// functions take.
std::optional<qint64> cat(qint64 id) { return id == 0 ? std::nullopt : std::optional<qint64>(id); }

// « 2027-01=450 » (dépense), « 2027-01=r2550 » (revenu), « 2027-01=- » (pas de budget).
void verifierPrevus(ModBD &bd, const std::optional<qint64> &categorie, const QStringList &attendus) {
    for (const QString &a : attendus) {
        const QString mois = a.section(u'=', 0, 0), valeur = a.section(u'=', 1);
        const BudgetMois b = LireBudgetMois(bd, *LireMoisIso(mois));
        const LigneBudget *l = ligne(b, categorie);
        // A category without a line and a line without a budget both give an empty value here, and
        // the dash accepts either. A budget of zero is a present value and does not satisfy the
        // dash.
        const std::optional<Prevu> p = l ? l->prevu : std::nullopt;
        if (valeur == QLatin1String("-")) {
            QVERIFY2(!p, qPrintable(a));
            continue;
        }
        QVERIFY2(p, qPrintable(a));
        const bool revenu = valeur.startsWith(u'r');
        QCOMPARE(p->sens == SensBudget::Revenu, revenu);
        // The r is cut off before conversion, so r12.25 becomes 122500. The cast truncates, so
        // expected amounts should be ones a double holds exactly, such as 475.5.
        QCOMPARE(p->montant, qint64(valeur.mid(revenu ? 1 : 0).toDouble() * 10000));
    }
}

}  // namespace

// Lets QtTest store this type in a data column and fetch it back. It has to come before the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestBudgets : public QObject {
    Q_OBJECT
private slots:
    // Fixes the default locale for the whole run, so that text formatted through it does not
    // change with the settings of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void chiffresDuMois_data();
    void chiffresDuMois();
    void totauxEtLignesLaisseesDeCote_data();
    void totauxEtLignesLaisseesDeCote();
    void ecrituresDesPrevus_data();
    void ecrituresDesPrevus();
    void refus_data();
    void refus();
    void categorieSupprimeeAvecDeplacement_data();
    void categorieSupprimeeAvecDeplacement();
    void virementsLaissesDeCote_data();
    void virementsLaissesDeCote();
    void budgetDUneCategorieDisparue();
    void compteSupprimeNEstPlusExclu();
    void anneeRejointLesMois();
    void aCeRythme_data();
    void aCeRythme();
    void outilTableauDuMois();
    void outilEcritures_data();
    void outilEcritures();
    void outilRefusePendantQueKesmarLOuvre();
};

void TestBudgets::chiffresDuMois_data() {
    QTest::addColumn<QString>("fichier");  // « creer » (kesmar-base), « sans index », « DATE »
    QTest::addColumn<QString>("mois");
    QTest::addColumn<QList<qint64>>("exclus");
    QTest::addColumn<std::optional<qint64>>("categorie");
    QTest::addColumn<bool>("presente");
    QTest::addColumn<qint64>("prevu");  // -1 : sans budget
    QTest::addColumn<bool>("revenu");
    // The same eleven cases run on three files, 33 rows in all. The figures must be identical
    // whether the month is found through the date index or by reading the whole table.
    for (const QString &sansIndex : {QStringLiteral("creer"), QStringLiteral("sans index"), QStringLiteral("DATE")}) {
        const QString f = sansIndex == QLatin1String("creer") ? QString() : QStringLiteral(" (%1)").arg(sansIndex);
        const auto rangee = [&](const char *nom) -> QTestData & { return QTest::newRow(qPrintable(QString::fromUtf8(nom) + f)); };
        // Épicerie has 450 from November 2026, still valid in January. The deposit of 15.5 lowers
        // the spending to 418.325, which leaves 31.675.
        rangee("budget depuis un mois antérieur, remboursement déduit")
            << sansIndex << "2027-01" << QList<qint64>{} << cat(1) << true << qint64(4500000) << false;
        rangee("montant propre au mois") << sansIndex << "2026-12" << QList<qint64>{} << cat(4) << true << qint64(6000000) << false;
        rangee("retour au montant mensuel") << sansIndex << "2027-01" << QList<qint64>{} << cat(4) << true << qint64(1000000) << false;
        rangee("revenu") << sansIndex << "2027-01" << QList<qint64>{} << cat(3) << true << qint64(30000000) << true;
        // The income budget starts in January 2027, so December has none. The line must then take
        // its direction from the transactions: a deposit of 2900 makes it income.
        rangee("dépôt sans budget : un revenu") << sansIndex << "2026-12" << QList<qint64>{} << cat(3) << true << qint64(-1) << true;
        rangee("dépense sans budget") << sansIndex << "2027-01" << QList<qint64>{} << cat(2) << true << qint64(-1) << false;
        // One withdrawal has a Null category and another has 0. They share a single line: 12.5 +
        // 7.25 = 19.75.
        rangee("sans catégorie, Null et 0 ensemble")
            << sansIndex << "2027-01" << QList<qint64>{} << cat(0) << true << qint64(500000) << false;
        rangee("un compte exclu") << sansIndex << "2027-01" << QList<qint64>{2} << cat(1) << true << qint64(4500000) << false;
        // Without accounts 2 and 9 the 418.325 loses 200 and 33.33 and becomes 184.995. Account 9
        // has no row in Compte, yet it can be excluded and is counted among the exclusions.
        rangee("deux comptes exclus, le disparu compris")
            << sansIndex << "2027-01" << QList<qint64>{2, 9} << cat(1) << true << qint64(4500000) << false;
        // October 2026 comes before the first Épicerie budget and has no transaction, so the
        // category must have no line at all, not a line of zeros.
        rangee("avant le premier budget, sans ligne") << sansIndex << "2026-10" << QList<qint64>{} << cat(1) << false
                                                       << qint64(-1) << false;
        // Of the two February rows only the 10 of the first day counts. The other is dated the
        // 30th, which SQLite would roll over into March.
        rangee("date impossible du mois laissée de côté")
            << sansIndex << "2027-02" << QList<qint64>{} << cat(1) << true << qint64(4500000) << false;
    }
}

void TestBudgets::chiffresDuMois() {
    QFETCH(QString, fichier);
    QFETCH(QString, mois);
    QFETCH(QList<qint64>, exclus);
    QFETCH(std::optional<qint64>, categorie);
    QFETCH(bool, presente);
    QFETCH(qint64, prevu);
    QFETCH(bool, revenu);
    FichierTest f;
    const bool creer = fichier == QLatin1String("creer");
    // Declared before the ModBD below so that it is destroyed after it: the connection closes
    // before the temporary directory is removed.
    std::optional<FichierAutre> autre;
    if (creer) remplirTransactions([&](const QString &s) { f.sql(s); });
    else autre.emplace(fichier == QLatin1String("DATE"));
    ModBD bd(creer ? f.chemin() : autre->chemin());
    QVERIFY(bd.OuvrirBase());
    remplirBudgets(bd);
    ExclureComptesDuBudget(bd, std::vector<std::int64_t>(exclus.begin(), exclus.end()));
    const BudgetMois b = LireBudgetMois(bd, *LireMoisIso(mois));
    // Makes sure that the intended path was really taken. Without it, the three files could give
    // equal figures while all being read the same way.
    QCOMPARE(b.parIndex, creer);
    QCOMPARE(b.nbComptesExclus, qint64(exclus.size()));
    const LigneBudget *l = ligne(b, categorie);
    QCOMPARE(l != nullptr, presente);
    // Nothing more to check when no line is expected; the line above has already compared presence
    // with the expectation, and what follows would dereference a null pointer.
    if (!l) return;
    QCOMPARE(l->prevu.has_value(), prevu >= 0);
    if (l->prevu) QCOMPARE(l->prevu->montant, prevu);
    QCOMPARE(l->sens == SensBudget::Revenu, revenu);
    const std::int64_t net = netDirect(bd.base(), mois, categorie, exclus);
    // The query gives deposits minus withdrawals. An expense line counts the other way, so its
    // sign is turned and a refund reduces the amount spent.
    QCOMPARE(l->realise(), revenu ? net : -net);
    QCOMPARE(l->reste(), l->montantPrevu() - l->realise());
}

void TestBudgets::totauxEtLignesLaisseesDeCote_data() {
    QTest::addColumn<QString>("mois");
    QTest::addColumn<QList<qint64>>("exclus");
    // Counts the rows whose text begins with the month but whose day does not exist: 2027-01-32 in
    // January, 2027-02-30 in February, none in December.
    QTest::addColumn<qint64>("sansDate");
    QTest::addColumn<QStringList>("noms");
    QTest::addColumn<qint64>("horsDesMois");
    // The names come in the expected display order: expenses by name with É sorted as E, then the
    // missing category, then the line without a category, and income last.
    QTest::newRow("janvier") << "2027-01" << QList<qint64>{} << qint64(1)
                             << QStringList{"Cadeaux", "Épicerie", "Loisirs", "(catégorie n° 7 absente)", "(sans catégorie)",
                                            "Salaire"}
                             << qint64(2);
    // The exclusion takes away the row with the blob date, which belongs to account 2, so one row
    // without a date remains instead of two.
    QTest::newRow("janvier sans l'épargne") << "2027-01" << QList<qint64>{2} << qint64(1)
                                            << QStringList{"Cadeaux", "Épicerie", "Loisirs", "(catégorie n° 7 absente)",
                                                           "(sans catégorie)", "Salaire"}
                                            << qint64(1);
    // Cadeaux, the line without a category and Salaire have no transaction in February. They
    // appear because a budget is in force, whereas Loisirs, which has neither, does not.
    QTest::newRow("février : le 30 n'est pas un jour") << "2027-02" << QList<qint64>{} << qint64(1)
                                                       << QStringList{"Cadeaux", "Épicerie", "(sans catégorie)", "Salaire"}
                                                       << qint64(2);
    QTest::newRow("décembre") << "2026-12" << QList<qint64>{} << qint64(0)
                              << QStringList{"Cadeaux", "Épicerie", "Salaire"} << qint64(2);
}

void TestBudgets::totauxEtLignesLaisseesDeCote() {
    QFETCH(QString, mois);
    QFETCH(QList<qint64>, exclus);
    QFETCH(qint64, sansDate);
    QFETCH(QStringList, noms);
    QFETCH(qint64, horsDesMois);
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    remplirBudgets(bd);
    ExclureComptesDuBudget(bd, std::vector<std::int64_t>(exclus.begin(), exclus.end()));
    const BudgetMois b = LireBudgetMois(bd, *LireMoisIso(mois));
    QStringList vus;
    TotalBudget dep, rev;
    // Adds up the lines again on each side, independently of the totals stored in the result. A
    // line missing from the list or counted on the wrong side breaks the comparison below.
    for (const LigneBudget &l : b.lignes) {
        vus << l.nom;
        (l.sens == SensBudget::Depense ? dep : rev).prevu += l.montantPrevu();
        (l.sens == SensBudget::Depense ? dep : rev).realise += l.realise();
    }
    QCOMPARE(vus, noms);
    QCOMPARE(b.depenses.prevu, dep.prevu);
    QCOMPARE(b.revenus.prevu, rev.prevu);
    // Tout le mois, à la fois : les revenus moins les dépenses sont ses dépôts moins ses retraits.
    QCOMPARE(b.revenus.realise - b.depenses.realise, netDirect(bd.base(), mois, std::nullopt, exclus, true));
    QCOMPARE(b.nbSansDate, sansDate);
    QCOMPARE(b.nbHorsDesMois, horsDesMois);
}

// Un virement n'est ni une dépense ni un revenu : le mois reste celui d'avant le virement, et ses
// deux lignes sont comptées à part ; sur un autre mois, rien ne change.
void TestBudgets::virementsLaissesDeCote_data() {
    QTest::addColumn<QString>("jour");
    QTest::addColumn<QString>("mois");
    QTest::addColumn<qint64>("virements");
    QTest::newRow("dans le mois") << "2027-01-15" << "2027-01" << qint64(2);
    QTest::newRow("un autre mois") << "2027-03-02" << "2027-01" << qint64(0);
}

void TestBudgets::virementsLaissesDeCote() {
    QFETCH(QString, jour);
    QFETCH(QString, mois);
    QFETCH(qint64, virements);
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    remplirBudgets(bd);
    // Read before the transfer is added and used as the reference. The row of type Virement in the
    // shared data is not a linked transfer, so the count starts at 0.
    const BudgetMois avant = LireBudgetMois(bd, *LireMoisIso(mois));
    AjouterVirement(bd, jour, QStringLiteral("Vers l'épargne"), 500, 1, 2, 1);
    const BudgetMois apres = LireBudgetMois(bd, *LireMoisIso(mois));
    QCOMPARE(avant.nbVirements, qint64(0));
    QCOMPARE(apres.nbVirements, virements);
    QCOMPARE(apres.lignes.size(), avant.lignes.size());
    // Lines are compared position by position, so the transfer may change neither an amount nor
    // the order of the lines.
    for (std::size_t i = 0; i < apres.lignes.size(); ++i) {
        QCOMPARE(apres.lignes[i].nom, avant.lignes[i].nom);
        QCOMPARE(apres.lignes[i].realise(), avant.lignes[i].realise());
    }
    QCOMPARE(apres.depenses.realise, avant.depenses.realise);
    QCOMPARE(apres.revenus.realise, avant.revenus.realise);
    // L'année aussi : le virement est de 2027 dans les deux cas.
    const BudgetAnnee annee = LireBudgetAnnee(bd, 2027);
    QCOMPARE(annee.nbVirements, qint64(2));
}

void TestBudgets::ecrituresDesPrevus_data() {
    QTest::addColumn<QStringList>("ecritures");  // « depuis|seul 2027-01 450 [r] » ; « suppr [2027-01] »
    QTest::addColumn<QStringList>("attendus");
    QTest::newRow("un mois propre l'emporte, pour lui seul")
        << QStringList{"depuis 2027-01 450", "seul 2027-03 300"}
        << QStringList{"2026-12=-", "2027-01=450", "2027-03=300", "2027-04=450"};
    // The last write, 400 from February, replaces the own amount of February and the 500 that
    // began in June, but leaves the 300 set for March alone. Hence 400, 300, then 400 again in
    // June and a year later.
    QTest::newRow("à partir d'un mois : remplace les suivants et le mois même, garde les autres mois propres")
        << QStringList{"depuis 2027-01 450", "depuis 2027-06 500", "seul 2027-02 10", "seul 2027-03 300",
                       "depuis 2027-02 400"}
        << QStringList{"2027-01=450", "2027-02=400", "2027-03=300", "2027-06=400", "2028-01=400"};
    QTest::newRow("plus tard seulement") << QStringList{"depuis 2027-01 450", "depuis 2027-05 470"}
                                         << QStringList{"2027-04=450", "2027-05=470"};
    QTest::newRow("un revenu") << QStringList{"depuis 2027-01 3000 r"} << QStringList{"2027-01=r3000"};
    // Once March loses its own amount, the standing 450 applies there again: removing a month's
    // amount does not leave that month without a budget.
    QTest::newRow("retirer le mois propre") << QStringList{"depuis 2027-01 450", "seul 2027-03 300", "suppr 2027-03"}
                                            << QStringList{"2027-03=450"};
    QTest::newRow("retirer tout") << QStringList{"depuis 2027-01 450", "seul 2027-03 300", "suppr"}
                                  << QStringList{"2027-01=-", "2027-03=-"};
    // Zero is a budget in its own right: the line must have a planned amount equal to 0, unlike a
    // category that has none.
    QTest::newRow("montant nul : un budget de zéro") << QStringList{"depuis 2027-01 0"} << QStringList{"2027-01=0"};
}

void TestBudgets::ecrituresDesPrevus() {
    QFETCH(QStringList, ecritures);
    QFETCH(QStringList, attendus);
    // Each scenario is played on Épicerie and on the transactions without a category, with a fresh
    // file each time. The empty optional has to follow the same rules as a real id.
    for (const std::optional<qint64> &c : {cat(1), cat(0)}) {
        FichierTest f;
        remplirTransactions([&](const QString &s) { f.sql(s); });
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        for (const QString &e : ecritures) {
            const QStringList p = e.split(u' ');
            if (p[0] == QLatin1String("suppr")) {
                // Without a month the whole budget is removed. With one, only the amount specific
                // to that month goes.
                SupprimerBudget(bd, c, p.size() > 1 ? LireMoisIso(p[1]) : std::nullopt);
                continue;
            }
            // The fields are the verb, the month, the amount and an optional fourth word whose
            // mere presence means income. The verb seul limits the amount to its month, any other
            // one makes it a standing amount.
            DefinirBudget(bd, c, static_cast<std::int64_t>(p[2].toDouble() * 10000),
                          p.size() > 3 ? SensBudget::Revenu : SensBudget::Depense, *LireMoisIso(p[1]),
                          p[0] == QLatin1String("seul"));
        }
        verifierPrevus(bd, c, attendus);
    }
}

void TestBudgets::refus_data() {
    QTest::addColumn<QString>("quoi");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("catégorie inconnue") << "definir 8" << "Aucune catégorie n'a l'id 8.";
    QTest::newRow("montant négatif") << "definir -5" << "Le montant prévu ne peut pas être négatif.";
    // Loisirs exists but was given no budget. Asking to remove nothing is a refusal, not a silent
    // success.
    QTest::newRow("rien à retirer") << "supprimer" << "La catégorie « Loisirs » n'a pas de budget : rien n'est retiré.";
    // Épicerie has a standing budget that covers January, but no amount set for January itself,
    // and that is what this removal asks for.
    QTest::newRow("pas de mois propre")
        << "supprimer-mois" << "La catégorie « Épicerie » n'a pas de montant propre à janvier 2027 : rien n'est retiré.";
    QTest::newRow("table d'un autre programme") << "etrangere" << "n'a pas les colonnes attendues";
    // Id 9 has neither a category nor a budget. With no name to show, the message has to fall back
    // on the number.
    QTest::newRow("catégorie disparue, rien à retirer")
        << "supprimer-disparue" << "La catégorie n° 9 n'a pas de budget : rien n'est retiré.";
}

void TestBudgets::refus() {
    QFETCH(QString, quoi);
    QFETCH(QString, phrase);
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    // A table with the program's name but a single foreign column, created before the opening. The
    // shared budgets are not added in this case, since writing them would already fail.
    if (quoi == QLatin1String("etrangere")) f.sql(QStringLiteral("CREATE TABLE kesmar_budgets (x)"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    if (quoi != QLatin1String("etrangere")) remplirBudgets(bd);
    const int avant = f.nbLignes(QStringLiteral("kesmar_budgets"));
    QString dit;
    try {
        if (quoi == QLatin1String("definir 8")) DefinirBudget(bd, 8, 10000, SensBudget::Depense, m("2027-01"), false);
        else if (quoi == QLatin1String("definir -5")) DefinirBudget(bd, 1, -50000, SensBudget::Depense, m("2027-01"), false);
        else if (quoi == QLatin1String("supprimer")) SupprimerBudget(bd, 2, std::nullopt);
        else if (quoi == QLatin1String("supprimer-mois")) SupprimerBudget(bd, 1, m("2027-01"));
        else if (quoi == QLatin1String("supprimer-disparue")) SupprimerBudget(bd, 9, std::nullopt);
        else DefinirBudget(bd, 1, 10000, SensBudget::Depense, m("2027-01"), false);
    } catch (const Refus &r) {
        dit = r.phrase();
    } catch (const ErreurBD &e) {
        // Both kinds of exception are accepted, because the wording is what counts here. If
        // nothing is thrown the text stays empty and the next check fails.
        dit = e.message();
    }
    QVERIFY2(dit.contains(phrase), qPrintable(dit));
    // The refusal has to come before any change: the table must hold as many rows as before the
    // call.
    QCOMPARE(f.nbLignes(QStringLiteral("kesmar_budgets")), avant);
    // La lecture d'une table étrangère s'arrête avec la même phrase, rien n'est montré à tort.
    if (quoi == QLatin1String("etrangere")) QVERIFY_THROWS_EXCEPTION(Refus, LireBudgetMois(bd, m("2027-01")));
}

void TestBudgets::categorieSupprimeeAvecDeplacement_data() {
    QTest::addColumn<qint64>("source");
    QTest::addColumn<qint64>("cible");  // 0 : aucune catégorie
    QTest::addColumn<bool>("additionner");
    QTest::addColumn<QStringList>("attendus");
    // Loisirs has no budget to protect, so it takes over the whole budget of Épicerie even though
    // adding was not asked for. October stays empty because the source began in November.
    QTest::newRow("la cible sans budget reçoit celui de la source")
        << qint64(1) << qint64(2) << false << QStringList{"2026-10=-", "2026-11=450", "2027-01=450"};
    // Cadeaux keeps its own amounts, 100 and 600 in December, and the 450 of the source is
    // dropped.
    QTest::newRow("garder les montants de la cible")
        << qint64(1) << qint64(4) << false << QStringList{"2026-10=100", "2026-11=100", "2026-12=600", "2027-01=100"};
    // The sum is made month by month: 100 in October before the source starts, 100 + 450 = 550 in
    // November, 600 + 450 = 1050 in December, where Cadeaux has its own amount, then 550 again.
    QTest::newRow("additionner, mois par mois")
        << qint64(1) << qint64(4) << true << QStringList{"2026-10=100", "2026-11=550", "2026-12=1050", "2027-01=550"};
    // The target has 50 from January 2027 only, so the 450 stands alone in November and the sum of
    // 500 starts in January.
    QTest::newRow("vers aucune catégorie, additionner")
        << qint64(1) << qint64(0) << true << QStringList{"2026-11=450", "2027-01=500", "2027-02=500"};
    // Opposite directions are subtracted: income of 3000 against an expense of 450 leaves income
    // of 2550. In December the income has not begun yet, and the 450 remains an expense.
    QTest::newRow("un revenu et une dépense additionnés")
        << qint64(3) << qint64(1) << true << QStringList{"2026-12=450", "2027-01=r2550"};
}

void TestBudgets::categorieSupprimeeAvecDeplacement() {
    QFETCH(qint64, source);
    QFETCH(qint64, cible);
    QFETCH(bool, additionner);
    QFETCH(QStringList, attendus);
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    remplirBudgets(bd);
    // Le budget est un usage : sans déplacement, la catégorie n'est pas supprimée.
    f.sql(QStringLiteral("DELETE FROM Transactions WHERE idCategorie = %1").arg(source));
    // The transactions of the source have just been deleted, so its budget is the one remaining
    // reason to call it used and to refuse the plain deletion below.
    const Usage u = UsageEntree(bd, GenreEntree::Categorie, Valeur(static_cast<std::int64_t>(source)));
    QVERIFY(u.utilisee());
    QVERIFY_THROWS_EXCEPTION(Refus, SupprimerEntree(bd, GenreEntree::Categorie, source));
    SupprimerEnDeplacant(bd, GenreEntree::Categorie, source, cat(cible),
                         additionner ? FusionBudgets::Additionner : FusionBudgets::GarderCible);
    // The source must keep no budget row behind. A leftover would show up later as the budget of a
    // missing category.
    QVERIFY(!ABudget(bd.base(), source));
    verifierPrevus(bd, cat(cible), attendus);
}

void TestBudgets::budgetDUneCategorieDisparue() {
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    remplirBudgets(bd);
    // Supprimée par un autre programme : son budget se montre sous son numéro, et se retire.
    f.sql(QStringLiteral("DELETE FROM Categorie WHERE id = 4"));
    // Cadeaux has no transaction in January 2027: its line exists through the budget alone, and
    // its name can no longer be read from Categorie.
    const BudgetMois b = LireBudgetMois(bd, m("2027-01"));
    const LigneBudget *l = ligne(b, cat(4));
    QVERIFY(l && l->prevu);
    QCOMPARE(l->nom, QStringLiteral("(catégorie n° 4 absente)"));
    // The returned count covers both kinds of amount, the standing 100 and the 600 specific to
    // December.
    QCOMPARE(SupprimerBudget(bd, 4, std::nullopt), 2);
    QVERIFY(!ABudget(bd.base(), 4));
}

void TestBudgets::compteSupprimeNEstPlusExclu() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    ExclureComptesDuBudget(bd, {2});
    // L'exclusion n'est pas un usage : le compte vide se supprime, et son id repris par un compte neuf compte.
    SupprimerEntree(bd, GenreEntree::Compte, 2);
    // Checked right after the deletion and again once the id is reused. The row must disappear
    // with the account, otherwise the new account 2 would be left out of the budget without anyone
    // having asked.
    QVERIFY(ComptesExclusDuBudget(bd).empty());
    QCOMPARE(AjouterEntree(bd, GenreEntree::Compte, QStringLiteral("Nouveau")), qint64(2));
    QVERIFY(ComptesExclusDuBudget(bd).empty());
}

void TestBudgets::anneeRejointLesMois() {
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    remplirBudgets(bd);
    ExclureComptesDuBudget(bd, {2});
    // 2026 contains budgets that start during the year and an amount for December alone; 2027
    // contains the income budget and most of the transactions.
    for (const int annee : {2026, 2027}) {
        const BudgetAnnee a = LireBudgetAnnee(bd, annee);
        for (int k = 0; k < 12; ++k) {
            // The yearly arrays are indexed from 0 while MoisDe takes months from 1, hence the k +
            // 1.
            const BudgetMois b = LireBudgetMois(bd, MoisDe(annee, k + 1));
            QCOMPARE(a.depenses[k].prevu, b.depenses.prevu);
            QCOMPARE(a.revenus[k].prevu, b.revenus.prevu);
            // Compared as a difference and not side by side: a category may count as income over
            // the year and as an expense in one month. That moves its amount from one total to the
            // other with the opposite sign, and income minus expenses stays the same.
            QCOMPARE(a.revenus[k].realise - a.depenses[k].realise, b.revenus.realise - b.depenses.realise);
            for (const LigneBudget &l : b.lignes) {
                if (l.autre) continue;
                const auto it = std::find_if(a.lignes.begin(), a.lignes.end(),
                                             [&](const LigneAnnee &x) { return !x.autre && x.idCategorie == l.idCategorie; });
                QVERIFY(it != a.lignes.end());
                // A yearly line has one direction for its twelve months. When the month's line has
                // the other one, its amount is negated: 20 spent in the month reads as -20 on an
                // income line.
                const std::int64_t r = it->sens == l.sens ? l.realise() : -l.realise();
                QCOMPARE(it->realise[k], r);
                // Tells a month without a budget from a month with a budget of zero, which the
                // totals above cannot do.
                QCOMPARE(it->prevu[k].has_value(), l.prevu.has_value());
            }
        }
    }
}

void TestBudgets::aCeRythme_data() {
    QTest::addColumn<qint64>("realise");
    QTest::addColumn<QString>("mois");
    QTest::addColumn<QDate>("jour");
    QTest::addColumn<qint64>("attendu");  // -1 : rien
    // The amount is scaled by the days of the month over the days elapsed: 2560000 × 31 / 15 =
    // 5290666.67, rounded to 5290667.
    QTest::newRow("mi-janvier") << qint64(2560000) << "2027-01" << QDate(2027, 1, 15) << qint64(5290667);
    QTest::newRow("dernier jour : le réalisé") << qint64(1234567) << "2027-02" << QDate(2027, 2, 28) << qint64(1234567);
    // 2024 is a leap year, so one day's spending is multiplied by 29. The day itself counts as
    // elapsed, which also avoids a division by zero on the first.
    QTest::newRow("premier jour") << qint64(10000) << "2024-02" << QDate(2024, 2, 1) << qint64(290000);
    // 1 × 30 / 20 = 1.5 is an exact tie, and the expected result is the even neighbour, 2.
    QTest::newRow("à égalité, le pair") << qint64(1) << "2027-04" << QDate(2027, 4, 20) << qint64(2);
    QTest::newRow("négatif") << qint64(-10000) << "2027-01" << QDate(2027, 1, 2) << qint64(-155000);
    // The first of February lies outside January, so there is no projection. The -1 in the table
    // marks that absence, which means no row can expect -1 as a real result.
    QTest::newRow("un autre mois") << qint64(10000) << "2027-01" << QDate(2027, 2, 1) << qint64(-1);
}

void TestBudgets::aCeRythme() {
    QFETCH(qint64, realise);
    QFETCH(QString, mois);
    QFETCH(QDate, jour);
    QFETCH(qint64, attendu);
    const std::optional<std::int64_t> r = ARythme(realise, *LireMoisIso(mois), jour);
    QCOMPARE(r.has_value(), attendu != -1);
    if (r) QCOMPARE(*r, attendu);
}

void TestBudgets::outilTableauDuMois() {
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    {
        // The inner block ends this connection before the tool opens the same file.
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        remplirBudgets(bd);
        ExclureComptesDuBudget(bd, {2});
    }
    const Sortie s = lancer({QStringLiteral("budgets"), f.chemin(), QStringLiteral("--mois"), QStringLiteral("2027-01")});
    QCOMPARE(s.code, 0);
    QCOMPARE(s.err, QString());
    // With account 2 left out, Épicerie is 418.325 - 200 = 218.325. A category without a budget
    // has empty cells for the planned amount and the remainder, not zeros, yet its spending still
    // enters the total: 218.325 + 45 + 20 + 19.75 = 303.075. One undated row is reported instead
    // of two, because the other belongs to the excluded account.
    QCOMPARE(s.out, QStringLiteral("catégorie\tprévu\tréalisé\treste\tgenre\n"
                                   "Cadeaux\t100.00\t0.00\t100.00\tdépense\n"
                                   "Épicerie\t450.00\t218.325\t231.675\tdépense\n"
                                   "Loisirs\t\t45.00\t\tdépense\n"
                                   "(catégorie n° 7 absente)\t\t20.00\t\tdépense\n"
                                   "(sans catégorie)\t50.00\t19.75\t30.25\tdépense\n"
                                   "Salaire\t3000.00\t3000.00\t0.00\trevenu\n"
                                   "Total des dépenses\t600.00\t303.075\t296.925\tdépense\n"
                                   "Total des revenus\t3000.00\t3000.00\t0.00\trevenu\n"
                                   "Laissées de côté : 1 transaction de 2027-01 dont la date n'est pas un vrai jour.\n"
                                   "Dans aucun mois : 1 transaction sans date.\n"
                                   "Hors du budget : 1 compte.\n"));
    const Sortie aide = lancer({QStringLiteral("budgets"), QStringLiteral("--help")});
    QCOMPARE(aide.code, 0);
    QVERIFY(aide.out.startsWith(QStringLiteral("Usage : kesmar-base budgets FICHIER [--mois AAAA-MM]\n")));
}

void TestBudgets::outilEcritures_data() {
    QTest::addColumn<QStringList>("arguments");  // FICHIER est remplacé
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");  // contenu dans la sortie (réussite) ou les erreurs
    QTest::addColumn<QStringList>("attendus");  // prévus d'Épicerie ensuite
    // The amount is typed with a point here and with a comma in the next row, and both are
    // accepted. The message answers in French form, with a comma and a non-breaking space before
    // the dollar sign.
    QTest::newRow("à partir d'un mois")
        << QStringList{"budget", "definir", "FICHIER", "1", "475.5", "--depuis", "2027-02"} << 0
        << "Budget de la catégorie « Épicerie » à partir de 2027-02 : 475,50\u00a0$ par mois (dépense)."
        << QStringList{"2027-01=450", "2027-02=475.5"};
    QTest::newRow("un mois seulement, revenu")
        << QStringList{"budget", "definir", "FICHIER", "1", "12,25", "--mois", "2027-03", "--revenu"} << 0
        << "pour 2027-03 seulement : 12,25\u00a0$ (revenu)." << QStringList{"2027-02=450", "2027-03=r12.25", "2027-04=450"};
    // The write goes to the transactions without a category; the last column checks that Épicerie
    // has kept its 450.
    QTest::newRow("sans catégorie") << QStringList{"budget", "definir", "FICHIER", "aucune", "60", "--depuis", "2027-01"}
                                    << 0 << "« (sans catégorie) » à partir de 2027-01 : 60,00\u00a0$" << QStringList{"2027-01=450"};
    QTest::newRow("retirer") << QStringList{"budget", "supprimer", "FICHIER", "1"} << 0
                             << "Le budget de la catégorie « Épicerie » est retiré." << QStringList{"2027-01=-"};
    // Code 2 is expected when the arguments themselves are malformed, as here, and code 1 further
    // down when they are well formed but the operation is refused.
    QTest::newRow("mois mal écrit") << QStringList{"budget", "definir", "FICHIER", "1", "10", "--mois", "2027-13"} << 2
                                    << "« 2027-13 » n'est pas un mois (AAAA-MM)." << QStringList{"2027-01=450"};
    // An exponent is a valid number for many conversion routines, but it must not pass as an
    // amount, or 1e3 would become a budget of 1000.
    QTest::newRow("montant mal écrit") << QStringList{"budget", "definir", "FICHIER", "1", "1e3"} << 2
                                       << "« 1e3 » n'est pas un montant" << QStringList{"2027-01=450"};
    QTest::newRow("montant négatif") << QStringList{"budget", "definir", "FICHIER", "1", "-3"} << 2
                                     << "« -3 » n'est pas un montant" << QStringList{"2027-01=450"};
    // The two options contradict each other, one month against all the following ones. The tool
    // has to answer with its usage even though both name the same month.
    QTest::newRow("les deux mois") << QStringList{"budget", "definir", "FICHIER", "1", "3", "--mois", "2027-01", "--depuis",
                                                  "2027-01"}
                                   << 2 << "Usage : kesmar-base budget definir" << QStringList{"2027-01=450"};
    QTest::newRow("catégorie inconnue") << QStringList{"budget", "definir", "FICHIER", "12", "10"} << 1
                                        << "Aucune catégorie n'a l'id 12." << QStringList{"2027-01=450"};
    QTest::newRow("rien à retirer") << QStringList{"budget", "supprimer", "FICHIER", "12"} << 1
                                    << "La catégorie n° 12 n'a pas de budget : rien n'est retiré." << QStringList{"2027-01=450"};
    QTest::newRow("pas un id") << QStringList{"budget", "supprimer", "FICHIER", "x"} << 2
                               << "« x » n'est ni un id de catégorie ni « aucune »." << QStringList{"2027-01=450"};
}

void TestBudgets::outilEcritures() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QStringList, attendus);
    FichierTest f;
    remplirTransactions([&](const QString &s) { f.sql(s); });
    {
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        remplirBudgets(bd);
    }
    // The path is known only once the file exists, so the data rows carry a placeholder word. It
    // is replaced wherever it occurs inside an argument.
    arguments.replaceInStrings(QStringLiteral("FICHIER"), f.chemin());
    const Sortie s = lancer(arguments);
    QCOMPARE(s.code, code);
    // A success speaks on standard output and a failure on the error output. Looking in the
    // matching stream also catches a message sent to the wrong one.
    QVERIFY2((code == 0 ? s.out : s.err).contains(message), qPrintable(s.out + s.err));
    // Opened after the tool has finished, to read what is really in the file. On the failing rows
    // the 450 must still be there.
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    verifierPrevus(bd, cat(1), attendus);
}

void TestBudgets::outilRefusePendantQueKesmarLOuvre() {
    FichierTest f;
    f.categorie(1, QStringLiteral("Épicerie"));
    const QList<QStringList> ecritures{{"budget", "definir", f.chemin(), "1", "10"}, {"budget", "supprimer", f.chemin(), "1"}};
    {
        VerrouRegistre programme(f.chemin());
        // The lock must really be held, otherwise the refusals below would prove nothing. It is
        // released at the end of the block, when the object is destroyed.
        QCOMPARE(programme.Prendre(), VerrouRegistre::Etat::Pris);
        for (const QStringList &e : ecritures) {
            const Sortie s = lancer(e);
            QCOMPARE(s.code, 1);
            QCOMPARE(s.err.trimmed(), QStringLiteral("« Transactions.db » est ouvert dans kesmar ; rien n'a été écrit."));
        }
        QCOMPARE(lancer({QStringLiteral("budgets"), f.chemin()}).code, 0);  // lire reste permis
    }
    // The same commands succeed once the lock is gone. Their order matters: the removal finds a
    // budget only because the definition has just created it, and would be refused with code 1 if
    // it came first.
    for (const QStringList &e : ecritures) QCOMPARE(lancer(e).code, 0);
}

// Without a graphical interface: these tests open no window, so they can run where there is no
// display.
QTEST_GUILESS_MAIN(TestBudgets)
#include "tst_budgets.moc"
