// SPDX-License-Identifier: GPL-3.0-or-later
// La fenêtre « Budget » sur un vrai fichier : ouverte du menu une seule fois et relue après une
// écriture, mois précédent et suivant, couleurs et mots de la part utilisée, prévu changé d'un
// double-clic (ce mois seulement ou à partir de ce mois), retiré, ajouté ; comptes du budget ;
// la question des deux budgets quand une catégorie est supprimée avec déplacement.
#include "aide_fenetres.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "budgets.h"
#include "frmBudget.h"
#include "frmChoixEntree.h"
#include "frmComptesCategories.h"
#include "frmKesmar.h"
#include "montants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// The result of LireMoisIso is dereferenced without a test, so pass only well-formed year-month
// literals such as "2027-01".
MoisBudget m(const char *iso) { return *LireMoisIso(QString::fromLatin1(iso)); }

// Chèques 1, Épargne 2 ; Épicerie 1 (450 $ par mois depuis 2026-11), Loisirs 2 (sans budget),
// Salaire 3 (revenu, 3 000 $ depuis 2027-01), Cadeaux 4 (sans budget).
struct Montage {
    // Declared before bd because bd is built from f.chemin(). Members are destroyed in reverse
    // order, so bd also goes before the file it was opened on.
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    // Raised by the callback that fenetre() hands to frmBudget, so a test can check how many
    // writes the window announced, and that a cancelled or refused entry announced none.
    int ecritures = 0;
    // The rows go in through f before bd opens the file. With budgets at false the accounts,
    // categories and transactions are still there, but DefinirBudget is not called.
    explicit Montage(bool budgets = true) {
        f.compte(1, QStringLiteral("Chèques"));
        f.compte(2, QStringLiteral("Épargne"));
        f.categorie(1, QStringLiteral("Épicerie"));
        f.categorie(2, QStringLiteral("Loisirs"));
        f.categorie(3, QStringLiteral("Salaire"));
        f.categorie(4, QStringLiteral("Cadeaux"));
        // January spending for Épicerie is split over two accounts, 120 on account 1 and 100 on
        // account 2. The total of 220 serves the rhythm test, and comptesDuBudget relies on the
        // split to see the total fall when account 2 is left out.
        f.transaction(QStringLiteral("2027-01-03"), kRetrait, 120, 1, 1);
        f.transaction(QStringLiteral("2027-01-10"), kRetrait, 100, 2, 1);
        f.transaction(QStringLiteral("2027-01-05"), kRetrait, 45, 1, 2);
        f.transaction(QStringLiteral("2027-01-01"), kDepot, 3000, 1, 3);
        f.transaction(QStringLiteral("2026-12-20"), kRetrait, 60, 1, 1);
        // February has no 31st. This row exists so that the note under the February table has
        // exactly one transaction to report.
        f.transaction(QStringLiteral("2027-02-31"), kRetrait, 9, 1, 1);
        bd.OuvrirBase();
        if (!budgets) return;
        // Amounts are whole ten-thousandths of a dollar: 4500000 is 450 $. With false as the last
        // argument the amount holds from the given month onward, which is why February 2027 still
        // reads 4500000.
        DefinirBudget(bd, 1, 4500000, SensBudget::Depense, m("2026-11"), false);
        DefinirBudget(bd, 3, 30000000, SensBudget::Revenu, m("2027-01"), false);
    }
    // The day is passed in, so month, rhythm and labels do not depend on the clock. The callback
    // captures this: the Montage must outlive the window and stay in place, which the tests ensure
    // by declaring mo before w.
    std::unique_ptr<frmBudget> fenetre(QDate jour = QDate(2027, 1, 15)) {
        auto w = std::make_unique<frmBudget>(bd, boites, [this] { ++ecritures; }, jour);
        w->show();
        return w;
    }
    // Reads the month again from the database instead of asking the window, so a test compares
    // what was stored with what is displayed. The result is empty when the category has no line
    // that month, and also when it has a line but nothing planned, as with spending outside the
    // budget.
    std::optional<Prevu> prevu(CategorieBudget c, const char *mois) {
        const BudgetMois b = LireBudgetMois(bd, m(mois));
        for (const LigneBudget &l : b.lignes)
            if (!l.autre && l.idCategorie == c) return l.prevu;
        return std::nullopt;
    }
};

