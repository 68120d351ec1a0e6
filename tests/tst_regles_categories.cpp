// SPDX-License-Identifier: GPL-3.0-or-later
// Règles de catégories et catégories apprises : lecture des libellés, ordre et conditions des
// règles, leur application (seules les lignes sans catégorie, en une écriture, pannes du disque
// comprises), la suppression d'une catégorie qu'elles nomment, la tenue de ce qui est appris.
#include "aide_tests.h"
#include "apprentissage.h"
#include "comptes.h"
#include "libelles.h"
#include "modBD.h"
#include "reglesCategories.h"
#include "tablesAnnexes.h"
#include "vfs_fautes.h"

#include <QFile>
#include <QtTest>

using namespace kesmar;
using kesmar::test::FichierTest;

namespace {

// Les transactions du fichier, en texte, dans l'ordre des clés.
QStringList contenu(const QString &chemin) {
    // Opens the file separately from the Base under test, so it shows what was really saved. ORDER
    // BY 1 sorts on the key, which lets two snapshots be compared position by position.
    Base b(chemin);
    Instruction i(b, QStringLiteral("SELECT IndexTransaction, DetailsTransaction, idCategorie FROM Transactions ORDER BY 1"));
    QStringList l;
    // NULL is spelled out while a stored 0 stays "0", so the snapshots tell apart the two ways of
    // having no category.
    while (i.step())
        l << QStringLiteral("%1|%2|%3").arg(i.texte(0), i.texte(1), i.estNull(2) ? QStringLiteral("NULL") : i.texte(2));
    return l;
}

// Builds a rule in memory only; AjouterRegleCategorie returns the id once it is stored. The bounds
// are in ten-thousandths, so 5000000 means 500.00. An empty type or a missing bound sets no
// condition.
RegleCategorie regle(GenreRegle g, const QString &texte, std::int64_t categorie, const QString &type = {},
                     std::optional<std::int64_t> min = {}, std::optional<std::int64_t> max = {}) {
    RegleCategorie r;
    r.genre = g;
    r.texte = texte;
    r.idCategorie = categorie;
    r.type = type;
    r.montantMin = min;
    r.montantMax = max;
    return r;
}

// Un registre de deux comptes et quatre catégories.
void remplir(const FichierTest &f) {
    // The tests name these entries by number: accounts 1 and 2, categories 1 to 4. Changing an id
    // here changes the meaning of the expected values below, and adding an id 99 would break the
    // row on an absent category.
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Livret"));
    f.categorie(1, QStringLiteral("Épicerie"));
    f.categorie(2, QStringLiteral("Énergie"));
    f.categorie(3, QStringLiteral("Salaire"));
    f.categorie(4, QStringLiteral("Restaurants"));
}

}  // namespace

class TestReglesCategories : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once, before the first test opens a file, so that the faults armed later in
    // applicationSousPannes can reach the files opened in the meantime.
    void initTestCase() { fautes::Installer(); }

    void lectureDesLibelles_data();
    void lectureDesLibelles();
    void premiereRegleQuiConvient_data();
    void premiereRegleQuiConvient();
    void reglesRefusees_data();
    void reglesRefusees();
    void ordreDesRegles();
    void applicationSeulementSansCategorie();
    void applicationSousPannes_data();
    void applicationSousPannes();
    void categorieSupprimeeEmporteSesRegles_data();
    void categorieSupprimeeEmporteSesRegles();
    void tenueDansLesEcritures();
    void autreProgrammeRendLesReglesSeules();
    void tablesDUnAutreProgramme();
    void propositionApprise_data();
    void propositionApprise();
};

