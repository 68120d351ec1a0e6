// SPDX-License-Identifier: GPL-3.0-or-later
// L'outil et le rapprochement : « kesmar-base rapprochement » et ce que « verifier » en dit
// (coches sans transaction, rapprochements qui ne font plus leur solde).
#include "aide_outil.h"
#include "aide_tests.h"
#include "rapprochement.h"

#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Compte 1 : deux rapprochements (87,60 au 2024-01-31 ; 87,70 au 2024-02-29), une ligne pointée
// en attente (0,20) et une ligne ni pointée ni rapprochée. Compte 2 : rien.
void preparer(const FichierTest &f) {
    // Fixed account ids, which the tests then name with --compte. Account 2 gets no transaction,
    // so it serves the case with nothing to show.
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    // The trailing numbers are the IndexTransaction values that the calls and SQL below rely on,
    // so a row added above would shift them all. The amounts give the expected balances: 100 −
    // 12.4 = 87.60, then + 0.1 = 87.70.
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1);      // 1
    f.transaction(QStringLiteral("2024-01-10"), kRetrait, 12.4, 1);   // 2
    f.transaction(QStringLiteral("2024-02-03"), kDepot, 0.1, 1);      // 3
    f.transaction(QStringLiteral("2024-02-04"), kDepot, 0.2, 1);      // 4
    f.transaction(QStringLiteral("2024-02-05"), kRetrait, 3, 1);      // 5
    ModBD bd(f.chemin());
    // QVERIFY in a helper records the failure against the running test, but returns only from this
    // helper.
    QVERIFY(bd.OuvrirBase());
    // Reconciles account 1 up to the given date by ticking the listed ids and then closing. An id
    // absent from the listed lines is skipped without a message, and the balance closed would then
    // differ from the one the tests expect.
    const auto rapprocher = [&](const QList<int> &cles, const QString &date) {
        Pointage p(LirePointage(bd.base(), 1));
        p.fixerDate(date);
        for (std::size_t k = 0; k < p.nbListees(); ++k)
            if (cles.contains(p.ligne(k).indexTransaction)) p.pointer(k, true);
        // The ticked balance is itself given as the statement balance, so the reconciliation
        // balances by construction, whatever ids were chosen. The dereference needs soldePointe()
        // to hold a value.
        TerminerRapprochement(bd.base(), 1, date, *p.soldePointe(), p.soldeDepart(), p.lignes(), p.nbListees());
    };
    // Order matters: the second reconciliation starts from the 87.60 closed by the first and adds
    // only the 0.1 of row 3 to reach 87.70.
    rapprocher({1, 2}, QStringLiteral("2024-01-31"));
    rapprocher({3}, QStringLiteral("2024-02-29"));
    // Row 4 is ticked after both reconciliations and belongs to neither, which leaves it pending
    // with its 0,20. Row 5 is left alone, so it must not show up in that count.
    TransactionBD tr(bd.base());
    PointerTransactions(bd.base(), {4});
    tr.valider();
    // L'heure du rapprochement, fixée pour comparer la sortie.
    f.sql(QStringLiteral("UPDATE kesmar_rapprochement SET FaitLe = '2024-03-01 10:00:00'"));
}

// Le changement fait au fichier après les rapprochements.
void changer(const FichierTest &f, const QString &changement) {
    // An empty string matches no branch and leaves the file as preparer made it. A misspelt name
    // would do the same without a word, so the names here and in the data rows must stay
    // identical.
    if (changement == QLatin1String("par le programme")) {
        // Le dialogue de modification, après « Oui » : la ligne et la marque, en une écriture.
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        // Raising the withdrawal from 12.4 to 13.4 brings the first reconciliation to 100 − 13.4 =
        // 86.60, against the 87.60 recorded.
        bd.MettreAJourTransaction(2, QStringLiteral("2024-01-10"), QString(), Valeur(kRetrait), 13.4, 1, Valeur());
    } else if (changement == QLatin1String("par un autre programme")) {
        // Same amount as the branch above, but by plain SQL: the row changes and no mark is left,
        // so the report can't say that a transaction was modified.
        f.sql(QStringLiteral("UPDATE Transactions SET MontantTransaction = 13.4 WHERE IndexTransaction = 2"));
    } else if (changement == QLatin1String("coches orphelines")) {
        // Only the transactions go; their ticks remain. Row 3 counted in the second
        // reconciliation, which falls from 87.70 to 87.60, while row 4 was merely ticked and
        // changes no reconciled balance.
        f.sql(QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction IN (3, 4)"));
    } else if (changement == QStringLiteral("table étrangère")) {
        // The table keeps the expected name but has other columns. The comparison above uses
        // QStringLiteral because QLatin1String would read the UTF-8 bytes of an accented letter as
        // separate characters.
        f.sql(QStringLiteral("DROP TABLE kesmar_pointage; CREATE TABLE kesmar_pointage (a, b, c)"));
    }
}

}  // namespace

