// SPDX-License-Identifier: GPL-3.0-or-later
// Années et liste d'une année sur des dates atypiques, dans des fichiers faits par d'autres
// moyens : la recherche dans l'index doit rendre exactement ce que rend Year().
#include "aide_tests.h"

#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Valeurs (en SQL) que le programme n'écrit jamais mais qu'un fichier fait ailleurs peut contenir.
const char *const kDates[] = {
    "'2009-05-11'", "'2009-05-11'", "'2009-12-31'", "'2008-01-01'", "'1999-07-14'", "'0000-01-01'",
    "'9999-12-31'", "'2009'",       "'2009x'",      "'200'",        "'20'",         "'2'",
    "''",           "' 2009-01-01'", "'2009 '",     "'20a9-01-01'", "'200:'",       "'2009-'",
    "'2010/05/06'", "'12345-01-01'", "'abcd'",      "'Z'",          "'2a'",         "'2A'",
    "'A2009'",      "'é2009'",      "'２００９-01-01'", "'2008-' || char(10)", "'1999a'", "'199'",
    "'1998 '",      "'   '",        "NULL",         "2009",         "2008.5",       "X'32303037'",
    "'2007-03-03'", "'2006-06-06'",
};

// Un fichier dont la table des transactions est déclarée comme le ferait un autre outil.
void creerFichier(const QString &chemin, const QString &colonneDate, const QString &index) {
    Base b(chemin, true);
    // %1 receives the type and collation under test, the one part of the table that varies.
    // idCompte refers to no other table, so remplir can insert rows whose account does not exist.
    b.executer(QStringLiteral("CREATE TABLE Compte (id INTEGER PRIMARY KEY, nom TEXT NOT NULL);"
                              "CREATE TABLE Categorie (id INTEGER PRIMARY KEY, nom TEXT NOT NULL);"
                              "CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "DateTransaction %1, DetailsTransaction TEXT, TypeTransaction TEXT, "
                              "MontantTransaction REAL, idCompte INTEGER, idCategorie INTEGER);")
                   .arg(colonneDate));
    if (!index.isEmpty()) b.executer(index);
}

// Les comptes 1 et 2 existent, le 3 non ; des détails avec ou sans « a », parfois Null.
void remplir(const QString &chemin) {
    Base b(chemin);
    b.executer(QStringLiteral("INSERT INTO Compte VALUES (1, 'Chèques'), (2, 'Épargne')"));
    // n runs on across both loops, two rows per date, and picks the details and the account. n = 0
    // gives NULL and account 3, n = 1 gives 'loyer payé' and account 2, n = 2 gives 'Épicerie' and
    // account 1, n = 7 gives account 3 again.
    int n = 0;
    for (const char *date : kDates) {
        for (int copie = 0; copie < 2; ++copie, ++n) {
            const QString details = n % 5 == 0 ? QStringLiteral("NULL") : n % 2 ? QStringLiteral("'loyer payé'")
                                                                                 : QStringLiteral("'Épicerie'");
            // The date is spliced in as SQL text instead of being bound, because kDates holds
            // literals and expressions: NULL, the number 2009, a blob and a concatenation must
            // reach SQLite with their own types.
            b.executer(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                      "MontantTransaction, idCompte) VALUES (%1, %2, 'Dépôt', 1.5, %3)")
                           .arg(QLatin1String(date), details)
                           .arg(n % 7 == 0 ? 3 : 1 + n % 2));
        }
    }
}

// La requête d'origine, sans index possible.
QStringList anneesDeReference(ModBD &bd) {
    QStringList r;
    // Year() is evaluated on each row and the years come out in descending order. commeYear
    // compares the two lists element by element, so LireAnnees must return the same order too.
    Instruction i(bd.base(), QStringLiteral("Select DISTINCT Year(DateTransaction) From Transactions "
                                            "order by Year(DateTransaction) DESC"));
    while (i.step())
        if (!i.estNull(0)) r << i.texte(0);
    return r;
}

