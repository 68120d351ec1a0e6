// SPDX-License-Identifier: GPL-3.0-or-later
// Virements, sans fenêtre : les deux lignes et leur lien écrits ensemble, la modification et la
// suppression de l'un ou l'autre côté, les déplacements de comptes, les liens que « verifier »
// signale, les commandes de l'outil, et chaque écriture sous pannes du disque.
#include "aide_outil.h"
#include "aide_fautes.h"
#include "aide_tests.h"
#include "comptes.h"
#include "export.h"
#include "graphiques.h"
#include "rapprochement.h"
#include "recherche.h"
#include "releves.h"
#include "periodiques.h"
#include "derives.h"
#include "tablesAnnexes.h"
#include "virements.h"
#include "vfs_fautes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Courant 1, Épargne 2, Carte 3 ; catégories Loyer 1, Épargne 2.
void remplir(const FichierTest &f) {
    // The ids are given explicitly because the tests below name accounts 1, 2 and 3 as literals;
    // id 9, used for refusals, must stay unassigned.
    f.compte(1, QStringLiteral("Courant"));
    f.compte(2, QStringLiteral("Épargne"));
    f.compte(3, QStringLiteral("Carte"));
    f.categorie(1, QStringLiteral("Loyer"));
    f.categorie(2, QStringLiteral("Épargne"));
}

// Une ligne : « date|détails|type|montant|compte|catégorie » (∅ pour Null) ; vide si absente.
QString ligne(ModBD &bd, std::int64_t cle) {
    // The order of the selected columns is the order of the fields in the returned text, so
    // changing it means rewriting the expected strings of ajouter and modifierUnCote.
    Instruction i(bd.base(), QStringLiteral("SELECT DateTransaction, DetailsTransaction, TypeTransaction, "
                                            "MontantTransaction, idCompte, idCategorie FROM Transactions "
                                            "WHERE IndexTransaction = ?"));
    i.bind(1, cle);
    // A row that exists gives at least its five separators, so an empty result can only mean the
    // key is absent. The deletion tests rely on this through isEmpty().
    if (!i.step()) return QString();
    QStringList champs;
    // Null gets its own mark so that it can't be confused with an empty text. A transfer written
    // with category 0 is expected to end in « ∅ », not in « 0 ».
    for (int c = 0; c < 6; ++c) champs << (i.estNull(c) ? QStringLiteral("∅") : i.colonne(c).versTexte());
    return champs.join(u'|');
}

// Les liens, « retrait→dépôt » ; « (absente) » sans table.
QStringList liens(const QString &chemin) {
    // The file is opened again from its path instead of going through the test's own ModBD, so the
    // result shows what the file holds and also works after FermerBase().
    Base b(chemin);
    QStringList r;
    try {
        // Sorting on the withdrawal key gives a fixed order, so callers can compare whole lists
        // such as 1→2, 4→5.
        Instruction i(b, QStringLiteral("SELECT IndexRetrait, IndexDepot FROM kesmar_virements ORDER BY 1"));
        while (i.step()) r << QStringLiteral("%1→%2").arg(i.entier(0)).arg(i.entier(1));
    } catch (const ErreurBD &) {
        // Any database error ends here, not just a missing table. A table of the same name with
        // other columns also reads as « (absente) », because the query names columns it doesn't
        // have.
        r << QStringLiteral("(absente)");
    }
    return r;
}

// Tout ce que les écritures des virements touchent.
QStringList contenu(const QString &chemin) {
    // The result is a flat list of texts taken before and after an operation; comparing the two
    // lists proves that nothing was written. Anything added to what a transfer writes has to be
    // added here too, or the comparison won't see it.
    QStringList r;
    Base b(chemin);
    Instruction ic(b, QStringLiteral("PRAGMA integrity_check"));
    ic.step();
    // The integrity result goes first, so a damaged file differs from a sound one even when its
    // rows still read the same.
    r << ic.texte(0);
    // In SQLite, joining Null with || makes the whole text Null. quote() turns a Null category
    // into the word NULL, which keeps the other fields of that row visible in the comparison. The
    // schema query shows a table created by an operation that should have left nothing.
    for (const QString &sql :
         {QStringLiteral("SELECT type || ' ' || name FROM sqlite_master ORDER BY name"),
          QStringLiteral("SELECT IndexTransaction || '|' || DateTransaction || '|' || DetailsTransaction || '|' || "
                         "TypeTransaction || '|' || MontantTransaction || '|' || idCompte || '|' || "
                         "quote(idCategorie) FROM Transactions ORDER BY IndexTransaction")}) {
        Instruction i(b, sql);
        while (i.step()) r << i.texte(0);
    }
    r << liens(chemin);
    try {
        // NbPassees is part of the snapshot because recording occurrences moves this counter as
        // well as adding rows; a counter that advanced without its rows would show up here.
        Instruction i(b, QStringLiteral("SELECT idPeriodique || '|' || NbPassees FROM kesmar_periodiques ORDER BY 1"));
        while (i.step()) r << i.texte(0);
    } catch (const ErreurBD &) {
        r << QStringLiteral("(pas d'opération périodique)");
    }
    return r;
}

struct Ouvert {
    // The order of these two members matters: bd is built from f.chemin(), so f must be declared
    // first. Destruction runs the other way, and the database object goes before the file it uses.
    FichierTest f;
    ModBD bd{f.chemin()};
    // Accounts and categories are inserted before the database is opened, so each test starts with
    // three accounts, two categories and no transaction. The first row a test adds therefore has
    // key 1, and many tests write keys as literals on that basis.
    Ouvert() {
        remplir(f);
        bd.OuvrirBase();
    }
};

}  // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase first. A slot
// whose name ends in _data fills the table for the slot of the same name, which then runs once per
// row and builds a new Ouvert or FichierTest, so no row depends on the one before. Since the class
// is defined in a .cpp file, the moc output has to be included at the end.
class TestVirements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ajouter_data();
    void ajouter();
    void modifierUnCote_data();
    void modifierUnCote();
    void modifierRapproche();
    void supprimer_data();
    void supprimer();
    void lier_data();
    void lier();
    void delier();
    void propositions_data();
    void propositions();
    void deplacementsDeComptes_data();
    void deplacementsDeComptes();
    void liensRompus_data();
    void liensRompus();
    void graphiques_data();
    void graphiques();
    void exporter_data();
    void exporter();
    void recherche_data();
    void recherche();
    void periodiques_data();
    void periodiques();
    void releve_data();
    void releve();
    void releveParLOutil();
    void tableEtrangere();
    void fichierSansTable();
    void outil_data();
    void outil();
    void outilListe();
    void outilRattacher();
    void ecrituresSousPannes_data();
    void ecrituresSousPannes();
};

void TestVirements::initTestCase() {
    // The default locale is process-wide. Fixing it keeps the result the same on a machine set to
    // another language, for any code that formats through the default QLocale.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // This is done once, before any test opens a database, and ecrituresSousPannes depends on it
    // for its simulated disk errors.
    fautes::Installer();
}

// Le retrait et le dépôt écrits ensemble ; les deux résumés suivent, le total de tous les comptes non.
void TestVirements::ajouter_data() {
    QTest::addColumn<int>("de");
    QTest::addColumn<int>("vers");
    QTest::addColumn<QString>("refus");  // vide : accepté
    QTest::newRow("courant vers épargne") << 1 << 2 << QString();
    QTest::newRow("épargne vers carte") << 2 << 3 << QString();
    QTest::newRow("même compte") << 1 << 1 << QStringLiteral("Un virement va d'un compte à un autre");
    // Both directions are tested with the missing id 9, so the departure and arrival accounts are
    // each checked on their own.
    QTest::newRow("compte d'arrivée absent") << 1 << 9 << QStringLiteral("Aucun compte n'a l'id 9.");
    QTest::newRow("compte de départ absent") << 9 << 1 << QStringLiteral("Aucun compte n'a l'id 9.");
}

