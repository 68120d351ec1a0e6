// SPDX-License-Identifier: GPL-3.0-or-later
// L'export en CSV : les deux formes octet pour octet, les filtres, les sommes du tableur
// contre celles du panneau, et un export interrompu qui laisse l'ancien fichier intact.
#include "aide_export.h"
#include "aide_outil.h"
#include "aide_tests.h"
#include "export.h"
#include "fonctionsSql.h"
#include "vfs_fautes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <map>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Gives a path and not the content: callers read it with lire, and formesOctetPourOctet checks
// that the reference is not empty.
QString attendu(const char *nom) { return QDir(QStringLiteral(KESMAR_FIXTURES)).filePath(QLatin1String(nom)); }

// Les lignes d'un export au tableur (BOM retiré), en-tête compris.
QList<QStringList> lignesTableur(const QByteArray &octets) {
    QList<QStringList> lignes;
    // An empty list stands for every failure, a missing BOM as well as a CSV that cannot be read.
    // A successful read has at least the header, so callers can test for emptiness.
    if (!octets.startsWith("\xEF\xBB\xBF")) return lignes;
    if (!LireCsv(QString::fromUtf8(octets.mid(3)), u';', lignes)) lignes.clear();
    return lignes;
}

// SQL qui refait la table Transactions avec les colonnes « sansType » sans type déclaré : elles
// gardent alors le type de chaque valeur (un texte « 12 » reste un texte, un réel 1.0 un réel).
QString transactionsSansAffinite(const QStringList &sansType) {
    // These columns must keep the order of the real table, because INSERT ... SELECT * fills T2 by
    // position and not by name.
    const QStringList colonnes{QStringLiteral("IndexTransaction INTEGER PRIMARY KEY"), QStringLiteral("DateTransaction TEXT"),
                               QStringLiteral("DetailsTransaction TEXT"),              QStringLiteral("TypeTransaction TEXT"),
                               QStringLiteral("MontantTransaction REAL"),              QStringLiteral("idCompte INTEGER"),
                               QStringLiteral("idCategorie INTEGER")};
    QStringList declarees;
    for (const QString &c : colonnes) {
        const QString nom = c.section(u' ', 0, 0);
        // The first word is the name: « MontantTransaction REAL » becomes « MontantTransaction »
        // when it is in the list, and keeps its type otherwise.
        declarees << (sansType.contains(nom) ? nom : c);
    }
    // The rows are copied before the old table is dropped, and T2 then takes its name, so the
    // export's queries find it unchanged. IndexTransaction keeps its values.
    return QStringLiteral("CREATE TABLE T2 (%1); INSERT INTO T2 SELECT * FROM Transactions; DROP TABLE Transactions;"
                          " ALTER TABLE T2 RENAME TO Transactions;")
        .arg(declarees.join(QStringLiteral(", ")));
}

QStringList entreesDuDossier(const QString &dossier) {
    QStringList noms = QDir(dossier).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // The sort compares character codes, so capitals come first: « Transactions.db » stands before
    // « export.csv » in the lists the tests expect.
    noms.sort();
    return noms;
}

// Limite la taille des fichiers du processus (RLIMIT_FSIZE) le temps d'une portée : une écriture
// au-delà échoue comme sur un disque plein (EFBIG), sans tuer le processus.
class LimiteTaille {
public:
    // The limit applies to the whole process, not to the export alone, so the object should live
    // only around the call under test.
    explicit LimiteTaille(rlim_t octets) {
        ::getrlimit(RLIMIT_FSIZE, &avant_);
        // By default SIGXFSZ ends the process. It must be ignored before the limit is lowered, and
        // the former handler is kept for the destructor.
        ancien_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = avant_;
        // Only the soft limit moves. An ordinary process cannot raise its hard limit again, so
        // lowering that one could not be undone.
        l.rlim_cur = octets;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    // Undone in reverse order: the limit goes up while the signal is still ignored, which leaves
    // no moment when a write could end the process.
    ~LimiteTaille() {
        ::setrlimit(RLIMIT_FSIZE, &avant_);
        std::signal(SIGXFSZ, ancien_);
    }

private:
    rlimit avant_{};
    void (*ancien_)(int) = nullptr;
};

}  // namespace

// Two ways into the export are tested. The commands go through lancer, which gives the exit code
// and both outputs; the failures and the odd types go through ExporterDansFichier, EcrireExport
// and LireExport on a Base opened by the test, with EnregistrerFonctions called first. Tests that
// change the data build their own FichierTest, because exemple_ is shared and the order of the
// tests must not matter.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // Put in place before the first data file is created; exportInterrompuEnLecture later arms
        // its failures through it.
        fautes::Installer();
        exemple_ = std::make_unique<FichierTest>();
        RemplirExemple(*exemple_);
    }
    void formesOctetPourOctet_data();
    void formesOctetPourOctet();
    void luCommeLeDialogueDuTableur();
    void filtres_data();
    void filtres();
    void sommesDuPanneau();
    void commandeRefusee_data();
    void commandeRefusee();
    void fichierExistant();
    void texteDixMilliemes_data();
    void texteDixMilliemes();
    void anneeCommeYear_data();
    void anneeCommeYear();
    void exportInterrompuEnLecture();
    void exportInterrompuEnEcriture();
    void dossierInterdit();
    void textesRelus_data();
    void textesRelus();
    void montantSigneCommeLaFonction_data();
    void montantSigneCommeLaFonction();
    void nomsCommeLaSousRequete_data();
    void nomsCommeLaSousRequete();

