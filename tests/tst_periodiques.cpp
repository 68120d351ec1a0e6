// SPDX-License-Identifier: GPL-3.0-or-later
// Opérations périodiques, côté fichier : les dates qu'une personne attend, les occurrences
// manquées proposées une à une, l'écriture unique qui ne fait jamais de double, et l'outil.
#include "aide_outil.h"
#include "aide_tests.h"
#include "comptes.h"
#include "fonctionsSql.h"
#include "periodiques.h"
#include "tablesAnnexes.h"
#include "verrou.h"

#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Reads a strict yyyy-MM-dd literal. An impossible date does not throw: it gives an invalid QDate,
// which these rules treat as "no date", so a typo in a test would quietly change its meaning.
QDate d(const char *texte) { return QDate::fromString(QString::fromLatin1(texte), QStringLiteral("yyyy-MM-dd")); }

// The base rule that the tests vary: a withdrawal of 850.5 on account 1, category 2, monthly
// unless told otherwise, with no end and nothing passed yet. Tests that write its occurrences must
// create account 1 first; category 2 may be missing, in which case the lines are written without
// one.
Periodique loyer(const QDate &ancre, Rythme r = {Unite::Mois, 1}) {
    Periodique p;
    p.idCompte = 1;
    p.idCategorie = 2;
    p.typeTransaction = kRetrait;
    p.montant = 850.5;
    p.details = QStringLiteral("Loyer « rue d'Italie »");
    p.rythme = r;
    p.ancre = ancre;
    return p;
}

// Les transactions écrites, « date|détails|type|montant|compte|catégorie », dans l'ordre des clés.
QStringList transactions(const QString &chemin) {
    // Opens its own connection instead of borrowing the caller's, so it sees only what has really
    // been committed to the file.
    Base b(chemin);
    Instruction i(b, QStringLiteral("SELECT DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, "
                                    "idCompte, idCategorie FROM Transactions ORDER BY IndexTransaction"));
    QStringList l;
    // The plain %4 form of arg() ignores the default locale, so an amount reads 850.5 with a point
    // even though the tests run in French. A NULL category shows as ∅, which keeps it apart from a
    // category numbered 0.
    while (i.step())
        l << QStringLiteral("%1|%2|%3|%4|%5|%6")
                 .arg(i.texte(0), i.texte(1), i.texte(2))
                 .arg(i.reel(3))
                 .arg(i.entier(4))
                 .arg(i.estNull(5) ? QStringLiteral("∅") : QString::number(i.entier(5)));
    return l;
}

// Reads the stored counter directly, without going through LirePeriodiques. It returns -1 when the
// operation has no row, so a deleted operation is not mistaken for one with nothing passed.
std::int64_t passees(Base &b, std::int64_t id) {
    Instruction i(b, QStringLiteral("SELECT NbPassees FROM kesmar_periodiques WHERE idPeriodique = ?"));
    i.bind(1, id);
    return i.step() ? i.entier(0) : -1;
}

// Plays the person who accepts the whole list: each occurrence is checked, in the order received.
// Tests then uncheck single entries to skip them.
std::vector<Choix> tout(const std::vector<Due> &dues) {
    std::vector<Choix> c;
    for (const Due &x : dues) c.push_back({x, true});
    return c;
}

QStringList dates(const std::vector<Due> &dues) {
    QStringList l;
    for (const Due &x : dues) l << DateDuJour(x.date);
    return l;
}

}  // namespace

// Qt Test runs the slots in the order declared here, and a slot with a matching _data function
// runs once per row. Tests that need a file build their own FichierTest, so none depends on what
// another one wrote.
class TestPeriodiques : public QObject {
    Q_OBJECT
private slots:
    // The French locale is set before any test so that month names and other localised text do not
    // depend on the machine. It also shows up any machine-read output that would wrongly follow
    // the locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void datesAttendues_data();
    void datesAttendues();
    void texteDuRythme_data();
    void texteDuRythme();
    void modificationDeLaRegle();
    void moisManquesUneLigneChacun();
    void decocheeSauteePourDeBon();
    void relueDansLEcriture();
    void regleChangeeEntreTemps();
    void compteDisparu();
    void modificationConcurrente();
    void tableEtrangere();
    void lectureSansTable();
    void lignesFaitesAilleurs_data();
    void lignesFaitesAilleurs();
    void outil();
    void outilRefus_data();
    void outilRefus();
    void outilPendantQueKesmarLOuvre();
    void comptesEtCategoriesSuivent();
};

// ---------------------------------------------------------------- dates

