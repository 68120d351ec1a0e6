// SPDX-License-Identifier: GPL-3.0-or-later
// Connexion, règle des requêtes et fonctions SQL ajoutées à SQLite.
#include "aide_tests.h"

#include <QFile>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

// Opening, reading and text comparison are tested against temporary SQLite files reached through
// ModBD. Rows are laid down first, OuvrirBase then makes the connection, and only after that do
// Executer, Instruction or LireComptes have something to work on. Each _data method feeds the test
// of the same name, which Qt Test runs once per row. Files are local to each run, so no state
// passes from one test or row to the next.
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
};

void TestBase::ouvertureReussie() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QVERIFY(bd.estConnecte());
    QCOMPARE(bd.EssayerConnexion(f.chemin(), QStringLiteral("3")), QString());
    bd.FermerBase();
    QVERIFY(!bd.estConnecte());
}

// The first column also picks the set-up: empty means no file, the marker "sqlite" means a valid
// base to which the SQL is applied, and other bytes are written as they are. The text row makes 24
// × 100 = 2400 bytes, well past the 100-byte SQLite header.
void TestBase::ouvertureManquee_data() {
    QTest::addColumn<QByteArray>("contenu");     // contenu du fichier ; vide = pas de fichier
    QTest::addColumn<QString>("sql");            // SQL appliqué à un fichier valide
    QTest::addColumn<QString>("attendu");        // fragment du texte d'erreur
    QTest::newRow("absent") << QByteArray() << QString() << "n'existe pas";
    QTest::newRow("texte") << QByteArray("ceci n'est pas une base\n").repeated(100) << QString()
                           << "SQLite-->le fichier n'est pas une base de données SQLite";
    QTest::newRow("sans table Compte") << QByteArray("sqlite") << "DROP TABLE Compte" << "kesmar-->la table « Compte » est absente";
    QTest::newRow("sans table Categorie") << QByteArray("sqlite") << "DROP TABLE Categorie" << "« Categorie » est absente";
    // The table is put back under its own name, so the refusal has to come from looking at its
    // columns, and the message must name both the column and the table.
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
        // This unnamed Base lives only until the semicolon, so it is gone before the bytes are
        // read for comparison and before ModBD opens the same path.
        Base(chemin).executer(sql);
    } else if (!contenu.isEmpty()) {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(contenu);
    }
    // Taken after the set-up and before OuvrirBase, so that any difference at the end can only
    // come from the attempt to open.
    const QByteArray avant = QFile::exists(chemin) ? [&] { QFile f(chemin); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();

    ModBD bd(chemin);
    QVERIFY(!bd.OuvrirBase());
    QVERIFY2(bd.derniereErreur.contains(attendu), qPrintable(bd.derniereErreur));
    // The "absent" row expects only a piece of sentence, so this check is what holds it to the
    // "source-->text" form that other rows spell out.
    QVERIFY(bd.derniereErreur.contains(QStringLiteral("-->")));
    QVERIFY(!bd.estConnecte());
    // Without a connection, reading must throw: an empty list would look like a valid base with no
    // accounts.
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
    // Kept as an address to compare, never to follow, since the object is destroyed by the second
    // opening. Two different addresses imply that the new connection is built while the old one
    // still exists; freed first, its address could be used again.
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
    // The path is changed under a live connection, so the next OuvrirBase fails while the earlier
    // connection is still held. Reading back the single "Visa" row shows that it still serves.
    bd.cheminBase = f.dossier() + QStringLiteral("/disparu.db");
    QVERIFY(!bd.OuvrirBase());
    QVERIFY(!bd.derniereErreur.isEmpty());
    QCOMPARE(bd.LireComptes().size(), std::size_t(1));
}

void TestBase::resultatCommeUnRecordset() {
    FichierTest f;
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
    for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext()) vus << rs.Fields(QStringLiteral("Nom")).versTexte();
    QCOMPARE(vus, QStringList({"a", "b", "c"}));
    // The loop has left the cursor past the last row, where no field can be read. MoveFirst then
    // puts it back on a row, so that the next two exceptions come from the unknown name and from
    // index 7 in a two-column result, not from the position.
    QVERIFY_THROWS_EXCEPTION(ErreurBD, rs.Fields(0));
    rs.MoveFirst();
    QVERIFY_THROWS_EXCEPTION(ErreurBD, rs.Fields(QStringLiteral("absente")));
    QVERIFY_THROWS_EXCEPTION(ErreurBD, rs.Fields(7));

    // An empty result is at its end from the start, so a loop on EOF_ runs zero times without a
    // special case.
    Resultat vide = bd.Executer(QStringLiteral("Select id From Compte Where id = 99"));
    QCOMPARE(vide.RecordCount(), 0);
    QVERIFY(vide.EOF_());
}

