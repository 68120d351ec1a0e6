// SPDX-License-Identifier: GPL-3.0-or-later
// Connexion, règle des requêtes et fonctions SQL ajoutées à SQLite.
#include "aide_tests.h"
#include "registreNeuf.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sqlite3.h>

using namespace kesmar;
using namespace kesmar::test;

// Drives the database layer against SQLite files built for the occasion: opening and reopening a
// connection, walking a result, preparing statements, and the texts shown when something fails. A
// test that needs a file builds its own, opens it through ModBD, then reads back through Executer
// and Resultat or through a prepared Instruction, so no state passes from one test or data row to
// the next. Opening reports failure by returning false and filling derniereErreur, while reading
// and preparing throw ErreurBD, and refusals by the program itself throw Refus. The error-text
// test needs no file: it builds the exception by hand and checks its two renderings.
class TestBase : public QObject {
    Q_OBJECT
private slots:
    void ouvertureReussie();
    void ouvertureManquee_data();
    void ouvertureManquee();
    void secondeOuvertureGardeUneConnexion();
    void reconnexionManqueeGardeLaConnexion();
    void resultatCommeUnRecordset();
    void nullDistinctDeZeroEtDuVide();
    void uneSeuleInstructionParPreparation();
    void fonctionYear_data();
    void fonctionYear();
    void likeSansEgardALaCasse_data();
    void likeSansEgardALaCasse();
    void ordreFrancaisDesNoms();
    void erreurDiteEnFrancais_data();
    void erreurDiteEnFrancais();
    void refusDuProgramme_data();
    void refusDuProgramme();
};

void TestBase::ouvertureReussie() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QVERIFY(bd.estConnecte());
    // EssayerConnexion answers with an error text, so an empty string means success. It runs here
    // while the main connection is open, and the trial must not prevent the normal close that
    // follows.
    QCOMPARE(bd.EssayerConnexion(f.chemin(), QStringLiteral("3")), QString());
    bd.FermerBase();
    QVERIFY(!bd.estConnecte());
}

void TestBase::ouvertureManquee_data() {
    // Three kinds of file come from this column. Empty means no file at all, the word sqlite means
    // a valid base that the sql column then damages, and other bytes are written as they are.
    QTest::addColumn<QByteArray>("contenu");     // contenu du fichier ; vide = pas de fichier
    QTest::addColumn<QString>("sql");            // SQL appliqué à un fichier valide
    QTest::addColumn<QString>("attendu");        // fragment du texte d'erreur
    // The missing file must be reported as such. SQLite can create a file on opening, so the end
    // of the test also checks that none has appeared.
    QTest::newRow("absent") << QByteArray() << QString() << "n'existe pas";
    // 100 copies of a 24-byte line make 2400 bytes, well beyond the 100-byte header of an SQLite
    // file, so the refusal comes from the content and not from a file that is too short.
    QTest::newRow("texte") << QByteArray("ceci n'est pas une base\n").repeated(100) << QString()
                           << "SQLite-->le fichier n'est pas une base de données SQLite";
    QTest::newRow("sans table Compte") << QByteArray("sqlite") << "DROP TABLE Compte" << "kesmar-->la table « Compte » est absente";
    QTest::newRow("sans table Categorie") << QByteArray("sqlite") << "DROP TABLE Categorie" << "« Categorie » est absente";
    // The table is rebuilt under its own name with one column missing, so checking table names is
    // not enough to refuse this file: the columns have to be looked at too.
    QTest::newRow("sans colonne de montant")
        << QByteArray("sqlite")
        << "DROP TABLE Transactions; CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, "
           "DateTransaction, DetailsTransaction, TypeTransaction, idCompte, idCategorie)"
        << "la colonne « MontantTransaction » de la table « Transactions » est absente";
}

