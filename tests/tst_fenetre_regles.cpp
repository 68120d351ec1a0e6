// SPDX-License-Identifier: GPL-3.0-or-later
// La fenêtre « Règles de catégories » : son entrée du menu, la liste et son ordre, le dialogue
// d'une règle (motif invalide refusé), l'application aux transactions sans catégorie.
#include "aide_fenetres.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"
#include "frmReglesCategories.h"
#include "reglesCategories.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Drives the category rules window, and the entry form that uses the rules, as a user would:
// clicks, typed keys and chosen list entries, against a small test register. Each test builds its
// own register here, adds rules straight into the database, then opens a window and compares what
// it shows with what was stored. Message boxes go to a recorder that notes their text and gives
// the yes or no set beforehand. Modal windows are handled by a watcher installed before the click
// that opens them.
struct Montage {
    FichierTest f;
    // Built from f.chemin(), so f has to stay declared above it; on destruction the database
    // object also goes before the file it was opened on.
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    // The rows go in before the database is opened. Tests name these categories by number: 1
    // Épicerie, 2 Énergie, 3 Restaurants.
    Montage() {
        f.compte(1, QStringLiteral("Compte chèques"));
        f.categorie(1, QStringLiteral("Épicerie"));
        f.categorie(2, QStringLiteral("Énergie"));
        f.categorie(3, QStringLiteral("Restaurants"));
        bd.OuvrirBase();
    }
    // Writes through bd.base(), so the database must be open, which the constructor sees to. Type
    // and bounds keep their defaults, shown as « Tout » in the list. Rules rank in the order they
    // are added.
    void regle(GenreRegle g, const QString &texte, std::int64_t categorie) {
        RegleCategorie r;
        r.genre = g;
        r.texte = texte;
        r.idCategorie = categorie;
        AjouterRegleCategorie(bd.base(), r);
    }
};

// Flattens the list so that one comparison covers text, numbering and order: a rule becomes
// "1|contiennent « edf »|Tout|Énergie".
QStringList lignes(QTreeWidget *l) {
    QStringList t;
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        QStringList c;
        // Espaces insécables (milliers, « $ ») lues comme des espaces.
        for (int k = 0; k < l->columnCount(); ++k)
            c << l->topLevelItem(i)->text(k).replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
        t << c.join(u'|');
    }
    return t;
}

// One string per transaction, "NULL" where there is no category. It is given the file's path, not
// the connection the window works with.
QStringList categories(const QString &chemin) { return CategoriesDesTransactions(chemin); }

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the test
// of the same name, which then runs once per row.
class TestFenetreRegles : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and data row. Expected texts such as « 150,50 $ » and typed amounts
    // such as « 61,5 » need the French decimal comma.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void menuEtDisposition();
    void ajoutMotifInvalideRefuse();
    void ordreMonterDescendre();
    void appliquer_data();
    void appliquer();
    void saisieRemplitLaCategorieVide();
    void typeEtMontantReproposent_data();
    void typeEtMontantReproposent();
};