void TestPeriodiques::datesAttendues_data() {
    QTest::addColumn<QDate>("ancre");
    QTest::addColumn<int>("unite");
    QTest::addColumn<int>("n");
    QTest::addColumn<QDate>("dateFin");
    QTest::addColumn<int>("nbFin");
    QTest::addColumn<QStringList>("attendues");  // toutes les occurrences
    // An invalid date stands for "no last date", just as 0 in nbFin stands for "no number of
    // occurrences".
    const QDate sans;
    // After 28 February the series returns to 31 March: each date is computed from the anchor, so
    // a shortened month does not shift the following ones. The end date is itself an occurrence
    // and is included, which makes thirteen dates.
    QTest::newRow("le 31, tous les mois, sur un an")
        << d("2027-01-31") << int(Unite::Mois) << 1 << d("2028-01-31") << 0
        << QStringList{"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31", "2027-06-30", "2027-07-31",
                       "2027-08-31", "2027-09-30", "2027-10-31", "2027-11-30", "2027-12-31", "2028-01-31"};
    // Common years fall back to 28 February, and 2032, a leap year, finds the 29th again because
    // the anchor still holds it.
    QTest::newRow("le 29 février, tous les ans, sur quatre ans")
        << d("2028-02-29") << int(Unite::Annee) << 1 << d("2032-12-31") << 0
        << QStringList{"2028-02-29", "2029-02-28", "2030-02-28", "2031-02-28", "2032-02-29"};
    QTest::newRow("toutes les 2 semaines, par-dessus le nouvel an")
        << d("2026-12-04") << int(Unite::Semaine) << 2 << d("2027-02-28") << 0
        << QStringList{"2026-12-04", "2026-12-18", "2027-01-01", "2027-01-15", "2027-01-29", "2027-02-12", "2027-02-26"};
    // The 30th shrinks to 28 February 2027, returns to the 30th in May, then becomes 29 February
    // in 2028, fifteen months after the anchor. The next one, 30 May 2028, lies past the end date.
    QTest::newRow("tous les 3 mois, depuis un 30")
        << d("2026-11-30") << int(Unite::Mois) << 3 << d("2028-03-01") << 0
        << QStringList{"2026-11-30", "2027-02-28", "2027-05-30", "2027-08-30", "2027-11-30", "2028-02-29"};
    QTest::newRow("une dernière date, comprise")
        << d("2027-01-15") << int(Unite::Mois) << 1 << d("2027-04-15") << 0
        << QStringList{"2027-01-15", "2027-02-15", "2027-03-15", "2027-04-15"};
    QTest::newRow("un nombre d'occurrences")
        << d("2027-01-10") << int(Unite::Jour) << 10 << sans << 3 << QStringList{"2027-01-10", "2027-01-20", "2027-01-30"};
    // The count would allow nine occurrences, but the last date is reached at the third,
    // 2031-06-01, and it wins.
    QTest::newRow("la dernière date et le nombre : le premier atteint")
        << d("2027-06-01") << int(Unite::Annee) << 2 << d("2031-06-01") << 9
        << QStringList{"2027-06-01", "2029-06-01", "2031-06-01"};
    // With no end date and no count, only the calendar limit stops this rule: k = 2 gives
    // 9999-12-31, and k = 3 would fall in the year 10000, so Occurrence returns an invalid date.
    QTest::newRow("jusqu'à l'an 9999, pas au-delà")
        << d("9998-12-31") << int(Unite::Mois) << 6 << sans << 0 << QStringList{"9998-12-31", "9999-06-30", "9999-12-31"};
}

void TestPeriodiques::datesAttendues() {
    QFETCH(QDate, ancre);
    QFETCH(int, unite);
    QFETCH(int, n);
    QFETCH(QDate, dateFin);
    QFETCH(int, nbFin);
    QFETCH(QStringList, attendues);
    Periodique p = loyer(ancre, {Unite(unite), n});
    p.dateFin = dateFin;
    p.nbFin = nbFin;
    QStringList vues;
    // The first invalid date marks the end of the rule. The bound of 100 keeps the test finite if
    // a rule never ended; the longest row has thirteen dates.
    for (std::int64_t k = 0; k < 100; ++k) {
        const QDate o = p.Occurrence(k);
        if (!o.isValid()) break;
        vues << DateDuJour(o);
    }
    QCOMPARE(vues, attendues);
    // Les occurrences dues jusqu'à un jour donné sont les mêmes, et s'arrêtent à ce jour.
    QCOMPARE(dates(CalculerDues({p}, QDate(9999, 12, 31))), attendues);
    // The limit day is inclusive: the day before the anchor gives nothing, and the anchor itself
    // gives exactly the first occurrence.
    QCOMPARE(dates(CalculerDues({p}, ancre.addDays(-1))), QStringList());
    QCOMPARE(dates(CalculerDues({p}, ancre)), QStringList{attendues.first()});
    // Reprendre à k donne la suite même : la règle vient de l'ancre, pas de la dernière date ajustée.
    p.passees = 1;
    // With passees at 1, the series starts at k = 1. For the rule of the 31st this gives
    // 2027-02-28 then 2027-03-31, not 2027-03-28.
    QCOMPARE(dates(CalculerDues({p}, QDate(9999, 12, 31))), attendues.mid(1));
    // Each row has at least three dates, so one passed occurrence must never be enough to finish
    // the rule.
    QCOMPARE(p.Terminee(), attendues.size() == 1);
}

void TestPeriodiques::texteDuRythme_data() {
    QTest::addColumn<int>("unite");
    QTest::addColumn<int>("n");
    QTest::addColumn<QDate>("ancre");
    QTest::addColumn<QString>("texte");
    // The rhythm holds only a unit and a number; the day named in the text comes from the anchor.
    // A number of 1 is left out of the sentence, the first of the month is written "1er", and
    // weeks take the feminine "toutes".
    QTest::newRow("mois 31") << int(Unite::Mois) << 1 << d("2027-01-31") << "tous les mois, le 31";
    QTest::newRow("mois 1er") << int(Unite::Mois) << 3 << d("2027-01-01") << "tous les 3 mois, le 1er";
    QTest::newRow("semaines") << int(Unite::Semaine) << 2 << d("2027-01-01") << "toutes les 2 semaines";
    QTest::newRow("semaine") << int(Unite::Semaine) << 1 << d("2027-01-01") << "toutes les semaines";
    QTest::newRow("jours") << int(Unite::Jour) << 1 << d("2027-01-01") << "tous les jours";
    // The text names the anchor's day, 29 February, even though the occurrence falls on the 28th
    // in common years.
    QTest::newRow("ans") << int(Unite::Annee) << 1 << d("2028-02-29") << "tous les ans, le 29 février";
    QTest::newRow("2 ans") << int(Unite::Annee) << 2 << d("2027-08-01") << "tous les 2 ans, le 1er août";
}

