// SPDX-License-Identifier: GPL-3.0-or-later
// Les commandes de kesmar-base : ce qu'elles font, et leurs refus (le fichier reste tel qu'il était).
#include "aide_outil.h"
#include "aide_tests.h"
#include "commandes.h"
#include "outil.h"
#include "sauvegarde.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <bit>
#include <limits>

#include <sys/stat.h>

using namespace kesmar;
using namespace kesmar::outil;
using namespace kesmar::test;

namespace {

// An unreadable or missing file gives an empty array, whereas even an empty file gives 32 bytes.
// So for a path that does not exist, equal fingerprints before and after a command also prove that
// the command did not create it.
QByteArray empreinte(const QString &chemin) {
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Un refus : code 1, une seule phrase sur la sortie d'erreur, fichier inchangé.
#define VERIFIER_REFUS(fichier, args, fragment)                                                                     \
    do {                                                                                                         \
        const QByteArray avant_ = empreinte(fichier);                                                             \
        const Sortie s_ = lancer(args);                                                                          \
        QCOMPARE(s_.code, 1);                                                                                    \
        QVERIFY2(s_.err.contains(fragment), qPrintable(s_.err));                                                 \
        QCOMPARE(s_.err.count(u'\n'), 1);                                                                        \
        QCOMPARE(empreinte(fichier), avant_);                                                                    \
    } while (false)

// Lecteur CSV selon la RFC 4180 : champs entre guillemets (doublés dedans), lignes finies par CRLF.
bool lireCsv(const QString &texte, QList<QStringList> &lignes) {
    // ligne and champ hold the record and the field still being read. They move into the result
    // only when a comma or a CRLF closes them, so whatever is left in them at the end of the text
    // is an unfinished record.
    QStringList ligne;
    QString champ;
    // True between an opening quote and its closing one. Commas and line breaks met in that state
    // belong to the field instead of ending it.
    bool entre = false;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        if (entre) {
            if (c != u'"') champ += c;
            else if (i + 1 < texte.size() && texte[i + 1] == u'"') {
                // Two quotes in a row inside a quoted field stand for one. The second is skipped
                // here, or the next turn would take it for the closing quote: "a ""b""" reads as a
                // "b".
                champ += u'"';
                ++i;
            } else entre = false;
        } else if (c == u'"') {
            // A quote may only open a field, so text already gathered before it, as in ab"c",
            // makes the whole text invalid.
            if (!champ.isEmpty()) return false;
            entre = true;
        } else if (c == u',') {
            // An empty field is kept as an empty string, so a,,b gives three fields and the column
            // positions checked by the export test stay right.
            ligne << champ;
            champ.clear();
        } else if (c == u'\r' && i + 1 < texte.size() && texte[i + 1] == u'\n') {
            // The last field of a record has no comma after it, so it is added here before the
            // record is closed. The extra step of i then passes over the line feed, which would
            // otherwise be met alone and refused.
            ligne << champ;
            lignes << ligne;
            ligne.clear();
            champ.clear();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            return false;  // saut de ligne nu hors des guillemets
        } else {
            champ += c;
        }
    }
    // The text must end outside quotes and just after a CRLF. With "a,b" and no line end, ligne
    // still holds a and champ holds b, so the reading fails even though lignes may already contain
    // earlier records.
    return !entre && champ.isEmpty() && ligne.isEmpty();
}

// Keeps the nine permission bits and drops the file type, so the result compares directly with
// 0600. The structure is zeroed first, so no uninitialised field is read if stat fails.
mode_t mode(const QString &chemin) {
    struct stat s {};
    ::stat(QFile::encodeName(chemin).constData(), &s);
    return s.st_mode & 0777;
}

}  // namespace

// Qt Test runs each private slot as a test, in the order declared. A slot whose name ends in _data
// is not a test: it fills the rows for the slot of the same name, which then runs once per row.
// Each test builds its own files, so none depends on what another left behind.
class TestOutil : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the tests. A French default locale writes decimals with a
    // comma, which gives the export test its point: amounts must come out with a dot even so.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void aide();
    void programmeReel();
    void commandesMalEcrites_data();
    void commandesMalEcrites();
    void creer();
    void ajouterRefus_data();
    void ajouterRefus();
    void idsDonnes_data();
    void idsDonnes();
    void renommer();
    void supprimer();
    void listes();
    void verifierFichierSain();
    void verifierLignesAPart();
    void verifierIndexEtReparer_data();
    void verifierIndexEtReparer();
    void verifierSommesDesGraphiques_data();
    void verifierSommesDesGraphiques();
    void verifierDeclencheursAnciens();
    void verifierRefusEtSchema();
    void verifierEtComplet_data();
    void verifierEtComplet();
    void exporter();
    void exporterDansUnFichier();
    void sauvegarderEtRestaurer();
    void restaurerRefus();
    void sauvegarderEcritureInterrompue();
    void restaurerUneCopieEndommagee_data();
    void restaurerUneCopieEndommagee();
    void restaurerUnFichierIllisible();
    void restaurerApresUneEcritureInachevee_data();
    void restaurerApresUneEcritureInachevee();
    void exemple();
};

// Each form of the command line is looked for as text in the help, so changing a command's syntax
// means changing this list as well.
void TestOutil::aide() {
    const Sortie s = lancer({QStringLiteral("--help")});
    QCOMPARE(s.code, 0);
    for (const char *c : {"creer FICHIER", "exemple FICHIER", "verifier [--complet] [--reparer] FICHIER", "importer ANCIEN.mdb FICHIER",
                          "exporter [--tableur] [--annee AAAA] [--compte ID] FICHIER [SORTIE.csv]", "sauvegarder FICHIER", "restaurer COPIE FICHIER", "comptes FICHIER",
                          "categories FICHIER", "compte ajouter", "compte renommer", "compte supprimer",
                          "categorie ajouter", "categorie renommer", "categorie supprimer"})
        QVERIFY2(s.out.contains(QString::fromUtf8(c)), c);
    // No argument at all counts as a badly written command, with code 2, while asking for the help
    // succeeds with 0.
    QCOMPARE(lancer({}).code, 2);
}

void TestOutil::programmeReel() {
    // Le programme lui-même : l'aide sur la sortie, un refus en une phrase et un code non nul.
    QProcess p;
    // KESMAR_OUTIL_BASE is a string literal supplied from outside this source, naming the
    // executable to start. The other tests go through lancer instead, so this one checks that the
    // real program gives the same text and passes on the exit codes.
    p.start(QStringLiteral(KESMAR_OUTIL_BASE), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), lancer({QStringLiteral("--help")}).out);
    QTemporaryDir d;
    // The same QProcess can be started again because the first run has finished. The accented name
    // also crosses a real command line here, not just a list of strings.
    p.start(QStringLiteral(KESMAR_OUTIL_BASE),
            {QStringLiteral("compte"), QStringLiteral("ajouter"), d.filePath(QStringLiteral("absent.db")), QStringLiteral("Épargne")});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardOutput().isEmpty());
    const QString erreur = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(erreur.endsWith(QStringLiteral("n'existe pas.\n")), qPrintable(erreur));
    // SQLite creates a missing file by default when it opens one, so the refusal has to come
    // before anything leaves a new base behind.
    QVERIFY(!QFileInfo::exists(d.filePath(QStringLiteral("absent.db"))));
}