void TestFenetreRegles::menuEtDisposition() {
    Montage m;
    m.regle(GenreRegle::Contient, QStringLiteral("edf"), 2);
    frmKesmar w(m.bd, m.boites);
    QVERIFY(w.Form_Load());
    // Juste après « Comptes et catégories… », la lettre L marquée.
    const QList<QAction *> actions = w.mnuOutils->actions();
    // indexOf gives -1 for an absent action, so a rules entry missing from this menu can never
    // equal the position expected here.
    QCOMPARE(actions.indexOf(w.mnuReglesCategories), actions.indexOf(w.mnuComptesCategories) + 1);
    QCOMPARE(w.mnuReglesCategories->text(), QStringLiteral("Règ&les de catégories…"));
    int ouvertures = 0;
    // The watcher must exist before trigger(), because the window is visited while that call runs.
    // The counter then proves that the checks inside really took place.
    SurveillantDe<frmReglesCategories> s([&](frmReglesCategories &f) {
        ++ouvertures;
        QCOMPARE(f.windowTitle(), QStringLiteral("Règles de catégories"));
        QCOMPARE(f.windowModality(), Qt::ApplicationModal);
        // Equal minimum and maximum sizes mean the window cannot be resized, so a label too wide
        // for its button could not be helped by enlarging it.
        QCOMPARE(f.minimumSize(), f.maximumSize());
        QCOMPARE(lignes(f.lstRegles), QStringList{QStringLiteral("1|contiennent « edf »|Tout|Énergie")});
        // Les textes tiennent dans leurs boutons.
        for (QPushButton *b : f.findChildren<QPushButton *>()) {
            // Measured with the button's own font, line by line, leaving 8 pixels to spare. The &
            // is dropped because it only marks the shortcut letter and takes no width.
            const QFontMetrics fm(b->font());
            for (const QString &l : b->text().remove(u'&').split(u'\n'))
                QVERIFY2(fm.horizontalAdvance(l) + 8 <= b->width(), qPrintable(b->text()));
        }
        // No row has been chosen yet, so the buttons that act on a chosen rule are off.
        QVERIFY(!f.cmdModifier->isEnabled() && !f.cmdMonter->isEnabled());
        f.cmdFermer->click();
    });
    w.mnuReglesCategories->trigger();
    QCOMPARE(ouvertures, 1);
}

// A single visit to the dialog covers both outcomes: a first OK that is refused, then a corrected
// rule that is accepted and read back.
void TestFenetreRegles::ajoutMotifInvalideRefuse() {
    Montage m;
    frmReglesCategories f(m.bd, m.boites);
    QVERIFY(f.Form_Load());
    int essais = 0;
    SurveillantDe<frmModifierRegle> s([&](frmModifierRegle &e) {
        // The unclosed parenthesis typed next is an error only in a regular expression, so the
        // pattern kind has to be chosen first.
        e.optMotif->click();
        QTest::keyClicks(e.txtTexte, QStringLiteral("(CB CARREFOUR"));
        // A category is picked so that the pattern is the one thing left to refuse.
        e.cboCategorie->setCurrentIndex(e.cboCategorie->findText(QStringLiteral("Épicerie")));
        e.cmdOK->click();
        ++essais;
        // Refusé en français, le dialogue reste ouvert.
        QVERIFY(e.isVisible());
        QCOMPARE(m.boites.boites.size(), std::size_t(1));
        QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
        QVERIFY2(m.boites.dernierTexte().startsWith(QStringLiteral("Le motif « (CB CARREFOUR » n'est pas une expression")),
                 qPrintable(m.boites.dernierTexte()));
        e.txtTexte->setText(QStringLiteral("^CB\\s+CARREFOUR"));
        e.cboType->setCurrentIndex(2);
        e.txtMontantMax->setText(QStringLiteral("150,5"));
        e.cmdOK->click();
        QVERIFY(!e.isVisible());
    });
    f.cmdAjouter->click();
    QCOMPARE(essais, 1);
    QCOMPARE(lignes(f.lstRegles),
             QStringList{QStringLiteral("1|correspondent au motif « ^CB\\s+CARREFOUR »|Retrait, 150,50 $ ou moins|Épicerie")});
    // Read back from the database, since the list alone would not prove that the rule was stored.
    const std::vector<RegleCategorie> r = LireReglesCategories(m.bd.base());
    QCOMPARE(r.size(), std::size_t(1));
    // Amounts are stored in ten-thousandths: 150,5 becomes 150.5 × 10000 = 1505000. The minimum
    // left blank is stored as absent, not as zero.
    QCOMPARE(r[0].montantMax, std::optional<std::int64_t>(1505000));
    QVERIFY(!r[0].montantMin);
}