// Runs the real command on a small prepared file and checks its exit code and text. Qt Test calls
// a function once for each row of its _data twin, and the tests that need a file prepare a new
// one, so no row sees the changes of another. The usual path is preparer, then changer, then
// lancer, then the comparisons.
class TestOutilRapprochement : public QObject {
    Q_OBJECT
private slots:
    void verifier_data();
    void verifier();
    void rapprochement_data();
    void rapprochement();
    void refus_data();
    void refus();
    void aide();
};

// Rows pair a change with the exit code and the report lines it must produce. Code 1 goes with a
// problem found in the file, 0 with a file that has none.
void TestOutilRapprochement::verifier_data() {
    QTest::addColumn<QString>("changement");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lignes");  // chacune présente dans le rapport
    QTest::newRow("tout équilibré") << "" << 0
                                    << QStringList{"  rapprochements : 2 rapprochements, tous équilibrés", "Aucun problème."};
    QTest::newRow("ligne rapprochée modifiée par le programme")
        << "par le programme" << 1
        << QStringList{"  rapprochements qui ne sont plus équilibrés :",
                       "    compte 1, relevé du 2024-01-31 : plus équilibré : une de ses transactions a été modifiée "
                       "depuis ; ses transactions font un solde de 86,60\u00a0$ au lieu de 87,60\u00a0$"};
    // Sans marque : la somme seule le montre. Le second repart du solde du premier : il reste juste.
    QTest::newRow("ligne rapprochée modifiée par un autre programme")
        << "par un autre programme" << 1
        << QStringList{"    compte 1, relevé du 2024-01-31 : plus équilibré : ses transactions font un solde de 86,60\u00a0$ au "
                       "lieu de 87,60\u00a0$"};
    // La ligne 3 (rapprochée) et la 4 (pointée) effacées par un autre programme : leurs coches restent.
    QTest::newRow("coches sans transaction")
        << "coches orphelines" << 1
        << QStringList{"  coche de rapprochement dont la transaction n'existe plus : 2 transactions (IndexTransaction 3, 4)",
                       "    compte 1, relevé du 2024-02-29 : plus équilibré : ses transactions font un solde de 87,60\u00a0$ au "
                       "lieu de 87,70\u00a0$"};
    // The expected line stops after the colon because the check looks for a substring, which
    // leaves the rest of the sentence free. A foreign table is mentioned but isn't a problem,
    // hence code 0.
    QTest::newRow("table d'un autre programme")
        << "table étrangère" << 0 << QStringList{"  rapprochement : ", "Aucun problème."};
}

// The helpers' ModBD objects are destroyed when they return, so the command opens the file after
// those writes are finished.
void TestOutilRapprochement::verifier() {
    QFETCH(QString, changement);
    QFETCH(int, code);
    QFETCH(QStringList, lignes);
    FichierTest f;
    preparer(f);
    changer(f, changement);
    const Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    QVERIFY2(s.code == code, qPrintable(s.out + s.err));
    for (const QString &l : lignes) QVERIFY2(s.out.contains(l), qPrintable(s.out));
    // When problems are found, the error output must say so too, besides the report on the
    // standard output.
    if (code != 0) QVERIFY2(s.err.contains(QStringLiteral("problème")), qPrintable(s.err));
}