void TestVirements::ajouter() {
    QFETCH(int, de);
    QFETCH(int, vers);
    QFETCH(QString, refus);
    Ouvert o;
    // This one earlier deposit gives the totals a starting value, and it is the single row that
    // must remain after a refusal.
    o.f.transaction(QStringLiteral("2024-01-01"), kDepot, 1000, 1);
    // The total is read before the transfer, since the check below is that money moving between
    // two accounts leaves it unchanged.
    const double totalAvant = o.bd.TotalDesComptes();
    try {
        const ClesVirement c = AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QStringLiteral("Mise de côté"), 151.25,
                                               de, vers, 2);
        QVERIFY2(refus.isEmpty(), "accepté à tort");
        QCOMPARE(ligne(o.bd, c.indexRetrait), QStringLiteral("2024-03-05|Mise de côté|Retrait|151.25|%1|2").arg(de));
        QCOMPARE(ligne(o.bd, c.indexDepot), QStringLiteral("2024-03-05|Mise de côté|Dépôt|151.25|%1|2").arg(vers));
        QCOMPARE(liens(o.f.chemin()), QStringList{QStringLiteral("%1→%2").arg(c.indexRetrait).arg(c.indexDepot)});
        QCOMPARE(o.bd.LireTotaux(de).totalRetraits, 151.25);
        // Account 1 already holds the deposit of 1000, so as an arrival account it would show 1000
        // + 151.25 = 1151.25; any other account starts from zero and shows 151.25.
        QCOMPARE(o.bd.LireTotaux(vers).totalDepots, vers == 1 ? 1151.25 : 151.25);
        // The withdrawal takes 151.25 away and the deposit adds it back, so the sum over all
        // accounts must equal the value read before.
        QCOMPARE(o.bd.TotalDesComptes(), totalAvant);
        const auto autre = AutreMoitieDe(o.bd, c.indexDepot);
        QVERIFY(autre);
        // ceciEstLeRetrait describes the row whose key was passed in, not the row returned. Asked
        // from the deposit it is false, although indexTransaction then gives the withdrawal.
        QVERIFY(!autre->ceciEstLeRetrait);
        QCOMPARE(autre->indexTransaction, c.indexRetrait);
        QCOMPARE(autre->nomCompte, NomEntree(o.bd, GenreEntree::Compte, de));
    } catch (const Refus &r) {
        QVERIFY2(!refus.isEmpty(), qPrintable(r.phrase()));
        // The refusal is compared by its beginning, so the table can give just the part that
        // identifies the rule.
        QVERIFY2(r.phrase().startsWith(refus), qPrintable(r.phrase()));
        QCOMPARE(o.f.nbLignes(), 1);
        // Rien d'écrit : pas même la table.
        QCOMPARE(liens(o.f.chemin()), QStringList{QStringLiteral("(absente)")});
    }
}

// Un côté modifié : l'autre suit (date, montant, détails, catégorie), jamais son compte ni son type.
void TestVirements::modifierUnCote_data() {
    QTest::addColumn<bool>("cote");        // vrai : le retrait est modifié
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("compte");
    QTest::addColumn<int>("categorie");
    QTest::addColumn<QString>("retrait");  // attendus ; vides : refus, rien n'a changé
    QTest::addColumn<QString>("depot");
    // The same cases run from each side with identical expected rows, which proves that the result
    // doesn't depend on which half was edited.
    for (const bool r : {true, false}) {
        const char *nom = r ? "retrait" : "dépôt";
        const QString type = r ? kRetrait : kDepot;
        // Without a move, the edited half stays in its own account: 1 for the withdrawal, 2 for
        // the deposit.
        const int compte = r ? 1 : 2;
        QTest::addRow("%s : date, montant, détails, catégorie", nom)
            << r << type << compte << 1 << QStringLiteral("2024-04-01|Carte payée|Retrait|80|1|1")
            << QStringLiteral("2024-04-01|Carte payée|Dépôt|80|2|1");
        // Category 0 means no category. It must be stored as Null on both rows, hence « ∅ » in the
        // two expected texts.
        QTest::addRow("%s : catégorie ôtée", nom)
            << r << type << compte << 0 << QStringLiteral("2024-04-01|Carte payée|Retrait|80|1|∅")
            << QStringLiteral("2024-04-01|Carte payée|Dépôt|80|2|∅");
        // Everything else in this row is valid, so the type is the one reason for refusal. Empty
        // expected texts announce it.
        QTest::addRow("%s : changé de type", nom) << r << (r ? kDepot : kRetrait) << compte << 2 << QString() << QString();
        // The edited half is sent to the account of its counterpart, 2 for the withdrawal and 1
        // for the deposit, which would leave a transfer inside a single account.
        QTest::addRow("%s : dans le compte de l'autre côté", nom) << r << type << (r ? 2 : 1) << 2 << QString() << QString();
    }
    // Moving one half to a third account is allowed. Date, details, amount and category are copied
    // across, but the other half keeps its own account.
    QTest::newRow("retrait déplacé vers la carte")
        << true << kRetrait << 3 << 2 << QStringLiteral("2024-04-01|Carte payée|Retrait|80|3|2")
        << QStringLiteral("2024-04-01|Carte payée|Dépôt|80|2|2");
    QTest::newRow("dépôt déplacé vers la carte")
        << false << kDepot << 3 << 2 << QStringLiteral("2024-04-01|Carte payée|Retrait|80|1|2")
        << QStringLiteral("2024-04-01|Carte payée|Dépôt|80|3|2");
}

void TestVirements::modifierUnCote() {
    QFETCH(bool, cote);
    QFETCH(QString, type);
    QFETCH(int, compte);
    QFETCH(int, categorie);
    QFETCH(QString, retrait);
    QFETCH(QString, depot);
    Ouvert o;
    // Each field starts with a value different from the new one (50 becomes 80, « x » becomes «
    // Carte payée »), so a field that failed to follow would be seen.
    const ClesVirement c = AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QStringLiteral("x"), 50, 1, 2, 2);
    // Both rows are saved before the edit because a refusal is checked against them further down.
    const QString avantR = ligne(o.bd, c.indexRetrait), avantD = ligne(o.bd, c.indexDepot);
    const std::int64_t cle = cote ? c.indexRetrait : c.indexDepot;
    try {
        MettreAJourVirement(o.bd, cle, QStringLiteral("2024-04-01"), QStringLiteral("Carte payée"), Valeur(type), 80,
                            compte, Valeur(static_cast<std::int64_t>(categorie)));
        QVERIFY2(!retrait.isEmpty(), "accepté à tort");
    } catch (const Refus &r) {
        QVERIFY2(retrait.isEmpty(), qPrintable(r.phrase()));
        // The expected reason is worked out from the row: a type that doesn't match the edited
        // side must give the type refusal, and otherwise the clash of accounts must be the cause.
        if (type != (cote ? kRetrait : kDepot)) QCOMPARE(r.phrase(), kRefusTypeVirement);
        else QVERIFY2(r.phrase().contains(QStringLiteral("déjà dans le compte")), qPrintable(r.phrase()));
        // After a refusal the expected texts become the saved ones, so the two comparisons below
        // serve both outcomes: new values when accepted, untouched rows when refused.
        retrait = avantR;
        depot = avantD;
    }
    QCOMPARE(ligne(o.bd, c.indexRetrait), retrait);
    QCOMPARE(ligne(o.bd, c.indexDepot), depot);
    // Whether the edit was accepted or refused, it neither drops the link nor adds a second one.
    QCOMPARE(liens(o.f.chemin()).size(), 1);
}

// L'autre côté rapproché : son rapprochement n'est plus équilibré, comme pour toute ligne changée.
void TestVirements::modifierRapproche() {
    Ouvert o;
    const ClesVirement c = AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QString(), 50, 1, 2, 0);
    // The reconciliation is made on account 2, whose only row is the deposit, while the edit
    // further down goes through the withdrawal in account 1.
    Pointage p(LirePointage(o.bd.base(), 2));
    p.fixerDate(QStringLiteral("2024-03-31"));
    // Index 0 is a position in the list of the reconciliation, not a transaction key. The deposit
    // is the account's only row, so it stands there.
    p.pointer(0, true);
    TerminerRapprochement(o.bd.base(), 2, QStringLiteral("2024-03-31"), *p.soldePointe(), p.soldeDepart(), p.lignes(),
                          p.nbListees());
    // The mark has to be seen set first; otherwise its absence after the edit would prove nothing.
    QVERIFY(RapprochementDeTransaction(o.bd.base(), static_cast<int>(c.indexDepot))->marqueEquilibre);
    // Only the amount changes, from 50 to 60, and only the withdrawal is named. The deposit takes
    // the new amount too, so the reconciliation of account 2 no longer adds up.
    MettreAJourVirement(o.bd, c.indexRetrait, QStringLiteral("2024-03-05"), QString(), Valeur(kRetrait), 60, 1, Valeur());
    QVERIFY(!RapprochementDeTransaction(o.bd.base(), static_cast<int>(c.indexDepot))->marqueEquilibre);
}

// Un côté seulement (le lien part avec lui) ou les deux ; par la suppression ordinaire aussi.
void TestVirements::supprimer_data() {
    QTest::addColumn<bool>("cote");  // vrai : le retrait
    // Ways 0 and 2 must leave the same state behind. The ordinary deletion doesn't go through
    // SupprimerVirement and still has to remove the link.
    QTest::addColumn<int>("facon");  // 0 : celle-ci seulement, 1 : les deux, 2 : SupprimerTransaction
    QTest::newRow("retrait seul") << true << 0;
    QTest::newRow("dépôt seul") << false << 0;
    QTest::newRow("les deux depuis le retrait") << true << 1;
    QTest::newRow("les deux depuis le dépôt") << false << 1;
    QTest::newRow("suppression ordinaire du retrait") << true << 2;
    QTest::newRow("suppression ordinaire du dépôt") << false << 2;
}

