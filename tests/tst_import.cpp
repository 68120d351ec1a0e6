// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion d'un ancien fichier Access : le fichier d'essai lu ligne à ligne d'après sa
// description (Transactions.mdb.txt), les chiffres du résumé, et les refus.
#include "aide_outil.h"
#include "aide_tests.h"
#include "commandes.h"
#include "fonctionsSql.h"
#include "importMdb.h"
#include "lecteurJet.h"
#include "outil.h"
#include "verification.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <bit>
#include <cmath>
#include <map>

using namespace kesmar;
using namespace kesmar::outil;
using namespace kesmar::test;

namespace {

const QString kFixtures = QStringLiteral(KESMAR_FIXTURES);
QString fixture(const QString &nom) { return kFixtures + u'/' + nom; }

// Ce que dit Transactions.mdb.txt, lu tel quel.
struct Description {
    // One row of the transactions section. The optionals keep Null apart from an empty text: a row
    // with details "" and a row with Null details are compared differently later on.
    struct Ligne {
        std::int64_t index;
        QString date;
        std::optional<QString> details;
        QString type;
        QString montant;  // le texte décimal écrit dans la description
        std::int64_t idCompte;
        std::optional<std::int64_t> idCategorie;
    };
    // Filled by position in lireDescription, so the order of these fields must follow the order of
    // the columns read there. Amounts stay as text, to be converted or compared as text by each
    // test.
    struct Compte {
        int id;
        QString nom, depots, retraits;
        int nbDepots, nbRetraits;
        QString premiere, restantMonnaie;
    };
    // toutes counts the rows dated in that year, listees the rows the program lists for it, and
    // ordre gives their keys in the order of that list.
    struct Annee {
        int annee, toutes, listees;
        QList<int> ordre;
    };
    std::map<int, QString> comptes, categories;
    QStringList ordreComptes, ordreCategories;
    std::vector<Ligne> lignes;
    std::vector<Compte> chiffres;
    std::vector<Annee> annees;
    QString balance, balanceMin, balanceMax;
    QList<double> depotsPossibles, retraitsPossibles;
    // -1 marks a summary line that was not found. A count made by a test starts at 0, so a missing
    // line can never pass for a matching zero.
    int nbNull = -1, nbVides = -1, nbSansCategorie = -1;
};

// Undoes the escapes that keep one row on one line of the description. A backslash before r, n or
// t gives the control character; before anything else it gives that character itself.
QString deseschapper(const QString &s) {
    QString r;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is, which also
        // keeps s[++i] inside the string.
        if (s[i] != u'\\' || i + 1 == s.size()) {
            r += s[i];
            continue;
        }
        // Advancing i here consumes the escaped character, so it is never read as the start of
        // another escape: two backslashes followed by n give one backslash and the letter n, not a
        // line feed.
        const QChar c = s[++i];
        r += c == u'r' ? QChar(u'\r') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
    }
    return r;
}