private:
    std::unique_ptr<FichierTest> exemple_;  // lu seulement : partagé par les cas qui ne l'écrivent pas
};

// Two forms and two destinations, but only two references: the same bytes must come out whether
// they go to the standard output or to a file.
void TestExport::formesOctetPourOctet_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("dansUnFichier");
    QTest::addColumn<QString>("reference");
    QTest::newRow("pour les programmes, sortie standard") << QStringList{} << false << attendu("export-script.csv");
    QTest::newRow("pour les programmes, fichier") << QStringList{} << true << attendu("export-script.csv");
    QTest::newRow("tableur, sortie standard") << QStringList{"--tableur"} << false << attendu("export-tableur.csv");
    QTest::newRow("tableur, fichier") << QStringList{"--tableur"} << true << attendu("export-tableur.csv");
}

void TestExport::formesOctetPourOctet() {
    QFETCH(QStringList, options);
    QFETCH(bool, dansUnFichier);
    QFETCH(QString, reference);
    const FichierTest &f = *exemple_;
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("sortie.csv"));
    // The folder is shared by all the rows, and the tool refuses a file that already exists: a
    // leftover from a failed row would make the next one fail.
    QFile::remove(csv);
    QStringList args = QStringList{QStringLiteral("exporter")} + options + QStringList{f.chemin()};
    if (dansUnFichier) args << csv;
    const Sortie s = lancer(args);
    QCOMPARE(s.code, 0);
    QVERIFY2(s.err.isEmpty(), qPrintable(s.err));
    // The standard output comes as text and is encoded to UTF-8 again, while the file is compared
    // with its raw bytes.
    const QByteArray obtenu = dansUnFichier ? lire(csv) : s.out.toUtf8();
    // The count is announced only when a file is written. On the standard output such a sentence
    // would mix with the data, and the comparison below would fail.
    if (dansUnFichier) QCOMPARE(s.out, QStringLiteral("12 transactions écrites dans « %1 ».\n").arg(csv));
    QFile::remove(csv);
    const QByteArray ref = lire(reference);
    // A reference that could not be read would be empty, and must not be taken for an export
    // without content.
    QVERIFY(!ref.isEmpty());
    if (obtenu != ref) {
        // The bytes obtained are kept in the temporary folder, under the name of the reference, so
        // that the two files can be compared by hand.
        ecrire(QDir(QDir::tempPath()).filePath(QFileInfo(reference).fileName()), obtenu);
        QFAIL(qPrintable(QStringLiteral("export différent de %1 (obtenu écrit dans %2)")
                             .arg(reference, QDir::tempPath())));
    }
}

// Le dialogue d'import de LibreOffice coche d'emblée la tabulation et la virgule avec le « ; » :
// une virgule décimale ou une virgule des détails hors guillemets décalerait les colonnes.
void TestExport::luCommeLeDialogueDuTableur() {
    const Sortie s = lancer({QStringLiteral("exporter"), QStringLiteral("--tableur"), exemple_->chemin()});
    QCOMPARE(s.code, 0);
    const QByteArray octets = s.out.toUtf8();
    QVERIFY(octets.startsWith("\xEF\xBB\xBF"));
    QList<QStringList> parPointVirgule, parTous;
    QVERIFY(LireCsv(QString::fromUtf8(octets.mid(3)), QStringLiteral(";"), parPointVirgule));
    // The same bytes are split on the three separators at once. An amount such as 559,03 written
    // without quotes would give two fields here, and the row would have 11 instead of 10.
    QVERIFY(LireCsv(QString::fromUtf8(octets.mid(3)), QStringLiteral(";,\t"), parTous));
    // The header and the 12 transactions of the example.
    QCOMPARE(parTous.size(), 13);
    for (const QStringList &l : parTous) QCOMPARE(l.size(), 10);
    QCOMPARE(parTous, parPointVirgule);
}

void TestExport::filtres_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("numeros");
    // Par date puis par clé ; la date Null vient en tête, la date « 2024-13-45 » est de 2024.
    QTest::newRow("tout") << QStringList{} << QStringList{"6", "10", "5", "1", "2", "3", "4", "8", "9", "11", "12", "7"};
    QTest::newRow("année") << QStringList{"--annee", "2024"}
                           << QStringList{"1", "2", "3", "4", "8", "9", "11", "12", "7"};
    QTest::newRow("compte") << QStringList{"--compte", "2"} << QStringList{"10", "3", "11", "7"};
    // No account has the id 9, yet transaction 5 carries it: the filter looks at the idCompte of
    // the transaction and does not need the account to exist.
    QTest::newRow("compte disparu") << QStringList{"--compte", "9"} << QStringList{"5"};
    // The two filters add up: of the nine numbers of 2024, those of account 2 (3, 11 and 7) go
    // away. The options come in the other order on purpose, since their order must not matter.
    QTest::newRow("année et compte") << QStringList{"--compte", "1", "--annee", "2024"}
                                     << QStringList{"1", "2", "4", "8", "9", "12"};
    // No transaction is not a failure: the exit code stays 0 and the header is still written.
    QTest::newRow("année sans transaction") << QStringList{"--annee", "1999"} << QStringList{};
}