void TestPeriodiques::texteDuRythme() {
    QFETCH(int, unite);
    QFETCH(int, n);
    QFETCH(QDate, ancre);
    QFETCH(QString, texte);
    QCOMPARE(TexteRythme({Unite(unite), n}, ancre), texte);
}

// AppliquerModification receives the old rule, the new rhythm, the next date as shown, the number
// of occurrences still to come (0 for no limit) and the last date (invalid for none). It keeps the
// anchor and the counter only when neither the rhythm nor the next date has changed.
void TestPeriodiques::modificationDeLaRegle() {
    Periodique p = loyer(d("2027-01-31"));
    p.passees = 1;  // prochaine : 2027-02-28
    p.nbFin = 12;
    // Rien de changé dans le rythme ni la date : le 31 reste le 31, et le compte suit.
    Periodique q = AppliquerModification(p, p.rythme, d("2027-02-28"), 5, QDate());
    QCOMPARE(q.ancre, d("2027-01-31"));
    QCOMPARE(q.passees, 1);
    // The number entered counts what remains, while nbFin counts from the anchor. With one
    // occurrence passed and five to come, the rule has to end after six in all.
    QCOMPARE(q.Restantes(), 5);
    // This is what keeping the anchor protects: if 28 February had become the anchor, March would
    // fall on the 28th.
    QCOMPARE(q.Occurrence(2), d("2027-03-31"));
    // Une prochaine date changée devient la nouvelle ancre, avec k = 0.
    q = AppliquerModification(p, p.rythme, d("2027-03-05"), 0, QDate());
    QCOMPARE(q.ancre, d("2027-03-05"));
    QCOMPARE(q.passees, 0);
    // Zero remaining means that the rule no longer has a limit, so the old limit of 12 must not
    // survive the change.
    QCOMPARE(q.nbFin, 0);
    QCOMPARE(q.Prochaine(), d("2027-03-05"));
    // Un rythme changé aussi : la prochaine date montrée reste celle qui est affichée.
    q = AppliquerModification(p, {Unite::Semaine, 1}, d("2027-02-28"), 2, QDate());
    QCOMPARE(q.ancre, d("2027-02-28"));
    QCOMPARE(q.passees, 0);
    // The new weekly rule starts on the displayed date and adds seven days, giving 28 February and
    // 7 March. The count of 2 stops it there, although the limit day is years later.
    QCOMPARE(dates(CalculerDues({q}, d("2030-01-01"))), (QStringList{"2027-02-28", "2027-03-07"}));
}

// ---------------------------------------------------------------- écritures

void TestPeriodiques::moisManquesUneLigneChacun() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.categorie(2, QStringLiteral("Loyer"));
    f.transaction(QStringLiteral("2027-01-02"), kDepot, 3000, 1);
    Base b(f.chemin());
    // The sum at the end of this test calls MontantSigne, which SQLite does not have built in. SQL
    // functions belong to one connection, so they must be registered on the same one that runs the
    // query.
    EnregistrerFonctions(b);
    // Aucune table tant que rien n'est écrit.
    QCOMPARE(EtatTableAnnexe(b, TablePeriodiques()), EtatAnnexe::Absente);
    QVERIFY(LireDues(b, d("2027-12-31")).empty());
    const std::int64_t id = AjouterPeriodique(b, loyer(d("2027-01-31")));
    QCOMPARE(EtatTableAnnexe(b, TablePeriodiques()), EtatAnnexe::Conforme);

    // Trois mois sans ouvrir le programme : trois lignes, chacune à sa date.
    const auto dues = LireDues(b, d("2027-04-15"));
    // The April occurrence falls on the 30th, after the limit of 15 April, so only three are due.
    QCOMPARE(dates(dues), (QStringList{"2027-01-31", "2027-02-28", "2027-03-31"}));
    const BilanDues bilan = EnregistrerDues(b, tout(dues));
    QCOMPARE(bilan.ecrites, 3);
    QCOMPARE(passees(b, id), 3);
    const QString ligne = QStringLiteral("|Loyer « rue d'Italie »|Retrait|850.5|1|2");
    QCOMPARE(transactions(f.chemin()), (QStringList{"2027-01-02||Dépôt|3000|1|∅", "2027-01-31" + ligne,
                                                     "2027-02-28" + ligne, "2027-03-31" + ligne}));
    // Le jour même, plus rien ; le mois suivant, le 30 avril seulement.
    QVERIFY(LireDues(b, d("2027-04-15")).empty());
    // The limit is 30 May and the May occurrence falls on the 31st, so one day makes the
    // difference and April comes alone.
    QCOMPARE(dates(LireDues(b, d("2027-05-30"))), QStringList{"2027-04-30"});
    // Le résumé : 3000 − 3 × 850,5, au centime.
    Instruction somme(b, QStringLiteral("SELECT SUM(MontantSigne(TypeTransaction, MontantTransaction)) FROM Transactions"));
    QVERIFY(somme.step());
    // MontantSigne works in whole ten-thousandths, which keeps the sum exact: 3000 − 2551.5 =
    // 448.5, that is 4485000.
    QCOMPARE(somme.entier(0), std::int64_t(4485000));
}