// The expected merchant is what should stay the same from one operation to the next. Dates, times,
// card numbers and references vary and must vanish, or two purchases in the same shop would never
// be recognised as alike.
void TestReglesCategories::lectureDesLibelles_data() {
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("marchand");
    QTest::newRow("carte, date jj/mm") << "CB CARREFOUR MKT 12/03" << "carte" << "carrefour mkt";
    QTest::newRow("facture carte, date collée, numéro de carte")
        << "FACTURE CARTE DU 080320 RIMONE PARIS CARTE 4974XXXXXXXX2335" << "carte" << "rimone paris";
    QTest::newRow("paiement par carte, carte masquée") << "PAIEMENT PAR CARTE X4974 MONOPRIX 12/03" << "carte" << "monoprix";
    QTest::newRow("carte, date AAAA-MM-JJ") << "CARTE 2026-03-12 Boulangerie Paul" << "carte" << "boulangerie paul";
    // The star and the date are glued to the prefix without a space, so the genre cannot be found
    // by looking for a whole word followed by a blank.
    QTest::newRow("préfixe coupé par la date") << "CB*1203 LECLERC" << "carte" << "leclerc";
    QTest::newRow("accents et casse") << "cb Crêperie Légère 03/11" << "carte" << "creperie legere";
    QTest::newRow("prélèvement SEPA, références")
        << "PRLV SEPA FREE MOBILE ECH/120324 ID EMETTEUR/FR12ZZZ123456 MDT/ABC123456" << "prelevement" << "free mobile";
    QTest::newRow("prélèvement écrit en entier") << "PRELEVEMENT EDF CLIENTS PARTICULIERS" << "prelevement"
                                                 << "edf clients particuliers";
    // The words of the motive are kept after the name, but the month, the year, the reference and
    // "SA" go: a salary then reads the same in March and in April.
    QTest::newRow("virement reçu, motif et mois")
        << "VIR SEPA RECU /DE ACME INDUSTRIES SA /MOTIF SALAIRE MARS 2026 /REF 2026031" << "virement"
        << "acme industries salaire";
    QTest::newRow("virement émis") << "VIR SEPA EMIS /A M DUPONT /MOTIF LOYER" << "virement" << "dupont loyer";
    QTest::newRow("retrait au distributeur") << "RETRAIT DAB 12/03/26 14H32 BNP PARIS 15" << "retrait" << "bnp paris";
    // A cheque number says nothing about who was paid, so the merchant is empty; only the genre
    // remains.
    QTest::newRow("chèque") << "CHQ 1234567" << "cheque" << "";
    QTest::newRow("remise de chèque") << "REMISE CHEQUE N 8812345" << "cheque" << "";
    QTest::newRow("remise de chèques, accents") << "REMISE CHÈQUES 20/10" << "cheque" << "";
    QTest::newRow("virement instantané, mots du motif") << "VIR INST RECU /DE MME DURAND /MOTIF REMBOURSEMENT RESTO"
                                                         << "virement" << "mme durand remboursement resto";
    QTest::newRow("saisi à la main") << "Épicerie du coin" << "autre" << "epicerie coin";
    // The ligature becomes "oe", the accents fall, and the article and small words are dropped,
    // leaving "oeuf coque".
    QTest::newRow("ligature et apostrophe") << "CB L'ŒUF À LA COQUE 01/02" << "carte" << "oeuf coque";
    QTest::newRow("vide") << "" << "autre" << "";
}

void TestReglesCategories::lectureDesLibelles() {
    QFETCH(QString, libelle);
    QFETCH(QString, genre);
    QFETCH(QString, marchand);
    const LibelleLu lu = LireLibelle(libelle);
    // Comparing the names instead of the enum values makes a failure readable in the test output.
    QCOMPARE(NomGenreOperation(lu.genre), genre);
    QCOMPARE(lu.marchand(), marchand);
}

void TestReglesCategories::premiereRegleQuiConvient_data() {
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("montant");  // < 0 : absent
    QTest::addColumn<int>("attendue");    // rang de la règle, -1 : aucune
    // 0 : contient « électricité » ; 1 : motif ^CB\s+MONO ; 2 : contient « loyer », Retrait, 500 à 900 ;
    // 3 : contient « loyer » (tout type, tout montant) ; 4 : motif invalide écrit par un autre.
    QTest::newRow("contient, sans accents ni casse") << "FACTURE ELECTRICITE JANVIER" << "Retrait" << 80.0 << 0;
    QTest::newRow("contient, accents du libellé") << "électricité de mars" << "Retrait" << 80.0 << 0;
    QTest::newRow("motif, casse ignorée") << "cb monoprix 12/03" << "Retrait" << 20.0 << 1;
    // The pattern starts with ^ and the text with RETOUR. None of the other rules concerns this
    // text either, hence -1.
    QTest::newRow("motif ancré : ailleurs ne convient pas") << "RETOUR CB MONOPRIX" << "Retrait" << 20.0 << -1;
    QTest::newRow("type et montant conviennent") << "Loyer mars" << "Retrait" << 750.0 << 2;
    // The upper bound is 9000000 ten-thousandths, exactly 900.00, and it is included. In the next
    // row 900.01 gives 9000100, one cent too much, and the search goes on to rule 3.
    QTest::newRow("borne comprise") << "Loyer mars" << "Retrait" << 900.0 << 2;
    QTest::newRow("montant au-dessus : règle suivante") << "Loyer mars" << "Retrait" << 900.01 << 3;
    QTest::newRow("autre type : règle suivante") << "Loyer mars" << "Dépôt" << 750.0 << 3;
    // A rule with bounds cannot judge a missing amount, so it does not apply; the rule without
    // bounds takes over.
    QTest::newRow("montant absent : règle sans bornes") << "Loyer mars" << "Retrait" << -1.0 << 3;
    // The last rule, "(sncf", is the only one that resembles this text, but its bracket is never
    // closed. A broken pattern must match nothing and must not stop the search with an error.
    QTest::newRow("rien ne convient") << "SNCF" << "Retrait" << 20.0 << -1;
}

