// SPDX-License-Identifier: GPL-3.0-or-later
// Lecteurs de relevés : fichiers écrits comme les banques les écrivent, dates et montants,
// ce qui se devine et ce qui doit être demandé, fichiers refusés, réponse de l'enfant.
#include "echange.h"
#include "isolement.h"
#include "lecteurs.h"
#include "textes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace kesmar::releves;

// Qt Test carries table values in QVariant, so the enumeration must be a declared metatype before
// addColumn<OrdreDate> and QFETCH can use it. The macro specialises a Qt template and therefore
// stands at global scope, with the full name, outside any namespace.
Q_DECLARE_METATYPE(kesmar::releves::OrdreDate)

namespace {

// KESMAR_FIXTURES has to be a string literal given by the build: it is glued at compile time to
// "/releves/", which a variable could not be.
QString fixture(const QString &nom) { return QStringLiteral(KESMAR_FIXTURES "/releves/") + nom; }

// Opened without the Text flag, so the bytes reach the disk exactly as given, line ends included.
// WriteOnly truncates, which lets ofxDates rewrite the same name at each turn. The file is closed
// when f goes out of scope, before the caller reads or runs it. A failure ends the whole program
// with qFatal, since QVERIFY can only return from a function that gives back nothing.
QString ecrire(const QTemporaryDir &d, const QString &nom, const QByteArray &contenu) {
    const QString chemin = d.filePath(nom);
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(contenu) != contenu.size()) qFatal("écriture impossible");
    return chemin;
}

// « date montant détails » de chaque ligne, montant en dix-millièmes.
QStringList resume(const Releve &r) {
    // A refusal is added in brackets after the details, so one list comparison checks accepted and
    // refused lines together. An unreadable date leaves the start of the text empty: " 10000 B
    // [date illisible]". Details and refusal go through a single two-argument arg call, so a "%4"
    // inside a bank's label is not taken for a placeholder.
    QStringList l;
    for (const Ligne &x : r.lignes)
        l << QStringLiteral("%1 %2 %3%4").arg(x.date).arg(x.montant).arg(x.details, x.refus.isEmpty() ? QString() : QStringLiteral(" [") + x.refus + u']');
    return l;
}

// Un petit relevé de trois transactions, en OFX 1 (SGML : les feuilles sans fin) ou en OFX 2
// (XML), d'un compte bancaire ou d'une carte.
QByteArray petitOfx(bool xml, bool carte = false) {
    // Each leaf ends its line, closed or not. sansDerniere removes whole lines and the refusal
    // tests count them, so this layout must stay one leaf per line.
    const auto feuille = [xml](const char *nom, const QByteArray &v) {
        return "<" + QByteArray(nom) + ">" + v + (xml ? "</" + QByteArray(nom) + ">" : QByteArray()) + "\n";
    };
    // The OFX 1 header is a block of KEY:value lines closed by an empty line; OFX 2 replaces it
    // with two processing instructions. The word OFXHEADER occurs in both, on the first line of
    // one and the second of the other, and ofxCoupe_data relies on that.
    QByteArray o = xml ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
                                    "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n")
                       : QByteArray("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
                                    "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n");
    // From <OFX> down to <BANKTRANLIST>, five aggregates are left open here: OFX, BANKMSGSRSV1,
    // STMTTRNRS, STMTRS, BANKTRANLIST. STATUS and BANKACCTFROM are closed on the way. The nesting
    // rows of fichiersRefuses_data compute their line number from this five.
    o += "<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n" + feuille("TRNUID", "1") + "<STATUS>\n" + feuille("CODE", "0") +
         feuille("SEVERITY", "INFO") + "</STATUS>\n<STMTRS>\n" + feuille("CURDEF", "EUR") + "<BANKACCTFROM>\n" +
         feuille("BANKID", "30004") + feuille("ACCTID", "0001") + feuille("ACCTTYPE", "CHECKING") +
         "</BANKACCTFROM>\n<BANKTRANLIST>\n";
    // Turn 2 gives the date 20201002, the amount -2.50, the identifier F2 and the name ACHAT 2,
    // read back as "2020-10-02 -25000 ACHAT 2 - INTEREST YIELD EARNED". The date is built by
    // adding one digit, so the loop cannot go past 9. The word YIELD in the memo serves as a
    // cutting point in fichiersRefuses_data.
    for (int i = 1; i <= 3; ++i)
        o += "<STMTTRN>\n" + feuille("TRNTYPE", "DEBIT") + feuille("DTPOSTED", "2020100" + QByteArray::number(i)) +
             feuille("TRNAMT", "-" + QByteArray::number(i) + ".50") + feuille("FITID", "F" + QByteArray::number(i)) +
             feuille("NAME", "ACHAT " + QByteArray::number(i)) + feuille("MEMO", "INTEREST YIELD EARNED") + "</STMTTRN>\n";
    // The balance is the sum of the three amounts: -1.50 - 2.50 - 3.50 = -7.50.
    o += "</BANKTRANLIST>\n<LEDGERBAL>\n" + feuille("BALAMT", "-7.50") + feuille("DTASOF", "20201031") +
         "</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    // A card statement is the bank one with its aggregates renamed, line for line, so the line
    // numbers do not move. "STMTTRNRS>" without its "<" catches both the opening and the closing
    // tag; STMTRS is replaced in two steps, each with its bracket. The STMTTRN and BANKTRANLIST
    // tags keep their names.
    if (carte)
        o.replace("BANKMSGSRSV1", "CREDITCARDMSGSRSV1").replace("STMTTRNRS>", "CCSTMTTRNRS>").replace("<STMTRS>", "<CCSTMTRS>")
            .replace("</STMTRS>", "</CCSTMTRS>").replace("BANKACCTFROM", "CCACCTFROM");
    return o;
}

// Le relevé sans la dernière ligne qui porte cette balise.
QByteArray sansDerniere(QByteArray ofx, const char *balise) {
    // Removes from the tag to its line feed, included, so nothing is left of the line and those
    // before it keep their numbers. The tag must be present, start its line and be followed by a
    // line feed, which petitOfx guarantees for the tags used here.
    const qsizetype i = ofx.lastIndexOf(balise);
    return ofx.remove(i, ofx.indexOf('\n', i) + 1 - i);
}