// A missing cell gives an empty string, so the list keeps one entry per row and positions still
// match the table.
QStringList colonne(QTableWidget *t, int c) {
    QStringList r;
    for (int k = 0; k < t->rowCount(); ++k) r << (t->item(k, c) ? t->item(k, c)->text() : QString());
    return r;
}

// The cell is scrolled into view first, since visualItemRect gives viewport coordinates and the
// clicks go to the viewport. The single click comes first because a Qt item view treats a double
// click on a cell that was not the last one pressed as a plain press.
void doubleCliquerCellule(QTableWidget *t, int r, int c) {
    QTableWidgetItem *i = t->item(r, c);
    t->scrollToItem(i);
    const QPoint p = t->visualItemRect(i).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, p);
}

// French formatting puts a no-break space before % and $. The expected texts need the same
// character, as an ordinary space would make the exact comparisons fail.
const QString nbsp = QStringLiteral("\u00a0");

}  // namespace

// Each test builds its own Montage, and a data-driven test builds one per row, so no budget or
// transaction passes from one case to the next. The default locale is the one setting they share.
class TestFenetreBudget : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot before the others, so the locale is in place before any window
    // exists. The tests type and expect decimal commas, such as 12,34 and 454,67.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void menuOuvreUneSeuleFenetreRelueApresEcriture();
    void navigationDesMois_data();
    void navigationDesMois();
    void couleursEtMots_data();
    void couleursEtMots();
    void modifierPrevu_data();
    void modifierPrevu();
    void retirerEtNouveauBudget();
    void comptesDuBudget();
    void tableDUnAutreProgramme();
    void suppressionDUneCategorieAvecBudget_data();
    void suppressionDUneCategorieAvecBudget();
};

void TestFenetreBudget::menuOuvreUneSeuleFenetreRelueApresEcriture() {
    // Here frmKesmar opens the budget window itself, so the test cannot choose the day as
    // fenetre() does. A budget is therefore set for the real current month, which guarantees a
    // line for Épicerie whenever the test runs.
    Montage mo;
    // Le mois courant a son budget : la fenêtre s'ouvre sur lui.
    DefinirBudget(mo.bd, 1, 4500000, SensBudget::Depense, MoisDe(QDate::currentDate()), false);
    frmKesmar principale(mo.bd, mo.boites);
    QVERIFY(principale.Form_Load());
    principale.show();
    const QList<QAction *> entrees = principale.mnuOutils->actions();
    const qsizetype g = entrees.indexOf(principale.mnuGraphiques);
    // Also checks that an entry follows mnuGraphiques, so that reading entrees[g + 1] stays within
    // the list.
    QVERIFY(g >= 0 && g + 1 < entrees.size());
    QCOMPARE(entrees[g + 1], principale.mnuBudget);
    QCOMPARE(principale.mnuBudget->text(), QStringLiteral("&Budget…"));
    principale.mnuBudget->trigger();
    frmBudget *b = principale.fenetreBudget();
    QVERIFY(b);
    QTRY_VERIFY(b->isVisible());
    QCOMPARE(b->windowTitle(), QStringLiteral("Budget"));
    QVERIFY(!b->isModal());
    // A second trigger while the window is open must give back the same object, so the pointer is
    // compared and not just the visibility.
    principale.mnuBudget->trigger();
    QCOMPARE(principale.fenetreBudget(), b);  // une seule à la fois
    const int r = b->ligneDe(CategorieBudget(1));
    // Checked before the cast below: a negative row turned into std::size_t would become a huge
    // index.
    QVERIFY(r >= 0);
    // The amount is noted beforehand and only the difference is tested, because the transactions
    // of Montage could fall in the current month and change the starting total.
    const std::int64_t avant = b->chiffres().lignes[static_cast<std::size_t>(r)].realise();
    // Une transaction ajoutée dans la fenêtre principale, ce mois-ci, dans Épicerie.
    principale.txtDateTransaction->setText(DateDuJour());
    principale.optRetrait->setChecked(true);
    principale.txtMontantTransaction->setText(QStringLiteral("12,34"));
    principale.cboCategorie->setCurrentIndex(principale.cboCategorie->findText(QStringLiteral("Épicerie")));
    principale.cboCompte->setCurrentIndex(principale.cboCompte->findText(QStringLiteral("Chèques")));
    QTest::mouseClick(principale.cmdAjouterTransaction, Qt::LeftButton);
    // The row is looked up again because the window has reread its figures since the first lookup.
    // The same index serves chiffres().lignes and tblMois, so both must keep the same order. 12,34
    // adds 123400 ten-thousandths.
    const int r2 = b->ligneDe(CategorieBudget(1));
    QCOMPARE(b->chiffres().lignes[static_cast<std::size_t>(r2)].realise(), avant + 123400);
    QCOMPARE(b->tblMois->item(r2, frmBudget::ColRealise)->text(), TexteMontant(avant + 123400));
}