void TestVirements::supprimer() {
    QFETCH(bool, cote);
    QFETCH(int, facon);
    Ouvert o;
    // This second transfer shares account 2 with the one under test. It shows that the deletion
    // picks its link by transaction key and not by account.
    const ClesVirement autreVirement = AjouterVirement(o.bd, QStringLiteral("2024-01-01"), QString(), 5, 2, 3, 0);
    const ClesVirement c = AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QString(), 50, 1, 2, 0);
    const std::int64_t cle = cote ? c.indexRetrait : c.indexDepot;
    const std::int64_t autre = cote ? c.indexDepot : c.indexRetrait;
    if (facon == 2) o.bd.SupprimerTransaction(static_cast<int>(cle));
    else SupprimerVirement(o.bd, cle, facon == 1);
    QVERIFY(ligne(o.bd, cle).isEmpty());
    // The other half disappears in way 1 alone; in the two other ways it must remain as an
    // ordinary row.
    QCOMPARE(ligne(o.bd, autre).isEmpty(), facon == 1);
    // The key of the other half must have no counterpart left, whether its row remains or not.
    QVERIFY(!AutreMoitieDe(o.bd, autre));
    // L'autre virement n'est pas touché.
    QCOMPARE(liens(o.f.chemin()),
             QStringList{QStringLiteral("%1→%2").arg(autreVirement.indexRetrait).arg(autreVirement.indexDepot)});
    // Two transfers make four rows. Deleting both halves leaves 2, deleting one leaves 3.
    QCOMPARE(o.f.nbLignes(), facon == 1 ? 2 : 3);
}

// Deux lignes déjà là ; le refus nomme la règle et n'écrit rien.
void TestVirements::lier_data() {
    QTest::addColumn<int>("retrait");
    QTest::addColumn<int>("depot");
    QTest::addColumn<QString>("refus");
    // 1 retrait 20 courant, 2 dépôt 20 épargne, 3 dépôt 20 courant, 4 dépôt 21 carte, 5 retrait 20
    // carte, 6 dépôt 20 carte ; 7→8 déjà un virement.
    QTest::newRow("retrait et dépôt de deux comptes") << 1 << 2 << QString();
    // Row 9 holds 20.00001, which is 0.00001 away from the 20 of row 5 and so below one
    // ten-thousandth. The two amounts count as equal.
    QTest::newRow("montant au dix-millième près") << 5 << 9 << QString();
    QTest::newRow("même compte") << 1 << 3 << QStringLiteral("Les deux transactions sont dans le même compte");
    // Rows 1 and 4 are a withdrawal and a deposit in different accounts, so only the gap between
    // 20 and 21 can cause the refusal.
    QTest::newRow("montants différents") << 1 << 4 << QStringLiteral("Les montants des transactions 1 et 4 diffèrent");
    // Two deposits of 20 in accounts 2 and 3: accounts and amounts fit, which leaves the type of
    // the first as the one broken rule.
    QTest::newRow("pas un retrait") << 2 << 6 << QStringLiteral("La transaction 2 n'est pas un retrait");
    QTest::newRow("pas un dépôt") << 1 << 5 << QStringLiteral("La transaction 5 n'est pas un dépôt");
    QTest::newRow("clé absente") << 1 << 99 << QStringLiteral("Aucune transaction n'a la clé 99.");
    // A row paired with itself also breaks the rules on type and account. The expected sentence
    // fixes which check has to answer first.
    QTest::newRow("la même ligne") << 1 << 1 << QStringLiteral("Un virement lie deux transactions différentes.");
    // Rows 7 and 6 would form a valid pair if 7 were free. The message must also name its current
    // partner, so that the user can find the existing transfer.
    QTest::newRow("retrait déjà lié") << 7 << 6 << QStringLiteral("La transaction 7 fait déjà partie d'un virement (avec la transaction 8)");
    QTest::newRow("dépôt déjà lié") << 1 << 8 << QStringLiteral("La transaction 8 fait déjà partie d'un virement (avec la transaction 7)");
}

void TestVirements::lier() {
    QFETCH(int, retrait);
    QFETCH(int, depot);
    QFETCH(QString, refus);
    Ouvert o;
    // The insertion order gives the keys 1 to 9 that the table refers to; a row added in the
    // middle would shift all those after it.
    o.f.transaction(QStringLiteral("2024-03-01"), kRetrait, 20, 1);
    o.f.transaction(QStringLiteral("2024-03-02"), kDepot, 20, 2);
    o.f.transaction(QStringLiteral("2024-03-02"), kDepot, 20, 1);
    o.f.transaction(QStringLiteral("2024-03-02"), kDepot, 21, 3);
    o.f.transaction(QStringLiteral("2024-03-02"), kRetrait, 20, 3);
    o.f.transaction(QStringLiteral("2024-03-02"), kDepot, 20, 3);
    AjouterVirement(o.bd, QStringLiteral("2024-03-03"), QString(), 20, 1, 3, 0);  // 7 → 8
    o.f.transaction(QStringLiteral("2024-03-04"), kDepot, 20.00001, 1);           // 9
    // The snapshot is taken after the whole setup, so on refusal it includes the existing link 7→8
    // and proves that it wasn't disturbed.
    const QStringList avant = contenu(o.f.chemin());
    try {
        LierVirement(o.bd, retrait, depot);
        QVERIFY2(refus.isEmpty(), "accepté à tort");
        // The list is searched instead of compared whole, because 7→8 is already in it.
        QVERIFY(liens(o.f.chemin()).contains(QStringLiteral("%1→%2").arg(retrait).arg(depot)));
        QCOMPARE(AutreMoitieDe(o.bd, depot)->indexTransaction, retrait);
        // Linking joins two existing rows and must not add any, so the count stays at nine.
        QCOMPARE(o.f.nbLignes(), 9);
    } catch (const Refus &r) {
        QVERIFY2(!refus.isEmpty(), qPrintable(r.phrase()));
        QVERIFY2(r.phrase().startsWith(refus), qPrintable(r.phrase()));
        QCOMPARE(contenu(o.f.chemin()), avant);
    }
}

void TestVirements::delier() {
    Ouvert o;
    const ClesVirement c = AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QString(), 50, 1, 2, 0);
    // The key given is the deposit's and the value returned is the key of the other half, here the
    // withdrawal. Either half can be used to undo the link.
    QCOMPARE(DelierVirement(o.bd, c.indexDepot), c.indexRetrait);
    QVERIFY(liens(o.f.chemin()).isEmpty());
    QCOMPARE(o.f.nbLignes(), 2);  // les deux lignes restent
    try {
        DelierVirement(o.bd, c.indexDepot);
        // The second attempt has to throw. QFAIL marks the test as failed and returns if the call
        // comes back normally.
        QFAIL("délié deux fois");
    } catch (const Refus &r) {
        QCOMPARE(r.phrase(), QStringLiteral("La transaction %1 ne fait partie d'aucun virement.").arg(c.indexDepot));
    }
    // Une fois délié, le type peut changer.
    MettreAJourVirement(o.bd, c.indexDepot, QStringLiteral("2024-03-05"), QString(), Valeur(kRetrait), 50, 2, Valeur());
    // The same change of type is refused while the link exists, as modifierUnCote shows. On a row
    // that is no longer linked, MettreAJourVirement acts as a plain edit.
    QVERIFY(ligne(o.bd, c.indexDepot).contains(kRetrait));
}

// Les lignes proposées pour « Lier en virement… », la plus proche d'abord.
void TestVirements::propositions_data() {
    QTest::addColumn<int>("cle");
    QTest::addColumn<QList<int>>("proposees");
    QTest::addColumn<QString>("refus");
    // 1 : retrait de 20 du courant le 2024-03-10 ; 2 à 9 : autour (voir propositions()).
    QTest::newRow("depuis le retrait") << 1 << QList<int>{3, 2, 7} << QString();
    // Seen from deposit 2 in account 2, withdrawal 8 is in the same account and withdrawal 9 is
    // already linked. That leaves row 1, two days away.
    QTest::newRow("depuis un dépôt") << 2 << QList<int>{1} << QString();
    QTest::newRow("déjà lié") << 10 << QList<int>{} << QStringLiteral("La transaction 10 fait déjà partie d'un virement");
    // Row 12 has neither of the two known types, so there is no opposite type to look for; the
    // call refuses instead of returning an empty list.
    QTest::newRow("type inconnu") << 12 << QList<int>{} << QStringLiteral("Seul un retrait ou un dépôt");
    // The date of row 13 isn't in year-month-day form, so no distance in days can be computed from
    // it.
    QTest::newRow("date mal formée") << 13 << QList<int>{} << QStringLiteral("La date de cette transaction n'est pas");
    QTest::newRow("clé absente") << 99 << QList<int>{} << QStringLiteral("Aucune transaction n'a la clé 99.");
}

