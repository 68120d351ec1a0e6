// SPDX-License-Identifier: GPL-3.0-or-later
// Règles de saisie (date, montant) et conversions des nombres en texte.
#include "montants.h"
#include "regles.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kesmar;

// Test table columns are stored through Qt's meta-type system, and four tables here have a QLocale
// column.
Q_DECLARE_METATYPE(QLocale)

class TestRegles : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each data row, not just after each function. The tests change the
    // default locale of the whole process, so without the reset a French row would leak into the
    // next one. texteMontantSigne sets no locale itself and therefore runs under C.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void dateValide_data();
    void dateValide();
    void lireMontant_data();
    void lireMontant();
    void dateDuJour();
    void texteNombre_data();
    void texteNombre();
    void montantSaisieRelu_data();
    void montantSaisieRelu();
    void monnaie_data();
    void monnaie();
    void monnaieHorsPlage_data();
    void monnaieHorsPlage();
    void texteMontant_data();
    void texteMontant();
    void texteMontantDouble_data();
    void texteMontantDouble();
    void texteMontantSigne_data();
    void texteMontantSigne();
    void texteDixMilliemes_data();
    void texteDixMilliemes();
    void utf8Valide_data();
    void utf8Valide();
};

// The rows marked true are ten characters long, ASCII digits and two hyphens, and name a day that
// exists. The refused rows break one of these conditions: the length, the separators, the digits
// or the calendar.
void TestRegles::dateValide_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("valide");
    QTest::newRow("date") << "2009-05-11" << true;
    QTest::newRow("29 février bissextile") << "2008-02-29" << true;
    QTest::newRow("an 2000 bissextile") << "2000-02-29" << true;
    QTest::newRow("premier jour") << "0001-01-01" << true;
    QTest::newRow("dernier jour") << "9999-12-31" << true;
    QTest::newRow("29 février non bissextile") << "2009-02-29" << false;
    // A century is a leap year only when 400 divides it: 2000 passes, 1900 does not, although 4
    // divides both.
    QTest::newRow("1900 non bissextile") << "1900-02-29" << false;
    QTest::newRow("31 avril") << "2009-04-31" << false;
    QTest::newRow("mois 13, jour 45") << "2009-13-45" << false;
    QTest::newRow("mois 00") << "2009-00-10" << false;
    QTest::newRow("jour 00") << "2009-05-00" << false;
    QTest::newRow("année 0000") << "0000-05-11" << false;
    QTest::newRow("9 caractères") << "2009-5-11" << false;
    QTest::newRow("11 caractères") << "2009-05-110" << false;
    QTest::newRow("barres") << "2009/05/11" << false;
    QTest::newRow("jour d'abord") << "11-05-2009" << false;
    QTest::newRow("vide") << "" << false;
    // From here on the texts are ten characters long with hyphens at the right places, so a check
    // on length and separators lets them through. A lenient number parser could take "-200",
    // "1e10", " 209" or "+5" as a number; the digits have to be checked one by one.
    QTest::newRow("année négative") << "-200-05-11" << false;
    QTest::newRow("exposant") << "1e10-05-11" << false;
    QTest::newRow("blancs") << " 209-05-11" << false;
    QTest::newRow("signe dans le mois") << "2009-+5-11" << false;
    // These are digits for Unicode but not for ASCII. The text counts ten QChars yet takes 14
    // bytes in UTF-8, and the full-width row below takes 18, so the text and the byte versions of
    // the rule meet different lengths and must still agree.
    QTest::newRow("chiffres arabes-indiens") << QString::fromUtf8("٢٠٠٩-05-11") << false;
    QTest::newRow("chiffres pleine largeur") << QString::fromUtf8("２００９-05-11") << false;
}

void TestRegles::dateValide() {
    QFETCH(QString, texte);
    QFETCH(bool, valide);
    QCOMPARE(DateValide(texte), valide);
    // Lue en octets dans le fichier (graphiques) : la même règle.
    const QByteArray octets = texte.toUtf8();
    // The view borrows the bytes of octets, which must outlive the call. Passing the size keeps
    // the reading from relying on a final zero.
    const std::optional<QDate> jour = JourValide(std::string_view(octets.constData(), static_cast<std::size_t>(octets.size())));
    QCOMPARE(jour.has_value(), valide);
    // Writing the day back must give the same text, which would catch a month and a day exchanged,
    // something has_value() alone cannot see.
    if (jour) QCOMPARE(jour->toString(Qt::ISODate), texte);
}

