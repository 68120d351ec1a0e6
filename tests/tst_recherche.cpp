// SPDX-License-Identifier: GPL-3.0-or-later
// Recherche dans tout le fichier : la règle des mots (casse, accents, ordre, morceau de mot,
// ponctuation tapée, début de mot pour un mot court),
// les montants, les dates, les comptes et catégories disparus ; les mêmes lignes avec l'index
// FTS5 et sans lui ; l'index suit les écritures de n'importe quel programme.
#include "aide_tests.h"
#include "recherche.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>


using namespace kesmar;
using namespace kesmar::test;

namespace {

// Les lignes du fichier d'essai, désignées par une lettre (clé 1 = a, 2 = b…).
struct Ligne {
    const char *date;     // nullptr : Null
    const char *details;  // nullptr : Null
    const char *type;
    // The amount carries no sign: the sign comes from the type when a total is made. Rows a, b and
    // f are withdrawals of 120.5, 250 and 250, and they add up to -620.5, written -6205000 in
    // ten-thousandths.
    double montant;
    int compte;
    int categorie;  // 0 : Null
};

// The position in this table is the key in the database, and the expected letters, totals and
// WHERE clauses below are written against it. Inserting or moving a row shifts all of them; a new
// row can only go at the end, and the totals and letters of the searches it matches must then
// follow.
const Ligne kLignes[] = {
    {"2009-05-11", "Plombier Dupont", "Retrait", 120.5, 1, 1},                     // a
    {"2015-03-02", "PLOMBIER — réparation du chauffe-eau", "Retrait", 250, 1, 1},  // b
    {"2019-07-01", "Pharmacie Jean Coutu", "Retrait", 23.45, 2, 2},                // c
    {"2021-01-15", "Électricité Hydro", "Retrait", 100, 1, 0},                     // d
    {"2022-02-02", "Dépôt du salaire", "Dépôt", 2500, 9, 2},                       // e : compte disparu
    {nullptr, "plombier sans date", "Retrait", 250, 1, 1},                         // f
    {"2018-04-04", nullptr, "Dépôt", 250, 2, 0},                                   // g
    {"2009-13-45", "Loyer électricité", "Retrait", 99.99, 2, 1},                   // h : date fausse
    {"2020-06-30", "Loyer de juin", "Retrait", 800, 1, 3},                         // i : catégorie disparue
    {"2020-06-30", "Loyer de juillet", "Retrait", 800, 1, 2},                      // j : même date que i
};

// Expects a table with no transactions yet: the keys are not bound, so SQLite hands out 1, 2, 3…
// in insertion order, and that is what makes row a key 1. Only accounts 1 and 2 and categories 1
// and 2 are created, which leaves account 9 of row e and category 3 of row i without an owner.
void remplir(const FichierTest &f) {
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.categorie(1, QStringLiteral("Maison"));
    f.categorie(2, QStringLiteral("Santé"));
    Base b(f.chemin());
    for (const Ligne &l : kLignes) {
        Instruction i(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                        "MontantTransaction, idCompte, idCategorie) VALUES (?, ?, ?, ?, ?, ?)"));
        if (l.date) i.bind(1, QString::fromUtf8(l.date));
        else i.bindNull(1);
        if (l.details) i.bind(2, QString::fromUtf8(l.details));
        else i.bindNull(2);
        i.bind(3, QString::fromUtf8(l.type));
        i.bind(4, l.montant);
        i.bind(5, l.compte);
        // Zero stands for Null only in this table of test rows; what is stored is a real Null, so
        // a search for "no category" meets the same value another program would write.
        if (l.categorie) i.bind(6, l.categorie);
        else i.bindNull(6);
        i.executer();
    }
}

// Turns keys into letters in the order of the result, so one comparison checks both the set of
// rows and their order. Key 1 gives a and key 11 gives k; past 26 the character is no longer a
// letter, so tests with larger keys compare another way.
QString lettres(const ResultatRecherche &r) {
    QString s;
    for (const LigneRecherche &l : r.lignes) s += QChar(u'a' + l.indexTransaction - 1);
    return s;
}

// La recherche sur une connexion comme celle du programme.
ResultatRecherche chercher(const QString &chemin, const CriteresRecherche &c) {
    // Each call opens its own connection and closes it on return, so a search sees only what
    // earlier steps have committed to the file. An opening failure throws instead of giving an
    // empty result, which a test expecting no rows would take for a success.
    ModBD bd(chemin);
    if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
    return Rechercher(bd.base(), c);
}

// Works through a plain Base, without the program's ModBD, and the connection is closed before the
// caller searches or copies the file.
void sansIndex(const QString &chemin) {
    Base b(chemin);
    SupprimerIndexRecherche(b);
}

EtatIndex etat(const QString &chemin) {
    Base b(chemin);
    return EtatIndexRecherche(b);
}

// Zero is the value the tests expect whenever the index and the Transactions table agree; a missed
// insertion makes it positive.
std::int64_t ecarts(const QString &chemin) {
    Base b(chemin);
    return EcartsIndexRecherche(b);
}

// Les clés trouvées dans l'ordre montré, le nombre et la somme : de quoi comparer deux recherches.
QString empreinte(const ResultatRecherche &r) {
    QStringList cles;
    for (const LigneRecherche &l : r.lignes) cles << QString::number(l.indexTransaction);
    // When the sum is out of range the text replaces the number, so two overflowing searches
    // compare equal whatever total holds. For "plombier" on the basic rows the result is "2,1,6 |
    // 3 | -6205000".
    return cles.join(u',') + QStringLiteral(" | %1 | %2").arg(r.nombre).arg(r.totalValide ? QString::number(r.total) : QStringLiteral("hors limites"));
}

// La même recherche par l'index (toutes les lignes lues) et par un balayage d'une copie du
// fichier sans index.
QPair<QString, QString> parIndexEtParBalayage(const QString &chemin, const CriteresRecherche &c) {
    // Filled inside the block below so that it outlives the connection, which has to be closed
    // before the file is copied.
    QString avec;
    {
        ModBD bd(chemin);
        if (!bd.OuvrirBase()) throw std::runtime_error(bd.derniereErreur.toStdString());
        // The limit of 0 asks for every row at once; with a shorter first screen the keys could
        // not be compared with those of the scan.
        const ResultatRecherche r = Rechercher(bd.base(), c, 0);
        // Without this check a search that quietly fell back to scanning would be compared with
        // another scan, and the test would pass without having exercised the index.
        if (!r.parIndex) throw std::runtime_error("l'index n'a pas servi");
        avec = empreinte(r);
    }
    // Only the main database file is copied. In WAL mode, pages still waiting in the side file
    // would be missing from the copy, hence the connection closed just above.
    const QString copie = chemin + QStringLiteral(".sans-index");
    // QFile::copy refuses to overwrite, so a copy left behind by an earlier call that threw has to
    // go first.
    QFile::remove(copie);
    if (!QFile::copy(chemin, copie)) throw std::runtime_error("copie impossible");
    // The index is removed from the copy alone; the caller's file keeps its own and can be
    // searched again.
    sansIndex(copie);
    const ResultatRecherche sans = chercher(copie, c);
    QFile::remove(copie);
    return {avec, empreinte(sans)};
}

// Un index que la recherche ne prend pas (Incomplet) : le balayage trouve les lignes ; refait,
// il est à jour et c'est lui qui les trouve.
void refaitPuisCherche(const QString &chemin, const QString &mots, const QString &attendu) {
    // A failed QCOMPARE or QVERIFY in a helper returns from the helper only, not from the test
    // that called it. Both callers therefore make this call their last statement.
    QCOMPARE(etat(chemin), EtatIndex::Incomplet);
    const ResultatRecherche r = chercher(chemin, {mots, {}, {}, {}, {}, {}});
    QVERIFY(!r.parIndex);
    QCOMPARE(lettres(r), attendu);
    {
        // The block closes the writing connection before the state is read again, so the checks
        // that follow look at what really reached the file.
        Base b(chemin);
        QVERIFY(CreerIndexRecherche(b));
    }
    QCOMPARE(etat(chemin), EtatIndex::Pret);
    QCOMPARE(ecarts(chemin), 0);
    const ResultatRecherche refait = chercher(chemin, {mots, {}, {}, {}, {}, {}});
    QVERIFY(refait.parIndex);
    QCOMPARE(lettres(refait), attendu);
}