void TestReglesCategories::premiereRegleQuiConvient() {
    QFETCH(QString, details);
    QFETCH(QString, type);
    QFETCH(double, montant);
    QFETCH(int, attendue);
    // The position in this list is the rank expected by the rows. The two rules on "loyer" overlap
    // on purpose: the narrow one stands first, and the other catches what it lets through.
    const ReglesCompilees regles({regle(GenreRegle::Contient, QStringLiteral("Électricité"), 2),
                                  regle(GenreRegle::Motif, QStringLiteral("^CB\\s+MONO"), 1),
                                  regle(GenreRegle::Contient, QStringLiteral("loyer"), 4, kRetrait, 5000000, 9000000),
                                  regle(GenreRegle::Contient, QStringLiteral("LOYER"), 3),
                                  regle(GenreRegle::Motif, QStringLiteral("(sncf"), 2)});
    // Goes through VersMonnaie so that the amount has the same unit as the bounds; a negative
    // value in the table stands for an absent amount.
    const std::optional<std::int64_t> m =
        montant < 0 ? std::nullopt : std::optional<std::int64_t>(VersMonnaie(montant).dixMilliemes);
    QCOMPARE(regles.premiere(details, type, m), attendue);
}

void TestReglesCategories::reglesRefusees_data() {
    QTest::addColumn<int>("genre");
    // The genre travels as an int and is cast back in the test, which avoids declaring the enum as
    // a meta-type. For the bounds, -1 becomes an empty optional.
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("type");
    QTest::addColumn<qlonglong>("min");  // -1 : aucune borne
    QTest::addColumn<qlonglong>("max");
    QTest::addColumn<qlonglong>("categorie");
    QTest::addColumn<QString>("debutPhrase");
    QTest::newRow("motif invalide") << int(GenreRegle::Motif) << "(CB" << "" << -1LL << -1LL << 1LL
                                    << "Le motif « (CB » n'est pas une expression régulière valide";
    QTest::newRow("texte vide") << int(GenreRegle::Contient) << "  " << "" << -1LL << -1LL << 1LL
                                << "Le texte cherché ne peut pas être vide";
    QTest::newRow("bornes inversées") << int(GenreRegle::Contient) << "x" << "" << 20000LL << 10000LL << 1LL
                                      << "Le montant minimum dépasse";
    QTest::newRow("type inconnu") << int(GenreRegle::Contient) << "x" << "Virement" << -1LL << -1LL << 1LL
                                  << "Le type doit être";
    // The rule itself is well formed; only its target is missing, since remplir creates categories
    // 1 to 4. The check therefore needs the database, unlike a check on the text alone.
    QTest::newRow("catégorie absente") << int(GenreRegle::Contient) << "x" << "" << -1LL << -1LL << 99LL
                                       << "Aucune catégorie n'a l'id 99";
}

void TestReglesCategories::reglesRefusees() {
    QFETCH(int, genre);
    QFETCH(QString, texte);
    QFETCH(QString, type);
    QFETCH(qlonglong, min);
    QFETCH(qlonglong, max);
    QFETCH(qlonglong, categorie);
    QFETCH(QString, debutPhrase);
    FichierTest f;
    remplir(f);
    Base b(f.chemin());
    try {
        AjouterRegleCategorie(b, regle(static_cast<GenreRegle>(genre), texte, categorie, type,
                                       min < 0 ? std::nullopt : std::optional<std::int64_t>(min),
                                       max < 0 ? std::nullopt : std::optional<std::int64_t>(max)));
        // QFAIL records the failure and leaves the function; it does not throw a Refus, so the
        // catch below cannot mistake an accepted rule for a refusal.
        QFAIL("règle acceptée");
    } catch (const Refus &r) {
        // Only the start of the sentence is compared, so its ending may be reworded without
        // touching the table.
        QVERIFY2(r.phrase().startsWith(debutPhrase), qPrintable(r.phrase()));
    }
    // Rien n'est écrit, pas même la table.
    QVERIFY(!TableAnnexeLisible(b, TableAnnexeNommee(QStringLiteral("kesmar_regles_categories"))));
}