// In French the comma is the decimal sign and a point is taken for it, but only one sign may
// appear. In C the tolerance does not run the other way: a comma is refused. Group separators,
// exponents, "nan" and "inf" are refused as well.
void TestRegles::lireMontant_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("valide");
    QTest::addColumn<double>("montant");
    const QLocale fr(QLocale::French, QLocale::France);
    const QLocale c = QLocale::c();
    QTest::newRow("fr virgule") << fr << "12,50" << true << 12.5;
    QTest::newRow("fr point remplacé") << fr << "12.50" << true << 12.5;
    QTest::newRow("fr négatif") << fr << "-3" << true << -3.0;
    QTest::newRow("fr plus") << fr << "+7" << true << 7.0;
    QTest::newRow("fr blancs autour") << fr << " 4,25 " << true << 4.25;
    QTest::newRow("fr sans partie entière") << fr << ",5" << true << 0.5;
    QTest::newRow("fr zéro") << fr << "0,00" << true << 0.0;
    QTest::newRow("fr lettres") << fr << "abc" << false << 0.0;
    QTest::newRow("fr vide") << fr << "" << false << 0.0;
    QTest::newRow("fr deux virgules") << fr << "1,2,3" << false << 0.0;
    // U+202F is the narrow space used to group thousands in French. It is refused rather than
    // skipped, so text meant for reading back must be written without groups.
    QTest::newRow("fr séparateur de milliers") << fr << QString::fromUtf8("1\u202f234,5") << false << 0.0;
    // Treating the point as a comma here would leave two decimal signs; the expected answer is a
    // refusal, not a guess at 1234.5.
    QTest::newRow("fr point et virgule") << fr << "1.234,5" << false << 0.0;
    QTest::newRow("fr exposant") << fr << "1e5" << false << 0.0;
    QTest::newRow("fr nan") << fr << "nan" << false << 0.0;
    QTest::newRow("fr inf") << fr << "inf" << false << 0.0;
    QTest::newRow("fr signe seul") << fr << "-" << false << 0.0;
    // Four hundred nines are all digits, but the value exceeds the largest double, about 1.8e308.
    // Overflow has to count as a failure instead of giving infinity.
    QTest::newRow("fr dépassement") << fr << QString(400, u'9') << false << 0.0;
    QTest::newRow("fr dollar") << fr << "12$" << false << 0.0;
    QTest::newRow("c point") << c << "12.50" << true << 12.5;
    QTest::newRow("c virgule refusée") << c << "12,50" << false << 0.0;
    QTest::newRow("c groupes refusés") << c << "1,234.5" << false << 0.0;
    QTest::newRow("c négatif") << c << "-0.25" << true << -0.25;
}

void TestRegles::lireMontant() {
    QFETCH(QLocale, locale);
    QFETCH(QString, texte);
    QFETCH(bool, valide);
    QFETCH(double, montant);
    QLocale::setDefault(locale);
    // No row expects -999, so finding it intact after a refusal proves that the output argument
    // was not touched. Starting from 0 would hide a stray write of 0.
    double lu = -999;
    QCOMPARE(LireMontant(texte, lu), valide);
    if (valide) QCOMPARE(lu, montant);
    else QCOMPARE(lu, -999.0);  // rien d'écrit en cas d'échec
}

void TestRegles::dateDuJour() {
    QCOMPARE(DateDuJour(QDate(2009, 5, 11)), QStringLiteral("2009-05-11"));
    QCOMPARE(DateDuJour(QDate(2010, 1, 1)), QStringLiteral("2010-01-01"));
    // Without an argument the result depends on the day of the run, so only its form can be
    // checked; the two fixed days above check the content, zero padding included.
    QVERIFY(DateValide(DateDuJour()));
}