// Le fichier d'essai et une ligne par année de 1990 à 2029 ; des montants que la table des clés ne tient pas (trop grands, pas
// un nombre : la fonction du programme les lit) et dont la somme dépasse 64 bits.
void remplirSurDesAnnees(const FichierTest &f) {
    // The basic rows come first so that they keep keys 1 to 10. The forty yearly rows then take 11
    // to 50 and the six special amounts 51 to 56, beyond the alphabet, so results on this file are
    // compared by key number.
    remplir(f);
    // The remainders of the year spread words, types, amounts, accounts and categories without any
    // randomness. For 1991: month 1991 % 12 + 1 = 12, "Loyer du mois", "Retrait", 700 + 3 * 50 =
    // 850, account 2, category Null.
    QStringList lignes;
    for (int annee = 1990; annee < 2030; ++annee)
        lignes << QStringLiteral("('%1-%2-15', '%3', '%4', %5, %6, %7)")
                      .arg(annee)
                      .arg(annee % 12 + 1, 2, 10, QLatin1Char('0'))
                      .arg(annee % 3 ? QStringLiteral("Loyer du mois") : QStringLiteral("Plombier de garde"))
                      .arg(annee % 4 ? QStringLiteral("Retrait") : QStringLiteral("Dépôt"))
                      .arg(annee % 5 ? QString::number(700 + annee % 7 * 50) : QStringLiteral("123.45"))
                      .arg(annee % 2 + 1)
                      .arg(annee % 3 ? QStringLiteral("NULL") : QString::number(annee % 2 + 1));
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte, idCategorie) VALUES ") +
          lignes.join(QStringLiteral(", ")));
    // Each 4e14 is 4e18 ten-thousandths. Two of them still fit in a signed 64-bit integer, whose
    // limit is about 9.22e18, but three make 1.2e19; all are deposits, so the signs cannot cancel.
    // The last amount is 2^52 + 1 ten-thousandths, just past the largest tie case tested in
    // montantsArrondis_data.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) VALUES ('1995-01-01', 'Note géante', 'Dépôt', 4e14, 1), "
                         "('2005-01-01', 'Note géante', 'Dépôt', 4e14, 1), ('2015-01-01', 'Note géante', 'Dépôt', "
                         "4e14, 1), ('2016-01-01', 'Note énorme', 'Retrait', 1e300, 1), ('2017-01-01', 'Note "
                         "bizarre', 'Retrait', 'douze', 2), ('2018-01-01', 'Note petite', 'Dépôt', 450359962737.0497, 2)"));
}

// Sorted so that two snapshots can be compared directly. It holds types and names only: a table or
// trigger added or removed shows up, a changed definition or changed rows do not.
QStringList schema(const QString &chemin) {
    Base b(chemin);
    Instruction i(b, QStringLiteral("SELECT type || ' ' || name FROM sqlite_master ORDER BY 1"));
    QStringList s;
    while (i.step()) s << i.texte(0);
    return s;
}

}  // namespace

// Needed for std::optional<int> to travel as a column of test data through addColumn, newRow and
// QFETCH.
Q_DECLARE_METATYPE(std::optional<int>)

class TestRecherche : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::Canada)); }
    void correspondance_data();
    void correspondance();
    void auFilDeLEau_data();
    void auFilDeLEau();
    void sousChaines_data();
    void sousChaines();
    void textesDesLignes();
    void saisiesRefusees_data();
    void saisiesRefusees();
    void intervalles_data();
    void intervalles();
    void suitLesEcritures();
    void sansIndexRienNEstEcrit();
    void creationAnnuleeOuImpossible();
    void indexIncompletRefait();
    void datesAtypiques_data();
    void datesAtypiques();
    void suiteParMorceaux_data();
    void suiteParMorceaux();
    void ecrituresDesAutres_data();
    void ecrituresDesAutres();
    void ancienneFormeRefaite();
    void montantsArrondis_data();
    void montantsArrondis();
    void nombreEtSommeCommeUnBalayage_data();
    void nombreEtSommeCommeUnBalayage();
    void etatDuFichierOuvert_data();
    void etatDuFichierOuvert();
    void indexAbimeAvantLeNombre();
};

void TestRecherche::correspondance_data() {
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("du");
    QTest::addColumn<QString>("au");
    QTest::addColumn<std::optional<int>>("compte");
    QTest::addColumn<std::optional<int>>("categorie");
    QTest::addColumn<QString>("attendu");     // lettres, dans l'ordre montré
    QTest::addColumn<qlonglong>("total");     // dix-millièmes

    const std::optional<int> tous;
    // La casse et les accents ne comptent pas ; la ligne sans date vient à la fin.
    QTest::newRow("plombier") << "plombier" << "" << "" << "" << tous << tous << "baf" << -6205000LL;
    QTest::newRow("PLOMBIER") << "PLOMBIER" << "" << "" << "" << tous << tous << "baf" << -6205000LL;
    QTest::newRow("sans accents") << "electricite" << "" << "" << "" << tous << tous << "dh" << -1999900LL;
    QTest::newRow("accents en trop") << "éléctricité" << "" << "" << "" << tous << tous << "dh" << -1999900LL;
    // Plusieurs mots, dans n'importe quel ordre, tous présents.
    QTest::newRow("deux mots") << "Électricité hydro" << "" << "" << "" << tous << tous << "d" << -1000000LL;
    QTest::newRow("ordre inverse") << "HYDRO électricité" << "" << "" << "" << tous << tous << "d" << -1000000LL;
    QTest::newRow("un mot absent") << "plombier hydro" << "" << "" << "" << tous << tous << "" << 0LL;
    // Un mot de trois caractères ou plus est n'importe où dans un mot ; un plus court, au début
    // d'un mot seulement.
    QTest::newRow("début de mot") << "plomb" << "" << "" << "" << tous << tous << "baf" << -6205000LL;
    QTest::newRow("milieu de mot") << "ombier" << "" << "" << "" << tous << tous << "baf" << -6205000LL;
    QTest::newRow("court, début de mot") << "pl" << "" << "" << "" << tous << tous << "baf" << -6205000LL;
    QTest::newRow("court, milieu de mot") << "mb" << "" << "" << "" << tous << tous << "" << 0LL;
    QTest::newRow("trait d'union") << "eau chauffe" << "" << "" << "" << tous << tous << "b" << -2500000LL;
    QTest::newRow("ponctuation seule, un compte") << " — " << "" << "" << "" << std::optional<int>(2) << tous
                                                  << "cgh" << 2500000LL - 234500LL - 999900LL;
    // Montants : exact, intervalle, virgule décimale, point décimal.
    QTest::newRow("250 exact") << "" << "250" << "" << "" << tous << tous << "gbf" << -2500000LL;
    QTest::newRow("100 à 250") << "" << "100 à 250" << "" << "" << tous << tous << "dgbaf" << -4705000LL;
    QTest::newRow("virgule") << "" << "23,45" << "" << "" << tous << tous << "c" << -234500LL;
    QTest::newRow("point") << "" << "23.45" << "" << "" << tous << tous << "c" << -234500LL;
    QTest::newRow("intervalle à virgules") << "" << "99,99 à 120,50" << "" << "" << tous << tous << "dah" << -3204900LL;
    QTest::newRow("bornes à l'envers") << "" << "120,50 à 99,99" << "" << "" << tous << tous << "dah" << -3204900LL;
    QTest::newRow("mot et intervalle") << "plombier" << "200..300" << "" << "" << tous << tous << "bf" << -5000000LL;
    // Dates : une borne ouverte ; une date fausse ou Null n'est dans aucun intervalle.
    QTest::newRow("depuis 2019") << "" << "" << "2019-01-01" << "" << tous << tous << "edjic" << 25000000LL - 17234500LL;
    QTest::newRow("jusqu'à 2009") << "" << "" << "" << "2009-12-31" << tous << tous << "a" << -1205000LL;
    QTest::newRow("mot et dates") << "pharmacie" << "" << "2019-01-01" << "2019-12-31" << tous << tous << "c" << -234500LL;
    // Comptes et catégories, ceux qui ont disparu compris.
    QTest::newRow("compte disparu") << "" << "" << "" << "" << std::optional<int>(9) << tous << "e" << 25000000LL;
    QTest::newRow("salaire") << "salaire" << "" << "" << "" << tous << tous << "e" << 25000000LL;
    QTest::newRow("sans catégorie") << "" << "" << "" << "" << tous << std::optional<int>(0) << "dg" << 1500000LL;
    QTest::newRow("catégorie disparue") << "" << "" << "" << "" << tous << std::optional<int>(3) << "i" << -8000000LL;
    QTest::newRow("loyer, même date") << "loyer" << "" << "" << "" << tous << tous << "jih" << -16999900LL;
}