void TestFenetreRegles::ordreMonterDescendre() {
    Montage m;
    m.regle(GenreRegle::Contient, QStringLiteral("edf"), 2);
    m.regle(GenreRegle::Contient, QStringLiteral("zinc"), 3);
    frmReglesCategories f(m.bd, m.boites);
    QVERIFY(f.Form_Load());
    // The second of two rules is also the last, so it can go up but not down.
    f.lstRegles->setCurrentItem(f.lstRegles->topLevelItem(1));
    QVERIFY(f.cmdMonter->isEnabled());
    QVERIFY(!f.cmdDescendre->isEnabled());
    f.cmdMonter->click();
    // La règle déplacée reste choisie, à sa nouvelle place.
    QCOMPARE(lignes(f.lstRegles), (QStringList{QStringLiteral("1|contiennent « zinc »|Tout|Restaurants"),
                                               QStringLiteral("2|contiennent « edf »|Tout|Énergie")}));
    QCOMPARE(f.lstRegles->indexOfTopLevelItem(f.lstRegles->currentItem()), 0);
    // Works without choosing again because the selection followed the rule to the top. The stored
    // order is then checked, not just the displayed one.
    f.cmdDescendre->click();
    QCOMPARE(LireReglesCategories(m.bd.base())[0].texte, QStringLiteral("edf"));
    // Supprimer demande confirmation ; Non ne change rien.
    f.lstRegles->setCurrentItem(f.lstRegles->topLevelItem(0));
    // The recorder answers no until reponseOui is set, so this first click must leave both rules
    // in place.
    f.cmdSupprimer->click();
    QCOMPARE(m.boites.boites.back().titre, QStringLiteral("Confirmation"));
    QCOMPARE(LireReglesCategories(m.bd.base()).size(), std::size_t(2));
    m.boites.reponseOui = true;
    f.cmdSupprimer->click();
    // The remaining rule is renumbered from 2 to 1.
    QCOMPARE(lignes(f.lstRegles), QStringList{QStringLiteral("1|contiennent « zinc »|Tout|Restaurants")});
}

void TestFenetreRegles::appliquer_data() {
    QTest::addColumn<bool>("oui");
    QTest::newRow("confirmé") << true;
    QTest::newRow("refusé") << false;
}

// Of five transactions, the first and third match « edf » and the fourth matches the pattern. The
// second also contains EDF but already has category 3, and SNCF matches nothing: hence 3
// transactions, split 2 and 1.
void TestFenetreRegles::appliquer() {
    QFETCH(bool, oui);
    Montage m;
    m.f.transaction(QStringLiteral("2026-01-02"), kRetrait, 60, 1, 0, QStringLiteral("PRLV SEPA EDF"));
    m.f.transaction(QStringLiteral("2026-01-03"), kRetrait, 60, 1, 3, QStringLiteral("PRLV SEPA EDF"));
    m.f.transaction(QStringLiteral("2026-02-02"), kRetrait, 61, 1, 0, QStringLiteral("PRLV SEPA EDF"));
    m.f.transaction(QStringLiteral("2026-02-03"), kRetrait, 9, 1, 0, QStringLiteral("CB LE ZINC 03/02"));
    m.f.transaction(QStringLiteral("2026-02-04"), kRetrait, 9, 1, 0, QStringLiteral("SNCF"));
    m.regle(GenreRegle::Contient, QStringLiteral("edf"), 2);
    m.regle(GenreRegle::Motif, QStringLiteral("\\bzinc\\b"), 3);
    int apres = 0;
    // The callback counts how often the window reports a change: once after a confirmed
    // application, not at all after a refusal.
    frmReglesCategories f(m.bd, m.boites, [&] { ++apres; });
    QVERIFY(f.Form_Load());
    m.boites.reponseOui = oui;
    f.cmdAppliquer->click();
    // Read by index because a confirmed run adds a second box, which would then be the latest one.
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Confirmation"));
    QVERIFY2(m.boites.boites[0].texte.startsWith(QStringLiteral("3 transactions sans catégorie recevraient")),
             qPrintable(m.boites.boites[0].texte));
    QVERIFY(m.boites.boites[0].texte.contains(QStringLiteral("n° 1, contiennent « edf » → Énergie : 2 transactions")));
    // The final line break pins the singular: without it, « 1 transactions » would pass too.
    QVERIFY(m.boites.boites[0].texte.contains(QStringLiteral("n° 2, correspondent au motif « \\bzinc\\b » → Restaurants : 1 transaction\n")));
    if (!oui) {
        QCOMPARE(m.boites.boites.size(), std::size_t(1));
        QCOMPARE(categories(m.f.chemin()), (QStringList{"NULL", "3", "NULL", "NULL", "NULL"}));
        QCOMPARE(apres, 0);
        return;
    }
    QCOMPARE(m.boites.dernierTexte(), QStringLiteral("3 transactions ont reçu une catégorie."));
    QCOMPARE(categories(m.f.chemin()), (QStringList{"2", "3", "2", "3", "NULL"}));
    QCOMPARE(apres, 1);
    // Plus rien à faire.
    f.cmdAppliquer->click();
    // Only SNCF is still without a category and no rule fits it, so the window says so.
    QCOMPARE(m.boites.dernierTexte(), QStringLiteral("Aucune transaction sans catégorie ne convient à une règle."));
}