// Reference for LireTransactions. The inner join drops the rows of account 3, and the key breaks
// ties between equal dates, which do occur since remplir inserts each date twice.
std::vector<int> listeDeReference(ModBD &bd, int annee, const QString &filtre) {
    QString sql = QStringLiteral("Select Transactions.IndexTransaction From Transactions INNER JOIN Compte "
                                 "ON Compte.id = Transactions.idCompte Where Year(Transactions.DateTransaction) = ?1");
    // ?2 exists in the text just when there is a filter, so it must be bound under the same
    // condition below. NULL details never match LIKE, so those rows leave the filtered list.
    if (!filtre.isEmpty()) sql += QStringLiteral(" AND Transactions.DetailsTransaction LIKE ?2");
    sql += QStringLiteral(" Order by Transactions.DateTransaction DESC, Transactions.IndexTransaction DESC");
    Instruction i(bd.base(), sql);
    i.bind(1, annee);
    if (!filtre.isEmpty()) i.bind(2, QStringLiteral("%") + filtre + QStringLiteral("%"));
    std::vector<int> r;
    while (i.step()) r.push_back(static_cast<int>(i.entier(0)));
    return r;
}

// Keeps the order of the rows, so comparing the keys also checks the sort.
std::vector<int> cles(const std::vector<LigneTransaction> &lignes) {
    std::vector<int> r;
    for (const auto &l : lignes) r.push_back(l.indexTransaction);
    return r;
}

}  // namespace

class TestDatesAtypiques : public QObject {
    Q_OBJECT
private slots:
    void commeYear_data();
    void commeYear();
};

void TestDatesAtypiques::commeYear_data() {
    QTest::addColumn<QString>("colonneDate");
    QTest::addColumn<QString>("index");
    const QString surLaDate = QStringLiteral("CREATE INDEX d ON Transactions (DateTransaction)");
    // The tag is what counts here: commeYear recognises it and calls CreerBase, leaving both
    // columns unused.
    QTest::newRow("kesmar-base") << QString() << QString();
    QTest::newRow("sans index") << QStringLiteral("TEXT") << QString();
    // SQLite gives DATETIME numeric affinity: '2009' is stored as the integer 2009 while
    // '2009-05-11' stays text. The index then holds both kinds, and numbers sort before text.
    QTest::newRow("DATETIME : affinité numérique") << QStringLiteral("DATETIME") << surLaDate;
    QTest::newRow("DATE sans index") << QStringLiteral("DATE") << QString();
    QTest::newRow("sans type") << QString(QStringLiteral("")) << surLaDate;
    // Under NOCASE '2a' equals '2A'; under RTRIM, in the next row, '2009 ' equals '2009'.
    QTest::newRow("NOCASE") << QStringLiteral("TEXT COLLATE NOCASE") << surLaDate;
    QTest::newRow("RTRIM") << QStringLiteral("TEXT COLLATE RTRIM") << surLaDate;
    // SQLite uses an index for a comparison just when their collations agree, so this one cannot
    // serve a BINARY range on the column.
    QTest::newRow("index NOCASE, colonne BINARY")
        << QStringLiteral("TEXT") << QStringLiteral("CREATE INDEX d ON Transactions (DateTransaction COLLATE NOCASE)");
    // The date comes first, so a range on it can still use the index, but equal dates are then
    // ordered by idCompte before the key.
    QTest::newRow("index composé") << QStringLiteral("VARCHAR(10)")
                                   << QStringLiteral("CREATE INDEX d ON Transactions (DateTransaction, idCompte)");
}

void TestDatesAtypiques::commeYear() {
    QFETCH(QString, colonneDate);
    QFETCH(QString, index);
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("Transactions.db"));
    if (QTest::currentDataTag() == QLatin1String("kesmar-base")) CreerBase(chemin);
    else creerFichier(chemin, colonneDate, index);
    remplir(chemin);

    ModBD bd(chemin);
    QVERIFY(bd.OuvrirBase());
    const QStringList attendues = anneesDeReference(bd);
    QVERIFY(attendues.contains(QStringLiteral("2009")));  // les données ont bien des années
    QCOMPARE(bd.LireAnnees(), attendues);

    // Chaque année présente, et quelques autres (dont 1234, tirée de « 12345-01-01 »).
    QList<int> annees;
    for (const QString &a : attendues) annees << a.toInt();
    // No date in kDates starts with 1000, 2005 or 2011, so these try years absent from the data.
    annees << 0 << 1000 << 2005 << 2011 << 9999;
    for (const int annee : annees)
        for (const QString &filtre : {QString(), QStringLiteral("a")})
            QVERIFY2(cles(bd.LireTransactions(annee, filtre)) == listeDeReference(bd, annee, filtre),
                     qPrintable(QStringLiteral("année %1, filtre « %2 »").arg(annee).arg(filtre)));
}

QTEST_GUILESS_MAIN(TestDatesAtypiques)
#include "tst_dates_atypiques.moc"