void TestBase::ouvertureManquee() {
    QFETCH(QByteArray, contenu);
    QFETCH(QString, sql);
    QFETCH(QString, attendu);
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("Transactions.db"));
    if (contenu == "sqlite") {
        CreerBase(chemin);
        // The temporary Base is destroyed at the end of this statement, which closes the
        // connection before the bytes of the damaged file are read for the later comparison.
        Base(chemin).executer(sql);
    } else if (!contenu.isEmpty()) {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(contenu);
    }
    // Snapshot taken before the opening is attempted. A missing file gives an empty array, but
    // that case is checked further down by the absence of the file, not by its content.
    const QByteArray avant = QFile::exists(chemin) ? [&] { QFile f(chemin); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();

    ModBD bd(chemin);
    QVERIFY(!bd.OuvrirBase());
    QVERIFY2(bd.derniereErreur.contains(attendu), qPrintable(bd.derniereErreur));
    // The arrow separates the origin of the error from its text, as in SQLite--> or kesmar-->, and
    // it must be there whatever the cause.
    QVERIFY(bd.derniereErreur.contains(QStringLiteral("-->")));
    QVERIFY(!bd.estConnecte());
    // After a failed opening there is no connection to read from: the read must throw and not
    // return an empty list, which would look like a file without accounts.
    QVERIFY_THROWS_EXCEPTION(ErreurBD, bd.LireComptes());
    // Jamais de fichier créé ni changé.
    if (contenu.isEmpty()) QVERIFY(!QFile::exists(chemin));
    else {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), avant);
    }
}

void TestBase::secondeOuvertureGardeUneConnexion() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // Raw address kept for comparison and never dereferenced. The two addresses are sure to differ
    // when the second connection is built before the first is released, since an allocator may
    // hand out a freed address again.
    Base *premiere = bd.cnBD.get();
    QVERIFY(bd.OuvrirBase());
    QVERIFY(bd.cnBD.get() != premiere);  // l'ancienne a été libérée, donc fermée
    QVERIFY(bd.LireComptes().empty());
}

void TestBase::reconnexionManqueeGardeLaConnexion() {
    FichierTest f;
    f.compte(1, QStringLiteral("Visa"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // Points the next opening at a file that does not exist. The old connection may be given up
    // only once the new one has succeeded, so the one account must still be readable after the
    // failure.
    bd.cheminBase = f.dossier() + QStringLiteral("/disparu.db");
    QVERIFY(!bd.OuvrirBase());
    QVERIFY(!bd.derniereErreur.isEmpty());
    QCOMPARE(bd.LireComptes().size(), std::size_t(1));
}

void TestBase::resultatCommeUnRecordset() {
    FichierTest f;
    // Inserted as 2, 1, 3 so that the expected a, b, c can come from the Order by and not from the
    // order of insertion.
    f.compte(2, QStringLiteral("b"));
    f.compte(1, QStringLiteral("a"));
    f.compte(3, QStringLiteral("c"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Resultat rs = bd.Executer(QStringLiteral("Select id, nom From Compte Order by id"));
    QCOMPARE(rs.Fields(QStringLiteral("NOM")).versTexte(), QStringLiteral("a"));  // casse ignorée
    QCOMPARE(rs.RecordCount(), 3);                                                 // exact, même après une lecture
    QCOMPARE(rs.Fields(0).versEntier(), std::int64_t(1));                          // toujours sur la première ligne
    QStringList vus;
    // MoveFirst goes back to the first row after the reads above. The loop leaves the cursor past
    // the last row, which is the state the next check needs.
    for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext()) vus << rs.Fields(QStringLiteral("Nom")).versTexte();
    QCOMPARE(vus, QStringList({"a", "b", "c"}));
    QVERIFY_THROWS_EXCEPTION(ErreurBD, rs.Fields(0));
    // Back on a valid row, so that the two exceptions below come from the unknown name and the bad
    // index and not from being past the end. The query has two columns, hence indexes 0 and 1.
    rs.MoveFirst();
    QVERIFY_THROWS_EXCEPTION(ErreurBD, rs.Fields(QStringLiteral("absente")));
    QVERIFY_THROWS_EXCEPTION(ErreurBD, rs.Fields(7));

    Resultat vide = bd.Executer(QStringLiteral("Select id From Compte Where id = 99"));
    QCOMPARE(vide.RecordCount(), 0);
    QVERIFY(vide.EOF_());
}

void TestBase::nullDistinctDeZeroEtDuVide() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // One column for each kind of value. 0 and 0.0 must stay apart as integer and real, and the
    // empty text must not be taken for Null.
    Resultat rs = bd.Executer(QStringLiteral("Select NULL, 0, '', 0.0"));
    QVERIFY(rs.Fields(0).estNull());
    QVERIFY(!rs.Fields(1).estNull());
    QVERIFY(rs.Fields(1).estEntier());
    QVERIFY(!rs.Fields(2).estNull());
    QVERIFY(rs.Fields(2).estTexte());
    QVERIFY(rs.Fields(3).estReel());
    // Un texte vide lié reste un texte vide, pas Null.
    Instruction i(bd.base(), QStringLiteral("Select typeof(?), typeof(?)"));
    // A default-constructed QString is null in the Qt sense, the next one is empty but not null.
    // Both must reach SQLite as text: a Null would make typeof answer null. Parameters count from
    // 1, result columns from 0.
    i.bind(1, QString());
    i.bind(2, QStringLiteral(""));
    QVERIFY(i.step());
    QCOMPARE(i.texte(0), QStringLiteral("text"));
    QCOMPARE(i.texte(1), QStringLiteral("text"));
}

void TestBase::uneSeuleInstructionParPreparation() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // The exception must come from the constructor, before any step. If the text after the
    // semicolon were ignored silently, a caller would believe that both statements had run.
    QVERIFY_THROWS_EXCEPTION(ErreurBD, Instruction(bd.base(), QStringLiteral("Select 1; Delete From Compte")));
    QVERIFY_THROWS_EXCEPTION(ErreurBD, Instruction(bd.base(), QStringLiteral("Selec 1")));
}

void TestBase::fonctionYear_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("attendu");  // QVariant() = Null
    QTest::newRow("date") << "'2009-05-11'" << QVariant(2009);
    QTest::newRow("an 1") << "'0001-01-01'" << QVariant(1);
    QTest::newRow("null") << "NULL" << QVariant();
    // Too short to hold a four-digit year: the answer is Null, not 200.
    QTest::newRow("texte court") << "'200'" << QVariant();
    QTest::newRow("pas des chiffres") << "'abcd-05-11'" << QVariant();
    // An integer, not a text. Its first four digits look like a year, yet the result must be Null.
    QTest::newRow("nombre") << "20090511" << QVariant();
}