void TestVirements::propositions() {
    QFETCH(int, cle);
    QFETCH(QList<int>, proposees);
    QFETCH(QString, refus);
    Ouvert o;
    // For row 1 the rows around it test one rule each. Rows 3, 2 and 7 are 1, 2 and 5 days away
    // and are kept in that order; row 4, at 6 days, is out of range.
    o.f.transaction(QStringLiteral("2024-03-10"), kRetrait, 20, 1);     // 1
    o.f.transaction(QStringLiteral("2024-03-12"), kDepot, 20, 2);       // 2 : deux jours
    o.f.transaction(QStringLiteral("2024-03-09"), kDepot, 20, 3);       // 3 : un jour
    o.f.transaction(QStringLiteral("2024-03-16"), kDepot, 20, 2);       // 4 : six jours
    o.f.transaction(QStringLiteral("2024-03-10"), kDepot, 20, 1);       // 5 : même compte
    o.f.transaction(QStringLiteral("2024-03-10"), kDepot, 20.01, 2);    // 6 : autre montant
    o.f.transaction(QStringLiteral("2024-03-05"), kDepot, 20, 3);       // 7 : cinq jours
    o.f.transaction(QStringLiteral("2024-03-10"), kRetrait, 20, 2);     // 8 : même type
    AjouterVirement(o.bd, QStringLiteral("2024-03-10"), QString(), 20, 3, 2, 0);  // 9 → 10 : déjà liés
    o.f.transaction(QStringLiteral("2024-03-10"), kDepot, 20, 2);       // 11
    // Row 11 is renumbered 12 and given an unknown type, written straight into the file. The next
    // insertion then gets key 13, as the table expects.
    o.f.sql(QStringLiteral("UPDATE Transactions SET IndexTransaction = 12, TypeTransaction = 'Virement' WHERE IndexTransaction = 11"));
    o.f.transaction(QStringLiteral("10/03/2024"), kDepot, 20, 2);       // 13
    try {
        QList<int> vues;
        for (const PropositionLien &p : PropositionsDeLien(o.bd, cle)) vues << static_cast<int>(p.indexTransaction);
        QVERIFY2(refus.isEmpty(), "accepté à tort");
        // The comparison covers the order as well as the content, so {2, 3, 7} would fail where
        // {3, 2, 7} passes.
        QCOMPARE(vues, proposees);
        if (cle == 1) {
            const PropositionLien p = PropositionsDeLien(o.bd, 1)[0];
            QCOMPARE(p.nomCompte, QStringLiteral("Carte"));
            // The proposed deposit is dated the day before the withdrawal and the value is still
            // 1: jours is a distance without a sign.
            QCOMPARE(p.jours, 1);
        }
    } catch (const Refus &r) {
        QVERIFY2(!refus.isEmpty(), qPrintable(r.phrase()));
        QVERIFY2(r.phrase().startsWith(refus), qPrintable(r.phrase()));
    }
}

// Un compte supprimé en déplaçant ses transactions : le lien suit ses lignes, sauf quand les deux
// côtés arrivent dans le même compte.
void TestVirements::deplacementsDeComptes_data() {
    QTest::addColumn<int>("supprime");
    QTest::addColumn<int>("vers");
    QTest::addColumn<bool>("garde");
    QTest::newRow("le départ vers un troisième compte") << 1 << 3 << true;
    QTest::newRow("l'arrivée vers un troisième compte") << 2 << 3 << true;
    QTest::newRow("le départ vers l'arrivée") << 1 << 2 << false;
    QTest::newRow("l'arrivée vers le départ") << 2 << 1 << false;
}

void TestVirements::deplacementsDeComptes() {
    QFETCH(int, supprime);
    QFETCH(int, vers);
    QFETCH(bool, garde);
    Ouvert o;
    const ClesVirement c = AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QString(), 50, 1, 2, 0);
    // Account 1 or 2 is removed and its single row moves to the target. Moving 1 to 3 leaves a
    // transfer from 3 to 2, while moving 1 to 2 puts both rows in account 2.
    SupprimerEnDeplacant(o.bd, GenreEntree::Compte, supprime, vers);
    QCOMPARE(liens(o.f.chemin()).size(), garde ? 1 : 0);
    // A link kept between two rows of one account would be reported here, so this checks that the
    // link really went when the accounts merged.
    QVERIFY(LiensRompus(o.bd.base()).empty());
    // Removing an account this way must not remove its rows, even when the link between them is
    // dropped.
    QCOMPARE(o.f.nbLignes(), 2);
    QCOMPARE(AutreMoitieDe(o.bd, c.indexRetrait).has_value(), garde);
}

// Ce qu'un autre programme a pu faire aux lignes : verifier le dit, --reparer délie.
void TestVirements::liensRompus_data() {
    // The statements use keys 1 and 2, the withdrawal and deposit of the single transfer written
    // at the start of each case.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("raison");
    QTest::newRow("retrait effacé") << "DELETE FROM Transactions WHERE IndexTransaction = 1" << "le retrait n'existe plus";
    QTest::newRow("dépôt effacé") << "DELETE FROM Transactions WHERE IndexTransaction = 2" << "le dépôt n'existe plus";
    // Two reasons for one link are joined with a comma in a single entry, so the count of broken
    // links stays at one.
    QTest::newRow("les deux effacés") << "DELETE FROM Transactions"
                                      << "le retrait n'existe plus, le dépôt n'existe plus";
    QTest::newRow("montant changé") << "UPDATE Transactions SET MontantTransaction = 51 WHERE IndexTransaction = 2"
                                    << "les montants diffèrent";
    // An amount that is Null on one side counts as different from the 50 on the other; it must not
    // pass as equal or be skipped.
    QTest::newRow("montant Null") << "UPDATE Transactions SET MontantTransaction = NULL WHERE IndexTransaction = 1"
                                  << "les montants diffèrent";
    QTest::newRow("type changé") << "UPDATE Transactions SET TypeTransaction = 'Dépôt' WHERE IndexTransaction = 1"
                                 << "le retrait n'est pas un « Retrait »";
    QTest::newRow("même compte") << "UPDATE Transactions SET idCompte = 1 WHERE IndexTransaction = 2"
                                 << "les deux lignes sont dans le même compte";
    // The added link points to rows that don't exist, while the original 1→2 stays valid. Exactly
    // one entry is still expected, which shows that valid links aren't reported.
    QTest::newRow("lien vers des clés inconnues") << "INSERT INTO kesmar_virements VALUES (40, 41)"
                                                  << "le retrait n'existe plus, le dépôt n'existe plus";
}

void TestVirements::liensRompus() {
    QFETCH(QString, sql);
    QFETCH(QString, raison);
    Ouvert o;
    AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QString(), 50, 1, 2, 0);
    // The list is empty before the change, so what is found afterwards comes from the statement of
    // the current case.
    QVERIFY(LiensRompus(o.bd.base()).empty());
    o.f.sql(sql);
    const std::vector<LienRompu> rompus = LiensRompus(o.bd.base());
    QCOMPARE(rompus.size(), std::size_t(1));
    QCOMPARE(rompus[0].raison, raison);
    // La commande le dit, et --reparer délie sans toucher aux lignes.
    const int lignes = o.f.nbLignes();
    Sortie s = lancer({QStringLiteral("verifier"), o.f.chemin()});
    // A broken link gives exit code 1, so a script can notice it without reading the text.
    QCOMPARE(s.code, 1);
    QVERIFY2(s.out.contains(raison), qPrintable(s.out));
    s = lancer({QStringLiteral("verifier"), QStringLiteral("--reparer"), o.f.chemin()});
    QVERIFY2(s.out.contains(QStringLiteral("délié")), qPrintable(s.out));
    QVERIFY(LiensRompus(o.bd.base()).empty());
    // The rows were counted after the outside change and before the repair. The repair must
    // neither delete the remaining half nor bring back the missing one.
    QCOMPARE(o.f.nbLignes(), lignes);
    s = lancer({QStringLiteral("verifier"), o.f.chemin()});
    QVERIFY2(!s.out.contains(raison), qPrintable(s.out));
}

// « Par mois » et « Par catégorie » laissent les virements de côté (et les comptent) ; le solde les garde.
void TestVirements::graphiques_data() {
    QTest::addColumn<int>("compte");  // 0 : tous les comptes
    // These amounts are whole numbers of ten-thousandths: 1000 is written 10000000 and 42.50 is
    // written 425000.
    QTest::addColumn<qlonglong>("depotsMars");
    QTest::addColumn<qlonglong>("retraitsMars");
    // This counts transfer rows, not links. One transfer gives 2 when all accounts are read, one
    // for each half, and 1 when a single account is read.
    QTest::addColumn<qlonglong>("nbVirementsMois");
    QTest::addColumn<qlonglong>("retraitsCategorie");
    QTest::addColumn<qlonglong>("nbVirementsCategorie");
    QTest::addColumn<qlonglong>("soldeMars");
    // Courant : dépôt 1000, retrait 30 ; virement de 200 du courant vers l'épargne ; retrait 12,50 de l'épargne.
    QTest::newRow("tous les comptes") << 0 << 10000000LL << 425000LL << 2LL << 425000LL << 1LL << 9575000LL;
    // Withdrawals show 30 because the 200 sent to savings is left out, but the balance includes
    // it: 1000 − 30 − 200 = 770, written 7700000.
    QTest::newRow("courant") << 1 << 10000000LL << 300000LL << 1LL << 300000LL << 1LL << 7700000LL;
    // The savings account holds the deposit half, so the count by category, which looks at
    // withdrawals, is 0 while the count by month is 1. The balance is 200 − 12.50 = 187.50.
    QTest::newRow("épargne") << 2 << 0LL << 125000LL << 1LL << 125000LL << 0LL << 1875000LL;
}

