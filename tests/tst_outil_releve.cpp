// SPDX-License-Identifier: GPL-3.0-or-later
// « kesmar-base releve » : aperçu, import, ré-import, fichiers refusés, choix demandés.
#include "aide_outil.h"
#include "aide_tests.h"
#include "modBD.h"

#include <QFile>
#include <QtTest>

using namespace kesmar;
using kesmar::test::FichierTest;
using kesmar::test::lancer;

namespace {
// KESMAR_FIXTURES must be a string literal known at compile time, since it is joined to the next
// one inside QStringLiteral.
QString fixture(const QString &nom) { return QStringLiteral(KESMAR_FIXTURES "/releves/") + nom; }

// Stops the whole program if the file can't be read. QVERIFY isn't possible here: its bare return
// doesn't suit a function that returns a value.
QByteArray contenuFixture(const QString &nom) {
    QFile f(fixture(nom));
    if (!f.open(QIODevice::ReadOnly)) qFatal("fixture illisible");
    return f.readAll();
}

// La ligne où s'arrête un fichier coupé : celle de son dernier octet.
int derniereLigne(const QByteArray &octets) { return int(octets.count('\n')) + 1; }
}  // namespace

// Imports bank statements in several formats through the command line, then checks the text
// printed and the transactions left in the file. A statement comes either from the fixtures folder
// or from bytes written into the test's own folder. The tests build their own registers, so the
// order in which Qt runs the slots doesn't matter.
class TestOutilReleve : public QObject {
    Q_OBJECT
private slots:
    void categoriesEcrites_data();
    void categoriesEcrites();
    void importEtReimport_data();
    void importEtReimport();
    void apercuNEcritRien();
    void refus_data();
    void refus();
    void ofxAPlusieursComptes();
    void aide();
};

// The last column counts the transactions expected on the first import, and found again on the
// second.
void TestOutilReleve::importEtReimport_data() {
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QByteArray>("contenu");  // vide : la fixture de ce nom
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("lignes");
    QTest::newRow("OFX 1") << "octobre-1252.ofx" << QByteArray() << QStringList() << 5;
    QTest::newRow("OFX 2") << "novembre-v2.ofx" << QByteArray() << QStringList() << 3;  // la correction est refusée
    QTest::newRow("QIF") << "octobre.qif" << QByteArray() << QStringList() << 5;
    QTest::newRow("CSV") << "octobre-latin1.csv" << QByteArray() << QStringList() << 5;
    // The same file as the row above, with its layout spelt out instead of detected: both ways
    // must give the same five transactions.
    QTest::newRow("CSV, colonnes données") << "octobre-latin1.csv" << QByteArray()
                                           << QStringList{"--col-date", "1", "--col-debit", "3", "--col-credit", "4",
                                                          "--col-details", "2", "--format-date", "JJ/MM/AAAA",
                                                          "--decimale", "virgule", "--separateur", ";", "--entete", "oui"}
                                           << 5;
    // Le 15 dit l'ordre des autres dates ; la date ISO se lit seule.
    QTest::newRow("QIF aux dates ISO et mois en tête")
        << "melange.qif" << QByteArray("!Type:Bank\nD12/15/2026\nT-3.50\nPA\n^\nD2026-12-16\nT1.00\nPB\n^\n") << QStringList() << 2;
}

// Importing the same statement twice must add its transactions once. The second run has to
// recognise them all and still end with code 0, because nothing new isn't an error.
void TestOutilReleve::importEtReimport() {
    QFETCH(QString, fichier);
    QFETCH(QByteArray, contenu);
    QFETCH(QStringList, options);
    QFETCH(int, lignes);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    QString releve = fixture(fichier);
    // Bytes given in the row are written to a file of that name. The QFile lives only in this
    // block, so it is closed, and its content flushed, before the command reads it.
    if (!contenu.isEmpty()) {
        releve = f.dossier() + u'/' + fichier;
        QFile r(releve);
        QVERIFY(r.open(QIODevice::WriteOnly) && r.write(contenu) == contenu.size());
    }
    const QStringList args = QStringList{"releve", f.chemin(), releve, "--compte", "1"} + options;
    auto s = lancer(args);
    QVERIFY2(s.code == 0, qPrintable(s.err));
    // The expected text is in the plural, so a row must bring at least two transactions.
    QVERIFY2(s.out.contains(QStringLiteral("%1 transactions importées dans le compte 1.").arg(lignes)), qPrintable(s.out));
    QCOMPARE(f.nbLignes(), lignes);
    // Exactly the same arguments as before, so any difference comes from what the first run wrote.
    s = lancer(args);
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(QStringLiteral("0 nouvelle, %1 déjà présentes").arg(lignes)), qPrintable(s.out));
    QVERIFY(s.out.contains(QStringLiteral("0 transaction importée")));
    QCOMPARE(f.nbLignes(), lignes);
}

