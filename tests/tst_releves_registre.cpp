// SPDX-License-Identifier: GPL-3.0-or-later
// Relevés face au registre : jamais un doublon, jamais une transaction perdue ou changée.
#include "aide_tests.h"
#include "graphiques.h"
#include "lecteurs.h"
#include "modBD.h"
#include "recherche.h"
#include "releves.h"
#include "tablesAnnexes.h"
#include "vfs_fautes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>
#include <random>

using namespace kesmar;
using kesmar::test::FichierTest;

namespace {

// « date|montant|fitid|détails » ; montant signé au point décimal.
std::vector<OperationReleve> ops(const QStringList &lignes) {
    // Missing trailing fields come back as empty strings from value(), so a line may stop early,
    // and an empty first field gives an operation without a date, as in "|5||C". The refus field
    // is not filled from the text.
    std::vector<OperationReleve> r;
    for (const QString &l : lignes) {
        const QStringList c = l.split(u'|');
        OperationReleve o;
        o.date = c.value(0);
        // Amounts are whole ten-thousandths, so "-42.5" becomes -425000. Rounding rather than
        // truncating matters because a product such as 2345.67 * 10000 may fall just under the
        // whole number in floating point.
        o.montant = std::llround(c.value(1).toDouble() * 10000.0);
        o.idBanque = c.value(2);
        o.details = c.value(3);
        r.push_back(o);
    }
    return r;
}

// Statut de chaque ligne : N, P (déjà présente), R (refusée).
QString statuts(const std::vector<ApercuOperation> &a) {
    // One letter per operation, in the order of the preview, so a single string comparison checks
    // the status and the position of each line. A status that is neither Nouvelle nor DejaPresente
    // reads as R.
    QString s;
    for (const ApercuOperation &x : a)
        s += x.statut == StatutReleve::Nouvelle ? u'N' : x.statut == StatutReleve::DejaPresente ? u'P' : u'R';
    return s;
}

// Builds the selection that ImporterReleve takes next to the preview: one boolean per operation,
// same order and same length. It stands for a user who keeps each new line ticked and leaves the
// others alone.
std::vector<bool> nouvelles(const std::vector<ApercuOperation> &a) {
    std::vector<bool> c;
    for (const ApercuOperation &x : a) c.push_back(x.statut == StatutReleve::Nouvelle);
    return c;
}

// Les transactions du fichier, en texte, dans l'ordre des clés.
QStringList contenu(const QString &chemin) {
    // A connection of its own means that only committed rows are seen, even while the test still
    // holds another connection on the file.
    Base b(chemin);
    Instruction i(b, QStringLiteral("SELECT IndexTransaction, DateTransaction, DetailsTransaction, TypeTransaction, "
                                    "MontantTransaction, idCompte, idCategorie FROM Transactions ORDER BY 1"));
    QStringList l;
    while (i.step()) {
        QStringList c;
        for (int k = 0; k < 7; ++k) {
            const Valeur v = i.colonne(k);
            // NULL is written out so that it differs from an empty text. Fifteen significant
            // digits print 42.5 as "42.5" without the binary noise of the last digits, and values
            // that really differ at that precision still show it.
            c << (v.estNull() ? QStringLiteral("NULL") : v.estReel() ? QString::number(v.versDouble(), 'g', 15) : v.versTexte());
        }
        l << c.join(u'|');
    }
    return l;
}

// Lignes de la table des FITID (0 si elle n'existe pas).
int nbIds(const QString &chemin) {
    Base b(chemin);
    // The table is made on demand, so it can be absent from a file that never had an import.
    // Without this check the SELECT would fail instead of giving 0.
    if (!TableAnnexeLisible(b, TableAnnexeNommee(QStringLiteral("kesmar_releve")))) return 0;
    Instruction i(b, QStringLiteral("SELECT COUNT(*) FROM kesmar_releve"));
    i.step();
    return static_cast<int>(i.entier(0));
}

// Compares and imports on one connection, which closes on return. Callers can then reopen the
// file, count rows or change it by SQL without this import still holding it.
ResultatImport importer(const QString &chemin, int compte, const std::vector<OperationReleve> &o) {
    Base b(chemin);
    const auto a = ComparerReleve(b, compte, o);
    return ImporterReleve(b, compte, o, a, nouvelles(a));
}

// Tout ce que l'aperçu dit de chaque ligne, une ligne de texte par opération.
QString detail(const std::vector<ApercuOperation> &a) {
    QString s;
    for (const ApercuOperation &x : a) {
        s += x.statut == StatutReleve::Nouvelle ? u'N' : x.statut == StatutReleve::DejaPresente ? u'P' : u'R';
        // This layout is the one of the kept preview files: status, reason, key found, date found,
        // details found, then 1 if the match came from the FITID and 0 otherwise. Changing a
        // separator or the order of the fields makes every comparison in apercuGarde fail.
        s += QStringLiteral("|%1|%2|%3|%4|%5\n")
                 .arg(x.raison)
                 .arg(x.indexTrouve)
                 .arg(x.dateTrouvee, x.detailsTrouves)
                 .arg(x.parIdBanque ? 1 : 0);
    }
    return s;
}

// Goes through the real reader with its default options and then OperationsReleve, so the
// operations are those an actual file produces and not hand-made ones like those of ops().
std::vector<OperationReleve> fixtureReleve(const QString &nom) {
    const releves::Releve r = releves::LireReleve(QStringLiteral(KESMAR_FIXTURES "/releves/") + nom, releves::Options());
    return OperationsReleve(r.lignes);
}

// The order counts: apercuGarde imports the other statements in this order, which decides the keys
// the transactions get, and those keys appear in the kept previews.
const QStringList kFixturesReleves = {QStringLiteral("deux-comptes.ofx"), QStringLiteral("novembre-1252.ofx"),
                                      QStringLiteral("novembre-v2.ofx"), QStringLiteral("octobre-1252.ofx"),
                                      QStringLiteral("octobre-latin1.csv"), QStringLiteral("octobre.qif")};

// Un gros relevé tiré au sort (graine fixe) face à un registre tiré au sort : jours et montants
// peu nombreux (beaucoup d'occurrences), FITID répétés, connus d'un compte ou de l'autre, d'une
// transaction effacée ; types, montants et dates que le programme n'écrit pas.
std::vector<OperationReleve> registreEtReleveTires(const QString &chemin) {
    // The numbers of mt19937 are fixed by the C++ standard, while those of the standard
    // distributions are not; hence the plain modulo in tirer. The kept preview depends on each
    // draw and on their order: one more call to tirer, or two swapped, changes everything drawn
    // after it.
    std::mt19937 alea(29);
    const auto tirer = [&](unsigned n) { return static_cast<unsigned>(alea() % n); };
    const auto jour = [&] { return QDate(2020, 10, 1).addDays(tirer(12)).toString(Qt::ISODate); };
    // The first three amounts, 42.50, 42.504 and 42.496, all round to the same cent, so they test
    // matching to the cent. With seven amounts over twelve days, 300 transactions and 400
    // operations collide often.
    const std::int64_t montants[] = {425000, 425040, 424960, 100000, 650000, 12345, 10000};
    {
        // The block closes the connection, and with it the prepared statements, before the test
        // reads the bytes of the file or makes it read-only.
        Base b(chemin);
        b.executer(QStringLiteral("BEGIN"));
        // Must come before the INSERT into kesmar_releve is prepared, since SQLite cannot compile
        // a statement on a table that does not exist.
        AssurerTableAnnexe(b, TableAnnexeNommee(QStringLiteral("kesmar_releve")));
        Instruction t(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                        "MontantTransaction, idCompte) VALUES (?, ?, ?, ?, ?)"));
        Instruction id(b, QStringLiteral("INSERT OR IGNORE INTO kesmar_releve (idCompte, fitid, IndexTransaction) VALUES (?, ?, ?)"));
        for (int k = 0; k < 300; ++k) {
            t.reinitialiser();
            // About one date in forty lacks its leading zero, so it does not have the ISO form of
            // the dates given by jour().
            t.bind(1, tirer(40) == 0 ? QStringLiteral("2020-10-3") : jour());
            t.bind(2, QStringLiteral("registre %1").arg(k));
            const unsigned genre = tirer(20);
            // Out of twenty draws, 0 gives a type that is neither a deposit nor a withdrawal, 1 to
            // 9 a deposit and 10 to 19 a withdrawal.
            t.bind(3, genre == 0 ? QStringLiteral("Virement") : genre < 10 ? kDepot : kRetrait);
            // Two draws in twenty-five give an amount that is not a number: NULL, or the text
            // "42,5", which SQLite cannot convert because of its comma. The comparison has to get
            // past both.
            switch (tirer(25)) {
            case 0: t.bindNull(4); break;
            case 1: t.bind(4, QStringLiteral("42,5")); break;
            default: t.bind(4, static_cast<double>(montants[tirer(7)]) / 10000.0);
            }
            // Integer division: draws 0, 1 and 2 give account 1, and draw 3 gives account 2, so
            // three transactions in four are in the account being compared.
            t.bind(5, static_cast<int>(1 + tirer(4) / 3));
            t.executer();
            if (tirer(3) == 0) {
                id.reinitialiser();
                // The account is drawn again, apart from that of the transaction, so a FITID can
                // be recorded for one account and point to a transaction of the other. Here draws
                // 0 and 1 give account 1, and 2 gives account 2.
                id.bind(1, static_cast<int>(1 + tirer(3) / 2));
                id.bind(2, QStringLiteral("F%1").arg(tirer(60)));
                id.bind(3, b.dernierId());
                id.executer();
            }
        }
        // Removes the transactions whose key is a multiple of 17 by plain SQL, not through ModBD.
        // The COMMIT in the same string closes the transaction opened by the BEGIN above; without
        // it nothing of this register would be kept.
        b.executer(QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction % 17 = 0; COMMIT"));
    }
    std::vector<OperationReleve> o;
    for (int k = 0; k < 400; ++k) {
        OperationReleve op;
        op.date = tirer(50) == 0 ? QStringLiteral("2020-02-30") : jour();
        // A zero amount has no direction and must be refused, whatever sign is drawn on the next
        // line.
        const std::int64_t m = tirer(60) == 0 ? 0 : montants[tirer(7)];
        op.montant = tirer(2) == 0 ? m : -m;
        // Half of the operations carry a FITID, drawn from F0 to F89 while the register only knows
        // F0 to F59. So some are known, some cannot be, and many come back several times in the
        // statement.
        if (tirer(2) == 0) op.idBanque = QStringLiteral("F%1").arg(tirer(90));
        op.details = QStringLiteral("relevé %1").arg(k);
        // A refusal already set on the operation before the comparison, as opposed to a bad date
        // or a zero amount, which the comparison has to find.
        if (tirer(80) == 0) op.refus = QStringLiteral("montant illisible");
        o.push_back(op);
    }
    return o;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot named with the suffix _data supplies the
// rows of the test it is named after. Each test builds its own FichierTest, so no test relies on
// what an earlier one wrote.
class TestRelevesRegistre : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot once before the other tests, so the fault layer is in place before
    // any of them opens a database. It has no effect on results until pannesDuDisque arms it.
    void initTestCase() { fautes::Installer(); }
    void doublons_data();
    void doublons();
    void apercuGarde_data();
    void apercuGarde();
    void ecritureEtSesValeurs();
    void clesDesLignesEcrites_data();
    void clesDesLignesEcrites();
    void comparaisonRefaiteDansLEcriture();
    void dejaPresenteCocheeEstEcrite();
    void fitidRetenuPourUneTransactionReconnue();
    void transactionSupprimeeRevient();
    void souvenirs();
    void pointeesPourLeRapprochement_data();
    void pointeesPourLeRapprochement();
    void tableEtrangere();
    void indexEtSommesApresImport_data();
    void indexEtSommesApresImport();
    void pannesDuDisque_data();
    void pannesDuDisque();
};

void TestRelevesRegistre::doublons_data() {
    QTest::addColumn<QStringList>("premier");   // importé d'abord (vide : rien)
    QTest::addColumn<int>("comptePremier");     // le compte où il est importé ; le second va dans le compte 1
    // A fourth field may name the account, 1 if it is left out. The amount is positive here
    // because the type carries the direction, unlike the signed amounts of the statements.
    QTest::addColumn<QStringList>("aLaMain");   // transactions tapées à la main : « date|type|montant »
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("attendu");       // statuts du second
    const QStringList octobre{"2020-10-02|2345.67||SALAIRE", "2020-10-05|-42.5||CAFE", "2020-10-12|-65||EDF"};
    // None of these lines has a FITID, so they are recognised by date, type and amount alone.
    QTest::newRow("même fichier deux fois") << octobre << 1 << QStringList() << octobre << "PPP";
    // The salary of 2020-11-02 has the same amount as the one of 2020-10-02 already in the
    // register; the date alone makes it new.
    QTest::newRow("fichiers qui se chevauchent")
        << octobre << 1 << QStringList() << QStringList{"2020-10-12|-65||EDF", "2020-10-20|-120||CHEQUE", "2020-11-02|2345.67||SALAIRE"}
        << "PNN";
    // Lines are counted against the register, not against each other: two lines facing no
    // transaction are two new ones.
    QTest::newRow("deux achats identiques le même jour entrent tous les deux")
        << QStringList() << 1 << QStringList() << QStringList{"2020-10-05|-42.5||CAFE", "2020-10-05|-42.5||CAFE"} << "NN";
    // A transaction answers for one line only. The first coffee takes the one in the register, and
    // the other two, 3 - 1 = 2, have nothing left to match.
    QTest::newRow("n = 3 contre m = 1 : deux nouvelles")
        << QStringList{"2020-10-05|-42.5||CAFE"} << 1 << QStringList()
        << QStringList{"2020-10-05|-42.5||CAFE", "2020-10-05|-42.5||CAFE", "2020-10-05|-42.5||CAFE"} << "PNN";
    // The hand entry has the details "à la main" and the statement "CB CAFE": the wording plays no
    // part in the match.
    QTest::newRow("saisie à la main reconnue") << QStringList() << 1 << QStringList{"2020-10-05|Retrait|42.5"}
                                              << QStringList{"2020-10-05|-42.5||CB CAFE", "2020-10-06|-42.5||CB CAFE"} << "PN";
    // 42.504 rounds to 42.50 and matches the 42.5 of the statement; 42.49 is a whole cent away and
    // does not.
    QTest::newRow("au centime près, pas au-delà")
        << QStringList() << 1 << QStringList{"2020-10-05|Retrait|42.504", "2020-10-06|Retrait|42.49"}
        << QStringList{"2020-10-05|-42.5||A", "2020-10-06|-42.5||B"} << "PN";
    QTest::newRow("le type compte : un dépôt ne répond pas à un retrait")
        << QStringList() << 1 << QStringList{"2020-10-05|Dépôt|42.5"} << QStringList{"2020-10-05|-42.5||A"} << "N";
    QTest::newRow("un autre compte ne compte pas")
        << QStringList() << 1 << QStringList{"2020-10-05|Retrait|42.5|2"} << QStringList{"2020-10-05|-42.5||A"} << "N";
    // F1 is unknown, so it falls back on date, type and amount and takes the hand entry. F2 asks
    // for the same thing but finds it taken, and is new.
    QTest::newRow("premier OFX dans un compte tenu à la main")
        << QStringList() << 1 << QStringList{"2020-10-05|Retrait|42.5"}
        << QStringList{"2020-10-05|-42.5|F1|CAFE", "2020-10-05|-42.5|F2|CAFE"} << "PN";
    // For F2 the date moves from the 6th to the 9th as well as the amount from -10 to -11; a known
    // FITID outweighs both.
    QTest::newRow("OFX ré-importé : reconnu par FITID, même si le montant a changé")
        << QStringList{"2020-10-05|-42.5|F1|CAFE", "2020-10-06|-10|F2|X"} << 1 << QStringList()
        << QStringList{"2020-10-05|-42.5|F1|CAFE", "2020-10-09|-11|F2|X"} << "PP";
    // Les FITID sont ceux d'un compte : le même relevé importé dans un autre compte y entre en entier.
    QTest::newRow("même OFX dans un autre compte : nouvelles")
        << QStringList{"2020-10-05|-42.5|F1|CAFE", "2020-10-12|-65|F2|EDF"} << 2 << QStringList()
        << QStringList{"2020-10-05|-42.5|F1|CAFE", "2020-10-12|-65|F2|EDF"} << "NN";
    // Two different FITIDs are two operations for the bank, even with the same day, amount and
    // details. Matching F9 to the transaction of F1 would lose a real one.
    QTest::newRow("FITID inconnu : jamais rapproché d'une transaction qui a déjà le sien")
        << QStringList{"2020-10-05|-42.5|F1|CAFE"} << 1 << QStringList() << QStringList{"2020-10-05|-42.5|F9|CAFE"} << "N";
    // The reverse of the row above: a line without a FITID may match a transaction that has one,
    // otherwise a CSV of the same period would enter everything twice.
    QTest::newRow("CSV après un OFX de la même période")
        << QStringList{"2020-10-05|-42.5|F1|CAFE", "2020-10-12|-65|F2|EDF"} << 1 << QStringList()
        << QStringList{"2020-10-05|-42.5||CB CAFE", "2020-10-12|-65||PRLV EDF"} << "PP";
    // The second F1 is refused although its date and amount differ, since one FITID can only point
    // to one transaction of the account.
    QTest::newRow("même FITID deux fois dans le fichier")
        << QStringList() << 1 << QStringList() << QStringList{"2020-10-05|-42.5|F1|A", "2020-10-06|-1|F1|B"} << "NR";
    QTest::newRow("lignes refusées : date fausse, montant nul")
        << QStringList() << 1 << QStringList() << QStringList{"2020-02-30|-1||A", "2020-10-05|0||B", "|5||C"} << "RRR";
}

void TestRelevesRegistre::doublons() {
    QFETCH(QStringList, premier);
    QFETCH(int, comptePremier);
    QFETCH(QStringList, aLaMain);
    QFETCH(QStringList, second);
    QFETCH(QString, attendu);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    for (const QString &m : aLaMain) {
        const QStringList c = m.split(u'|');
        f.transaction(c[0], c[1], c[2].toDouble(), c.value(3, QStringLiteral("1")).toInt(), 0, QStringLiteral("à la main"));
    }
    // Checks the starting state: if the first import did not write all its lines, the statuses
    // expected for the second would mean nothing.
    if (!premier.isEmpty())
        QCOMPARE(importer(f.chemin(), comptePremier, ops(premier)).ecrites.size(), std::size_t(premier.size()));
    const QStringList avant = contenu(f.chemin());
    Base b(f.chemin());
    const auto o = ops(second);
    const auto a = ComparerReleve(b, 1, o);
    QCOMPARE(statuts(a), attendu);
    // L'import écrit exactement les nouvelles, sans toucher à ce qui était là.
    const ResultatImport r = ImporterReleve(b, 1, o, a, nouvelles(a));
    // Refused lines appear in neither list, so for "NR" one key is written and none is reported as
    // present.
    QCOMPARE(qsizetype(r.ecrites.size()), attendu.count(u'N'));
    QCOMPARE(qsizetype(r.dejaPresentes.size()), attendu.count(u'P'));
    const QStringList apres = contenu(f.chemin());
    // The rows are sorted by key and new keys come after the old ones, so the old content must be
    // found unchanged at the head of the new.
    QCOMPARE(apres.mid(0, avant.size()), avant);
    QCOMPARE(apres.size(), avant.size() + attendu.count(u'N'));
    // Et une deuxième fois : tout est déjà présent (sauf les refusées).
    QString tout = attendu;
    // Each line just written must now be recognised, while a refusal stays one: "PNN" becomes
    // "PPP" and "NR" becomes "PR". The comparison uses the connection that did the import.
    tout.replace(u'N', u'P');
    QCOMPARE(statuts(ComparerReleve(b, 1, o)), tout);
}

// Ce que l'aperçu dit de chaque ligne (statut, raison, transaction reconnue, par FITID ou non),
// contre ce qui est gardé dans le dépôt : pour chaque relevé d'exemple, le registre où les autres
// ont été importés et une ligne sur deux tapée à la main ; puis le même relevé importé, une de ses
// transactions effacée ; et un gros relevé tiré au sort.
void TestRelevesRegistre::apercuGarde_data() {
    QTest::addColumn<QString>("releve");  // vide : le relevé tiré au sort
    QTest::addColumn<bool>("reimporte");
    QTest::addColumn<bool>("lectureSeule");  // le fichier n'est pas à écrire : la table temporaire suffit
    for (const QString &r : kFixturesReleves) {
        QTest::newRow(qPrintable(r)) << r << false << false;
        QTest::newRow(qPrintable(r + QStringLiteral(", ré-importé"))) << r << true << false;
    }
    QTest::newRow("tiré au sort") << QString() << false << false;
    QTest::newRow("tiré au sort, lecture seule") << QString() << false << true;
}

void TestRelevesRegistre::apercuGarde() {
    QFETCH(QString, releve);
    QFETCH(bool, reimporte);
    QFETCH(bool, lectureSeule);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    std::vector<OperationReleve> o;
    if (releve.isEmpty()) {
        o = registreEtReleveTires(f.chemin());
    } else {
        for (const QString &autre : kFixturesReleves)
            if (autre != releve) importer(f.chemin(), 1, fixtureReleve(autre));
        o = fixtureReleve(releve);
        // The lines of even rank are also typed by hand, with the type and positive amount that
        // the import would give them. On top of what the other statements brought, some lines then
        // have more than one candidate.
        for (std::size_t k = 0; k < o.size(); k += 2)
            f.transaction(o[k].date, TypeOperation(o[k]), MontantOperation(o[k]), 1, 0, QStringLiteral("à la main"));
        if (reimporte) {
            importer(f.chemin(), 1, o);
            // Takes out the transaction with the highest key by plain SQL, so the preview also has
            // to deal with a transaction gone since the import.
            f.sql(QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = (SELECT MAX(IndexTransaction) FROM Transactions)"));
        }
    }
    // The whole file is read as bytes, which would show even a change that leaves the rows alone,
    // such as a table created by the preview.
    const auto octets = [&] {
        QFile fichier(f.chemin());
        return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
    };
    const QByteArray avant = octets();
    // Done after the register is built and its connections closed, and before the comparison opens
    // its own: only the preview has to do without write access.
    if (lectureSeule) QFile::setPermissions(f.chemin(), QFile::ReadOwner);
    QString vu;
    {
        Base b(f.chemin());
        vu = detail(ComparerReleve(b, 1, o));
    }
    // The rights come back before the checks, because a QCOMPARE that fails returns at once and
    // would leave the file read-only.
    QFile::setPermissions(f.chemin(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(octets(), avant);  // l'aperçu n'écrit rien dans le fichier
    QString nom = QString::fromUtf8(QTest::currentDataTag());
    // Both drawn rows lead to the same kept file, "tire-au-sort", so a read-only register must
    // give exactly the same preview as a writable one. For the others, "octobre.qif, ré-importé"
    // becomes "octobre.qif-re-importe".
    nom.remove(QStringLiteral(", lecture seule")).replace(u' ', u'-').remove(u',').replace(u'é', u'e');
    QFile gardee(QStringLiteral(KESMAR_FIXTURES "/releves/apercus/") + nom + QStringLiteral(".txt"));
    QVERIFY2(gardee.open(QIODevice::ReadOnly), qPrintable(nom));
    QCOMPARE(vu, QString::fromUtf8(gardee.readAll()));
}

void TestRelevesRegistre::ecritureEtSesValeurs() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    const ResultatImport r =
        importer(f.chemin(), 1, ops({"2020-10-02|2345.67||VIREMENT SALAIRE", "2020-10-05|-42.5|F1|CB CAFÉ « Gare »"}));
    QCOMPARE(r.ecrites.size(), std::size_t(2));
    // The sign moves into the type and the amount is stored positive: -42.5 becomes a withdrawal
    // of 42.5. The category stays NULL, as a statement gives none.
    QCOMPARE(contenu(f.chemin()), (QStringList{QStringLiteral("%1|2020-10-02|VIREMENT SALAIRE|Dépôt|2345.67|1|NULL").arg(r.ecrites[0]),
                                               QStringLiteral("%1|2020-10-05|CB CAFÉ « Gare »|Retrait|42.5|1|NULL").arg(r.ecrites[1])}));
    // Two lines are written but only one has a FITID, and only that one takes a row in
    // kesmar_releve.
    QCOMPARE(f.nbLignes(QStringLiteral("kesmar_releve")), 1);
    // Écrites d'un coup, elles sont quand même dans l'index de recherche, sous leur clé.
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    for (std::size_t k = 0; k < 2; ++k) {
        CriteresRecherche c;
        // One word for each line written. "gare" has to find « Gare », so neither the capital nor
        // the quotation marks may get in the way.
        c.mots = QStringList{QStringLiteral("salaire"), QStringLiteral("gare")}[qsizetype(k)];
        const ResultatRecherche trouve = Rechercher(bd.base(), c);
        // Without this check a search that fell back to reading the transactions would find the
        // same lines and hide an index left empty.
        QVERIFY(trouve.parIndex);
        QCOMPARE(trouve.lignes.size(), std::size_t(1));
        QCOMPARE(std::int64_t(trouve.lignes[0].indexTransaction), std::int64_t(r.ecrites[k]));
    }
}

void TestRelevesRegistre::clesDesLignesEcrites_data() {
    QTest::addColumn<QString>("table");   // "" : celle de kesmar-base
    QTest::addColumn<QString>("avant");   // SQL joué avant l'import
    QTest::addColumn<int>("lignes");      // lignes du relevé importées
    QTest::addColumn<QString>("cles");    // clés rendues, ou « erreur » (rien d'écrit)
    const QString ajout = QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                                         "VALUES ('2020-01-01', 'Dépôt', 1, 1);");
    const QString colonnes = QStringLiteral("DateTransaction TEXT, DetailsTransaction TEXT, TypeTransaction TEXT, "
                                            "MontantTransaction REAL, idCompte INTEGER, idCategorie INTEGER");
    // Keys 1, 2 and 3 are given and 3 is deleted. With AUTOINCREMENT SQLite remembers 3, so the
    // two lines get 4 and 5.
    QTest::newRow("clé effacée jamais reprise") << QString() << ajout + ajout + ajout + "DELETE FROM Transactions WHERE IndexTransaction = 3" << 2 << "4,5";
    // Here SQLite only looks at the largest key left, 2, so 3 is given again.
    QTest::newRow("sans AUTOINCREMENT : après la plus grande")
        << QStringLiteral("IndexTransaction INTEGER PRIMARY KEY, ") + colonnes
        << ajout + ajout + ajout + "DELETE FROM Transactions WHERE IndexTransaction = 3" << 2 << "3,4";
    // IndexTransaction is then an ordinary column which the inserts above leave NULL. The keys
    // returned are the rowids, 3 and 4 after the two rows already there.
    QTest::newRow("IndexTransaction n'est pas la clé : ligne à ligne")
        << QStringLiteral("IndexTransaction INTEGER, ") + colonnes << ajout + ajout << 2 << "3,4";
    // 9223372036854775807 is the largest signed 64-bit integer and so the last rowid SQLite
    // accepts: one line still fits.
    QTest::newRow("dernière clé possible")
        << QString() << QStringLiteral("INSERT INTO Transactions (IndexTransaction) VALUES (9223372036854775806)") << 1
        << "9223372036854775807";
    // The first of the two lines could take the last key, but the second has none. The import must
    // then fail as a whole and not keep half a statement.
    QTest::newRow("plus de clé libre") << QString() << QStringLiteral("INSERT INTO Transactions (IndexTransaction) VALUES (9223372036854775806)")
                                       << 2 << "erreur";
}

void TestRelevesRegistre::clesDesLignesEcrites() {
    QFETCH(QString, table);
    QFETCH(QString, avant);
    QFETCH(int, lignes);
    QFETCH(QString, cles);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    // Dropping the table also drops the triggers attached to it, so these rows import into a table
    // that has only the columns given here.
    if (!table.isEmpty()) f.sql(QStringLiteral("DROP TABLE Transactions; CREATE TABLE Transactions (%1)").arg(table));
    f.sql(avant);
    const QStringList tout{"2021-03-01|-12.5|A|PAIN", "2021-03-02|800|B|SALAIRE"};
    const auto o = ops(tout.mid(0, lignes));
    const QStringList debut = contenu(f.chemin());
    Base b(f.chemin());
    Instruction memoire(b, QStringLiteral("PRAGMA cache_size"));
    memoire.step();
    const std::int64_t cache = memoire.entier(0);
    // The statement is reset so that it can be stepped again after the import and read the setting
    // afresh.
    memoire.reinitialiser();
    const auto a = ComparerReleve(b, 1, o);
    QString rendues;
    try {
        QStringList l;
        for (const std::int64_t c : ImporterReleve(b, 1, o, a, nouvelles(a)).ecrites) l << QString::number(c);
        rendues = l.join(u',');
    } catch (const ErreurBD &) {
        rendues = QStringLiteral("erreur");
    }
    QCOMPARE(rendues, cles);
    // La mémoire de pages agrandie pour l'import revient à ce qu'elle était, même après une erreur.
    QVERIFY(memoire.step());
    QCOMPARE(memoire.entier(0), cache);
    const QStringList apres = contenu(f.chemin());
    if (cles == QLatin1String("erreur")) {
        QCOMPARE(apres, debut);
        return;
    }
    QCOMPARE(apres.size(), debut.size() + lignes);
    QCOMPARE(f.nbLignes(QStringLiteral("kesmar_releve")), lignes);
    if (table.isEmpty()) {
        // La dernière clé donnée est retenue : effacée plus tard, elle ne reviendra pas.
        Instruction seq(b, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'Transactions'"));
        QVERIFY(seq.step());
        // The keys are in the order written, so for "4,5" the sequence must stand at 5. An import
        // that chose its keys itself and left the sequence behind would let a deleted key come
        // back.
        QCOMPARE(QString::number(seq.entier(0)), cles.split(u',').last());
    }
    // Chaque FITID désigne la ligne écrite pour lui.
    Instruction i(b, QStringLiteral("SELECT t.DetailsTransaction FROM kesmar_releve r JOIN Transactions t "
                                    "ON t.%1 = r.IndexTransaction WHERE r.fitid = ?")
                         .arg(table.startsWith(QLatin1String("IndexTransaction INTEGER,")) ? QStringLiteral("rowid")
                                                                                             : QStringLiteral("IndexTransaction")));
    // Looks up each FITID and compares the details of the transaction it leads to, so two FITIDs
    // swapped between lines would show. Where IndexTransaction is not the key, the join goes
    // through rowid, the value kesmar_releve then holds; the comma in the test above tells that
    // table from the one with PRIMARY KEY.
    for (int k = 0; k < lignes; ++k) {
        i.reinitialiser();
        i.bind(1, o[std::size_t(k)].idBanque);
        QVERIFY(i.step());
        QCOMPARE(i.texte(0), o[std::size_t(k)].details);
    }
}

void TestRelevesRegistre::comparaisonRefaiteDansLEcriture() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    Base b(f.chemin());
    const auto o = ops({"2020-10-05|-42.5||CAFE", "2020-10-06|-10||PAIN"});
    const auto a = ComparerReleve(b, 1, o);
    QCOMPARE(statuts(a), QStringLiteral("NN"));
    // Un autre programme écrit le café entre l'aperçu et l'import.
    f.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1);
    // The preview passed here is out of date: it says "NN" while the coffee is now in the
    // register. ImporterReleve has to compare again, leave the coffee out and count it in
    // devenuesPresentes. The two rows left are the other program's coffee and PAIN.
    const ResultatImport r = ImporterReleve(b, 1, o, a, nouvelles(a));
    QCOMPARE(r.ecrites.size(), std::size_t(1));
    QCOMPARE(r.devenuesPresentes, 1);
    QCOMPARE(f.nbLignes(), 2);
}

void TestRelevesRegistre::dejaPresenteCocheeEstEcrite() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1);
    Base b(f.chemin());
    const auto o = ops({"2020-10-05|-42.5||CAFE", "2020-10-06|0||RIEN"});
    const auto a = ComparerReleve(b, 1, o);
    QCOMPARE(statuts(a), QStringLiteral("PR"));
    QCOMPARE(a[0].dateTrouvee, QStringLiteral("2020-10-05"));
    // L'utilisateur coche la ligne déjà présente (et la refusée, qui reste refusée).
    const ResultatImport r = ImporterReleve(b, 1, o, a, {true, true});
    QCOMPARE(r.ecrites.size(), std::size_t(1));
    QCOMPARE(f.nbLignes(), 2);
}