// The argument "F" marks where a file belongs. The test replaces it with the path of a real base,
// so a row fails for its bad form and not because the file is missing.
void TestOutil::commandesMalEcrites_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("inconnue") << QStringList{"effacer", "F"};
    QTest::newRow("creer sans fichier") << QStringList{"creer"};
    QTest::newRow("compte sans action") << QStringList{"compte"};
    QTest::newRow("action inconnue") << QStringList{"compte", "effacer", "F", "1"};
    QTest::newRow("ajouter sans nom") << QStringList{"compte", "ajouter", "F"};
    QTest::newRow("renommer sans nom") << QStringList{"categorie", "renommer", "F", "1"};
    QTest::newRow("id qui n'est pas un nombre") << QStringList{"compte", "supprimer", "F", "un"};
    // 4294967296 is 2 to the power 32. Cut down to 32 bits it would become 0, so the id has to be
    // checked against its range before any conversion.
    QTest::newRow("id hors des 32 bits") << QStringList{"compte", "renommer", "F", "4294967296", "X"};
    // An option does not stand in for the file: --reparer alone leaves the command without its
    // required argument.
    QTest::newRow("verifier sans fichier") << QStringList{"verifier", "--reparer"};
    QTest::newRow("exporter de trop") << QStringList{"exporter", "F", "a.csv", "b.csv"};
    QTest::newRow("restaurer sans fichier") << QStringList{"restaurer", "copie.db"};
    QTest::newRow("importer sans cible") << QStringList{"importer", "ancien.mdb"};
}

void TestOutil::commandesMalEcrites() {
    // These are errors of form, told apart from refusals by their code: 2 here, 1 in
    // VERIFIER_REFUS. They still owe a single line on the error output, an empty standard output
    // and an untouched file.
    QFETCH(QStringList, args);
    FichierTest f;
    for (QString &a : args)
        if (a == QLatin1String("F")) a = f.chemin();
    const QByteArray avant = empreinte(f.chemin());
    const Sortie s = lancer(args);
    QCOMPARE(s.code, 2);
    QCOMPARE(s.err.count(u'\n'), 1);
    QVERIFY(s.out.isEmpty());
    QCOMPARE(empreinte(f.chemin()), avant);
}

void TestOutil::creer() {
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    QCOMPARE(lancer({QStringLiteral("creer"), chemin}).code, 0);
    // The base holds personal accounts, so it must be readable and writable by its owner alone.
    QCOMPARE(mode(chemin), mode_t(0600));
    ModBD bd(chemin);
    QVERIFY(bd.OuvrirBase());
    // A second creer on the same path must not replace the base. The fingerprint taken by the
    // macro shows that the existing content survives the attempt.
    VERIFIER_REFUS(chemin, (QStringList{QStringLiteral("creer"), chemin}), QStringLiteral("existe déjà"));
}

void TestOutil::ajouterRefus_data() {
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("attendu");
    // Three spaces count as an empty name, so the name is trimmed before it is judged.
    QTest::newRow("vide") << "compte" << "   " << "ne peut pas être vide";
    QTest::newRow("même nom") << "compte" << "Épargne" << "déjà pris par le compte 2 « Épargne »";
    // É and é differ outside ASCII, where SQLite's own NOCASE comparison does not fold case. This
    // row therefore needs a comparison that knows the accented letters.
    QTest::newRow("autre casse, lettre accentuée") << "compte" << "ÉPARGNE" << "déjà pris";
    QTest::newRow("sans accents") << "compte" << "epargne" << "déjà pris";
    QTest::newRow("espaces autour") << "compte" << "  Compte chèques " << "déjà pris";
    QTest::newRow("saut de ligne") << "compte" << "Compte\njoint" << "saut de ligne";
    // The name is given in lower case, yet the message must quote the stored spelling, « Épicerie
    // », with its id. It tells the user which entry stands in the way, not just what was typed.
    QTest::newRow("catégorie prise") << "categorie" << "épicerie" << "déjà pris par la catégorie 3 « Épicerie »";
    QTest::newRow("catégorie vide") << "categorie" << "" << "ne peut pas être vide";
}

void TestOutil::ajouterRefus() {
    QFETCH(QString, genre);
    QFETCH(QString, nom);
    QFETCH(QString, attendu);
    FichierTest f;
    // The ids and spellings set here are those quoted in the expected messages: account 2 «
    // Épargne », category 3 « Épicerie ». Changing one side means changing the other.
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.categorie(3, QStringLiteral("Épicerie"));
    VERIFIER_REFUS(f.chemin(), (QStringList{genre, QStringLiteral("ajouter"), f.chemin(), nom}), attendu);
}

void TestOutil::idsDonnes_data() {
    QTest::addColumn<QList<qint64>>("existants");
    QTest::addColumn<qint64>("attendu");
    QTest::newRow("table vide : 1, jamais 0") << QList<qint64>{} << qint64(1);
    // The new id follows the largest one, 7, and gives 8. The gap at 2 is not filled while there
    // is still room above.
    QTest::newRow("après le plus grand") << QList<qint64>{1, 7, 3} << qint64(8);
    // The largest id is -1 and one more would give 0, the value that stands for no category
    // elsewhere in these tests. The numbering therefore starts at 1.
    QTest::newRow("ids négatifs seulement") << QList<qint64>{-5, -1} << qint64(1);
    // When the largest 32-bit id is taken, adding one would overflow. The smallest free positive
    // id is used instead: 1, 2 and 4 are taken, so 3.
    QTest::newRow("plus grand id sur 32 bits pris")
        << QList<qint64>{1, 2, 4, std::numeric_limits<std::int32_t>::max()} << qint64(3);
}

void TestOutil::idsDonnes() {
    QFETCH(QList<qint64>, existants);
    QFETCH(qint64, attendu);
    FichierTest f;
    // Une table faite par d'autres moyens, sans la contrainte id <> 0 : les ids négatifs y sont permis.
    for (qint64 id : existants) f.categorie(static_cast<int>(id), QStringLiteral("Catégorie %1").arg(id));
    const Sortie s = lancer({QStringLiteral("categorie"), QStringLiteral("ajouter"), f.chemin(), QStringLiteral("Nouvelle")});
    QCOMPARE(s.code, 0);
    // The output must be the id and nothing else apart from surrounding white space. Any extra
    // word would make the conversion return 0 and the comparison fail.
    QCOMPARE(s.out.trimmed().toLongLong(), attendu);
    // The account table is empty in every row, so the answer is 1 whatever the categories hold:
    // each table numbers its own entries.
    const Sortie c = lancer({QStringLiteral("compte"), QStringLiteral("ajouter"), f.chemin(), QStringLiteral("Nouveau")});
    QCOMPARE(c.out.trimmed(), QStringLiteral("1"));
}