void TestVirements::graphiques() {
    QFETCH(int, compte);
    QFETCH(qlonglong, depotsMars);
    QFETCH(qlonglong, retraitsMars);
    QFETCH(qlonglong, nbVirementsMois);
    QFETCH(qlonglong, retraitsCategorie);
    QFETCH(qlonglong, nbVirementsCategorie);
    QFETCH(qlonglong, soldeMars);
    Ouvert o;
    o.f.transaction(QStringLiteral("2024-03-01"), kDepot, 1000, 1, 1);
    o.f.transaction(QStringLiteral("2024-03-02"), kRetrait, 30, 1, 1);
    o.f.transaction(QStringLiteral("2024-03-20"), kRetrait, 12.5, 2, 1);
    AjouterVirement(o.bd, QStringLiteral("2024-03-10"), QString(), 200, 1, 2, 1);
    // Zero in the table becomes an empty optional, which stands for all accounts.
    const CompteGraphique c = compte ? CompteGraphique(compte) : std::nullopt;
    const AnneeParMois a = LireAnneeParMois(o.bd.base(), 2024, c);
    // The months are indexed from zero, so position 2 is March, where all four operations of this
    // test fall.
    QCOMPARE(a.mois[2].depots, depotsMars);
    QCOMPARE(a.mois[2].retraits, retraitsMars);
    QCOMPARE(a.nbVirements, nbVirementsMois);
    const RetraitsParCategorie r = LireRetraitsParCategorie(o.bd.base(), 2024, c);
    QCOMPARE(r.total, retraitsCategorie);
    QCOMPARE(r.nbVirements, nbVirementsCategorie);
    const SoldeMensuel s = LireSoldeMensuel(o.bd.base(), c);
    // March is the last month with a transaction, so the last point of the curve carries its
    // closing balance.
    QCOMPARE(s.points.back().solde, soldeMars);
    // Délié, le virement redevient un retrait et un dépôt ordinaires.
    DelierVirement(o.bd, 4);
    QCOMPARE(LireAnneeParMois(o.bd.base(), 2024, c).nbVirements, 0);
    // Once unlinked, the two rows count in the monthly sums again. As everything happened in
    // March, the net of that month now equals the balance: 1000 − 230 = 770 for account 1.
    QCOMPARE(LireAnneeParMois(o.bd.base(), 2024, c).mois[2].net(), soldeMars);
}

// La colonne « Virement » des deux formes : le compte de l'autre côté, vide hors virement.
void TestVirements::exporter_data() {
    QTest::addColumn<int>("forme");
    QTest::addColumn<QStringList>("lignes");
    QTest::newRow("pour les programmes")
        << int(FormeExport::Script)
        << QStringList{"Numéro,Date,Compte,Catégorie,Type,Montant,Détails,idCompte,idCategorie,Virement",
                       "1,2024-03-01,Courant,,Dépôt,1000,,1,,",
                       "2,2024-03-05,Courant,Épargne,Retrait,200.5,Mise de côté,1,2,Épargne",
                       "3,2024-03-05,Épargne,Épargne,Dépôt,200.5,Mise de côté,2,2,Courant",
                       "4,2024-03-06,Courant,,Retrait,7,,1,,(compte n° 3 absent)",
                       "5,2024-03-06,,,Dépôt,7,,3,,Courant"};
    // The spreadsheet form differs in more than its separator: it starts with a byte order mark,
    // puts decimal-comma amounts in quotes and adds a signed amount that is negative for
    // withdrawals.
    QTest::newRow("tableur")
        << int(FormeExport::Tableur)
        << QStringList{"\uFEFFNuméro;Date;Compte;Catégorie;Type;Montant;Montant signé;Détails;idCompte;idCategorie;Virement",
                       "1;2024-03-01;Courant;;Dépôt;1000;1000;;1;;",
                       "2;2024-03-05;Courant;Épargne;Retrait;\"200,5\";\"-200,5\";Mise de côté;1;2;Épargne",
                       "3;2024-03-05;Épargne;Épargne;Dépôt;\"200,5\";\"200,5\";Mise de côté;2;2;Courant",
                       "4;2024-03-06;Courant;;Retrait;7;-7;;1;;(compte n° 3 absent)",
                       "5;2024-03-06;;;Dépôt;7;7;;3;;Courant"};
}

void TestVirements::exporter() {
    QFETCH(int, forme);
    QFETCH(QStringList, lignes);
    Ouvert o;
    o.f.transaction(QStringLiteral("2024-03-01"), kDepot, 1000, 1);
    AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QStringLiteral("Mise de côté"), 200.5, 1, 2, 2);
    AjouterVirement(o.bd, QStringLiteral("2024-03-06"), QString(), 7, 1, 3, 0);
    // The account is deleted directly in SQL, so its row 5 stays. Row 4 must then give the number
    // of the missing account as its counterpart, while row 5 has no account name of its own but
    // still names Courant.
    o.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 3"));
    std::string sortie;
    // The export is handed over in pieces through the callback, so they are appended and split
    // into lines only when it has finished.
    EcrireExport(o.bd.base(), FormeExport(forme), {}, [&](std::string_view s) { sortie.append(s); });
    QStringList vues = QString::fromStdString(sortie).split(QStringLiteral("\r\n"));
    // The last line also ends with a line break, so the split leaves one empty item. It is checked
    // and removed before the comparison.
    QCOMPARE(vues.takeLast(), QString());
    QCOMPARE(vues, lignes);
}

// « Virements seulement » : par l'index des mots comme sans lui, et par l'outil.
void TestVirements::recherche_data() {
    QTest::addColumn<bool>("index");
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QList<int>>("trouvees");
    for (const bool index : {true, false}) {
        const char *nom = index ? "index" : "sans index";
        // Results come newest first: the transfer of 6 March before that of 5 March, and the
        // higher key first within a day.
        QTest::addRow("%s : tous les virements", nom) << index << QString() << QList<int>{5, 4, 3, 2};
        QTest::addRow("%s : un mot", nom) << index << QStringLiteral("épargne") << QList<int>{3, 2};
        // The word does occur in row 1, but that row isn't a transfer. The filter has to reject a
        // match that the words alone would give.
        QTest::addRow("%s : un mot hors virement", nom) << index << QStringLiteral("loyer") << QList<int>{};
    }
}

void TestVirements::recherche() {
    QFETCH(bool, index);
    QFETCH(QString, mots);
    QFETCH(QList<int>, trouvees);
    Ouvert o;
    // This ordinary withdrawal contains both searched words, so it would appear in two of the
    // three cases if the transfer filter were ignored.
    o.f.transaction(QStringLiteral("2024-03-01"), kRetrait, 800, 1, 1, QStringLiteral("Loyer épargne"));       // 1
    AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QStringLiteral("Épargne du mois"), 200, 1, 2, 0);     // 2 → 3
    AjouterVirement(o.bd, QStringLiteral("2024-03-06"), QStringLiteral("Carte"), 50, 1, 3, 0);                // 4 → 5
    // Without the index the search must take its other path, and the same expected lists then
    // prove that both paths agree.
    if (!index) SupprimerIndexRecherche(o.bd.base());
    CriteresRecherche c;
    c.mots = mots;
    c.virements = true;
    const ResultatRecherche r = Rechercher(o.bd.base(), c, 0);
    // The index is used only when it exists and there are words to look up; a search by filter
    // alone reports parIndex as false even with the index present.
    QCOMPARE(r.parIndex, index && !mots.isEmpty());
    QList<int> vues;
    for (const LigneRecherche &l : r.lignes) vues << l.indexTransaction;
    QCOMPARE(vues, trouvees);
    QCOMPARE(r.nombre, std::size_t(trouvees.size()));
    // L'outil : la même option.
    QStringList args{QStringLiteral("chercher"), o.f.chemin(), QStringLiteral("--virements")};
    if (!mots.isEmpty()) args << mots;
    const Sortie s = lancer(args);
    QCOMPARE(s.code, 0);
    QList<int> parOutil;
    // Data lines are recognised by a leading digit and a tab, which skips headings and summaries.
    // The first field is the transaction key.
    for (const QString &ligne : s.out.split(u'\n'))
        if (!ligne.isEmpty() && ligne[0].isDigit() && ligne.contains(u'\t')) parOutil << ligne.section(u'\t', 0, 0).toInt();
    QCOMPARE(parOutil, trouvees);
    // Sans table des virements, il n'y en a aucun.
    if (mots.isEmpty()) {
        // With the table gone the search must return nothing instead of raising an error. One case
        // per index setting is enough, so the ones with words skip this.
        o.f.sql(QStringLiteral("DROP TABLE kesmar_virements"));
        QVERIFY(Rechercher(o.bd.base(), c, 0).lignes.empty());
    }
}

