// SPDX-License-Identifier: GPL-3.0-or-later
// « kesmar-base chercher » (lecture seule, une ligne par transaction, le total à la fin) et
// l'index de recherche dans « kesmar-base verifier ».
#include "aide_outil.h"
#include "aide_tests.h"
#include "recherche.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <random>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Hashes the raw bytes of the file, so a write that leaves the same rows in place would still
// change the result. A file that cannot be opened gives an empty array, not a hash.
QByteArray empreinte(const QString &chemin) {
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The tests name these rows by key, 1 to 4 in order of insertion, so adding or moving a row
// changes the expected lists in options_data. Account 9 is used but never created, and a category
// of 0 counts as no category.
void remplir(const FichierTest &f) {
    f.compte(1, QStringLiteral("Chèques"));
    f.categorie(1, QStringLiteral("Maison"));
    f.transaction(QStringLiteral("2009-05-11"), kRetrait, 120.5, 1, 1, QStringLiteral("Plombier Dupont"));
    // The tab and the line break are there on purpose: the command must print them as a space and
    // as " ↵ ", otherwise this row would spill into other columns or onto a second line.
    f.transaction(QStringLiteral("2015-03-02"), kRetrait, 250, 1, 0, QStringLiteral("plombier\tchauffe-eau\nurgent"));
    f.transaction(QStringLiteral("2016-01-01"), kDepot, 0.1, 9, 0, QStringLiteral("Remboursement du plombier"));
    f.transaction(QStringLiteral("2017-01-01"), kDepot, 0.2, 1, 0, QStringLiteral("Remboursement"));
}

// Un registre varié, toujours le même (graine fixe) : assez de lignes pour passer plusieurs
// lectures par morceaux, des jours partagés, des dates fausses ou Null, des types et des montants
// de toutes sortes, des comptes et des catégories disparus, des détails avec tabulations et sauts
// de ligne.
void remplirVarie(const FichierTest &f) {
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.compte(3, QStringLiteral("Visa"));
    f.categorie(1, QStringLiteral("Maison"));
    f.categorie(2, QStringLiteral("Épicerie"));
    // Several pieces differ only in accents or case, such as "Épicerie", "épicerie" and "EPICERIE
    // fine", so one search has to find them all. The position in the list decides which piece a
    // draw picks: inserting or reordering pieces changes the rows and no longer fits the kept
    // outputs.
    const QStringList morceaux = {QStringLiteral("Épicerie chez Métro"), QStringLiteral("épicerie"),
                                  QStringLiteral("EPICERIE fine"), QStringLiteral("Plombier"),
                                  QStringLiteral("chauffe-eau"), QStringLiteral("n° 12"), QStringLiteral("remise de 10%"),
                                  QStringLiteral("Supermarché"), QStringLiteral("loyer"), QStringLiteral("urgent"),
                                  QStringLiteral("à\trembourser"), QStringLiteral("ligne 1\nligne 2"),
                                  QStringLiteral("retour\r\nchariot"), QStringLiteral("Épi")};
    // The C++ standard fixes the sequence of mt19937 for a given seed, so each platform draws the
    // same numbers. Adding, removing or moving a single draw below shifts all the later ones and
    // changes the register.
    std::mt19937 alea(2027);
    // Gives 0 to n - 1; n must not be 0. A plain remainder is repeatable, whereas the standard
    // distributions may give different values from one library to another.
    const auto tirer = [&](unsigned n) { return static_cast<unsigned>(alea() % n); };
    Base b(f.chemin());
    // One transaction around the 1500 insertions; without it SQLite would commit each row
    // separately, which is much slower.
    b.executer(QStringLiteral("BEGIN"));
    Instruction ins(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                      "MontantTransaction, idCompte, idCategorie) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int k = 0; k < 1500; ++k) {
        // The same prepared statement serves for each row and must be reset before new values are
        // bound. Every switch below binds its parameter on each path, so no value is left over
        // from the previous row.
        ins.reinitialiser();
        // Four draws out of 60 give an odd date: Null, a 29 February in a year that has none, a
        // day/month/year text, or an integer. The others fall 0 to 900 days after 2019-01-01, so
        // up to 2021-06-19, and with this many rows some days are shared.
        switch (const unsigned d = tirer(60)) {
        case 0: ins.bindNull(1); break;
        case 1: ins.bind(1, QStringLiteral("2023-02-29")); break;
        case 2: ins.bind(1, QStringLiteral("15/03/2009")); break;
        case 3: ins.bind(1, std::int64_t(20240101)); break;
        default: ins.bind(1, QDate(2019, 1, 1).addDays(tirer(900) + d % 2).toString(Qt::ISODate));
        }
        if (tirer(25) == 0) {
            if (tirer(2) == 0) ins.bindNull(2);
            else ins.bind(2, QStringLiteral(""));
        } else {
            QStringList mots;
            // The starting value is drawn once, giving one to three pieces: a draw of 2 makes n =
            // 3 and the loop adds three. The same piece may come up twice.
            for (unsigned n = 1 + tirer(3); n > 0; --n) mots << morceaux[tirer(static_cast<unsigned>(morceaux.size()))];
            ins.bind(2, mots.join(u' '));
        }
        switch (tirer(20)) {
        case 0: ins.bind(3, QStringLiteral("Virement")); break;
        case 1: ins.bindNull(3); break;
        default: ins.bind(3, tirer(2) == 0 ? kDepot : kRetrait);
        }
        // Beside ordinary amounts of 0.00 to 999.99 come Null, a text with a decimal comma that
        // SQLite does not read as a number, a value with more than four decimals, and whole
        // numbers stored as integers.
        switch (tirer(30)) {
        case 0: ins.bindNull(4); break;
        case 1: ins.bind(4, QStringLiteral("12,5")); break;
        case 2: ins.bind(4, 0.123456); break;
        case 3: ins.bind(4, std::int64_t(tirer(100))); break;
        default: ins.bind(4, static_cast<double>(tirer(100000)) / 100.0);
        }
        // Only accounts 1 to 3 exist here, so 9 supplies the rows of the "compte-disparu" case.
        switch (tirer(12)) {
        case 0: ins.bind(5, 9); break;
        case 1: ins.bindNull(5); break;
        default: ins.bind(5, static_cast<int>(1 + tirer(3)));
        }
        // Null and 0 both stand for a row without a category, while 7 points to a category that
        // was never created; "sans-categorie" and "categorie-disparue" rely on this difference.
        switch (tirer(5)) {
        case 0: ins.bindNull(6); break;
        case 1: ins.bind(6, 0); break;
        case 2: ins.bind(6, 7); break;
        default: ins.bind(6, static_cast<int>(1 + tirer(2)));
        }
        ins.executer();
    }
    b.executer(QStringLiteral("COMMIT"));
}

// La sortie attendue, gardée dans le dépôt.
QByteArray attendue(const QString &nom) {
    QFile f(QDir(QStringLiteral(KESMAR_FIXTURES "/chercher")).filePath(nom + QStringLiteral(".txt")));
    // An unreadable file gives an empty array, which sortieGardee rejects first, naming the case,
    // before it compares any bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table of the slot
// with the same name, which then runs once per row. Each test builds its own FichierTest, so none
// depends on what another left behind.
class TestChercher : public QObject {
    Q_OBJECT
private slots:
    void lignesEtTotal();
    void options_data();
    void options();
    void malEcrite_data();
    void malEcrite();
    void verifierFaitEtRefait();
    void sortieGardee_data();
    void sortieGardee();
};

void TestChercher::lignesEtTotal() {
    FichierTest f;
    remplir(f);
    // Taken after remplir, which writes to the file, and before the search, so that any difference
    // can only come from the command.
    const QByteArray avant = empreinte(f.chemin());
    const Sortie s = lancer({QStringLiteral("chercher"), f.chemin(), QStringLiteral("PLOMB")});
    QCOMPARE(s.code, 0);
    // Rows come out with the latest date first. Deposits add and withdrawals subtract: 0.1 - 250 -
    // 120.5 = -370.4. The rows keep the plain amount with a point, while the total is in French
    // form with a comma, two decimals and a no-break space before the sign.
    QCOMPARE(s.out, QStringLiteral("3\t2016-01-01\t(compte n° 9 absent)\tDépôt\t0.1\tRemboursement du plombier\n"
                                   "2\t2015-03-02\tChèques\tRetrait\t250\tplombier chauffe-eau ↵ urgent\n"
                                   "1\t2009-05-11\tChèques\tRetrait\t120.5\tPlombier Dupont\n"
                                   "3 transactions trouvées, total : -370,40\u00a0$\n"));
    QCOMPARE(empreinte(f.chemin()), avant);  // rien n'est écrit

    // 0,1 + 0,2 au dix-millième près, jamais en additionnant des doubles.
    const Sortie r = lancer({QStringLiteral("chercher"), f.chemin(), QStringLiteral("remboursement")});
    QVERIFY(r.out.endsWith(QStringLiteral("2 transactions trouvées, total : 0,30\u00a0$\n")));
    const Sortie aucune = lancer({QStringLiteral("chercher"), f.chemin(), QStringLiteral("électricien")});
    // Finding nothing is a normal result, not an error: the code stays 0 and the total line is
    // still printed.
    QCOMPARE(aucune.code, 0);
    QCOMPARE(aucune.out, QStringLiteral("0 transaction trouvée, total : 0,00\u00a0$\n"));
}

// The second column lists the expected keys in printed order, latest date first. An empty text
// means that no row may match.
void TestChercher::options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("cles");
    QTest::newRow("montant") << QStringList{"--montant", "250"} << "2";
    // Both ends are included: 0.1 (row 3) and 120.5 (row 1) are kept along with 0.2 (row 4), and
    // only 250 falls outside.
    QTest::newRow("intervalle") << QStringList{"--montant", "0.1..120.5"} << "4 3 1";
    // The given day itself counts, for --du as for --au: row 2, dated 2015-03-02, appears in both
    // cases.
    QTest::newRow("du") << QStringList{"--du", "2015-03-02"} << "4 3 2";
    QTest::newRow("au") << QStringList{"--au", "2015-03-02"} << "2 1";
    QTest::newRow("compte disparu") << QStringList{"--compte", "9"} << "3";
    QTest::newRow("sans catégorie") << QStringList{"--categorie", "aucune"} << "4 3 2";
    QTest::newRow("catégorie") << QStringList{"--categorie", "1"} << "1";
    // All the conditions must hold together, and words may stand on either side of an option. Only
    // row 1 has both words, but it dates from 2009, so nothing is left.
    QTest::newRow("mots et options") << QStringList{"plombier", "--du", "2010-01-01", "dupont"} << "";
    // The order of the words is free: row 3 reads "Remboursement du plombier". Row 4 has no word
    // starting with "du".
    QTest::newRow("deux mots") << QStringList{"du", "remboursement"} << "3";
    // Trois caractères ou plus : n'importe où dans les détails ; moins : au début d'un mot.
    QTest::newRow("milieu de mot") << QStringList{"OMBIER"} << "3 2 1";
    QTest::newRow("milieu de mot, accent") << QStringList{"boursé"} << "4 3";
    QTest::newRow("ponctuation tapée") << QStringList{"chauffe-eau"} << "2";
    QTest::newRow("ponctuation absente") << QStringList{"eau-chauffe"} << "";
    QTest::newRow("court, début de mot") << QStringList{"ur"} << "2";
    // "mb" occurs inside "plombier" and "Remboursement" but starts no word, so this two-letter
    // search finds nothing.
    QTest::newRow("court, milieu de mot") << QStringList{"mb"} << "";
}

void TestChercher::options() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, cles);
    FichierTest f;
    remplir(f);
    const Sortie s = lancer(QStringList{QStringLiteral("chercher"), f.chemin()} + arguments);
    QCOMPARE(s.code, 0);
    QStringList vues;
    // Splitting on line breaks works only because the command replaces those found in the details.
    // Dropping empty parts removes the piece after the final line break, so the last entry is the
    // total.
    QStringList lignes = s.out.split(u'\n', Qt::SkipEmptyParts);
    lignes.removeLast();  // le total
    // The key is the first tab-separated field. With no row found, the list stays empty and joins
    // to the empty text expected by the table.
    for (const QString &l : lignes) vues << l.section(u'\t', 0, 0);
    QCOMPARE(vues.join(u' '), cles);
}