void TestRegles::texteNombre_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("texte");
    const QLocale fr(QLocale::French, QLocale::France);
    QTest::newRow("fr 12.5") << fr << 12.5 << "12,5";
    // In doubles this sum is 0.30000000000000004. The expected "0,3" means that the last, noisy
    // digits are rounded away instead of writing the shortest text that gives back the same
    // double.
    QTest::newRow("fr 0.1+0.2") << fr << 0.1 + 0.2 << "0,3";
    QTest::newRow("fr sans milliers") << fr << 1234.56 << "1234,56";
    QTest::newRow("fr grand") << fr << 123456789.25 << "123456789,25";
    QTest::newRow("fr négatif") << fr << -45.0 << "-45";
    // Negative zero equals zero but carries a sign bit, which a plain conversion could print as
    // "-0".
    QTest::newRow("fr zéro négatif") << fr << -0.0 << "0";
    QTest::newRow("fr six décimales") << fr << 1.234567 << "1,234567";
    // Rounding must clean the tail and still keep five real decimals: 4074.8912499999997 becomes
    // 4074,89125, not 4074,89.
    QTest::newRow("fr somme du fixture") << fr << 4074.8912499999997 << "4074,89125";
    QTest::newRow("c 12.5") << QLocale::c() << 12.5 << "12.5";
    QTest::newRow("c 0.1+0.2") << QLocale::c() << 0.1 + 0.2 << "0.3";
    QTest::newRow("c 1234.56") << QLocale::c() << 1234.56 << "1234.56";
}

void TestRegles::texteNombre() {
    QFETCH(QLocale, locale);
    QFETCH(double, valeur);
    QFETCH(QString, texte);
    QLocale::setDefault(locale);
    QCOMPARE(TexteNombre(valeur), texte);
}

// An empty expected text means that the written form is not compared, because plain notation runs
// to hundreds of digits there; such a row checks only that the value can be read again. Where text
// is given it has no exponent, since LireMontant refuses one.
void TestRegles::montantSaisieRelu_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("texte");
    const QLocale fr(QLocale::French, QLocale::France);
    QTest::newRow("ordinaire") << fr << 12.5 << "12,5";
    QTest::newRow("1e15") << fr << 1e15 << "1000000000000000";
    QTest::newRow("grand négatif") << fr << -2.5e20 << "-250000000000000000000";
    QTest::newRow("petit") << fr << 1.5e-5 << "0,000015";
    QTest::newRow("petit, C") << QLocale::c() << 1.5e-5 << "0.000015";
    QTest::newRow("tout petit") << fr << 1e-300 << QString();  // seulement relu
    QTest::newRow("plus grand double") << QLocale::c() << 1.7976931348623157e308 << QString();
}

// Ce que le dialogue de modification met dans le champ du montant, OK doit pouvoir le relire.
void TestRegles::montantSaisieRelu() {
    QFETCH(QLocale, locale);
    QFETCH(double, valeur);
    QFETCH(QString, texte);
    QLocale::setDefault(locale);
    const QString t = TexteMontantSaisie(valeur);
    // Skipped for the rows with an empty text; the two checks below still apply to them.
    if (!texte.isEmpty()) QCOMPARE(t, texte);
    double relu = 0;
    QVERIFY2(LireMontant(t, relu), qPrintable(t));
    // QCOMPARE on doubles is approximate, to about one part in 10^12, so this proves that the
    // amount survives, not that it is identical to the last bit.
    QCOMPARE(relu, valeur);
}

void TestRegles::monnaie_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("valeur");
    QTest::addColumn<qint64>("dixMilliemes");
    QTest::addColumn<QString>("texte");
    const QLocale fr(QLocale::French, QLocale::France);
    // Ties go to the even neighbour: 0.03125 is 312.5 ten-thousandths and gives 312, while 313.5
    // in the next row gives 314. Rounding halves up would give 313 here.
    QTest::newRow("égalité vers le pair (bas)") << fr << 0.03125 << qint64(312) << "0,0312";
    QTest::newRow("égalité vers le pair (haut)") << fr << 0.03135 << qint64(314) << "0,0314";
    QTest::newRow("45.03125") << fr << 45.03125 << qint64(450312) << "45,0312";
    // The difference is about 5.6e-17, or 5.6e-13 ten-thousandths, which rounds to 0 and must
    // print as a plain "0".
    QTest::newRow("reste presque nul") << fr << 0.30000000000000004 - 0.3 << qint64(0) << "0";
    QTest::newRow("six décimales arrondies") << fr << 1.234567 << qint64(12346) << "1,2346";
    QTest::newRow("entier") << fr << 2821.96 << qint64(28219600) << "2821,96";
    QTest::newRow("négatif") << fr << -12.5 << qint64(-125000) << "-12,5";
    // The count 1234567890123457 is still below 2^53, about 9.007e15, the range where a double
    // holds integers exactly, so four decimals can be asked of a value this large.
    QTest::newRow("quatre décimales entières") << fr << 123456789012.3457 << qint64(1234567890123457) << "123456789012,3457";
    QTest::newRow("c") << QLocale::c() << 12.5 << qint64(125000) << "12.5";
}