void TestFenetreBudget::navigationDesMois_data() {
    QTest::addColumn<QString>("clics");  // < précédent, > suivant, = ce mois-ci
    QTest::addColumn<QString>("mois");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<bool>("rythme");
    // Loisirs has no budget but is listed for its 45 $ of January spending. Cadeaux has neither
    // budget nor spending and stays out.
    QTest::newRow("à l'ouverture, le mois du jour")
        << "" << "janvier 2027"
        << QStringList{"Épicerie", "Loisirs", "Salaire (revenu)", "Total des dépenses", "Total des revenus"} << true;
    // Salaire is missing because its budget starts in January 2027, and Loisirs because it has no
    // December spending.
    QTest::newRow("précédent") << "<" << "décembre 2026"
                               << QStringList{"Épicerie", "Total des dépenses", "Total des revenus"} << false;
    QTest::newRow("trois fois précédent : avant le premier budget, rien")
        << "<<<" << "octobre 2026" << QStringList{"Total des dépenses", "Total des revenus"} << false;
    QTest::newRow("suivant") << ">" << "février 2027"
                             << QStringList{"Épicerie", "Salaire (revenu)", "Total des dépenses", "Total des revenus"} << false;
    // The clicks go through December, November and December again, then cmdCeMois jumps straight
    // to January.
    QTest::newRow("revenir au mois du jour") << "<<>=" << "janvier 2027"
                                             << QStringList{"Épicerie", "Loisirs", "Salaire (revenu)", "Total des dépenses",
                                                            "Total des revenus"}
                                             << true;
}

void TestFenetreBudget::navigationDesMois() {
    QFETCH(QString, clics);
    QFETCH(QString, mois);
    QFETCH(QStringList, categories);
    QFETCH(bool, rythme);
    Montage mo;
    auto w = mo.fenetre();
    // Each character is one click: < goes back, > goes forward, and anything else presses
    // cmdCeMois. An empty string leaves the window on its opening month.
    for (QChar c : clics)
        QTest::mouseClick(c == u'<' ? w->cmdMoisPrecedent : c == u'>' ? w->cmdMoisSuivant : w->cmdCeMois, Qt::LeftButton);
    QCOMPARE(w->lblMois->text(), mois);
    QCOMPARE(colonne(w->tblMois, frmBudget::ColCategorie), categories);
    // The rhythm column shows only for the month containing the day given to the window, so the
    // same flag also predicts that cmdCeMois is disabled.
    QCOMPARE(!w->tblMois->isColumnHidden(frmBudget::ColRythme), rythme);
    QCOMPARE(w->cmdCeMois->isEnabled(), !rythme);  // déjà sur le mois du jour : rien à faire
    // The last four characters of the month label are the year, so "décembre 2026" must give the
    // tab "Année 2026".
    QCOMPARE(w->tabBudget->tabText(1), QStringLiteral("Année %1").arg(mois.right(4)));
    // Février : le 31 n'est pas un jour, la ligne le dit sous le tableau.
    QCOMPARE(w->lblNotes->text().contains(QStringLiteral("1 transaction de février 2027 dont la date n'est pas un vrai jour")),
             mois == QStringLiteral("février 2027"));
    if (rythme) {
        // Épicerie : 220 $ le 15 janvier, soit 454,67 $ sur 31 jours ; pas de rythme pour un revenu.
        QCOMPARE(w->tblMois->item(0, frmBudget::ColRythme)->text(), QStringLiteral("454,67") + nbsp + u'$');
        QCOMPARE(w->tblMois->item(0, frmBudget::ColRythme)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("à ce rythme : 454,67") + nbsp + u'$');
        // Row 2 is Salaire, after Épicerie and Loisirs. An income line keeps an empty rhythm cell.
        QCOMPARE(w->tblMois->item(2, frmBudget::ColRythme)->text(), QString());
    }
    // L'année suit le mois choisi, et ses totaux sont ceux des mois.
    w->tabBudget->setCurrentIndex(1);
    QCOMPARE(w->tblAnnee->columnCount(), 15);
    QCOMPARE(w->tblAnnee->horizontalHeaderItem(2)->text(), QStringLiteral("janv."));
}