void TestPeriodiques::decocheeSauteePourDeBon() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    Base b(f.chemin());
    const std::int64_t id = AjouterPeriodique(b, loyer(d("2027-01-01")));
    auto choix = tout(LireDues(b, d("2027-03-01")));
    QCOMPARE(choix.size(), 3u);
    // The skipped month sits between two accepted ones. The file keeps a single counter, not a
    // list of dates, so the counter has to move past all three: two lines written, one skipped,
    // NbPassees at 3.
    choix[1].cochee = false;  // février payé autrement
    const BilanDues bilan = EnregistrerDues(b, choix);
    QCOMPARE(bilan.ecrites, 2);
    QCOMPARE(bilan.sautees, 1);
    QCOMPARE(passees(b, id), 3);
    QCOMPARE(f.nbLignes(), 2);
    QVERIFY(LireDues(b, d("2027-03-31")).empty());
    // Tout décoché : rien d'écrit, mais plus jamais demandé.
    auto avril = tout(LireDues(b, d("2027-04-01")));
    QCOMPARE(avril.size(), 1u);
    avril[0].cochee = false;
    // Recording a list with nothing checked is not a no-op: it adds no transaction but still
    // advances the counter, otherwise April would be proposed again.
    QCOMPARE(EnregistrerDues(b, avril).sautees, 1);
    QCOMPARE(f.nbLignes(), 2);
    QVERIFY(LireDues(b, d("2027-04-30")).empty());
}

void TestPeriodiques::relueDansLEcriture() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    // Two connections on the same file stand for two programs working at once.
    Base moi(f.chemin()), autre(f.chemin());
    const std::int64_t id = AjouterPeriodique(moi, loyer(d("2027-01-01")));
    const auto boite = LireDues(moi, d("2027-03-15"));  // la boîte montre trois mois
    // Entre la boîte et le clic, un autre écrit janvier et février.
    QCOMPARE(EnregistrerDues(autre, tout(LireDues(autre, d("2027-02-15")))).ecrites, 2);
    // The list in hand is out of date: the counter in the file is already 2. January and February
    // are therefore reported as already passed, and only March is written. This works only because
    // the counter is read again at the time of writing.
    const BilanDues bilan = EnregistrerDues(moi, tout(boite));
    QCOMPARE(bilan.ecrites, 1);
    QCOMPARE(bilan.dejaPassees, 2);
    QCOMPARE(f.nbLignes(), 3);
    QCOMPARE(passees(moi, id), 3);
    // Le même clic rejoué (double clic, boîte restée ouverte) n'écrit rien de plus.
    QCOMPARE(EnregistrerDues(moi, tout(boite)).ecrites, 0);
    QCOMPARE(f.nbLignes(), 3);
}

void TestPeriodiques::regleChangeeEntreTemps() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    Base moi(f.chemin()), autre(f.chemin());
    const std::int64_t id = AjouterPeriodique(moi, loyer(d("2027-01-01")));
    const std::int64_t salaire = AjouterPeriodique(moi, loyer(d("2027-02-25")));
    const auto boite = LireDues(moi, d("2027-03-15"));
    // The rent gives three dates, on the first of January, February and March; the other operation
    // gives only 25 February, since its next date is 25 March.
    QCOMPARE(boite.size(), 4u);
    // Un autre déplace le loyer au 5 : les dates de la boîte ne sont plus celles de la règle.
    Periodique p = LirePeriodiques(autre).front();
    QCOMPARE(p.id, id);
    // The last argument is the counter as it was when the rule was read. It is still 0 in the
    // file, so the change is accepted.
    ModifierPeriodique(autre, AppliquerModification(p, p.rythme, d("2027-01-05"), 0, QDate()), 0);
    const BilanDues bilan = EnregistrerDues(moi, tout(boite));
    QCOMPARE(bilan.ecartees, 3);
    QCOMPARE(bilan.ecrites, 1);  // l'autre opération, elle, est écrite
    // The old dates are set aside without advancing the counter, so the occurrences of the moved
    // rule are all still to be proposed.
    QCOMPARE(passees(moi, id), 0);
    QCOMPARE(passees(moi, salaire), 1);
    // Supprimée entre-temps : écartée aussi.
    const auto ensuite = LireDues(moi, d("2027-03-15"));
    SupprimerPeriodique(autre, id);
    QCOMPARE(EnregistrerDues(moi, tout(ensuite)).ecartees, 3);
    QCOMPARE(f.nbLignes(), 1);
}