// La ligne où s'arrête un fichier : celle de son dernier caractère visible.
int derniereLigne(const QByteArray &octets) {
    qsizetype fin = octets.size();
    while (fin > 0 && QByteArray(" \t\r\n").contains(octets[fin - 1])) --fin;
    return int(octets.left(fin).count('\n')) + 1;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration and pairs a test with its table
// by name: "x_data" fills the rows, then "x" runs once for each. A test without such a slot runs
// once. Everything runs in one process, so a change to the environment must be undone before the
// next test.
class TestReleves : public QObject {
    Q_OBJECT
private slots:
    void fichiersDeBanque_data();
    void fichiersDeBanque();
    void ofxSoldeEtComptes();
    void ofxDates_data();
    void ofxEnLots();
    void ofxDates();
    void ofxCoupe_data();
    void ofxCoupe();
    void dates_data();
    void dates();
    void ordreDevine_data();
    void ordreDevine();
    void montants_data();
    void montants();
    void decimaleDevinee_data();
    void decimaleDevinee();
    void csvDevine_data();
    void csvDevine();
    void aDemander_data();
    void aDemander();
    void datesMelees_data();
    void datesMelees();
    void fichiersRefuses_data();
    void fichiersRefuses();
    void echangeAllerRetour();
    void echangeTronqueOuFaux_data();
    void echangeTronqueOuFaux();
    void enfant();
    void enfantArreteOuMuet_data();
    void enfantArreteOuMuet();
};

void TestReleves::fichiersDeBanque_data() {
    QTest::addColumn<QString>("fichier");
    // The expected name is that of the encoding used to decode: a file in Latin-1 is reported as
    // WINDOWS-1252, which gives the same characters for all printable Latin-1 codes.
    QTest::addColumn<QString>("encodage");
    QTest::addColumn<QStringList>("lignes");
    // Two purchases of the same day, amount and label must both come back: the reader does not
    // merge lines that look alike. NAME and MEMO are joined by " - ".
    QTest::newRow("OFX 1.02 SGML, Windows-1252")
        << "octobre-1252.ofx" << "WINDOWS-1252"
        << QStringList{"2020-10-02 23456700 VIREMENT SALAIRE OCTOBRE", "2020-10-05 -425000 CB CAFÉ DE LA GARE - Carte 1234",
                       "2020-10-05 -425000 CB CAFÉ DE LA GARE - Carte 1234", "2020-10-12 -650000 PRÉLÈVEMENT EDF",
                       "2020-10-20 -1200000 CHÈQUE 1234567"};
    // The refused correction keeps its date, amount and label, so that the user has what is needed
    // to enter it by hand.
    QTest::newRow("OFX 2 XML, correction refusée")
        << "novembre-v2.ofx" << "UTF-8"
        << QStringList{"2020-11-03 -12345600 LOYER NOVEMBRE - Virement permanent",
                       "2020-11-15 899000 REMBOURSEMENT SÉCURITÉ SOCIALE", "2020-11-20 -72500 CB MARCHÉ",
                       "2020-11-21 -75000 CB MARCHÉ [correction de la banque, à reporter à la main]"};
    QTest::newRow("QIF, dates à apostrophe et ISO")
        << "octobre.qif" << "UTF-8"
        << QStringList{"2020-10-05 -425000 CB CAFÉ DE LA GARE - Carte 1234", "2020-10-05 -425000 CB CAFÉ DE LA GARE",
                       "2020-10-12 -650000 PRÉLÈVEMENT EDF", "2020-10-20 -1200000 CHÈQUE 1234567",
                       "2020-11-02 23456700 VIREMENT SALAIRE"};
    // Debit and credit stand in two columns here, and the sign comes from the column: a debit of
    // 42,50 becomes -425000, a credit of 2 345,67 becomes 23456700.
    QTest::newRow("CSV français Latin-1, débit et crédit")
        << "octobre-latin1.csv" << "WINDOWS-1252"
        << QStringList{"2020-10-02 23456700 VIREMENT SALAIRE OCTOBRE", "2020-10-05 -425000 CB CAFÉ DE LA GARE",
                       "2020-10-05 -425000 CB CAFÉ DE LA GARE", "2020-10-12 -650000 PRÉLÈVEMENT EDF",
                       "2020-10-20 12345600 REMISE CHÈQUES"};
}

void TestReleves::fichiersDeBanque() {
    QFETCH(QString, fichier);
    QFETCH(QString, encodage);
    QFETCH(QStringList, lignes);
    // Default options mean that no choice was made by the user. These files must be read entirely
    // by guessing, hence the empty aChoisir below.
    const Releve r = LireReleve(fixture(fichier), Options{});
    QCOMPARE(resume(r), lignes);
    QCOMPARE(r.encodage, encodage);
    QVERIFY(r.aChoisir.isEmpty());
    // The identifier given by the bank is required of OFX alone; nothing is asked of QIF and CSV
    // lines on this point.
    if (r.format == Format::Ofx)
        for (const Ligne &l : r.lignes) QVERIFY(!l.idBanque.isEmpty());
}

// Balances are in ten-thousandths like the amounts: 15237500 is 1523.75. With two accounts in one
// file, each line must carry the id of its own account, so the ids have to differ before the
// comparison of the lines proves anything.
void TestReleves::ofxSoldeEtComptes() {
    const Releve un = LireReleve(fixture(QStringLiteral("octobre-1252.ofx")), Options{});
    QCOMPARE(un.comptes.size(), std::size_t(1));
    QCOMPARE(un.comptes[0].solde, std::optional<std::int64_t>(15237500));
    QCOMPARE(un.comptes[0].dateSolde, QStringLiteral("2020-10-31"));
    const Releve deux = LireReleve(fixture(QStringLiteral("deux-comptes.ofx")), Options{});
    QCOMPARE(deux.comptes.size(), std::size_t(2));
    QVERIFY(deux.comptes[0].id != deux.comptes[1].id);
    QCOMPARE(deux.lignes.size(), std::size_t(2));
    QCOMPARE(deux.lignes[0].compteBanque, deux.comptes[0].id);
    QCOMPARE(deux.lignes[1].compteBanque, deux.comptes[1].id);
    QCOMPARE(deux.comptes[1].solde, std::optional<std::int64_t>(50123400));
}

// The same text is placed in DTPOSTED and in the DTASOF of the closing balance by ofxDates, so
// each row tests both readings.
void TestReleves::ofxDates_data() {
    QTest::addColumn<QByteArray>("posted");
    QTest::addColumn<QString>("attendu");  // date lue, ou « [raison] » du refus
    QTest::newRow("jour seul") << QByteArray("20201005") << "2020-10-05";
    // 23:59 à New York est déjà le lendemain à Paris : le jour est celui que la banque écrit.
    QTest::newRow("heure et fuseau") << QByteArray("20201005235959.000[-5:EST]") << "2020-10-05";
    // Half past midnight at +10 is 14:30 UTC on 4 October. A conversion to UTC would lose a day;
    // the expected date stays the 5th, as written.
    QTest::newRow("fuseau en avance") << QByteArray("20201005003000[+10:AEST]") << "2020-10-05";
    // libofx rend ces deux-là comme « maintenant » et comme le 1er février 2021.
    QTest::newRow("chiffres illisibles") << QByteArray("2020XX05") << "[date illisible]";
    // Month 13 and day 32 are both out of range. The line must be refused, not carried over into
    // the following year.
    QTest::newRow("mois 13") << QByteArray("20201332") << "[date illisible]";
    // The form is right and the day passes a plain limit of 31, but 2021 is not a leap year: the
    // check has to know the calendar.
    QTest::newRow("29 février d'une année commune") << QByteArray("20210229") << "[date illisible]";
}

void TestReleves::ofxDates() {
    QFETCH(QByteArray, posted);
    QFETCH(QString, attendu);
    // The first transaction has a fixed, valid date and shows that an unreadable one after it does
    // not spoil its neighbours. AVAILBAL has the same amount as LEDGERBAL but is always dated 1
    // October: the date read for the balance therefore tells which of the two was used.
    const QByteArray ofx = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
                           "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n"
                           "<TRNUID>1\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>EUR\n<BANKACCTFROM>\n"
                           "<BANKID>30004\n<ACCTID>0001\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n"
                           "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20201001\n<TRNAMT>-1.00\n<FITID>A\n<NAME>AVANT\n</STMTTRN>\n"
                           "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>" + posted + "\n<TRNAMT>-2.00\n<FITID>B\n<NAME>ESSAI\n</STMTTRN>\n"
                           "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>-3.00\n<DTASOF>" + posted + "\n</LEDGERBAL>\n"
                           "<AVAILBAL>\n<BALAMT>-3.00\n<DTASOF>20201001\n</AVAILBAL>\n"
                           "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    QTemporaryDir d;
    // Le fuseau de la machine ne change rien à la date lue, ni à celle du solde de fin.
    for (const char *tz : {"UTC", "Europe/Paris", "America/Montreal", "Australia/Sydney"}) {
        // TZ belongs to the whole process, and the C library only has to take the new value into
        // account once tzset is called. Both steps come before the reading, otherwise the four
        // turns could run in the same zone.
        qputenv("TZ", tz);
        tzset();
        const Releve r = LireReleve(ecrire(d, QStringLiteral("releve.ofx"), ofx), Options{});
        QCOMPARE(r.lignes.size(), std::size_t(2));
        QCOMPARE(r.lignes[0].date, QStringLiteral("2020-10-01"));
        const Ligne &l = r.lignes[1];
        // Date and refusal are folded into one string to match the table: "2020-10-05" when the
        // line is accepted, "[date illisible]" when it is not.
        QCOMPARE(l.refus.isEmpty() ? l.date : u'[' + l.refus + u']', attendu);
        QCOMPARE(r.comptes.size(), std::size_t(1));
        // The amount of the balance stays available even when its date cannot be read; in that
        // case only dateSolde is empty, as the next comparison requires.
        QCOMPARE(r.comptes[0].solde, std::optional<std::int64_t>(-30000));
        QCOMPARE(r.comptes[0].dateSolde, l.refus.isEmpty() ? attendu : QString());
    }
    // The variable is removed and the zone read again, so that the following tests do not run at
    // Sydney time.
    qunsetenv("TZ");
    tzset();
}

void TestReleves::ofxEnLots() {
    // Deux comptes de 1 200 transactions : plus que kOfxParLot, lus en trois lots dont les
    // limites tombent au milieu de chaque compte. Tout revient, dans l'ordre, à son compte.
    const int parCompte = 1200;
    // Guards the test itself: if kOfxParLot were raised to 1200 or more, 2400 transactions would
    // fit in two batches and the case would no longer be covered. The failure here says to raise
    // parCompte.
    QVERIFY(2 * parCompte > 2 * kOfxParLot);
    QByteArray ofx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" "
                     "OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n<OFX><BANKMSGSRSV1>\n";
    // The two accounts differ by their identifier, their balance (100.00 and 200.00) and its date
    // (30 and 31 December), so a balance attached to the wrong account is seen at once.
    for (int compte = 1; compte <= 2; ++compte) {
        ofx += "<STMTTRNRS><TRNUID>" + QByteArray::number(compte) + "</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY>"
               "</STATUS><STMTRS><CURDEF>EUR</CURDEF><BANKACCTFROM><BANKID>1</BANKID><ACCTID>C" + QByteArray::number(compte) +
               "</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST><DTSTART>20200101</DTSTART>"
               "<DTEND>20201231</DTEND>\n";
        // Month and day turn at different rates, 12 and 28, and the day never passes 28, so every
        // date exists, February included. For i = 13 the date is 20200214 and the amount -14.00.
        for (int i = 0; i < parCompte; ++i)
            ofx += "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>2020" + QByteArray::number(1 + i % 12).rightJustified(2, '0') +
                   QByteArray::number(1 + i % 28).rightJustified(2, '0') + "</DTPOSTED><TRNAMT>-" + QByteArray::number(i + 1) +
                   ".00</TRNAMT><FITID>" + QByteArray::number(compte) + "-" + QByteArray::number(i) + "</FITID><NAME>Achat " +
                   QByteArray::number(i) + "</NAME></STMTTRN>\n";
        ofx += "</BANKTRANLIST><LEDGERBAL><BALAMT>" + QByteArray::number(compte * 100) +
               ".00</BALAMT><DTASOF>202012" + QByteArray::number(29 + compte) + "</DTASOF></LEDGERBAL></STMTRS></STMTTRNRS>\n";
    }
    ofx += "</BANKMSGSRSV1></OFX>\n";
    QTemporaryDir d;
    const Releve r = LireReleve(ecrire(d, QStringLiteral("gros.ofx"), ofx), Options{});
    QCOMPARE(r.comptes.size(), std::size_t(2));
    QCOMPARE(r.comptes[0].solde, std::optional<std::int64_t>(1000000));
    QCOMPARE(r.comptes[1].solde, std::optional<std::int64_t>(2000000));
    QCOMPARE(r.comptes[0].dateSolde, QStringLiteral("2020-12-30"));
    QCOMPARE(r.comptes[1].dateSolde, QStringLiteral("2020-12-31"));
    QCOMPARE(r.lignes.size(), std::size_t(2 * parCompte));
    // Account and rank are recomputed from the position alone, which checks the order across batch
    // limits. For k = 1700: account 2, i = 500, identifier "2-500", amount -5010000, date
    // 2020-09-25. A line lost, doubled or moved shifts all those after it.
    for (int k = 0; k < 2 * parCompte; ++k) {
        const Ligne &l = r.lignes[std::size_t(k)];
        const int compte = 1 + k / parCompte, i = k % parCompte;
        QCOMPARE(l.compteBanque, r.comptes[std::size_t(compte - 1)].id);
        QCOMPARE(l.idBanque, QStringLiteral("%1-%2").arg(compte).arg(i));
        QCOMPARE(l.montant, -std::int64_t(i + 1) * 10000);
        QCOMPARE(l.date, QStringLiteral("2020-%1-%2").arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0')));
        QVERIFY(l.refus.isEmpty());
    }
}

// Three files are cut: OFX 1, OFX 2 and an OFX 1 card statement. One row is made per byte, so the
// list follows petitOfx by itself when that text changes.
void TestReleves::ofxCoupe_data() {
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("message");  // début du refus ; "" : lu en entier
    // Le même relevé coupé après chacun de ses octets : tout ce qui s'arrête avant la fin de
    // « </OFX> » est refusé, à la ligne où il s'arrête ; le fichier entier se lit.
    for (const auto &[xml, carte] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        const QByteArray entier = petitOfx(xml, carte);
        // The 6 is the length of "</OFX>", so fin is the first length that holds the whole closing
        // tag. The text has one more line feed after it: for each file exactly two rows must be
        // read, with and without that last byte.
        const qsizetype fin = entier.indexOf("</OFX>") + 6;
        for (qsizetype n = 1; n <= entier.size(); ++n) {
            const QByteArray coupe = entier.left(n);
            QString message;
            // While the word OFXHEADER is incomplete the content cannot be recognised as OFX at
            // all, which is another refusal: lengths 1 to 8 in OFX 1, and the whole first line and
            // more in OFX 2. The expected text stops at "« </" because the missing tag depends on
            // where the cut falls.
            if (n < fin)
                message = coupe.contains("OFXHEADER") ? QStringLiteral("ligne %1 : le fichier s'arrête avant sa fin (« </").arg(derniereLigne(coupe))
                                                      : QStringLiteral("ce n'est pas un fichier OFX");
            QTest::addRow("OFX %d%s coupé à %lld", xml ? 2 : 1, carte ? " de carte" : "", qlonglong(n)) << coupe << message;
        }
    }
}

void TestReleves::ofxCoupe() {
    QFETCH(QByteArray, contenu);
    QFETCH(QString, message);
    QTemporaryDir d;
    // Both wrong outcomes fail: a cut file that is read stops at the first check, a whole file
    // that is refused stops in the catch. The test on isEmpty is needed there, since every text
    // starts with an empty string.
    try {
        const Releve r = LireReleve(ecrire(d, QStringLiteral("coupe.ofx"), contenu), Options{});
        QVERIFY2(message.isEmpty(), qPrintable(QStringLiteral("lu : %1 lignes").arg(r.lignes.size())));
        QCOMPARE(resume(r), (QStringList{"2020-10-01 -15000 ACHAT 1 - INTEREST YIELD EARNED", "2020-10-02 -25000 ACHAT 2 - INTEREST YIELD EARNED",
                                         "2020-10-03 -35000 ACHAT 3 - INTEREST YIELD EARNED"}));
    } catch (const ErreurReleve &e) {
        QVERIFY2(!message.isEmpty() && e.texte().startsWith(message), qPrintable(e.texte()));
    }
}

// An empty expected text means that the date must be refused. The order applies to the whole file,
// and the reader must not try another one when a date does not fit it.
void TestReleves::dates_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<OrdreDate>("ordre");
    QTest::addColumn<QString>("attendu");
    const auto amj = OrdreDate::AnneeMoisJour, jma = OrdreDate::JourMoisAnnee, mja = OrdreDate::MoisJourAnnee;
    QTest::newRow("AAAA-MM-JJ") << "2020-10-05" << amj << "2020-10-05";
    QTest::newRow("AAAAMMJJ") << "20201005" << amj << "2020-10-05";
    QTest::newRow("JJ/MM/AAAA") << "05/10/2020" << jma << "2020-10-05";
    QTest::newRow("JJ.MM.AAAA") << "05.10.2020" << jma << "2020-10-05";
    // Two-digit years change century between 69 and 70: 69 gives 2069, 70 gives 1970.
    QTest::newRow("JJ/MM/AA 69 → 2069") << "05/10/69" << jma << "2069-10-05";
    QTest::newRow("JJ/MM/AA 70 → 1970") << "05/10/70" << jma << "1970-10-05";
    QTest::newRow("JJ/MM/AA 00 → 2000") << "05/10/00" << jma << "2000-10-05";
    QTest::newRow("MM/JJ/AAAA") << "10/05/2020" << mja << "2020-10-05";
    // Quicken pads the day with a space and puts an apostrophe before the year; both have to be
    // accepted as separators.
    QTest::newRow("Quicken M/ J'AA") << "10/ 5'20" << mja << "2020-10-05";
    QTest::newRow("Quicken M/JJ'AAAA") << "1/31'2021" << mja << "2021-01-31";
    // A time after the date is dropped, but not just anything may follow: the "x" of the last row
    // makes the date unreadable.
    QTest::newRow("avec une heure") << "05/10/2020 14:30" << jma << "2020-10-05";
    QTest::newRow("30 février") << "30/02/2020" << jma << "";
    QTest::newRow("29 février bissextile") << "29/02/2024" << jma << "2024-02-29";
    // Read month first, this would be 13 May. The order asked for is day first, so month 13 is
    // refused and the two numbers are not swapped.
    QTest::newRow("mois 13") << "05/13/2020" << jma << "";
    // L'année en tête ne laisse pas de doute, quel que soit l'ordre des autres dates du fichier.
    QTest::newRow("année en tête, ordre jour-mois") << "2020-10-05" << jma << "2020-10-05";
    QTest::newRow("année en tête, ordre mois-jour") << "2026-12-16" << mja << "2026-12-16";
    QTest::newRow("AAAAMMJJ, ordre jour-mois") << "20201005" << jma << "2020-10-05";
    // With four digits in front, the text is read as year, month, day whatever the order given.
    // Month 13 is then an error, without a second attempt in day-first order.
    QTest::newRow("année en tête, date fausse") << "2020-13-05" << jma << "";
    QTest::newRow("texte") << "hier" << jma << "";
    QTest::newRow("vide") << "" << jma << "";
    QTest::newRow("trois chiffres d'année") << "05/10/202" << jma << "";
    QTest::newRow("fin inattendue") << "05/10/2020x" << jma << "";
}

void TestReleves::dates() {
    QFETCH(QString, texte);
    QFETCH(OrdreDate, ordre);
    QFETCH(QString, attendu);
    // No date and an empty expected text compare equal, so refusals need no separate branch.
    QCOMPARE(LireDate(texte, ordre).value_or(QString()), attendu);
}

void TestReleves::ordreDevine_data() {
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<OrdreDate>("ordre");
    // 13 cannot be a month, so it is a day, and its place gives the order for the whole file.
    // 05/10/2020 alone would fit both orders.
    QTest::newRow("un jour au-delà de 12 en tête") << QStringList{"05/10/2020", "13/10/2020"} << OrdreDate::JourMoisAnnee;
    QTest::newRow("un jour au-delà de 12 en second") << QStringList{"10/05/2020", "10/13/2020"} << OrdreDate::MoisJourAnnee;
    QTest::newRow("année en tête") << QStringList{"2020-10-05"} << OrdreDate::AnneeMoisJour;
    QTest::newRow("rien ne décide") << QStringList{"05/10/2020", "01/02/2020"} << OrdreDate::Inconnu;
    // One date requires day first, the other month first. No order reads both, and the answer is
    // unknown, not the order of the first or of the majority.
    QTest::newRow("les dates se contredisent") << QStringList{"13/10/2020", "10/13/2020"} << OrdreDate::Inconnu;
    // Les dates à l'année en tête ne comptent pas : seules les autres disent leur ordre.
    QTest::newRow("mois en tête, date ISO à côté") << QStringList{"12/15/2026", "2026-12-16"} << OrdreDate::MoisJourAnnee;
    QTest::newRow("jour en tête, AAAAMMJJ à côté") << QStringList{"20261216", "15/12/2026"} << OrdreDate::JourMoisAnnee;
    QTest::newRow("date ISO, les autres ne décident pas") << QStringList{"2026-12-16", "05/10/2026"} << OrdreDate::Inconnu;
    // Year first is answered only when all the dates are of that form; a single date of another
    // form, as in the row above, brings the question back to that one.
    QTest::newRow("AAAAMMJJ et année en tête seulement") << QStringList{"20261216", "2026-12-17"} << OrdreDate::AnneeMoisJour;
}

void TestReleves::ordreDevine() {
    QFETCH(QStringList, dates);
    QFETCH(OrdreDate, ordre);
    QCOMPARE(DevinerOrdre(dates), ordre);
}

void TestReleves::montants_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("decimale");
    QTest::addColumn<qlonglong>("attendu");  // dix-millièmes ; LLONG_MIN : illisible
    // The smallest 64-bit value stands for "unreadable" in the table; no row expects it as an
    // amount. It keeps zero free, because "0,00005" must give a real 0 and not a refusal.
    const qlonglong non = std::numeric_limits<qlonglong>::min();
    // Amounts are whole numbers of ten-thousandths: 1 234,56 × 10 000 = 12345600. No
    // floating-point value appears on the way out, so the comparison is exact.
    QTest::newRow("groupes par espace") << "1 234,56" << "," << 12345600LL;
    QTest::newRow("groupes par espace insécable") << QStringLiteral("1\u00a0234\u00a0567,8") << "," << 12345678000LL;
    QTest::newRow("groupes par espace fine") << QStringLiteral("1\u202f234,56") << "," << 12345600LL;
    QTest::newRow("groupes par point") << "1.234,56" << "," << 12345600LL;
    QTest::newRow("groupes par apostrophe") << "1'234.56" << "." << 12345600LL;
    QTest::newRow("groupes par virgule") << "1,234.56" << "." << 12345600LL;
    // The sign may come before, after, or as parentheses around the number, but once only:
    // "-12,50-" further down is refused and not read as a double negation.
    QTest::newRow("négatif devant") << "-42,50" << "," << -425000LL;
    QTest::newRow("négatif derrière") << "42,50-" << "," << -425000LL;
    QTest::newRow("entre parenthèses") << "(42,50)" << "," << -425000LL;
    QTest::newRow("signe plus") << "+42,5" << "," << 425000LL;
    QTest::newRow("symbole euro") << QStringLiteral("1 234,56 €") << "," << 12345600LL;
    QTest::newRow("EUR devant") << "EUR 12,00" << "," << 120000LL;
    QTest::newRow("entier") << "42" << "," << 420000LL;
    QTest::newRow("quatre décimales") << "0,0001" << "," << 1LL;
    // Beyond four decimals, a half goes to the even neighbour: 0,00005 is 0.5 ten-thousandth and
    // gives 0, while 0,00015 is 1.5 and gives 2.
    QTest::newRow("cinq décimales, arrondi pair") << "0,00005" << "," << 0LL;
    QTest::newRow("cinq décimales, arrondi haut") << "0,00015" << "," << 2LL;
    // With the comma as decimal sign, the point can only separate groups, and a group has three
    // digits. "12.5" is thus refused; ignoring the point would turn it into 125.
    QTest::newRow("point là où la virgule est attendue") << "12.5" << "," << non;
    QTest::newRow("groupe de deux chiffres") << "1 23,45" << "," << non;
    // The first group has one to three digits. Four before a separator show that the space is not
    // a thousands separator, or that two numbers were run together.
    QTest::newRow("premier groupe de quatre") << "1234 567,00" << "," << non;
    QTest::newRow("deux décimales") << "1,2,3" << "," << non;
    QTest::newRow("deux signes") << "-12,50-" << "," << non;
    QTest::newRow("lettres") << "douze" << "," << non;
    QTest::newRow("vide") << "" << "," << non;
    QTest::newRow("virgule seule") << "," << "," << non;
    // In ten-thousandths this is about 1.2 × 10^17, which a 64-bit integer could still hold. The
    // refusal therefore comes from a lower bound in the reader, not from overflow.
    QTest::newRow("trop grand") << "12345678901234,00" << "," << non;
}