void TestRelevesRegistre::fitidRetenuPourUneTransactionReconnue() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1, 0, QStringLiteral("à la main"));
    // This import writes no transaction, yet it must record F1 against the hand entry it
    // recognised.
    QCOMPARE(importer(f.chemin(), 1, ops({"2020-10-05|-42.5|F1|CAFE"})).dejaPresentes.size(), std::size_t(1));
    // Une seconde saisie identique à la main ne trompe plus le ré-import : F1 désigne la première.
    f.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1, 0, QStringLiteral("encore"));
    Base b(f.chemin());
    const auto a = ComparerReleve(b, 1, ops({"2020-10-05|-42.5|F1|CAFE"}));
    // Two identical transactions now fit the line by date, type and amount. The match has to come
    // from the FITID, and the details show that it leads to the first one.
    QVERIFY(a[0].parIdBanque);
    QCOMPARE(a[0].detailsTrouves, QStringLiteral("à la main"));
}

void TestRelevesRegistre::transactionSupprimeeRevient() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    const ResultatImport r = importer(f.chemin(), 1, ops({"2020-10-05|-42.5|F1|CAFE"}));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    bd.SupprimerTransaction(static_cast<int>(r.ecrites[0]));
    // The FITID must go with its transaction. If its row stayed behind, it would still name a
    // transaction that no longer exists.
    QCOMPARE(f.nbLignes(QStringLiteral("kesmar_releve")), 0);
    QCOMPARE(statuts(ComparerReleve(bd.base(), 1, ops({"2020-10-05|-42.5|F1|CAFE"}))), QStringLiteral("N"));
}