void TestFenetreRegles::saisieRemplitLaCategorieVide() {
    Montage m;
    m.regle(GenreRegle::Contient, QStringLiteral("edf"), 2);
    // Added through the program's own method, because what is learned follows from it; rows
    // written straight into the file would not be learned. Merchant and category stay the same
    // while the day changes, from 01/03 to 03/03.
    for (int k = 1; k <= 3; ++k)
        m.bd.AjouterTransaction(QStringLiteral("2026-03-0%1").arg(k), QStringLiteral("CB CARREFOUR MKT 0%1/03").arg(k),
                                kRetrait, 20, 1, 1);
    frmKesmar w(m.bd, m.boites);
    QVERIFY(w.Form_Load());
    const auto montree = [&] { return w.cboCategorie->currentText(); };
    // Clears, then types key by key, so the form reacts as it does to a real entry. Clearing also
    // starts a new entry, which matters further down.
    const auto taper = [&](const QString &t) {
        w.txtDetailsTransaction->clear();
        QTest::keyClicks(w.txtDetailsTransaction, t);
    };
    // The blank category is shown as one space, not as an empty string.
    QCOMPARE(montree(), QStringLiteral(" "));
    // Une règle, puis ce que le registre a appris (le marchand, la date changée).
    taper(QStringLiteral("PRLV SEPA EDF"));
    QCOMPARE(montree(), QStringLiteral("Énergie"));
    taper(QStringLiteral("CB CARREFOUR MKT 12/03"));
    QCOMPARE(montree(), QStringLiteral("Épicerie"));
    // Plus de proposition sûre : la proposition s'en va, le sélecteur redevient vide.
    w.txtDetailsTransaction->selectAll();
    QTest::keyClicks(w.txtDetailsTransaction, QStringLiteral("SNCF"));
    QCOMPARE(montree(), QStringLiteral(" "));
    // Choisie par l'utilisateur : jamais remplacée, pas même par une règle.
    const int restaurants = w.cboCategorie->findText(QStringLiteral("Restaurants"));
    w.cboCategorie->setCurrentIndex(restaurants);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
    // emits it itself to stand for that choice.
    emit w.cboCategorie->activated(restaurants);
    // The details become « SNCF EDF », which the rule matches, yet the chosen category must hold.
    QTest::keyClicks(w.txtDetailsTransaction, QStringLiteral(" EDF"));
    QCOMPARE(montree(), QStringLiteral("Restaurants"));
    // Le vide choisi est un choix aussi.
    w.cboCategorie->setCurrentIndex(0);
    emit w.cboCategorie->activated(0);
    // Typed over the selection rather than cleared first: emptying the field would start a new
    // entry and forget the choice being tested.
    w.txtDetailsTransaction->selectAll();
    QTest::keyClicks(w.txtDetailsTransaction, QStringLiteral("PRLV EDF"));
    QCOMPARE(montree(), QStringLiteral(" "));
    // Détails vidés : une nouvelle saisie, de nouveau proposée ; l'ajout écrit ce qui est montré.
    w.txtDetailsTransaction->clear();
    QTest::keyClicks(w.txtDetailsTransaction, QStringLiteral("PRLV EDF"));
    QCOMPARE(montree(), QStringLiteral("Énergie"));
    w.txtMontantTransaction->setText(QStringLiteral("61,5"));
    w.optRetrait->setChecked(true);
    w.cmdAjouterTransaction->click();
    QCOMPARE(m.boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
    // The highest index is the transaction just added; its category 2 is the Énergie shown before
    // the click.
    Instruction i(m.bd.base(), QStringLiteral("SELECT idCategorie FROM Transactions ORDER BY IndexTransaction DESC LIMIT 1"));
    QVERIFY(i.step());
    QCOMPARE(i.entier(0), std::int64_t(2));
}

void TestFenetreRegles::typeEtMontantReproposent_data() {
    // Une règle « contient loyer » → Énergie, de ce type ("" : tout type) et de ces bornes (-1 : aucune).
    QTest::addColumn<QString>("typeRegle");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("depotAvant");
    QTest::addColumn<QString>("montantAvant");
    QTest::addColumn<QString>("choix");  // "" : aucun choix ; sinon ce que l'utilisateur a choisi (" " : le vide)
    QTest::addColumn<bool>("depotApres");
    QTest::addColumn<QString>("montantApres");
    QTest::addColumn<QString>("avant");
    QTest::addColumn<QString>("apres");
    // The rule applies to withdrawals only: as a deposit the entry gets nothing, and switching to
    // withdrawal brings the proposal.
    QTest::newRow("le type changé remplit") << "Retrait" << -1 << -1 << true << "" << "" << false << "" << " " << "Énergie";
    QTest::newRow("le type changé retire la proposition")
        << "Retrait" << -1 << -1 << false << "" << "" << true << "" << "Énergie" << " ";
    QTest::newRow("le montant tapé remplit") << "" << 100 << 200 << false << "" << "" << false << "150" << " " << "Énergie";
    // 150 lies within 100 to 200 and is proposed; 250 exceeds the maximum, so the proposal is
    // withdrawn.
    QTest::newRow("le montant hors bornes retire la proposition")
        << "" << 100 << 200 << false << "150" << "" << false << "250" << "Énergie" << " ";
    QTest::newRow("une catégorie choisie reste") << "Retrait" << -1 << -1 << true << "" << "Épicerie" << false << ""
                                                << "Épicerie" << "Épicerie";
    QTest::newRow("le vide choisi reste") << "" << 100 << 200 << false << "" << " " << false << "150" << " " << " ";
}

void TestFenetreRegles::typeEtMontantReproposent() {
    QFETCH(QString, typeRegle);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(bool, depotAvant);
    QFETCH(QString, montantAvant);
    QFETCH(QString, choix);
    QFETCH(bool, depotApres);
    QFETCH(QString, montantApres);
    QFETCH(QString, avant);
    QFETCH(QString, apres);
    Montage m;
    RegleCategorie r;
    r.texte = QStringLiteral("loyer");
    r.type = typeRegle;
    // Converted to ten-thousandths, so 100 becomes 1000000. With -1 the bound stays absent.
    if (min >= 0) r.montantMin = std::int64_t(min) * 10000;
    if (max >= 0) r.montantMax = std::int64_t(max) * 10000;
    r.idCategorie = 2;
    AjouterRegleCategorie(m.bd.base(), r);
    frmKesmar w(m.bd, m.boites);
    QVERIFY(w.Form_Load());
    (depotAvant ? w.optDepot : w.optRetrait)->setChecked(true);
    w.txtMontantTransaction->setText(montantAvant);
    // Type and amount are set first, so the first proposal is made under the row's starting
    // conditions.
    QTest::keyClicks(w.txtDetailsTransaction, QStringLiteral("VIR SEPA EMIS LOYER"));
    // A single space is not an empty string, so choosing the blank entry stays distinct from
    // choosing nothing.
    if (!choix.isEmpty()) {
        const int k = w.cboCategorie->findText(choix);
        QVERIFY(k >= 0);
        w.cboCategorie->setCurrentIndex(k);
        emit w.cboCategorie->activated(k);
    }
    QCOMPARE(w.cboCategorie->currentText(), avant);
    (depotApres ? w.optDepot : w.optRetrait)->setChecked(true);
    // The details are not touched again, so a new result can only come from type or amount.
    // Setting the same text sends no change signal, so in the rows about type the radio button
    // acts alone.
    w.txtMontantTransaction->setText(montantApres);
    QCOMPARE(w.cboCategorie->currentText(), apres);
}

QTEST_MAIN(TestFenetreRegles)
#include "tst_fenetre_regles.moc"