// Runs each set of criteria twice on the same file, first with the index, then after removing it,
// against the same letters and the same total.
void TestRecherche::correspondance() {
    QFETCH(QString, mots);
    QFETCH(QString, montant);
    QFETCH(QString, du);
    QFETCH(QString, au);
    QFETCH(std::optional<int>, compte);
    QFETCH(std::optional<int>, categorie);
    QFETCH(QString, attendu);
    QFETCH(qlonglong, total);

    FichierTest f;
    remplir(f);
    const CriteresRecherche c{mots, montant, du, au, compte, categorie};
    // The index must already be up to date right after filling; otherwise the first search would
    // not test what it is meant to.
    QCOMPARE(etat(f.chemin()), EtatIndex::Pret);
    const ResultatRecherche avec = chercher(f.chemin(), c);
    QVERIFY(avec.erreurSaisie.isEmpty());
    QCOMPARE(lettres(avec), attendu);
    QCOMPARE(avec.total, total);
    // This is checked for rows without words too. They must not be reported as a scan either,
    // which is why balayage is tested here and not parIndex.
    QVERIFY(!avec.balayage);  // l'index sert dès qu'il y a des mots

    // Sans l'index : le balayage donne exactement les mêmes lignes, dans le même ordre.
    sansIndex(f.chemin());
    QCOMPARE(etat(f.chemin()), EtatIndex::Absent);
    const ResultatRecherche sans = chercher(f.chemin(), c);
    QVERIFY(!sans.parIndex);
    QCOMPARE(lettres(sans), attendu);
    QCOMPARE(sans.total, total);
}

void TestRecherche::sousChaines_data() {
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QString>("attendu");  // clés trouvées, en ordre croissant
    // Trois caractères ou plus : n'importe où dans les détails, casse et accents ignorés.
    QTest::newRow("marche") << "marche" << "1 6";
    QTest::newRow("MARCHÉ") << "MARCHÉ" << "1 6";
    QTest::newRow("arché") << "arché" << "1 6 10";
    QTest::newRow("ARCHE") << "ARCHE" << "1 6 10";
    QTest::newRow("marché, lettres décomposées") << QString::fromUtf8("marche\xcc\x81") << "1 6";
    QTest::newRow("accent au milieu") << "dicale" << "2";
    QTest::newRow("accent en trop") << "médicâle" << "2";
    QTest::newRow("un mot entier") << "remise" << "3";
    // La ponctuation tapée compte.
    QTest::newRow("10%") << "10%" << "3 11";
    QTest::newRow("14/10") << "14/10" << "2";
    QTest::newRow("4/10") << "4/10" << "2";
    QTest::newRow("trait d'union") << "jean-talon" << "6";
    QTest::newRow("trait d'union inversé") << "talon-jean" << "";
    QTest::newRow("ponctuation devant") << "°12" << "7";
    QTest::newRow("deux ponctuations") << "n°12" << "7";
    QTest::newRow("espace manquant") << "réf.n°12" << "";
    // Un ou deux caractères : au début d'un mot, ponctuation comprise.
    QTest::newRow("n°") << "n°" << "4 7";
    QTest::newRow("N°") << "N°" << "4 7";
    QTest::newRow("10") << "10" << "2 3 5 8";
    QTest::newRow("n") << "n" << "4 5 7 8 10";
    QTest::newRow("mé") << "mé" << "1 2";
    QTest::newRow("court, fin de mot") << "lo" << "";
    QTest::newRow("court, ponctuation collée à une lettre") << "-t" << "";
    // Plusieurs mots : tous, dans n'importe quel ordre ; un mot sans lettre ni chiffre ne compte pas.
    QTest::newRow("deux mots") << "metro plus" << "1";
    QTest::newRow("ordre inverse") << "PLUS métro" << "1";
    QTest::newRow("un mot absent") << "metro noé" << "";
    QTest::newRow("mot répété") << "arche arché" << "1 6 10";
    QTest::newRow("mot et ponctuation seule") << "marche °" << "1 6";
    QTest::newRow("ponctuation seule") << "% — °" << "";
    QTest::newRow("10 suivi d'un %") << "10 %" << "2 3 5 8";
    QTest::newRow("mot dans un autre") << "marche supermarché" << "1";
    // Beaucoup de termes de l'index pour un mot : début, milieu, fin d'un terme.
    QTest::newRow("beaucoup de termes") << "ent" << "12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31";
    QTest::newRow("milieu de beaucoup") << "trep" << "12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31";
    QTest::newRow("fin d'un terme") << "pôt1;" << "13";
    QTest::newRow("court, beaucoup") << "pa" << "7 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31";
    QTest::newRow("un seul parmi eux") << "nt17" << "29";
    QTest::newRow("rien") << "zzz" << "";
}

void TestRecherche::sousChaines() {
    // La même règle par l'index (qui propose des lignes, leurs détails décident) et sans lui
    // (chaque ligne lue) : les mêmes lignes, dans le même ordre, le même nombre et la même somme.
    QFETCH(QString, mots);
    QFETCH(QString, attendu);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    const char *const details[] = {
        "Supermarché Metro Plus",            // 1
        "Consultation médicale - 14/10",     // 2
        "Remise de 10% sur la facture",      // 3
        "Facture n° 4521",                   // 4
        "Nettoyage 10 % du prix",            // 5
        "MARCHÉ Jean-Talon",                 // 6
        "Réf. N°12 — payé",                  // 7
        "nord-est 10x",                      // 8
        nullptr,                             // 9
        "Arche de Noé",                      // 10
        "Hausse de 110%",                    // 11
    };
    QStringList lignes;
    int jour = 1;
    for (const char *d : details) {
        // Le montant est celui du jour suivant, comme les lignes l'ont toujours eu.
        const int j = jour++;
        lignes << QStringLiteral("('2020-01-%1', %2, 'Retrait', %3, 1)")
                      .arg(j, 2, 10, QLatin1Char('0'))
                      .arg(d ? u'\'' + QString::fromUtf8(d) + u'\'' : QStringLiteral("NULL"))
                      .arg((j + 1) * 3);
    }
    // 12 à 31 : vingt termes qui commencent par « ent », vingt qui le contiennent.
    for (int i = 0; i < 20; ++i)
        lignes << QStringLiteral("('2021-02-%1', 'Entrepôt%2; parent%2', 'Retrait', %3, 1)")
                      .arg(i + 1, 2, 10, QLatin1Char('0'))
                      .arg(i)
                      .arg(i + 7);
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) VALUES ") +
          lignes.join(QStringLiteral(", ")));
    const CriteresRecherche c{mots, {}, {}, {}, {}, {}};
    const ResultatRecherche avec = chercher(f.chemin(), c);
    if (attendu.isEmpty() && avec.sansCritere) {
        // Rien que l'index garde : rien de demandé, avec ou sans lui.
        QVERIFY(avec.lignes.empty());
        sansIndex(f.chemin());
        QVERIFY(chercher(f.chemin(), c).sansCritere);
        return;
    }
    QVERIFY(avec.parIndex);
    QList<int> cles;
    for (const LigneRecherche &l : avec.lignes) cles << l.indexTransaction;
    std::sort(cles.begin(), cles.end());
    QStringList vues;
    for (int k : cles) vues << QString::number(k);
    QCOMPARE(vues.join(u' '), attendu);
    // Le premier écran seul : le nombre et la somme de toutes.
    {
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        const ResultatRecherche ecran = Rechercher(bd.base(), c, 1);
        QCOMPARE(ecran.nombre, avec.nombre);
        QCOMPARE(ecran.total, avec.total);
    }
    const auto [parIndex, sans] = parIndexEtParBalayage(f.chemin(), c);
    QCOMPARE(parIndex, sans);
    QCOMPARE(empreinte(avec), sans);
}

void TestRecherche::textesDesLignes() {
    FichierTest f;
    remplir(f);
    // Each of these words exists in some row, but no row has all three, so the result must be
    // empty. A search joining words with "or" would return rows here.
    const ResultatRecherche r = chercher(f.chemin(), {QStringLiteral("salaire loyer plombier"), {}, {}, {}, {}, {}});
    QVERIFY(r.lignes.empty());
    // A wide amount range is used to get every row, because criteria left entirely empty return
    // nothing.
    const ResultatRecherche tout = chercher(f.chemin(), {{}, QStringLiteral("0 à 100000"), {}, {}, {}, {}});
    QCOMPARE(tout.lignes.size(), std::size(kLignes));
    // Indexed by letter so that the checks below do not depend on the order of the rows.
    QMap<QChar, QPair<QString, QString>> vus;
    for (const LigneRecherche &l : tout.lignes)
        vus[QChar(u'a' + l.indexTransaction - 1)] = {TexteCompteRecherche(tout, l), TexteCategorieRecherche(tout, l)};
    QCOMPARE(vus[u'a'], qMakePair(QStringLiteral("Chèques"), QStringLiteral("Maison")));
    // A missing account is named by its number, so the user can still tell which one the row
    // refers to. A Null category, in contrast, gives an empty text for row d.
    QCOMPARE(vus[u'e'], qMakePair(QStringLiteral("(compte n° 9 absent)"), QStringLiteral("Santé")));
    QCOMPARE(vus[u'd'], qMakePair(QStringLiteral("Chèques"), QString()));
    QCOMPARE(vus[u'i'], qMakePair(QStringLiteral("Chèques"), QStringLiteral("(catégorie n° 3 absente)")));
    // French uses the singular for zero, so the plural starts only at two.
    QCOMPARE(TexteNombreTrouvees(0), QStringLiteral("0 transaction trouvée"));
    QCOMPARE(TexteNombreTrouvees(1), QStringLiteral("1 transaction trouvée"));
    QCOMPARE(TexteNombreTrouvees(3), QStringLiteral("3 transactions trouvées"));
}

