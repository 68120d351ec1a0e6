// SPDX-License-Identifier: GPL-3.0-or-later
// Le filtre de la liste ignore la casse de toutes les lettres : sur une année entière de
// détails variés (accents, ß, sigma, ligatures, émojis, UTF-8 invalide, BOM), il retient
// exactement les lignes dont le texte, plié par QString, contient le filtre plié.
#include "aide_tests.h"

#include <QtTest>

#include <set>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Détails en SQL : des textes ordinaires et des octets que seul un autre outil écrirait.
const char *const kDetails[] = {
    "'Épicerie du coin'", "'ÉPICERIE'", "'epicerie'", "'Straße'", "'STRASSE'", "'ΣΊΣΥΦΟΣ'", "'σοφίας'",
    "'ﬁnances'", "'Finances'", "'İstanbul'", "'ısparta'", "'😀 fête'", "'loyer payé'", "'LOYER'", "''",
    "NULL", "CAST(X'EFBBBF6C6F796572' AS TEXT)",   // BOM puis « loyer »
    "CAST(X'4C6F796572FF' AS TEXT)",               // « Loyer » puis un octet invalide
    "CAST(X'C0AF6C6F796572' AS TEXT)",             // forme trop longue
    "CAST(X'EDA0806C6F796572' AS TEXT)",           // substitut codé
    "CAST(X'6C6F796572C3' AS TEXT)",               // « é » coupé
    "CAST(X'EFBFBE6C6F796572' AS TEXT)",           // non-caractère U+FFFE
    "'a' || char(0) || 'b loyer'",                 // NUL au milieu
    "12.5",                                        // un nombre
};

QString plie(const QString &s) { return s.toCaseFolded(); }

}  // namespace

class TestFiltrePlie : public QObject {
    Q_OBJECT
private slots:
    void commeQString_data();
    void commeQString();
};

void TestFiltrePlie::commeQString_data() {
    QTest::addColumn<QString>("filtre");
    for (const char *f : {"é", "É", "épicerie", "ss", "ß", "σ", "ς", "Σ", "ﬁ", "fi", "i", "İ", "😀", "loyer",
                          "LOYER", "\xEF\xBF\xBD", "b loyer", "12", "a"})
        QTest::newRow(f) << QString::fromUtf8(f);
}

void TestFiltrePlie::commeQString() {
    QFETCH(QString, filtre);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    {
        Base b(f.chemin());
        for (const char *d : kDetails)
            for (int copie = 0; copie < 3; ++copie)  // plusieurs lignes : le tampon resert
                b.executer(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, "
                                          "TypeTransaction, MontantTransaction, idCompte) "
                                          "VALUES ('2009-05-11', %1, 'Dépôt', 1, 1)")
                               .arg(QString::fromUtf8(d)));
    }
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());

    // Attendu : les octets de chaque texte lus par QString, pliés, contiennent le filtre plié.
    std::set<int> attendues;
    Instruction brutes(bd.base(), QStringLiteral("SELECT IndexTransaction, hex(CAST(DetailsTransaction AS BLOB)) "
                                                 "FROM Transactions WHERE DetailsTransaction IS NOT NULL"));
    while (brutes.step()) {
        const QString texte = QString::fromUtf8(QByteArray::fromHex(brutes.texte(1).toLatin1()));
        if (plie(texte).contains(plie(filtre))) attendues.insert(static_cast<int>(brutes.entier(0)));
    }

    std::set<int> trouvees;
    for (const LigneTransaction &l : bd.LireTransactions(2009, filtre)) trouvees.insert(l.indexTransaction);
    QVERIFY(!attendues.empty());  // chaque filtre retient quelque chose
    QCOMPARE(trouvees, attendues);
}

QTEST_GUILESS_MAIN(TestFiltrePlie)
#include "tst_filtre_plie.moc"
