// SPDX-License-Identifier: GPL-3.0-or-later
// kesmar-base regles : lister, ajouter (refus en français), supprimer, appliquer et son aperçu.
#include "aide_outil.h"
#include "aide_tests.h"
#include "apprentissage.h"
#include "modBD.h"
#include "reglesCategories.h"

#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// One text per transaction: the category id, or "NULL" when there is none.
QStringList categories(const QString &chemin) { return CategoriesDesTransactions(chemin); }

}  // namespace

// Drives the rule commands and the checks on learned categories through the command line, then
// reads the file back to see what was really written. Data goes in two ways: through ModBD, as the
// program itself writes and learns, or through FichierTest, which stands for another program that
// writes without teaching anything. The learned categories can thus be absent, late, wrong or
// current, and the tests depend on that difference.
class TestOutilRegles : public QObject {
    Q_OBJECT
private slots:
    void ajouterListerSupprimer();
    void refus_data();
    void refus();
    void appliquer();
    void verifierLesCategoriesApprises();
    void reparerLesFaitQuandAbsentes_data();
    void reparerLesFaitQuandAbsentes();
};

// Follows two rules from an empty list to a deletion, each command reopening the same file, so
// every step depends on those before it.
void TestOutilRegles::ajouterListerSupprimer() {
    FichierTest f;
    f.categorie(1, QStringLiteral("Épicerie"));
    f.categorie(2, QStringLiteral("Énergie"));
    QCOMPARE(lancer({"regles", f.chemin()}).out, QStringLiteral("Aucune règle de catégorie.\n"));
    // On success the command prints only the new rule's id, which a script can pass on to
    // supprimer.
    QCOMPARE(lancer({"regles", "ajouter", f.chemin(), "--contient", "EDF", "--categorie", "2"}).out, QStringLiteral("1\n"));
    // The doubled backslash is C++ escaping: the command receives ^CB\s+IGA. This rule fills all
    // the optional fields, while the first leaves them empty.
    const Sortie s = lancer({"regles", "ajouter", f.chemin(), "--motif", "^CB\\s+IGA", "--categorie", "1", "--type",
                             "Retrait", "--min", "10", "--max", "150.5"});
    QCOMPARE(s.code, 0);
    // The category is given by id but listed by name, and the bounds are shown with two decimals
    // (10 becomes 10.00, 150.5 becomes 150.50). Unset fields stay as empty columns, so the tabs
    // still line up.
    QCOMPARE(lancer({"regles", f.chemin()}).out,
             QStringLiteral("n°\tid\tcondition\ttexte\ttype\tmin\tmax\tcatégorie\n"
                            "1\t1\tcontient\tEDF\t\t\t\tÉnergie\n"
                            "2\t2\tmotif\t^CB\\s+IGA\tRetrait\t10.00\t150.50\tÉpicerie\n"));
    QCOMPARE(lancer({"regles", "supprimer", f.chemin(), "1"}).code, 0);
    // Two line ends: the header and the one rule left.
    QCOMPARE(lancer({"regles", f.chemin()}).out.count(u'\n'), 2);
    // L'aide de la commande.
    QVERIFY(lancer({"regles", "--help"}).out.contains(QStringLiteral("regles appliquer FICHIER [--apercu]")));
}

// Code 1 is for a request the file or the pattern makes impossible, code 2 for a missing or
// unreadable argument.
void TestOutilRegles::refus_data() {
    QTest::addColumn<QStringList>("args");  // FICHIER remplacé par le fichier du test
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("debut");
    // The parenthesis is never closed, so the pattern can't compile as a regular expression.
    QTest::newRow("motif invalide") << QStringList{"regles", "ajouter", "FICHIER", "--motif", "(CB", "--categorie", "1"} << 1
                                    << "Le motif « (CB » n'est pas une expression régulière valide";
    QTest::newRow("catégorie absente") << QStringList{"regles", "ajouter", "FICHIER", "--contient", "x", "--categorie", "9"}
                                       << 1 << "Aucune catégorie n'a l'id 9";
    QTest::newRow("sans texte") << QStringList{"regles", "ajouter", "FICHIER", "--categorie", "1"} << 2 << "Donnez le texte";
    QTest::newRow("montant illisible") << QStringList{"regles", "ajouter", "FICHIER", "--contient", "x", "--categorie", "1",
                                                      "--min", "dix"}
                                       << 2 << "« dix » n'est pas un montant";
    QTest::newRow("règle absente") << QStringList{"regles", "supprimer", "FICHIER", "7"} << 1
                                   << "Aucune règle de catégorie n'a l'id 7";
}

