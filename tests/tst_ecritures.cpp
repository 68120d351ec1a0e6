// SPDX-License-Identifier: GPL-3.0-or-later
// Ajout, mise à jour et suppression d'une transaction dans le module de données.
#include "aide_tests.h"

#include <QFile>
#include <QLocale>
#include <QtTest>

#include <unistd.h>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// One row as stored. categorieNull is kept apart from idCategorie so that a NULL column can be
// told from a stored number.
struct Ligne {
    QString date, details, type;
    double montant;
    qint64 idCompte;
    bool categorieNull;
    qint64 idCategorie;
};

// Reads through a connection of its own, so it sees what ModBD has committed and not what it
// merely holds. An unknown key gives empty texts, zeros and categorieNull false.
Ligne lire(const FichierTest &f, int index) {
    Base b(f.chemin());
    Instruction i(b, QStringLiteral("SELECT DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, "
                                    "idCompte, idCategorie, typeof(DetailsTransaction) FROM Transactions "
                                    "WHERE IndexTransaction = ?"));
    i.bind(1, index);
    if (!i.step()) return {};
    // Warns without failing the test when the details were stored as NULL or as a blob, a
    // difference the returned text alone might not show.
    if (i.texte(6) != QLatin1String("text")) qWarning("détails non textuels : %s", qPrintable(i.texte(6)));
    return {i.texte(0), i.texte(1), i.texte(2), i.reel(3), i.entier(4), i.estNull(5), i.entier(5)};
}

}  // namespace

class TestEcritures : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and each data row, even a failed one, so the French
    // locale cannot leak into the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void detailsRelusTelsQuels_data();
    void detailsRelusTelsQuels();
    void montantIndependantDeLaLocale();
    void categorieVideEnregistreeNull();
    void miseAJourRecritTout();
    void cleInexistante();
    void fichierEnLectureSeule();
};

void TestEcritures::detailsRelusTelsQuels_data() {
    QTest::addColumn<QString>("details");
    QTest::newRow("vide") << QString();
    QTest::newRow("guillemets") << QStringLiteral("Billet \"aller-retour\" de l'été");
    // The quote closes a literal in the middle of the text. If the details were pasted into the
    // SQL, the DELETE could run, and the row count checked afterwards would not be 1.
    QTest::newRow("injection") << QStringLiteral("x'); DELETE FROM Transactions; --");
    QTest::newRow("pourcent et souligné") << QStringLiteral("Rabais de 15% _net_");
    QTest::newRow("sauts de ligne") << QStringLiteral("Première ligne\r\nDeuxième\nTroisième\ttab");
    QTest::newRow("émoji") << QStringLiteral("Café ☕ et 😀");
    // 15 characters repeated 700 times: 10,500 characters, or 14,000 bytes in UTF-8.
    QTest::newRow("dix kilo-octets") << QStringLiteral("éèà€ 0123456789").repeated(700);
    // Writing and reading must both go by length: stopping at the zero character would leave just
    // « avant ».
    QTest::newRow("caractère nul") << QStringLiteral("avant") + QChar(0) + QStringLiteral("après");
}

void TestEcritures::detailsRelusTelsQuels() {
    QFETCH(QString, details);
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    bd.AjouterTransaction(QStringLiteral("2009-05-11"), details, kDepot, 1, 1, 0);
    const Ligne l = lire(f, 1);
    QCOMPARE(l.details, details);
    QCOMPARE(f.nbLignes(), 1);
    // La mise à jour les garde aussi, et la relecture pour modification les rend telles quelles.
    bd.MettreAJourTransaction(1, QStringLiteral("2009-05-12"), details + u'!', kRetrait, 2, 1, 0);
    // The added « ! » makes the new text differ from the first, so an update that did nothing
    // would be noticed.
    QCOMPARE(lire(f, 1).details, details + u'!');
    QCOMPARE(bd.LireTransaction(1)->details.versTexte(), details + u'!');
}

void TestEcritures::montantIndependantDeLaLocale() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // French writes the decimal point as a comma, so an amount that passed through localised text
    // could be damaged on its way to the file.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    bd.AjouterTransaction(QStringLiteral("2009-05-11"), QString(), kDepot, 12.345678901234567, 1, 0);
    QLocale::setDefault(QLocale::c());
    bd.AjouterTransaction(QStringLiteral("2009-05-11"), QString(), kDepot, -0.1, 1, 0);
    // QCOMPARE compares doubles with a relative tolerance of about 1e-12, not bit by bit.
    QCOMPARE(lire(f, 1).montant, 12.345678901234567);
    QCOMPARE(lire(f, 2).montant, -0.1);
}