void TestRecherche::saisiesRefusees_data() {
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("du");
    QTest::addColumn<QString>("au");
    // Only the start of the message is compared: enough to know which field is blamed, while
    // leaving the rest of the wording free.
    QTest::addColumn<QString>("debutErreur");
    QTest::newRow("montant") << "abc" << "" << "" << "Le montant";
    // The separator alone has no bound on either side and is refused, whereas "100 à" with one
    // bound is accepted in intervalles_data.
    QTest::newRow("intervalle vide") << "à" << "" << "" << "Le montant";
    QTest::newRow("borne fausse") << "100 à x" << "" << "" << "Le montant";
    QTest::newRow("date de début") << "" << "2019-1-1" << "" << "La date de début";
    // Well formed but absent from the calendar: the check must go further than the pattern of
    // digits and dashes. The row above fails on the pattern itself, with single-digit month and
    // day.
    QTest::newRow("date de fin") << "" << "" << "2019-02-30" << "La date de fin";
}

void TestRecherche::saisiesRefusees() {
    QFETCH(QString, montant);
    QFETCH(QString, du);
    QFETCH(QString, au);
    QFETCH(QString, debutErreur);
    FichierTest f;
    remplir(f);
    const ResultatRecherche r = chercher(f.chemin(), {QStringLiteral("plombier"), montant, du, au, {}, {}});
    QVERIFY2(r.erreurSaisie.startsWith(debutErreur), qPrintable(r.erreurSaisie));
    // The word "plombier" would find three rows on its own. A wrong field must stop the whole
    // search and not be ignored, or the user would believe the filter had been applied.
    QVERIFY(r.lignes.empty());
    // Rien de demandé : aucune ligne, sans erreur.
    const ResultatRecherche rien = chercher(f.chemin(), {QStringLiteral("  "), {}, {}, {}, {}, {}});
    // Spaces only count as no criterion, and this state is told apart from a search that found
    // nothing.
    QVERIFY(rien.sansCritere);
    QVERIFY(rien.lignes.empty());
}

// Bounds are in ten-thousandths: "12,5" gives 125000 for both minimum and maximum. None of the
// cases has a real bound of -1, so that value can mark an absent one.
void TestRecherche::intervalles_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("valide");
    QTest::addColumn<qlonglong>("min");  // -1 : sans borne
    QTest::addColumn<qlonglong>("max");
    QTest::newRow("vide") << "" << true << -1LL << -1LL;
    QTest::newRow("exact") << "12,5" << true << 125000LL << 125000LL;
    QTest::newRow("à") << "100 à 250" << true << 1000000LL << 2500000LL;
    // The separator needs no spaces around it.
    QTest::newRow("collé") << "100à250" << true << 1000000LL << 2500000LL;
    QTest::newRow("points") << "1.5..2.25" << true << 15000LL << 22500LL;
    QTest::newRow("ouvert à droite") << "100 à" << true << 1000000LL << -1LL;
    QTest::newRow("ouvert à gauche") << "à 250" << true << -1LL << 2500000LL;
    // The minus sign belongs to the number and is not taken for a range separator.
    QTest::newRow("négatif") << "-3 à 3" << true << -30000LL << 30000LL;
    QTest::newRow("texte") << "cent" << false << -1LL << -1LL;
    // A second separator makes the text ambiguous, so it is refused instead of keeping the first
    // two numbers.
    QTest::newRow("deux fois à") << "1 à 2 à 3" << false << -1LL << -1LL;
}

void TestRecherche::intervalles() {
    QFETCH(QString, texte);
    QFETCH(bool, valide);
    QFETCH(qlonglong, min);
    QFETCH(qlonglong, max);
    std::optional<std::int64_t> a, b;
    QCOMPARE(LireIntervalleMontant(texte, a, b), valide);
    // Once the text is refused the bounds are not looked at; the -1 values in those rows are only
    // placeholders.
    if (!valide) return;
    QCOMPARE(a ? *a : -1LL, min);
    QCOMPARE(b ? *b : -1LL, max);
}

// One file goes through all the steps, each building on the keys left by the one before, so their
// order matters. The expected letters are the state of the table at that point.
void TestRecherche::suitLesEcritures() {
    FichierTest f;
    remplir(f);
    // Opens a new connection for each search, so the answer comes from the file and not from
    // something kept by the connection that wrote.
    const auto chercherPlombier = [&] {
        return lettres(chercher(f.chemin(), {QStringLiteral("plombier"), {}, {}, {}, {}, {}}));
    };
    QCOMPARE(chercherPlombier(), QStringLiteral("baf"));

    // Le programme : ajout, modification des détails, suppression.
    {
        // The block closes this connection before the search. Afterwards k (2023) and b (2015)
        // remain: row 1 has lost the word and row 6 is gone.
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        bd.AjouterTransaction(QStringLiteral("2023-01-01"), QStringLiteral("Le plombier revient"), kRetrait, 80, 1, 0);  // k
        bd.MettreAJourTransaction(1, QStringLiteral("2009-05-11"), QStringLiteral("Électricien"), kRetrait, 120.5, 1, 0);
        bd.SupprimerTransaction(6);
    }
    QCOMPARE(chercherPlombier(), QStringLiteral("kb"));

    // Un autre programme, sans les fonctions de kesmar : une connexion SQLite toute simple.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) VALUES ('2024-01-01', 'plombier encore', 'Retrait', 10, 1)"));  // l
    // The word disappears from row b, so the index must forget the old text and not merely add the
    // new one.
    f.sql(QStringLiteral("UPDATE Transactions SET DetailsTransaction = 'plus rien' WHERE IndexTransaction = 2"));
    // Touches only the amount of row k; the row must still be found by its words afterwards.
    f.sql(QStringLiteral("UPDATE Transactions SET MontantTransaction = 1 WHERE IndexTransaction = 11"));
    // Remplacer une ligne sans déclencheur de suppression (INSERT OR REPLACE) : l'index suit quand même.
    f.sql(QStringLiteral("INSERT OR REPLACE INTO Transactions (IndexTransaction, DateTransaction, DetailsTransaction, "
                         "TypeTransaction, MontantTransaction, idCompte) VALUES (3, '2019-07-01', 'Plombier pharmacien', "
                         "'Retrait', 5, 2)"));
    // Changer la clé d'une ligne.
    f.sql(QStringLiteral("UPDATE Transactions SET IndexTransaction = 40 WHERE IndexTransaction = 4"));
    // In date order: l (2024), k (2023), then c, which gained the word through the replacement
    // (2019).
    QCOMPARE(chercherPlombier(), QStringLiteral("lkc"));
    // The former text of row 3 must be gone too. SQLite fires no delete trigger for a replaced row
    // unless recursive triggers are on, so a stale entry would survive here if the index relied on
    // that trigger.
    QCOMPARE(lettres(chercher(f.chemin(), {QStringLiteral("coutu"), {}, {}, {}, {}, {}})), QString());
    // Key 40 is beyond the letters, so the expected character is computed the same way lettres
    // does: 1 + 39.
    QCOMPARE(lettres(chercher(f.chemin(), {QStringLiteral("hydro"), {}, {}, {}, {}, {}})), QString(QChar(u'a' + 39)));

    // Le programme sqlite3, s'il est là.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // The tool is optional: where it is not installed this part is skipped and the rest of the
    // test still runs.
    if (!sqlite3.isEmpty()) {
        QProcess p;
        p.start(sqlite3, {f.chemin(), QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = 12; "
                                                     "INSERT INTO Transactions (DateTransaction, DetailsTransaction, "
                                                     "TypeTransaction, MontantTransaction, idCompte) VALUES "
                                                     "('2024-02-02', 'PLOMBIER du dimanche', 'Retrait', 300, 1);")});
        // Waits at most ten seconds, so a blocked process makes the test fail instead of hanging
        // it.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const ResultatRecherche r = chercher(f.chemin(), {QStringLiteral("plombier"), {}, {}, {}, {}, {}});
        QCOMPARE(r.lignes.size(), std::size_t(3));
        QCOMPARE(r.lignes[0].details.versTexte(), QStringLiteral("PLOMBIER du dimanche"));
        // The new row's key comes after 40 and has no letter, so its text is checked above and
        // only the two rows behind it are compared by letter.
        QCOMPARE(lettres(r).mid(1), QStringLiteral("kc"));
    }

    // Après tout cela, l'index est exactement la table, et le balayage donne les mêmes lignes.
    QCOMPARE(ecarts(f.chemin()), 0);
    // Taken before the index is removed; the same call afterwards goes through a scan.
    const QString avec = chercherPlombier();
    sansIndex(f.chemin());
    QCOMPARE(chercherPlombier(), avec);
}