// The preview shows what an import would do, line by line, and must leave the register with its
// single transaction.
void TestOutilReleve::apercuNEcritRien() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1, 0, QStringLiteral("café"));
    const auto s = lancer({"releve", f.chemin(), fixture(QStringLiteral("octobre-latin1.csv")), "--compte", "1", "--apercu"});
    QCOMPARE(s.code, 0);
    // value() gives an empty string past the end, so output that is too short fails the comparison
    // instead of crashing.
    const QStringList l = s.out.split(u'\n');
    // La catégorie, dernière colonne : vide, le registre n'a ni règle ni catégorie apprise.
    QCOMPARE(l.value(0), QStringLiteral("ligne\tdate\ttype\tmontant\tétat\tdétails\tcatégorie"));
    QCOMPARE(l.value(1), QStringLiteral("2\t2020-10-02\tDépôt\t2345.67\tNouvelle\tVIREMENT SALAIRE OCTOBRE\t"));
    QCOMPARE(l.value(2), QStringLiteral("3\t2020-10-05\tRetrait\t42.50\tDéjà présente (2020-10-05 café, n° 1)\tCB CAFÉ DE LA GARE\t"));
    QCOMPARE(l.value(3), QStringLiteral("4\t2020-10-05\tRetrait\t42.50\tNouvelle\tCB CAFÉ DE LA GARE\t"));
    // The three states add up to the five lines: 4 + 1 + 0.
    QVERIFY(s.out.contains(QStringLiteral("5 lignes : 4 nouvelles, 1 déjà présente, 0 refusée.")));
    QVERIFY(s.out.contains(QStringLiteral("Aperçu seulement : rien n'est écrit.")));
    QCOMPARE(f.nbLignes(), 1);
}

void TestOutilReleve::categoriesEcrites_data() {
    QTest::addColumn<bool>("sansCategories");
    QTest::newRow("règles et propositions sûres") << false;
    QTest::newRow("--sans-categories") << true;
}