void TestFenetreBudget::couleursEtMots_data() {
    // The planned amount is in ten-thousandths while realise is in dollars: 4000000 against 200.0
    // is 200 out of 400, hence 50 %.
    QTest::addColumn<qint64>("prevu");  // -1 : pas de budget
    QTest::addColumn<double>("realise");
    QTest::addColumn<bool>("revenu");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("couleur");  // "" : pas de barre
    const QString p = nbsp + u'%';
    QTest::newRow("la moitié") << qint64(4000000) << 200.0 << false << "50" + p + " · sous le budget" << "#2e7d32";
    QTest::newRow("90 % : orange") << qint64(4000000) << 360.0 << false << "90" + p + " · près du budget" << "#e66a00";
    QTest::newRow("tout juste le prévu : orange") << qint64(4000000) << 400.0 << false << "100" + p + " · près du budget"
                                                  << "#e66a00";
    // 400.01 out of 400 is 100.0025 %, displayed as 100 % like the row before, yet the state
    // differs. The words and colour must come from the amounts, not from the rounded percentage.
    QTest::newRow("un cent de trop : rouge") << qint64(4000000) << 400.01 << false << "100" + p + " · budget dépassé"
                                             << "#c62828";
    // With zero planned there is no percentage to compute, so a dash takes its place, and any
    // spending already counts as over budget.
    QTest::newRow("rien de prévu, de la dépense") << qint64(0) << 10.0 << false << "— · budget dépassé" << "#c62828";
    // For income the reading is reversed: 320 out of 400 is not yet reached, and going past 100 %
    // is good news, shown in green.
    QTest::newRow("revenu en partie") << qint64(4000000) << 320.0 << true << "80" + p + " · revenu pas encore atteint"
                                      << "#1f4e9a";
    QTest::newRow("revenu atteint") << qint64(4000000) << 500.0 << true << "125" + p + " · revenu atteint" << "#2e7d32";
    QTest::newRow("hors budget") << qint64(-1) << 10.0 << false << "hors budget" << "";
}

void TestFenetreBudget::couleursEtMots() {
    QFETCH(qint64, prevu);
    QFETCH(double, realise);
    QFETCH(bool, revenu);
    QFETCH(QString, texte);
    QFETCH(QString, couleur);
    // Starts without budgets and adds category 5 as the only one active in March 2027. For a
    // planned amount of -1, DefinirBudget is skipped, which gives the "hors budget" case.
    Montage mo(false);
    mo.f.categorie(5, QStringLiteral("Essai"));
    mo.f.transaction(QStringLiteral("2027-03-04"), revenu ? kDepot : kRetrait, realise, 1, 5);
    if (prevu >= 0) DefinirBudget(mo.bd, 5, prevu, revenu ? SensBudget::Revenu : SensBudget::Depense, m("2027-03"), false);
    auto w = mo.fenetre(QDate(2027, 3, 10));
    const int r = w->ligneDe(CategorieBudget(5));
    QVERIFY(r >= 0);
    QTableWidgetItem *i = w->tblMois->item(r, frmBudget::ColUtilise);
    // Les mots dans le texte du tableau et pour les lecteurs d'écran ; la couleur sur la barre.
    QCOMPARE(i->text(), texte);
    // Keeps the part after the last separator, "près du budget" for example. A text with no
    // separator, such as "hors budget", comes back whole.
    const QString mots = texte.section(QStringLiteral(" · "), -1);
    QVERIFY2(i->data(Qt::AccessibleTextRole).toString().contains(mots), qPrintable(i->data(Qt::AccessibleTextRole).toString()));
    // RolePart must be unset when no bar is expected; an empty couleur in the row stands for that
    // case.
    QCOMPARE(i->data(frmBudget::RolePart).isValid(), !couleur.isEmpty());
    if (!couleur.isEmpty()) QCOMPARE(i->data(frmBudget::RoleCouleur).value<QColor>().name(), couleur);
    // Le reste d'une dépense dépassée est écrit en rouge.
    if (!revenu && prevu >= 0)
        QCOMPARE(w->tblMois->item(r, frmBudget::ColReste)->foreground().color() == QColor(0xc6, 0x28, 0x28),
                 realise * 10000 > prevu);
}