void TestRegles::monnaie() {
    QFETCH(QLocale, locale);
    QFETCH(double, valeur);
    QFETCH(qint64, dixMilliemes);
    QFETCH(QString, texte);
    QLocale::setDefault(locale);
    const Monnaie m = VersMonnaie(valeur);
    // Checked first, because dixMilliemes is an amount only when the conversion succeeded.
    QVERIFY(m.valide);
    QCOMPARE(m.dixMilliemes, dixMilliemes);
    QCOMPARE(TexteMonnaie(m), texte);
}

void TestRegles::monnaieHorsPlage_data() {
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("texte");
    QTest::newRow("trop grand") << 1e300 << "1e+300";
    // A 64-bit count of ten-thousandths stops near 9.22e14 units. -1e16 would need -1e20
    // ten-thousandths, so the conversion must report it as invalid instead of wrapping round.
    QTest::newRow("trop petit") << -1e16 << "-1e+16";
    QTest::newRow("infini") << std::numeric_limits<double>::infinity() << "inf";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
}

void TestRegles::monnaieHorsPlage() {
    QFETCH(double, valeur);
    QFETCH(QString, texte);
    QLocale::setDefault(QLocale::c());
    const Monnaie m = VersMonnaie(valeur);
    QVERIFY(!m.valide);
    // The integer cannot hold these values, yet the text still shows the original number, so the
    // result has to keep it beside the flag.
    QCOMPARE(TexteMonnaie(m), texte);
    // La valeur la plus négative du type s'écrit sans débordement.
    Monnaie extreme;
    // The positive counterpart of this minimum does not fit in 64 bits, so simply changing the
    // sign before extracting the digits would overflow.
    extreme.dixMilliemes = std::numeric_limits<std::int64_t>::min();
    QCOMPARE(TexteMonnaie(extreme), QStringLiteral("-922337203685477.5808"));
}

// Les milliers : espace fine insécable ; avant « $ » : espace insécable.
QString montant(QString s) { return s.replace(u'_', QChar(0x202F)).replace(u'~', QChar(0x00A0)); }

// Input is a count of ten-thousandths: 12345000 is 1234.50. The texts have exactly two decimals,
// groups of three digits and a final dollar sign, in the French manner whatever the default
// locale.
void TestRegles::texteMontant_data() {
    QTest::addColumn<qint64>("dixMilliemes");
    QTest::addColumn<QString>("locale");  // la locale par défaut n'y change rien
    QTest::addColumn<QString>("texte");
    QTest::newRow("zéro") << qint64(0) << "fr" << montant("0,00~$");
    QTest::newRow("centimes") << qint64(12345000) << "fr" << montant("1_234,50~$");
    QTest::newRow("sans centimes") << qint64(580000) << "fr" << montant("58,00~$");
    QTest::newRow("négatif") << qint64(-12505000) << "fr" << montant("-1_250,50~$");
    QTest::newRow("milliers") << qint64(11513200) << "fr" << montant("1_151,32~$");
    QTest::newRow("sous mille") << qint64(9999900) << "fr" << montant("999,99~$");
    QTest::newRow("millions") << qint64(615239300000) << "fr" << montant("61_523_930,00~$");
    QTest::newRow("locale C") << qint64(615239300) << "C" << montant("61_523,93~$");
    QTest::newRow("locale anglaise") << qint64(-12505000) << "en" << montant("-1_250,50~$");
    // Les dix-millièmes vont au centime à égalité vers le pair, comme les sommes.
    QTest::newRow("quatre décimales") << qint64(12345) << "fr" << montant("1,23~$");
    QTest::newRow("trois décimales, vers le haut") << qint64(12360) << "fr" << montant("1,24~$");
    // 1250 is 12.5 cents and goes to the even 12; 1350 is 13.5 cents and goes to 14. Two rows
    // further on, 1251 is past the half and goes up to 13.
    QTest::newRow("égalité vers le pair, bas") << qint64(1250) << "fr" << montant("0,12~$");
    QTest::newRow("égalité vers le pair, haut") << qint64(1350) << "fr" << montant("0,14~$");
    QTest::newRow("égalité négative") << qint64(-1250) << "fr" << montant("-0,12~$");
    QTest::newRow("au-dessus de l'égalité") << qint64(1251) << "fr" << montant("0,13~$");
    // 9999999950 is 99999999.5 cents. The even neighbour is 100000000, so the carry runs through
    // the whole number and adds a digit and a group: rounding has to come before grouping.
    QTest::newRow("retenue jusqu'aux milliers") << qint64(9999999950) << "fr" << montant("1_000_000,00~$");
    // -5 is a twentieth of a cent. Once rounded to zero the minus sign must go too, so the sign
    // depends on the rounded amount.
    QTest::newRow("négatif arrondi à zéro") << qint64(-5) << "fr" << montant("0,00~$");
    QTest::newRow("le plus grand") << std::numeric_limits<qint64>::max() << "fr"
                                   << montant("922_337_203_685_477,58~$");
    QTest::newRow("le plus petit") << std::numeric_limits<qint64>::min() << "fr"
                                   << montant("-922_337_203_685_477,58~$");
}