void TestExport::filtres() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, numeros);
    const FichierTest &f = *exemple_;
    // A filter chooses the rows and the form only their writing, so both forms must give the same
    // numbers in the same order.
    for (const bool tableur : {false, true}) {
        QStringList args{QStringLiteral("exporter")};
        if (tableur) args << QStringLiteral("--tableur");
        const Sortie s = lancer(args + options + QStringList{f.chemin()});
        QCOMPARE(s.code, 0);
        QList<QStringList> lignes;
        if (tableur) lignes = lignesTableur(s.out.toUtf8());
        else QVERIFY(LireCsv(s.out, u',', lignes));
        QVERIFY2(!lignes.isEmpty(), qPrintable(s.out.left(300)));
        lignes.removeFirst();
        QStringList obtenus;
        // The transaction number is the first column in both forms, so one index is enough.
        for (const QStringList &l : lignes) obtenus << l[0];
        QCOMPARE(obtenus, numeros);
    }
}

// Somme de « Montant signé » d'un export au tableur = « Total restant » du compte, et pour tous
// les comptes = « Total des comptes » (lignes d'un compte disparu et sans date comprises).
void TestExport::sommesDuPanneau() {
    // A file of its own, since 300 rows are added to it. They alternate between accounts 1 and 2,
    // with one deposit for two withdrawals.
    FichierTest f;
    RemplirExemple(f);
    // Des centimes qui, additionnés en doubles, ne tombent pas juste.
    f.sql(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 299) "
                         "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) SELECT printf('2019-%02d-%02d', k % 12 + 1, k % 28 + 1), "
                         "'ligne ' || k, CASE WHEN k % 3 THEN 'Retrait' ELSE 'Dépôt' END, "
                         "0.01 * (k % 97) + 0.1 * (k % 7), k % 2 + 1 FROM n"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    auto sommeExportee = [&](const QStringList &options) {
        const Sortie s = lancer(QStringList{QStringLiteral("exporter"), QStringLiteral("--tableur")} + options +
                                QStringList{f.chemin()});
        std::int64_t somme = 0;
        QList<QStringList> lignes = lignesTableur(s.out.toUtf8());
        // INT64_MIN marks a failure, as no expected total can equal it. The title is checked
        // because a column moved elsewhere would otherwise give a wrong sum without a word.
        if (s.code != 0 || lignes.isEmpty() || lignes[0][6] != QStringLiteral("Montant signé")) return INT64_MIN;
        for (qsizetype i = 1; i < lignes.size(); ++i) {
            std::int64_t v = 0;
            // An empty field is an amount that has no signed value, such as one of an unknown
            // type; it counts for nothing, as in the panel.
            if (lignes[i][6].isEmpty()) continue;
            if (!LireDixMilliemes(lignes[i][6], v)) return INT64_MIN;
            somme += v;
        }
        return somme;
    };
    for (const int id : {1, 2}) {
        const Totaux t = bd.LireTotaux(id);
        // Both sides are whole ten-thousandths, so the comparison is exact and needs no tolerance.
        QCOMPARE(sommeExportee({QStringLiteral("--compte"), QString::number(id)}), t.totalRestant.dixMilliemes);
    }
    QCOMPARE(sommeExportee({}), VersMonnaie(bd.TotalDesComptes()).dixMilliemes);
    // -400000 ten-thousandths, that is -40: the amount of the vanished account, which is part of
    // the total checked just above.
    QCOMPARE(sommeExportee({QStringLiteral("--compte"), QStringLiteral("9")}), -400000);
}

// Code 2 means that the arguments themselves are wrong, and code 1 that the command was understood
// but could not be carried out. « F » does not need to exist, because the rows with code 2 must be
// refused before any file is opened.
void TestExport::commandeRefusee_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("année pas un nombre") << QStringList{"exporter", "--annee", "deux", "F"} << 2 << "année";
    // 10000 is the first value past four digits, so the row checks the upper bound itself.
    QTest::newRow("année hors plage") << QStringList{"exporter", "--annee", "10000", "F"} << 2 << "année";
    QTest::newRow("année sans valeur") << QStringList{"exporter", "F", "--annee"} << 2 << "Usage";
    QTest::newRow("compte pas un id") << QStringList{"exporter", "--compte", "1,5", "F"} << 2 << "id";
    QTest::newRow("option inconnue") << QStringList{"exporter", "--virgule", "F"} << 2 << "--virgule";
    QTest::newRow("option en double") << QStringList{"exporter", "--tableur", "--tableur", "F"} << 2 << "Usage";
    QTest::newRow("trop de fichiers") << QStringList{"exporter", "F", "a.csv", "b.csv"} << 2 << "Usage";
    QTest::newRow("sans fichier") << QStringList{"exporter", "--tableur"} << 2 << "Usage";
    QTest::newRow("fichier absent") << QStringList{"exporter", "/nulle/part.db"} << 1 << "/nulle/part.db";
}