// Builds a history and a rule, previews the import, then does it. The preview and the file must
// agree on which categories are written and which are merely suggested.
void TestOutilReleve::categoriesEcrites() {
    QFETCH(bool, sansCategories);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.categorie(1, QStringLiteral("Revenus"));
    f.categorie(2, QStringLiteral("Restaurants"));
    f.categorie(3, QStringLiteral("Énergie"));
    {
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        // Written through ModBD so that the program learns from them. Both purchases are in
        // category 2, and their details have no accent while the statement says CAFÉ.
        bd.AjouterTransaction(QStringLiteral("2020-09-01"), QStringLiteral("CB CAFE DE LA GARE 01/09"), kRetrait, 3, 1, 2);
        bd.AjouterTransaction(QStringLiteral("2020-08-21"), QStringLiteral("CB CAFE DE LA GARE 21/08"), kRetrait, 4, 1, 2);
        bd.AjouterTransaction(QStringLiteral("2020-09-02"), QStringLiteral("PRLV EDF"), kRetrait, 60, 1, 3);
        bd.AjouterTransaction(QStringLiteral("2020-08-02"), QStringLiteral("PRLV EDF"), kRetrait, 61, 1, 3);
        // The odd one out: two EDF debits are in category 3 and this one in 1. The suggestion
        // therefore drops to 63 %, too low to be written on its own.
        bd.AjouterTransaction(QStringLiteral("2020-07-02"), QStringLiteral("PRLV EDF"), kRetrait, 62, 1, 1);
    }
    // Matches the salary line whatever the case. A rule counts as certain, which is why the
    // preview shows 100 % when it isn't to be written.
    QCOMPARE(lancer({"regles", "ajouter", f.chemin(), "--contient", "salaire", "--categorie", "1"}).code, 0);
    QStringList options{"releve", f.chemin(), fixture(QStringLiteral("octobre-latin1.csv")), "--compte", "1"};
    if (sansCategories) options << QStringLiteral("--sans-categories");
    // Runs first, and since it writes nothing, the real import below starts from the same
    // register.
    const auto apercu = lancer(options + QStringList{"--apercu"});
    QCOMPARE(apercu.code, 0);
    QStringList colonne;
    // Skips the header, takes the five statement lines and keeps the seventh field, counted from
    // 0.
    for (const QString &l : apercu.out.split(u'\n').mid(1, 5)) colonne << l.section(u'\t', 6);
    // Ce qui serait écrit ; sinon la meilleure idée et sa confiance ; sinon rien.
    QCOMPARE(colonne, sansCategories ? (QStringList{"Revenus (100 %)", "Restaurants (87 %)", "Restaurants (87 %)",
                                                    "Énergie (63 %)", ""})
                                     : (QStringList{"Revenus", "Restaurants", "Restaurants", "Énergie (63 %)", ""}));
    QCOMPARE(lancer(options).code, 0);
    // The 5 leaves out the five transactions of the history, which would read 2, 2, 3, 3, 1.
    // Suggestions at 87 % are written, the one at 63 % isn't. With --sans-categories all five stay
    // NULL, even the one covered by the rule.
    QCOMPARE(test::CategoriesDesTransactions(f.chemin(), 5), sansCategories ? (QStringList{"NULL", "NULL", "NULL", "NULL", "NULL"})
                                     : (QStringList{"1", "2", "2", "NULL", "NULL"}));
}

// Code 1 is for a statement or an account that can't be used, code 2 for bad options.
void TestOutilReleve::refus_data() {
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The length is explicit because the content holds zero bytes, where a C string would end. The
    // literal is cut after \x7f, otherwise the E would be read as one more hexadecimal digit.
    QTest::newRow("pas un relevé") << "releve.csv" << QByteArray("\x7f" "ELF\0\0", 6) << QStringList() << 1
                                   << "ne peut pas être lu : ce n'est pas un fichier texte";
    QTest::newRow("colonnes qui changent")
        << "releve.csv" << QByteArray("Date;Libellé;Montant\n05/10/2020;A;1,00\n06/10/2020;B\n") << QStringList() << 1
        << "ne peut pas être lu : ligne 3 : le nombre de colonnes change";
    // 05/10 can be 5 October or 10 May and no other date settles it, so the message gives the
    // option to use.
    QTest::newRow("jour et mois indécidables") << "releve.csv" << QByteArray("Date;Libellé;Montant\n05/10/2020;A;1,00\n") << QStringList() << 1
                                               << "--format-date JJ/MM/AAAA";
    // The ISO date can be read one way only, so the unknown account is the sole reason to refuse.
    QTest::newRow("compte inconnu") << "releve.csv" << QByteArray("Date;Libellé;Montant\n2020-10-05;A;1,00\n") << QStringList{"--compte", "9"}
                                    << 1 << "Aucun compte n'a l'id 9.";
    // The content isn't a statement, but the complaint must be about the option, with code 2.
    QTest::newRow("option inconnue") << "releve.csv" << QByteArray("x") << QStringList{"--vite"} << 2 << "Option inconnue « --vite »";
    QTest::newRow("montant et débit à la fois") << "releve.csv" << QByteArray("x") << QStringList{"--col-montant", "3", "--col-debit", "3"}
                                                << 2 << "pas les deux";
    // Un OFX coupé avant sa fin n'écrit rien, pas même ses premières transactions.
    const QByteArray sgml = contenuFixture(QStringLiteral("octobre-1252.ofx"));
    // Cuts 12 bytes from the start of the last <NAME>: 6 for the tag and 6 after it. The last
    // transaction is therefore open, and its closing tag missing.
    const QByteArray coupe1 = sgml.left(sgml.lastIndexOf("<NAME>") + 12);
    QTest::newRow("OFX 1 coupé dans la dernière transaction")
        << "coupe.ofx" << coupe1 << QStringList() << 1
        << QStringLiteral("ne peut pas être lu : ligne %1 : le fichier s'arrête avant sa fin (« </STMTTRN> » manquant) : il est "
                          "peut-être incomplet ; rien n'a été importé.")
               .arg(derniereLigne(coupe1));
    const QByteArray xml = contenuFixture(QStringLiteral("novembre-v2.ofx"));
    // Keeps 5 bytes of the closing tag, "</BAN": the list stays open although its transactions
    // come before the cut.
    const QByteArray coupe2 = xml.left(xml.indexOf("</BANKTRANLIST>") + 5);
    QTest::newRow("OFX 2 coupé à la fin de la liste")
        << "coupe.ofx" << coupe2 << QStringList() << 1
        << QStringLiteral("ne peut pas être lu : ligne %1 : le fichier s'arrête avant sa fin (« </BANKTRANLIST> » manquant)")
               .arg(derniereLigne(coupe2));
    // Puts 20000 opening tags, none of them closed, before the first transaction. The reader must
    // stop at its depth limit with a message; the limit itself isn't fixed here. The insertion
    // works on a copy, since the original is const.
    QTest::newRow("OFX aux balises imbriquées sans fin")
        << "profond.ofx" << QByteArray(sgml).insert(sgml.indexOf("<STMTTRN>"), QByteArray("<STMTTRNRS>\n").repeated(20000))
        << QStringList() << 1 << "balises imbriquées sur plus de";
}