void TestPeriodiques::compteDisparu() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(3, QStringLiteral("Épargne"));
    Base b(f.chemin());
    Periodique epargne = loyer(d("2027-01-01"));
    epargne.idCompte = 3;
    epargne.idCategorie = 9;  // catégorie qui n'existe pas : écrite sans catégorie
    AjouterPeriodique(b, epargne);
    const std::int64_t sansCompte = AjouterPeriodique(b, loyer(d("2027-01-01")));
    f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 1"));
    const auto dues = LireDues(b, d("2027-01-31"));
    // The list of dues does not check that the account exists, so both operations appear. The
    // check is made when recording.
    QCOMPARE(dues.size(), 2u);
    try {
        EnregistrerDues(b, tout(dues));
        // Reached only if no exception was thrown; QFAIL then records the failure and leaves the
        // test.
        QFAIL("un compte disparu doit tout arrêter");
    } catch (const Refus &r) {
        QVERIFY2(r.phrase().contains(QStringLiteral("n'existe plus (id 1)")), qPrintable(r.phrase()));
    }
    // Rien d'écrit, rien d'avancé, pas même l'opération du compte qui existe.
    QCOMPARE(f.nbLignes(), 0);
    // The operation on account 3 could have been written, but the batch succeeds or fails as a
    // whole. After the refusal both occurrences are still due.
    QCOMPARE(LireDues(b, d("2027-01-31")).size(), 2u);
    // Décochée, l'opération au compte disparu ne gêne plus.
    auto choix = tout(dues);
    // Only the operation whose account still exists stays checked. An unchecked occurrence writes
    // no transaction, so its missing account no longer matters.
    for (Choix &c : choix) c.cochee = c.due.id != sansCompte;
    QCOMPARE(EnregistrerDues(b, choix).ecrites, 1);
    QCOMPARE(transactions(f.chemin()), QStringList{"2027-01-01|Loyer « rue d'Italie »|Retrait|850.5|3|∅"});
}

void TestPeriodiques::modificationConcurrente() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    Base moi(f.chemin()), autre(f.chemin());
    AjouterPeriodique(moi, loyer(d("2027-01-01")));
    const Periodique lue = LirePeriodiques(moi).front();  // l'éditeur s'ouvre
    EnregistrerDues(autre, tout(LireDues(autre, d("2027-02-01"))));
    // This copy still carries a counter of 0, while the other connection has just moved the file
    // to 2. ModifierPeriodique compares the counter passed as its last argument with the stored
    // one and refuses when they differ.
    Periodique changee = lue;
    changee.montant = 900;
    try {
        ModifierPeriodique(moi, changee, lue.passees);
        QFAIL("une règle relue différente ne doit pas être réécrite");
    } catch (const Refus &r) {
        QVERIFY(r.phrase().contains(QStringLiteral("entre-temps")));
    }
    // Sinon, la réécriture aurait remis le compte à 0 : janvier et février proposés deux fois.
    QVERIFY(LireDues(moi, d("2027-02-01")).empty());
    QCOMPARE(LirePeriodiques(moi).front().montant, 850.5);
    // Une règle invalide n'est jamais écrite.
    Periodique mauvaise = lue;
    // A rhythm of zero months would never move forward from its anchor, so the rule is refused
    // instead of being stored.
    mauvaise.rythme.n = 0;
    QVERIFY_THROWS_EXCEPTION(Refus, AjouterPeriodique(moi, mauvaise));
}

void TestPeriodiques::tableEtrangere() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    // The table has the expected name but other columns. Reading, listing dues and adding must all
    // refuse it, not treat it as empty or write into it.
    f.sql(QStringLiteral("CREATE TABLE kesmar_periodiques (a, b)"));
    Base b(f.chemin());
    QVERIFY_THROWS_EXCEPTION(Refus, LirePeriodiques(b));
    QVERIFY_THROWS_EXCEPTION(Refus, LireDues(b, d("2027-01-01")));
    QVERIFY_THROWS_EXCEPTION(Refus, AjouterPeriodique(b, loyer(d("2027-01-01"))));
    // Une ligne illisible d'une table conforme faite par d'autres moyens n'est jamais due.
    FichierTest g;
    Base c(g.chemin());
    c.executer(TablePeriodiques().creation);
    // The table's own constraints accept both rows: the first has a date that does not exist, the
    // second a type that is not recognised. Validity is therefore decided on reading, row by row.
    c.executer(QStringLiteral("INSERT INTO kesmar_periodiques (idCompte, TypeTransaction, MontantTransaction, "
                              "DetailsTransaction, UniteRythme, NbUnites, DateAncre) VALUES "
                              "(1, 'Dépôt', 1, '', 'mois', 1, '2027-02-30'), (1, 'Virement', 1, '', 'mois', 1, '2027-02-01')"));
    const auto liste = LirePeriodiques(c);
    QCOMPARE(liste.size(), 2u);
    // Invalid rows stay in the list with valide at false, so they can still be shown; they simply
    // produce no occurrence.
    QVERIFY(!liste[0].valide && !liste[1].valide);
    QVERIFY(LireDues(c, d("2030-01-01")).empty());
}