void TestReleves::montants() {
    QFETCH(QString, texte);
    QFETCH(QString, decimale);
    QFETCH(qlonglong, attendu);
    // The column is a string because that is easy to write in the rows; only its first character
    // is passed, so it must not be empty.
    const auto m = LireMontantReleve(texte, decimale[0]);
    QCOMPARE(m ? qlonglong(*m) : std::numeric_limits<qlonglong>::min(), attendu);
}

// An empty expected text means that the sign stays unknown and the user must be asked.
void TestReleves::decimaleDevinee_data() {
    QTest::addColumn<QStringList>("montants");
    QTest::addColumn<QString>("decimale");
    QTest::newRow("virgule et deux décimales") << QStringList{"42,50", "12"} << ",";
    QTest::newRow("point et deux décimales") << QStringList{"42.50", "-3.1"} << ".";
    // When both signs occur in one amount, the last is the decimal one: in "1.234,56" the point
    // separates groups.
    QTest::newRow("les deux signes : le dernier est la décimale") << QStringList{"1.234,56"} << ",";
    // A decimal sign occurs once at most, so a repeated comma separates groups, and the decimal
    // sign is the point even though no point is present.
    QTest::newRow("groupes répétés") << QStringList{"1,234,567"} << ".";
    // "1,234" may be 1.234 or one thousand two hundred and thirty-four. The two readings differ by
    // a factor of a thousand, hence no guess.
    QTest::newRow("trois chiffres après : ne décide pas") << QStringList{"1,234"} << "";
    QTest::newRow("contradiction") << QStringList{"1,50", "2.50"} << "";
    // Whole numbers read the same with either sign. The comma is returned so that the user is not
    // asked a question without effect.
    QTest::newRow("entiers seuls") << QStringList{"12", "-3"} << ",";
}