void TestBase::fonctionYear() {
    QFETCH(QString, expression);
    QFETCH(QVariant, attendu);
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // The expression is pasted into the SQL and not bound, so that NULL, the quoted texts and the
    // bare number each reach Year with their own SQL type.
    Resultat rs = bd.Executer(QStringLiteral("Select Year(%1)").arg(expression));
    if (attendu.isValid()) QCOMPARE(rs.Fields(0).versEntier(), attendu.toLongLong());
    else QVERIFY(rs.Fields(0).estNull());
}

void TestBase::likeSansEgardALaCasse_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("motif");
    QTest::addColumn<bool>("attendu");
    // SQLite's built-in LIKE folds case for ASCII letters alone, so É against é is the row that
    // needs the replacement function.
    QTest::newRow("accent majuscule") << "Épicerie du marché" << "%épicerie%" << true;
    QTest::newRow("majuscules") << "loyer de mai" << "%LOYER%" << true;
    // Case is ignored but accents are not: E and É remain different letters.
    QTest::newRow("accent différent") << "Epicerie" << "%épicerie%" << false;
    QTest::newRow("souligné") << "abc" << "a_c" << true;
    // The emoji takes two UTF-16 units and four UTF-8 bytes. The underscore must consume one whole
    // character, so neither bytes nor units may be counted.
    QTest::newRow("souligné sur un émoji") << "a😀c" << "a_c" << true;
    // The percent sign after 15 in the pattern is a wildcard like the others. It matches the sign
    // in the text because it matches any run of characters.
    QTest::newRow("pourcent au milieu") << "Rabais de 15% au magasin" << "%15%%" << true;
    QTest::newRow("guillemet") << "l'appartement" << "%l'a%" << true;
    QTest::newRow("absent") << "Salaire" << "%loyer%" << false;
    // The pattern has to cover the whole text: ab matches the start of abc but leaves c over.
    QTest::newRow("motif exact") << "abc" << "ab" << false;
    QTest::newRow("vide") << "" << "%%" << true;
    // The first wildcard has to swallow aX before b fits, and the second then swallows X before c.
    QTest::newRow("retours arrière") << "aXbXc" << "%b%c" << true;
}