void TestOutil::renommer() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    // The spaces around the new name must disappear, both from the message and from the stored
    // name read back further down.
    Sortie s = lancer({QStringLiteral("compte"), QStringLiteral("renommer"), f.chemin(), QStringLiteral("2"),
                       QStringLiteral(" Épargne logement ")});
    QCOMPARE(s.code, 0);
    QVERIFY(s.out.contains(QStringLiteral("« Épargne » s'appelle maintenant « Épargne logement »")));
    // Son propre nom, autrement écrit : permis.
    s = lancer({QStringLiteral("compte"), QStringLiteral("renommer"), f.chemin(), QStringLiteral("1"),
                QStringLiteral("COMPTE CHÈQUES")});
    QCOMPARE(s.code, 0);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QStringList noms;
    for (const Entree &e : bd.LireComptes()) noms << e.nom;
    QCOMPARE(noms, (QStringList{QStringLiteral("COMPTE CHÈQUES"), QStringLiteral("Épargne logement")}));
    // The reading connection is closed before the refusals, so the fingerprints below are taken
    // with no connection of this test open on the file.
    bd.FermerBase();
    const auto args = [&](const QString &id, const QString &nom) {
        return QStringList{QStringLiteral("compte"), QStringLiteral("renommer"), f.chemin(), id, nom};
    };
    // Account 1 is now called « COMPTE CHÈQUES », so this name clashes with it once case and
    // accents are set aside. The entry being renamed is exempt from the check, but the others are
    // not.
    VERIFIER_REFUS(f.chemin(), args(QStringLiteral("2"), QStringLiteral("compte cheques")), QStringLiteral("déjà pris par le compte 1"));
    VERIFIER_REFUS(f.chemin(), args(QStringLiteral("9"), QStringLiteral("Autre")), QStringLiteral("Aucun compte n'a l'id 9."));
    VERIFIER_REFUS(f.chemin(), args(QStringLiteral("1"), QStringLiteral(" ")), QStringLiteral("ne peut pas être vide"));
    // No category was created, so id 1 is unknown in that table although an account has it. The
    // message also has to agree in gender: Aucune catégorie, but Aucun compte.
    VERIFIER_REFUS(f.chemin(),
                   (QStringList{QStringLiteral("categorie"), QStringLiteral("renommer"), f.chemin(), QStringLiteral("1"),
                                QStringLiteral("X")}),
                   QStringLiteral("Aucune catégorie n'a l'id 1."));
}

void TestOutil::supprimer() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.categorie(1, QStringLiteral("Loyer"));
    f.categorie(2, QStringLiteral("Salaire"));
    // All three transactions belong to account 1, dated January 1 to 3. Only the first has
    // category 1, the others have 0, which gives the counts of the messages below: 3 for the
    // account, 1 for the category.
    for (int k = 0; k < 3; ++k) f.transaction(QStringLiteral("2024-01-0%1").arg(k + 1), kDepot, 10, 1, k == 0 ? 1 : 0);
    const auto args = [&](const QString &genre, const QString &id) {
        return QStringList{genre, QStringLiteral("supprimer"), f.chemin(), id};
    };
    // An entry still in use is never deleted along with its transactions: the command says how
    // many depend on it and stops. The two messages also check plural against singular, and
    // masculine against feminine.
    VERIFIER_REFUS(f.chemin(), args(QStringLiteral("compte"), QStringLiteral("1")),
                   QStringLiteral("Le compte « Compte chèques » (id 1) a encore 3 transactions : il n'est pas supprimé."));
    VERIFIER_REFUS(f.chemin(), args(QStringLiteral("categorie"), QStringLiteral("1")),
                   QStringLiteral("La catégorie « Loyer » (id 1) sert encore à 1 transaction : elle n'est pas supprimée."));
    VERIFIER_REFUS(f.chemin(), args(QStringLiteral("compte"), QStringLiteral("5")), QStringLiteral("Aucun compte n'a l'id 5."));
    // No transaction refers to account 2 or to category 2, so both deletions go through. The
    // counts that follow show that each removed one entry and left the three transactions alone.
    QCOMPARE(lancer(args(QStringLiteral("compte"), QStringLiteral("2"))).code, 0);
    QCOMPARE(lancer(args(QStringLiteral("categorie"), QStringLiteral("2"))).code, 0);
    QCOMPARE(f.nbLignes(QStringLiteral("Compte")), 1);
    QCOMPARE(f.nbLignes(QStringLiteral("Categorie")), 1);
    QCOMPARE(f.nbLignes(), 3);
}

void TestOutil::listes() {
    FichierTest f;
    // The entries are inserted neither in id order nor in name order, so the expected listings
    // cannot come out right by accident.
    f.compte(3, QStringLiteral("Visa"));
    f.compte(1, QStringLiteral("Épargne"));
    f.compte(2, QStringLiteral("Compte chèques"));
    f.categorie(2, QStringLiteral("Loyer"));
    f.categorie(1, QStringLiteral("Épicerie"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 1, 1, 2);
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 1, 1);
    f.transaction(QStringLiteral("2024-01-03"), kRetrait, 1, 3, 2);
    f.transaction(QStringLiteral("2024-01-04"), kRetrait, 1, 9);
    Sortie s = lancer({QStringLiteral("comptes"), f.chemin()});
    QCOMPARE(s.code, 0);
    // The order is by name, with É filed as E: Compte chèques, Épargne, Visa. A plain comparison
    // of bytes would put É after V. The transaction of account 9 belongs to none of the lines, so
    // it is counted below them.
    QCOMPARE(s.out, QStringLiteral("id\tnom\ttransactions\n2\tCompte chèques\t0\n1\tÉpargne\t2\n3\tVisa\t1\n"
                                   "D'un compte inexistant : 1 transaction (la liste ne les montre pas).\n"));
    s = lancer({QStringLiteral("categories"), f.chemin()});
    QCOMPARE(s.code, 0);
    // The second and fourth transactions were given no category and make up the last line. Loyer
    // has the first and third, the latter by way of its id 2, and Épicerie is listed even with a
    // count of zero.
    QCOMPARE(s.out, QStringLiteral("id\tnom\ttransactions\n1\tÉpicerie\t0\n2\tLoyer\t2\nSans catégorie : 2 transactions.\n"));
}

void TestOutil::verifierFichierSain() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    // 2024 is a leap year, so February 29 exists and must pass. The next test uses the same day in
    // 2023, which must not.
    f.transaction(QStringLiteral("2024-02-29"), kDepot, 1, 1);
    const Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.endsWith(QStringLiteral("Aucun problème.\n")), qPrintable(s.out));
    QVERIFY(s.err.isEmpty());
}

void TestOutil::verifierLignesAPart() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 1, 1);    // 1 : bonne
    // Raw SQL writes what the program itself would not. The rows take keys 2 to 10 in the order
    // given: 2 has no date, 3 to 5 have a bad one, 6 to 8 have a bad type, and 9 and 10 have no
    // existing account.
    f.sql(QStringLiteral(
        "INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) VALUES "
        "(NULL, 'Dépôt', 1, 1), ('2023-02-29', 'Dépôt', 1, 1), ('15/03/2009', 'Retrait', 1, 1), "
        "(20240101, 'Dépôt', 1, 1), ('2024-01-05', 'Virement', 1, 1), ('2024-01-06', 'depot', 1, 1), "
        "('2024-01-07', NULL, 1, 1), ('2024-01-08', 'Retrait', 1, 7), ('2024-01-09', 'Retrait', 1, NULL)"));
    const QByteArray avant = empreinte(f.chemin());
    const Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 1);
    QVERIFY2(s.out.contains(QStringLiteral("date Null : 1 transaction (IndexTransaction 2)")), qPrintable(s.out));
    QVERIFY(s.out.contains(QStringLiteral("AAAA-MM-JJ du calendrier : 3 transactions (IndexTransaction 3, 4, 5)")));
    QVERIFY(s.out.contains(QStringLiteral("« Retrait » : 3 transactions (IndexTransaction 6, 7, 8)")));
    QVERIFY(s.out.contains(QStringLiteral("ne la montre pas) : 2 transactions (IndexTransaction 9, 10)")));
    // The total counts transactions, not kinds of trouble: 1 + 3 + 3 + 2 = 9. Each bad row has a
    // single defect, so none is counted twice.
    QVERIFY2(s.err.contains(QStringLiteral("a 9 problèmes")), qPrintable(s.err));
    QCOMPARE(empreinte(f.chemin()), avant);  // vérifier ne change rien
}