void TestPeriodiques::lectureSansTable() {
    FichierTest f;
    // Un fichier en lecture seule reste lisible : la lecture ne crée rien.
    QFile::setPermissions(f.chemin(), QFileDevice::ReadOwner);
    // The connection is opened after write permission is removed, so opening, reading and checking
    // the table state must all work without writing to the file.
    Base b(f.chemin());
    QVERIFY(LirePeriodiques(b).empty());
    QVERIFY(LireDues(b, d("2030-01-01")).empty());
    QCOMPARE(EtatTableAnnexe(b, TablePeriodiques()), EtatAnnexe::Absente);
    QFile::setPermissions(f.chemin(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// ---------------------------------------------------------------- l'outil

// Une table aux bonnes colonnes mais sans contraintes, remplie par d'autres moyens : chaque valeur
// est lue comme le ferait un texte (un blob de mêmes octets aussi), et une ligne qui ne se lit pas
// n'est jamais due. La liste de la fenêtre et le contrôle du démarrage disent la même chose.
void TestPeriodiques::lignesFaitesAilleurs_data() {
    // The eight values follow the end of the INSERT's column list in the test below: type, amount,
    // unit, number, anchor, passed, last date, count. Changing the order in one place means
    // changing it in the other.
    QTest::addColumn<QString>("valeurs");  // TypeTransaction … NbFin
    QTest::addColumn<QStringList>("dues");
    // What a monthly rule from 31 January owes by 15 March, the limit used in the test: the third
    // date, 31 March, is already too late.
    const QStringList fin31 = {"2027-01-31", "2027-02-28"};
    QTest::newRow("normale") << "'Dépôt', 10, 'mois', 1, '2027-01-31', 0, NULL, NULL" << fin31;
    QTest::newRow("type en blob") << "CAST('Retrait' AS BLOB), 10, 'mois', 1, '2027-01-31', 0, NULL, NULL" << fin31;
    // This type looks like the normal one and differs only in how its accents are encoded. An
    // editor that normalised the text of this file would make the two rows identical and the test
    // would fail.
    QTest::newRow("type décomposé") << "'Dépôt', 10, 'mois', 1, '2027-01-31', 0, NULL, NULL" << QStringList();
    QTest::newRow("type en nombre") << "1, 10, 'mois', 1, '2027-01-31', 0, NULL, NULL" << QStringList();
    // 9e999 is too large for a double, and SQLite stores it as infinity.
    QTest::newRow("montant infini") << "'Dépôt', 9e999, 'mois', 1, '2027-01-31', 0, NULL, NULL" << QStringList();
    // An amount stored as text does not stop the row from being due. Only the dates are compared
    // here, not the amount that is read.
    QTest::newRow("montant en texte") << "'Dépôt', '12,5', 'mois', 1, '2027-01-31', 0, NULL, NULL" << fin31;
    QTest::newRow("unité en majuscule") << "'Dépôt', 10, 'Mois', 1, '2027-01-31', 0, NULL, NULL" << QStringList();
    // Three weeks are 21 days: 31 January, 21 February, 14 March, the last one just inside the
    // limit.
    QTest::newRow("unité en blob") << "'Dépôt', 10, CAST('semaine' AS BLOB), 3, '2027-01-31', 0, NULL, NULL"
                                   << QStringList{"2027-01-31", "2027-02-21", "2027-03-14"};
    // The text '2' is read as the number two, so the second occurrence is 31 March, beyond the
    // limit. A fallback to 1 would have added 28 February.
    QTest::newRow("rythme en texte") << "'Dépôt', 10, 'mois', '2', '2027-01-31', 0, NULL, NULL" << QStringList{"2027-01-31"};
    QTest::newRow("rythme nul") << "'Dépôt', 10, 'mois', 0, '2027-01-31', 0, NULL, NULL" << QStringList();
    QTest::newRow("date en blob") << "'Dépôt', 10, 'mois', 1, CAST('2027-01-31' AS BLOB), 0, NULL, NULL" << fin31;
    // The date must be written exactly as yyyy-MM-dd. The rows below refuse a trailing space, a
    // plain number and full-width digits for the same reason, even where a person could guess the
    // date.
    QTest::newRow("mois à un chiffre") << "'Dépôt', 10, 'mois', 1, '2027-1-31', 0, NULL, NULL" << QStringList();
    QTest::newRow("31 avril") << "'Dépôt', 10, 'mois', 1, '2027-04-31', 0, NULL, NULL" << QStringList();
    QTest::newRow("an zéro") << "'Dépôt', 10, 'mois', 1, '0000-01-31', 0, NULL, NULL" << QStringList();
    QTest::newRow("date et espace") << "'Dépôt', 10, 'mois', 1, '2027-01-31 ', 0, NULL, NULL" << QStringList();
    QTest::newRow("date en nombre") << "'Dépôt', 10, 'mois', 1, 20270131, 0, NULL, NULL" << QStringList();
    QTest::newRow("chiffres pleine chasse") << "'Dépôt', 10, 'mois', 1, '２０２７-01-31', 0, NULL, NULL" << QStringList();
    QTest::newRow("passées négatives") << "'Dépôt', 10, 'mois', 1, '2027-01-31', -1, NULL, NULL" << QStringList();
    // Empty text is not NULL. It does not mean "no last date": it makes the whole row invalid, so
    // a damaged end date cannot turn into a rule without end.
    QTest::newRow("fin vide") << "'Dépôt', 10, 'mois', 1, '2027-01-31', 0, '', NULL" << QStringList();
    QTest::newRow("fin en nombre") << "'Dépôt', 10, 'mois', 1, '2027-01-31', 0, 5, NULL" << QStringList();
    QTest::newRow("fin en blob") << "'Dépôt', 10, 'mois', 1, '2027-01-31', 0, CAST('2027-02-01' AS BLOB), NULL"
                                 << QStringList{"2027-01-31"};
    QTest::newRow("une seule fois") << "'Dépôt', 10, 'mois', 1, '2027-01-31', 0, NULL, 1" << QStringList{"2027-01-31"};
    // The counter starts the series at k = 1, so 31 January is not proposed and 28 February is
    // still computed from the anchor.
    QTest::newRow("une passée") << "'Dépôt', 10, 'mois', 1, '2027-01-31', 1, NULL, NULL" << QStringList{"2027-02-28"};
}

void TestPeriodiques::lignesFaitesAilleurs() {
    QFETCH(QString, valeurs);
    QFETCH(QStringList, dues);
    FichierTest f;
    Base b(f.chemin());
    // The columns are declared without types, so SQLite keeps each value in the form inserted: a
    // blob stays a blob and '2' stays text. With typed columns some of these cases would be
    // converted before being read.
    b.executer(QStringLiteral("CREATE TABLE kesmar_periodiques (idPeriodique INTEGER PRIMARY KEY, idCompte, "
                              "idCategorie, TypeTransaction, MontantTransaction, DetailsTransaction, UniteRythme, "
                              "NbUnites, DateAncre, NbPassees, DateFin, NbFin)"));
    QCOMPARE(EtatTableAnnexe(b, TablePeriodiques()), EtatAnnexe::Conforme);
    // Deux fois la même ligne : chacune donne ses occurrences, dans l'ordre des lignes.
    for (int i = 0; i < 2; ++i)
        b.executer(QStringLiteral("INSERT INTO kesmar_periodiques (idCompte, idCategorie, DetailsTransaction, "
                                  "TypeTransaction, MontantTransaction, UniteRythme, NbUnites, DateAncre, NbPassees, "
                                  "DateFin, NbFin) VALUES (1, NULL, 'x', %1)")
                       .arg(valeurs));
    const QDate jusqua = d("2027-03-15");
    // Dues come grouped by operation, not sorted by date over the whole list: the second row's 31
    // January follows the first row's 28 February.
    QCOMPARE(dates(LireDues(b, jusqua)), dues + dues);
    const std::vector<Periodique> liste = LirePeriodiques(b);
    QCOMPARE(liste.size(), 2u);
    // Two routes must agree: the dues read straight from the file, and those computed from the
    // list of rules.
    QCOMPARE(dates(CalculerDues(liste, jusqua)), dues + dues);
    QCOMPARE(liste[0].valide, !dues.isEmpty());
    // Le type lu est gardé tel quel pour la fenêtre, reconnu ou non.
    QVERIFY(!liste[0].typeTransaction.isEmpty());
}

void TestPeriodiques::outil() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.categorie(2, QStringLiteral("Loyer"));
    {
        // The inner block ends the life of this connection before the tool is started on the same
        // file.
        Base b(f.chemin());
        AjouterPeriodique(b, loyer(d("2027-01-31")));
        Periodique salaire = loyer(d("2027-02-25"));
        salaire.typeTransaction = kDepot;
        salaire.montant = 2500;
        salaire.details = QStringLiteral("Salaire");
        salaire.idCategorie = 0;
        AjouterPeriodique(b, salaire);
    }
    Sortie s = lancer({QStringLiteral("periodiques"), f.chemin(), QStringLiteral("--jusqua"), QStringLiteral("2027-03-01")});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(QStringLiteral("tous les mois, le 31")), qPrintable(s.out));
    // Colonnes lues par machine : point décimal, sans groupes, même sous une locale française.
    QVERIFY2(s.out.contains(QStringLiteral("\t-850.5\t")), qPrintable(s.out));
    QVERIFY(s.out.contains(QStringLiteral("\t+2500\t")));
    QVERIFY(s.out.contains(QStringLiteral("3 occurrences dues")));
    // Les dues dans l'ordre des dates, toutes opérations mêlées.
    const qsizetype salaireDu = s.out.indexOf(QStringLiteral("2027-02-25\tSalaire"));
    const qsizetype loyerDu = s.out.indexOf(QStringLiteral("2027-02-28\tLoyer"));
    QVERIFY2(salaireDu > 0 && loyerDu > salaireDu, qPrintable(s.out));
    QCOMPARE(f.nbLignes(), 0);  // la liste n'écrit rien

    s = lancer({QStringLiteral("periodiques"), f.chemin(), QStringLiteral("--enregistrer"), QStringLiteral("--jusqua"),
                QStringLiteral("2027-03-01")});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(QStringLiteral("3 transactions enregistrées")), qPrintable(s.out));
    QCOMPARE(f.nbLignes(), 3);
    // Relancé par une minuterie : rien de plus.
    s = lancer({QStringLiteral("periodiques"), f.chemin(), QStringLiteral("--enregistrer"), QStringLiteral("--jusqua"),
                QStringLiteral("2027-03-01")});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(QStringLiteral("Aucune occurrence due")), qPrintable(s.out));
    QCOMPARE(f.nbLignes(), 3);
    // Une règle quotidienne oubliée depuis plus de mille jours : tout est rattrapé, une fois.
    {
        Base b(f.chemin());
        Periodique cafe = loyer(d("2024-01-01"), {Unite::Jour, 1});
        cafe.details = QStringLiteral("Café");
        AjouterPeriodique(b, cafe);
    }
    s = lancer({QStringLiteral("periodiques"), f.chemin(), QStringLiteral("--enregistrer"), QStringLiteral("--jusqua"),
                QStringLiteral("2027-03-01")});
    QCOMPARE(s.code, 0);
    // Both end days count, hence the + 1: 1155 days apart gives 1156 occurrences.
    const int jours = int(d("2024-01-01").daysTo(d("2027-03-01"))) + 1;
    // Guards the meaning of the case: it is useful only while the number of days exceeds
    // kDuesMaxParOperation. If that constant goes past 1155, the starting date must move further
    // back.
    QVERIFY(jours > kDuesMaxParOperation);
    QVERIFY2(s.out.contains(QStringLiteral("%1 transactions enregistrées").arg(jours)), qPrintable(s.out));
    QCOMPARE(f.nbLignes(), 3 + jours);
    // Aide en français.
    s = lancer({QStringLiteral("periodiques"), QStringLiteral("--help")});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.startsWith(QStringLiteral("Usage : kesmar-base periodiques FICHIER [--jusqua AAAA-MM-JJ]\n")),
             qPrintable(s.out));
    QVERIFY(s.out.contains(QStringLiteral("Usage : kesmar-base periodiques FICHIER --enregistrer [--jusqua AAAA-MM-JJ]")));
    QCOMPARE(f.nbLignes(), 3 + jours);
}