void TestBase::likeSansEgardALaCasse() {
    QFETCH(QString, texte);
    QFETCH(QString, motif);
    QFETCH(bool, attendu);
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // SQLite calls a two-argument function for plain LIKE and a three-argument one when ESCAPE is
    // given, and they are registered separately. Both forms are tested with the same data; no
    // pattern contains the exclamation mark, so they must agree.
    Instruction i(bd.base(), QStringLiteral("Select ? LIKE ?, ? LIKE ? ESCAPE '!'"));
    i.bind(1, texte);
    i.bind(2, motif);
    i.bind(3, texte);
    i.bind(4, motif);
    QVERIFY(i.step());
    QCOMPARE(i.entier(0) == 1, attendu);
    QCOMPARE(i.entier(1) == 1, attendu);
}

void TestBase::ordreFrancaisDesNoms() {
    FichierTest f;
    f.compte(1, QStringLiteral("visa"));
    f.compte(2, QStringLiteral("Épargne"));
    f.compte(3, QStringLiteral("chèques"));
    f.compte(4, QStringLiteral("Chalet"));
    f.categorie(1, QStringLiteral("Salaire"));
    f.categorie(2, QStringLiteral("Loyer"));
    f.categorie(3, QStringLiteral("Épicerie"));
    f.categorie(4, QStringLiteral("Transport"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QStringList noms;
    for (const Entree &e : bd.LireComptes()) noms << e.nom;
    // A comparison of bytes would put Épargne after visa, because É starts with a byte above every
    // ASCII letter. Here it sorts as an e, between chèques and visa.
    QCOMPARE(noms, QStringList({"Chalet", "chèques", "Épargne", "visa"}));
    noms.clear();
    for (const Entree &e : bd.LireCategories()) noms << e.nom;
    QCOMPARE(noms, QStringList({"Épicerie", "Loyer", "Salaire", "Transport"}));
}

// Ce qu'un échec dit à l'utilisateur : une phrase française ; les mots de SQLite, s'il y en a,
// seulement en détail.
void TestBase::erreurDiteEnFrancais_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");      // tel que l'exception le porte
    QTest::addColumn<QString>("explication");  // ExpliquerErreur
    QTest::addColumn<QString>("detail");       // DetailErreur
    // Busy and locked are two distinct SQLite codes, but the user gets the same sentence for both.
    // The original English words survive in the detail.
    QTest::newRow("verrou") << SQLITE_BUSY << "database is locked" << "le fichier est verrouillé par un autre programme"
                            << "database is locked";
    QTest::newRow("verrou de table") << SQLITE_LOCKED << "database table is locked"
                                     << "le fichier est verrouillé par un autre programme" << "database table is locked";
    // This is an extended code, whose low byte carries the primary code SQLITE_IOERR. The sentence
    // must be found for the extended value too; the unique constraint below relies on the same
    // thing.
    QTest::newRow("disque") << SQLITE_IOERR_WRITE << "disk I/O error" << "erreur de lecture ou d'écriture du fichier"
                            << "disk I/O error";
    // SQLITE_ERROR is too general to explain anything by itself, so the name of the table has to
    // be picked out of the message. The next row does the same for a column.
    QTest::newRow("table disparue") << SQLITE_ERROR << "no such table: Transactions"
                                    << "la table « Transactions » n'existe pas" << "no such table: Transactions";
    QTest::newRow("colonne disparue") << SQLITE_ERROR << "no such column: nom" << "la colonne « nom » n'existe pas"
                                      << "no such column: nom";
    QTest::newRow("contrainte") << SQLITE_CONSTRAINT_UNIQUE << "UNIQUE constraint failed: kesmar_releve.fitid"
                                << "une règle du fichier refuse cette écriture"
                                << "UNIQUE constraint failed: kesmar_releve.fitid";
    // A code with no sentence of its own falls back to a general one that quotes the number.
    QTest::newRow("code inconnu") << 200 << "something odd" << "la base de données a refusé l'opération (code 200)"
                                  << "something odd";
    // Les phrases du programme sont déjà françaises : rendues telles quelles, sans détail.
    QTest::newRow("phrase du programme, cause connue")
        << SQLITE_CANTOPEN << "le fichier « a.db » existe déjà"
        << "le fichier ne peut pas être ouvert (le fichier « a.db » existe déjà)" << "";
    // This row and the next share code 21, so the code cannot decide between them. The program's
    // sentence is returned whole, while SQLite's own words move to the detail. This sentence has
    // no accented letter, so accents alone cannot identify French.
    QTest::newRow("phrase du programme sans accent") << SQLITE_MISUSE << "aucune base n'est ouverte"
                                                     << "aucune base n'est ouverte" << "";
    QTest::newRow("usage, dit par SQLite") << SQLITE_MISUSE << "bad parameter or other API misuse"
                                           << "la base de données a refusé l'opération (code 21)"
                                           << "bad parameter or other API misuse";
    QTest::newRow("phrase du programme, code à lui") << -1 << "la table « Compte » est absente"
                                                     << "la table « Compte » est absente" << "";
}

void TestBase::erreurDiteEnFrancais() {
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, explication);
    QFETCH(QString, detail);
    const ErreurBD e(code, message);
    QCOMPARE(ExpliquerErreur(e), explication);
    QCOMPARE(DetailErreur(e), detail);
}