// Only the start of each error message is given, so the rest of its wording can change without
// touching this table.
void TestChercher::malEcrite_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("debut");
    QTest::newRow("rien à chercher") << QStringList{} << "Rien à chercher";
    QTest::newRow("option inconnue") << QStringList{"--annee", "2009"} << "Option inconnue";
    QTest::newRow("valeur manquante") << QStringList{"plombier", "--du"} << "L'option --du";
    QTest::newRow("montant") << QStringList{"--montant", "beaucoup"} << "Le montant";
    QTest::newRow("date") << QStringList{"--au", "31/12/2020"} << "La date de fin";
    QTest::newRow("compte") << QStringList{"--compte", "un"} << "--compte";
}

void TestChercher::malEcrite() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, debut);
    FichierTest f;
    remplir(f);
    const Sortie s = lancer(QStringList{QStringLiteral("chercher"), f.chemin()} + arguments);
    // Code 2 marks a badly written command, as opposed to the 1 that verifier returns for a
    // problem in the file. The message goes to the error output and nothing to the standard
    // output.
    QCOMPARE(s.code, 2);
    QVERIFY2(s.err.startsWith(debut), qPrintable(s.err));
    QVERIFY(s.out.isEmpty());
    // Help needs no file and is a success, so it returns 0 on the standard output.
    const Sortie aide = lancer({QStringLiteral("chercher"), QStringLiteral("--help")});
    QCOMPARE(aide.code, 0);
    QVERIFY(aide.out.startsWith(QStringLiteral("Usage : kesmar-base chercher FICHIER")));
    // L'aide de la commande dit ses options, pas seulement sa ligne de l'aide générale.
    for (const char *option : {"--montant X..Y", "--du AAAA-MM-JJ", "--au AAAA-MM-JJ", "--compte ID", "--categorie ID|aucune"})
        QVERIFY2(aide.out.contains(QLatin1String(option)), option);
}