// The names are listed in the order the report gives them, since the test joins them with commas
// and looks for that exact text. A row written in another order would fail.
void TestOutil::verifierIndexEtReparer_data() {
    QTest::addColumn<QStringList>("absents");
    QTest::newRow("liste et total des comptes")
        << QStringList{QStringLiteral("idx_transactions_type"), QStringLiteral("idx_transactions_date")};
    QTest::newRow("fichier d'avant les graphiques")
        << QStringList{QStringLiteral("idx_transactions_graphiques"), QStringLiteral("idx_transactions_compte_graphiques")};
}

void TestOutil::verifierIndexEtReparer() {
    QFETCH(QStringList, absents);
    FichierTest f;
    for (const QString &nom : absents) f.sql(QStringLiteral("DROP INDEX ") + nom);
    // Taken after the indexes are dropped, so it describes the damaged file. The plain check must
    // report the gap without filling it; only the run with --reparer may write.
    const QByteArray avant = empreinte(f.chemin());
    Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 1);
    QVERIFY(s.out.contains(QStringLiteral("index absents : ") + absents.join(QStringLiteral(", "))));
    QCOMPARE(empreinte(f.chemin()), avant);
    s = lancer({QStringLiteral("verifier"), QStringLiteral("--reparer"), f.chemin()});
    QCOMPARE(s.code, 0);
    QVERIFY(s.out.contains(QStringLiteral("index ajoutés : ") + absents.join(QStringLiteral(", "))));
    // A separate run confirms the repair from the file itself, rather than trusting the message of
    // the run that made it.
    QCOMPARE(lancer({QStringLiteral("verifier"), f.chemin()}).code, 0);
}

// Un fichier d'une version d'avant les noms à version : « verifier » dit les familles à refaire
// sans rien écrire ; --reparer les refait (déclencheurs de kesmar-base creer, mot pour mot) et
// retire la table vide de l'ancienne écriture groupée.
void TestOutil::verifierDeclencheursAnciens() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    // Written before the file is put into its old form, so that the repair has a row to take in:
    // triggers only see later writes, and this one must be picked up from the table.
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 12.5, 1, 0, QStringLiteral("VIREMENT"));
    QCOMPARE(FormeAncienne(f.chemin()), 8);
    const QByteArray avant = empreinte(f.chemin());
    Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 1);
    QVERIFY2(s.out.contains(QStringLiteral("index de recherche incomplet ou d'une ancienne forme")), qPrintable(s.out));
    QVERIFY2(s.out.contains(QStringLiteral("sommes des graphiques incomplètes")), qPrintable(s.out));
    QVERIFY2(s.out.contains(QStringLiteral("totaux des comptes absents")), qPrintable(s.out));
    QCOMPARE(empreinte(f.chemin()), avant);
    s = lancer({QStringLiteral("verifier"), QStringLiteral("--reparer"), f.chemin()});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(QStringLiteral("index de recherche refait")), qPrintable(s.out));
    QVERIFY2(s.out.contains(QStringLiteral("totaux des comptes faits")), qPrintable(s.out));
    // Ceux de kesmar-base creer, mot pour mot ; la ligne déjà là reste dans l'index et les sommes.
    FichierTest neuf;
    // Reads the text of each CREATE statement as SQLite keeps it, for the tables and triggers
    // whose names start with kesmar. Sorting by name makes two files comparable even if their
    // objects were created in a different order. A leftover table would show up as an extra line.
    const auto schema = [](const QString &chemin) {
        Base b(chemin);
        Instruction i(b, QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'table') "
                                        "AND name LIKE 'kesmar%' ORDER BY name"));
        QStringList l;
        while (i.step()) l << i.texte(0) + u'|' + i.texte(1) + u'|' + i.texte(2);
        return l;
    };
    QCOMPARE(schema(f.chemin()), schema(neuf.chemin()));
    s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 0);
    for (const char *famille : {"index de recherche : à jour", "sommes des graphiques : à jour", "totaux des comptes : à jour"})
        QVERIFY2(s.out.contains(QString::fromUtf8(famille)), qPrintable(s.out));
    // The details were stored in capitals before the repair and are searched in lower case.
    // Finding them shows that the rebuilt index holds the older row and ignores case.
    const Sortie trouve = lancer({QStringLiteral("chercher"), f.chemin(), QStringLiteral("virement")});
    QVERIFY2(trouve.out.startsWith(QStringLiteral("1\t")), qPrintable(trouve.out));
}

void TestOutil::verifierSommesDesGraphiques_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("dit");
    QTest::addColumn<QString>("repare");  // vide : --reparer n'y touche pas
    QTest::addColumn<bool>("recompte");   // seul le recompte ligne à ligne (--complet) le voit
    // Takes the file back to a state without sums. The triggers go as well as the tables, because
    // a trigger left on a table would make each write that fires it fail once the table it names
    // is gone.
    const QString sansRien = QStringLiteral(
        "DROP TRIGGER kesmar_sommes_v2_avant_ajout; DROP TRIGGER kesmar_sommes_v2_apres_ajout; "
        "DROP TRIGGER kesmar_sommes_v2_apres_remplacement; DROP TRIGGER kesmar_sommes_v2_apres_suppression; "
        "DROP TRIGGER kesmar_sommes_v2_apres_modification; DROP TRIGGER kesmar_sommes_v2_avant_cle; "
        "DROP TRIGGER kesmar_sommes_v2_apres_cle; DROP TABLE kesmar_graphiques; DROP TABLE kesmar_graphiques_remplacee;");
    QTest::newRow("fichier d'avant les sommes")
        << sansRien << QStringLiteral("sommes des graphiques absentes") << QStringLiteral("sommes des graphiques faites")
        << false;
    // The sums themselves are still right here, but the next modification would not reach them. A
    // missing trigger is thus enough to call the family incomplete.
    QTest::newRow("un déclencheur manque")
        << QStringLiteral("DROP TRIGGER kesmar_sommes_v2_apres_modification")
        << QStringLiteral("sommes des graphiques incomplètes")
        << QStringLiteral("sommes des graphiques refaites (elles étaient incomplètes)") << false;
    // All the triggers are in place, so the check by names finds no fault. The file has one
    // transaction, hence one day of sums, which explains the « 1 jour » in both messages.
    QTest::newRow("écrit à côté des déclencheurs")
        << QStringLiteral("UPDATE kesmar_graphiques SET Credits = Credits + 1")
        << QStringLiteral("sommes des graphiques : 1 jour ne suit plus les transactions")
        << QStringLiteral("sommes des graphiques refaites (1 jour ne suivait plus les transactions)") << true;
    // The table has the right name but foreign columns. It may be someone else's data, so it is
    // reported and the repair must leave it alone.
    QTest::newRow("table d'un autre programme")
        << sansRien + QStringLiteral("CREATE TABLE kesmar_graphiques (x)")
        << QStringLiteral("la table « kesmar_graphiques » n'est pas celle des sommes des graphiques") << QString() << false;
}