void TestBase::nullDistinctDeZeroEtDuVide() {
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Resultat rs = bd.Executer(QStringLiteral("Select NULL, 0, '', 0.0"));
    QVERIFY(rs.Fields(0).estNull());
    QVERIFY(!rs.Fields(1).estNull());
    QVERIFY(rs.Fields(1).estEntier());
    QVERIFY(!rs.Fields(2).estNull());
    QVERIFY(rs.Fields(2).estTexte());
    QVERIFY(rs.Fields(3).estReel());
    // Un texte vide lié reste un texte vide, pas Null.
    Instruction i(bd.base(), QStringLiteral("Select typeof(?), typeof(?)"));
    // QString() is a null string in Qt and "" is merely empty. Both must be bound as text: if the
    // first became SQL NULL, typeof would answer "null".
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
    // SQLite compiles the first statement and leaves the rest of the text aside, so without a
    // refusal the Delete would be dropped in silence. The next line covers a plain syntax error.
    QVERIFY_THROWS_EXCEPTION(ErreurBD, Instruction(bd.base(), QStringLiteral("Select 1; Delete From Compte")));
    QVERIFY_THROWS_EXCEPTION(ErreurBD, Instruction(bd.base(), QStringLiteral("Selec 1")));
}

void TestBase::fonctionYear_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("attendu");  // QVariant() = Null
    QTest::newRow("date") << "'2009-05-11'" << QVariant(2009);
    QTest::newRow("an 1") << "'0001-01-01'" << QVariant(1);
    QTest::newRow("null") << "NULL" << QVariant();
    QTest::newRow("texte court") << "'200'" << QVariant();
    QTest::newRow("pas des chiffres") << "'abcd-05-11'" << QVariant();
    // The integer begins with the digits 2009 yet gives Null: the value must be text, not just
    // look like a date.
    QTest::newRow("nombre") << "20090511" << QVariant();
}

void TestBase::fonctionYear() {
    QFETCH(QString, expression);
    QFETCH(QVariant, attendu);
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Resultat rs = bd.Executer(QStringLiteral("Select Year(%1)").arg(expression));
    // Null is checked by its own test, so that a year of 0 could not pass for it.
    if (attendu.isValid()) QCOMPARE(rs.Fields(0).versEntier(), attendu.toLongLong());
    else QVERIFY(rs.Fields(0).estNull());
}

void TestBase::likeSansEgardALaCasse_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("motif");
    QTest::addColumn<bool>("attendu");
    QTest::newRow("accent majuscule") << "Épicerie du marché" << "%épicerie%" << true;
    QTest::newRow("majuscules") << "loyer de mai" << "%LOYER%" << true;
    QTest::newRow("accent différent") << "Epicerie" << "%épicerie%" << false;
    QTest::newRow("souligné") << "abc" << "a_c" << true;
    // The emoji takes two UTF-16 units but is one character, so a single "_" must cover both;
    // matching unit by unit would fail here.
    QTest::newRow("souligné sur un émoji") << "a😀c" << "a_c" << true;
    QTest::newRow("pourcent au milieu") << "Rabais de 15% au magasin" << "%15%%" << true;
    QTest::newRow("guillemet") << "l'appartement" << "%l'a%" << true;
    QTest::newRow("absent") << "Salaire" << "%loyer%" << false;
    QTest::newRow("motif exact") << "abc" << "ab" << false;
    QTest::newRow("vide") << "" << "%%" << true;
    // The first "%" takes "aX", "b" matches, the second "%" takes "X" and "c" closes the text.
    QTest::newRow("retours arrière") << "aXbXc" << "%b%c" << true;
}

void TestBase::likeSansEgardALaCasse() {
    QFETCH(QString, texte);
    QFETCH(QString, motif);
    QFETCH(bool, attendu);
    FichierTest f;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // SQLite calls the like function with two arguments, or three when ESCAPE is given, so both
    // forms are run on the same pair. No pattern in the table contains "!", hence one expected
    // value serves for both.
    Instruction i(bd.base(), QStringLiteral("Select ? LIKE ?, ? LIKE ? ESCAPE '!'"));
    i.bind(1, texte);
    i.bind(2, motif);
    i.bind(3, texte);
    i.bind(4, motif);
    QVERIFY(i.step());
    QCOMPARE(i.entier(0) == 1, attendu);
    QCOMPARE(i.entier(1) == 1, attendu);
}

// Byte order would put "Épargne" after "visa", as É starts with 0xC3 in UTF-8, and "Épicerie"
// after "Transport". Here É sorts as an E and case does not split "Chalet" from "chèques". The ids
// follow another order, so sorting by id fails too.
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
    QCOMPARE(noms, QStringList({"Chalet", "chèques", "Épargne", "visa"}));
    noms.clear();
    for (const Entree &e : bd.LireCategories()) noms << e.nom;
    QCOMPARE(noms, QStringList({"Épicerie", "Loyer", "Salaire", "Transport"}));
}

QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