// The steps follow one another on the same file: index removed, index out of step, then trigger of
// an older form. Each ends with a repair, which the next one needs as its starting point, so their
// order matters.
void TestChercher::verifierFaitEtRefait() {
    FichierTest f;
    remplir(f);
    f.sql(QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = 3"));  // le compte disparu est un autre problème
    const auto verifier = [&](bool reparer, bool complet = false) {
        QStringList a{QStringLiteral("verifier")};
        if (reparer) a << QStringLiteral("--reparer");
        if (complet) a << QStringLiteral("--complet");
        return lancer(a << f.chemin());
    };
    QVERIFY(verifier(false).out.contains(QStringLiteral("index de recherche : à jour")));
    {
        // The inner block ends the life of this Base before the command works on the same file.
        Base b(f.chemin());
        SupprimerIndexRecherche(b);
    }
    Sortie s = verifier(false);
    QCOMPARE(s.code, 1);
    QVERIFY(s.out.contains(QStringLiteral("index de recherche absent")));
    s = verifier(true);
    QCOMPARE(s.code, 0);
    // "fait" is said when the index was missing and "refait" when an existing one had to be
    // replaced; the later steps expect the second word.
    QVERIFY(s.out.contains(QStringLiteral("index de recherche fait")));

    // Un index qui ne suit plus (déclencheur retiré le temps d'une écriture) est refait.
    {
        Base b(f.chemin());
        // The trigger's own CREATE text is read before it is dropped, so that exactly the same one
        // can be put back.
        Instruction texte(b, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                            "'kesmar_recherche_v2_apres_modification'"));
        QVERIFY(texte.step());
        const QString sql = texte.texte(0);
        // With the trigger gone, the update reaches the table but not the index: row 1 now says
        // "Électricien", while the index still holds the words of "Plombier Dupont".
        b.executer(QStringLiteral("DROP TRIGGER kesmar_recherche_v2_apres_modification;"
                                  "UPDATE Transactions SET DetailsTransaction = 'Électricien' WHERE IndexTransaction = 1;"));
        b.executer(sql);  // le déclencheur remis, l'écart reste
    }
    // Les noms des déclencheurs sont ceux d'aujourd'hui : seul le recompte ligne à ligne le voit.
    QCOMPARE(verifier(false).code, 0);
    s = verifier(false, true);
    QCOMPARE(s.code, 1);
    QVERIFY2(s.out.contains(QStringLiteral("index de recherche : 1 ligne ne suit plus la table")), qPrintable(s.out));
    // Repairing finds the gap even without --complet.
    s = verifier(true);
    QCOMPARE(s.code, 0);
    QVERIFY(s.out.contains(QStringLiteral("index de recherche refait")));
    // Shows that the index was rebuilt from the table's present text: the search without an accent
    // finds the new details of row 1.
    const Sortie apres = lancer({QStringLiteral("chercher"), f.chemin(), QStringLiteral("electricien")});
    QVERIFY(apres.out.startsWith(QStringLiteral("1\t")));
    QVERIFY(verifier(false).out.contains(QStringLiteral("index de recherche : à jour")));

    // Un déclencheur de l'ancienne forme (rowid = IndexTransaction) : dit, puis refait.
    f.sql(QStringLiteral("DROP TRIGGER kesmar_recherche_v2_apres_ajout;"
                         "CREATE TRIGGER kesmar_recherche_apres_ajout AFTER INSERT ON Transactions BEGIN "
                         "INSERT INTO kesmar_recherche (rowid, DetailsTransaction) VALUES (new.IndexTransaction, "
                         "new.DetailsTransaction); END;"));
    // The quick check is enough this time, since the trigger names themselves have changed.
    s = verifier(false);
    QCOMPARE(s.code, 1);
    QVERIFY2(s.out.contains(QStringLiteral("d'une ancienne forme")), qPrintable(s.out));
    s = verifier(true);
    QCOMPARE(s.code, 0);
    QVERIFY(s.out.contains(QStringLiteral("index de recherche refait")));
    QVERIFY(verifier(false).out.contains(QStringLiteral("index de recherche : à jour")));
}