void TestFenetreBudget::modifierPrevu_data() {
    QTest::addColumn<QString>("montant");
    QTest::addColumn<bool>("ceMois");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("janvier");  // Épicerie, ensuite
    QTest::addColumn<qint64>("fevrier");
    QTest::addColumn<QString>("erreur");
    // A change for one month only leaves February at 450, whereas the next row carries 512,5 into
    // February as 5125000.
    QTest::newRow("ce mois seulement") << "300" << true << true << qint64(3000000) << qint64(4500000) << "";
    QTest::newRow("à partir de ce mois") << "512,5" << false << true << qint64(5125000) << qint64(5125000) << "";
    QTest::newRow("annulé") << "1" << false << false << qint64(4500000) << qint64(4500000) << "";
    // Here ok is true because the OK button is pressed; the refusal comes from the amount, so the
    // stored values stay and a message is expected.
    QTest::newRow("pas un nombre") << "abc" << false << true << qint64(4500000) << qint64(4500000)
                                   << "Le montant n'est pas numérique";
    QTest::newRow("négatif") << "-4" << false << true << qint64(4500000) << qint64(4500000)
                             << "Le montant prévu ne peut pas être négatif";
}

void TestFenetreBudget::modifierPrevu() {
    QFETCH(QString, montant);
    QFETCH(bool, ceMois);
    QFETCH(bool, ok);
    QFETCH(qint64, janvier);
    QFETCH(qint64, fevrier);
    QFETCH(QString, erreur);
    Montage mo;
    auto w = mo.fenetre();
    const int r = w->ligneDe(CategorieBudget(1));
    QString titre;
    // Must exist before the double click, since the dialog is opened and answered while that click
    // is being handled. The count is read immediately afterwards.
    SurveillantDe<frmPrevuBudget> s([&](frmPrevuBudget &q) {
        titre = q.windowTitle();
        QCOMPARE(q.txtMontant->text(), QStringLiteral("450"));
        QVERIFY(q.optDepuis->isChecked());  // un montant mensuel : « à partir de ce mois » d'abord
        QCOMPARE(q.optCeMois->text(), QStringLiteral("Pour janvier 2027 &seulement"));
        q.txtMontant->setText(montant);
        (ceMois ? q.optCeMois : q.optDepuis)->setChecked(true);
        QTest::mouseClick(ok ? q.cmdOK : q.cmdAnnuler, Qt::LeftButton);
    });
    doubleCliquerCellule(w->tblMois, r, frmBudget::ColPrevu);
    QCOMPARE(s.ouvertures, 1);
    QCOMPARE(titre, QStringLiteral("Prévu de « Épicerie »"));
    // A write is expected only when OK was pressed and the amount was accepted. Cancelling or
    // typing "abc" must leave the counter at 0.
    const bool ecrit = ok && erreur.isEmpty();
    QCOMPARE(mo.ecritures, ecrit ? 1 : 0);
    QCOMPARE(mo.prevu(1, "2027-01")->montant, janvier);
    QCOMPARE(mo.prevu(1, "2027-02")->montant, fevrier);
    QCOMPARE(mo.prevu(1, "2026-12")->montant, qint64(4500000));  // les mois d'avant ne changent pas
    QCOMPARE(w->tblMois->item(w->ligneDe(CategorieBudget(1)), frmBudget::ColPrevu)->text(), TexteMontant(static_cast<std::int64_t>(janvier)));
    // Also covers the rows without an error: erreur is then empty, so no message text may have
    // been recorded.
    QCOMPARE(mo.boites.dernierTexte(), erreur);
    // Au clavier : Entrée sur la ligne ouvre la même question.
    SurveillantDe<frmPrevuBudget> clavier;
    w->tblMois->setCurrentCell(w->ligneDe(CategorieBudget(1)), frmBudget::ColCategorie);
    QTest::keyClick(w->tblMois, Qt::Key_Return);
    QCOMPARE(clavier.ouvertures, 1);
    // Sans effet sur une autre cellule que Prévu.
    SurveillantDe<frmPrevuBudget> autre;
    doubleCliquerCellule(w->tblMois, w->ligneDe(CategorieBudget(1)), frmBudget::ColRealise);
    // Leaves the event loop 30 ms, so that a dialog opened with a delay would be counted before
    // the check for zero.
    QTest::qWait(30);
    QCOMPARE(autre.ouvertures, 0);
}