void TestExport::commandeRefusee() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, fragment);
    const Sortie s = lancer(args);
    QCOMPARE(s.code, code);
    // A program that reads the standard output must not take an error message for data.
    QVERIFY(s.out.isEmpty());
    QVERIFY2(s.err.contains(fragment), qPrintable(s.err));
}

// L'outil n'écrase jamais un fichier ; la fonction du magasin le remplace seulement si on le lui dit.
void TestExport::fichierExistant() {
    FichierTest f;
    RemplirExemple(f);
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("export.csv"));
    QVERIFY(ecrire(csv, "ancien"));
    const Sortie s = lancer({QStringLiteral("exporter"), QStringLiteral("--tableur"), f.chemin(), csv});
    QCOMPARE(s.code, 1);
    QVERIFY2(s.err.contains(QStringLiteral("existe déjà")), qPrintable(s.err));
    QCOMPARE(lire(csv), QByteArray("ancien"));

    Base base(f.chemin());
    EnregistrerFonctions(base);
    // The last argument is the permission to replace. With false, an existing file gives a Refus,
    // and the check that follows shows it has not been touched.
    QVERIFY_THROWS_EXCEPTION(Refus, ExporterDansFichier(base, FormeExport::Tableur, {}, csv, false));
    QCOMPARE(lire(csv), QByteArray("ancien"));
    // The value returned is the number of transactions, 12, without the header.
    QCOMPARE(ExporterDansFichier(base, FormeExport::Tableur, {}, csv, true), 12);
    QCOMPARE(lire(csv), lire(attendu("export-tableur.csv")));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(csv).constData(), &st), 0);
    // The new file is for its owner alone, even though it takes the place of another one. The mask
    // 0777 leaves out the file type, which st_mode also holds.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(entreesDuDossier(f.dossier()), (QStringList{QStringLiteral("Transactions.db"), QStringLiteral("export.csv")}));
}

// Values are in ten-thousandths: -5590300 gives -559,03, with the zeros at the end dropped, and
// 1230000 gives 123 without a comma. The smallest value has no opposite in 64 bits, so a
// conversion that simply changed its sign would overflow.
void TestExport::texteDixMilliemes_data() {
    QTest::addColumn<qlonglong>("valeur");
    QTest::addColumn<QByteArray>("texte");
    QTest::newRow("zéro") << 0LL << QByteArray("0");
    QTest::newRow("entier") << 1230000LL << QByteArray("123");
    QTest::newRow("centimes") << -5590300LL << QByteArray("-559,03");
    QTest::newRow("un dix-millième") << 1LL << QByteArray("0,0001");
    QTest::newRow("moins d'une unité") << -3000LL << QByteArray("-0,3");
    QTest::newRow("le plus grand") << std::numeric_limits<qlonglong>::max() << QByteArray("922337203685477,5807");
    QTest::newRow("le plus petit") << std::numeric_limits<qlonglong>::min() << QByteArray("-922337203685477,5808");
}

void TestExport::texteDixMilliemes() {
    QFETCH(qlonglong, valeur);
    QFETCH(QByteArray, texte);
    QCOMPARE(TexteDixMilliemes(valeur), texte);
}

// Une lecture du fichier de données qui échoue à chaque point possible au milieu de l'export :
// l'ancien export reste tel quel, aucun fichier provisoire ne traîne, l'échec est dit.
// L'année d'un export se cherche dans l'index quand la colonne compare en texte : les mêmes
// lignes que Year(), dates mal formées, nombres, blobs et colonne déclarée DATE compris.
void TestExport::anneeCommeYear_data() {
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<int>("annee");
    // The declared type changes what SQLite stores and compares. Under TEXT the number 2009
    // becomes the text '2009'; under DATE, which has numeric affinity, the text '2009' becomes a
    // number; without a type, both stay as they are. The years 12345 and -1 do not fit in four
    // digits.
    for (const char *decl : {"TEXT", "DATE", "TEXT COLLATE NOCASE", ""})
        for (int annee : {2009, 2010, 0, 9999, 12345, -1})
            QTest::addRow("%s, %d", *decl ? decl : "sans type", annee) << QString::fromLatin1(decl) << annee;
}