void TestEcritures::categorieVideEnregistreeNull() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.categorie(4, QStringLiteral("Loyer"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // The last argument is the category, and 0 stands for none: it must be stored as NULL. The
    // next call passes 4, which is kept as it is.
    bd.AjouterTransaction(QStringLiteral("2009-05-11"), QString(), kDepot, 1, 1, 0);
    bd.AjouterTransaction(QStringLiteral("2009-05-11"), QString(), kDepot, 1, 1, 4);
    QVERIFY(lire(f, 1).categorieNull);
    QVERIFY(!lire(f, 2).categorieNull);
    QCOMPARE(lire(f, 2).idCategorie, qint64(4));
    // Updating with 0 must also clear a category that was already set.
    bd.MettreAJourTransaction(2, QStringLiteral("2009-05-11"), QString(), kDepot, 1, 1, 0);
    QVERIFY(lire(f, 2).categorieNull);
}

void TestEcritures::miseAJourRecritTout() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.compte(2, QStringLiteral("B"));
    f.transaction("2009-05-11", kDepot, 12.5, 1, 0, QStringLiteral("avant"));
    // A second row that must stay untouched: it would reveal an update or a deletion that forgot
    // its WHERE clause.
    f.transaction("2009-05-11", kDepot, 99, 1, 0, QStringLiteral("témoin"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // Each field changes, so one left out of the UPDATE would keep its old value and fail a check
    // below.
    bd.MettreAJourTransaction(1, QStringLiteral("2010-01-02"), QStringLiteral("après"), kRetrait, 20, 2, 3);
    const Ligne l = lire(f, 1);
    QCOMPARE(l.date, QStringLiteral("2010-01-02"));
    QCOMPARE(l.details, QStringLiteral("après"));
    QCOMPARE(l.type, kRetrait);
    QCOMPARE(l.montant, 20.0);
    QCOMPARE(l.idCompte, qint64(2));
    QCOMPARE(l.idCategorie, qint64(3));
    QCOMPARE(lire(f, 2).details, QStringLiteral("témoin"));  // une seule ligne touchée
    bd.SupprimerTransaction(1);
    QCOMPARE(f.nbLignes(), 1);
    QCOMPARE(lire(f, 2).montant, 99.0);
    // Une clé effacée n'est jamais redonnée.
    bd.AjouterTransaction(QStringLiteral("2009-05-11"), QString(), kDepot, 1, 1, 0);
    // The highest key is erased. Without AUTOINCREMENT, SQLite would take the highest remaining
    // key plus one, 2 + 1 = 3, and give it out again; the next insertion must get 4.
    f.sql(QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = 3"));
    bd.AjouterTransaction(QStringLiteral("2009-05-11"), QString(), kDepot, 1, 1, 0);
    QCOMPARE(bd.base().dernierId(), std::int64_t(4));
}

void TestEcritures::cleInexistante() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction("2009-05-11", kDepot, 12.5, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // An unknown key is no error: neither call may throw, insert a row or touch the existing one.
    bd.MettreAJourTransaction(42, QStringLiteral("2010-01-02"), QString(), kRetrait, 20, 1, 0);
    bd.SupprimerTransaction(42);
    QCOMPARE(f.nbLignes(), 1);
    QCOMPARE(lire(f, 1).montant, 12.5);
}

void TestEcritures::fichierEnLectureSeule() {
    // root is not held back by file permissions, so the insertion would succeed and the test would
    // fail for no reason.
    if (::geteuid() == 0) QSKIP("root écrit dans un fichier en lecture seule : cas vérifié par un utilisateur ordinaire");
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    QFile::setPermissions(f.chemin(), QFile::ReadOwner);
    ModBD bd(f.chemin());
    // Opening must still succeed, since the file can be consulted; the refusal comes with the
    // first write.
    QVERIFY(bd.OuvrirBase());
    try {
        bd.AjouterTransaction(QStringLiteral("2009-05-11"), QString(), kDepot, 1, 1, 0);
        // Reached if nothing was thrown; without it a successful insertion would go unnoticed at
        // this point.
        QFAIL("l'ajout aurait dû échouer");
    } catch (const ErreurBD &e) {
        QVERIFY2(ExpliquerErreur(e).contains(QStringLiteral("lecture seule")), qPrintable(ExpliquerErreur(e)));
    }
    QCOMPARE(f.nbLignes(), 0);
}

QTEST_GUILESS_MAIN(TestEcritures)
#include "tst_ecritures.moc"