void TestRecherche::sansIndexRienNEstEcrit() {
    FichierTest f;
    remplir(f);
    sansIndex(f.chemin());
    const QStringList avant = schema(f.chemin());
    QVERIFY(!avant.join(u' ').contains(QLatin1String("kesmar_recherche")));
    // Ouvrir et chercher n'écrit rien : pas d'index fait en passant.
    const ResultatRecherche r = chercher(f.chemin(), {QStringLiteral("plombier"), {}, {}, {}, {}, {}});
    QVERIFY(r.balayage);
    QCOMPARE(lettres(r), QStringLiteral("baf"));
    QCOMPARE(schema(f.chemin()), avant);

    // Un fichier en lecture seule se cherche aussi.
    QFile::setPermissions(f.chemin(), QFile::ReadOwner);
    const ResultatRecherche lu = chercher(f.chemin(), {QStringLiteral("loyer"), {}, {}, {}, {}, {}});
    QCOMPARE(lettres(lu), QStringLiteral("jih"));
    QFile::setPermissions(f.chemin(), QFile::ReadOwner | QFile::WriteOwner);

    // Puis l'index fait par une écriture : mêmes lignes, par l'index.
    {
        Base b(f.chemin());
        std::vector<std::int64_t> etapes;
        QVERIFY(CreerIndexRecherche(b, [&](std::int64_t fait, std::int64_t total) {
            etapes.push_back(fait);
            return total == std::int64_t(std::size(kLignes));
        }));
        QVERIFY(!etapes.empty());
        QCOMPARE(etapes.back(), std::int64_t(std::size(kLignes)));
    }
    const ResultatRecherche ensuite = chercher(f.chemin(), {QStringLiteral("plombier"), {}, {}, {}, {}, {}});
    QVERIFY(ensuite.parIndex);
    QCOMPARE(lettres(ensuite), QStringLiteral("baf"));
    QCOMPARE(ecarts(f.chemin()), 0);

    // En lecture seule, l'index sert encore, milieu de mot et ponctuation compris : son
    // vocabulaire se lit par des tables temporaires, pas un octet du fichier ne change.
    QFile::setPermissions(f.chemin(), QFile::ReadOwner);
    const QStringList schemaLu = schema(f.chemin());
    const auto octets = [&] {
        QFile fichier(f.chemin());
        return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
    };
    const QByteArray avantLu = octets();
    QVERIFY(!avantLu.isEmpty());
    for (const auto &[mots, attendu] : {std::pair{"OMBIER", "baf"}, std::pair{"chauffe-eau", "b"}, std::pair{"ricit", "dh"}}) {
        const ResultatRecherche trouve = chercher(f.chemin(), {QString::fromUtf8(mots), {}, {}, {}, {}, {}});
        QVERIFY(trouve.parIndex);
        QCOMPARE(lettres(trouve), QString::fromUtf8(attendu));
    }
    QCOMPARE(schema(f.chemin()), schemaLu);
    QVERIFY(octets() == avantLu);
    QFile::setPermissions(f.chemin(), QFile::ReadOwner | QFile::WriteOwner);
}

void TestRecherche::creationAnnuleeOuImpossible() {
    FichierTest f;
    remplir(f);
    sansIndex(f.chemin());
    const QStringList avant = schema(f.chemin());
    {
        Base b(f.chemin());
        QVERIFY(!CreerIndexRecherche(b, [](std::int64_t, std::int64_t) { return false; }));
    }
    QCOMPARE(schema(f.chemin()), avant);  // annulée : rien n'est écrit

    // Une table ordinaire du même nom, faite par un autre : ni utilisée ni remplacée.
    f.sql(QStringLiteral("CREATE TABLE kesmar_recherche (DetailsTransaction TEXT)"));
    QCOMPARE(etat(f.chemin()), EtatIndex::Etranger);
    {
        Base b(f.chemin());
        QVERIFY_THROWS_EXCEPTION(Refus, CreerIndexRecherche(b));
    }
    const ResultatRecherche r = chercher(f.chemin(), {QStringLiteral("plombier"), {}, {}, {}, {}, {}});
    QVERIFY(r.balayage);
    QCOMPARE(lettres(r), QStringLiteral("baf"));

    // Une table Transactions dont IndexTransaction n'est pas la clé : pas d'index possible.
    QTemporaryDir d;
    const QString autre = d.filePath(QStringLiteral("autre.db"));
    {
        Base b(autre, true);
        b.executer(QStringLiteral("CREATE TABLE Compte (id INTEGER PRIMARY KEY, nom TEXT);"
                                  "CREATE TABLE Categorie (id INTEGER PRIMARY KEY, nom TEXT);"
                                  "CREATE TABLE Transactions (IndexTransaction INT, DateTransaction TEXT, "
                                  "DetailsTransaction TEXT, TypeTransaction TEXT, MontantTransaction REAL, "
                                  "idCompte INTEGER, idCategorie INTEGER);"
                                  "INSERT INTO Transactions VALUES (7, '2020-01-01', 'Plombier', 'Retrait', 5, 1, NULL);"));
        QVERIFY(!IndexRecherchePossible(b));
        QVERIFY_THROWS_EXCEPTION(Refus, CreerIndexRecherche(b));
    }
    const ResultatRecherche r2 = chercher(autre, {QStringLiteral("plombier"), {}, {}, {}, {}, {}});
    QCOMPARE(r2.lignes.size(), std::size_t(1));
    QCOMPARE(r2.lignes[0].indexTransaction, 7);
}

void TestRecherche::indexIncompletRefait() {
    FichierTest f;
    remplir(f);
    // Un déclencheur retiré par un autre programme : l'index ne suit plus, il n'est plus utilisé.
    f.sql(QStringLiteral("DROP TRIGGER kesmar_recherche_v2_apres_ajout"));
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) VALUES ('2024-01-01', 'plombier oublié', 'Retrait', 10, 1)"));
    QVERIFY(ecarts(f.chemin()) > 0);
    refaitPuisCherche(f.chemin(), QStringLiteral("plombier"), QStringLiteral("kbaf"));
}

// Each row is a pair of bounds applied to the same set of dates. No expected result is written
// down, since the scan supplies it.
void TestRecherche::datesAtypiques_data() {
    QTest::addColumn<QString>("du");
    QTest::addColumn<QString>("au");
    QTest::newRow("sans bornes") << "" << "";
    QTest::newRow("depuis l'an 1") << "0001-01-01" << "";
    QTest::newRow("jusqu'en 2023") << "" << "2023-12-31";
    // The upper bound is a leap day that exists in 2024, while the same day in 2023, also in the
    // data, does not.
    QTest::newRow("février 2024") << "2024-02-01" << "2024-02-29";
    // A single valid day, surrounded in the data by near misses: a missing zero, spaces before or
    // after, a time added.
    QTest::newRow("le 5 janvier 2023") << "2023-01-05" << "2023-01-05";
    QTest::newRow("jusqu'à la fin") << "2024-03-01" << "9999-12-31";
}