void TestReleves::decimaleDevinee() {
    QFETCH(QStringList, montants);
    QFETCH(QString, decimale);
    const QChar d = DevinerDecimale(montants);
    // The null character has to be tested first: a QString built from it would hold one character
    // and would not equal the empty text of the table.
    QCOMPARE(d.isNull() ? QString() : QString(d), decimale);
}

void TestReleves::csvDevine_data() {
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QStringList>("lignes");
    // The comma between quotes belongs to the label and must not split the field. The separator
    // and the decimal sign are guessed apart: comma for one, point for the other.
    QTest::newRow("virgule, point décimal, montant signé, en-tête anglais")
        << QByteArray("Date,Description,Amount\n2020-10-05,\"Coffee, large\",-3.50\n2020-10-06,Salary,1200.00\n")
        << QStringList{"2020-10-05 -35000 Coffee, large", "2020-10-06 12000000 Salary"};
    // Without a header, the columns are recognised from their content. The 13 of the second line
    // settles the order of the dates, and the space in "1 200,00" is a group separator.
    QTest::newRow("tabulation, sans en-tête")
        << QByteArray("05/10/2020\tCB CAFE\t-3,50\n13/10/2020\tVIREMENT\t1 200,00\n")
        << QStringList{"2020-10-05 -35000 CB CAFE", "2020-10-13 12000000 VIREMENT"};
    // The first two lines have as many separators as the others but are no data. Of the two date
    // columns, the operation date must win: the first line gives the 5th, where the value date
    // would give the 6th.
    QTest::newRow("lignes de titre avant l'en-tête, date de valeur à côté")
        << QByteArray("Compte courant n° 123;;;;\nDu 01/10/2020 au 31/10/2020;;;;\nDate opération;Date valeur;Libellé;Montant;\n"
                      "05/10/2020;06/10/2020;CB CAFE;-3,50;\n13/10/2020;13/10/2020;VIREMENT;1200;\n")
        << QStringList{"2020-10-05 -35000 CB CAFE", "2020-10-13 12000000 VIREMENT"};
    // A line feed between quotes is part of the field and stays in the details, so records cannot
    // be found by cutting the text at line ends.
    QTest::newRow("champ entre guillemets sur deux lignes")
        << QByteArray("Date;Libellé;Montant\n05/10/2020;\"CB\nCAFE\";-3,50\n13/10/2020;X;1,00\n")
        << QStringList{"2020-10-05 -35000 CB\nCAFE", "2020-10-13 10000 X"};
    // Refused lines stay in the result, in their place, with their reason. What could not be read
    // is empty for a date and 0 for an amount; the other fields are still filled in, like the
    // 10000 of line B.
    QTest::newRow("montant nul et date fausse refusés")
        << QByteArray("Date;Libellé;Montant\n05/10/2020;A;0,00\n31/02/2020;B;1,00\n13/10/2020;C;abc\n")
        << QStringList{"2020-10-05 0 A [montant nul]", " 10000 B [date illisible]", "2020-10-13 0 C [montant illisible]"};
}