void TestPeriodiques::outilRefus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Errors in the command line give code 2 and a message on the error output. That is distinct
    // from code 1, returned when the command is correct but the file is in use.
    QTest::newRow("date mal écrite") << QStringList{"--enregistrer", "--jusqua", "2027-02-30"} << 2
                                     << "n'est pas une date";
    QTest::newRow("jusqua sans date") << QStringList{"--enregistrer", "--jusqua"} << 2 << "Usage";
    QTest::newRow("option inconnue") << QStringList{"--tout"} << 2 << "Usage";
}

void TestPeriodiques::outilRefus() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    FichierTest f;
    const Sortie s = lancer(QStringList{QStringLiteral("periodiques"), f.chemin()} + arguments);
    QCOMPARE(s.code, code);
    QVERIFY2(s.err.contains(message), qPrintable(s.err));
    QCOMPARE(f.nbLignes(), 0);
}

void TestPeriodiques::outilPendantQueKesmarLOuvre() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    {
        Base b(f.chemin());
        AjouterPeriodique(b, loyer(d("2027-01-31")));
    }
    const QStringList ecrire{QStringLiteral("periodiques"), f.chemin(), QStringLiteral("--enregistrer"),
                             QStringLiteral("--jusqua"), QStringLiteral("2027-03-01")};
    {
        // The lock lasts as long as this object. Leaving the block releases it, which is why the
        // same command succeeds just after.
        VerrouRegistre programme(f.chemin());
        QCOMPARE(programme.Prendre(), VerrouRegistre::Etat::Pris);
        // Le programme les proposera lui-même : l'outil n'écrit rien.
        const Sortie s = lancer(ecrire);
        QCOMPARE(s.code, 1);
        // The message quotes the file's name, so this comparison also relies on FichierTest naming
        // its file Transactions.db.
        QCOMPARE(s.err.trimmed(), QStringLiteral("« Transactions.db » est ouvert dans kesmar ; rien n'a été écrit."));
        QCOMPARE(f.nbLignes(), 0);
        // La liste, elle, se lit.
        QCOMPARE(lancer({QStringLiteral("periodiques"), f.chemin()}).code, 0);
    }
    QCOMPARE(lancer(ecrire).code, 0);
    // By 1 March the rule owes 31 January and 28 February. Both are written now, so the earlier
    // refusal did not advance the counter.
    QCOMPARE(f.nbLignes(), 2);
}