void TestRecherche::datesAtypiques() {
    // L'index range les lignes par une règle de date écrite en SQL (ses déclencheurs tournent
    // dans tous les programmes) : elle doit être celle du programme, date par date.
    QFETCH(QString, du);
    QFETCH(QString, au);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    // These are SQL expressions and not texts: the quotes are part of them, so numbers, a blob and
    // Null can stand alongside the strings.
    const char *const dates[] = {
        "'2024-02-29'", "'2023-02-29'", "'0000-01-01'", "'0001-01-01'", "'9999-12-31'", "'2023-04-31'",
        "'2023-1-05'", "' 2023-01-05'", "'2023-01-05 '", "'2023-01-05T10:00'", "20230105", "2460000.5",
        "X'323032332D30312D3035'", "'２０２３-01-05'", "'2023-00-10'", "'2023-01-00'", "'2023-01-05'", "NULL", "''",
        "'-001-01-01'", "'2023-01-05 10:00:00'", "'2024-03-01'"};
    // The value is placed in the statement without added quotes. Binding everything as text would
    // hide the cases where the stored value has another type.
    for (const char *d : dates)
        f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                             "MontantTransaction, idCompte) VALUES (%1, 'Note de frais', 'Retrait', 1, 1)")
                  .arg(QLatin1String(d)));
    // Every row carries the same words, so only the date rule can make a difference. The
    // comparison covers keys, order, count and sum, so a date accepted by one side but refused by
    // the other shows up as a moved or missing row.
    const auto [avec, sans] = parIndexEtParBalayage(f.chemin(), {QStringLiteral("note"), {}, du, au, {}, {}});
    QCOMPARE(avec, sans);
}

void TestRecherche::suiteParMorceaux_data() {
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("du");
    // At most this many rows come with the search itself; the next column is the size of each
    // later request.
    QTest::addColumn<int>("premieres");
    QTest::addColumn<int>("morceau");
    QTest::newRow("une ligne puis une") << "loyer" << "" << "" << 1 << 1;
    QTest::newRow("deux puis trois") << "loyer" << "" << "" << 2 << 3;
    // The limit is above the twelve matching rows, so there should be nothing left to ask for.
    QTest::newRow("tout d'abord") << "loyer" << "" << "" << 100 << 1;
    QTest::newRow("avec un montant") << "loyer" << "800 à 900" << "" << 2 << 2;
    // Eleven rows qualify, h being left out by its false date. After the first three, pieces of
    // two cut through the group sharing 2020-06-30.
    QTest::newRow("avec une date") << "loyer" << "" << "2020-06-30" << 3 << 2;
    QTest::newRow("deux mots") << "loyer mois" << "" << "" << 1 << 4;
}

void TestRecherche::suiteParMorceaux() {
    // Le premier écran puis la suite à la demande : ni ligne perdue ni ligne deux fois, au
    // bord des morceaux comme à la date partagée par plusieurs lignes.
    QFETCH(QString, mots);
    QFETCH(QString, montant);
    QFETCH(QString, du);
    QFETCH(int, premieres);
    QFETCH(int, morceau);
    FichierTest f;
    remplir(f);
    // Rows 0, 3 and 6 take the date of i and j, which makes five rows on 2020-06-30; the others
    // fall on two days of 2021. Amounts run from 800 to 1000 in steps of 25, so "800 à 900" keeps
    // five of these nine.
    for (int i = 0; i < 9; ++i)
        f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                             "MontantTransaction, idCompte) VALUES ('%1', 'Loyer du mois %2', 'Retrait', %3, 1)")
                  .arg(i % 3 == 0 ? QStringLiteral("2020-06-30") : QStringLiteral("2021-0%1-01").arg(i % 3))
                  .arg(i)
                  .arg(800 + i * 25));
    const CriteresRecherche c{mots, montant, du, {}, {}, {}};
    // The same connection stays open for the first search and everything that continues it.
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    ResultatRecherche r = Rechercher(bd.base(), c, static_cast<std::size_t>(premieres));
    QVERIFY(r.parIndex);
    QVERIFY(r.lignes.size() <= static_cast<std::size_t>(premieres));
    int tours = 0;
    while (r.suite) {
        // At one row per turn the twelve rows need far fewer than 100 turns. The limit turns a
        // continuation that never ends into a failure.
        QVERIFY(++tours < 100);
        const std::vector<LigneRecherche> suite = LireSuite(bd.base(), r, static_cast<std::size_t>(morceau));
        QVERIFY(suite.size() <= static_cast<std::size_t>(morceau));
        // LireSuite hands back only the new rows, so the test adds them itself to rebuild the full
        // list.
        r.lignes.insert(r.lignes.end(), suite.begin(), suite.end());
    }
    // Asking again once everything has been read must give an empty list, not an error or a return
    // to the start.
    QVERIFY(LireSuite(bd.base(), r, 5).empty());
    // The count given by the first search must equal the rows actually collected, whatever the
    // sizes of the pieces.
    QCOMPARE(r.lignes.size(), r.nombre);
    const auto [avec, sans] = parIndexEtParBalayage(f.chemin(), c);
    QCOMPARE(empreinte(r), sans);
    QCOMPARE(avec, sans);
}

void TestRecherche::ecrituresDesAutres_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("du");
    QTest::addColumn<QString>("au");
    QTest::addColumn<std::optional<int>>("compte");
    QTest::addColumn<std::optional<int>>("categorie");
    const std::optional<int> tous;
    const QString colonnes = QStringLiteral("(IndexTransaction, DateTransaction, DetailsTransaction, TypeTransaction, "
                                            "MontantTransaction, idCompte, idCategorie)");
    // Une ligne remplacée (sans déclencheur de suppression) à une autre date : sa place dans
    // l'index a changé.
    QTest::newRow("remplacée, autre date")
        << QStringLiteral("INSERT OR REPLACE INTO Transactions %1 VALUES (1, '2030-01-01', 'Plombier futur', 'Retrait', "
                          "7, 2, 2)").arg(colonnes)
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("remplacée, déclencheurs récursifs")
        << QStringLiteral("PRAGMA recursive_triggers = ON; REPLACE INTO Transactions %1 VALUES (1, '2030-01-01', "
                          "'Plombier futur', 'Retrait', 7, 2, 2)").arg(colonnes)
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("ajout ignoré, puis la clé effacée et reprise")
        << QStringLiteral("INSERT OR IGNORE INTO Transactions %1 VALUES (1, '2030-01-01', 'Électricien', 'Retrait', 7, "
                          "2, 2); DELETE FROM Transactions WHERE IndexTransaction = 1; INSERT INTO Transactions %1 VALUES "
                          "(1, '2031-01-01', 'Plombier revenu', 'Dépôt', 8, 1, 1)").arg(colonnes)
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("clé prise par UPDATE OR REPLACE")
        << QStringLiteral("UPDATE OR REPLACE Transactions SET IndexTransaction = 2 WHERE IndexTransaction = 6")
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("ajout ignoré")
        << QStringLiteral("INSERT OR IGNORE INTO Transactions %1 VALUES (1, '2030-01-01', 'Électricien', 'Retrait', 7, "
                          "2, 2)").arg(colonnes)
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("montant changé") << QStringLiteral("UPDATE Transactions SET MontantTransaction = 999 WHERE IndexTransaction = 2")
                                    << "plombier" << "999" << "" << "" << tous << tous;
    QTest::newRow("type changé") << QStringLiteral("UPDATE Transactions SET TypeTransaction = 'Dépôt' WHERE IndexTransaction = 1")
                                 << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("compte changé") << QStringLiteral("UPDATE Transactions SET idCompte = 2 WHERE IndexTransaction = 1")
                                   << "plombier" << "" << "" << "" << std::optional<int>(2) << tous;
    QTest::newRow("catégories retirées")
        << QStringLiteral("UPDATE Transactions SET idCategorie = NULL WHERE IndexTransaction IN (1, 2)")
        << "plombier" << "" << "" << "" << tous << std::optional<int>(0);
    QTest::newRow("date changée") << QStringLiteral("UPDATE Transactions SET DateTransaction = '2001-01-01' WHERE IndexTransaction = 2")
                                  << "plombier" << "" << "" << "2005-12-31" << tous << tous;
    QTest::newRow("date rendue fausse")
        << QStringLiteral("UPDATE Transactions SET DateTransaction = '2015-02-30' WHERE IndexTransaction = 2")
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("date rendue fausse, bornée")
        << QStringLiteral("UPDATE Transactions SET DateTransaction = '2015-02-30' WHERE IndexTransaction = 2")
        << "plombier" << "" << "2000-01-01" << "" << tous << tous;
    QTest::newRow("clé négative")
        << QStringLiteral("INSERT INTO Transactions %1 VALUES (-5, '2010-01-01', 'plombier d''avant', 'Retrait', 3, 1, 1)")
               .arg(colonnes)
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("clé de plus de 32 bits, puis ramenée")
        << QStringLiteral("INSERT INTO Transactions %1 VALUES (5000000000, '2010-01-01', 'plombier géant', 'Retrait', 3, 1, "
                          "1); INSERT INTO Transactions %1 VALUES (6000000000, '2011-01-01', 'plombier énorme', 'Retrait', "
                          "4, 1, 1); UPDATE Transactions SET IndexTransaction = 50 WHERE IndexTransaction = 5000000000")
               .arg(colonnes)
        << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("tout effacé puis remis")
        << QStringLiteral("CREATE TEMP TABLE copie AS SELECT * FROM Transactions; DELETE FROM Transactions; "
                          "INSERT INTO Transactions SELECT * FROM copie ORDER BY IndexTransaction DESC")
        << "loyer" << "" << "" << "" << tous << tous;
}