void TestFenetreBudget::retirerEtNouveauBudget() {
    Montage mo;
    auto w = mo.fenetre();
    // Nouveau : les catégories sans budget ce mois, « (sans catégorie) » comprise.
    QStringList proposees;
    SurveillantDe<frmPrevuBudget> s([&](frmPrevuBudget &q) {
        // The category list is tested for null first because the lambda reads it at once to
        // collect and choose entries.
        QVERIFY(q.cboCategorie);
        for (int k = 0; k < q.cboCategorie->count(); ++k) proposees << q.cboCategorie->itemText(k);
        q.cboCategorie->setCurrentIndex(q.cboCategorie->findText(QStringLiteral("Loisirs")));
        q.txtMontant->setText(QStringLiteral("80"));
        q.optDepuis->setChecked(true);
        QTest::mouseClick(q.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(w->cmdNouveau, Qt::LeftButton);
    // Épicerie and Salaire are absent because both already have a budget in January.
    QCOMPARE(proposees, (QStringList{"Cadeaux", "Loisirs", "(sans catégorie)"}));
    QCOMPARE(mo.prevu(2, "2027-01")->montant, qint64(800000));
    QCOMPARE(w->tblMois->item(w->ligneDe(CategorieBudget(2)), frmBudget::ColPrevu)->text(), TexteMontant(std::int64_t{800000}));
    // Retirer : une question ; Non ne change rien, Oui retire tout le budget.
    w->tblMois->setCurrentCell(w->ligneDe(CategorieBudget(1)), frmBudget::ColPrevu);
    QVERIFY(w->cmdRetirer->isEnabled());
    // mo.boites answers the question with this flag, so the same button is tried first with No,
    // then with Yes.
    mo.boites.reponseOui = false;
    QTest::mouseClick(w->cmdRetirer, Qt::LeftButton);
    QVERIFY(mo.prevu(1, "2027-01"));
    QCOMPARE(mo.boites.boites.back().texte,
             QStringLiteral("Retirer tout le budget de « Épicerie », pour tous les mois ?"));
    mo.boites.reponseOui = true;
    QTest::mouseClick(w->cmdRetirer, Qt::LeftButton);
    QVERIFY(!mo.prevu(1, "2027-01"));
    // December is checked as well as January, to prove that the removal reaches months before the
    // one displayed.
    QVERIFY(!mo.prevu(1, "2026-12"));
    // The two writes are the added budget and the confirmed removal; the removal answered with No
    // must not count.
    QCOMPARE(mo.ecritures, 2);
    // Sans budget, la ligne reste (elle a des dépenses), hors budget.
    QCOMPARE(w->tblMois->item(w->ligneDe(CategorieBudget(1)), frmBudget::ColUtilise)->text(), QStringLiteral("hors budget"));
}

void TestFenetreBudget::comptesDuBudget() {
    Montage mo;
    auto w = mo.fenetre();
    // Finds the row anew on each call, so it stays right after the window has reloaded its lines.
    const auto realise = [&] { return w->chiffres().lignes[static_cast<std::size_t>(w->ligneDe(CategorieBudget(1)))].realise(); };
    QCOMPARE(realise(), qint64(2200000));
    QStringList comptes;
    SurveillantDe<frmComptesBudget> s([&](frmComptesBudget &q) {
        for (int k = 0; k < q.lstComptes->count(); ++k) {
            comptes << q.lstComptes->item(k)->text();
            QCOMPARE(q.lstComptes->item(k)->checkState(), Qt::Checked);  // tous, d'abord
        }
        // Item 1 is Épargne. Leaving it out drops its 100 $ of Épicerie, so the total goes from
        // 2200000 to 1200000.
        q.lstComptes->item(1)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(q.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(w->cmdComptes, Qt::LeftButton);
    QCOMPARE(comptes, (QStringList{"Chèques", "Épargne"}));
    // What is stored is the list of excluded accounts, here id 2, not the list of those still
    // ticked.
    QCOMPARE(ComptesExclusDuBudget(mo.bd), std::vector<std::int64_t>{2});
    QCOMPARE(realise(), qint64(1200000));
    QVERIFY(w->lblNotes->isVisible());
    QVERIFY(w->lblNotes->text().contains(QStringLiteral("1 compte hors du budget")));
    QCOMPARE(mo.ecritures, 1);
}

void TestFenetreBudget::tableDUnAutreProgramme() {
    Montage mo(false);
    // The table takes the name the budget uses but has a single column x. It is created after bd
    // is opened and before the window, so the mismatch is met when the window loads.
    mo.f.sql(QStringLiteral("CREATE TABLE kesmar_budgets (x)"));
    // La fenêtre s'ouvre et le dit ; rien n'est montré à tort, rien n'est écrit.
    auto w = mo.fenetre();
    QCOMPARE(w->tblMois->rowCount(), 0);
    QCOMPARE(mo.boites.boites.size(), std::size_t(1));
    QCOMPARE(mo.boites.boites[0].titre, QStringLiteral("Erreur"));
    QVERIFY2(mo.boites.dernierTexte().contains(QStringLiteral("« kesmar_budgets »")), qPrintable(mo.boites.dernierTexte()));
    // Navigation must keep working after the error: the month label moves on although the table
    // had no rows.
    QTest::mouseClick(w->cmdMoisSuivant, Qt::LeftButton);
    QCOMPARE(w->lblMois->text(), QStringLiteral("février 2027"));
    QCOMPARE(mo.ecritures, 0);
}

void TestFenetreBudget::suppressionDUneCategorieAvecBudget_data() {
    QTest::addColumn<QString>("cible");
    QTest::addColumn<bool>("question");
    QTest::addColumn<bool>("oui");
    QTest::addColumn<qint64>("janvier");  // prévu de la cible ensuite
    QTest::newRow("la cible sans budget le reçoit, sans question") << "Cadeaux" << false << false << qint64(4500000);
    // Adding the two gives 450 + 80 = 530 $, or 5300000. Answering No keeps the 80 $ of Loisirs,
    // as in the next row.
    QTest::newRow("deux budgets, additionner") << "Loisirs" << true << true << qint64(5300000);
    QTest::newRow("deux budgets, garder ceux de la cible") << "Loisirs" << true << false << qint64(800000);
}

void TestFenetreBudget::suppressionDUneCategorieAvecBudget() {
    QFETCH(QString, cible);
    QFETCH(bool, question);
    QFETCH(bool, oui);
    QFETCH(qint64, janvier);
    Montage mo;
    DefinirBudget(mo.bd, 2, 800000, SensBudget::Depense, m("2027-01"), false);
    const CategorieBudget idCible = cible == QLatin1String("Loisirs") ? 2 : 4;
    // Used for the question about the two budgets. The deletion itself is confirmed by cmdOui in
    // frmChoixEntree, so a No here still lets the category go and only changes which amount
    // remains.
    mo.boites.reponseOui = oui;
    frmComptesCategories d(mo.bd, mo.boites);
    QVERIFY(d.Form_Load());
    d.show();
    // Compares every column of each top-level item, so the selection does not depend on which
    // column holds the name.
    for (int k = 0; k < d.lstCategories->topLevelItemCount(); ++k)
        for (int c = 0; c < d.lstCategories->columnCount(); ++c)
            if (d.lstCategories->topLevelItem(k)->text(c) == QStringLiteral("Épicerie"))
                d.lstCategories->setCurrentItem(d.lstCategories->topLevelItem(k));
    SurveillantDe<frmChoixEntree> choix([&](frmChoixEntree &q) {
        q.cboChoix->setCurrentIndex(q.cboChoix->findText(cible));
        QTest::mouseClick(q.cmdOui, Qt::LeftButton);
    });
    QTest::mouseClick(d.cmdSupprimerCategorie, Qt::LeftButton);
    QCOMPARE(choix.ouvertures, 1);
    // Searches all recorded boxes, not just the last, and by the start of the text only, so other
    // messages or a different ending do not affect the result.
    const bool posee = std::any_of(mo.boites.boites.begin(), mo.boites.boites.end(), [](const BoitesNotees::Boite &b) {
        return b.texte.startsWith(QStringLiteral("« Épicerie » et « Loisirs » ont chacune un budget."));
    });
    QCOMPARE(posee, question);
    // Whatever the answer, the deleted category must keep no budget of its own; its amount is
    // either moved, added or dropped.
    QVERIFY(!ABudget(mo.bd.base(), CategorieBudget(1)));
    QCOMPARE(mo.prevu(idCible, "2027-01")->montant, janvier);
}

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestFenetreBudget)
#include "tst_fenetre_budget.moc"