void TestReglesCategories::ordreDesRegles() {
    FichierTest f;
    remplir(f);
    Base b(f.chemin());
    // Both rules look for the same text and differ only by category, so the category found tells
    // which one stands first.
    const std::int64_t a = AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("loyer"), 3));
    const std::int64_t c = AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("loyer"), 4));
    // Reads the rules back from the database at each call, so that the stored order is tested and
    // not a copy in memory. The star assumes that some rule matches; that holds at the three
    // places where it is called.
    const auto premiere = [&] { return *ReglesCompilees(LireReglesCategories(b)).categorie(QStringLiteral("LOYER"), kRetrait, 1); };
    QCOMPARE(premiere(), std::int64_t(3));
    QVERIFY(!DeplacerRegleCategorie(b, a, -1));  // déjà en haut
    // Moving up by one puts c before a, and the answer passes from category 3 to 4.
    QVERIFY(DeplacerRegleCategorie(b, c, -1));
    QCOMPARE(premiere(), std::int64_t(4));
    // Position 0 now holds c. Once its text matches nothing, the search falls through to a and
    // gives 3 again: a change of text keeps the rule's place in the order.
    RegleCategorie m = LireReglesCategories(b)[0];
    m.texte = QStringLiteral("rien de tel");
    ModifierRegleCategorie(b, m);
    QCOMPARE(premiere(), std::int64_t(3));
    SupprimerRegleCategorie(b, a);
    QCOMPARE(LireReglesCategories(b).size(), std::size_t(1));
    // Comparing the id proves that the right rule went, since only the count would not tell a from
    // c.
    QCOMPARE(LireReglesCategories(b)[0].id, c);
}

void TestReglesCategories::applicationSeulementSansCategorie() {
    FichierTest f;
    remplir(f);
    f.transaction(QStringLiteral("2026-01-02"), kRetrait, 60, 1, 0, QStringLiteral("PRLV SEPA EDF"));
    f.transaction(QStringLiteral("2026-01-03"), kRetrait, 60, 1, 4, QStringLiteral("PRLV SEPA EDF"));  // déjà classée
    f.transaction(QStringLiteral("2026-01-04"), kRetrait, 30, 1, 0, QStringLiteral("CB CARREFOUR 04/01"));
    f.transaction(QStringLiteral("2026-01-05"), kRetrait, 12, 2, 0, QStringLiteral("SNCF"));
    // Row 3 now holds a literal 0 rather than NULL. It must still be treated as having no
    // category: the expected contents below show it receiving 1.
    f.sql(QStringLiteral("UPDATE Transactions SET idCategorie = 0 WHERE IndexTransaction = 3"));  // 0 : aucune
    Base b(f.chemin());
    AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("edf"), 2));
    AjouterRegleCategorie(b, regle(GenreRegle::Motif, QStringLiteral("^CB CARREFOUR"), 1));
    AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("inconnu"), 1));
    // The count is taken before any change and is compared with the real application below, so
    // what is announced to the user and what is done cannot drift apart.
    const ApplicationRegles prevue = CompterApplicationRegles(b);
    // One number per rule, in the order of the rules, zeros included. The two EDF rows count for 1
    // because row 2 already has category 4.
    QCOMPARE(prevue.parRegle, (std::vector<std::int64_t>{1, 1, 0}));
    QCOMPARE(prevue.total, std::int64_t(2));
    const QStringList avant = contenu(f.chemin());
    const ApplicationRegles faite = AppliquerReglesCategories(b);
    QCOMPARE(faite.parRegle, prevue.parRegle);
    QCOMPARE(contenu(f.chemin()), (QStringList{QStringLiteral("1|PRLV SEPA EDF|2"), QStringLiteral("2|PRLV SEPA EDF|4"),
                                               QStringLiteral("3|CB CARREFOUR 04/01|1"), avant[3]}));
    // Une seconde fois : plus rien à faire.
    QCOMPARE(AppliquerReglesCategories(b).total, std::int64_t(0));
}

// These are the kinds of disk operation that a write can fail on. The test makes them fail one at
// a time, at each position in turn.
void TestReglesCategories::applicationSousPannes_data() {
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("panne");
    QTest::newRow("écriture, erreur d'E/S") << int(fautes::Genre::Ecriture) << int(fautes::Panne::ErreurES);
    QTest::newRow("écriture, disque plein") << int(fautes::Genre::Ecriture) << int(fautes::Panne::DisquePlein);
    QTest::newRow("synchronisation") << int(fautes::Genre::Synchro) << int(fautes::Panne::ErreurES);
    QTest::newRow("ouverture du journal") << int(fautes::Genre::Ouverture) << int(fautes::Panne::ErreurES);
}