void TestRecherche::ecrituresDesAutres() {
    // Les écritures d'un autre programme (une connexion SQLite toute simple) : l'index reste
    // exactement la table, et il trouve ce que trouve un balayage.
    QFETCH(QString, sql);
    QFETCH(QString, mots);
    QFETCH(QString, montant);
    QFETCH(QString, du);
    QFETCH(QString, au);
    QFETCH(std::optional<int>, compte);
    QFETCH(std::optional<int>, categorie);
    FichierTest f;
    remplir(f);
    const CriteresRecherche c{mots, montant, du, au, compte, categorie};
    f.sql(sql);
    QCOMPARE(etat(f.chemin()), EtatIndex::Pret);
    // Checked separately from the search, because a stale entry for a row the criteria do not
    // reach would not show in the comparison below.
    QCOMPARE(ecarts(f.chemin()), 0);
    const auto [avec, sans] = parIndexEtParBalayage(f.chemin(), c);
    QCOMPARE(avec, sans);
}

void TestRecherche::ancienneFormeRefaite() {
    // L'index d'avant (rowid = IndexTransaction) : ses rowid ne disent pas l'ordre, la
    // recherche ne s'en sert pas ; le refaire le met à la forme d'aujourd'hui.
    FichierTest f;
    remplir(f);
    // The current table and triggers bear the same names as those created next, so they must be
    // removed first.
    sansIndex(f.chemin());
    // The last statement indexes the rows already present, so the content is complete. Only the
    // form differs, and that alone must be enough for the state to be Incomplet.
    f.sql(QStringLiteral(
        "CREATE VIRTUAL TABLE kesmar_recherche USING fts5(DetailsTransaction, tokenize = 'unicode61 remove_diacritics 2', "
        "detail = none, columnsize = 0);\n"
        "CREATE TRIGGER kesmar_recherche_apres_ajout AFTER INSERT ON Transactions BEGIN\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = new.IndexTransaction;\n"
        "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) VALUES (new.IndexTransaction, new.DetailsTransaction);\n"
        "END;\n"
        "CREATE TRIGGER kesmar_recherche_apres_suppression AFTER DELETE ON Transactions BEGIN\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = old.IndexTransaction;\n"
        "END;\n"
        "CREATE TRIGGER kesmar_recherche_apres_modification AFTER UPDATE OF IndexTransaction, DetailsTransaction ON "
        "Transactions BEGIN\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = old.IndexTransaction;\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = new.IndexTransaction;\n"
        "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) VALUES (new.IndexTransaction, new.DetailsTransaction);\n"
        "END;\n"
        "INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT IndexTransaction, DetailsTransaction FROM "
        "Transactions;"));
    refaitPuisCherche(f.chemin(), QStringLiteral("loyer"), QStringLiteral("jih"));
}

// No rounded value is written here: the test compares the stored amount with the program's own
// function, then the searches with each other.
void TestRecherche::montantsArrondis_data() {
    QTest::addColumn<QString>("montant");  // valeur SQL
    QTest::addColumn<QString>("type");
    // À égalité, vers le pair ; juste à côté de l'égalité ; négatifs ; trop grands pour un
    // calcul exact en SQL ; pas un nombre.
    QTest::newRow("0,00005") << "0.00005" << "Retrait";
    QTest::newRow("0,00015") << "0.00015" << "Dépôt";
    QTest::newRow("0,00025") << "0.00025" << "Retrait";
    QTest::newRow("-0,00035") << "-0.00035" << "Retrait";
    QTest::newRow("2,50005") << "2.50005" << "Dépôt";
    QTest::newRow("1,23455") << "1.23455" << "Retrait";
    QTest::newRow("123,45") << "123.45" << "Retrait";
    QTest::newRow("entier") << "250" << "Dépôt";
    QTest::newRow("-0") << "-0.0" << "Dépôt";
    QTest::newRow("2^52 / 10000") << "450359962737.0496" << "Dépôt";
    QTest::newRow("très grand") << "1e300" << "Retrait";
    QTest::newRow("texte") << "'douze'" << "Retrait";
    QTest::newRow("Null") << "NULL" << "Dépôt";
    // Neither "Retrait" nor "Dépôt": whatever sign such a row gets, the index and the scan must
    // agree on it.
    QTest::newRow("autre type") << "12.5" << "Virement";
}

void TestRecherche::montantsArrondis() {
    // La table des clés tient le montant en dix-millièmes calculé en SQL de base : il doit être
    // celui de DixMilliemes, arrondi compris, et la somme celle du balayage.
    QFETCH(QString, montant);
    QFETCH(QString, type);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    // The type is quoted in the statement but the amount is not, so Null, 1e300 and a quoted word
    // reach SQLite as they stand. The second row gives a sum of two terms.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) VALUES ('2020-01-01', 'Note', '%1', %2, 1), "
                         "('2020-01-02', 'Note', 'Dépôt', 10, 1)").arg(type, montant));
    {
        // The query calls DixMilliemes, a function the program supplies, so it needs this
        // connection and not a plain one.
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        // Counts the rows where the stored amount disagrees. A Null in the key table means the
        // amount is left for the program to read, so it is skipped; IS NOT also counts a function
        // result of Null, which <> would let through.
        Instruction i(bd.base(), QStringLiteral("SELECT COUNT(*) FROM kesmar_recherche_cles c JOIN Transactions t USING "
                                                "(IndexTransaction) WHERE c.Montant IS NOT NULL AND c.Montant IS NOT "
                                                "DixMilliemes(t.MontantTransaction)"));
        QVERIFY(i.step());
        QCOMPARE(i.entier(0), 0);
    }
    // No filter, a range that takes in zero, and one open to the left that reaches the negative
    // amounts: rounding to one side or the other of zero can change which rows pass.
    for (const QString &intervalle : {QString(), QStringLiteral("0 à 100"), QStringLiteral("à 0")}) {
        const auto [avec, sans] = parIndexEtParBalayage(f.chemin(), {QStringLiteral("note"), intervalle, {}, {}, {}, {}});
        QCOMPARE(avec, sans);
    }
}

void TestRecherche::nombreEtSommeCommeUnBalayage_data() {
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("du");
    QTest::addColumn<QString>("au");
    QTest::addColumn<std::optional<int>>("compte");
    QTest::addColumn<std::optional<int>>("categorie");
    const std::optional<int> tous;
    QTest::newRow("un mot, la ligne sans date comprise") << "plombier" << "" << "" << "" << tous << tous;
    QTest::newRow("un mot et un montant") << "loyer" << "800 à 900" << "" << "" << tous << tous;
    QTest::newRow("deux mots") << "loyer mois" << "" << "" << "" << tous << tous;
    QTest::newRow("des dates") << "loyer" << "" << "2000-01-01" << "2020-06-30" << tous << tous;
    QTest::newRow("un compte") << "plombier" << "" << "" << "" << std::optional<int>(2) << tous;
    QTest::newRow("sans catégorie") << "loyer" << "" << "" << "" << tous << std::optional<int>(0);
    QTest::newRow("montants lus par le programme") << "note" << "" << "" << "" << std::optional<int>(2) << tous;
    QTest::newRow("montant filtré par le programme") << "note" << "450359962737 à 450359962738" << "" << "" << tous << tous;
    QTest::newRow("montant démesuré") << "note énorme" << "" << "" << "" << tous << tous;
    QTest::newRow("somme hors limites") << "géante" << "" << "" << "" << tous << tous;
    QTest::newRow("un seul jour") << "loyer" << "" << "2020-06-30" << "2020-06-30" << tous << tous;
    QTest::newRow("rien") << "plombier" << "" << "2030-01-01" << "" << tous << tous;
}