void TestExport::anneeCommeYear() {
    QFETCH(QString, declaration);
    QFETCH(int, annee);
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("autre.db"));
    Base base(chemin, true);
    // The keys are given in the order of insertion, from 1 to 13, and each amount repeats its key,
    // which makes a difference easy to trace. The dates index is there so that the search by year
    // has something to use.
    base.executer(QStringLiteral("CREATE TABLE Compte (id INTEGER PRIMARY KEY, nom TEXT);"
                                 "CREATE TABLE Categorie (id INTEGER PRIMARY KEY, nom TEXT);"
                                 "CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, DateTransaction %1, "
                                 "DetailsTransaction TEXT, TypeTransaction TEXT, MontantTransaction REAL, idCompte INTEGER, "
                                 "idCategorie INTEGER);"
                                 "CREATE INDEX dates ON Transactions (DateTransaction);"
                                 "INSERT INTO Compte VALUES (1, 'Chèques');"
                                 "INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) VALUES "
                                 "('2009-05-11', 'Dépôt', 1, 1), ('2009', 'Dépôt', 2, 1), ('2009x', 'Dépôt', 3, 1), "
                                 "('20091-01-01', 'Dépôt', 4, 1), ('2010-01-01', 'Dépôt', 5, 1), (2009, 'Dépôt', 6, 1), "
                                 "(X'323030392D30312D3031', 'Dépôt', 7, 1), (NULL, 'Dépôt', 8, 1), ('  2009', 'Dépôt', 9, 1), "
                                 "('0000-01-01', 'Dépôt', 10, 1), ('9999-12-31', 'Dépôt', 11, 1), ('200', 'Dépôt', 12, 1), "
                                 "('2009-05-11', 'Retrait', 13, 2)")
                      .arg(declaration));
    EnregistrerFonctions(base);
    QList<qint64> attendues, lues;
    // The reference calls Year on each row, so it does not depend on the index. Its ORDER BY must
    // stay that of the export, as the lists are compared in order.
    Instruction i(base, QStringLiteral("SELECT IndexTransaction FROM Transactions WHERE Year(DateTransaction) = ?1 "
                                       "ORDER BY DateTransaction, IndexTransaction"));
    i.bind(1, annee);
    while (i.step()) attendues << i.entier(0);
    FiltreExport f;
    f.annee = annee;
    LireExport(base, f, [&](const LigneExport &l) { lues << l.numero.entier; });
    QCOMPARE(lues, attendues);
    f.idCompte = 2;
    lues.clear();
    LireExport(base, f, [&](const LigneExport &l) { lues << l.numero.entier; });
    // Only row 13 belongs to account 2, with a date of 2009; for any other year the two filters
    // together leave nothing.
    QCOMPARE(lues, annee == 2009 ? QList<qint64>{13} : QList<qint64>{});
}

void TestExport::exportInterrompuEnLecture() {
    FichierTest f;
    RemplirExemple(f);
    // Assez de lignes pour que la lecture s'étende sur de nombreuses pages.
    f.sql(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
                         "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) SELECT '2020-01-01', printf('ligne %d %.40c', k, 'x'), "
                         "'Dépôt', k / 100.0, 1 FROM n"));
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("export.csv"));
    QVERIFY(ecrire(csv, "ancien export"));
    int echecs = 0;
    // Attempt n makes the n-th read fail. The loop ends on the first n beyond the number of reads,
    // which tries every point without knowing that number in advance.
    for (int n = 1;; ++n) {
        QVERIFY2(n < 10000, "l'export n'aboutit jamais");
        bool reussi = false;
        QString message;
        {
            // The base is opened again for each attempt, so that the pages kept in memory by the
            // previous one do not spare the reads to be hit.
            Base base(f.chemin());
            EnregistrerFonctions(base);
            // Armed once the base is open and the functions are registered: the count begins with
            // the reads of the export, not with those made before it.
            fautes::Armer(fautes::Genre::Lecture, n, fautes::Panne::ErreurES, false);
            try {
                ExporterDansFichier(base, FormeExport::Tableur, {}, csv, true);
                reussi = true;
            } catch (const ErreurBD &e) {
                message = ExpliquerErreur(e);
            }
            // Disarmed before the end of the block, so the closing of the base cannot meet the
            // failure. Declenchee is consulted afterwards and still answers for this attempt.
            fautes::Desarmer();
        }
        if (!fautes::Declenchee()) {
            // Plus aucune lecture à faire échouer : l'export a abouti.
            QVERIFY(reussi);
            break;
        }
        if (reussi) {
            // L'échec a frappé une lecture que SQLite refait : l'export est complet.
            QCOMPARE(lignesTableur(lire(csv)).size(), 3013);
            // The complete export has replaced the old content, which is put back so that the next
            // attempt can check that it survives.
            QVERIFY(ecrire(csv, "ancien export"));
            continue;
        }
        ++echecs;
        QVERIFY2(!message.isEmpty(), qPrintable(QString::number(n)));
        QCOMPARE(lire(csv), QByteArray("ancien export"));
        // The data file and the old export, nothing else: the provisional file must go away on
        // failure as well.
        QCOMPARE(entreesDuDossier(f.dossier()), (QStringList{QStringLiteral("Transactions.db"), QStringLiteral("export.csv")}));
    }
    QVERIFY(echecs > 3);  // l'export a bien été coupé en route, pas seulement au début
    const QList<QStringList> lignes = lignesTableur(lire(csv));
    QCOMPARE(lignes.size(), 3013);
}