void TestReglesCategories::applicationSousPannes() {
    QFETCH(int, genre);
    QFETCH(int, panne);
    FichierTest modele;
    remplir(modele);
    // Forty rows, of which the 14 with k divisible by 3 already have category 4 and the other 26
    // have none. Odd rows say CARREFOUR and even rows EDF, so the two rules together cover the 26.
    // Taking k modulo 28 keeps the dates within February.
    for (int k = 0; k < 40; ++k)
        modele.transaction(QStringLiteral("2026-02-%1").arg(k % 28 + 1, 2, 10, QChar(u'0')), kRetrait, 10 + k, 1,
                           k % 3 == 0 ? 4 : 0, k % 2 ? QStringLiteral("CB CARREFOUR") : QStringLiteral("PRLV EDF"));
    {
        // The block closes the database before the file is copied below; copying it while open
        // could miss changes still held outside the main file.
        Base b(modele.chemin());
        AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("carrefour"), 1));
        AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("edf"), 2));
    }
    const QStringList avant = contenu(modele.chemin());
    int pannes = 0;
    // Pass n makes the nth operation of the chosen kind fail. The loop stops at the first pass
    // where nothing was triggered, which means that n has gone past the last operation; 300 is
    // only a ceiling.
    for (int n = 1; n < 300; ++n) {
        // A fresh copy at each pass, so that the remains of one failure cannot influence the next.
        QTemporaryDir d;
        const QString chemin = d.filePath(QStringLiteral("copie.db"));
        QVERIFY(QFile::copy(modele.chemin(), chemin));
        bool reussi = false;
        {
            Base b(chemin);
            // Armed once the file is open, so that the fault is aimed at the application of the
            // rules and not at the opening just above.
            fautes::Armer(static_cast<fautes::Genre>(genre), n, static_cast<fautes::Panne>(panne), false);
            try {
                AppliquerReglesCategories(b);
                reussi = true;
            } catch (const ErreurBD &) {
            }
            // Disarmed while the database is still open: closing it and reading it again in
            // contenu must work on a healthy disk, or a second fault would blur the result of the
            // first.
            fautes::Desarmer();
        }
        const QStringList apres = contenu(chemin);
        // No fault means that the application ran undisturbed, so it has to have succeeded;
        // otherwise the error came from elsewhere.
        if (!fautes::Declenchee()) {
            QVERIFY(reussi);
            break;
        }
        ++pannes;
        // Tout ou rien ; une ligne qui avait une catégorie la garde toujours.
        if (!reussi) QCOMPARE(apres, avant);
        QCOMPARE(apres.size(), avant.size());
        // Rows ending in NULL had no category and may have changed; the others must be identical.
        // Using the same index k is sound because both snapshots are sorted by key and the line
        // above checked their sizes.
        for (qsizetype k = 0; k < avant.size(); ++k)
            if (!avant[k].endsWith(QLatin1String("|NULL"))) QCOMPARE(apres[k], avant[k]);
        // A fault may be absorbed and the call still succeed. Then the work must be complete, and
        // since the two rules cover the uncategorised rows, no NULL may remain.
        if (reussi) QVERIFY(!apres.join(u'\n').contains(QLatin1String("|NULL")));
    }
    // Guards against a test that proves nothing: if no fault was ever triggered, the loop would
    // end at its first pass with everything apparently in order.
    QVERIFY(pannes > 0);
}

void TestReglesCategories::categorieSupprimeeEmporteSesRegles_data() {
    QTest::addColumn<bool>("versUneAutre");
    QTest::newRow("vers une autre catégorie") << true;
    QTest::newRow("sans catégorie") << false;
}

void TestReglesCategories::categorieSupprimeeEmporteSesRegles() {
    QFETCH(bool, versUneAutre);
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Base &b = bd.base();
    AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("edf"), 2));
    AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("engie"), 2));
    AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("carrefour"), 1));
    // La suppression simple dit combien de règles la nomment, et refuse.
    const Usage u = UsageEntree(bd, GenreEntree::Categorie, Valeur(std::int64_t(2)));
    // The usage must list the annexed table as well as the ordinary ones. Two of the three rules
    // name category 2; the third names category 1 and must not be counted.
    QCOMPARE(u.annexes.size(), std::size_t(1));
    QCOMPARE(u.annexes[0].table, QStringLiteral("kesmar_regles_categories"));
    QCOMPARE(u.annexes[0].lignes, std::int64_t(2));
    try {
        SupprimerEntree(bd, GenreEntree::Categorie, 2);
        QFAIL("catégorie supprimée");
    } catch (const Refus &r) {
        // The sentence must give the count, so that the user knows what holds the category back.
        QVERIFY2(r.phrase().contains(QStringLiteral("2 règles de catégories")), qPrintable(r.phrase()));
    }
    // Le déplacement les emporte : aucune règle perdue.
    SupprimerEnDeplacant(bd, GenreEntree::Categorie, 2, versUneAutre ? std::optional<std::int64_t>(3) : std::nullopt);
    const std::vector<RegleCategorie> regles = LireReglesCategories(b);
    QCOMPARE(regles.size(), std::size_t(3));
    // With a destination the rules follow to category 3; without one they stay in the list with an
    // empty category. The rule on carrefour, which names category 1, must not move in either case.
    QCOMPARE(regles[0].idCategorie, versUneAutre ? std::optional<std::int64_t>(3) : std::nullopt);
    QCOMPARE(regles[1].idCategorie, versUneAutre ? std::optional<std::int64_t>(3) : std::nullopt);
    QCOMPARE(regles[2].idCategorie, std::optional<std::int64_t>(1));
    // Une règle restée sans catégorie ne décide plus rien.
    const ReglesCompilees c(regles);
    // Without a destination the first rule still matches "PRLV EDF" but has nothing to give, so
    // the result is empty.
    QCOMPARE(c.categorie(QStringLiteral("PRLV EDF"), kRetrait, 1), versUneAutre ? std::optional<std::int64_t>(3) : std::nullopt);
}