// Goes through the lines once and remembers the current section title. The title, the number of
// tab-separated columns and the header name in the first column together decide what a line is; a
// line that fits no case is ignored, so descriptionLue has to check that enough was read.
Description lireDescription() {
    QFile f(fixture(QStringLiteral("Transactions.mdb.txt")));
    // qFatal ends the whole program: without the description there is nothing to compare with.
    if (!f.open(QIODevice::ReadOnly)) qFatal("description du fichier d'essai introuvable");
    const QStringList lignes = QString::fromUtf8(f.readAll()).split(u'\n');
    Description d;
    QString section;
    // Takes the names out of a line such as "A (1) | B (b) (2)". The cut is made at the last " (",
    // so the second name stays "B (b)"; a piece without parenthesis is kept whole, because
    // left(-1) returns the entire string.
    const auto ordre = [](const QString &l) {
        QStringList noms;
        for (const QString &p : l.trimmed().split(QStringLiteral(" | ")))
            noms << p.left(p.lastIndexOf(QStringLiteral(" (")));
        return noms;
    };
    for (qsizetype k = 0; k < lignes.size(); ++k) {
        const QString l = lignes[k];
        if (l.startsWith(QStringLiteral("== "))) {
            section = l;
            continue;
        }
        const QStringList c = l.split(u'\t');
        if (section.startsWith(QStringLiteral("== Compte rows")) || section.startsWith(QStringLiteral("== Categorie rows"))) {
            // Both tables are written the same way, so one branch reads them and the section title
            // picks the map to fill.
            auto &table = section.contains(QStringLiteral("Compte")) ? d.comptes : d.categories;
            if (c.size() == 2 && c[0] != QLatin1String("id")) table[c[0].toInt()] = c[1];
            // The title "Order of" stands alone and the names are on the line below it, hence k +
            // 1. The description must therefore not end on that title.
            if (l.startsWith(QStringLiteral("Order of")))
                (section.contains(QStringLiteral("Compte")) ? d.ordreComptes : d.ordreCategories) = ordre(lignes[k + 1]);
        } else if (section.startsWith(QStringLiteral("== Transactions rows")) && c.size() == 7 &&
                   c[0] != QLatin1String("IndexTransaction")) {
            Description::Ligne r;
            r.index = c[0].toLongLong();
            r.date = c[1];
            // The word NULL in the column leaves the optional empty, whereas an empty column gives
            // an empty text.
            if (c[2] != QLatin1String("NULL")) r.details = deseschapper(c[2]);
            r.type = c[3];
            r.montant = c[4];
            r.idCompte = c[5].toLongLong();
            if (c[6] != QLatin1String("NULL")) r.idCategorie = c[6].toLongLong();
            d.lignes.push_back(r);
        } else if (section.startsWith(QStringLiteral("== Per-account")) && c.size() == 9 && c[0] != QLatin1String("id")) {
            // Column 7 is skipped on purpose of position: the last field, restantMonnaie, comes
            // from column 8. Adding a field to Compte means changing this list at the same place.
            d.chiffres.push_back({c[0].toInt(), c[1], c[2], c[3], c[4].toInt(), c[5].toInt(), c[6], c[8]});
        } else if (section.startsWith(QStringLiteral("== Overall"))) {
            // These expressions are static so that they are compiled once and not for every line
            // of the section.
            static const QRegularExpression balance(QStringLiteral("^Overall balance \\(deposits - withdrawals\\): (\\S+)"));
            static const QRegularExpression nulls(
                QStringLiteral("^Rows with Null DetailsTransaction: (\\d+); with empty-text details: (\\d+); with Null idCategorie: (\\d+)"));
            if (auto m = balance.match(l); m.hasMatch()) d.balance = m.captured(1);
            if (auto m = nulls.match(l); m.hasMatch()) {
                d.nbNull = m.captured(1).toInt();
                d.nbVides = m.captured(2).toInt();
                d.nbSansCategorie = m.captured(3).toInt();
            }
        } else if (section.startsWith(QStringLiteral("== Order sensitivity"))) {
            // One line for deposits and one for withdrawals, each with two values: the sums that
            // different orders of addition can give. The first capture chooses the list that
            // receives the pair.
            static const QRegularExpression valeurs(QStringLiteral("^  all (deposits|withdrawals):.*give the values (\\S+) / (\\S+)"));
            static const QRegularExpression plage(QStringLiteral("^  overall balance: from (\\S+) to (\\S+) "));
            if (auto m = valeurs.match(l); m.hasMatch())
                (m.captured(1) == QLatin1String("deposits") ? d.depotsPossibles : d.retraitsPossibles)
                    << m.captured(2).toDouble() << m.captured(3).toDouble();
            if (auto m = plage.match(l); m.hasMatch()) {
                d.balanceMin = m.captured(1);
                d.balanceMax = m.captured(2);
            }
        } else if (section.startsWith(QStringLiteral("== Per year")) && c.size() == 4 && c[0] != QLatin1String("year")) {
            // The list of keys starts empty and is filled from the last column, so "3,1,2" becomes
            // 3, 1, 2 in that order.
            Description::Annee a{c[0].toInt(), c[1].toInt(), c[2].toInt(), {}};
            for (const QString &i : c[3].split(u',')) a.ordre << i.toInt();
            d.annees.push_back(a);
        }
    }
    return d;
}

// Read at the first call and kept until the program ends. Tests and data functions can call it
// freely, and they all see the same constant object.
const Description &description() {
    static const Description d = lireDescription();
    return d;
}

// Names in a folder, sorted so that two lists can be compared directly. Hidden entries are
// included, so a temporary file left behind under a dotted name is seen too.
QStringList contenu(const QString &dossier) {
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Adds in C++ rather than with SUM, because the order then is the one of ORDER BY. Floating-point
// addition depends on it: (0.1 + 0.2) + 0.3 gives 0.6000000000000001, but 0.1 + (0.2 + 0.3) gives
// 0.6. With no matching row the result is 0.
double sommeDansLOrdreDesCles(Base &b, int idCompte, const QString &type) {
    Instruction i(b, QStringLiteral("SELECT MontantTransaction FROM Transactions WHERE idCompte = ? AND TypeTransaction = ? "
                                    "ORDER BY IndexTransaction"));
    // Parameters are numbered from 1, while the result columns read below are numbered from 0.
    i.bind(1, idCompte);
    i.bind(2, type);
    double s = 0;
    while (i.step()) s += i.reel(0);
    return s;
}

}  // namespace