void TestOutil::verifierSommesDesGraphiques() {
    QFETCH(QString, sql);
    QFETCH(QString, dit);
    QFETCH(QString, repare);
    QFETCH(bool, recompte);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    f.transaction(QStringLiteral("2024-01-05"), kDepot, 12.5, 1);
    f.sql(sql);
    const QByteArray avant = empreinte(f.chemin());
    Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    // When only a recount can see the trouble, the plain check must answer 0 and say the sums are
    // up to date. The report is then replaced by that of --complet, so the comparison with dit
    // below serves both cases.
    QCOMPARE(s.code, recompte ? 0 : 1);
    if (recompte) {
        QVERIFY2(s.out.contains(QStringLiteral("sommes des graphiques : à jour\n")), qPrintable(s.out));
        s = lancer({QStringLiteral("verifier"), QStringLiteral("--complet"), f.chemin()});
        QCOMPARE(s.code, 1);
    }
    QVERIFY2(s.out.contains(dit), qPrintable(s.out));
    QCOMPARE(empreinte(f.chemin()), avant);
    // --complet is not given here, yet in the row with altered sums the message must name the day
    // that no longer follows. The repair therefore recounts by itself.
    s = lancer({QStringLiteral("verifier"), QStringLiteral("--reparer"), f.chemin()});
    if (repare.isEmpty()) {
        QCOMPARE(s.code, 1);
        QCOMPARE(empreinte(f.chemin()), avant);  // la table d'un autre reste telle quelle
        return;
    }
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(repare), qPrintable(s.out));
    s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 0);
    QVERIFY2(s.out.contains(QStringLiteral("sommes des graphiques : à jour")), qPrintable(s.out));
    // Refaites, elles suivent de nouveau les écritures.
    f.transaction(QStringLiteral("2024-01-06"), kRetrait, 2, 1);
    QVERIFY(lancer({QStringLiteral("verifier"), f.chemin()}).out.contains(QStringLiteral("sommes des graphiques : à jour")));
}

void TestOutil::verifierRefusEtSchema() {
    QTemporaryDir d;
    const QString texte = d.filePath(QStringLiteral("texte.db"));
    {
        // The inner block closes the file before the command reads it. The text has to be there:
        // SQLite accepts an empty file as an empty base, whereas these 6500 bytes lack its header.
        QFile t(texte);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(QByteArray("pas une base\n").repeated(500));
    }
    VERIFIER_REFUS(texte, (QStringList{QStringLiteral("verifier"), texte}), QStringLiteral("ce n'est pas une base SQLite"));
    VERIFIER_REFUS(d.filePath(QStringLiteral("absent.db")),
                   (QStringList{QStringLiteral("verifier"), d.filePath(QStringLiteral("absent.db"))}),
                   QStringLiteral("n'existe pas"));
    // Colonne absente, catégorie 0 d'une table faite par d'autres moyens : dits, comptés.
    FichierTest f;
    // The replacement table has no constraint on its id, which is what lets it hold 0. Since 0
    // also marks a transaction without category, such an entry could not be told apart from no
    // category at all.
    f.sql(QStringLiteral("DROP TABLE Categorie; CREATE TABLE Categorie (id INTEGER, nom TEXT); "
                         "INSERT INTO Categorie VALUES (0, 'Aucune')"));
    Sortie s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 1);
    QVERIFY(s.out.contains(QStringLiteral("une catégorie a l'id 0")));
    f.sql(QStringLiteral("DROP TABLE Transactions; CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, "
                         "DateTransaction, DetailsTransaction, MontantTransaction, idCompte, idCategorie)"));
    s = lancer({QStringLiteral("verifier"), f.chemin()});
    QCOMPARE(s.code, 1);
    QVERIFY(s.out.contains(QStringLiteral("la colonne « TypeTransaction » de la table « Transactions » est absente")));
}

// « verifier » juge les données dérivées aux noms de leurs déclencheurs, « --complet » les
// recompte aussi : sur chaque fichier abîmé, même verdict, même rapport, le recompte en plus.
// Seule une table dérivée écrite à côté de ses déclencheurs n'est vue que par le recompte.
void TestOutil::verifierEtComplet_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("pageAbimee");  // la première page de lignes de cette table, brouillée
    QTest::addColumn<bool>("recompteSeul");
    QTest::addColumn<int>("code");  // de « verifier » seul
    QTest::newRow("sain") << QString() << QString() << false << 0;
    QTest::newRow("page de lignes abîmée") << QString() << QStringLiteral("Transactions") << false << 1;
    QTest::newRow("page d'index abîmée") << QString() << QStringLiteral("idx_transactions_date") << false << 1;
    QTest::newRow("colonne absente")
        << QStringLiteral("DROP TABLE Transactions; CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, "
                          "DateTransaction, DetailsTransaction, MontantTransaction, idCompte, idCategorie)")
        << QString() << false << 1;
    QTest::newRow("index absent") << QStringLiteral("DROP INDEX idx_transactions_date") << QString() << false << 1;
    QTest::newRow("déclencheur absent") << QStringLiteral("DROP TRIGGER kesmar_sommes_v2_apres_modification") << QString()
                                        << false << 1;
    QTest::newRow("totaux retirés")
        << QStringLiteral("DROP TRIGGER kesmar_totaux_v1_apres_ajout; DROP TRIGGER kesmar_totaux_v1_apres_suppression")
        << QString() << false << 1;
    QTest::newRow("lignes que le programme ne montre pas")
        << QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) VALUES "
                          "(NULL, 'Dépôt', 1, 1), ('2023-02-29', 'Virement', 1, 1), ('2024-01-08', 'Retrait', 1, 7)")
        << QString() << false << 1;
    QTest::newRow("catégorie 0") << QStringLiteral("DROP TABLE Categorie; CREATE TABLE Categorie (id INTEGER, nom TEXT); "
                                                   "INSERT INTO Categorie VALUES (0, 'Aucune')")
                                 << QString() << false << 1;
    QTest::newRow("index de recherche écrit à côté de ses déclencheurs")
        << QStringLiteral("DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = 2") << QString() << true << 0;
    QTest::newRow("sommes écrites à côté de leurs déclencheurs")
        << QStringLiteral("UPDATE kesmar_graphiques SET Credits = Credits + 1") << QString() << true << 0;
}