void TestReglesCategories::tenueDansLesEcritures() {
    FichierTest f;
    remplir(f);
    // Written by the fixture and not through ModBD, so these six rows, keys 1 to 6, are in the
    // register without having been learned. This is the state of a file that has never used the
    // feature.
    for (int k = 0; k < 6; ++k)
        f.transaction(QStringLiteral("2026-03-0%1").arg(k + 1), kRetrait, 20 + k, 1, 1,
                      QStringLiteral("CB CARREFOUR MKT 0%1/03").arg(k + 1));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Base &b = bd.base();
    // Rien n'est fait à l'ouverture ni en lisant.
    Proposeur p(b);
    // The register already holds six such purchases in category 1, yet nothing is proposed:
    // reading does not trigger the learning.
    QVERIFY(!p.proposer(QStringLiteral("CB CARREFOUR MKT 09/03"), kRetrait, 10, 1).idCategorie);
    QCOMPARE(LireEtatApprentissage(b), EtatApprentissage::Absent);
    // Une écriture qui ne donne aucune catégorie ne fait rien de plus (un relevé importé, par exemple).
    bd.AjouterTransaction(QStringLiteral("2026-03-09"), QStringLiteral("CB SNCF 09/03"), kRetrait, 30, 1, 0);
    QCOMPARE(LireEtatApprentissage(b), EtatApprentissage::Absent);
    QVERIFY(!TableAnnexeLisible(b, TableAnnexeNommee(QStringLiteral("kesmar_apprentissage"))));
    // La première qui en donne une apprend tout le registre.
    bd.AjouterTransaction(QStringLiteral("2026-03-10"), QStringLiteral("PRLV SEPA EDF ECH/100326"), kRetrait, 70, 1, 2);
    // The write above gave category 2 to a single row, but the six older rows are learned with it,
    // as the proposal below for CARREFOUR shows.
    QCOMPARE(LireEtatApprentissage(b), EtatApprentissage::Courant);
    QCOMPARE(EcartsApprentissage(b), std::int64_t(0));
    // The same Proposeur as before the learning gives the new answer, so a long-lived one does not
    // have to be rebuilt after a write.
    const Proposition vue = p.proposer(QStringLiteral("CB CARREFOUR MKT 11/03"), kRetrait, 10, 1);
    QCOMPARE(vue.idCategorie, std::optional<std::int64_t>(1));
    QVERIFY(vue.sure());
    // Les écritures suivantes tiennent les comptes à jour, ligne à ligne.
    bd.AjouterTransaction(QStringLiteral("2026-03-11"), QStringLiteral("CB LE PETIT ZINC 11/03"), kRetrait, 35, 1, 4);
    // Row 1 changes both merchant and category, so its old contribution to CARREFOUR has to be
    // withdrawn and a new one added. Doing only half of that would show up in EcartsApprentissage
    // below.
    bd.MettreAJourTransaction(1, QStringLiteral("2026-03-01"), QStringLiteral("CB LE PETIT ZINC 01/03"), kRetrait, 20, 1, 4);
    // Key 7 is the SNCF row added above without a category. It now gets one, which covers the
    // passage from nothing to something; the next line covers the removal of a learned row.
    bd.MettreAJourTransaction(7, QStringLiteral("2026-03-09"), QStringLiteral("CB SNCF 09/03"), kRetrait, 30, 1, 3);
    bd.SupprimerTransaction(2);
    QCOMPARE(LireEtatApprentissage(b), EtatApprentissage::Courant);
    QCOMPARE(EcartsApprentissage(b), std::int64_t(0));
    QCOMPARE(p.proposer(QStringLiteral("CB LE PETIT ZINC 12/03"), kRetrait, 10, 1).idCategorie, std::optional<std::int64_t>(4));
    // Une catégorie supprimée en déplaçant : ses comptes suivent ; jamais proposée ensuite.
    SupprimerEnDeplacant(bd, GenreEntree::Categorie, 4, std::optional<std::int64_t>(3));
    // Moving the category changes many rows at once without going through MettreAJourTransaction,
    // so the learned counts need their own transfer from 4 to 3.
    QCOMPARE(EcartsApprentissage(b), std::int64_t(0));
    QCOMPARE(p.proposer(QStringLiteral("CB LE PETIT ZINC 12/03"), kRetrait, 10, 1).idCategorie, std::optional<std::int64_t>(3));
    // Les règles passent avant.
    AjouterRegleCategorie(b, regle(GenreRegle::Contient, QStringLiteral("zinc"), 1));
    // What was learned says 3 and the new rule says 1. The rule wins, and parRegle tells the
    // caller where the answer came from.
    const Proposition r = p.proposer(QStringLiteral("CB LE PETIT ZINC 12/03"), kRetrait, 10, 1);
    QVERIFY(r.parRegle);
    QCOMPARE(r.idCategorie, std::optional<std::int64_t>(1));
}