// Qt Test runs initTestCase first, then the other slots in the order declared here. initTestCase
// imports the sample file once; the tests that follow open the result through cible_ or read the
// printed text in import_, and must leave both unchanged. The tests of refusals, damage and odd
// rows work in temporary folders of their own, so they do not disturb the shared database.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void descriptionLue();
    void chaqueLigneReprise();
    void comptesEtCategoriesRepris();
    void sommesExactesDansLOrdreDesCles();
    void chiffresDuResume_data();
    void chiffresDuResume();
    void totalDesComptes();
    void anneesEtListe();
    void bilanAffiche();
    void refus_data();
    void refus();
    void fichierEndommageDansUnEnfant();
    void datesJet_data();
    void datesJet();
    void lignesAPartRepriseEtSignalees();
    void refusAvantEcriture_data();
    void refusAvantEcriture();

private:
    // The folder is deleted with the test object, so the imported database lasts as long as the
    // tests that read it.
    QTemporaryDir dossier_;
    QString cible_;
    Sortie import_;
};

void TestImport::initTestCase() {
    // Numbers formatted through the default QLocale would otherwise follow the settings of the
    // machine, while the expected texts are written with a decimal point.
    QLocale::setDefault(QLocale::c());
    cible_ = dossier_.filePath(QStringLiteral("Transactions.db"));
    import_ = lancer({QStringLiteral("importer"), fixture(QStringLiteral("Transactions.mdb")), cible_});
    QVERIFY2(import_.code == 0, qPrintable(import_.err));
    // The database must be alone in the folder: a journal or a work file left by the import would
    // make the list longer.
    QCOMPARE(contenu(dossier_.path()), QStringList{QStringLiteral("Transactions.db")});
    // Every right of the group and of others must be absent. A file in mode 0600 passes, one in
    // 0644 fails because both read bits remain in the mask.
    QCOMPARE(QFile::permissions(cible_) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void TestImport::descriptionLue() {
    // Le test ne vaut que si la description a bien été lue en entier.
    const Description &d = description();
    // The counts are written out because some tests only loop over these lists:
    // sommesExactesDansLOrdreDesCles would pass without comparing anything if chiffres were empty.
    // Changing the sample file means changing these numbers as well.
    QCOMPARE(d.lignes.size(), std::size_t(14));
    QCOMPARE(d.comptes.size(), std::size_t(3));
    QCOMPARE(d.categories.size(), std::size_t(4));
    QCOMPARE(d.chiffres.size(), std::size_t(3));
    QCOMPARE(d.annees.size(), std::size_t(2));
    // Two values per matched line, so 2 says that exactly one line was recognised for this type.
    QCOMPARE(d.depotsPossibles.size(), 2);
    QCOMPARE(d.retraitsPossibles.size(), 2);
    QVERIFY(!d.balanceMin.isEmpty() && !d.balance.isEmpty());
    QCOMPARE(d.ordreCategories.size(), 4);
}

// Walks through the table and the description side by side. This works because the query sorts by
// key and the description must list its rows in the same order; a missing row fails at step() or
// at the key, and an extra one after the loop.
void TestImport::chaqueLigneReprise() {
    Base b(cible_);
    Instruction i(b, QStringLiteral("SELECT IndexTransaction, DateTransaction, DetailsTransaction, TypeTransaction, "
                                    "MontantTransaction, idCompte, idCategorie FROM Transactions ORDER BY IndexTransaction"));
    int nbNull = 0, nbVides = 0, nbSansCategorie = 0;
    for (const Description::Ligne &attendue : description().lignes) {
        QVERIFY(i.step());
        const QByteArray cle = QByteArray::number(attendue.index);
        QCOMPARE(i.entier(0), attendue.index);
        // The stored type is checked before the value, since SQLite converts on reading: a number
        // would also come back as text and hide a wrong type.
        QVERIFY2(i.colonne(1).estTexte(), cle);
        QCOMPARE(i.texte(1), attendue.date);
        if (attendue.details) {
            QVERIFY2(i.colonne(2).estTexte(), cle);  // le texte vide reste un texte, pas Null
            QCOMPARE(i.texte(2), *attendue.details);
            if (attendue.details->isEmpty()) ++nbVides;
        } else {
            QVERIFY2(i.estNull(2), cle);
            ++nbNull;
        }
        QCOMPARE(i.texte(3), attendue.type);
        // Le double exact : le plus proche du décimal écrit, pas un arrondi à 16 chiffres.
        QVERIFY2(i.colonne(4).estReel(), cle);
        // Compares the 64 bits of both numbers. QCOMPARE on two doubles accepts a small relative
        // difference, which would let a slightly rounded amount through.
        QCOMPARE(std::bit_cast<quint64>(i.reel(4)), std::bit_cast<quint64>(attendue.montant.toDouble()));
        QCOMPARE(i.entier(5), attendue.idCompte);
        if (attendue.idCategorie) QCOMPARE(i.entier(6), *attendue.idCategorie);
        else {
            QVERIFY2(i.estNull(6), cle);
            ++nbSansCategorie;
        }
    }
    // The description is used up, so the table must be too.
    QVERIFY(!i.step());
    // The rows counted one by one must agree with the totals the description states for itself,
    // which checks the description as well as the import.
    QCOMPARE(nbNull, description().nbNull);
    QCOMPARE(nbVides, description().nbVides);
    QCOMPARE(nbSansCategorie, description().nbSansCategorie);
    // Les clés à venir suivent les anciennes.
    Instruction seq(b, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Transactions'"));
    QVERIFY(seq.step());
    // sqlite_sequence keeps the highest key given in an AUTOINCREMENT table. With 14 recorded
    // here, the next row inserted gets key 15 and cannot take the number of an old one.
    QCOMPARE(seq.entier(0), 14);
}

void TestImport::comptesEtCategoriesRepris() {
    ModBD bd(cible_);
    QVERIFY(bd.OuvrirBase());
    // The same check for both tables: each pair joins a table name to the map expected from it.
    // Pointers avoid copying the maps.
    for (auto [table, attendu] : {std::pair{QStringLiteral("Compte"), &description().comptes},
                                  std::pair{QStringLiteral("Categorie"), &description().categories}}) {
        // A table name cannot be a bound parameter, so it is placed in the text of the query; only
        // the two literals above ever get there.
        Instruction i(bd.base(), QStringLiteral("SELECT id, nom FROM %1 ORDER BY id").arg(table));
        std::map<int, QString> lus;
        while (i.step()) lus[static_cast<int>(i.entier(0))] = i.texte(1);
        // Comparing whole maps catches a missing id, an extra id and a changed name at once.
        QCOMPARE(lus, *attendu);
    }
    // L'ordre des sélecteurs est celui que donnait l'ancien programme.
    QStringList comptes, categories;
    for (const Entree &e : bd.LireComptes()) comptes << e.nom;
    for (const Entree &e : bd.LireCategories()) categories << e.nom;
    QCOMPARE(comptes, description().ordreComptes);
    QCOMPARE(categories, description().ordreCategories);
}

void TestImport::sommesExactesDansLOrdreDesCles() {
    // Additionnées dans l'ordre des clés, les sommes sont celles de la description au bit près :
    // 0,1 + 0,2 ne donne 0,30000000000000004 que si chaque montant a été lu exactement.
    Base b(cible_);
    for (const Description::Compte &c : description().chiffres) {
        QCOMPARE(sommeDansLOrdreDesCles(b, c.id, kDepot), c.depots.toDouble());
        QCOMPARE(sommeDansLOrdreDesCles(b, c.id, kRetrait), c.retraits.toDouble());
    }
}

// One run per account, labelled with its name. Only the position in chiffres is passed, because an
// int needs no declaration to travel through QFETCH, unlike Compte.
void TestImport::chiffresDuResume_data() {
    QTest::addColumn<int>("rang");
    for (std::size_t k = 0; k < description().chiffres.size(); ++k)
        QTest::newRow(qPrintable(description().chiffres[k].nom)) << static_cast<int>(k);
}

// Counts and the first date must match exactly, totals are compared as the user sees them, and the
// remaining amount is compared with a text already formatted in the description.
void TestImport::chiffresDuResume() {
    QFETCH(int, rang);
    const Description::Compte &c = description().chiffres[static_cast<std::size_t>(rang)];
    ModBD bd(cible_);
    QVERIFY(bd.OuvrirBase());
    const Totaux t = bd.LireTotaux(c.id);
    QCOMPARE(t.nbDepots, c.nbDepots);
    QCOMPARE(t.nbRetraits, c.nbRetraits);
    QCOMPARE(t.datePremiereTransaction, c.premiere);
    // SUM peut additionner dans un autre ordre : les chiffres montrés (15 chiffres) sont les mêmes.
    QCOMPARE(TexteNombre(t.totalDepots), TexteNombre(c.depots.toDouble()));
    QCOMPARE(TexteNombre(t.totalRetraits), TexteNombre(c.retraits.toDouble()));
    QCOMPARE(TexteMonnaie(t.totalRestant), c.restantMonnaie);
}

void TestImport::totalDesComptes() {
    const Description &d = description();
    ModBD bd(cible_);
    QVERIFY(bd.OuvrirBase());
    const double total = bd.TotalDesComptes();
    const double a = d.balanceMin.toDouble(), b = d.balanceMax.toDouble();
    // min and max are used because the description may give the two bounds in either order. On
    // failure the total is printed with 17 digits, enough to tell any two doubles apart.
    QVERIFY2(total >= std::min(a, b) && total <= std::max(a, b), qPrintable(QString::number(total, 'g', 17)));
    QCOMPARE(TexteNombre(total), TexteNombre(d.balance.toDouble()));
    // Chaque somme est l'une de celles que donne un ordre d'addition.
    Base base(cible_);
    for (auto [type, possibles] : {std::pair{kDepot, &d.depotsPossibles}, std::pair{kRetrait, &d.retraitsPossibles}}) {
        Instruction i(base, QStringLiteral("SELECT SUM(MontantTransaction) FROM Transactions WHERE TypeTransaction = ?"));
        i.bind(1, type);
        QVERIFY(i.step());
        // contains compares with ==, so the sum must be exactly one of the two listed values; a
        // result merely close to them is refused.
        QVERIFY2(possibles->contains(i.reel(0)), qPrintable(QString::number(i.reel(0), 'g', 17)));
    }
}

void TestImport::anneesEtListe() {
    ModBD bd(cible_);
    QVERIFY(bd.OuvrirBase());
    QStringList annees;
    for (const auto &a : description().annees) annees << QString::number(a.annee);
    QCOMPARE(bd.LireAnnees(), annees);
    Base base(cible_);
    // The query below calls Year(), which is not a built-in SQLite function. The functions must be
    // registered on this connection before the statement is prepared.
    EnregistrerFonctions(base);
    for (const auto &a : description().annees) {
        QList<int> ordre;
        for (const LigneTransaction &l : bd.LireTransactions(a.annee, QString())) ordre << l.indexTransaction;
        // Order and content are checked together: the same keys in another order fail.
        QCOMPARE(ordre, a.ordre);
        QCOMPARE(static_cast<int>(ordre.size()), a.listees);
        Instruction i(base, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE Year(DateTransaction) = ?"));
        i.bind(1, a.annee);
        // The result of step() needs no check: COUNT without GROUP BY always gives one row, with 0
        // when nothing matches.
        i.step();
        QCOMPARE(static_cast<int>(i.entier(0)), a.toutes);
    }
}

// Reads the text kept by initTestCase and runs no import of its own. The figures are written out
// here, so they belong to this sample file.
void TestImport::bilanAffiche() {
    QVERIFY2(import_.out.contains(QStringLiteral("3 comptes, 4 catégories, 14 transactions")), qPrintable(import_.out));
    QVERIFY(import_.out.contains(QStringLiteral("compte 1 « Compte chèques » : dépôts 3, total 3774.56 ; retraits 5, total 952.60")));
    QVERIFY(import_.out.contains(QStringLiteral("compte 9 (absent de la table Compte) : dépôts 1, total 300.00")));
    // La ligne d'un compte disparu est reprise et signalée, jamais écartée.
    QVERIFY(import_.out.contains(QStringLiteral("compte inexistant")));
    QVERIFY(import_.out.contains(QStringLiteral("(IndexTransaction 10)")));
    // Un petit fichier ne dit pas où il en est.
    QVERIFY(!import_.err.contains(kProgression));
}

void TestImport::refus_data() {
    QTest::addColumn<QString>("source");    // fichier d'essai, ou contenu fabriqué : « texte », « vide », « sqlite », « tronque »
    // When true, a file with known content is put at the target before the import.
    QTest::addColumn<bool>("cibleExiste");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("texte") << "texte" << false << "n'est pas un fichier Access (Jet)";
    QTest::newRow("vide") << "vide" << false << "n'est pas un fichier Access (Jet)";
    QTest::newRow("fichier SQLite") << "sqlite" << false << "n'est pas un fichier Access (Jet)";
    QTest::newRow("tronqué") << "tronque" << false << "est incomplet";
    QTest::newRow("absent") << "absent" << false << "n'existe pas";
    QTest::newRow("sans table Categorie") << "SansCategorie.mdb" << false << "n'a pas de table « Categorie »";
    QTest::newRow("sans colonne MontantTransaction")
        << "SansMontant.mdb" << false << "la table « Transactions » de l'ancien fichier";
    QTest::newRow("cible existante") << "Transactions.mdb" << true << "existe déjà : il n'est pas modifié";
}

void TestImport::refus() {
    QFETCH(QString, source);
    QFETCH(bool, cibleExiste);
    QFETCH(QString, attendu);
    QTemporaryDir d;
    QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    const auto ecrire = [&](const QByteArray &octets) {
        QFile f(ancien);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(octets);
    };
    // 31 bytes repeated 500 times make 15500 bytes, so the file is not refused for being tiny. The
    // words of the Jet signature are there, but at the very start, whereas a real file has them
    // after four other bytes.
    if (source == QLatin1String("texte")) ecrire(QByteArray("Standard Jet DB, mais en texte\n").repeated(500));
    else if (source == QLatin1String("vide")) ecrire(QByteArray());
    else if (source == QLatin1String("sqlite")) {
        // Created under another name and then renamed: the file ends in .mdb but holds an SQLite
        // database, so the refusal has to come from its content and not from its extension.
        CreerBase(ancien + QStringLiteral(".db"));
        QVERIFY(QFile::rename(ancien + QStringLiteral(".db"), ancien));
    } else if (source == QLatin1String("tronque")) {
        QFile f(fixture(QStringLiteral("Transactions.mdb")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The first 20000 bytes keep the header intact. The file is thus recognised as Access and
        // must be refused as incomplete, with a different sentence from the cases above.
        ecrire(f.read(20000));
    } else if (source != QLatin1String("absent")) ancien = fixture(source);
    const QString cible = d.filePath(QStringLiteral("Nouveau.db"));
    QByteArray avant;
    if (cibleExiste) {
        // The block matters: f is closed at its end, so the bytes are written before the import
        // starts.
        QFile f(cible);
        QVERIFY(f.open(QIODevice::WriteOnly));
        avant = "mes données";
        f.write(avant);
    }
    // Taken once the source and the possible target are in place, so that any later difference
    // comes from the import.
    const QStringList fichiersAvant = contenu(d.path());
    const Sortie s = lancer({QStringLiteral("importer"), ancien, cible});
    QCOMPARE(s.code, 1);
    QVERIFY2(s.err.contains(attendu, Qt::CaseInsensitive), qPrintable(s.err));
    QCOMPARE(s.err.count(u'\n'), 1);  // une phrase
    // Rien de laissé derrière, rien de touché.
    QCOMPARE(contenu(d.path()), fichiersAvant);
    // The same name in the folder is not enough: the bytes must be the ones written before.
    if (cibleExiste) {
        QFile f(cible);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), avant);
    }
}

void TestImport::fichierEndommageDansUnEnfant() {
    // Des octets abîmés au-delà de l'en-tête : libmdb peut s'y perdre, d'où l'enfant.
    // Quoi qu'il fasse, le nouveau fichier n'apparaît pas.
    QFile f(fixture(QStringLiteral("Transactions.mdb")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray sain = f.readAll();
    // Fixed seeds give the same damaged files at each run, so a failure can be reproduced.
    for (quint32 graine : {1u, 2u, 3u}) {
        QByteArray abime = sain;
        quint32 x = graine * 2654435761u;
        // Starts at byte 12288 and leaves everything before it intact, so that the file still gets
        // past the first checks.
        for (qsizetype k = 4096 * 3; k < abime.size(); ++k) {
            // The product wraps modulo 2^32, which is well defined for an unsigned type and is
            // what this kind of generator relies on.
            x = x * 1664525u + 1013904223u;
            // The top eight bits go from 0 to 255 and six of those values pass, so about 2.3 % of
            // the bytes are replaced, each by another part of the same number.
            if ((x >> 24) < 6) abime[k] = static_cast<char>(x >> 8);
        }
        QTemporaryDir d;
        const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
        QFile g(ancien);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(abime);
        // Closed before the child starts, otherwise it could read a file whose last bytes are
        // still in the buffer.
        g.close();
        const QString cible = d.filePath(QStringLiteral("Transactions.db"));
        QProcess p;
        p.start(QStringLiteral(KESMAR_OUTIL_BASE), {QStringLiteral("importer"), ancien, cible});
        // A child still running after one minute fails the test, so an endless loop on damaged
        // data is caught as well as a crash.
        QVERIFY(p.waitForFinished(60000));
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            // Lu malgré tout : le fichier doit alors être complet et vérifié.
            QVERIFY(QFileInfo(cible).isFile());
            continue;
        }
        // Reached after a refusal and after a crash alike: in both cases the target must be
        // absent.
        QVERIFY(!QFileInfo::exists(cible));
    }
}

// Jet stores a date as a number of days since 30 December 1899, with the time of day as the
// fraction. heures is the value expected in the counter of dates that carried a time.
void TestImport::datesJet_data() {
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("attendu");
    QTest::addColumn<int>("heures");
    QTest::newRow("origine") << 0.0 << "1899-12-30" << 0;
    QTest::newRow("fichier d'essai") << 39887.0 << "2009-03-15" << 0;
    QTest::newRow("29 février") << 39507.0 << "2008-02-29" << 0;
    // 0.75 of a day is 18 h. The text keeps the day alone, and the counter records that a time was
    // dropped.
    QTest::newRow("avec une heure") << 39887.75 << "2009-03-15" << 1;
    // About 9 ms before midnight: this is taken as rounding noise, so the date moves to the next
    // day and no time is counted.
    QTest::newRow("presque minuit") << 39887.9999999 << "2009-03-16" << 0;
    // Before the origin the fraction still counts forward from the day: -1.25 is day -1 plus 6 h,
    // so 29 December. Rounding down to -2 would wrongly give the 28th.
    QTest::newRow("avant 1899, 6 h") << -1.25 << "1899-12-29" << 1;
    QTest::newRow("an 100") << -657434.0 << "0100-01-01" << 0;
    QTest::newRow("an 9999") << 2958465.0 << "9999-12-31" << 0;
    // One day past the last valid date. The number is kept as text rather than lost or turned into
    // a false date.
    QTest::newRow("au-delà de 9999") << 2958466.0 << "2958466" << 0;
    QTest::newRow("démesurée") << 1.0e300 << "1.0000000000000001e+300" << 0;
    QTest::newRow("pas un nombre") << std::nan("") << "nan" << 0;
}

void TestImport::datesJet() {
    QFETCH(double, valeur);
    QFETCH(QString, attendu);
    QFETCH(int, heures);
    int n = 0;
    // n is passed by reference and starts at 0, so it shows what this one call added.
    const Valeur v = DateJet(valeur, n);
    QVERIFY(v.estTexte());
    QCOMPARE(v.versTexte(), attendu);
    QCOMPARE(n, heures);
}

void TestImport::lignesAPartRepriseEtSignalees() {
    // Ce que le programme ne peut pas montrer est repris sans changement et signalé.
    AncienneBase a;
    // The old database is built in memory, which allows cases the sample file does not have.
    // Account 2 has a Null name.
    a.comptes = {{Valeur(std::int64_t(1)), Valeur(QStringLiteral("Compte chèques"))},
                 {Valeur(std::int64_t(2)), Valeur()}};
    a.categories = {{Valeur(std::int64_t(5)), Valeur(QStringLiteral("Épicerie"))}};
    // Details, amount and category are the same for all rows; only the key, the date, the type and
    // the account vary.
    const auto t = [](std::int64_t i, Valeur date, Valeur type, std::int64_t compte) {
        return AncienneTransaction{Valeur(i), std::move(date), Valeur(QStringLiteral("")), std::move(type), Valeur(10.5),
                                   Valeur(compte), Valeur()};
    };
    // Row 3 has a day that does not exist, row 1 a date in another format and an unknown type, row
    // 7 a Null date and an account that is not in the list; row 2 is correct. The keys are
    // deliberately out of order.
    a.transactions = {t(3, Valeur(QStringLiteral("2009-02-30")), Valeur(kDepot), 1),
                      t(1, Valeur(QStringLiteral("15/03/2009")), Valeur(QStringLiteral("Virement")), 1),
                      t(7, Valeur(), Valeur(kRetrait), 7), t(2, Valeur(QStringLiteral("2009-03-01")), Valeur(kDepot), 1)};
    QTemporaryDir d;
    const QString cible = d.filePath(QStringLiteral("Transactions.db"));
    const BilanImport bilan = EcrireNouvelleBase(a, cible);
    QCOMPARE(contenu(d.path()), QStringList{QStringLiteral("Transactions.db")});
    QCOMPARE(bilan.remarques.size(), 1);  // le compte 2 sans nom
    QCOMPARE(bilan.comptes.size(), std::size_t(3));  // 1, 2 (sans transaction) et 7 (absent)
    // Rows 3 and 2: an impossible date does not keep a deposit out of the count.
    QCOMPARE(bilan.comptes[0].nbDepots, 2);
    QCOMPARE(bilan.comptes[0].nbRetraits, 0);  // « Virement » n'est ni l'un ni l'autre
    QVERIFY(!bilan.comptes[2].existe);
    Base b(cible);
    Instruction i(b, QStringLiteral("SELECT DateTransaction, TypeTransaction FROM Transactions WHERE IndexTransaction = 1"));
    QVERIFY(i.step());
    QCOMPARE(i.texte(0), QStringLiteral("15/03/2009"));
    QCOMPARE(i.texte(1), QStringLiteral("Virement"));
    std::map<QString, std::vector<std::int64_t>> defauts;
    // The first two words of each label serve as the key. Looking up an absent key gives an empty
    // list, so a defect that was not reported shows up as a failed comparison.
    for (const Defaut &df : ChercherDefauts(b)) defauts[df.libelle.section(u' ', 0, 1)] = df.cles;
    QCOMPARE(defauts[QStringLiteral("date Null")], std::vector<std::int64_t>{7});
    // Keys come back in ascending order although row 3 was given before row 1.
    QCOMPARE(defauts[QStringLiteral("date qui")], (std::vector<std::int64_t>{1, 3}));
    QCOMPARE(defauts[QStringLiteral("type autre")], std::vector<std::int64_t>{1});
    QCOMPARE(defauts[QStringLiteral("compte inexistant")], std::vector<std::int64_t>{7});
}

// defaut is a tag that refusAvantEcriture must recognise. An unknown tag would leave the data
// valid, and the test would then stop on "refus attendu".
void TestImport::refusAvantEcriture_data() {
    QTest::addColumn<QString>("defaut");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("deux comptes de même id") << "compte double" << "deux comptes de même clé (1)";
    QTest::newRow("catégorie 0") << "categorie 0" << "catégorie d'id 0";
    QTest::newRow("transaction sans clé") << "cle null" << "sans IndexTransaction";
    QTest::newRow("deux transactions de même clé") << "cle double" << "deux transactions de même clé (4)";
    QTest::newRow("cible existante") << "cible" << "existe déjà";
}

void TestImport::refusAvantEcriture() {
    QFETCH(QString, defaut);
    QFETCH(QString, attendu);
    AncienneBase a;
    // A small valid database to begin with. Each case then spoils one thing only, so the sentence
    // of the refusal can be tied to that defect.
    a.comptes = {{Valeur(std::int64_t(1)), Valeur(QStringLiteral("A"))}};
    a.categories = {{Valeur(std::int64_t(1)), Valeur(QStringLiteral("B"))}};
    const AncienneTransaction t{Valeur(std::int64_t(4)), Valeur(QStringLiteral("2009-01-01")), Valeur(), Valeur(kDepot),
                                Valeur(1.0), Valeur(std::int64_t(1)), Valeur()};
    a.transactions = {t};
    if (defaut == QLatin1String("compte double")) a.comptes.push_back(a.comptes[0]);
    if (defaut == QLatin1String("categorie 0")) a.categories.push_back({Valeur(std::int64_t(0)), Valeur(QStringLiteral("C"))});
    if (defaut == QLatin1String("cle null")) a.transactions[0].index = Valeur();
    if (defaut == QLatin1String("cle double")) a.transactions.push_back(t);
    QTemporaryDir d;
    const QString cible = d.filePath(QStringLiteral("Transactions.db"));
    // An empty file is enough: its presence alone must cause the refusal.
    if (defaut == QLatin1String("cible")) {
        QFile f(cible);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QStringList avant = contenu(d.path());
    try {
        EcrireNouvelleBase(a, cible);
        // Reached only if no exception was thrown, that is, if the defect went unnoticed.
        QFAIL("refus attendu");
    } catch (const Refus &r) {
        QVERIFY2(r.phrase().contains(attendu), qPrintable(r.phrase()));
    }
    // A refusal must leave the folder as it was, with neither a new database nor a work file.
    QCOMPARE(contenu(d.path()), avant);
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