void TestOutil::verifierEtComplet() {
    QFETCH(QString, sql);
    QFETCH(QString, pageAbimee);
    QFETCH(bool, recompteSeul);
    QFETCH(int, code);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    // 2000 rows spread the table and its indexes over several pages, so there is a leaf page to
    // damage. The remainders keep every date real, with months 1 to 12 and days 1 to 28: k = 2000
    // gives 2020-09-13. A sound file therefore has nothing to report.
    f.sql(QStringLiteral(
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 2000) "
        "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, idCompte) "
        "SELECT printf('2020-%02d-%02d', 1 + k % 12, 1 + k % 28), 'Opération ' || k, 'Dépôt', k, 1 FROM n"));
    if (!sql.isEmpty()) f.sql(sql);
    if (!pageAbimee.isEmpty()) {
        // Page and size are read inside a block so that the connection is closed before the file
        // is overwritten from outside SQLite.
        qint64 page = 0, taillePage = 0;
        {
            Base b(f.chemin());
            Instruction t(b, QStringLiteral("PRAGMA page_size"));
            QVERIFY(t.step());
            taillePage = t.entier(0);
            // dbstat lists the pages of each table or index with their kind. Damaging a leaf found
            // this way hits the intended object, wherever SQLite happened to place it.
            Instruction p(b, QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno LIMIT 1"));
            p.bind(1, pageAbimee);
            QVERIFY(p.step());
            page = p.entier(0);
        }
        QFile c(f.chemin());
        QVERIFY(c.open(QIODevice::ReadWrite));
        // SQLite numbers its pages from 1, hence page - 1. The 8 bytes left in place are the
        // header of a leaf page, so the page still looks like one while its cell pointers and
        // content are noise.
        QVERIFY(c.seek((page - 1) * taillePage + 8));
        QByteArray bruit(int(taillePage) - 16, '\0');
        // The noise comes from a formula, 11, 48, 85 and so on, so each run damages the file in
        // the same way and a failure can be reproduced.
        for (int k = 0; k < bruit.size(); ++k) bruit[k] = char((k * 37 + 11) & 0xff);
        QCOMPARE(c.write(bruit), bruit.size());
    }
    const QByteArray avant = empreinte(f.chemin());
    const Sortie d = lancer({QStringLiteral("verifier"), f.chemin()});
    const Sortie c = lancer({QStringLiteral("verifier"), QStringLiteral("--complet"), f.chemin()});
    QCOMPARE(empreinte(f.chemin()), avant);  // ni l'un ni l'autre n'écrit
    QVERIFY2(d.code == code, qPrintable(d.out));
    QString recomptee = c.out;
    // Counted before the next line removes the same words. Without them, the two reports must
    // match letter for letter.
    const qsizetype recomptes = recomptee.count(QStringLiteral(" (recompté ligne à ligne)"));
    recomptee.remove(QStringLiteral(" (recompté ligne à ligne)"));
    if (!recompteSeul) {
        QCOMPARE(c.code, d.code);
        QCOMPARE(c.err, d.err);
        QCOMPARE(recomptee, d.out);
        // Chaque famille jugée à jour par ses noms l'est aussi au recompte.
        QCOMPARE(recomptes, d.out.count(QStringLiteral(" : à jour\n")));
        return;
    }
    // Here the two checks must disagree: the names raise no objection, the recount does. The
    // message may be singular or plural depending on how many items have drifted.
    QCOMPARE(d.code, 0);
    QCOMPARE(c.code, 1);
    QVERIFY2(c.out.contains(QStringLiteral("ne suit plus")) || c.out.contains(QStringLiteral("ne suivent plus")), qPrintable(c.out));
}

void TestOutil::exporter() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte, joint"));
    f.categorie(4, QStringLiteral("Loisirs \"sorties\""));
    const double calcule = 0.1 + 0.2;  // 0.30000000000000004 : 15 chiffres ne suffisent pas
    // The details gather what forces quotes in CSV: a line break here, then doubled quotes and a
    // comma, then a bare line feed. Reading them back unchanged tests the writing and lireCsv
    // together.
    f.transaction(QStringLiteral("2009-07-01"), kRetrait, 87.35, 1, 4, QStringLiteral("Première ligne\r\nDeuxième ligne"));
    f.transaction(QStringLiteral("2008-01-05"), kDepot, calcule, 1, 0, QStringLiteral("Billet \"aller-retour\", remboursé"));
    f.transaction(QStringLiteral("2008-01-05"), kDepot, -45, 9, 0, QStringLiteral("Métro\nautobus"));
    f.transaction(QStringLiteral("2010-01-01"), kDepot, 1.0e-7, 1, 0, QString());
    // Sets a real NULL directly, whatever the helper stored for a null string. The export must
    // then give an empty field.
    f.sql(QStringLiteral("UPDATE Transactions SET DetailsTransaction = NULL WHERE IndexTransaction = 4"));
    const Sortie s = lancer({QStringLiteral("exporter"), f.chemin()});
    QCOMPARE(s.code, 0);
    QList<QStringList> lignes;
    QVERIFY2(lireCsv(s.out, lignes), qPrintable(s.out));
    QCOMPARE(lignes.size(), 5);
    QCOMPARE(lignes[0], (QStringList{"Numéro", "Date", "Compte", "Catégorie", "Type", "Montant", "Détails", "idCompte",
                                     "idCategorie", "Virement"}));
    // Par date, puis par clé ; le compte disparu garde son id.
    QCOMPARE(lignes[1], (QStringList{"2", "2008-01-05", "Compte, joint", "", "Dépôt", lignes[1][5],
                                     "Billet \"aller-retour\", remboursé", "1", "", ""}));
    // Account 9 does not exist, so its name is empty but idCompte still says 9 and the row is not
    // lost. No category gives two empty fields, not a 0.
    QCOMPARE(lignes[2], (QStringList{"3", "2008-01-05", "", "", "Dépôt", "-45", "Métro\nautobus", "9", "", ""}));
    QCOMPARE(lignes[3], (QStringList{"1", "2009-07-01", "Compte, joint", "Loisirs \"sorties\"", "Retrait", "87.35",
                                     "Première ligne\r\nDeuxième ligne", "1", "4", ""}));
    QCOMPARE(lignes[4][6], QString());
    // Des montants avec un point malgré la locale française, qui relisent le même double.
    for (auto [ligne, valeur] : {std::pair{1, calcule}, std::pair{3, 87.35}, std::pair{4, 1.0e-7}}) {
        bool ok = false;
        // The number is read with the C locale, which expects a dot. A comma written under the
        // French default would make ok false.
        const double relu = QLocale::c().toDouble(lignes[ligne][5], &ok);
        QVERIFY2(ok, qPrintable(lignes[ligne][5]));
        // Comparing the bits leaves no tolerance, where QCOMPARE on doubles accepts a small gap.
        // The value 0.1 + 0.2 needs 17 significant digits to come back exactly.
        QCOMPARE(std::bit_cast<quint64>(relu), std::bit_cast<quint64>(valeur));
    }
}

void TestOutil::exporterDansUnFichier() {
    FichierTest f;
    f.compte(1, QStringLiteral("Épargne"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 12.5, 1, 0, QStringLiteral("Dépôt au guichet"));
    const QString csv = QDir(f.dossier()).filePath(QStringLiteral("export.csv"));
    const Sortie s = lancer({QStringLiteral("exporter"), f.chemin(), csv});
    QCOMPARE(s.code, 0);
    QVERIFY(s.out.contains(QStringLiteral("1 transactions écrites")));
    // The export shows the same data as the base, so it gets the same private mode.
    QCOMPARE(mode(csv), mode_t(0600));
    QFile lu(csv);
    QVERIFY(lu.open(QIODevice::ReadOnly));
    const QByteArray octets = lu.readAll();
    QVERIFY(octets.contains("2024-01-01,Épargne,,Dépôt,12.5,Dépôt au guichet,1,,\r\n"));  // UTF-8
    lu.close();
    // The file watched this time is the CSV, not the base: a second export must not overwrite the
    // first.
    VERIFIER_REFUS(csv, (QStringList{QStringLiteral("exporter"), f.chemin(), csv}), QStringLiteral("existe déjà"));
    // Hidden files are listed too, so a temporary file or a journal left in the folder would
    // appear as an extra name. QDir sorts without regard to case, which puts export.csv first.
    QCOMPARE(QDir(f.dossier()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("export.csv"), QStringLiteral("Transactions.db")}));
}