void TestRegles::texteMontant() {
    QFETCH(qint64, dixMilliemes);
    QFETCH(QString, locale);
    QFETCH(QString, texte);
    QLocale::setDefault(QLocale(locale));
    // qint64 and std::int64_t can be distinct types of the same width. The cast names the integer
    // form exactly, since TexteMontant also takes a double, which would be read as units and not
    // as ten-thousandths.
    QCOMPARE(TexteMontant(std::int64_t(dixMilliemes)), texte);
}

void TestRegles::texteMontantDouble_data() {
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("texte");
    QTest::newRow("entier") << 1250.0 << montant("1_250,00~$");
    QTest::newRow("décimales du fichier") << 58.2 << montant("58,20~$");
    QTest::newRow("somme de doubles") << (0.1 + 0.2) << montant("0,30~$");
    QTest::newRow("négatif") << -1250.5 << montant("-1_250,50~$");
    // 0,125 est exact en double : une vraie égalité, gardée jusqu'au centime.
    QTest::newRow("égalité exacte") << 0.125 << montant("0,12~$");
    // Rounding happens twice: 0.03125 becomes 312 ten-thousandths, then 3.12 cents, then 0,03.
    QTest::newRow("égalité au dix-millième") << 0.03125 << montant("0,03~$");
    // Too large for a count of ten-thousandths, so the number appears in exponent form and still
    // ends with the no-break space and the dollar sign.
    QTest::newRow("hors plage") << 1e300 << QStringLiteral("1E+300") + QChar(0x00A0) + u'$';
}

void TestRegles::texteMontantSigne_data() {
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("texte");
    QTest::newRow("dépôt") << 45.0 << montant("+45,00~$");
    QTest::newRow("retrait") << -850.5 << montant("-850,50~$");
    QTest::newRow("zéro sans signe") << 0.0 << montant("0,00~$");
    // 0.004 is 0.4 cent and rounds to zero, so no plus sign is shown: the sign is chosen after
    // rounding, as for the minus.
    QTest::newRow("arrondi à zéro") << 0.004 << montant("0,00~$");
    QTest::newRow("milliers") << 2500.0 << montant("+2_500,00~$");
}

void TestRegles::texteMontantSigne() {
    QFETCH(double, valeur);
    QFETCH(QString, texte);
    // The second argument asks for a plus sign on positive amounts; left out, as in
    // texteMontantDouble, 1250 has none.
    QCOMPARE(TexteMontant(valeur, true), texte);
}

void TestRegles::texteMontantDouble() {
    QFETCH(double, valeur);
    QFETCH(QString, texte);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QCOMPARE(TexteMontant(valeur), texte);
}