// L'écriture du fichier qui échoue (taille limitée, comme un disque plein) à divers points :
// l'ancien fichier reste, aucun provisoire ne traîne, la cause est dite en français.
void TestExport::exportInterrompuEnEcriture() {
    FichierTest f;
    RemplirExemple(f);
    f.sql(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 4000) "
                         "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) SELECT '2020-01-01', printf('ligne %d', k), 'Retrait', k, 1 FROM n"));
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("export.csv"));
    QVERIFY(ecrire(csv, "ancien export"));
    // Opened before any limit applies, and kept for all the attempts, since the export only reads
    // it.
    Base base(f.chemin());
    EnregistrerFonctions(base);
    // Limits of 0 and 1 byte stop the very first write; the larger ones let the file grow before
    // they cut it. Each must stay below the size of the whole export, otherwise no Refus would be
    // thrown and the message would remain empty.
    for (const rlim_t limite : {rlim_t(0), rlim_t(1), rlim_t(1000), rlim_t(64 * 1024), rlim_t(100 * 1024)}) {
        QString message;
        {
            LimiteTaille l(limite);
            try {
                ExporterDansFichier(base, FormeExport::Tableur, {}, csv, true);
            } catch (const Refus &r) {
                // The sentence is kept and judged after the block, so that neither the checks nor
                // the test log run under the limit.
                message = r.phrase();
            }
        }
        QVERIFY2(message.startsWith(QStringLiteral("le fichier dépasse la taille permise (« ")), qPrintable(message));
        QVERIFY(message.contains(csv));
        QCOMPARE(lire(csv), QByteArray("ancien export"));
        QCOMPARE(entreesDuDossier(f.dossier()), (QStringList{QStringLiteral("Transactions.db"), QStringLiteral("export.csv")}));
    }
    // With the limit lifted, the same connection exports everything: 12 + 4000 transactions. This
    // shows that the earlier failures left it usable.
    QCOMPARE(ExporterDansFichier(base, FormeExport::Tableur, {}, csv, true), 4012);
}

// Un dossier absent, ou où l'on ne peut pas écrire : l'échec le dit, rien n'est créé.
void TestExport::dossierInterdit() {
    FichierTest f;
    RemplirExemple(f);
    const QString absent = QDir(f.dossier()).filePath(QStringLiteral("absent/export.csv"));
    // The parent folder is missing. The export must say so and not create it.
    const Sortie a = lancer({QStringLiteral("exporter"), QStringLiteral("--tableur"), f.chemin(), absent});
    QCOMPARE(a.code, 1);
    QVERIFY2(a.err.contains(QStringLiteral("le dossier n'existe pas")), qPrintable(a.err));
    // Root ignores the permission bits, so the second half would not fail as expected; the first
    // half has already been checked.
    if (::geteuid() == 0) QSKIP("l'administrateur écrit partout");
    QTemporaryDir d;
    // 0500 lets the owner list and enter the folder but not create anything in it.
    QVERIFY(::chmod(QFile::encodeName(d.path()).constData(), 0500) == 0);
    const QString csv = QDir(d.path()).filePath(QStringLiteral("export.csv"));
    const Sortie s = lancer({QStringLiteral("exporter"), f.chemin(), csv});
    ::chmod(QFile::encodeName(d.path()).constData(), 0700);
    // The checks wait until the rights are restored: a failed QCOMPARE returns at once and would
    // leave the folder closed to writing.
    QCOMPARE(s.code, 1);
    QVERIFY2(s.err.contains(QStringLiteral("l'accès est refusé")), qPrintable(s.err));
    QVERIFY(entreesDuDossier(d.path()).isEmpty());
}

// Un texte que Qt relit autrement que ses octets (UTF-8 abîmé, BOM en tête) est écrit comme le
// reste du programme le montre ; la protection des formules juge le texte relu.
void TestExport::textesRelus_data() {
    QTest::addColumn<QString>("details");  // expression SQL
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("tableur");
    QTest::newRow("BOM en tête") << "CAST(X'EFBBBF41' AS TEXT)" << "A" << "A";
    // The BOM hides the equals sign if only the raw bytes are examined. Once it is gone, the text
    // starts like a formula, and the spreadsheet form puts an apostrophe in front.
    QTest::newRow("BOM puis formule") << "CAST(X'EFBBBF3D31' AS TEXT)" << "=1" << "'=1";
    // Only the first BOM is dropped on reading; the second is an ordinary character and stays in
    // both forms.
    QTest::newRow("deux BOM") << "CAST(X'EFBBBFEFBBBF41' AS TEXT)" << QStringLiteral("\uFEFFA") << QStringLiteral("\uFEFFA");
    // C3 announces a second byte that 28 cannot be. It becomes U+FFFD, and the parenthesis that
    // follows is kept.
    QTest::newRow("UTF-8 abîmé") << "CAST(X'41C328' AS TEXT)" << QStringLiteral("A\uFFFD(") << QStringLiteral("A\uFFFD(");
    QTest::newRow("formule abîmée") << "CAST(X'3DC3' AS TEXT)" << QStringLiteral("=\uFFFD") << QStringLiteral("'=\uFFFD");
    // A blob is shown as text, and its leading minus sign gets the apostrophe too. The semicolon
    // inside also checks that the field is quoted properly.
    QTest::newRow("blob") << "X'2D413B42'" << "-A;B" << "'-A;B";
    QTest::newRow("surlong") << "CAST(X'C0AF' AS TEXT)" << QStringLiteral("\uFFFD\uFFFD") << QStringLiteral("\uFFFD\uFFFD");
}