void TestPeriodiques::comptesEtCategoriesSuivent() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(3, QStringLiteral("Compte joint"));
    f.categorie(2, QStringLiteral("Loyer"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    AjouterPeriodique(bd.base(), loyer(d("2027-01-31")));
    // Un compte ou une catégorie qu'une opération nomme est « utilisé » : pas de suppression simple.
    const Usage u = UsageEntree(bd, GenreEntree::Compte, Valeur(std::int64_t(1)));
    QVERIFY(u.utilisee());
    // There are no transactions in this file: the only thing holding account 1 is the periodic
    // operation, and it is enough to block a simple deletion.
    QCOMPARE(u.annexes.size(), 1u);
    QCOMPARE(u.annexes[0].table, QStringLiteral("kesmar_periodiques"));
    QVERIFY(UsageEntree(bd, GenreEntree::Categorie, Valeur(std::int64_t(2))).utilisee());
    QVERIFY_THROWS_EXCEPTION(std::exception, SupprimerEntree(bd, GenreEntree::Compte, 1));
    // Supprimés en déplaçant : l'opération suit, vers l'autre compte et sans catégorie.
    SupprimerEnDeplacant(bd, GenreEntree::Compte, 1, 3);
    // Without a destination, the category is removed from the operation instead of replaced. It
    // then reads as 0, the value that means "no category".
    SupprimerEnDeplacant(bd, GenreEntree::Categorie, 2, std::nullopt);
    const Periodique p = LirePeriodiques(bd.base()).front();
    QCOMPARE(p.idCompte, 3);
    QCOMPARE(p.idCategorie, 0);
    QVERIFY(p.valide);
    std::vector<Choix> c;
    for (const Due &x : LireDues(bd.base(), d("2027-01-31"))) c.push_back({x, true});
    // The moved operation must still work, not just be stored correctly: its occurrence is written
    // on account 3, with no category.
    QCOMPARE(EnregistrerDues(bd.base(), c).ecrites, 1);
    QCOMPARE(transactions(f.chemin()), QStringList{"2027-01-31|Loyer « rue d'Italie »|Retrait|850.5|3|∅"});
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPeriodiques)
#include "tst_periodiques.moc"