// Le seul endroit qui écrit les chiffres d'un nombre de dix-millièmes : le panneau (aucune
// décimale de trop), les soldes (au moins deux) et l'outil (point décimal) s'en servent.
void TestRegles::texteDixMilliemes_data() {
    // decimalesMin is a floor, not a fixed width: -124000 with a floor of 2 gives -12,40, while
    // 1250 keeps its third decimal and gives 0.125. Nothing is rounded to cents here, so -1 stays
    // visible as -0,0001.
    QTest::addColumn<qint64>("dix");
    QTest::addColumn<bool>("francais");
    QTest::addColumn<int>("decimalesMin");
    QTest::addColumn<QString>("texte");
    QTest::newRow("entier") << qint64(20000) << true << 0 << QStringLiteral("2");
    QTest::newRow("entier, deux décimales") << qint64(20000) << true << 2 << QStringLiteral("2,00");
    QTest::newRow("zéro, deux décimales") << qint64(0) << false << 2 << QStringLiteral("0.00");
    QTest::newRow("centimes") << qint64(-5590300) << true << 0 << QStringLiteral("-559,03");
    QTest::newRow("dixième gardé à deux") << qint64(-124000) << true << 2 << QStringLiteral("-12,40");
    QTest::newRow("quatre décimales") << qint64(1250) << false << 2 << QStringLiteral("0.125");
    QTest::newRow("dix-millième") << qint64(-1) << true << 0 << QStringLiteral("-0,0001");
    QTest::newRow("plus petit entier") << std::numeric_limits<qint64>::min() << false << 0
                                       << QStringLiteral("-922337203685477.5808");
    QTest::newRow("plus grand entier") << std::numeric_limits<qint64>::max() << true << 2
                                       << QStringLiteral("922337203685477,5807");
}

void TestRegles::texteDixMilliemes() {
    QFETCH(qint64, dix);
    QFETCH(bool, francais);
    QFETCH(int, decimalesMin);
    QFETCH(QString, texte);
    const QLocale loc = francais ? QLocale(QLocale::French, QLocale::France) : QLocale::c();
    QCOMPARE(TexteDixMilliemes(dix, loc, decimalesMin), texte);
    // With no minimum, the text must match TexteMonnaie. That function takes no locale argument,
    // so the default one is set to the locale passed explicitly above.
    if (decimalesMin == 0) {
        QLocale::setDefault(loc);
        Monnaie m;
        m.dixMilliemes = dix;
        QCOMPARE(TexteMonnaie(m), texte);
    }
}

// La même règle sert à l'export (champ par champ) et à l'enfant de lecture (texte entier).
void TestRegles::utf8Valide_data() {
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<bool>("valide");
    QTest::newRow("vide") << QByteArray() << true;
    QTest::newRow("ASCII plus long qu'un mot") << QByteArray("Épicerie du coin, rue 12") << true;
    QTest::newRow("accents et euro") << QByteArray("d\xc3\xa9p\xc3\xb4t \xe2\x82\xac") << true;
    QTest::newRow("quatre octets") << QByteArray("\xf0\x9f\x92\xb6") << true;
    // C0 AF spells "/" in two bytes where one is enough; UTF-8 requires the shortest form, so this
    // is invalid.
    QTest::newRow("forme trop longue") << QByteArray("\xc0\xaf") << false;
    // These bytes decode to U+D800, half of a surrogate pair, which UTF-8 may not encode. The next
    // row decodes to U+110000, just past the last code point.
    QTest::newRow("moitié de paire UTF-16") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("au-delà de U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    // C3 announces one more byte, but the size stops there. The check must refuse the text without
    // reading past the end. The eight letters in front also exercise any path that skips ASCII in
    // blocks.
    QTest::newRow("suite coupée en fin") << QByteArray("abcdefgh\xc3") << false;
    QTest::newRow("octet de suite seul après huit ASCII") << QByteArray("abcdefgh\x80") << false;
    QTest::newRow("latin-1") << QByteArray("caf\xe9") << false;
}

void TestRegles::utf8Valide() {
    QFETCH(QByteArray, octets);
    QFETCH(bool, valide);
    QCOMPARE(Utf8Valide(reinterpret_cast<const unsigned char *>(octets.constData()), std::size_t(octets.size())), valide);
}

QTEST_GUILESS_MAIN(TestRegles)
#include "tst_regles.moc"