void TestReglesCategories::autreProgrammeRendLesReglesSeules() {
    FichierTest f;
    remplir(f);
    f.transaction(QStringLiteral("2026-03-01"), kRetrait, 20, 1, 1, QStringLiteral("CB CARREFOUR 01/03"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Base &b = bd.base();
    // This first write through ModBD gives a category, so it starts the learning, with the row
    // from the fixture included; p can then use it.
    bd.AjouterTransaction(QStringLiteral("2026-03-02"), QStringLiteral("CB CARREFOUR 02/03"), kRetrait, 20, 1, 1);
    Proposeur p(b);
    QVERIFY(p.apprisUtilisable());
    // Un autre programme change une catégorie et ajoute une ligne : le sceau ne dit plus l'état du fichier.
    f.sql(QStringLiteral("UPDATE Transactions SET idCategorie = 4; INSERT INTO Transactions (DateTransaction, "
                         "DetailsTransaction, TypeTransaction, MontantTransaction, idCompte, idCategorie) VALUES "
                         "('2026-03-03', 'CB CARREFOUR 03/03', 'Retrait', 5, 1, 4)"));
    // The change came through plain SQL, behind the back of ModBD. The learned counts still say
    // category 1 while the three rows say 4, so they have to be recognised as outdated.
    QCOMPARE(LireEtatApprentissage(b), EtatApprentissage::Perime);
    QVERIFY(!p.apprisUtilisable());
    // Better no proposal than one drawn from outdated counts: without this, the answer would still
    // be category 1.
    QVERIFY(!p.proposer(QStringLiteral("CB CARREFOUR 04/03"), kRetrait, 10, 1).idCategorie);
    // La prochaine écriture du programme refait tout, et dit où elle en est.
    std::vector<std::pair<std::int64_t, std::int64_t>> avancement;
    // Collects the reports of progress made during the rebuild. The last one must have the done
    // and total figures equal, so that a progress display can reach its end.
    b.avancement = [&](const QString &quoi, std::int64_t fait, std::int64_t total) {
        QCOMPARE(quoi, QStringLiteral("catégories apprises"));
        avancement.emplace_back(fait, total);
    };
    // This row has no category, and yet the rebuild takes place. In tenueDansLesEcritures such a
    // write does nothing because nothing had been learned yet; here learned counts exist and are
    // out of date.
    bd.AjouterTransaction(QStringLiteral("2026-03-04"), QStringLiteral("Pain"), kRetrait, 2, 1, 0);
    QVERIFY(!avancement.empty());
    QCOMPARE(avancement.back().first, avancement.back().second);
    QCOMPARE(LireEtatApprentissage(b), EtatApprentissage::Courant);
    QCOMPARE(EcartsApprentissage(b), std::int64_t(0));
    // The three CARREFOUR rows now have category 4, so the proposal follows the change made
    // outside the program.
    QCOMPARE(p.proposer(QStringLiteral("CB CARREFOUR 04/03"), kRetrait, 10, 1).idCategorie, std::optional<std::int64_t>(4));
}

void TestReglesCategories::tablesDUnAutreProgramme() {
    FichierTest f;
    remplir(f);
    // The names are those of the program but the columns are not. Such tables belong to someone
    // else, so the tests below must neither depend on them nor lose a transaction because of them.
    f.sql(QStringLiteral("CREATE TABLE kesmar_regles_categories (x); CREATE TABLE kesmar_apprentissage (y)"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    Base &b = bd.base();
    // Les écritures de l'utilisateur passent ; les propositions se taisent ; les règles le disent.
    bd.AjouterTransaction(QStringLiteral("2026-03-01"), QStringLiteral("CB CARREFOUR 01/03"), kRetrait, 20, 1, 1);
    Proposeur p(b);
    // A proposal is only a help to typing, so it stays empty without an error, whereas applying
    // the rules is an explicit request and has to explain its refusal.
    QVERIFY(!p.proposer(QStringLiteral("CB CARREFOUR 02/03"), kRetrait, 10, 1).idCategorie);
    try {
        AppliquerReglesCategories(b);
        QFAIL("règles appliquées");
    } catch (const Refus &e) {
        QVERIFY2(e.phrase().contains(QStringLiteral("n'a pas les colonnes attendues")), qPrintable(e.phrase()));
    }
    // The transaction of the user is in the file: the failure to learn did not cancel the write.
    QCOMPARE(f.nbLignes(), 1);
}

void TestReglesCategories::propositionApprise_data() {
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("compte");
    QTest::addColumn<int>("attendue");  // 0 : aucune idée
    QTest::addColumn<bool>("sure");
    QTest::newRow("marchand vu, autre date") << "CB CARREFOUR MKT 30/04" << "Retrait" << 1 << 1 << true;
    // The prefix, the date and the card number differ from what was learned, but LireLibelle
    // reduces both forms to a card payment at "carrefour mkt", so the match is as good as with the
    // same wording.
    QTest::newRow("marchand vu, autre forme du libellé") << "FACTURE CARTE DU 300426 CARREFOUR MKT CARTE 4974XXXX2335"
                                                         << "Retrait" << 1 << 1 << true;
    // Vu une fois dans ce compte : sa catégorie, mais pas encore sûre.
    QTest::newRow("marchand partagé : son compte d'abord") << "VIR SEPA EMIS /A DUPONT" << "Retrait" << 2 << 3 << false;
    // Deux boulangeries, toutes deux là, et des paiements par carte surtout là : sûr.
    QTest::newRow("marchand nouveau, mot net") << "CB BOULANGERIE DES LILAS 02/05" << "Retrait" << 1 << 1 << true;
    // AMAZON was learned four times: twice in category 1, once in 4 and once in 2. Category 1
    // leads with only half of the cases, so it is proposed without being sure.
    QTest::newRow("marchand qui va partout") << "CB AMAZON 02/05" << "Retrait" << 1 << 1 << false;
    QTest::newRow("aucune idée") << "Divers" << "" << 1 << 0 << false;
}

void TestReglesCategories::propositionApprise() {
    QFETCH(QString, details);
    QFETCH(QString, type);
    QFETCH(int, compte);
    QFETCH(int, attendue);
    QFETCH(bool, sure);
    ApprentissageMemoire m;
    // Five different dates and one merchant: the dates must disappear for the five to add up into
    // a sure answer.
    for (int k = 0; k < 5; ++k) m.apprendre(QStringLiteral("CB CARREFOUR MKT %1/03").arg(k + 10), kRetrait, 1, 1);
    // Two distinct merchants that share a single word. They let the row on LILAS, a name never
    // learned, be settled by "boulangerie"; 9 of the 11 card payments learned here are also in
    // category 1.
    m.apprendre(QStringLiteral("CB BOULANGERIE PAUL 01/03"), kRetrait, 1, 1);
    m.apprendre(QStringLiteral("CB BOULANGERIE KAYSER 02/03"), kRetrait, 1, 1);
    m.apprendre(QStringLiteral("CB AMAZON 03/03"), kRetrait, 1, 1);
    m.apprendre(QStringLiteral("CB AMAZON 04/03"), kRetrait, 1, 4);
    m.apprendre(QStringLiteral("CB AMAZON 05/03"), kRetrait, 1, 2);
    m.apprendre(QStringLiteral("CB AMAZON 06/03"), kRetrait, 1, 1);
    m.apprendre(QStringLiteral("VIR SEPA EMIS /A DUPONT /MOTIF CADEAU"), kRetrait, 1, 4);
    m.apprendre(QStringLiteral("VIR SEPA EMIS /A DUPONT"), kRetrait, 1, 4);
    // DUPONT was filed twice under 4 in account 1 and once under 3 in account 2. Asked for account
    // 2, the answer must be 3: the habit of the account outweighs the larger total.
    m.apprendre(QStringLiteral("VIR SEPA EMIS /A DUPONT"), kRetrait, 2, 3);
    const Proposition p = ProposerAppris(m, details, type, compte);
    // An absent category becomes 0, the value the table uses for no idea; none of the categories
    // learned above has that id.
    QCOMPARE(p.idCategorie.value_or(0), std::int64_t(attendue));
    QCOMPARE(p.sure(), sure);
}

QTEST_GUILESS_MAIN(TestReglesCategories)
#include "tst_regles_categories.moc"