void TestExport::textesRelus() {
    QFETCH(QString, details);
    QFETCH(QString, script);
    QFETCH(QString, tableur);
    FichierTest f;
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 1, 1);
    // The expression is inserted as SQL and not as a bound value, so that CAST and X'...' are
    // evaluated. Without a WHERE it changes the single transaction just added.
    f.sql(QStringLiteral("UPDATE Transactions SET DetailsTransaction = %1").arg(details));
    Base base(f.chemin());
    EnregistrerFonctions(base);
    for (const FormeExport forme : {FormeExport::Script, FormeExport::Tableur}) {
        std::string octets;
        // The export arrives in pieces, which are appended as they come: a row may be read only
        // once the whole text has been gathered.
        EcrireExport(base, forme, {}, [&](std::string_view m) { octets.append(m); });
        QList<QStringList> lignes;
        if (forme == FormeExport::Tableur) {
            lignes = lignesTableur(QByteArray(octets.data(), static_cast<qsizetype>(octets.size())));
        } else {
            QVERIFY(LireCsv(QString::fromUtf8(octets.data(), static_cast<qsizetype>(octets.size())), u',', lignes));
        }
        QCOMPARE(lignes.size(), 2);
        // The details are not in the same place in both forms: in the spreadsheet form, column 6
        // is the signed amount, which pushes them to 7.
        if (forme == FormeExport::Script) QCOMPARE(lignes[1][6], script);
        else QCOMPARE(lignes[1][7], tableur);
    }
}

// « Montant signé » : la règle de la fonction SQL MontantSigne (celle des sommes du panneau),
// appliquée par l'export aux champs qu'il a lus, quels que soient leurs types.
void TestExport::montantSigneCommeLaFonction_data() {
    QTest::addColumn<QString>("type");     // expressions SQL
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("attendu");  // la colonne au tableur
    // The field is expected as written, quotes included: a decimal comma calls for them, while a
    // whole amount such as -7 goes without.
    QTest::newRow("dépôt") << "'Dépôt'" << "559.03" << "\"559,03\"";
    QTest::newRow("retrait") << "'Retrait'" << "87.35" << "\"-87,35\"";
    QTest::newRow("retrait entier") << "'Retrait'" << "CAST(7 AS INTEGER)" << "-7";
    // 0.03125 is 312.5 ten-thousandths, exactly halfway. The tie goes to the even neighbour, 312,
    // hence 0,0312 and not 0,0313.
    QTest::newRow("à égalité, vers le pair") << "'Dépôt'" << "0.03125" << "\"0,0312\"";
    QTest::newRow("autre type") << "'Virement'" << "10" << "";
    // The type must match to the letter. Like an unknown type or a blob with the same bytes, it
    // leaves the column empty rather than at zero.
    QTest::newRow("type à la casse près") << "'dépôt'" << "10" << "";
    QTest::newRow("type Null") << "NULL" << "10" << "";
    QTest::newRow("type blob") << "CAST('Dépôt' AS BLOB)" << "10" << "";
    QTest::newRow("montant Null") << "'Dépôt'" << "NULL" << "";
    // The text '12' is not converted to a number, so it has no signed amount.
    QTest::newRow("montant texte") << "'Dépôt'" << "'12'" << "";
    // 1e300 does not fit in 64 bits of ten-thousandths: the field stays empty and the export goes
    // on.
    QTest::newRow("hors plage") << "'Retrait'" << "1e300" << "";
}

void TestExport::montantSigneCommeLaFonction() {
    QFETCH(QString, type);
    QFETCH(QString, montant);
    QFETCH(QString, attendu);
    FichierTest f;
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 1, 1);
    // Without this step, the REAL column would turn the text '12' and the integer 7 into real
    // numbers before the export saw them.
    f.sql(transactionsSansAffinite({QStringLiteral("TypeTransaction"), QStringLiteral("MontantTransaction")}) +
          QStringLiteral("UPDATE Transactions SET TypeTransaction = %1, MontantTransaction = %2").arg(type, montant));
    Base base(f.chemin());
    EnregistrerFonctions(base);
    Instruction r(base, QStringLiteral("SELECT MontantSigne(TypeTransaction, MontantTransaction) FROM Transactions"));
    QVERIFY(r.step());
    QString parLaFonction;
    if (!r.estNull(0)) {
        parLaFonction = QString::fromLatin1(TexteDixMilliemes(r.entier(0)));
        // The SQL function gives a bare number, so the quotes of the CSV are added here to compare
        // like with like.
        if (parLaFonction.contains(u',')) parLaFonction = u'"' + parLaFonction + u'"';
    }
    QCOMPARE(parLaFonction, attendu);
    std::string octets;
    EcrireExport(base, FormeExport::Tableur, {}, [&](std::string_view m) { octets.append(m); });
    // The raw text is cut without a CSV reader, to keep the quotes visible. This holds because the
    // fields before the signed amount contain neither a semicolon nor a line break in this row.
    const QList<QByteArray> lignes = QByteArray(octets.data(), static_cast<qsizetype>(octets.size())).split('\n');
    QVERIFY(lignes.size() >= 2);
    QCOMPARE(QString::fromUtf8(lignes[1].split(';').value(6)), attendu);
}