// Une opération périodique qui est un virement : chaque occurrence écrit les deux lignes et leur lien.
void TestVirements::periodiques_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("vers");
    QTest::addColumn<QString>("refus");        // à l'enregistrement de la règle
    QTest::addColumn<QString>("sqlAvantDues");  // ce qu'un autre programme fait ensuite
    QTest::addColumn<int>("lignes");            // transactions écrites par les dues
    QTest::addColumn<int>("nbLiens");
    // Three monthly occurrences give two rows each, hence 6 rows and 3 links.
    QTest::newRow("retrait vers l'épargne") << QString(kRetrait) << 2 << QString() << QString() << 6 << 3;
    // An arrival account of 0 means the rule isn't a transfer, so each occurrence writes one row
    // and no link.
    QTest::newRow("sans compte d'arrivée") << QString(kRetrait) << 0 << QString() << QString() << 3 << 0;
    QTest::newRow("un dépôt") << QString(kDepot) << 2 << QStringLiteral("un virement part d'un retrait") << QString() << 0 << 0;
    QTest::newRow("vers le même compte") << QString(kRetrait) << 1 << QStringLiteral("un virement va d'un compte à un autre")
                                         << QString() << 0 << 0;
    // The rule is accepted because account 3 still exists when it is saved. The account disappears
    // before the occurrences are recorded, and the refusal must then leave no row at all.
    QTest::newRow("compte d'arrivée disparu") << QString(kRetrait) << 3 << QString()
                                              << QStringLiteral("DELETE FROM Compte WHERE id = 3") << 0 << 0;
}

void TestVirements::periodiques() {
    QFETCH(QString, type);
    QFETCH(int, vers);
    QFETCH(QString, refus);
    QFETCH(QString, sqlAvantDues);
    QFETCH(int, lignes);
    QFETCH(int, nbLiens);
    Ouvert o;
    Periodique p;
    p.idCompte = 1;
    p.idCategorie = 2;
    p.typeTransaction = type;
    p.montant = 150;
    p.details = QStringLiteral("Épargne du mois");
    p.rythme = Rythme{Unite::Mois, 1};
    // Starting on the 31st makes the short months matter: the occurrences fall on 31 January, 29
    // February and 31 March.
    p.ancre = QDate(2024, 1, 31);
    p.idCompteVers = vers;
    std::int64_t id = 0;
    try {
        id = AjouterPeriodique(o.bd.base(), p);
        QVERIFY2(refus.isEmpty(), "accepté à tort");
    } catch (const Refus &r) {
        QVERIFY2(!refus.isEmpty() && r.phrase().startsWith(refus), qPrintable(r.phrase()));
        // A refused rule must not be stored, not even without its arrival account.
        QVERIFY(LirePeriodiques(o.bd.base()).empty());
        return;
    }
    QCOMPARE(LirePeriodiques(o.bd.base())[0].idCompteVers, vers);
    if (!sqlAvantDues.isEmpty()) o.f.sql(sqlAvantDues);
    std::vector<Choix> choix;
    for (const Due &d : LireDues(o.bd.base(), QDate(2024, 3, 31))) choix.push_back({d, true});
    // The count is checked before recording, so a mistake in the dates can't be taken for a
    // mistake in writing the transfers.
    QCOMPARE(choix.size(), std::size_t(3));
    try {
        EnregistrerDues(o.bd.base(), choix);
        QVERIFY2(sqlAvantDues.isEmpty(), "enregistré malgré le compte disparu");
    } catch (const Refus &r) {
        QVERIFY2(r.phrase().contains(QStringLiteral("le compte d'arrivée du virement périodique « Épargne du mois »")),
                 qPrintable(r.phrase()));
    }
    // This runs after a refusal as well. The expected count is then zero, which shows that no
    // occurrence was written in part.
    QCOMPARE(o.f.nbLignes(), lignes);
    QCOMPARE(static_cast<int>(LireVirements(o.bd).size()), nbLiens);
    QVERIFY(LiensRompus(o.bd.base()).empty());
    if (nbLiens > 0) {
        // Le 29 février (le 31 ramené), sur les deux comptes, avec la catégorie.
        QCOMPARE(ligne(o.bd, 3), QStringLiteral("2024-02-29|Épargne du mois|Retrait|150|1|2"));
        // Keys 1 and 2 belong to January, so 3 and 4 are the two halves for February; each
        // occurrence writes its withdrawal before its deposit.
        QCOMPARE(ligne(o.bd, 4), QStringLiteral("2024-02-29|Épargne du mois|Dépôt|150|2|2"));
        // Plus de compte d'arrivée : les occurrences suivantes sont des retraits seuls.
        Periodique m = LirePeriodiques(o.bd.base())[0];
        // The counter read with the rule is handed back unchanged, so removing the arrival account
        // doesn't make past occurrences due again.
        const std::int64_t passees = m.passees;
        m.idCompteVers = 0;
        ModifierPeriodique(o.bd.base(), m, passees);
        QCOMPARE(LirePeriodiques(o.bd.base())[0].idCompteVers, 0);
        std::vector<Choix> suite;
        for (const Due &d : LireDues(o.bd.base(), QDate(2024, 4, 30))) suite.push_back({d, true});
        EnregistrerDues(o.bd.base(), suite);
        // Only 30 April is still due, and it adds a single row. The number of links stays as it
        // was.
        QCOMPARE(o.f.nbLignes(), lignes + 1);
        QCOMPARE(static_cast<int>(LireVirements(o.bd).size()), nbLiens);
        // Supprimée, l'opération ne laisse rien dans la table des virements périodiques.
        SupprimerPeriodique(o.bd.base(), id);
        QCOMPARE(o.f.nbLignes(QStringLiteral("kesmar_periodiques_virement")), 0);
        // Une ligne laissée par un autre programme : verifier la dit, --reparer la retire.
        o.f.sql(QStringLiteral("INSERT INTO kesmar_periodiques_virement VALUES (77, 2)"));
        Sortie v = lancer({QStringLiteral("verifier"), o.f.chemin()});
        QVERIFY2(v.out.contains(QStringLiteral("opération n° 77 : l'opération n'existe plus")), qPrintable(v.out));
        // A leftover entry for rule 77, which doesn't exist, is enough for exit code 1.
        QCOMPARE(v.code, 1);
        v = lancer({QStringLiteral("verifier"), QStringLiteral("--reparer"), o.f.chemin()});
        QVERIFY2(v.out.contains(QStringLiteral("virements périodiques retirés")), qPrintable(v.out));
        QCOMPARE(o.f.nbLignes(QStringLiteral("kesmar_periodiques_virement")), 0);
    }
}

// Le relevé d'un compte face aux virements : l'autre côté d'un virement écrit est « déjà présent »,
// une ligne qui répond à une ligne d'un autre compte est proposée en virement et liée à l'import.
void TestVirements::releve_data() {
    QTest::addColumn<int>("compte");          // le compte du relevé
    QTest::addColumn<QStringList>("lignes");  // « date montant » (montant signé)
    // This is the choice passed to the import. The preview doesn't depend on it: the same proposal
    // appears whether it is then linked or not.
    QTest::addColumn<bool>("lier");
    QTest::addColumn<QStringList>("etats");   // par ligne : « nouvelle », « présente », « virement N »
    QTest::addColumn<QStringList>("liens");   // après l'import de toutes les lignes
    // 1 → 2 : virement écrit du courant vers l'épargne (2024-03-05, 200) ; 3 : dépôt de 50 sur
    // l'épargne le 2024-03-07 ; 4 : retrait de 80 de la carte le 2024-03-01.
    QTest::newRow("l'autre côté d'un virement écrit") << 2 << QStringList{"2024-03-05 200"} << true
                                                     << QStringList{"présente"} << QStringList{"1→2"};
    // The debit of 50 on 4 March answers deposit 3, made on 7 March in savings. The imported row
    // gets key 5, and being the withdrawal it comes first in 5→3.
    QTest::newRow("proposé et lié") << 1 << QStringList{"2024-03-04 -50"} << true << QStringList{"virement 3"}
                                    << QStringList{"1→2", "5→3"};
    QTest::newRow("proposé, pas lié") << 1 << QStringList{"2024-03-04 -50"} << false << QStringList{"virement 3"}
                                      << QStringList{"1→2"};
    // Here the statement brings the deposit, so the existing withdrawal 4 comes first and the link
    // is 4→5.
    QTest::newRow("un dépôt face à un retrait") << 1 << QStringList{"2024-03-03 80"} << true << QStringList{"virement 4"}
                                                << QStringList{"1→2", "4→5"};
    // Both debits could answer deposit 3. The first one listed takes it, although the second is
    // closer in time, and the second is then a plain new operation.
    QTest::newRow("proposé une seule fois") << 1 << QStringList{"2024-03-04 -50", "2024-03-06 -50"} << true
                                            << QStringList{"virement 3", "nouvelle"} << QStringList{"1→2", "5→3"};
    // 13 March is six days after the deposit of 7 March, beyond the range in which a counterpart
    // is proposed.
    QTest::newRow("trop loin") << 1 << QStringList{"2024-03-13 -50"} << true << QStringList{"nouvelle"}
                               << QStringList{"1→2"};
    // The amount and date would answer deposit 2, but that row already belongs to the transfer 1→2
    // and can't be offered again.
    QTest::newRow("déjà lié : rien") << 3 << QStringList{"2024-03-05 -200"} << true << QStringList{"nouvelle"}
                                     << QStringList{"1→2"};
}