void TestRelevesRegistre::souvenirs() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    Base b(f.chemin());
    QCOMPARE(CompteAssocie(b, QStringLiteral("30004 123")), std::nullopt);  // table absente : rien, sans erreur
    const auto o = ops({"2020-10-05|-42.5|F1|CAFE"});
    const auto a = ComparerReleve(b, 2, o);
    // The last argument holds what to remember for next time: the account number in the statement,
    // the header line of the CSV and the column settings that go with it. The account number is
    // tied to account 2, the one imported into.
    ImporterReleve(b, 2, o, a, nouvelles(a), {QStringLiteral("30004 123"), QStringLiteral("Date;Libellé"), QStringLiteral("date=0")});
    QCOMPARE(CompteAssocie(b, QStringLiteral("30004 123")), std::optional<int>(2));
    QCOMPARE(ReglagesCsvGardes(b, QStringLiteral("Date;Libellé")), std::optional<QString>(QStringLiteral("date=0")));
    QCOMPARE(ReglagesCsvGardes(b, QStringLiteral("Autre")), std::nullopt);
}

// Les lignes du relevé viennent de la banque : écrites ou reconnues (« Déjà présente »), elles
// sont pointées ; une ligne décochée ne l'est pas. Le solde de fin est gardé pour le prochain
// rapprochement, s'il a une date.
void TestRelevesRegistre::pointeesPourLeRapprochement_data() {
    QTest::addColumn<QString>("avant");       // SQL passé avant l'import
    QTest::addColumn<QString>("dateSolde");
    QTest::addColumn<QString>("pointees");    // IndexTransaction de kesmar_pointage
    QTest::addColumn<QString>("attendu");     // kesmar_releve_attendu
    // 1234500 is 123.45 in ten-thousandths. Transaction 1 was there before and is recognised, 2 is
    // written by the import, and both are ticked off.
    QTest::newRow("écrites et reconnues") << "" << "2020-10-31" << "1,2" << "1|2020-10-31|1234500";
    // Without a date the balance is not kept and its table is not even created, which lire()
    // reports as "(absente)".
    QTest::newRow("solde sans date") << "" << "" << "1,2" << "(absente)";
    // Transaction 1 is already ticked off, so ticking it again must neither fail nor add a row.
    // The balance expected for the account, 2020-09-30 and 5, is replaced by the new one and not
    // kept beside it.
    QTest::newRow("déjà pointée, déjà attendu")
        << "CREATE TABLE kesmar_pointage (IndexTransaction INTEGER PRIMARY KEY, idRapprochement INTEGER);"
           "INSERT INTO kesmar_pointage VALUES (1, NULL);"
           "CREATE TABLE kesmar_releve_attendu (idCompte INTEGER PRIMARY KEY, DateReleve TEXT NOT NULL, "
           "SoldeReleve INTEGER NOT NULL); INSERT INTO kesmar_releve_attendu VALUES (1, '2020-09-30', 5)"
        << "2020-10-31" << "1,2" << "1|2020-10-31|1234500";
    // The table has the right name but other columns: it must stay as it is, without stopping the
    // import or the saving of the balance.
    QTest::newRow("table de pointage d'un autre programme")
        << "CREATE TABLE kesmar_pointage (a, b, c)" << "2020-10-31" << "(étrangère)" << "1|2020-10-31|1234500";
}