// Starts from a file with one category and no rule, so that id 1 is valid and a refusal comes only
// from the argument under test.
void TestOutilRegles::refus() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, debut);
    FichierTest f;
    f.categorie(1, QStringLiteral("Épicerie"));
    args.replaceInStrings(QStringLiteral("FICHIER"), f.chemin());
    const Sortie s = lancer(args);
    QCOMPARE(s.code, code);
    // Only the start is compared, which leaves the end of the message free, for instance the
    // detail on an invalid pattern.
    QVERIFY2(s.err.startsWith(debut), qPrintable(s.err));
    // Opened once the command has ended: a refused rule must not have been recorded, even in part.
    Base b(f.chemin());
    QVERIFY(LireReglesCategories(b).empty());
}

void TestOutilRegles::appliquer() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.categorie(1, QStringLiteral("Épicerie"));
    f.categorie(2, QStringLiteral("Énergie"));
    // Three cases in order: matching without a category (0 means none), matching but already
    // classed in 1, and not matching. Only the first may change.
    f.transaction(QStringLiteral("2026-01-02"), kRetrait, 60, 1, 0, QStringLiteral("PRLV SEPA EDF"));
    f.transaction(QStringLiteral("2026-01-03"), kRetrait, 60, 1, 1, QStringLiteral("PRLV SEPA EDF"));
    f.transaction(QStringLiteral("2026-01-04"), kRetrait, 9, 1, 0, QStringLiteral("SNCF"));
    // The rule says edf and the transactions EDF: the match must ignore case.
    lancer({"regles", "ajouter", f.chemin(), "--contient", "edf", "--categorie", "2"});
    // The preview counts one transaction for rule 1, not two, since the one already classed is
    // left out. Its sentence is in the conditional because nothing is written.
    const Sortie apercu = lancer({"regles", "appliquer", f.chemin(), "--apercu"});
    QCOMPARE(apercu.out, QStringLiteral("n°\tid\ttransactions\n1\t1\t1\n"
                                        "1 transaction sans catégorie recevrait une catégorie (rien n'est écrit).\n"));
    // Read from the file, not from the output, to prove that the preview changed nothing before
    // the real run.
    QCOMPARE(categories(f.chemin()), (QStringList{"NULL", "1", "NULL"}));
    const Sortie faite = lancer({"regles", "appliquer", f.chemin()});
    QCOMPARE(faite.code, 0);
    QVERIFY(faite.out.endsWith(QStringLiteral("1 transaction sans catégorie a reçu une catégorie.\n")));
    // Only the first NULL became 2. The second row keeps its 1 although the rule matches it:
    // applying rules fills gaps and doesn't overwrite a choice.
    QCOMPARE(categories(f.chemin()), (QStringList{"2", "1", "NULL"}));
}