// Le nom du compte et de la catégorie de chaque ligne : exactement celui de la sous-requête
// « (SELECT nom FROM Compte WHERE Compte.id = t.idCompte LIMIT 1) », quels que soient le type
// des ids et le schéma du fichier (l'export lit les noms une fois par id, à côté de la requête).
void TestExport::nomsCommeLaSousRequete_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("premiere");  // la première ligne attendue : le cas est bien celui visé
    QTest::newRow("schéma de kesmar") << QString() << QStringLiteral("Chèques|Loisirs");
    // Two accounts share the id 1. LIMIT 1 keeps the first one found, « Premier », and the export
    // must not keep the last one instead.
    QTest::newRow("id en double") << QStringLiteral("DROP TABLE Compte; CREATE TABLE Compte (id INTEGER, nom TEXT);"
                                                    "INSERT INTO Compte VALUES (2, 'Autre'), (1, 'Premier'), (1, 'Second');")
                                  << QStringLiteral("Premier|Loisirs");
    // Compte.id TEXT comparé à un entier : la sous-requête convertit '01' en 1, un entier lié
    // ne le ferait pas.
    QTest::newRow("id texte") << QStringLiteral("DROP TABLE Compte; CREATE TABLE Compte (id TEXT, nom TEXT);"
                                                "INSERT INTO Compte VALUES ('01', 'Zéro un'), ('1', 'Un'), ('2', 'Deux');")
                              << QStringLiteral("Zéro un|Loisirs");
    // The id column has no type, but idCategorie is INTEGER, so SQLite compares them as numbers:
    // '3', 3.0 and 3 are all equal to 3, and the first row, « Texte », wins.
    QTest::newRow("id sans type") << QStringLiteral("DROP TABLE Categorie; CREATE TABLE Categorie (id, nom);"
                                                    "INSERT INTO Categorie VALUES ('3', 'Texte'), (3.0, 'Réel'), (3, 'Entier');")
                                  << QStringLiteral("Chèques|Texte");
    // idCompte sans affinité : un texte '2' et un réel 1.0 trouvent leur compte, comme dans la sous-requête.
    QTest::newRow("idCompte texte et réel")
        << transactionsSansAffinite({QStringLiteral("idCompte"), QStringLiteral("idCategorie")}) +
               QStringLiteral("UPDATE Transactions SET idCompte = 1.0, idCategorie = '3' WHERE IndexTransaction = 1;"
                          "UPDATE Transactions SET idCompte = '2' WHERE IndexTransaction = 2;"
                          "UPDATE Transactions SET idCompte = X'02' WHERE IndexTransaction = 3;")
        << QStringLiteral("Chèques|Loisirs");
    // Plus d'ids que les noms gardés en mémoire : ils sont relus, jamais confondus.
    QTest::newRow("milliers d'ids")
        << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
                          " INSERT INTO Compte SELECT i, 'C' || i FROM n;"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)"
                          " INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte)"
                          " SELECT '2025-01-01', 'Dépôt', 1, (i * 7919) % 6007 FROM n;")
        << QStringLiteral("Chèques|Loisirs");
}

void TestExport::nomsCommeLaSousRequete() {
    QFETCH(QString, sql);
    QFETCH(QString, premiere);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.categorie(3, QStringLiteral("Loisirs"));
    // The four rows cover a complete pair of names, a missing category, an account that does not
    // exist (9), and ids already met, for which a name kept in memory can serve again.
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 1, 1, 3);
    f.transaction(QStringLiteral("2024-01-02"), kRetrait, 2, 2);
    f.transaction(QStringLiteral("2024-01-03"), kRetrait, 3, 9, 3);
    f.transaction(QStringLiteral("2024-01-04"), kRetrait, 4, 1, 3);
    // Run after the base rows, so that a case can replace a table or change the transactions
    // already there.
    if (!sql.isEmpty()) f.sql(sql);
    Base base(f.chemin());
    EnregistrerFonctions(base);
    QStringList attendus;
    // The sub-query serves as the reference. The order by date then key is that of the export, so
    // the two lists line up row by row.
    Instruction r(base, QStringLiteral("SELECT (SELECT nom FROM Compte WHERE Compte.id = t.idCompte LIMIT 1),"
                                       " (SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie LIMIT 1)"
                                       " FROM Transactions AS t ORDER BY t.DateTransaction, t.IndexTransaction"));
    // This sign stands for Null, so that a missing name is not mistaken for an empty one.
    const auto nul = QStringLiteral("∅");
    while (r.step()) attendus << (r.estNull(0) ? nul : r.texte(0)) + u'|' + (r.estNull(1) ? nul : r.texte(1));
    QStringList lus;
    const auto texte = [&](const ChampBrut &c) {
        if (c.sorte == ChampBrut::Sorte::Null) return nul;
        return QString::fromUtf8(c.octets.data(), static_cast<qsizetype>(c.octets.size()));
    };
    LireExport(base, {}, [&](const LigneExport &l) { lus << texte(l.compte) + u'|' + texte(l.categorie); });
    // The size is compared first, to tell a lost row from a wrong name. In the case of thousands
    // of ids, the idCompte values go from 0 to 6006 while the accounts are 1, 2 and 10 to 6000, so
    // some rows must also come out without a name.
    QCOMPARE(lus.size(), attendus.size());
    // value(0) gives an empty string on an empty list where an index would stop the program, and
    // the check then fails normally.
    QCOMPARE(lus.value(0), premiere);
    QCOMPARE(lus, attendus);
}

// No window is opened in these tests, so an application without a graphical part is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