void TestOutil::sauvegarderEtRestaurer() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 5, 1);
    Sortie s = lancer({QStringLiteral("sauvegarder"), f.chemin()});
    QCOMPARE(s.code, 0);
    const auto copies = ListerSauvegardes(f.chemin());
    QCOMPARE(copies.size(), std::size_t(1));
    QVERIFY(s.out.contains(copies[0].chemin));
    QCOMPARE(copies[0].jour, QDate::currentDate());
    // Written after the copy, so the file and its copy now differ: 2 transactions against 1. The
    // counts below tell which of the two each file holds.
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 6, 1);  // puis une suppression à regretter…
    s = lancer({QStringLiteral("restaurer"), copies[0].chemin, f.chemin()});
    QCOMPARE(s.code, 0);
    QCOMPARE(f.nbLignes(), 1);
    // Le fichier d'avant la restauration est gardé, avec ses deux transactions.
    const auto apres = ListerSauvegardes(f.chemin());
    // Restoring adds a copy of its own, the file as it was just before. It is listed second, and
    // its two transactions confirm that it is not the copy being restored.
    QCOMPARE(apres.size(), std::size_t(2));
    QVERIFY(s.out.contains(QStringLiteral("Le fichier actuel est gardé dans « %1 »").arg(apres[1].chemin)));
    Base garde(apres[1].chemin);
    Instruction i(garde, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    i.step();
    QCOMPARE(i.entier(0), 2);
    // Vers un fichier qui n'existe pas encore : simple copie, mode 0600.
    const QString neuf = QDir(f.dossier()).filePath(QStringLiteral("Neuf.db"));
    QCOMPARE(lancer({QStringLiteral("restaurer"), copies[0].chemin, neuf}).code, 0);
    QCOMPARE(mode(neuf), mode_t(0600));
    ModBD bd(neuf);
    QVERIFY(bd.OuvrirBase());
}

// Un fichier laissé par une écriture interrompue (son journal à côté) : la copie, qui ne lit
// qu'en lecture seule, ne peut pas la défaire ; elle le dit (pas « lecture seule ») et ne laisse
// rien, et le conseil donné suffit.
void TestOutil::sauvegarderEcritureInterrompue() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 5, 1);
    const QString interrompu = QDir(f.dossier()).filePath(QStringLiteral("Interrompu.db"));
    {
        // Une écriture assez grande pour que des pages aillent au fichier avant la fin, copiée
        // avec son journal pendant qu'elle est ouverte : la copie est celle d'une écriture coupée.
        Base b(f.chemin());
        // With a cache of a single page, SQLite has to write changed pages to the file before the
        // transaction ends. With a larger cache they could stay in memory, and the copied file
        // would not be half written.
        b.executer(QStringLiteral("PRAGMA cache_size = 1"));
        b.executer(QStringLiteral("BEGIN"));
        b.executer(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 2000) "
                                  "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                  "MontantTransaction, idCompte) SELECT '2024-02-01', printf('%0300d', k), 'Dépôt', k, 1 FROM n"));
        // The original pages wait in this journal until the transaction ends. SQLite finds it by
        // its name alone, so the copy must keep the -journal suffix after the name of its own
        // base.
        QVERIFY(QFile::exists(f.chemin() + QStringLiteral("-journal")));
        QVERIFY(QFile::copy(f.chemin(), interrompu));
        QVERIFY(QFile::copy(f.chemin() + QStringLiteral("-journal"), interrompu + QStringLiteral("-journal")));
        // The original goes back to its single transaction. The pair copied above keeps the state
        // of a write cut short, since nobody has undone it there.
        b.executer(QStringLiteral("ROLLBACK"));
    }
    const Sortie s = lancer({QStringLiteral("sauvegarder"), interrompu});
    QCOMPARE(s.code, 1);
    QVERIFY2(s.err.contains(QStringLiteral("écriture interrompue")), qPrintable(s.err));
    QVERIFY2(!s.err.contains(QStringLiteral("lecture seule")), qPrintable(s.err));
    QVERIFY(ListerSauvegardes(interrompu).empty());
    // Opening the base for this check lets SQLite play the journal back and drop the unfinished
    // write. The same backup that was refused just above then succeeds, so the order of these two
    // lines matters.
    QCOMPARE(lancer({QStringLiteral("verifier"), interrompu}).code, 0);
    QCOMPARE(lancer({QStringLiteral("sauvegarder"), interrompu}).code, 0);
    Base copie(ListerSauvegardes(interrompu).at(0).chemin);
    Instruction i(copie, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    i.step();
    // One transaction, the one written in full before the cut: none of the 2000 unfinished rows
    // got into the copy.
    QCOMPARE(i.entier(0), 1);
}

void TestOutil::restaurerRefus() {
    FichierTest f;
    QTemporaryDir d;
    const QString texte = d.filePath(QStringLiteral("copie.db"));
    {
        QFile t(texte);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(QByteArray("pas une base\n").repeated(500));
    }
    const auto args = [&](const QString &copie) { return QStringList{QStringLiteral("restaurer"), copie, f.chemin()}; };
    VERIFIER_REFUS(f.chemin(), args(d.filePath(QStringLiteral("absente.db"))), QStringLiteral("n'existe pas"));
    VERIFIER_REFUS(f.chemin(), args(texte), QStringLiteral("ne peut pas être ouvert"));
    // Source and target are the same path. Replacing a file with itself brings nothing back, so it
    // is refused before anything is kept aside.
    VERIFIER_REFUS(f.chemin(), args(f.chemin()), QStringLiteral("le même fichier"));
    QVERIFY(ListerSauvegardes(f.chemin()).empty());  // aucun refus ne fait de copie
}

void TestOutil::restaurerUneCopieEndommagee_data() {
    QTest::addColumn<QString>("table");     // la page abîmée est la première page de ce genre de cette table…
    QTest::addColumn<QString>("sorte");     // …« leaf » ou « internal »
    QTest::addColumn<bool>("tronquee");     // ou bien la copie perd ses dernières pages
    QTest::newRow("page de lignes des transactions") << "Transactions" << "leaf" << false;
    QTest::newRow("page intérieure d'un index") << "idx_transactions_date" << "internal" << false;
    QTest::newRow("page de lignes d'un index") << "idx_transactions_compte_type" << "leaf" << false;
    // The first two columns stay empty: no page is picked, and the test shortens the file instead.
    QTest::newRow("fin coupée") << QString() << QString() << true;
}

void TestOutil::restaurerUneCopieEndommagee() {
    // Une copie dont une page est abîmée (l'en-tête reste bon, SQLite l'ouvre) : refusée, et le
    // fichier de données reste octet pour octet ce qu'il était, sans copie de garde inutile.
    QFETCH(QString, table);
    QFETCH(QString, sorte);
    QFETCH(bool, tronquee);
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 10, 1);
    QTemporaryDir d;
    const QString copie = d.filePath(QStringLiteral("copie.db"));
    // The copy is a separate base with 3000 rows, while the target f has a single transaction.
    // That many rows gives the date index an internal page above its leaves, which one of the
    // cases needs.
    CreerBase(copie);
    qint64 page = 0, taillePage = 0;
    {
        Base b(copie);
        b.executer(QStringLiteral(
            "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
            "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, idCompte) "
            "SELECT printf('2020-%02d-%02d', 1 + k % 12, 1 + k % 28), 'Opération ' || k, 'Dépôt', k, 1 FROM n"));
        Instruction t(b, QStringLiteral("PRAGMA page_size"));
        QVERIFY(t.step());
        taillePage = t.entier(0);
        if (!tronquee) {
            Instruction p(b, QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno LIMIT 1"));
            p.bind(1, table);
            p.bind(2, sorte);
            QVERIFY(p.step());
            page = p.entier(0);
        }
    }
    {
        QFile c(copie);
        QVERIFY(c.open(QIODevice::ReadWrite));
        if (tronquee) {
            // Four whole pages are cut off, so the header at the start still announces more pages
            // than the file contains.
            QVERIFY(c.resize(c.size() - 4 * taillePage));
        } else {
            // Le milieu de la page : cellules et pointeurs mêlés, l'en-tête du fichier intact.
            QVERIFY(c.seek((page - 1) * taillePage + 8));
            // The noise begins 8 bytes into the page. For an internal page, whose header takes 12
            // bytes, this also ruins the pointer to its rightmost child. The last 8 bytes of the
            // page are left as they were.
            QByteArray bruit(int(taillePage) - 16, '\0');
            for (int k = 0; k < bruit.size(); ++k) bruit[k] = char((k * 37 + 11) & 0xff);
            QCOMPARE(c.write(bruit), bruit.size());
        }
    }
    VERIFIER_REFUS(f.chemin(), (QStringList{QStringLiteral("restaurer"), copie, f.chemin()}), QStringLiteral("endommag"));
    // The damage has to be found before the current file is set aside, otherwise each failed
    // attempt would leave one more copy behind.
    QVERIFY(ListerSauvegardes(f.chemin()).empty());
}