// Ce que le programme refuse de lui-même arrive comme un Refus (jamais comme un échec de
// SQLite, qui ajouterait une cause générale et un détail), et rien n'est touché.
void TestBase::refusDuProgramme_data() {
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("attendu");  // fragment de la phrase
    QTest::newRow("création sur un fichier qui existe") << "base existante" << "« %1 » existe déjà";
    QTest::newRow("registre sur un fichier qui existe") << "registre existant" << "« %1 » existe déjà";
    QTest::newRow("nom du premier compte vide") << "nom vide" << "le nom du compte ne peut pas être vide";
    QTest::newRow("nom du premier compte avec tabulation") << "tabulation" << "ni de tabulation";
    QTest::newRow("un fichier à la place du dossier") << "dossier" << "un fichier porte déjà ce nom";
}

void TestBase::refusDuProgramme() {
    QFETCH(QString, cas);
    QFETCH(QString, attendu);
    QTemporaryDir d;
    QString chemin = d.filePath(QStringLiteral("a.db"));
    // The two names end differently, existant and existante, hence the two conditions. The
    // one-byte file written here must stop both CreerBase and CreerRegistre.
    if (cas.endsWith(QLatin1String("existant")) || cas == QLatin1String("base existante")) {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    if (cas == QLatin1String("dossier")) {
        // Opening for writing creates an ordinary file called dossier. The target path then passes
        // through it as if it were a directory, which cannot be created.
        QFile f(d.filePath(QStringLiteral("dossier")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        chemin = d.filePath(QStringLiteral("dossier/a.db"));
    }
    // Listed after the obstacles have been put in place, hidden entries included, so that a
    // leftover temporary file would show up in the final comparison.
    const QStringList avant = QDir(d.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QString phrase;
    try {
        if (cas == QLatin1String("base existante")) CreerBase(chemin);
        else if (cas == QLatin1String("nom vide")) CreerRegistre(chemin, QStringLiteral("  "));
        else if (cas == QLatin1String("tabulation")) CreerRegistre(chemin, QStringLiteral("Compte\tjoint"));
        else CreerRegistre(chemin, QStringLiteral("Courant"));
        // Reached only when nothing was thrown. The handler below takes Refus, so an ordinary
        // SQLite failure is not counted as a refusal.
        QFAIL("accepté");
    } catch (const Refus &r) {
        phrase = r.phrase();
    }
    // The path is inserted only when the expected text has a placeholder, since arg on a string
    // without one emits a warning. The cases of an existing file thus also check that the path is
    // named.
    QVERIFY2(phrase.contains(attendu.contains(u'%') ? attendu.arg(chemin) : attendu), qPrintable(phrase));
    // These words open the general explanation for a file that cannot be opened. Finding them
    // would mean that the refusal had been dressed up as an SQLite error.
    QVERIFY2(!phrase.contains(QStringLiteral("ne peut pas être ouvert")), qPrintable(phrase));
    QCOMPARE(QDir(d.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), avant);
}

QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