void TestReleves::csvDevine() {
    QFETCH(QByteArray, contenu);
    QFETCH(QStringList, lignes);
    // The content goes straight to the CSV reader as bytes, without a file or recognition of the
    // format.
    const Releve r = LireCsv(contenu, Options{});
    QCOMPARE(resume(r), lignes);
    QVERIFY(r.aChoisir.isEmpty());
}

void TestReleves::aDemander_data() {
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("aChoisir");
    // 05/10 and 01/02 both make a valid date in either order; a wrong guess would go unnoticed, so
    // the order must be asked for.
    QTest::newRow("CSV dont aucun jour ne dépasse 12")
        << QByteArray("Date;Libellé;Montant\n05/10/2020;A;-3,50\n01/02/2020;B;1,00\n") << "csv" << QStringList{"date"};
    QTest::newRow("QIF dont aucun jour ne dépasse 12")
        << QByteArray("!Type:Bank\nD05/10/2020\nT-3.50\n^\nD01/02/2020\nT1.00\n^\n") << "qif" << QStringList{"date"};
    // The ISO date leaves no doubt, so the decimal sign is the only question: what is already
    // settled must not be asked again.
    QTest::newRow("CSV « 1,234 » seulement")
        << QByteArray("Date;Libellé;Montant\n2020-10-05;A;1,234\n") << "csv" << QStringList{"decimale"};
    QTest::newRow("CSV sans colonne de date reconnaissable")
        << QByteArray("a;b;c\nx;y;z\n") << "csv" << QStringList{"colonnes"};
}