void TestOutil::restaurerUnFichierIllisible() {
    // Le fichier est devenu illisible : il est gardé tel quel, octet pour octet, puis remplacé.
    FichierTest bon;
    bon.compte(1, QStringLiteral("A"));
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    // This text has no SQLite header, so the old file cannot be saved as a base. The comparison of
    // bytes below shows that it has to be kept as a plain file.
    const QByteArray abime = QByteArray("abîmé\n").repeated(1000);
    {
        QFile t(chemin);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(abime);
    }
    const Sortie s = lancer({QStringLiteral("restaurer"), bon.chemin(), chemin});
    QVERIFY2(s.code == 0, qPrintable(s.err));
    const auto copies = ListerSauvegardes(chemin);
    QCOMPARE(copies.size(), std::size_t(1));
    QFile garde(copies[0].chemin);
    QVERIFY(garde.open(QIODevice::ReadOnly));
    QCOMPARE(garde.readAll(), abime);
    ModBD bd(chemin);
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(bd.LireComptes().size(), std::size_t(1));
}

void TestOutil::restaurerApresUneEcritureInachevee_data() {
    QTest::addColumn<bool>("abime");  // le fichier lui-même écrasé par du texte, son journal gardé
    QTest::newRow("fichier à moitié écrit") << false;
    QTest::newRow("fichier écrasé") << true;
}

void TestOutil::restaurerApresUneEcritureInachevee() {
    // Un programme arrêté au milieu d'une écriture laisse le fichier à moitié écrit et son journal
    // à côté. La copie remise en place reste entière : le journal, qui ne vaut que pour l'ancien
    // fichier, ne s'y applique jamais ; la garde est le dernier état entier du fichier.
    QFETCH(bool, abime);
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 5, 1);
    QTemporaryDir d;
    const QString copie = d.filePath(QStringLiteral("copie.db"));
    // Taken while the base has one transaction. The 300 added next bring the file to 301, so the
    // two states can be told apart by counting.
    QVERIFY(QFile::copy(f.chemin(), copie));
    for (int k = 0; k < 300; ++k) f.transaction(QStringLiteral("2024-02-01"), kRetrait, k + 1, 1, 0, QString(100, u'x'));

    // L'arrêt net : le fichier et son journal pris tels quels au milieu d'une écriture, sur un
    // double du registre (fermée, la connexion annule son écriture sur le double seulement).
    const QString journal = f.chemin() + QStringLiteral("-journal");
    {
        const QString doubleRegistre = d.filePath(QStringLiteral("double.db"));
        QVERIFY(QFile::copy(f.chemin(), doubleRegistre));
        Base b(doubleRegistre);
        b.executer(QStringLiteral("PRAGMA cache_size = 2"));
        b.executer(QStringLiteral("BEGIN"));
        // Lengthening every row and then deleting one in three changes many pages. With a cache of
        // two pages, part of them reaches the file while the transaction is still open.
        b.executer(QStringLiteral("UPDATE Transactions SET DetailsTransaction = DetailsTransaction || 'yyyyyyyyyyyyyyyyyyyy'"));
        b.executer(QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction % 3 = 0"));
        // QFile::copy does not overwrite, so the old file goes first. File and journal are then
        // taken while b still has its transaction open, since closing it would undo the write and
        // remove the journal.
        QVERIFY(QFile::remove(f.chemin()));
        QVERIFY(QFile::copy(doubleRegistre, f.chemin()));
        QVERIFY(QFile::copy(doubleRegistre + QStringLiteral("-journal"), journal));
    }
    // Without a journal that holds something, there would be no interrupted write and the rest of
    // the test would prove nothing.
    QVERIFY(QFileInfo(journal).size() > 0);
    if (abime) {
        QFile t(f.chemin());
        QVERIFY(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write(QByteArray("abîmé\n").repeated(1000));
    }
    const Sortie s = lancer({QStringLiteral("restaurer"), copie, f.chemin()});
    QVERIFY2(s.code == 0, qPrintable(s.err));
    // If the old journal stayed beside the restored file, the next opening could play its pages
    // into it and mix the two bases.
    QVERIFY(!QFileInfo(journal).exists());
    // Returns a bool instead of using QVERIFY, which leaves the function with a bare return and so
    // does not fit a lambda that gives a value. It asks for both a sound structure and the right
    // number of rows, as either alone could hide a mix of two states.
    const auto entier = [](const QString &chemin, int lignes) {
        Base b(chemin);
        Instruction i(b, QStringLiteral("PRAGMA integrity_check"));
        if (!i.step() || i.texte(0) != QLatin1String("ok")) return false;
        Instruction n(b, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
        return n.step() && n.entier(0) == lignes;
    };
    QVERIFY(entier(f.chemin(), 1));  // la copie, et elle seule
    const auto gardes = ListerSauvegardes(f.chemin());
    QCOMPARE(gardes.size(), std::size_t(1));
    // 1 + 300 = 301 transactions: the kept copy must have the unfinished changes undone, deletions
    // included. When the file was overwritten with text, only the presence of a kept copy is
    // checked.
    if (!abime) QVERIFY(entier(gardes[0].chemin, 301));  // le dernier état écrit en entier
}

void TestOutil::exemple() {
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    const Sortie s = lancer({QStringLiteral("exemple"), chemin});
    QCOMPARE(s.code, 0);
    QCOMPARE(lancer({QStringLiteral("verifier"), chemin}).code, 0);  // tout se montre
    ModBD bd(chemin);
    QVERIFY(bd.OuvrirBase());
    QStringList comptes;
    for (const Entree &e : bd.LireComptes()) comptes << e.nom;
    QVERIFY(comptes.contains(QStringLiteral("Épargne")));
    QVERIFY(comptes.contains(QStringLiteral("Compte chèques")));
    QVERIFY(bd.LireCategories().size() >= 4);
    QVERIFY(bd.LireAnnees().size() >= 2);
    const int n = bd.NbDepots(1) + bd.NbRetraits(1);
    // The example's exact size is left free. The bounds only ask for enough transactions to be
    // useful and few enough to stay readable, so its content can change without touching this
    // test.
    QVERIFY2(n >= 24 && n <= 120, qPrintable(QString::number(n)));
    bd.FermerBase();
    VERIFIER_REFUS(chemin, (QStringList{QStringLiteral("exemple"), chemin}), QStringLiteral("existe déjà"));
}

// Builds a main without a graphical interface, so the tests run with no display. The .moc include
// after it is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestOutil)
#include "tst_outil.moc"