void TestRecherche::nombreEtSommeCommeUnBalayage() {
    // Le nombre et la somme comptés après le premier écran, dans la même lecture : les mêmes
    // lignes, le même nombre et la même somme qu'un balayage.
    QFETCH(QString, mots);
    QFETCH(QString, montant);
    QFETCH(QString, du);
    QFETCH(QString, au);
    QFETCH(std::optional<int>, compte);
    QFETCH(std::optional<int>, categorie);
    FichierTest f;
    remplirSurDesAnnees(f);
    const CriteresRecherche c{mots, montant, du, au, compte, categorie};
    QString toutes;
    {
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        const ResultatRecherche r = Rechercher(bd.base(), c, 0);
        QVERIFY(r.parIndex);
        QCOMPARE(r.lignes.size(), r.nombre);
        toutes = empreinte(r);
        // Au premier écran seulement : le même nombre, la même somme.
        const ResultatRecherche ecran = Rechercher(bd.base(), c, 2);
        QVERIFY(ecran.lignes.size() <= 2);
        QCOMPARE(ecran.nombre, r.nombre);
        QCOMPARE(ecran.total, r.total);
        QCOMPARE(ecran.totalValide, r.totalValide);
        // Comptés après le premier écran (CompterRecherche) : tout de suite, après une ligne de
        // la suite, ou quand toute la suite est lue.
        for (const std::size_t suite : {std::size_t(0), std::size_t(1), r.nombre}) {
            ResultatRecherche apres = Rechercher(bd.base(), c, 2, NombreEtTotal::Apres);
            QCOMPARE(apres.totauxPrets(), r.nombre < 2);
            std::vector<LigneRecherche> lues = apres.lignes;
            for (std::size_t k = 0; k < suite && apres.suite; ++k)
                for (LigneRecherche &l : LireSuite(bd.base(), apres, 1)) lues.push_back(std::move(l));
            CompterRecherche(bd.base(), apres);
            QVERIFY(apres.totauxPrets());
            QCOMPARE(apres.nombre, r.nombre);
            QCOMPARE(apres.total, r.total);
            QCOMPARE(apres.totalValide, r.totalValide);
            CompterRecherche(bd.base(), apres);  // déjà comptés : rien ne change
            QCOMPARE(apres.nombre, r.nombre);
            for (std::size_t k = 0; k < lues.size(); ++k) QCOMPARE(lues[k].indexTransaction, r.lignes[k].indexTransaction);
        }
    }
    const auto [seul, sans] = parIndexEtParBalayage(f.chemin(), c);
    QCOMPARE(toutes, sans);
    QCOMPARE(seul, sans);
}

void TestRecherche::etatDuFichierOuvert_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("écriture en cours") << "écriture";
    QTest::newRow("journal WAL") << "wal";
    QTest::newRow("fichier remplacé") << "remplacé";
}

void TestRecherche::etatDuFichierOuvert() {
    // Le nombre et la somme sont ceux de l'état que lit la connexion du programme : avec son
    // écriture pas encore validée, en journal WAL, ou quand un autre fichier a pris le nom du
    // sien (elle lit toujours celui qu'elle a ouvert).
    QFETCH(QString, situation);
    FichierTest f;
    remplirSurDesAnnees(f);
    if (situation == u"wal") f.sql(QStringLiteral("PRAGMA journal_mode = WAL"));
    const CriteresRecherche c{QStringLiteral("plombier"), {}, {}, {}, {}, {}};
    const auto [seul, sans] = parIndexEtParBalayage(f.chemin(), c);
    QCOMPARE(seul, sans);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const std::size_t avant = Rechercher(bd.base(), c, 0).nombre;
    // Un premier écran lu avant : son nombre, compté après, est celui de l'état lu alors.
    ResultatRecherche plusTard = Rechercher(bd.base(), c, 1, NombreEtTotal::Apres);
    QVERIFY(!plusTard.totauxPrets());
    std::optional<TransactionBD> tr;
    if (situation == u"écriture") {
        tr.emplace(bd.base());
        bd.base().executer(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, "
                                          "TypeTransaction, MontantTransaction, idCompte) VALUES ('2001-01-01', "
                                          "'Plombier pas encore validé', 'Retrait', 5, 1)"));
    }
    if (situation == u"remplacé") {
        // Une copie modifiée mise à la place du fichier ouvert : la connexion du programme lit
        // toujours l'ancien.
        const QString copie = f.chemin() + QStringLiteral(".copie");
        QVERIFY(QFile::copy(f.chemin(), copie));
        {
            Base b(copie);
            b.executer(QStringLiteral("DELETE FROM Transactions WHERE DetailsTransaction LIKE '%plombier%'"));
        }
        QVERIFY(QFile::remove(f.chemin()));
        QVERIFY(QFile::rename(copie, f.chemin()));
    }
    const ResultatRecherche r = Rechercher(bd.base(), c, 0);
    QCOMPARE(r.lignes.size(), r.nombre);
    QCOMPARE(r.nombre, situation == u"écriture" ? avant + 1 : avant);
    if (situation != u"écriture") QCOMPARE(empreinte(r), sans);
    CompterRecherche(bd.base(), plusTard);
    QCOMPARE(plusTard.nombre, r.nombre);
    QCOMPARE(plusTard.total, r.total);
}

void TestRecherche::indexAbimeAvantLeNombre() {
    // L'index abîmé entre le premier écran et le nombre : le nombre et la somme se comptent
    // ligne par ligne, exacts.
    FichierTest f;
    remplirSurDesAnnees(f);
    const CriteresRecherche c{QStringLiteral("loyer"), {}, {}, {}, {}, {}};
    const auto [seul, sans] = parIndexEtParBalayage(f.chemin(), c);
    QCOMPARE(seul, sans);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const ResultatRecherche toutes = Rechercher(bd.base(), c, 0);
    ResultatRecherche r = Rechercher(bd.base(), c, 1, NombreEtTotal::Apres);
    QVERIFY(r.parIndex);
    QVERIFY(!r.totauxPrets());
    f.sql(QStringLiteral("DELETE FROM kesmar_recherche_data WHERE id > 10"));
    QCOMPARE(EtatIndexRecherche(bd.base()), EtatIndex::Pret);
    CompterRecherche(bd.base(), r);
    QVERIFY(r.totauxPrets());
    QCOMPARE(r.nombre, toutes.nombre);
    QCOMPARE(r.total, toutes.total);
    QCOMPARE(r.totalValide, toutes.totalValide);
}

QTEST_GUILESS_MAIN(TestRecherche)
// La recherche au fil de l'eau donne les lignes de Rechercher, dans son ordre, avec son nombre et
// sa somme ; une lecture de l'index qui échoue en chemin reprend ligne par ligne après la dernière
// ligne donnée : aucune deux fois, aucune perdue.
void TestRecherche::auFilDeLEau_data() {
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QString>("du");
    QTest::addColumn<int>("echec");  // la lecture de l'index échoue après tant de lignes (-1 : jamais)
    QTest::newRow("par l'index") << "loyer" << QString() << -1;
    QTest::newRow("échec avant la première ligne") << "loyer" << QString() << 0;
    QTest::newRow("échec en chemin") << "loyer" << QString() << 37;
    QTest::newRow("échec en chemin, dates bornées") << "épicerie" << "2020-03-01" << 11;
    QTest::newRow("sans mots (ligne par ligne, trié par SQLite)") << QString() << "2019-01-01" << -1;
}

void TestRecherche::auFilDeLEau() {
    QFETCH(QString, mots);
    QFETCH(QString, du);
    QFETCH(int, echec);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    {
        Base b(f.chemin());
        b.executer(QStringLiteral(
            "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 400) "
            "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, idCompte) "
            "SELECT CASE WHEN k % 23 = 0 THEN NULL WHEN k % 29 = 0 THEN '2021-02-30' "
            "ELSE printf('20%02d-%02d-%02d', 19 + k % 3, 1 + k % 12, 1 + k % 7) END, "
            "CASE k % 3 WHEN 0 THEN 'Loyer du mois ' || k ELSE 'Épicerie ' || k END, "
            "CASE k % 2 WHEN 0 THEN 'Dépôt' ELSE 'Retrait' END, k * 1.25, 1 FROM n"));
    }
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Base &b = bd.base();
    CriteresRecherche c;
    c.mots = mots;
    c.du = du;
    const ResultatRecherche tout = Rechercher(b, c, 0);
    QVERIFY(tout.lignes.size() > 20);
    std::vector<int> vues;
    int avantEchec = echec;
    const ResultatRecherche r = ParcourirRecherche(b, c, [&](const ResultatRecherche &, const LigneRecherche &l) {
        vues.push_back(l.indexTransaction);
        if (avantEchec >= 0 && tout.parIndex && static_cast<int>(vues.size()) > avantEchec) {
            avantEchec = -1;
            throw ErreurBD(11 /* SQLITE_CORRUPT */, QStringLiteral("index abîmé en chemin"));
        }
    });
    std::vector<int> attendues;
    for (const LigneRecherche &l : tout.lignes) attendues.push_back(l.indexTransaction);
    QCOMPARE(vues, attendues);
    QVERIFY(r.lignes.empty());
    QCOMPARE(r.nombre, tout.nombre);
    QCOMPARE(r.total, tout.total);
    QCOMPARE(r.totalValide, tout.totalValide);
    QCOMPARE(r.parIndex, echec < 0 && tout.parIndex);
}

#include "tst_recherche.moc"