void TestReleves::aDemander() {
    QFETCH(QByteArray, contenu);
    QFETCH(QString, format);
    QFETCH(QStringList, aChoisir);
    const Releve r = format == QLatin1String("csv") ? LireCsv(contenu, Options{}) : LireQif(contenu, Options{});
    QCOMPARE(r.aChoisir, aChoisir);
    // Rien n'est supposé : aucune ligne n'est acceptée tant que le choix n'est pas fait.
    for (const Ligne &l : r.lignes) QVERIFY(!l.refus.isEmpty());
    // Une fois le choix fait, les lignes se lisent.
    if (aChoisir == QStringList{"date"}) {
        // Only the rows about the date go further, with the same bytes and one option more. Day
        // first turns 01/02/2020 into 2020-02-01; month first would give 2020-01-02, so the second
        // line proves that the choice was followed.
        Options o;
        o.ordreDate = OrdreDate::JourMoisAnnee;
        const Releve choisi = format == QLatin1String("csv") ? LireCsv(contenu, o) : LireQif(contenu, o);
        QVERIFY(choisi.aChoisir.isEmpty());
        QCOMPARE(choisi.lignes.at(0).date, QStringLiteral("2020-10-05"));
        QCOMPARE(choisi.lignes.at(1).date, QStringLiteral("2020-02-01"));
    }
}

void TestReleves::datesMelees_data() {
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("format");
    QTest::addColumn<OrdreDate>("ordre");  // choisi par l'utilisateur ; Inconnu : deviné
    QTest::addColumn<QStringList>("aChoisir");
    QTest::addColumn<QStringList>("lignes");
    const auto inconnu = OrdreDate::Inconnu;
    // Second in "12/15/2026", the 15 can only be a day, which makes the file month first. The next
    // row holds the same records in reverse, to show that the position of the ISO date has no
    // influence.
    const QByteArray qif = "!Type:Bank\nD12/15/2026\nT-3.50\nPA\n^\nD2026-12-16\nT1.00\nPB\n^\n";
    // Le 15 décide pour les dates du fichier qui ne sont pas à l'année en tête ; celle-là se lit seule.
    QTest::newRow("QIF, le 15 décide, date ISO à côté")
        << qif << "qif" << inconnu << QStringList() << QStringList{"2026-12-15 -35000 A", "2026-12-16 10000 B"};
    QTest::newRow("QIF, le 15 décide, date ISO en premier")
        << QByteArray("!Type:Bank\nD2026-12-16\nT1.00\nPB\n^\nD12/15/2026\nT-3.50\nPA\n^\n") << "qif" << inconnu << QStringList()
        << QStringList{"2026-12-16 10000 B", "2026-12-15 -35000 A"};
    // 05/10/2026 is 5 October or 10 May. This content is used three times, without a choice and
    // then with each order, and the ISO line must come out the same each time.
    const QByteArray indecis = "!Type:Bank\nD05/10/2026\nT-3.50\nPA\n^\nD2026-12-16\nT1.00\nPB\n^\n";
    // Waiting for the choice blocks only the lines that depend on it: the first loses its date but
    // keeps its amount and label, the second is accepted.
    QTest::newRow("QIF indécis : la date ISO se lit en attendant le choix")
        << indecis << "qif" << inconnu << QStringList{"date"}
        << QStringList{" -35000 A [ordre de la date à choisir]", "2026-12-16 10000 B"};
    QTest::newRow("QIF indécis, jour en tête choisi")
        << indecis << "qif" << OrdreDate::JourMoisAnnee << QStringList() << QStringList{"2026-10-05 -35000 A", "2026-12-16 10000 B"};
    QTest::newRow("QIF indécis, mois en tête choisi")
        << indecis << "qif" << OrdreDate::MoisJourAnnee << QStringList() << QStringList{"2026-05-10 -35000 A", "2026-12-16 10000 B"};
    QTest::newRow("CSV, le 15 décide, AAAAMMJJ à côté")
        << QByteArray("Date;Libellé;Montant\n15/12/2026;A;-3,50\n20261216;B;1,00\n") << "csv" << inconnu << QStringList()
        << QStringList{"2026-12-15 -35000 A", "2026-12-16 10000 B"};
    QTest::newRow("CSV indécis : la date ISO se lit en attendant le choix")
        << QByteArray("Date;Libellé;Montant\n05/10/2026;A;-3,50\n2026-12-16;B;1,00\n") << "csv" << inconnu << QStringList{"date"}
        << QStringList{" -35000 A [ordre de la date à choisir]", "2026-12-16 10000 B"};
}

void TestReleves::datesMelees() {
    QFETCH(QByteArray, contenu);
    QFETCH(QString, format);
    QFETCH(OrdreDate, ordre);
    QFETCH(QStringList, aChoisir);
    QFETCH(QStringList, lignes);
    Options o;
    o.ordreDate = ordre;
    const Releve r = format == QLatin1String("csv") ? LireCsv(contenu, o) : LireQif(contenu, o);
    // The question and the lines are checked together: a line may be readable while "date" still
    // has to be chosen for another.
    QCOMPARE(r.aChoisir, aChoisir);
    QCOMPARE(resume(r), lignes);
}