void TestRelevesRegistre::pointeesPourLeRapprochement() {
    QFETCH(QString, avant);
    QFETCH(QString, dateSolde);
    QFETCH(QString, pointees);
    QFETCH(QString, attendu);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.transaction(QStringLiteral("2020-10-05"), QStringLiteral("Retrait"), 42.5, 1);
    if (!avant.isEmpty()) f.sql(avant);
    Base b(f.chemin());
    const auto o = ops({"2020-10-05|-42.5||CAFE", "2020-10-06|-10||PAIN", "2020-10-07|5||PAS COCHÉE"});
    const auto a = ComparerReleve(b, 1, o);
    QCOMPARE(statuts(a), QStringLiteral("PNN"));
    SouvenirsReleve souvenirs;
    souvenirs.soldeFinal = 1234500;
    souvenirs.dateSoldeFinal = dateSolde;
    // Only PAIN is ticked. The first line is not, but it was recognised, so it still comes back in
    // dejaPresentes and gets ticked off; the third is new and unticked, so it leaves no trace.
    const ResultatImport r = ImporterReleve(b, 1, o, a, {false, true, false}, souvenirs);
    QCOMPARE(r.ecrites, std::vector<std::int64_t>{2});
    QCOMPARE(r.dejaPresentes, std::vector<std::int64_t>{1});
    // Turns a missing table into a text, so that one QCOMPARE can expect either its content or its
    // absence.
    const auto lire = [&](const QString &sql) {
        QStringList l;
        try {
            Instruction i(b, sql);
            while (i.step()) l << i.texte(0);
        } catch (const ErreurBD &) {
            return QStringLiteral("(absente)");
        }
        return l.join(u',');
    };
    // The other program's table has no idRapprochement column, so the usual query cannot run on
    // it; counting its rows is enough to show that nothing was added.
    if (pointees == QStringLiteral("(étrangère)"))
        QCOMPARE(lire(QStringLiteral("SELECT COUNT(*) FROM kesmar_pointage")), QStringLiteral("0"));
    else
        QCOMPARE(lire(QStringLiteral("SELECT IndexTransaction FROM kesmar_pointage WHERE idRapprochement IS NULL ORDER BY 1")),
                 pointees);
    QCOMPARE(lire(QStringLiteral("SELECT idCompte || '|' || DateReleve || '|' || SoldeReleve FROM kesmar_releve_attendu")),
             attendu);
}