// Here the whole output is compared, so tabs, line ends and non-breaking spaces all count. Amounts
// in the table use a point (87.60), those in sentences a comma and the currency sign (86,60 $).
void TestOutilRapprochement::rapprochement_data() {
    QTest::addColumn<QString>("changement");
    QTest::addColumn<int>("compte");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("deux rapprochements, une ligne en attente")
        << "" << 1
        << "Compte 1 « Chèques »\n"
           "date du relevé\tsolde du relevé\tfait le\tétat\n"
           "2024-01-31\t87.60\t2024-03-01 10:00:00\téquilibré\n"
           "2024-02-29\t87.70\t2024-03-01 10:00:00\téquilibré\n"
           "Pointées, pas encore rapprochées : 1 transaction, somme 0,20\u00a0$\n";
    QTest::newRow("ligne rapprochée modifiée")
        << "par le programme" << 1
        << "Compte 1 « Chèques »\n"
           "date du relevé\tsolde du relevé\tfait le\tétat\n"
           "2024-01-31\t87.60\t2024-03-01 10:00:00\tplus équilibré : une de ses transactions a été modifiée depuis ; "
           "ses transactions font un solde de 86,60\u00a0$ au lieu de 87,60\u00a0$\n"
           "2024-02-29\t87.70\t2024-03-01 10:00:00\téquilibré\n"
           "Pointées, pas encore rapprochées : 1 transaction, somme 0,20\u00a0$\n";
    // With no reconciliation, a sentence replaces the table and its header, but the pending line
    // is still printed, with zero in the singular.
    QTest::newRow("compte sans rapprochement")
        << "" << 2
        << "Compte 2 « Épargne »\n"
           "Aucun rapprochement.\n"
           "Pointées, pas encore rapprochées : 0 transaction, somme 0,00\u00a0$\n";
}

void TestOutilRapprochement::rapprochement() {
    QFETCH(QString, changement);
    QFETCH(int, compte);
    QFETCH(QString, attendu);
    FichierTest f;
    preparer(f);
    changer(f, changement);
    const Sortie s = lancer({QStringLiteral("rapprochement"), f.chemin(), QStringLiteral("--compte"), QString::number(compte)});
    // Checked before the code and the text, so that a failing run shows the command's own message
    // first.
    QVERIFY2(s.err.isEmpty(), qPrintable(s.err));
    // The code is 0 even for the row with an unbalanced reconciliation: this command reports the
    // state, whereas verifier returns 1 for the same change.
    QCOMPARE(s.code, 0);
    QCOMPARE(s.out, attendu);
}

// Code 2 is for a command line that can't be understood, code 1 for a well-formed one whose
// account or file doesn't exist.
void TestOutilRapprochement::refus_data() {
    QTest::addColumn<QStringList>("args");  // FICHIER remplacé par le chemin du fichier
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("sans compte") << QStringList{"FICHIER"} << 2
                                 << "Usage : kesmar-base rapprochement FICHIER --compte ID";
    QTest::newRow("sans fichier") << QStringList{"--compte", "1"} << 2
                                  << "Usage : kesmar-base rapprochement FICHIER --compte ID";
    QTest::newRow("compte pas un id") << QStringList{"FICHIER", "--compte", "un"} << 2
                                      << "« un » n'est pas un id de compte (un nombre entier).";
    // A repeated option is refused with the usage line instead of letting one of the two values
    // win.
    QTest::newRow("compte en double") << QStringList{"FICHIER", "--compte", "1", "--compte", "2"} << 2
                                      << "Usage : kesmar-base rapprochement FICHIER --compte ID";
    QTest::newRow("compte inconnu") << QStringList{"FICHIER", "--compte", "7"} << 1 << "7";
    // This name doesn't contain the placeholder, so it reaches the command unchanged, as a
    // relative path that must not exist in the working directory.
    QTest::newRow("fichier absent") << QStringList{"absent.db", "--compte", "1"} << 1
                                    << "Le fichier « absent.db » n'existe pas.";
}

void TestOutilRapprochement::refus() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    FichierTest f;
    preparer(f);
    // Replaces the text wherever it occurs inside an argument, so no row may use that word for
    // anything but the path.
    args.replaceInStrings(QStringLiteral("FICHIER"), f.chemin());
    const Sortie s = lancer(QStringList{QStringLiteral("rapprochement")} + args);
    QCOMPARE(s.code, code);
    // A refusal writes nothing to the standard output, so a script reading it can't take an error
    // for data.
    QVERIFY(s.out.isEmpty());
    QVERIFY2(s.err.contains(message), qPrintable(s.err));
}

// Help needs no file and counts as a success: code 0, with the text on the standard output. The
// general help must list the command as well.
void TestOutilRapprochement::aide() {
    const Sortie s = lancer({QStringLiteral("rapprochement"), QStringLiteral("--help")});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.startsWith(QStringLiteral("Usage : kesmar-base rapprochement FICHIER --compte ID\n")), qPrintable(s.out));
    QVERIFY(s.out.contains(QStringLiteral("pointées pas encore rapprochées")));
    QVERIFY(lancer({QStringLiteral("--help")}).out.contains(QStringLiteral("rapprochement FICHIER --compte ID")));
}

// Guiless: the tests run under a QCoreApplication and need no display. The .moc is included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestOutilRapprochement)
#include "tst_outil_rapprochement.moc"