void TestReleves::fichiersRefuses_data() {
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("message");  // début du texte attendu (ligne comprise)
    // The length is given explicitly because the data holds zero bytes; without it the array would
    // stop at the first one. 8 bytes of signature, 4 of length and 4 for IHDR make 16.
    QTest::newRow("image PNG") << "releve.csv" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "ce n'est pas un fichier texte";
    QTest::newRow("texte d'une seule colonne") << "releve.csv" << QByteArray("bonjour\nau revoir\n") << "ce n'est pas un relevé CSV";
    QTest::newRow("fichier vide") << "releve.csv" << QByteArray("  \n") << "le fichier est vide";
    QTest::newRow("colonnes qui changent au milieu")
        << "releve.csv" << QByteArray("Date;Libellé;Montant\n05/10/2020;A;1,00\n06/10/2020;B;2,00\n07/10/2020;C\n08/10/2020;D;4,00\n")
        << "ligne 4 : le nombre de colonnes change";
    QTest::newRow("ligne de 1 Mo")
        << "releve.csv" << QByteArray("Date;Libellé;Montant\n05/10/2020;" + QByteArray(1 << 20, 'x') + ";1,00\n")
        << "ligne 2 : ligne trop longue";
    QTest::newRow("encodage inconnu (cyrillique)")
        << "releve.csv" << QByteArray("Дата;Описание;Сумма\n05/10/2020;Кофе;1,00\n").replace("", "") << "";
    QTest::newRow("OFX coupé") << "releve.ofx" << QByteArray("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTR")
                               << "ligne 7 : le fichier s'arrête avant sa fin (« </BANKMSGSRSV1> » manquant) : il est peut-être incomplet ; "
                                  "rien n'a été importé";
    for (const bool xml : {false, true}) {
        const QByteArray ofx = petitOfx(xml);
        const QByteArray version = xml ? "OFX 2" : "OFX 1";
        // Coupé dans le libellé de la dernière transaction : libofx la lirait tronquée.
        const QByteArray coupe = ofx.left(ofx.lastIndexOf("YIELD") + 5);
        QTest::newRow(version + " coupé dans la dernière transaction")
            << "releve.ofx" << coupe
            << QStringLiteral("ligne %1 : le fichier s'arrête avant sa fin (« </STMTTRN> » manquant)").arg(derniereLigne(coupe));
        const QByteArray carte = petitOfx(xml, true);
        QTest::newRow(version + " de carte coupé avant la fin du relevé")
            << "releve.ofx" << carte.left(carte.indexOf("</CCSTMTRS>"))
            << QStringLiteral("ligne %1 : le fichier s'arrête avant sa fin (« </CCSTMTRS> » manquant)").arg(derniereLigne(carte.left(carte.indexOf("</CCSTMTRS>"))));
        QTest::newRow(version + " coupé avant la fin du relevé")
            << "releve.ofx" << ofx.left(ofx.indexOf("</STMTRS>"))
            << QStringLiteral("ligne %1 : le fichier s'arrête avant sa fin (« </STMTRS> » manquant)").arg(derniereLigne(ofx.left(ofx.indexOf("</STMTRS>"))));
        // The expected line is that of the last <STMTTRN> tag, where the transaction opens.
        // sansDerniere removes a line further down, so this number is valid for the three rows
        // that use it.
        const int ligneDerniere = int(ofx.left(ofx.lastIndexOf("<STMTTRN>")).count('\n')) + 1;
        QTest::newRow(version + ", dernière transaction sans montant")
            << "releve.ofx" << sansDerniere(ofx, "<TRNAMT>")
            << QStringLiteral("ligne %1 : la dernière transaction du relevé n'a pas de montant").arg(ligneDerniere);
        QTest::newRow(version + ", dernière transaction sans date")
            << "releve.ofx" << sansDerniere(ofx, "<DTPOSTED>")
            << QStringLiteral("ligne %1 : la dernière transaction du relevé n'a pas de date").arg(ligneDerniere);
        // Leaves may stay open in OFX 1, aggregates may not: the end of the list must not close a
        // transaction by implication, in either version.
        QTest::newRow(version + ", transaction fermée par la fin de la liste")
            << "releve.ofx" << sansDerniere(ofx, "</STMTTRN>")
            << QStringLiteral("ligne %1 : « <STMTTRN> » n'est pas fermé avant « </BANKTRANLIST> »").arg(ligneDerniere);
    }
    // Ouvertes sans fin, des balises font chercher libofx des dizaines de secondes.
    const QByteArray sgml = petitOfx(false);
    // The 15 is the length of the tag and its line feed, so text inserted here starts on a line of
    // its own, the one after ligneListe.
    const qsizetype liste = sgml.indexOf("<BANKTRANLIST>\n") + 15;
    // With five levels open, the k-th inserted tag is at level 5 + k on line ligneListe + k. The
    // limit is first passed at k = kOfxProfondeurMax - 5 + 1, which is the line expected below.
    // With a limit of 10, for example, that is the sixth tag, at level 11.
    const int ligneListe = int(sgml.left(liste).count('\n'));
    // Cinq agrégats sont ouverts à cet endroit (de <OFX> à <BANKTRANLIST>).
    QTest::newRow("OFX 1, balise ouverte 20 000 fois")
        << "releve.ofx" << QByteArray(sgml).insert(liste, QByteArray("<STMTTRNRS>\n").repeated(20000))
        << QStringLiteral("ligne %1 : balises imbriquées sur plus de %2 niveaux (« <STMTTRNRS> »)")
               .arg(ligneListe + kOfxProfondeurMax - 5 + 1)
               .arg(kOfxProfondeurMax);
    // All the tags are inserted on one line here, before the first <STMTTRN>. Depth must be
    // counted tag by tag, and the refusal then falls on that single line.
    const QByteArray xml = petitOfx(true);
    QTest::newRow("OFX 2, balise ouverte 20 000 fois sur une ligne")
        << "releve.ofx" << QByteArray(xml).insert(xml.indexOf("<STMTTRN>"), QByteArray("<STMTTRNRS>").repeated(20000))
        << QStringLiteral("ligne %1 : balises imbriquées").arg(int(xml.left(xml.indexOf("<STMTTRN>")).count('\n')) + 1);
    // A run of "<" makes no tag, so it counts as text and meets the limit kLigneMax. The inserted
    // text ends with its own line feed and is all on line ligneListe + 1.
    QTest::newRow("OFX, ligne de 1 Mo sans balise")
        << "releve.ofx" << QByteArray(sgml).insert(liste, QByteArray(1 << 20, '<') + "\n")
        << QStringLiteral("ligne %1 : plus de %2 caractères de texte sans balise").arg(ligneListe + 1).arg(kLigneMax);
    QTest::newRow("OFX qui n'en est pas un") << "releve.ofx" << QByteArray("Date;Montant\n") << "ce n'est pas un fichier OFX";
    // The file is well-formed QIF and its transaction could be read, but the section is for
    // investments: the type of section decides, not the content.
    QTest::newRow("QIF sans section bancaire") << "releve.qif" << QByteArray("!Type:Invst\nD10/ 5'20\nT1.00\n^\n")
                                               << "ce fichier QIF n'a pas de section bancaire";
    QTest::newRow("QIF à l'en-tête inconnu") << "releve.qif" << QByteArray("!Bonjour\n") << "ligne 1 : en-tête QIF inconnu";
}

void TestReleves::fichiersRefuses() {
    QFETCH(QString, nom);
    QFETCH(QByteArray, contenu);
    QFETCH(QString, message);
    QTemporaryDir d;
    QByteArray octets = contenu;
    // The row is found by the word "cyrillique" in its name, so renaming it would leave out this
    // replacement of both the bytes and the expected message.
    if (QByteArray(QTest::currentDataTag()).contains("cyrillique")) {
        // Le même texte en Windows-1251 : ni UTF-8, ni un encodage d'Europe de l'Ouest.
        octets = QByteArray("\xc4\xe0\xf2\xe0;\xce\xef\xe8\xf1\xe0\xed\xe8\xe5;\xd1\xf3\xec\xec\xe0\n05/10/2020;"
                            "\xca\xee\xf4\xe5 \xf7\xe5\xf0\xed\xfb\xe9 \xf1 \xec\xee\xeb\xee\xea\xee\xec;1,00\n");
        message = QStringLiteral("encodage du texte inconnu");
    }
    // The name comes from the table because its extension is part of the case: .csv, .ofx or .qif.
    const QString chemin = ecrire(d, nom, octets);
    try {
        const Releve r = LireReleve(chemin, Options{});
        QFAIL(qPrintable(QStringLiteral("lu : %1 lignes").arg(r.lignes.size())));
    } catch (const ErreurReleve &e) {
        // Only the beginning is compared, so the rows may leave out the end of long messages. The
        // text includes the "ligne N : " prefix when the error has a line.
        QVERIFY2(e.texte().startsWith(message), qPrintable(e.texte()));
    }
}