// Les lignes et leur ordre, octet pour octet, sur un registre varié : avec l'index de recherche
// et sans lui (la même règle, ligne par ligne), contre la sortie gardée.
void TestChercher::sortieGardee_data() {
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QStringList>("arguments");
    const QList<std::pair<const char *, QStringList>> cas = {
        {"epicerie", {"épicerie"}},
        {"epi-majuscules", {"EPI"}},
        {"milieu-de-mot", {"marché"}},
        {"deux-mots", {"plombier", "urgent"}},
        {"ponctuation", {"chauffe-eau"}},
        {"pourcent", {"10%"}},
        {"court", {"n°"}},
        {"court-debut", {"ur"}},
        {"montant", {"--montant", "10..50"}},
        {"montant-exact", {"--montant", "12.50"}},
        {"annee", {"--du", "2020-01-01", "--au", "2020-12-31"}},
        {"au", {"--au", "2019-06-30"}},
        {"du", {"--du", "2021-01-01"}},
        {"compte-disparu", {"--compte", "9"}},
        {"sans-categorie", {"--categorie", "aucune"}},
        {"categorie-disparue", {"--categorie", "7"}},
        {"mots-et-options", {"épicerie", "--compte", "1", "--montant", "5.."}},
        {"mots-et-dates", {"loyer", "--du", "2019-03-01", "--au", "2020-06-30"}},
    };
    // Each case gives two rows that share one kept output, so a search with the index and one
    // without it must agree to the byte.
    for (const bool index : {true, false})
        for (const auto &[nom, args] : cas)
            QTest::newRow(qPrintable(QString::fromUtf8(nom) + (index ? QStringLiteral(", index") : QStringLiteral(", sans index"))))
                << QString::fromUtf8(nom) << (index ? args : args + QStringList{QStringLiteral("(sans index)")});
}