void TestVirements::releve() {
    QFETCH(int, compte);
    QFETCH(QStringList, lignes);
    QFETCH(bool, lier);
    QFETCH(QStringList, etats);
    QFETCH(QStringList, liens);
    Ouvert o;
    AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QStringLiteral("Épargne"), 200, 1, 2, 0);  // 1 → 2
    o.f.transaction(QStringLiteral("2024-03-07"), kDepot, 50, 2);                                    // 3
    o.f.transaction(QStringLiteral("2024-03-01"), kRetrait, 80, 3);                                  // 4
    std::vector<OperationReleve> ops;
    // Each text is split at its space into date and signed amount, and the amount is scaled to
    // ten-thousandths: « -50 » becomes -500000.
    for (const QString &l : lignes)
        ops.push_back({l.section(u' ', 0, 0), static_cast<std::int64_t>(l.section(u' ', 1, 1).toDouble() * 10000),
                       QStringLiteral("relevé"), QString(), QString()});
    const std::vector<ApercuOperation> apercu = ComparerReleve(o.bd.base(), compte, ops);
    QStringList vus;
    // The status is tested before the proposal, so an operation already in the file is shown as
    // present whatever virementAvec holds.
    for (const ApercuOperation &a : apercu)
        vus << (a.statut == StatutReleve::DejaPresente ? QStringLiteral("présente")
                : a.virementAvec != 0                  ? QStringLiteral("virement %1").arg(a.virementAvec)
                                                       : QStringLiteral("nouvelle"));
    QCOMPARE(vus, etats);
    for (const ApercuOperation &a : apercu)
        if (a.virementAvec == 3) QCOMPARE(a.compteVirement, QStringLiteral("Épargne"));
    // Every operation is selected for import, so differences between the cases come from the
    // preview and from lier.
    const ResultatImport r =
        ImporterReleve(o.bd.base(), compte, ops, apercu, std::vector<bool>(ops.size(), true), {}, lier);
    // The :: is needed because the local list fetched from the table has the same name and hides
    // the function.
    QCOMPARE(::liens(o.f.chemin()), liens);
    // One is subtracted for 1→2, which existed before the import and must not be counted among the
    // links it made.
    QCOMPARE(r.virementsLies, static_cast<int>(liens.size()) - 1);
    QVERIFY(LiensRompus(o.bd.base()).empty());
}

// L'aperçu de l'outil nomme la proposition ; il ne lie rien de lui-même.
void TestVirements::releveParLOutil() {
    Ouvert o;
    o.f.transaction(QStringLiteral("2024-03-07"), kDepot, 50, 2);  // 1
    // The database is closed here because another process is about to work on the same file.
    o.bd.FermerBase();
    const QString csv = QDir(o.f.dossier()).filePath(QStringLiteral("releve.csv"));
    {
        // The inner block closes the CSV file before the tool starts, so its content is completely
        // written when it is read.
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Date;Libellé;Montant\n2024-03-05;VIREMENT;-50,00\n");
    }
    // Le relevé se lit dans un processus enfant : l'outil lancé pour de bon.
    QProcess p;
    p.start(QStringLiteral(KESMAR_OUTIL_BASE), {QStringLiteral("releve"), o.f.chemin(), csv, QStringLiteral("--compte"),
                                                QStringLiteral("1")});
    QVERIFY(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
    // The tabs on both sides are part of the expected text: the proposal must fill a whole column,
    // with the account name and the key of the deposit.
    QVERIFY2(out.contains(QStringLiteral("\tNouvelle — virement avec « Épargne » ? (n° 1)\t")), qPrintable(out));
    // The imported row joins the deposit already there, which makes two. The proposal itself wrote
    // no link, and even the table of links must remain absent.
    QCOMPARE(o.f.nbLignes(), 2);
    QCOMPARE(liens(o.f.chemin()), QStringList{QStringLiteral("(absente)")});
}

// Une table de ce nom faite par un autre programme : les virements s'arrêtent en français, le
// reste marche (une suppression ordinaire n'y touche pas).
void TestVirements::tableEtrangere() {
    Ouvert o;
    o.f.transaction(QStringLiteral("2024-03-01"), kRetrait, 20, 1);
    o.f.transaction(QStringLiteral("2024-03-02"), kDepot, 20, 2);
    o.f.sql(QStringLiteral("CREATE TABLE kesmar_virements (a TEXT, b TEXT); INSERT INTO kesmar_virements VALUES ('1', '2')"));
    const QStringList avant = contenu(o.f.chemin());
    // The three calls share the same checks. Reading the list is among them, since it too must
    // refuse this table instead of showing its content as transfers.
    for (const auto &ecrire : std::initializer_list<std::function<void()>>{
             [&] { AjouterVirement(o.bd, QStringLiteral("2024-03-05"), QString(), 50, 1, 2, 0); },
             [&] { LierVirement(o.bd, 1, 2); }, [&] { LireVirements(o.bd); }}) {
        try {
            ecrire();
            QFAIL("table étrangère acceptée");
        } catch (const Refus &r) {
            QVERIFY2(r.phrase().contains(QStringLiteral("n'a pas les colonnes attendues")), qPrintable(r.phrase()));
        }
        QCOMPARE(contenu(o.f.chemin()), avant);
    }
    // Looking up a counterpart behaves differently from listing: it answers that there is none.
    // This lets ordinary work on a row continue despite the foreign table.
    QVERIFY(!AutreMoitieDe(o.bd, 1));
    o.bd.SupprimerTransaction(1);
    QCOMPARE(o.f.nbLignes(), 1);
    // The foreign table still has its row, so the deletion of transaction 1 didn't reach into it.
    // The snapshot doesn't cover this content, hence the separate count.
    QCOMPARE(o.f.nbLignes(QStringLiteral("kesmar_virements")), 1);
    const Sortie s = lancer({QStringLiteral("verifier"), o.f.chemin()});
    QVERIFY2(s.out.contains(QStringLiteral("« kesmar_virements »")), qPrintable(s.out));
}

// Un fichier d'avant les virements : aucun virement, et le lire ne crée rien.
void TestVirements::fichierSansTable() {
    Ouvert o;
    o.f.transaction(QStringLiteral("2024-03-01"), kRetrait, 20, 1);
    QVERIFY(!AutreMoitieDe(o.bd, 1));
    QVERIFY(LireVirements(o.bd).empty());
    QVERIFY(LiensRompus(o.bd.base()).empty());
    o.bd.SupprimerTransaction(1);
    // Removing an account normally has to look after links, so this path is also run without the
    // table and must not create it.
    SupprimerEnDeplacant(o.bd, GenreEntree::Compte, 1, 2);
    QCOMPARE(liens(o.f.chemin()), QStringList{QStringLiteral("(absente)")});
    const Sortie s = lancer({QStringLiteral("virements"), o.f.chemin()});
    // An empty list is a success for the command, not an error.
    QCOMPARE(s.code, 0);
    QCOMPARE(liens(o.f.chemin()), QStringList{QStringLiteral("(absente)")});
}

// Les commandes qui écrivent : leur phrase, leur code, et ce qui reste dans le fichier.
void TestVirements::outil_data() {
    QTest::addColumn<QStringList>("arguments");  // F : le fichier
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("texte");          // sur la sortie (code 0) ou les erreurs
    QTest::addColumn<QStringList>("liens");
    // 1 retrait courant 20, 2 dépôt épargne 20, 3 dépôt courant 20 ; 4→5 déjà lié.
    QTest::newRow("lier") << QStringList{"virement", "lier", "F", "1", "2"} << 0
                          << QStringLiteral("Les transactions 1 (« Courant ») et 2 (« Épargne ») forment maintenant un virement.")
                          << QStringList{"1→2", "4→5"};
    // Exit code 1 goes with a request that was understood but refused by a rule; code 2 goes with
    // arguments that can't be read, as in the cases below.
    QTest::newRow("lier dans le même compte")
        << QStringList{"virement", "lier", "F", "1", "3"} << 1
        << QStringLiteral("Les deux transactions sont dans le même compte") << QStringList{"4→5"};
    QTest::newRow("lier : id illisible") << QStringList{"virement", "lier", "F", "un", "2"} << 2
                                         << QStringLiteral("« un » n'est pas un id") << QStringList{"4→5"};
    QTest::newRow("lier : arguments manquants") << QStringList{"virement", "lier", "F", "1"} << 2
                                                << QStringLiteral("Usage : kesmar-base virement lier FICHIER ID_RETRAIT ID_DEPOT")
                                                << QStringList{"4→5"};
    // The deposit key is given, and the sentence still names the withdrawal first.
    QTest::newRow("délier par le dépôt") << QStringList{"virement", "delier", "F", "5"} << 0
                                         << QStringLiteral("Les transactions 4 et 5 ne forment plus un virement ; elles restent")
                                         << QStringList{};
    QTest::newRow("délier une ligne seule") << QStringList{"virement", "delier", "F", "1"} << 1
                                            << QStringLiteral("La transaction 1 ne fait partie d'aucun virement.")
                                            << QStringList{"4→5"};
    QTest::newRow("action inconnue") << QStringList{"virement", "casser", "F", "1"} << 2
                                     << QStringLiteral("Usage : kesmar-base virement lier|delier FICHIER") << QStringList{"4→5"};
}

void TestVirements::outil() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, texte);
    QFETCH(QStringList, liens);
    Ouvert o;
    o.f.transaction(QStringLiteral("2024-03-01"), kRetrait, 20, 1);
    o.f.transaction(QStringLiteral("2024-03-02"), kDepot, 20, 2);
    o.f.transaction(QStringLiteral("2024-03-02"), kDepot, 20, 1);
    AjouterVirement(o.bd, QStringLiteral("2024-03-03"), QString(), 7, 1, 3, 0);
    o.bd.FermerBase();
    // The path is known only once the file exists, so F stands for it in the table. The anchors
    // limit the replacement to an argument that is exactly F.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^F$")), o.f.chemin());
    const Sortie s = lancer(arguments);
    QCOMPARE(s.code, code);
    // Successful commands are expected to speak on standard output and refused ones on the error
    // stream; both are printed if the text is missing.
    QVERIFY2((code == 0 ? s.out : s.err).contains(texte), qPrintable(s.out + s.err));
    QCOMPARE(::liens(o.f.chemin()), liens);
    // Three single rows and one transfer make five. No action here, successful or not, may add or
    // remove a transaction.
    QCOMPARE(o.f.nbLignes(), 5);
}