void TestRelevesRegistre::tableEtrangere() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.sql(QStringLiteral("CREATE TABLE kesmar_releve (x, y)"));
    Base b(f.chemin());
    const auto o = ops({"2020-10-05|-42.5|F1|CAFE"});
    // A table with this name but other columns must stop the comparison with a Refus carrying a
    // sentence for the user. Read as an empty table, it would make known lines look new.
    try {
        ComparerReleve(b, 1, o);
        QFAIL("table étrangère acceptée");
    } catch (const Refus &r) {
        QVERIFY(r.phrase().contains(QStringLiteral("n'a pas les colonnes attendues")));
    }
    QCOMPARE(f.nbLignes(), 0);
}

void TestRelevesRegistre::indexEtSommesApresImport_data() {
    QTest::addColumn<QString>("avant");     // SQL joué avant l'import, par un autre programme
    QTest::addColumn<bool>("anciens");      // les déclencheurs d'une version d'avant les noms à version
    QTest::addColumn<bool>("index");        // l'index de recherche est là avant l'import
    QTest::addColumn<bool>("sommes");       // les sommes des graphiques sont là avant l'import
    // The triggers go along with the tables they fill: a trigger left on Transactions that writes
    // to a missing table would make the next insert fail.
    const QString sansIndex = QStringLiteral(
        "DROP TRIGGER kesmar_recherche_v2_apres_ajout; DROP TRIGGER kesmar_recherche_v2_apres_remplacement; "
        "DROP TRIGGER kesmar_recherche_v2_apres_suppression; DROP TRIGGER kesmar_recherche_v2_apres_modification; "
        "DROP TRIGGER kesmar_recherche_v2_apres_montant; DROP TABLE kesmar_recherche; DROP TABLE kesmar_recherche_cles");
    const QString sansSommes = QStringLiteral(
        "DROP TRIGGER kesmar_sommes_v2_avant_ajout; DROP TRIGGER kesmar_sommes_v2_apres_ajout; "
        "DROP TRIGGER kesmar_sommes_v2_apres_remplacement; DROP TRIGGER kesmar_sommes_v2_apres_suppression; "
        "DROP TRIGGER kesmar_sommes_v2_apres_modification; DROP TRIGGER kesmar_sommes_v2_avant_cle; "
        "DROP TRIGGER kesmar_sommes_v2_apres_cle; DROP TABLE kesmar_graphiques; DROP TABLE kesmar_graphiques_remplacee");
    // Clé d'ordre de l'index : jour << 32 | clé + 2^31. Les deux transactions du fichier ont les clés 1 et 2.
    QTest::newRow("fichier de kesmar-base") << QString() << false << true << true;
    QTest::newRow("déclencheurs d'une ancienne forme") << QString() << true << false << false;
    QTest::newRow("déclencheur d'un autre programme")
        << QStringLiteral("CREATE TRIGGER autre_ajout AFTER INSERT ON Transactions BEGIN SELECT 1; END") << false << true << true;
    QTest::newRow("sans index de recherche") << sansIndex << false << false << true;
    QTest::newRow("sans sommes des graphiques") << sansSommes << false << true << false;
    QTest::newRow("ni l'un ni l'autre") << sansIndex + u';' + sansSommes << false << false << false;
    // The file has transactions 1 and 2, so the first imported line gets key 3, for which the key
    // table and the index already hold leftovers dated 2020-01-01. The import has to replace them,
    // and "fantome" must no longer be found.
    QTest::newRow("ligne des clés restée à la clé suivante")
        << QStringLiteral("INSERT INTO kesmar_recherche_cles VALUES (3, 20200101, 1, 10000, 1, NULL); "
                          "INSERT INTO kesmar_recherche (rowid, DetailsTransaction) VALUES "
                          "(20200101 * 4294967296 + 3 + 2147483648, 'fantome')")
        << false << true << true;
    // This index row sits exactly where the first imported line must go, day 20210301 and key 3,
    // and has no row in the key table to announce it.
    QTest::newRow("index abîmé : une ligne à la place d'une nouvelle")
        << QStringLiteral("INSERT INTO kesmar_recherche (rowid, DetailsTransaction) VALUES "
                          "(20210301 * 4294967296 + 3 + 2147483648, 'fantome')")
        << false << true << true;
    // The four new keys run from 2147483646 to 2147483649. Adding 2^31 to 2147483647 gives
    // 4294967295, which still fits in 32 bits; from 2147483648 on, the sum spills into the day
    // part of the order key.
    QTest::newRow("clés au-delà de 32 bits")
        << QStringLiteral("INSERT INTO Transactions (IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction, "
                          "idCompte) VALUES (2147483645, '2021-03-01', 'Dépôt', 3, 1)")
        << false << true << true;
}