// Takes the learned categories through three states in turn: current, wrong, then late. Each
// repair must bring them back to current before the next change, or the following checks would mix
// two causes.
void TestOutilRegles::verifierLesCategoriesApprises() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.categorie(1, QStringLiteral("Épicerie"));
    {
        // Added through ModBD so that the program learns from it. The enclosing block closes the
        // base before the command opens the file.
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        bd.AjouterTransaction(QStringLiteral("2026-01-02"), QStringLiteral("CB CARREFOUR 02/01"), kRetrait, 20, 1, 1);
    }
    const auto verifier = [&](const QStringList &options) {
        return lancer(QStringList{"verifier"} + options + QStringList{f.chemin()});
    };
    QVERIFY(verifier({"--complet"}).out.contains(QStringLiteral("catégories apprises : à jour (recomptées ligne à ligne)")));
    // Écrites à côté du programme : le recompte le voit, --reparer les refait.
    f.sql(QStringLiteral("UPDATE kesmar_apprentissage SET Nb = Nb + 1 WHERE Genre = 0"));
    // A wrong count is a problem, so the code is 1. The row count by row done with --complet is
    // what reveals it.
    Sortie s = verifier({"--complet"});
    QCOMPARE(s.code, 1);
    QVERIFY2(s.out.contains(QStringLiteral("catégories apprises : 1 compte faux")), qPrintable(s.out));
    QVERIFY(verifier({"--reparer"}).out.contains(QStringLiteral("catégories apprises refaites (1 compte faux)")));
    QVERIFY(verifier({"--complet"}).out.contains(QStringLiteral("recomptées ligne à ligne")));
    // Un autre programme a écrit : en retard, ce n'est pas un problème ; --reparer les refait.
    f.transaction(QStringLiteral("2026-01-03"), kRetrait, 5, 1, 1, QStringLiteral("CB LIDL 03/01"));
    // Lateness is seen without --complet: no recount is needed to know that the file moved on.
    s = verifier({});
    QVERIFY2(s.out.contains(QStringLiteral("catégories apprises en retard sur le fichier")), qPrintable(s.out));
    QVERIFY(verifier({"--reparer"}).out.contains(QStringLiteral("catégories apprises refaites")));
    QVERIFY(verifier({"--complet"}).out.contains(QStringLiteral("catégories apprises : à jour (recomptées ligne à ligne)")));
}

// Both rows start with nothing learned; what differs is whether the file holds anything to learn
// from.
void TestOutilRegles::reparerLesFaitQuandAbsentes_data() {
    QTest::addColumn<int>("categorie");  // celle de la transaction écrite par un autre programme (0 : aucune)
    QTest::addColumn<QString>("dit");
    QTest::addColumn<bool>("faites");
    QTest::newRow("une transaction classée") << 1 << "catégories apprises faites" << true;
    // Category 0 leaves the transaction unclassed, so a repair has nothing to count and the state
    // stays absent.
    QTest::newRow("rien de classé") << 0 << "catégories apprises pas encore faites" << false;
}

void TestOutilRegles::reparerLesFaitQuandAbsentes() {
    QFETCH(int, categorie);
    QFETCH(QString, dit);
    QFETCH(bool, faites);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.categorie(1, QStringLiteral("Épicerie"));
    // Écrites par un autre programme : le programme n'a jamais rien appris.
    f.transaction(QStringLiteral("2026-01-02"), kRetrait, 20, 1, categorie, QStringLiteral("CB CARREFOUR 02/01"));
    const Sortie avant = lancer({"verifier", f.chemin()});
    QVERIFY2(avant.out.contains(QStringLiteral("catégories apprises pas encore faites")), qPrintable(avant.out));
    // The advice to run --reparer must appear exactly when it would help: with a classed
    // transaction, and not without one.
    QCOMPARE(avant.out.contains(QStringLiteral("--reparer FICHIER » les fait")), faites);
    const Sortie s = lancer({"verifier", "--reparer", f.chemin()});
    // Absent learned categories aren't an error, so the code is 0 whether or not the repair had
    // something to do.
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(dit), qPrintable(s.out));
    Base b(f.chemin());
    // Read straight from the file, so that the command's sentence is checked against what it
    // really left there.
    QCOMPARE(LireEtatApprentissage(b), faites ? EtatApprentissage::Courant : EtatApprentissage::Absent);
    // A full recount must agree with what was just made. The cast is there because QCOMPARE wants
    // the same type on both sides.
    if (faites) QCOMPARE(EcartsApprentissage(b), std::int64_t(0));
}

QTEST_GUILESS_MAIN(TestOutilRegles)
#include "tst_outil_regles.moc"