void TestReleves::echangeAllerRetour() {
    Releve r = LireReleve(fixture(QStringLiteral("octobre-latin1.csv")), Options{});
    r.aChoisir = QStringList{"date"};
    // Tab, line feed and backslash all have a meaning in the encoded form, which separates fields
    // with tabs and records with line feeds. They must come back unchanged, without adding a field
    // or a line.
    r.lignes[1].details = QStringLiteral("tab\tet saut\nde ligne \\ fin");
    r.lignes[2].refus = QStringLiteral("montant nul");
    CompteBanque c;
    c.id = QStringLiteral("30004 123");
    // A small negative balance, -0.0015, checks that sign and last digits survive. A CSV gives no
    // account, so this one is the only one expected after decoding.
    c.solde = -15;
    c.dateSolde = QStringLiteral("2020-10-31");
    r.comptes.push_back(c);
    const Releve lu = DecoderReponse(EncoderReleve(r));
    QCOMPARE(resume(lu), resume(r));
    QCOMPARE(lu.entete, r.entete);
    QCOMPARE(lu.exemples, r.exemples);
    QCOMPARE(lu.aChoisir, r.aChoisir);
    // The options are compared through their encoded form, which covers what the exchange carries
    // without asking for an equality operator.
    QCOMPARE(EncoderOptions(lu.options), EncoderOptions(r.options));
    QCOMPARE(lu.comptes.size(), std::size_t(1));
    QCOMPARE(lu.comptes[0].solde, c.solde);
    QCOMPARE(lu.encodage, r.encodage);
    try {
        // An error travels by the same channel as a statement: DecoderReponse does not return it
        // but throws it again, with its line number.
        DecoderReponse(EncoderErreur(ErreurReleve(QStringLiteral("pas un relevé"), 7)));
        QFAIL("erreur non rendue");
    } catch (const ErreurReleve &e) {
        QCOMPARE(e.texte(), QStringLiteral("ligne 7 : pas un relevé"));
    }
}

void TestReleves::echangeTronqueOuFaux_data() {
    QTest::addColumn<QByteArray>("reponse");
    // The rows start from a genuine answer, so each differs from an accepted one by a single
    // defect. The cuts advance by 7 bytes to limit their number and begin at 0, the empty answer.
    const QByteArray bonne = EncoderReleve(LireReleve(fixture(QStringLiteral("octobre.qif")), Options{}));
    // Toute réponse coupée avant sa fin est refusée, où que tombe la coupure.
    for (qsizetype n = 0; n < bonne.size(); n += 7) QTest::addRow("coupée à %lld", qlonglong(n)) << bonne.left(n);
    // The final line feed is part of the answer. Without it, "FIN\t5" could be the beginning of a
    // longer number.
    QTest::newRow("dernier saut de ligne manquant") << bonne.chopped(1);
    // replace works in place, so each row alters its own copy of x. If a searched text were no
    // longer in the fixture, the answer would stay valid and the row would fail, which prevents an
    // empty test.
    QByteArray x = bonne;
    QTest::newRow("date fausse") << QByteArray(x).replace("2020-10-12", "2020-13-12");
    // The letter O takes the place of a zero: a conversion that stopped at the first wrong
    // character would read -65.
    QTest::newRow("montant qui n'est pas un nombre") << QByteArray(x).replace("-650000", "-65O000");
    QTest::newRow("champ de trop") << QByteArray(x).replace("\tPRÉLÈVEMENT EDF\t", "\tPRÉLÈVEMENT EDF\t\t");
    // The end marker repeats the number of lines, five for this file, so that a missing or added
    // line is noticed.
    QTest::newRow("compte de fin faux") << QByteArray(x).replace("FIN\t5", "FIN\t4");
    QTest::newRow("étiquette inconnue") << QByteArray(x).replace("FORMAT", "FORMA");
    QTest::newRow("échappement inconnu") << QByteArray(x).replace("PRÉLÈVEMENT", "PR\\xLÈVEMENT");
    // A zero amount is allowed only on a line that has a refusal; the decoder checks this rule
    // again and does not rely on the sender.
    QTest::newRow("ligne acceptée au montant nul") << QByteArray(x).replace("-650000", "0");
    QTest::newRow("texte après la fin") << x + "LIGNE\n";
}

void TestReleves::echangeTronqueOuFaux() {
    QFETCH(QByteArray, reponse);
    // The decoder must throw here and not return the part it could read. LireReleveIsole turns
    // such an answer into an ErreurReleve for the user, as enfantArreteOuMuet checks.
    QVERIFY_THROWS_EXCEPTION(ReponseIllisible, DecoderReponse(reponse));
}

void TestReleves::enfant() {
    // Le lecteur dans l'enfant rend exactement ce que rend la lecture directe.
    for (const char *nom : {"octobre-1252.ofx", "novembre-v2.ofx", "octobre.qif", "octobre-latin1.csv"}) {
        const QString f = fixture(QLatin1String(nom));
        // Comparing with the direct reading, not with fixed lists, keeps this test to the passage
        // through the child; the content itself is checked by fichiersDeBanque.
        QCOMPARE(resume(LireReleveIsole(QStringLiteral(KESMAR_OUTIL_BASE), f, Options{})), resume(LireReleve(f, Options{})));
    }
    try {
        // An error raised for a missing file must come back as a full sentence with the path,
        // ready to be shown.
        LireReleveIsole(QStringLiteral(KESMAR_OUTIL_BASE), QStringLiteral("/nexiste/pas.csv"), Options{});
        QFAIL("lu");
    } catch (const ErreurReleve &e) {
        QCOMPARE(e.texte(), QStringLiteral("Le relevé « /nexiste/pas.csv » ne peut pas être lu : le fichier n'existe pas."));
    }
}

void TestReleves::enfantArreteOuMuet_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message");
    // The user gets the same sentence whether the reader was killed, answered badly or left with
    // an error code: the distinction would not help, and nothing was written in any of the three
    // cases.
    const QString arret = QStringLiteral("le lecteur de relevés s'est arrêté en lisant ce fichier, qui est peut-être "
                                         "endommagé ; rien n'a été écrit.");
    // In the shell, $$ is the script's own process number, so the child itself dies from the
    // signal, not one of its descendants.
    QTest::newRow("arrêté par un signal") << QByteArray("kill -SEGV $$\n") << arret;
    // The beginning is valid and the exit code is 0: only the missing end marker shows that the
    // answer is incomplete.
    QTest::newRow("réponse tronquée") << QByteArray("printf 'KESMAR-RELEVE 1\\nFORMAT\\tcsv\\tUTF-8\\n'\n") << arret;
    QTest::newRow("code de sortie non nul") << QByteArray("exit 3\n") << arret;
    // An empty script means that no tool is created. The %1 is filled in by the test, since the
    // path is known only once the temporary directory exists.
    QTest::newRow("lecteur absent") << QByteArray() << "le lecteur de relevés « %1 » n'a pas pu être lancé.";
}

void TestReleves::enfantArreteOuMuet() {
    QFETCH(QByteArray, script);
    QFETCH(QString, message);
    QTemporaryDir d;
    QString outil = d.filePath(QStringLiteral("absent"));
    if (!script.isEmpty()) {
        outil = ecrire(d, QStringLiteral("lecteur.sh"), "#!/bin/sh\n" + script);
        // A file just written is not executable; without this right the three scripts could not be
        // launched and would give the message of the absent reader.
        QFile::setPermissions(outil, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    try {
        LireReleveIsole(outil, fixture(QStringLiteral("octobre.qif")), Options{});
        QFAIL("lu");
    } catch (const ErreurReleve &e) {
        // Une seule phrase, qui nomme le fichier.
        const QString attendu = QStringLiteral("Le relevé « %1 » ne peut pas être lu : ").arg(fixture(QStringLiteral("octobre.qif"))) +
                                (message.contains(QLatin1String("%1")) ? message.arg(outil) : message);
        QCOMPARE(e.texte(), attendu);
    }
}

// No graphical application is created, so the tests run without a display. The moc file is
// included after the class because the class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestReleves)
#include "tst_releves.moc"