// L'index de recherche, les sommes des graphiques et les totaux, après un import, sont ceux qu'un
// recalcul complet donne, quelle que soit la forme des déclencheurs du fichier : ceux qui
// manquent ou sont d'une ancienne forme sont faits dans l'écriture de l'import.
void TestRelevesRegistre::indexEtSommesApresImport() {
    QFETCH(QString, avant);
    QFETCH(bool, anciens);
    QFETCH(bool, index);
    QFETCH(bool, sommes);
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.transaction(QStringLiteral("2021-03-01"), kDepot, 100, 1, 0, QStringLiteral("VIREMENT LOYER"));
    f.transaction(QStringLiteral("2021-03-02"), kRetrait, 7.25, 1, 0, QStringLiteral("CB BOULANGERIE"));
    if (anciens) QCOMPARE(kesmar::test::FormeAncienne(f.chemin()), 8);
    if (!avant.isEmpty()) f.sql(avant);
    {
        // Confirms that the file really is in the state the row describes. Otherwise a row meant
        // to lack its index could pass without testing anything. The connection closes before the
        // import.
        Base avantImport(f.chemin());
        QCOMPARE(EtatIndexRecherche(avantImport) == EtatIndex::Pret, index);
        QCOMPARE(EtatSommesGraphiques(avantImport) == EtatIndex::Pret, sommes);
    }
    // Deux lignes le même jour qu'une transaction du fichier, des montants à arrondir.
    const auto o = ops({"2021-03-01|-12.3456|A|CB BOULANGERIE ÉCOLE", "2021-03-01|800.5|B|VIREMENT SALAIRE",
                        "2021-03-03|-0.0001|C|FRAIS", "2021-04-30|-99.99||PRLV ÉLECTRICITÉ"});
    // The amounts include -12.3456 and -0.0001, the smallest step the unit allows, so a sum
    // rounded at a different point from the full recalculation would show as a gap.
    const ResultatImport r = importer(f.chemin(), 1, o);
    QCOMPARE(r.ecrites.size(), o.size());

    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Base &b = bd.base();
    // Expected whatever the row started with: even where the index or the sums were missing, they
    // must be ready after the import.
    for (const Famille fa : kFamilles) QCOMPARE(EtatFamille(b, fa), EtatIndex::Pret);
    QCOMPARE(EcartsFamille(b, Famille::Totaux), std::int64_t(0));
    {
        QCOMPARE(EcartsIndexRecherche(b), std::int64_t(0));
        CriteresRecherche c;
        c.mots = QStringLiteral("boulangerie");
        const ResultatRecherche trouve = Rechercher(b, c);
        QVERIFY(trouve.parIndex);
        // One is the transaction typed before the import and the other the first imported line, so
        // both old and new lines are in the index.
        QCOMPARE(trouve.nombre, std::size_t(2));
        c.mots = QStringLiteral("fantome");
        QCOMPARE(Rechercher(b, c).nombre, std::size_t(0));
    }
    QCOMPARE(EcartsSommesGraphiques(b), std::int64_t(0));
    // La table vide de l'ancienne écriture groupée est partie avec les anciens déclencheurs.
    Instruction groupee(b, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'kesmar_ecriture_groupee'"));
    QVERIFY(!groupee.step());
    // Une autre connexion qui ajoute ensuite une ligne (l'outil sqlite3) la voit indexée et sommée.
    f.transaction(QStringLiteral("2021-03-01"), kRetrait, 5, 1, 0, QStringLiteral("CB BOULANGERIE GARE"));
    // The import is over, so this last line can only be followed by the triggers in the file. No
    // gap means that the import left them in place and working.
    for (const Famille fa : kFamilles) QCOMPARE(EcartsFamille(b, fa), std::int64_t(0));
}

void TestRelevesRegistre::pannesDuDisque_data() {
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("panne");
    QTest::addColumn<bool>("persistante");  // le disque reste en panne jusqu'à sa réparation
    QTest::newRow("écriture, erreur d'E/S") << int(fautes::Genre::Ecriture) << int(fautes::Panne::ErreurES) << false;
    QTest::newRow("écriture, disque plein") << int(fautes::Genre::Ecriture) << int(fautes::Panne::DisquePlein) << false;
    // The data has been handed to the system but cannot be confirmed on disk, which is a different
    // point of the commit from a failed write.
    QTest::newRow("synchronisation") << int(fautes::Genre::Synchro) << int(fautes::Panne::ErreurES) << false;
    // The database is already open when the fault is armed, so the failure falls on a file opened
    // during the import.
    QTest::newRow("ouverture du journal") << int(fautes::Genre::Ouverture) << int(fautes::Panne::ErreurES) << false;
    // The disk goes on failing while SQLite tries to undo the import, so the old state may have to
    // be restored later, once the fault is lifted.
    QTest::newRow("écriture, erreur d'E/S persistante") << int(fautes::Genre::Ecriture) << int(fautes::Panne::ErreurES) << true;
    QTest::newRow("synchronisation, persistante") << int(fautes::Genre::Synchro) << int(fautes::Panne::ErreurES) << true;
}

void TestRelevesRegistre::pannesDuDisque() {
    QFETCH(int, genre);
    QFETCH(int, panne);
    QFETCH(bool, persistante);
    FichierTest modele;
    modele.compte(1, QStringLiteral("Compte chèques"));
    modele.transaction(QStringLiteral("2020-10-01"), QStringLiteral("Dépôt"), 100, 1);
    const auto o = ops({"2020-10-05|-42.5|F1|CAFE", "2020-10-06|-10|F2|PAIN", "2020-10-07|1000|F3|SALAIRE"});
    const QStringList avant = contenu(modele.chemin());
    int pannes = 0;
    // Each turn makes the n-th operation of the chosen kind fail, starting from a fresh copy:
    // first, second, third and so on. Once the import needs fewer than n of them, the fault no
    // longer fires and the loop ends; 200 is only an upper bound.
    for (int n = 1; n < 200; ++n) {
        // Declared before the connection, so destroyed after it: the database is closed by the
        // time the directory is deleted.
        QTemporaryDir d;
        const QString chemin = d.filePath(QStringLiteral("copie.db"));
        QVERIFY(QFile::copy(modele.chemin(), chemin));
        bool reussi = false;
        Base b(chemin);
        // The comparison runs before the fault is armed, so that n counts only the operations of
        // the import.
        const auto a = ComparerReleve(b, 1, o);
        fautes::Armer(static_cast<fautes::Genre>(genre), n, static_cast<fautes::Panne>(panne), persistante);
        try {
            ImporterReleve(b, 1, o, a, nouvelles(a));
            reussi = true;
        } catch (const ErreurBD &) {
        }
        // Lifted before any check, since contenu() and nbIds() go to the disk too. Declenchee()
        // still tells afterwards whether the fault fired.
        fautes::Desarmer();
        // The fault did not fire, so the import ran as on a sound disk and must have succeeded.
        if (!fautes::Declenchee()) {
            QVERIFY(reussi);
            break;
        }
        ++pannes;
        // Tout ou rien : les trois lignes et leurs FITID, ou le fichier tel qu'il était.
        const QStringList apres = contenu(chemin);
        // An import may succeed although a fault fired, if SQLite could do without the operation
        // that failed. Both outcomes are accepted, but nothing between them.
        if (reussi) {
            QCOMPARE(apres.size(), avant.size() + 3);
            QCOMPARE(nbIds(chemin), 3);
        } else {
            QCOMPARE(apres, avant);
            QCOMPARE(nbIds(chemin), 0);
            // Le disque réparé, la même connexion refait l'import.
            try {
                // The comparison is done again, but the selection comes from the first preview: it
                // still fits because the file has just been shown unchanged. Using the same
                // connection shows that the failure left no transaction open on it.
                ImporterReleve(b, 1, o, ComparerReleve(b, 1, o), nouvelles(a));
            } catch (const ErreurBD &e) {
                QFAIL(qPrintable(QStringLiteral("nouvel essai manqué (panne n° %1) : %2").arg(n).arg(e.message())));
            }
            QCOMPARE(contenu(chemin).size(), avant.size() + 3);
            QCOMPARE(nbIds(chemin), 3);
        }
        // L'index de recherche et les sommes des graphiques suivent ce qui a été écrit.
        QCOMPARE(EcartsIndexRecherche(b), std::int64_t(0));
        QCOMPARE(EcartsSommesGraphiques(b), std::int64_t(0));
        QCOMPARE(EcartsFamille(b, Famille::Totaux), std::int64_t(0));
    }
    // If the fault never fired, the loop would stop at its first turn having tested nothing, and
    // the test would still pass.
    QVERIFY(pannes > 0);
}

QTEST_GUILESS_MAIN(TestRelevesRegistre)
#include "tst_releves_registre.moc"