void TestOutilReleve::refus() {
    QFETCH(QString, nom);
    QFETCH(QByteArray, contenu);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, message);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    const QString releve = f.dossier() + u'/' + nom;
    QFile r(releve);
    QVERIFY(r.open(QIODevice::WriteOnly));
    r.write(contenu);
    // Closed before the launch, so that the command finds the whole content on disk.
    r.close();
    QStringList args{"releve", f.chemin(), releve};
    // Account 1 is the default, unless the row gives its own --compte; adding both would test a
    // repeated option instead.
    if (!options.contains(QStringLiteral("--compte"))) args << "--compte" << "1";
    const auto s = lancer(args + options);
    QCOMPARE(s.code, code);
    QVERIFY2(s.err.contains(message), qPrintable(s.err));
    // An unreadable statement must be named by its path. The unknown account is the exception,
    // because its message concerns the register.
    if (code == 1 && !message.startsWith(QStringLiteral("Aucun"))) QVERIFY(s.err.contains(releve));  // le fichier est nommé
    // Holds for all the rows: a refusal leaves no transaction, even when the statement began with
    // valid ones.
    QCOMPARE(f.nbLignes(), 0);
}

// A file with two bank accounts can't go into one account of the register without a choice. The
// first call must be refused; the second names the bank account and may import only its
// transactions.
void TestOutilReleve::ofxAPlusieursComptes() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Livret"));
    auto s = lancer({"releve", f.chemin(), fixture(QStringLiteral("deux-comptes.ofx")), "--compte", "1"});
    QCOMPARE(s.code, 1);
    QVERIFY(s.err.contains(QStringLiteral("contient 2 comptes de la banque")));
    // The bank account is a single argument, spaces included. The register account, 2 here, is a
    // separate choice.
    s = lancer({"releve", f.chemin(), fixture(QStringLiteral("deux-comptes.ofx")), "--compte", "2", "--compte-banque",
                "30004 00123 00098765432"});
    QCOMPARE(s.code, 0);
    QVERIFY(s.out.contains(QStringLiteral("INTÉRÊTS LIVRET")));
    // The other account's line must be absent from the output too, not just from the import
    // counted below.
    QVERIFY(!s.out.contains(QStringLiteral("PHARMACIE")));
    QCOMPARE(f.nbLignes(), 1);
}

void TestOutilReleve::aide() {
    const auto s = lancer({"--help"});
    QVERIFY(s.out.contains(QStringLiteral("releve FICHIER RELEVE --compte ID [--apercu]")));
}

QTEST_GUILESS_MAIN(TestOutilReleve)
#include "tst_outil_releve.moc"