void TestChercher::sortieGardee() {
    QFETCH(QString, nom);
    QFETCH(QStringList, arguments);
    FichierTest f;
    remplirVarie(f);
    // removeAll both detects the marker and removes it, so the command receives only the real
    // arguments. The index must be dropped after the register is filled and before the search.
    if (arguments.removeAll(QStringLiteral("(sans index)")) > 0) {
        Base b(f.chemin());
        SupprimerIndexRecherche(b);
    }
    const Sortie s = lancer(QStringList{QStringLiteral("chercher"), f.chemin()} + arguments);
    QCOMPARE(s.code, 0);
    const QByteArray vue = s.out.toUtf8();
    const QByteArray gardee = attendue(nom);
    QVERIFY2(!gardee.isEmpty(), qPrintable(nom));
    QCOMPARE(vue, gardee);
    // Le programme lui-même, qui écrit ses lignes sur la sortie standard sans passer par le flux.
    QProcess p;
    p.start(QStringLiteral(KESMAR_OUTIL_BASE), QStringList{QStringLiteral("chercher"), f.chemin()} + arguments);
    // False if the program could not start or has not ended within 30 seconds; the exit code means
    // something only after this wait.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // Compared as raw bytes, with no decoding, so the encoding and the line ends are checked too.
    QCOMPARE(p.readAllStandardOutput(), gardee);
}

// Runs the tests without a graphical application, so no display is needed. The .moc file is
// included after it because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestChercher)
#include "tst_chercher.moc"