void TestVirements::outilListe() {
    Ouvert o;
    // The details contain a tab on purpose. It must come out as a space, or it would add a column
    // to the tab-separated list.
    AjouterVirement(o.bd, QStringLiteral("2024-03-03"), QStringLiteral("Carte\tpayée"), 1234.5, 1, 3, 0);
    AjouterVirement(o.bd, QStringLiteral("2024-03-04"), QString(), 0.1, 2, 1, 0);
    // The account is renamed just before it is deleted, so no name for id 3 remains and the list
    // has to fall back on its number.
    o.f.sql(QStringLiteral("UPDATE Compte SET nom = 'Ailleurs' WHERE id = 3; DELETE FROM Compte WHERE id = 3"));
    const Sortie s = lancer({QStringLiteral("virements"), o.f.chemin()});
    QCOMPARE(s.code, 0);
    // The amounts use a decimal point and no grouping. Empty details still leave their tab at the
    // end of the line, so each line has seven fields.
    QCOMPARE(s.out, QStringLiteral("retrait\tdépôt\tdate\tmontant\tde\tvers\tdétails\n"
                                   "1\t2\t2024-03-03\t1234.5\tCourant\t(compte n° 3 absent)\tCarte payée\n"
                                   "3\t4\t2024-03-04\t0.1\tÉpargne\tCourant\t\n"));
    // L'aide les nomme.
    const Sortie aide = lancer({QStringLiteral("--help")});
    for (const char *ligne : {"virement lier FICHIER ID_RETRAIT ID_DEPOT", "virement delier FICHIER ID", "virements FICHIER"})
        QVERIFY2(aide.out.contains(QString::fromUtf8(ligne)), ligne);
    QVERIFY(lancer({QStringLiteral("virement"), QStringLiteral("lier"), QStringLiteral("--help")})
                .out.startsWith(QStringLiteral("Usage : kesmar-base virement lier FICHIER ID_RETRAIT ID_DEPOT")));
}

// « compte rattacher » déplace des lignes : un virement qui arrive ainsi dans un seul compte est délié.
void TestVirements::outilRattacher() {
    Ouvert o;
    AjouterVirement(o.bd, QStringLiteral("2024-03-03"), QString(), 7, 3, 2, 0);  // vers l'épargne
    // This transfer also leaves account 3, but it arrives in account 1. After the move it goes
    // from 2 to 1 and remains valid, unlike the previous one, whose two halves meet in account 2.
    const ClesVirement versCourant = AjouterVirement(o.bd, QStringLiteral("2024-03-04"), QString(), 9, 3, 1, 0);
    // The account is deleted directly in SQL, which leaves rows pointing to an id that no longer
    // exists; these are the rows the command reattaches.
    o.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 3"));
    o.bd.FermerBase();
    const Sortie s = lancer({QStringLiteral("compte"), QStringLiteral("rattacher"), o.f.chemin(), QStringLiteral("3"),
                             QStringLiteral("2")});
    QCOMPARE(s.code, 0);
    QCOMPARE(liens(o.f.chemin()),
             QStringList{QStringLiteral("%1→%2").arg(versCourant.indexRetrait).arg(versCourant.indexDepot)});
    // Dropping a link doesn't drop its rows: the four halves are still there.
    QCOMPARE(o.f.nbLignes(), 4);
    QVERIFY(!lancer({QStringLiteral("verifier"), o.f.chemin()}).out.contains(QStringLiteral("virements qui ne tiennent plus")));
}

// Chaque écriture, la n-ième opération du disque en panne : les deux lignes et le lien, ou rien.
void TestVirements::ecrituresSousPannes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("panne");
    for (const char *op : {"ajouter (table à créer)", "ajouter", "modifier", "supprimer les deux", "supprimer un côté",
                           "lier", "délier", "occurrences d'un virement périodique"}) {
        // Each operation is run against failing writes and against failing synchronisation, since
        // a commit can break at either step.
        QTest::addRow("%s · écriture", op) << op << int(fautes::Genre::Ecriture) << int(fautes::Panne::ErreurES);
        QTest::addRow("%s · synchronisation", op) << op << int(fautes::Genre::Synchro) << int(fautes::Panne::ErreurES);
    }
    QTest::addRow("ajouter · disque plein") << "ajouter" << int(fautes::Genre::Ecriture) << int(fautes::Panne::DisquePlein);
}

void TestVirements::ecrituresSousPannes() {
    QFETCH(QString, operation);
    QFETCH(int, genre);
    QFETCH(int, panne);
    FichierTest modele;
    remplir(modele);
    // These forty rows give the file some volume in all three accounts. For k = 1 the row is a
    // deposit of 1.25 in account 2 on 2 January.
    for (int k = 1; k <= 40; ++k)
        modele.transaction(QStringLiteral("2024-01-%1").arg(1 + k % 28, 2, 10, QChar(u'0')), k % 2 ? kDepot : kRetrait,
                           k * 1.25, 1 + k % 3, 0, QStringLiteral("Opération %1").arg(k));
    // This pair has the same amount in two accounts and isn't linked, ready for the « lier »
    // operation.
    modele.transaction(QStringLiteral("2024-02-01"), kRetrait, 99, 1);  // 41
    modele.transaction(QStringLiteral("2024-02-01"), kDepot, 99, 2);    // 42
    // In the first case nothing is prepared, so the table of links has to be created during the
    // operation under fault and must vanish with it on failure.
    if (operation != QLatin1String("ajouter (table à créer)")) {
        // The inner block closes this connection before the faults begin, so the prepared file is
        // complete and no longer in use.
        ModBD bd(modele.chemin());
        QVERIFY(bd.OuvrirBase());
        AjouterVirement(bd, QStringLiteral("2024-02-03"), QStringLiteral("Épargne"), 300, 1, 2, 2);  // 43 → 44
        Periodique p;
        p.idCompte = 1;
        p.typeTransaction = kRetrait;
        p.montant = 25;
        p.rythme = Rythme{Unite::Mois, 1};
        // Read up to 30 April, this date gives three occurrences, on 15 February, March and April.
        // Their six rows and three links must be written together or not at all.
        p.ancre = QDate(2024, 2, 15);
        p.idCompteVers = 3;
        AjouterPeriodique(bd.base(), p);
    }
    const auto faire = [&](ModBD &bd) {
        // The prefix covers both « ajouter » cases; they differ in how the file was prepared, not
        // in the call made.
        if (operation.startsWith(QLatin1String("ajouter")))
            AjouterVirement(bd, QStringLiteral("2024-03-05"), QStringLiteral("Carte"), 151.32, 1, 3, 1);
        else if (operation == QLatin1String("modifier"))
            MettreAJourVirement(bd, 44, QStringLiteral("2024-02-04"), QStringLiteral("Épargne du mois"), Valeur(kDepot), 310,
                                3, Valeur(std::int64_t(1)));
        else if (operation == QLatin1String("supprimer les deux")) SupprimerVirement(bd, 43, true);
        else if (operation == QLatin1String("supprimer un côté")) SupprimerVirement(bd, 44, false);
        else if (operation == QLatin1String("lier")) LierVirement(bd, 41, 42);
        else if (operation == QLatin1String("délier")) DelierVirement(bd, 43);
        else {
            std::vector<Choix> choix;
            for (const Due &d : LireDues(bd.base(), QDate(2024, 4, 30))) choix.push_back({d, true});
            EnregistrerDues(bd.base(), choix);
        }
    };
    int points = 0;
    // The operation and the snapshot function are both passed in, so the helper can rerun the one
    // and compare states with the other. What contenu reads is therefore what « all or nothing »
    // means here.
    ChaqueFauteToutOuRien(modele.chemin(), genre, panne, faire, contenu, points);
    // A failed check inside a helper only returns from the helper, so the failure has to be tested
    // again here before going on.
    if (QTest::currentTestFailed()) return;
    // If points stayed at zero no fault would have been exercised, and the test would pass without
    // having shown anything.
    QVERIFY(points > 0);
}

// This form of main creates no application object. QProcess still works in releveParLOutil because
// waitForFinished blocks without needing an event loop.
QTEST_APPLESS_MAIN(TestVirements)
#include "tst_virements.moc"
